# The ctest name sets of the test scripts, sourced by build-and-test.sh and sanitize.sh.

# Tests that run on their own after the rest, one at a time: the live-audio tests need the application
# to keep up with JACK's clock, and the tests that drive the running application or a tooltip with the
# real pointer need it to answer within their waits; a busy machine or a sanitized build makes
# either miss its moment.
alone_tests='^(AudioJack|AppEndToEnd|AppKeys|AppSmoke|AppUpdateCheck|PresetApp|ControllerSheetApp|CardFixture)\.'

# The ThreadSanitizer set: the host-like audio-path run and the other real-time checks with their
# allocation counter, the analyser FIFO and undo guard across threads, the settings file and its lock
# written by two processes, the gesture coalescer, the MIDI learn stress run, the art store with its
# bakes (pool threads, the message thread and shared decodes together), and the update check's worker,
# watchdog and destructor.
thread_tests='^(AudioPathRobustness|BandEngineRealTime|AllocationCounter|AnalyzerFifo|UndoGuard|SharedSettingsFile|ProcessFileLock|GestureCoalescer|CoalescerFixture|MidiLearnStress|ArtBaking|ArtStore|UpdateChecker|UpdateWatchdog)[A-Za-z]*\.'

# run_suite BUILD_DIR TIMEOUT: every test of a build folder, the alone_tests last, one at a time.
run_suite()
{
    ctest --test-dir "$1" --output-on-failure --parallel "$(nproc)" --timeout "$2" -E "$alone_tests"
    ctest --test-dir "$1" --output-on-failure --timeout "$2" -R "$alone_tests"
}
