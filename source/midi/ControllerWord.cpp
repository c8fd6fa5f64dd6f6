/*
 * Draws a button as a bare word whose colour and underline show its state. Painting and
 * getPreferredWidth use the same theme and drawn text, so the sheet can reserve a matching width.
 * That width has to be asked for again after the caption, theme or scale changes.
 */
#include "midi/ControllerWord.h"

#include <cmath>

namespace kestrin::midi
{
ControllerWord::ControllerWord (const juce::String& captionText, const juce::String& helpText)
    : juce::Button (captionText)
{
    setButtonText (captionText);
    setTooltip (helpText);
    setAccessibleText (*this, captionText, helpText);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ControllerWord::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& t = getTheme();
    const bool on = getToggleState();
    const bool focused = hasKeyboardFocus (false);
    const bool active = on || highlighted || down || focused;
    const bool enabled = isEnabled();
    const float factor = enabled ? 1.0f : disabledOpacity;

    auto colour = active ? t.text : (muted ? t.mutedText : t.wordText);
    // Disabling scales the colour's own alpha, so an opaque 255 becomes 89.
    colour = colour.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt ((float) colour.getAlpha() * factor)));

    const auto shown = drawnText();
    t.drawText (g, shown, getLocalBounds(), Role::word, colour, justification);

    if (! enabled || ! (on || focused))
        return;

    const int thickness = juce::jmax (1, juce::roundToInt (t.scale * t.underlineThickness));
    // Text wider than the button is shortened when drawn, so the underline stops at the button's
    // width.
    const int length = juce::jmin (juce::roundToInt (std::ceil (t.textWidth (Role::word, shown))), getWidth());
    int x = 0;

    if (justification.testFlags (juce::Justification::right))
        x = getWidth() - length;
    else if (justification.testFlags (juce::Justification::horizontallyCentred))
        x = getWidth() / 2 - length / 2;

    // The line sits 11 scaled units below the middle but stays inside the button: at scale 1 a
    // height of 20 gives 19 instead of 21.
    const int y = juce::jmin (getHeight() / 2 + juce::roundToInt (11.0f * t.scale), getHeight() - thickness);
    g.setColour (on ? t.underline : t.mutedText);
    g.fillRect (x, y, length, thickness);
}

int ControllerWord::getPreferredWidth() const
{
    const auto& t = getTheme();
    // Rounding up plus a small margin keeps the text from being cut off with an ellipsis.
    return juce::roundToInt (std::ceil (t.textWidth (Role::word, drawnText()))) + juce::roundToInt (2.0f * t.scale);
}
} // namespace kestrin::midi
