/*
 * Keeps the two cascades of a stereo band in step while computing the coefficients once.
 * updateTwinCascades notes the primary's slot, section count and ramp flag, runs the primary's
 * update, and then replays the outcome on the twin; if the precision switched, the twin runs its
 * own update instead. The replay copies coefficients and control values but leaves the twin's
 * filter states its own, saving or clearing them where the ramp, slot or count changed.
 */
#include "dsp/CascadeTwins.h"

#include <type_traits>

namespace ravek::dsp
{
namespace
{
template <typename T>
SectionChain<T>* chainsOf (BandCascade& c) noexcept
{
    if constexpr (std::is_same_v<T, float>)
        return c.floatChains;
    else
        return c.doubleChains;
}

template <typename T>
BandFilterState<T>* rampStartOf (BandCascade& c) noexcept
{
    if constexpr (std::is_same_v<T, float>)
        return c.floatRampStart;
    else
        return c.doubleRampStart;
}

// Sections past from.count keep their old coefficients and states, which is why followUpdate
// resets those that a growing count brings back into use.
template <typename T>
void copyDesign (SectionChain<T>& to, const SectionChain<T>& from) noexcept
{
    to.count = from.count;

    for (int32_t j = 0; j < from.count; ++j)
        to.sections[j].copyCoefficientsFrom (from.sections[j]);
}

// Replays on twin what primary's update did in precision T, given the values before it.
template <typename T>
void followUpdate (BandCascade& primary, BandCascade& twin, int32_t slotBefore, int32_t countBefore, bool rampBefore) noexcept
{
    auto* primaryChains = chainsOf<T> (primary);
    auto* twinChains = chainsOf<T> (twin);

    // A ramp that starts here starts from the slot that sounded (its sections as they stand).
    if (primary.rampActive && ! rampBefore)
    {
        // Has to come before copyDesign: when the slot is kept, the copy below overwrites the very
        // coefficients that the ramp must start from.
        auto* start = rampStartOf<T> (twin);

        for (int32_t j = 0; j < countBefore; ++j)
            start[j] = twinChains[slotBefore].sections[j];
    }

    if (primary.current != slotBefore)
    {
        // Structural: the new slot starts from silence.
        auto& slot = twinChains[primary.current];
        copyDesign (slot, primaryChains[primary.current]);
        slot.reset();
    }
    else
    {
        auto& slot = twinChains[slotBefore];
        copyDesign (slot, primaryChains[slotBefore]);

        // If the count grows from 2 to 4, sections 2 and 3 start cleared while 0 and 1 keep their
        // history.
        for (int32_t j = countBefore; j < slot.count; ++j)
            slot.sections[j].reset();
    }

    // After these copies the twin again differs from the primary only in z1 and z2, which the next
    // call relies on.
    twin.rampActive = primary.rampActive;
    twin.current = primary.current;
    twin.crossfade = primary.crossfade;
    twin.designed = primary.designed;
    twin.lastType = primary.lastType;
    twin.lastFreq = primary.lastFreq;
    twin.lastGain = primary.lastGain;
    twin.lastQ = primary.lastQ;
    twin.lastSlope = primary.lastSlope;
}
} // namespace

void updateTwinCascades (BandCascade& primary, BandCascade& twin, int type, double freq, float gainDb, float q,
                         int slopeIndex, bool rampEligible) noexcept
{
    // Read before the update, which may change all of them.
    const bool wasDouble = primary.useDouble;
    const int32_t slotBefore = primary.current;
    const int32_t countBefore = wasDouble ? primary.doubleChains[slotBefore].count : primary.floatChains[slotBefore].count;
    const bool rampBefore = primary.rampActive;

    primary.update (type, freq, gainDb, q, slopeIndex, rampEligible);

    if (primary.useDouble != wasDouble)
        twin.update (type, freq, gainDb, q, slopeIndex, rampEligible);
    else if (wasDouble)
        followUpdate<double> (primary, twin, slotBefore, countBefore, rampBefore);
    else
        followUpdate<float> (primary, twin, slotBefore, countBefore, rampBefore);
}

void makeTwinCascade (const BandCascade& primary, BandCascade& twin) noexcept
{
    twin = primary;
}
} // namespace ravek::dsp
