# The ctest name sets of the test scripts, sourced by build-and-test.sh and sanitize.sh.

# The live-audio tests need the application to keep up with JACK's clock: they run on their own after
# the rest, one at a time, so that a busy machine or a sanitized build does not make them miss cycles.
live_audio_tests='^AudioJack\.'

# The ThreadSanitizer set: the host-like audio-path run and the other real-time checks with their
# allocation counter, the analyser FIFO and undo guard across threads, the settings file and its lock
# written by two processes, the gesture coalescer, and the MIDI learn stress run.
thread_tests='^(AudioPathRobustness|BandEngineRealTime|AllocationCounter|AnalyzerFifo|UndoGuard|SharedSettingsFile|ProcessFileLock|GestureCoalescer|CoalescerFixture|MidiLearnStress)[A-Za-z]*\.'

# run_suite BUILD_DIR TIMEOUT: every test of a build folder, the live-audio ones last and alone.
run_suite()
{
    ctest --test-dir "$1" --output-on-failure --parallel "$(nproc)" --timeout "$2" -E "$live_audio_tests"
    ctest --test-dir "$1" --output-on-failure --timeout "$2" -R "$live_audio_tests"
}
