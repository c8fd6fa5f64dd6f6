#!/usr/bin/env bash
# Runs a libFuzzer campaign on one reader of outside data:
#   tools/fuzz.sh TARGET SECONDS [libFuzzer options...]
# TARGET is a file name of tests/fuzz/ without ".cpp" (state_chunk, preset_file, art_contract, ...).
# The programs are built with clang in build-fuzz/ (AddressSanitizer, UndefinedBehaviorSanitizer,
# JUCE's assertions fatal). A campaign starts from the committed inputs (tests/fuzz/corpus/TARGET),
# keeps what it adds in build-fuzz/corpus/TARGET and writes a failing input to build-fuzz/findings/.
# Once the fault is mended, commit that input as tests/fuzz/corpus/TARGET/regress-<what>: every test
# run of the project replays it. Jobs for the build: SAREX_JOBS (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-fuzz

if [ $# -lt 2 ] || [ ! -f "$root/tests/fuzz/$1.cpp" ] || ! [[ $2 =~ ^[0-9]+$ ]]; then
    echo "usage: tools/fuzz.sh TARGET SECONDS [libFuzzer options...]" >&2
    echo "targets: $(cd "$root/tests/fuzz" && ls -- *.cpp | grep -v '^FuzzReplayTests' | sed 's/\.cpp$//' | tr '\n' ' ')" >&2
    exit 2
fi
target=$1 seconds=$2
shift 2

bash "$root/tools/setup-debian.sh" clang-14 libclang-rt-14-dev
if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S "$root" -B "$build" -G Ninja -DSAREX_FUZZ=ON -DSAREX_BUILD_BENCHMARKS=OFF
fi
cmake --build "$build" --parallel "${SAREX_JOBS:-$(nproc)}" --target "fuzz_$target"

# Readers that save (presets, the default) write under HOME: each campaign gets its own.
home=$(mktemp -d "${TMPDIR:-/tmp}/sarex-fuzz-home-XXXXXX")
trap 'rm -rf "$home"' EXIT
mkdir -p "$build/corpus/$target" "$build/findings"

HOME=$home DISPLAY=/nonexistent/sarex-fuzz:0 "$build/tests/fuzz_$target" \
    -max_total_time="$seconds" -timeout=30 -artifact_prefix="$build/findings/$target-" "$@" \
    "$build/corpus/$target" "$root/tests/fuzz/corpus/$target"
