#pragma once

// Compares what an X window shows with a whole repaint of the same state. The window is read back
// from the server (XGetImage), then XClearArea with exposures makes its owner repaint all of it,
// without any pointer event, and the window is read again. A settled window that leaves nothing
// stale reads the same both times. Works for a child application's window and for a window of the
// test process alike: `wait` is how time passes, and for a component of the test process it runs
// the message loop.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace sarex::test
{
/** What a whole repaint changed in a window. */
struct RepaintDifference
{
    juce::Image shown;             // the window as it was left
    juce::Image repainted;         // the window after a forced whole repaint
    int pixels = 0;                // pixels with a channel that differs by more than the tolerance
    int largest = 0;               // the largest channel difference, 0..255
    int tolerance = 2;             // the channel difference not counted
    juce::Rectangle<int> bounds;   // the differing pixels' bounds, in window coordinates
    bool settled = true;           // two whole repaints in a row read the same
    juce::String error;            // why the window could not be compared (empty when it was)

    bool isValid() const { return error.isEmpty(); }

    /** The differing pixels inside an area in window coordinates (what a closed menu covered, say). */
    int countWithin (juce::Rectangle<int> area) const;

    /** The largest channel difference inside an area in window coordinates, 0..255. */
    int largestWithin (juce::Rectangle<int> area) const;

    /** "N px over x,y wxh, largest L/255", for failure messages. */
    juce::String describe() const;
};

class WholeRepaintComparison
{
public:
    /** The X window (as xdotool and getWindowHandle give it); the display is DISPLAY's. */
    explicit WholeRepaintComparison (unsigned long windowId);
    explicit WholeRepaintComparison (const juce::String& windowId);
    /** A window of the test process: its message loop runs while time passes. */
    explicit WholeRepaintComparison (juce::Component& window);
    ~WholeRepaintComparison();

    /** How time passes while the window's owner repaints; sleeps by default. */
    std::function<void (int ms)> wait = [] (int ms) { juce::Thread::sleep (ms); };

    /** Waits settleMs, reads the window, then forces a whole repaint and reads it again after
        repaintMs until two such reads agree (at most six times; a window that keeps moving is
        reported as not settled rather than stale). Compares the first read with the last.
        Channel differences up to tolerance (out of 255) are not counted. */
    RepaintDifference compare (int settleMs = 1000, int repaintMs = 500, int tolerance = 2);

    /** The window's pixels as the server holds them (opaque ARGB); null when it cannot be read. */
    juce::Image capture();

    /** Makes the window's owner repaint all of it, as an uncovered window does. */
    void forceWholeRepaint();

    /** Writes both images and the differing pixels (white on black) as PNGs named after stem in the
        build's screenshots folder, for whoever reads a failure; returns the folder. */
    juce::File save (const RepaintDifference&, const juce::String& stem) const;

    /** Counts the pixels of two images of one size that differ by more than tolerance. */
    static RepaintDifference difference (const juce::Image& shown, const juce::Image& repainted, int tolerance);

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
    unsigned long window = 0;
};
} // namespace sarex::test
