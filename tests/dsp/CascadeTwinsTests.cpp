/*
 * Checks that updating two cascades through updateTwinCascades leaves both in the state, and
 * giving the output, that separate update calls would. Four cascades run in lockstep at three
 * sample rates: two share one update, two are references updated singly. Each block draws its
 * settings once, updates all four, compares their state and then filters the same audio through
 * both pairs, so filter memory carries over into the next comparison.
 */
#include "dsp/CascadeTwins.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstring>
#include <memory>
#include <vector>

using ravek::dsp::BandCascade;

namespace
{
// Compares representation, not value: 0.0 and -0.0 differ, while two NaNs with the same bits
// match, which == would reject.
template <typename T>
bool sameBits (const T& a, const T& b) { return std::memcmp (&a, &b, sizeof (T)) == 0; }

template <typename T>
bool sameSection (const ravek::dsp::BandFilterState<T>& a, const ravek::dsp::BandFilterState<T>& b)
{
    return sameBits (a.b0, b.b0) && sameBits (a.b1, b.b1) && sameBits (a.b2, b.b2) && sameBits (a.a1, b.a1)
           && sameBits (a.a2, b.a2) && sameBits (a.z1, b.z1) && sameBits (a.z2, b.z2);
}

/** Every field of two cascades, bit for bit. */
bool sameCascade (const BandCascade& a, const BandCascade& b)
{
    for (int slot = 0; slot < 2; ++slot)
    {
        if (a.floatChains[slot].count != b.floatChains[slot].count || a.doubleChains[slot].count != b.doubleChains[slot].count)
            return false;

        // All eight sections are compared whatever count says, so leftovers past the ones in use
        // must match too.
        for (int j = 0; j < 8; ++j)
            if (! sameSection (a.floatChains[slot].sections[j], b.floatChains[slot].sections[j])
                || ! sameSection (a.doubleChains[slot].sections[j], b.doubleChains[slot].sections[j]))
                return false;
    }

    for (int j = 0; j < 8; ++j)
        if (! sameSection (a.floatRampStart[j], b.floatRampStart[j]) || ! sameSection (a.doubleRampStart[j], b.doubleRampStart[j]))
            return false;

    return a.useDouble == b.useDouble && a.rampActive == b.rampActive && a.current == b.current
           && sameBits (a.crossfade, b.crossfade) && sameBits (a.crossfadeStep, b.crossfadeStep)
           && a.sampleRate == b.sampleRate && a.skip == b.skip && a.designed == b.designed
           && a.lastType == b.lastType && sameBits (a.lastFreq, b.lastFreq) && sameBits (a.lastGain, b.lastGain)
           && sameBits (a.lastQ, b.lastQ) && a.lastSlope == b.lastSlope;
}
} // namespace

// One design for both cascades of a stereo band must leave the second exactly as its own update would.
TEST (CascadeTwins, FollowingAnUpdateEqualsUpdatingBoth)
{
    for (const double rate : { 48000.0, 96000.0, 44100.0 })
    {
        // [0] the twins, updated once; [1] the reference, updated one by one.
        auto pairs = std::make_unique<BandCascade[]> (4);
        // Indices 0 and 1 are the pair under test, 2 and 3 their references in the same order.
        BandCascade& primary = pairs[0];
        BandCascade& twin = pairs[1];
        BandCascade& refPrimary = pairs[2];
        BandCascade& refTwin = pairs[3];

        for (int k = 0; k < 4; ++k)
        {
            pairs[k].prepare (rate);
            pairs[k].skip = false;
        }

        // Seeding from the rate gives each rate its own sequence, the same on every run, so a
        // reported block can be reproduced.
        juce::Random random ((juce::int64) rate);
        std::vector<float> left (32), right (32);

        for (int block = 0; block < 3000; ++block)
        {
            // Mostly glides, sometimes type and slope changes, steep low-frequency designs (which
            // can fail the float stability check), fades in from cleared filters.
            const int type = (block / 150) % 6;
            const int slope = (block / 40) % 5;
            // One draw in twelve lands at 10 to 11 Hz; the rest spread evenly by octave from 20 Hz
            // to 20 kHz, so a draw of 0.5 gives about 632 Hz.
            const double freq = random.nextInt (12) == 0 ? 10.0 + random.nextFloat() : 20.0 * std::pow (1000.0, (double) random.nextFloat());
            const float gain = (float) random.nextInt (61) - 30.0f;
            const float q = 0.05f + 12.0f * random.nextFloat();
            const bool ramp = random.nextBool();

            if (random.nextInt (60) == 0)
            {
                // All four are cleared together, since clearing one pair alone would make the
                // histories differ for reasons unrelated to the update.
                for (int k = 0; k < 4; ++k)
                {
                    pairs[k].clear();
                    pairs[k].markUndesigned();
                }
            }

            ravek::dsp::updateTwinCascades (primary, twin, type, freq, gain, q, slope, ramp);
            refPrimary.update (type, freq, gain, q, slope, ramp);
            refTwin.update (type, freq, gain, q, slope, ramp);

            // Checked before any audio runs, so a mismatch in the new design shows up here and not
            // first as differing samples.
            ASSERT_TRUE (sameCascade (primary, refPrimary)) << rate << " " << block;
            ASSERT_TRUE (sameCascade (twin, refTwin)) << rate << " " << block;

            for (size_t i = 0; i < 32; ++i)
            {
                left[i] = 2.0f * random.nextFloat() - 1.0f;
                right[i] = 2.0f * random.nextFloat() - 1.0f;
            }

            // process works in place, so the references need their copies of the input before the
            // first pair overwrites it.
            auto refLeft = left, refRight = right;
            const float fade = random.nextInt (10) == 0 ? random.nextFloat() : 1.0f;
            primary.process (left.data(), 32, fade, 1.0f);
            twin.process (right.data(), 32, fade, 1.0f);
            refPrimary.process (refLeft.data(), 32, fade, 1.0f);
            refTwin.process (refRight.data(), 32, fade, 1.0f);
            ASSERT_EQ (right, refRight) << rate << " " << block;
        }

        // The state checks in the loop come before processing, so this one covers what the last
        // block left in the twin.
        EXPECT_TRUE (sameCascade (twin, refTwin));
    }
}
