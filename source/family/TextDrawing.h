#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kestrin::family
{
/** The family font (Archivo 400, or 600 when semiBold) at a height in pixels. */
juce::Font familyFont (float height, bool semiBold);

/** Draws one line left-justified at the rounded x and baseline (skipped when empty or right of the clip);
    returns the text's width in the font either way. */
float drawText (juce::Graphics& g, const juce::Font& font, const juce::String& text, float x, float baseline, juce::Colour colour);

/** A value and its unit (split at the first space, when it is not the first character): the value in
    weight 600 at size x scale, the unit in 400 at max(size x 0.76, 10) x scale, 3 x scale apart, on one
    baseline centred on centreY; centred on x unless leftAligned. Returns the box drawn in. */
juce::Rectangle<float> drawValueText (juce::Graphics& g, const juce::String& text, float x, float centreY, float size, float scale,
                                      juce::Colour valueColour, juce::Colour unitColour, bool leftAligned);

/** A small label (weight 400, 13 x scale) with an accent underline when highlighted; returns its width. */
float drawValueLabel (juce::Graphics& g, const juce::String& text, float x, float centreY, float scale, bool highlighted, bool secondary);

/** Text centred on a point in a 300 x scale wide box, twice the font height tall; never shrunk. */
void drawCentredText (juce::Graphics& g, const juce::Font& font, juce::Colour colour, const juce::String& text, float centreX,
                      float centreY, float scale);

/** The baseline that centres the font's text on centreY. */
float centredBaseline (const juce::Font& font, float centreY);
} // namespace kestrin::family
