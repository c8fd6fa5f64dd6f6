#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace sarex::test
{
/** Runs the standalone application as a child process with its own temporary HOME, for tests that
    drive the real program. The child is stopped (SIGINT, then SIGKILL) when the object goes. */
class ChildApp
{
public:
    ChildApp();
    ~ChildApp();

    /** The child's HOME; write settings files here before start(). */
    juce::File home;

    /** Extra environment entries ("NAME=value") for the child. */
    juce::StringArray environment;

    /** Starts the application; false with error set when it cannot be started. */
    bool start();

    /** Waits until a top-level window with this exact title exists on the display. */
    bool waitForWindow (const juce::String& title, int timeoutMs);

    /** Asks the application to quit (SIGINT) and waits for it; false when it did not exit in time. */
    bool quit (int timeoutMs);

    /** True while the child runs. */
    bool isRunning();

    /** Everything the child printed so far. */
    juce::String output() const;

    juce::String error;
    int exitCode = -1;

private:
    bool reap (int timeoutMs);

    pid_t pid = -1;
    juce::File logFile;
};

/** Lists the titles of the display's windows (xwininfo). */
juce::StringArray listWindowTitles();
} // namespace sarex::test
