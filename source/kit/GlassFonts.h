#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace varlo4::glass
{
/** The kit's font: the look-and-feel's default sans-serif typeface at this height, "Bold" or "Regular",
    with the system fallback for characters it lacks. Every kit and product widget that sets a font builds it here. */
juce::Font makeFont (float height, bool bold);

/** makeFont with extra kerning (a fraction of the height, as juce::Font::withExtraKerningFactor). */
juce::Font makeFontWithKerning (float height, float extraKerningFactor, bool bold);

/** Height of a slider's value text: 10.5 when the slider's "v4TightValue" property is true, else 13.5. */
float valueFontHeight (juce::Slider& slider);
} // namespace varlo4::glass
