#!/usr/bin/env bash
# Builds everything and runs all tests; tests that need a display start their own Xvfb.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/tools/build.sh"
ctest --test-dir "$root/build" --output-on-failure --parallel "$(nproc)" --timeout 600
# The same suite under AddressSanitizer with assertions on, and the threaded tests under ThreadSanitizer.
bash "$root/tools/sanitize.sh"
