#pragma once

// What a window on the test's X display shows, compared with a whole repaint of the same state: the
// X server is asked to expose the whole window (as if something had covered it), which makes JUCE
// paint everything without any pointer event. Pixels that differ were left stale by a partial repaint.

#include <juce_gui_basics/juce_gui_basics.h>

namespace sarex::test
{
struct StalePixels
{
    int count = 0;   ///< pixels differing by more than the tolerance in any colour channel
    int largest = 0; ///< the largest channel difference, 0..255
    juce::Rectangle<int> bounds; ///< where they are, in the compared images' coordinates

    juce::String describe() const
    {
        return juce::String (count) + " px differ, by up to " + juce::String (largest) + "/255, within "
               + bounds.toString();
    }
};

/** Pixels of two images of one size whose colour differs by more than tolerance in some channel,
    within an area of them (all of them when empty). */
StalePixels findStalePixels (const juce::Image& shown, const juce::Image& repainted, int tolerance = 2,
                             juce::Rectangle<int> area = {});

/** Asks the X server to expose all of the peer's window (XClearArea with exposures), through a
    connection of its own; false when no display could be opened. */
bool exposeWholeWindow (juce::ComponentPeer& peer);

/** Captures the window's area of the screen, has the whole window exposed and repainted (the message
    loop runs for settleMs), captures again and compares; the images are kept in shown and repainted
    when given. The window is a component on the desktop. */
StalePixels compareWithWholeRepaint (juce::Component& window, int settleMs = 400, juce::Image* shown = nullptr,
                                     juce::Image* repainted = nullptr);

/** Writes an image as PNG into the build's screenshots folder, for whoever reads a failure. */
juce::File keepScreenshot (const juce::Image& image, const juce::String& name);
} // namespace sarex::test
