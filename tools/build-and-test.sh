#!/usr/bin/env bash
# Builds everything and runs all tests; tests that need a display start their own Xvfb.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/tools/test-sets.sh"
bash "$root/tools/build.sh"
run_suite "$root/build" 600
# Then each test binary whole, as one process: a test must hold whatever ran before it.
run_whole_binaries "$root/build" 1800
# The same suite under AddressSanitizer with assertions on, and the threaded tests under ThreadSanitizer.
bash "$root/tools/sanitize.sh"
