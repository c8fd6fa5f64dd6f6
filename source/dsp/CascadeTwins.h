#pragma once

#include "dsp/BandCascade.h"

namespace ravek::dsp
{
/** Updates the two cascades of a stereo band, which receive the same calls and so differ only in
    their filter states, designing once: `primary` gets BandCascade::update, and `twin` takes over
    what that changed (coefficients, counts, slot, crossfade, ramp and last inputs) and clears the
    states that update clears, as its own update call would. A promotion to double precision, which
    converts the states, is left to twin's own update call.

    Precondition: twin equals primary in everything but the sections' z1 and z2. The result is the
    same as calling update on both. */
void updateTwinCascades (BandCascade& primary, BandCascade& twin, int type, double freq, float gainDb, float q,
                         int slopeIndex, bool rampEligible) noexcept;

/** Makes twin a copy of primary, states included (used when both are silent and cleared). */
void makeTwinCascade (const BandCascade& primary, BandCascade& twin) noexcept;
} // namespace ravek::dsp
