#!/usr/bin/env bash
# Builds the tests with the sanitizers and runs them, each build in its own folder beside build/:
#   build-asan  AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer, with JUCE's assertions
#               on: the whole suite, the window tests under their own Xvfb as in the Release run, then
#               each test binary as one process;
#   build-tsan  ThreadSanitizer: the tests that run code on several threads or processes at once.
# Any sanitizer report or failed jassert fails the run. Usage: sanitize.sh [address|thread]...
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)
source "$root/tools/test-sets.sh"

configure_and_build() # folder sanitizer target...
{
    local folder=$1 sanitizer=$2
    shift 2
    cmake -S "$root" -B "$root/$folder" -G Ninja -DSAREX_SANITIZE="$sanitizer" -DSAREX_BUILD_BENCHMARKS=OFF
    cmake --build "$root/$folder" --parallel "$jobs" "$@"
}

# Each binary whole as well: a test that touches what an earlier one freed or left registered shows only
# there. Not the suites that start the application: the test process holds little of theirs, the
# Release run has them whole already, and the sanitized application is their slowest part.
run_address()
{
    configure_and_build build-asan address
    run_suite "$root/build-asan" 900
    run_whole_binaries "$root/build-asan" 3600 "-$app_filter"
}

# ThreadSanitizer maps its shadow memory at fixed addresses, which a kernel with many bits of mmap
# randomisation (vm.mmap_rnd_bits above 28) can collide with ("unexpected memory mapping"). Without
# address randomisation for the test processes (setarch -R, no privileges needed) the layout is
# always one it accepts; where a container forbids that, the tests run as they are.
run_thread()
{
    configure_and_build build-tsan thread --target sarex_tests
    local fixed_layout=()
    if setarch "$(uname -m)" -R true 2>/dev/null; then
        fixed_layout=(setarch "$(uname -m)" -R)
    fi
    "${fixed_layout[@]}" ctest --test-dir "$root/build-tsan" --output-on-failure --parallel "$jobs" \
        --timeout 900 -R "$thread_tests"
}

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(address thread)
for stage in "${stages[@]}"; do
    case $stage in
        address) run_address ;;
        thread) run_thread ;;
        *) echo "sanitize.sh: unknown stage '$stage' (address or thread)" >&2; exit 2 ;;
    esac
done
