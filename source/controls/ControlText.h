#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Text and lamp drawing of the band controls in the family's manner: the family typeface, one line on a
    baseline, the value pair of a number and its unit. */
namespace ravek::ui::controltext
{
/** The family font (Archivo 400 or 600) at a height; the default sans-serif when the store is gone. */
juce::Font familyFont (float height, bool semiBold);

/** Width of one line of text in the font. */
float textWidth (const juce::Font& font, const juce::String& text);

/** Draws one line with its left edge at x on the baseline; returns its width. */
float drawText (juce::Graphics& g, const juce::Font& font, const juce::String& text, float x, float baseline, juce::Colour colour);

/** The baseline that centres a line of the font on y (ascent and descent rounded). */
float centredBaseline (const juce::Font& font, float centreY);

/** Draws "number unit": the number at size x scale (600), the unit 3 x scale later at
    max(size x 0.76, 10) x scale (400), on one baseline centred on centreY; the pair is centred on x,
    or starts at x when leftAligned. Returns the box it drew. */
juce::Rectangle<float> drawValueText (juce::Graphics& g, const juce::String& text, float x, float centreY, float size,
                                      float scale, juce::Colour numberColour, juce::Colour unitColour, bool leftAligned);

/** The family lamp (0 unlit, 1 half, 2 lit) at (bounds x + 8 x scale, bounds centre) and the text at
    13 x scale from bounds x + 17 x scale; the text is bright when on or highlighted. */
void drawCaption (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& text, int lampState, bool on,
                  bool highlighted, float scale);
} // namespace ravek::ui::controltext
