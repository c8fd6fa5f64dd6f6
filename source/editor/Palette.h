#pragma once

#include "kit/GlassColours.h"

#include <array>

namespace ravek::ui
{
struct ParameterRefs;

/** Product colours beyond the kit's base colours. */
namespace palette
{
    /** The kit's rim colour brightened by 0.35 (JUCE's brighter truncates): 0xff5f6269. */
    inline const juce::Colour gridLine = varlo4::glass::Colours::rim.brighter (0.35f);
    /** The kit's accent brightened by 0.35: 0xffff7861. */
    inline const juce::Colour accentLight = varlo4::glass::Colours::accent.brighter (0.35f);
    inline const juce::Colour textSoft { 0xffc4cad3 };
    inline const juce::Colour ice { 0xffc6d6e4 };
    inline const juce::Colour sky { 0xff86d4f2 };
} // namespace palette

/** Red, orange, yellow, green, blue, violet: the band colours by display index mod 6. */
inline const std::array<juce::Colour, 6> bandColours { juce::Colour (0xffe5533a), juce::Colour (0xfff0883c),
                                                       juce::Colour (0xffe8c24a), juce::Colour (0xff5bc48e),
                                                       juce::Colour (0xff43a6e0), juce::Colour (0xff9b8cff) };

/** The number of active bands below band: the band's colour entry (mod 6) and, plus 1, the number
    shown to the user. Computed afresh at each use so that adding or removing a band renumbers. */
int getBandDisplayIndex (const ParameterRefs& refs, int band) noexcept;

/** The band colour for a display index (never a negative entry). */
juce::Colour getBandColourForIndex (int displayIndex) noexcept;

/** The band's colour from its display index. */
juce::Colour getBandColour (const ParameterRefs& refs, int band) noexcept;
} // namespace ravek::ui
