#!/usr/bin/env bash
# Builds the application and starts it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/tools/build.sh" --target SarexEQ_Standalone
exec "$root/build/SarexEQ_artefacts/Release/Standalone/Sarex EQ" "$@"
