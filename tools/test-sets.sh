# The ctest name sets of the test scripts, sourced by build-and-test.sh and sanitize.sh.

# The suites that start the application itself as a child process (the live-audio ones JACK too), and
# app_filter, the same as a gtest filter.
app_suites=(AudioJack AppEndToEnd AppKeys AppSmoke AppUpdateCheck PresetApp ControllerSheetApp)
app_filter="$(IFS=':'; echo "${app_suites[*]/%/.*}")"

# Tests that run on their own after the rest, one at a time: the live-audio tests need the application
# to keep up with JACK's clock, and the tests that drive the running application or a tooltip with the
# real pointer need it to answer within their waits; a busy machine or a sanitized build makes
# either miss its moment.
alone_suites=("${app_suites[@]}" CardFixture)
alone_tests="^($(IFS='|'; echo "${alone_suites[*]}"))\."

# The ThreadSanitizer set: the host-like audio-path run and the other real-time checks with their
# allocation counter, the analyser FIFO and undo guard across threads, the settings file and its lock
# written by two processes, the gesture coalescer, the MIDI learn stress run, the art store with its
# bakes (pool threads, the message thread and shared decodes together), and the update check's worker,
# watchdog and destructor.
thread_tests='^(AudioPathRobustness|BandEngineRealTime|AllocationCounter|AnalyzerFifo|UndoGuard|SharedSettingsFile|ProcessFileLock|GestureCoalescer|CoalescerFixture|MidiLearnStress|ArtBaking|ArtStore|UpdateChecker|UpdateWatchdog)[A-Za-z]*\.'

# Output that fails a test even when its process says it passed: the same lines as SAREX_TEST_FAILURES
# in CMakeLists.txt (a failed jassert, a sanitizer report).
failure_lines='JUCE Assertion failure|runtime error:|Sanitizer:'

# run_suite BUILD_DIR TIMEOUT: every test of a build folder, the alone_tests last, one at a time.
run_suite()
{
    ctest --test-dir "$1" --output-on-failure --parallel "$(nproc)" --timeout "$2" -E "$alone_tests"
    ctest --test-dir "$1" --output-on-failure --timeout "$2" -R "$alone_tests"
}

# run_whole_binaries BUILD_DIR TIMEOUT [GUI_FILTER]: each test binary once more as one process, all its
# tests (the GUI ones matching GUI_FILTER, default all) in one run, one binary at a time and nothing else
# running: ctest gives every test a process of its own, which hides a test that fails after another left
# something behind (a static, a cached file, a window's focus). Shuffled orders: GTEST_SHUFFLE=1 and
# GTEST_RANDOM_SEED=N in the environment. Ends with one line 'whole-process: N passed, N failed' (tests);
# returns non-zero when a binary failed, crashed, ran past TIMEOUT seconds or printed a failure_lines line.
run_whole_binaries()
{
    local dir=$1 limit=$2 gui_filter=${3:-*}
    local root
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    local passed=0 failed=0 broken=0

    # whole_binary NAME COMMAND...: one run, its output in BUILD_DIR/whole-NAME.log and its counts from
    # the gtest report; a run that leaves no report (crash, time-out) counts as one failed test.
    whole_binary()
    {
        local name=$1
        shift
        local log="$dir/whole-$name.log" report="$dir/whole-$name.xml"
        rm -f "$report"
        echo "whole-process run of $name (log: $log)"
        local rc=0
        timeout --kill-after=30 "$limit" "$@" --gtest_output="xml:$report" >"$log" 2>&1 || rc=$?
        grep -E '^\[(==========|  PASSED  |  SKIPPED |  FAILED  )\]' "$log" || true

        local counts
        counts=$(sed -n 's/^<testsuites tests="\([0-9]*\)" failures="\([0-9]*\)" disabled="\([0-9]*\)" errors="\([0-9]*\)".*/\1 \2 \3 \4/p' "$report" 2>/dev/null || true)
        if [ -n "$counts" ]; then
            local tests failures disabled errors skipped
            read -r tests failures disabled errors <<<"$counts"
            skipped=$(grep -c 'result="skipped"' "$report" || true)
            passed=$((passed + tests - failures - errors - disabled - skipped))
            failed=$((failed + failures + errors))
        fi
        if grep -qE "$failure_lines" "$log"; then
            broken=1
            failed=$((failed + 1))
            echo "$name printed a failed assertion or a sanitizer report:"
            grep -nE -A20 "$failure_lines" "$log" | head -n 200 || true
        fi
        if [ "$rc" -ne 0 ]; then
            broken=1
            if [ -z "$counts" ] || [ "$rc" -ge 124 ]; then
                failed=$((failed + 1))
                echo "$name ended with status $rc before its report (crash or time-out); the end of its log:"
                tail -n 60 "$log"
            else
                echo "failures of $name:"
                grep -vE '^(replaying |\[ RUN      \]|\[       OK \])' "$log" | tail -n 400 || true
            fi
        fi
    }

    # An empty DISPLAY would reach another session's server (see tests/CMakeLists.txt).
    whole_binary sarex_tests env DISPLAY=/nonexistent/sarex-headless:0 "$dir/tests/sarex_tests"
    if [ -x "$dir/tests/sarex_gui_tests" ]; then
        whole_binary sarex_gui_tests "$root/tools/with-xvfb.sh" "$dir/tests/sarex_gui_tests" --gtest_filter="$gui_filter"
    fi

    echo "whole-process: $passed passed, $failed failed"
    return "$broken"
}
