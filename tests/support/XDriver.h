#pragma once

// Drives a real application window on the test's X display through xdotool and captures the screen
// through ImageMagick's import, as a user would see and touch it.

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <optional>

namespace sarex::test::x
{
/** Runs a command and returns its standard output. */
juce::String run (const juce::StringArray& arguments);

/** The id of the first window with exactly this title, or empty. */
juce::String findWindow (const juce::String& title);

/** The window's position and size on the screen. */
juce::Rectangle<int> windowGeometry (const juce::String& windowId);

/** The window's geometry once it is at least the editor's design size (1200 x 720): a loaded machine
    can show the window before the editor has sized it. The last geometry seen after the time-out. */
juce::Rectangle<int> waitForEditorSizedWindow (const juce::String& windowId, int timeoutMs = 30000);

/** The whole screen as an image (null when capturing failed). */
juce::Image captureScreen();

/** The row of the area holding the most pixels that match (counted every other column), with its
    first matching column; none when no row has at least minCount. */
std::optional<juce::Point<int>> findRowOfMostMatches (const juce::Image& image, juce::Rectangle<int> area,
                                                      const std::function<bool (juce::Colour)>& matches, int minCount);

/** Captures the screen until a row of the area has minCount matching pixels, at most timeoutMs. */
std::optional<juce::Point<int>> waitForRowOfMatches (juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& matches,
                                                     int minCount, int timeoutMs);

/** Moves the pointer and lets it rest (JUCE drops a press that arrives with the move). */
void moveTo (juce::Point<int> screenPosition);

void press (int button);
void release (int button);
void click (int button, int repeat = 1);
void key (const juce::String& name);
} // namespace sarex::test::x
