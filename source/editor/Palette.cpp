/*
 * Colours a band by how many active bands precede it, so the colour follows its displayed
 * position.
 */
#include "editor/Palette.h"

#include "editor/ParameterRefs.h"

namespace ravek::ui
{
int getBandDisplayIndex (const ParameterRefs& refs, int band) noexcept
{
    return BandParams::countActive (refs.bands, band);
}

juce::Colour getBandColourForIndex (int displayIndex) noexcept
{
    // The second modulo folds a negative remainder back: -1 gives -1 + 6 = 5.
    const int entry = ((displayIndex % 6) + 6) % 6;
    return bandColours[(size_t) entry];
}

juce::Colour getBandColour (const ParameterRefs& refs, int band) noexcept
{
    return getBandColourForIndex (getBandDisplayIndex (refs, band));
}
} // namespace ravek::ui
