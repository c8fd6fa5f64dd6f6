#pragma once

// The running application as an end-to-end test drives it: started under the test's X display, its
// window and the graph's accent line found, and closed through the window's close button so that the
// shell saves the processor state for the test to read back.

#include "support/ChildApp.h"
#include "support/SavedAppState.h"
#include "support/XDriver.h"

#include <optional>

namespace sarex::test
{
struct AppSession
{
    /** Starts the application and waits for its window and graph; false with failure set. */
    bool start()
    {
        if (! app.start())
            return fail (app.error);
        if (! app.waitForWindow ("Sarex EQ", 60000))
            return fail ("no window: " + app.output());

        windowId = x::findWindow ("Sarex EQ");
        if (windowId.isEmpty())
            return fail ("the window has no id");

        window = x::waitForEditorSizedWindow (windowId);
        const auto line = x::waitForRowOfMatches (window, isAccent, 500, 30000);
        if (! line.has_value())
        {
            // What the screen showed instead, for whoever reads the failure.
            const auto shot = juce::File (SAREX_TEST_BINARY_DIR).getChildFile ("screenshots/app-start-failure.png");
            shot.getParentDirectory().createDirectory();
            shot.deleteFile();
            juce::FileOutputStream out (shot);
            if (const auto screen = x::captureScreen(); screen.isValid())
                juce::PNGImageFormat().writeImageToStream (screen, out);
            return fail ("the editor's response graph did not appear; the screen is in " + shot.getFullPathName()
                         + "\n" + app.output());
        }

        // The graph is 1200 x 676 with its 0 dB line at 338.
        graphTopLeft = { line->x, line->y - 338 };
        return true;
    }

    /** Closes the window with its close button and returns the saved "filterState" (empty, with
        failure set, when the application did not exit or saved nothing). */
    juce::MemoryBlock closeAndReadState()
    {
        if (! close (10000))
            return {};

        auto saved = readSavedState (app.home);
        if (saved.getSize() == 0)
            fail ("no filterState was saved");
        return saved;
    }

    /** Presses the window's close button and waits up to timeoutMs for the process to end; false,
        with failure set, when it still runs. */
    bool close (int timeoutMs)
    {
        // Xvfb and xdotool lose a click now and then: while the process runs it is pressed again.
        const auto now = [] { return juce::Time::getMillisecondCounterHiRes(); };
        const auto deadline = now() + timeoutMs;
        double nextPress = 0.0;

        while (app.isRunning() && now() < deadline)
        {
            if (now() >= nextPress)
            {
                x::moveTo ({ window.getRight() - 20, window.getY() + 16 });
                x::click (1);
                nextPress = now() + 3000.0;
            }

            juce::Thread::sleep (10);
        }

        if (app.isRunning())
            return fail ("the application did not exit: " + app.output());
        return true;
    }

    ChildApp app;
    juce::String windowId;
    juce::Rectangle<int> window;
    juce::Point<int> graphTopLeft;
    juce::String failure;

private:
    bool fail (const juce::String& why)
    {
        failure = why;
        return false;
    }
};
} // namespace sarex::test
