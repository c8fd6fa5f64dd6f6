#include "kit/GlassFonts.h"

#include "kit/FallbackTypeface.h"

namespace varlo4::glass
{
namespace
{
constexpr float tightValueHeight = 10.5f;
constexpr float valueHeight = 13.5f;
const juce::Identifier tightValueProperty { "v4TightValue" };
} // namespace

juce::Font makeFont (float height, bool bold)
{
    // No typeface name: the font resolves to the look-and-feel's default sans-serif typeface.
    return withFallback (juce::Font (height, bold ? juce::Font::bold : juce::Font::plain));
}

juce::Font makeFontWithKerning (float height, float extraKerningFactor, bool bold)
{
    return makeFont (height, bold).withExtraKerningFactor (extraKerningFactor);
}

float valueFontHeight (juce::Slider& slider)
{
    return static_cast<bool> (slider.getProperties()[tightValueProperty]) ? tightValueHeight : valueHeight;
}
} // namespace varlo4::glass
