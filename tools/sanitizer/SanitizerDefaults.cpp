// Default run-time options of the sanitizer builds, compiled into every program of such a build so
// that ctest, test discovery and the child processes the tests start all behave the same way.
// Any report fails the run: the first error stops the program with a non-zero exit code, and a leak
// found at exit fails it too (LeakSanitizer's exit code 23). The only suppressions are of faults inside
// JUCE itself (ubsan.supp) and fontconfig (below). An environment variable (ASAN_OPTIONS, ...) still
// overrides a single option for a local session.

extern "C"
{
#if SAREX_SANITIZE_THREAD
const char* __tsan_default_options() { return "halt_on_error=1:second_deadlock_stack=1:exitcode=66"; }
#else
const char* __asan_default_options()
{
    return "halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1"
           ":detect_stack_use_after_return=1";
}

const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1:suppressions=" SAREX_UBSAN_SUPPRESSIONS;
}

// fontconfig loses a block of its own while it parses its configuration files (the text layer makes one
// configuration for its fallback faces and destroys it at shutdown). Named by the library: the fast
// unwinder stops inside it, which is built without frame pointers.
const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
}
