/*
 * Tests the filter cascade behind one equaliser band. update takes the band's parameters and
 * either redesigns the running chain in place, starts a one-block coefficient ramp, or puts a
 * structurally different design into the other of two slots and crossfades to it; process then
 * advances whatever is active. Each chain exists in float and in double, and the tests follow when
 * the cascade picks one or moves from the first to the second. Most tests compare against
 * independent reference cascades or exact designs, and read the cascade's public state directly.
 */
#include "dsp/BandCascade.h"
#include "dsp/BandResponseCache.h"
#include "dsp/BandSection.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

using namespace ravek::dsp;
using ravek::test::maxStep;
using ravek::test::sine;

namespace
{
constexpr int blockSize = 32;

// One complete set of design inputs, in the order in which update takes them. The slope matters
// for the two pass types, where it sets the number of sections.
struct Band
{
    int type;
    double freq;
    float gainDb;
    float q;
    int slope;
};

const char* typeName (int type)
{
    // Used for failure messages. The order has to match the numeric values of the band types,
    // since the type is used as the index.
    static const char* names[] = { "Bell", "Low Shelf", "High Shelf", "Notch", "High Pass", "Low Pass" };
    return type >= 0 && type <= 5 ? names[type] : "?";
}

// Ramps are off unless a test asks for them, so a plain parameter change through this helper takes
// effect at once.
void update (BandCascade& c, const Band& b, bool rampEligible = false)
{
    c.update (b.type, b.freq, b.gainDb, b.q, b.slope, rampEligible);
}

// prepare leaves the cascade without a design, so the first update goes straight into the current
// slot with no fade. Skipping is switched off because a skipped cascade returns its input
// unchanged. The result is a value, so tests can copy it to branch off a reference with the same
// states.
BandCascade designedCascade (double sampleRate, const Band& b)
{
    BandCascade c;
    c.prepare (sampleRate);
    c.skip = false;
    update (c, b);
    return c;
}

/** Runs samples [begin, end) through the cascade, fully wet, in blocks of blockSize. */
void run (BandCascade& c, std::vector<float>& x, int begin, int end)
{
    // The last block is shortened when the range is not a multiple of the block size, so samples
    // from end onwards stay untouched.
    for (int i = begin; i < end; i += blockSize)
        c.process (x.data() + i, std::min (blockSize, end - i), 1.0f, 1.0f);
}

// Accepts a state that is exactly 0 or larger in magnitude than 1e-15. The comparison is written
// in negated form so that a NaN, for which every ordering test is false, counts as a failure too.
template <typename T>
bool tinyStatesFlushed (const SectionChain<T>& chain)
{
    for (const auto& s : chain.sections)
        for (T z : { s.z1, s.z2 })
            if (z != T (0) && ! (std::abs (z) > T (1.0e-15)))
                return false;

    return true;
}

// Demands exact zeros with no tolerance, because the tests that use it are about states being
// cleared, not about their becoming small.
template <typename T>
bool chainSilent (const SectionChain<T>& chain)
{
    for (const auto& s : chain.sections)
        if (s.z1 != T (0) || s.z2 != T (0))
            return false;

    return true;
}

// Covers both slots in both precisions, so a leftover in a chain that is not running at the moment
// is found as well.
bool allStatesZero (const BandCascade& c)
{
    return chainSilent (c.floatChains[0]) && chainSilent (c.floatChains[1]) && chainSilent (c.doubleChains[0])
        && chainSilent (c.doubleChains[1]);
}

// Independent reference for the promotion rule: it designs every section, stores the coefficients
// in a float state so that rounding takes effect, and tests the poles of what was stored. One bad
// section is enough, since the sections run in series.
bool floatDesignHasPoleOnOrOutside (const Band& b, double sampleRate)
{
    for (int i = 0; i < bandSectionCount (b.type, b.slope); ++i)
    {
        BandFilterState<float> s;
        s.setCoefficients (designBandSection (b.type, b.freq, b.gainDb, b.q, b.slope, i, sampleRate));

        if (hasPoleOnOrOutsideUnitCircle (s.a1, s.a2))
            return true;
    }

    return false;
}

// Compares coefficients bit for bit and ignores the running states, so a chain in use can be
// checked against a freshly designed one.
template <typename T>
void expectSameCoefficients (const BandFilterState<T>& a, const BandFilterState<T>& b)
{
    EXPECT_EQ (a.b0, b.b0);
    EXPECT_EQ (a.b1, b.b1);
    EXPECT_EQ (a.b2, b.b2);
    EXPECT_EQ (a.a1, b.a1);
    EXPECT_EQ (a.a2, b.a2);
}
} // namespace

//==============================================================================
TEST (BandCascade, PlayedResponseMatchesTheResponseCacheForEveryShape)
{
    // The display model and the audio path run the same designs: the steady-state sine gain of the
    // cascade agrees with the cache within 0.05 dB, in single precision (48 kHz) and double
    // precision (96 kHz). Where the response is deep (a notch, a stop band) the comparison is
    // absolute, within 3e-5 of full scale (-90 dB): single-precision rounding in a 50 Hz section at
    // 48 kHz is of that order. A sine rather than an impulse: rounding in the long tail of a
    // low-frequency impulse response would otherwise dominate the measurement of a stop band.
    std::vector<Band> shapes = { { BandType::bell, 0.0, 6.0f, 1.0f, 0 },      { BandType::bell, 0.0, -12.0f, 4.0f, 0 },
                                 { BandType::lowShelf, 0.0, 6.0f, 0.707f, 0 }, { BandType::highShelf, 0.0, -9.0f, 1.0f, 0 },
                                 { BandType::notch, 0.0, 0.0f, 2.0f, 0 } };

    // The pass types are added with each slope, because the number of sections changes with it and
    // every chain length should be heard.
    for (int slope = 0; slope < numSlopes; ++slope)
    {
        shapes.push_back ({ BandType::highPass, 0.0, 0.0f, 1.0f, slope });
        shapes.push_back ({ BandType::lowPass, 0.0, 0.0f, 1.0f, slope });
    }

    for (double rate : { 48000.0, 96000.0 })
    {
        // With the band at 12 kHz and a rate of 48 kHz the doubled frequency of 24000 Hz would sit
        // exactly at Nyquist; it is cut to 0.45 x 48000 = 21600 Hz.
        for (double bandFreq : { 50.0, 1000.0, 12000.0 })
        {
            // Kept below 0.45 x rate: a sine at the Nyquist frequency cannot be measured.
            const std::vector<double> freqs = { 20.0, 0.5 * bandFreq, 0.8 * bandFreq, bandFreq, 1.25 * bandFreq,
                                                std::min (2.0 * bandFreq, 0.45 * rate), 5000.0, 20000.0 };

            for (auto shape : shapes)
            {
                // The table leaves the frequency at 0 and it is filled in here. The loop works on
                // a copy of the entry, so the table stays as it was for the next frequency.
                shape.freq = bandFreq;
                SCOPED_TRACE (testing::Message() << typeName (shape.type) << " slope " << shape.slope << " at " << bandFreq
                                                 << " Hz, " << rate << " Hz");

                const auto designed = designedCascade (rate, shape);
                EXPECT_EQ (designed.useDouble, rate > 50000.0);

                BandResponseCache cache;
                // The result array is given one entry per test frequency before update, and the
                // entries are read back by the same index below.
                cache.magnitudesDb.resize (freqs.size());
                ASSERT_TRUE (cache.update (freqs, shape.type, shape.freq, shape.gainDb, shape.q, shape.slope, rate));

                for (size_t k = 0; k < freqs.size(); ++k)
                {
                    // A new copy for each frequency starts with silent states, so the tail of one
                    // sine cannot disturb the measurement of the next.
                    auto cascade = designed;
                    const double measured = ravek::test::sineGainDb ([&] (float* x, int n) { cascade.process (x, n, 1.0f, 1.0f); },
                                                                     freqs[k], rate, (int) rate, (int) rate / 2);
                    const double expected = cache.magnitudesDb[k];
                    // In a stop band decibels exaggerate tiny errors. Measuring -100 dB where -120
                    // dB is expected is a difference of 1e-5 - 1e-6 = 9e-6 in linear terms, which
                    // is below the limit and passes although the levels are 20 dB apart.
                    const double linearDifference = std::abs (std::pow (10.0, measured / 20.0) - std::pow (10.0, expected / 20.0));

                    if (linearDifference > 3.0e-5)
                    {
                        EXPECT_NEAR (measured, expected, 0.05) << "at " << freqs[k] << " Hz";
                    }
                }
            }
        }
    }
}

TEST (BandCascade, PrecisionFollowsTheSampleRate)
{
    struct Case
    {
        double rate;
        bool inDouble;
    };

    // The border itself is included: 50000 Hz still runs in single precision and 50001 Hz does
    // not.
    const Case cases[] = { { 44100.0, false }, { 48000.0, false }, { 50000.0, false },
                           { 50001.0, true },  { 88200.0, true },  { 176400.0, true } };

    for (const auto& c : cases)
    {
        auto cascade = designedCascade (c.rate, { BandType::bell, 1000.0, 3.0f, 1.0f, 0 });
        EXPECT_EQ (cascade.useDouble, c.inDouble) << c.rate;

        // The double slots hold the design the double form gives.
        if (c.inDouble)
        {
            // Filled through the cascade's own design function into a separate chain, so the
            // running slots are left alone while the expected values come from the same inputs.
            SectionChain<double> expected;
            cascade.designDouble (expected, BandType::bell, 1000.0, 3.0f, 1.0f, 0);
            expectSameCoefficients (cascade.doubleChains[cascade.current].sections[0], expected.sections[0]);
        }
    }
}

TEST (BandCascade, PromotesToDoubleExactlyWhereTheSinglePrecisionCheckFails)
{
    // Designs whose single-precision poles land on or outside the unit circle: extreme shelves at
    // the lowest frequencies (a band's ±30 dB plus a dynamic range of ±24 dB), and a Bell at 10 Hz,
    // Q 40, +120 dB, whose alpha / A is far below float's epsilon so that a0 and a2 round to 1.
    struct Case
    {
        double rate;
        Band band;
    };

    // The first two rows use the extreme gain of 30 + 24 = 54 dB, once as a boost and once as a
    // cut.
    const Case promoting[] = { { 48000.0, { BandType::lowShelf, 10.0, 54.0f, 0.707f, 0 } },
                               { 44100.0, { BandType::highShelf, 12.5, -54.0f, 0.707f, 0 } },
                               { 48000.0, { BandType::bell, 10.0, 120.0f, 40.0f, 0 } } };

    for (const auto& c : promoting)
    {
        // Confirms first that the row really fails in single precision. Without this a promotion
        // check could pass for some unrelated reason.
        ASSERT_TRUE (floatDesignHasPoleOnOrOutside (c.band, c.rate)) << typeName (c.band.type);
        EXPECT_TRUE (designedCascade (c.rate, c.band).useDouble) << typeName (c.band.type);
    }

    // Everywhere else it stays in single precision: the cascade promotes if and only if the check fails.
    int promoted = 0, checked = 0;

    // Sweeps 39 frequencies from 5 Hz in steps of 1.25, up to about 24 kHz and so slightly past
    // Nyquist at both rates. With the other loops this makes 75816 designs. Both rates are below
    // the automatic double range, so any promotion comes from the pole check.
    for (double rate : { 44100.0, 48000.0 })
        for (int type = 0; type <= 5; ++type)
            for (double freq = 5.0; freq < 30000.0; freq *= 1.25)
                for (float q : { 0.1f, 0.5f, 0.707f, 2.0f, 10.0f, 40.0f })
                    for (float gain : { -120.0f, -54.0f, -30.0f, -6.0f, 0.0f, 6.0f, 30.0f, 54.0f, 120.0f })
                        for (int slope : { 0, 2, 4 })
                        {
                            const Band b = { type, freq, gain, q, slope };
                            const bool expected = floatDesignHasPoleOnOrOutside (b, rate);
                            const bool inDouble = designedCascade (rate, b).useDouble;
                            EXPECT_EQ (inDouble, expected)
                                << typeName (type) << " " << freq << " Hz Q " << q << " " << gain << " dB slope " << slope << " at " << rate;

                            // Within a band's own gain range (±30 dB) nothing needs double precision.
                            if (std::abs (gain) <= 30.0f)
                            {
                                EXPECT_FALSE (inDouble) << typeName (type) << " " << freq << " Hz Q " << q << " " << gain << " dB at " << rate;
                            }

                            promoted += inDouble ? 1 : 0;
                            ++checked;
                        }

    // These two bounds keep the sweep meaningful: it must contain at least one promotion, and
    // promotions must remain the exception, under one design in twenty.
    EXPECT_GT (promoted, 0);
    EXPECT_LT (promoted, checked / 20);
}

TEST (BandCascade, PromotionCarriesTheRunningStateAndLastsUntilPrepare)
{
    // The same Bell at +20 dB is still stable in single precision, so the cascade starts in float
    // and the later gain change alone causes the promotion.
    auto c = designedCascade (48000.0, { BandType::bell, 10.0, 20.0f, 40.0f, 0 });
    ASSERT_FALSE (c.useDouble);

    auto x = sine (30.0, 48000.0, 4800);
    run (c, x, 0, (int) x.size());
    // A copy, not a reference, because the update below may change the running chain. The
    // assertion after it makes sure there is a non-zero state to carry over.
    const auto before = c.floatChains[c.current].sections[0];
    ASSERT_NE (before.z1, 0.0f);

    c.update (BandType::bell, 10.0, 120.0f, 40.0f, 0, false);
    ASSERT_TRUE (c.useDouble);

    const auto& promoted = c.doubleChains[c.current];
    EXPECT_EQ (promoted.count, 1);
    // Exact equality is right here, because every float converts to double without rounding.
    // Starting the double chain from zero states instead would be audible as a break in the
    // signal.
    EXPECT_EQ (promoted.sections[0].z1, (double) before.z1);
    EXPECT_EQ (promoted.sections[0].z2, (double) before.z2);

    SectionChain<double> expected;
    c.designDouble (expected, BandType::bell, 10.0, 120.0f, 40.0f, 0);
    expectSameCoefficients (promoted.sections[0], expected.sections[0]);
    EXPECT_FALSE (hasPoleOnOrOutsideUnitCircle (promoted.sections[0].a1, promoted.sections[0].a2));

    // Output stays finite and the cascade stays in double precision for stable designs too.
    run (c, x, 0, (int) x.size());
    EXPECT_TRUE (std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); }));
    // A design that float could handle does not move the cascade back. Precision is decided afresh
    // in prepare, so a parameter moving around the border does not switch back and forth.
    c.update (BandType::bell, 1000.0, 3.0f, 1.0f, 0, false);
    EXPECT_TRUE (c.useDouble);

    c.prepare (48000.0);
    EXPECT_FALSE (c.useDouble);
}

//==============================================================================
TEST (BandCascade, StructuralChangeCrossfadesLinearlyOver15Milliseconds)
{
    struct Case
    {
        const char* name;
        Band from, to;
        double toneHz;
    };

    // Covers a change of slope alone, a change of type with equal section counts, and a change of
    // both type and section count.
    const Case cases[] = {
        { "High Pass 96 to 12 dB/oct", { BandType::highPass, 100.0, 0.0f, 1.0f, 4 }, { BandType::highPass, 100.0, 0.0f, 1.0f, 0 }, 150.0 },
        { "Bell to Notch", { BandType::bell, 1000.0, 6.0f, 1.0f, 0 }, { BandType::notch, 1000.0, 6.0f, 1.0f, 0 }, 800.0 },
        { "Low Shelf to High Pass", { BandType::lowShelf, 300.0, 9.0f, 0.7f, 0 }, { BandType::highPass, 300.0, 9.0f, 0.7f, 1 }, 300.0 },
    };

    constexpr double rate = 48000.0;
    // 720 samples are 15 ms at 48 kHz. Recording twice that length after the change also covers
    // the stretch where the new chain runs alone.
    constexpr int warmUp = 4800, changeAt = 4800, fadeLength = 720, after = 1440;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = sine (c.toneHz, rate, changeAt + after, 0.5f);

        auto cascade = designedCascade (rate, c.from);
        auto y = input;
        run (cascade, y, 0, warmUp);

        // References: the old chain carrying on, and the new chain starting from silence.
        auto oldChain = cascade;
        // The new chain must start from silent states and at the moment of the change, so its
        // reference is built separately and has not heard the warm-up. The old chain's reference
        // is a copy that keeps its running states.
        auto newChain = designedCascade (rate, c.to);
        auto yOld = input, yNew = input;

        const int previousSlot = cascade.current;
        // Passes the change as eligible for a ramp on purpose. Chains of different structure have
        // no coefficients that could be interpolated in pairs, so the crossfade has to win.
        update (cascade, c.to, true);
        EXPECT_NE (cascade.current, previousSlot);
        EXPECT_EQ (cascade.crossfade, 0.0f);
        EXPECT_FALSE (cascade.rampActive);
        EXPECT_EQ (cascade.floatChains[cascade.current].count, bandSectionCount (c.to.type, c.to.slope));
        // The old design must still be complete in the other slot, since it goes on filtering
        // throughout the fade.
        EXPECT_EQ (cascade.floatChains[previousSlot].count, bandSectionCount (c.from.type, c.from.slope));

        for (int i = changeAt; i < changeAt + after; i += blockSize)
        {
            cascade.process (y.data() + i, blockSize, 1.0f, 1.0f);
            oldChain.process (yOld.data() + i, blockSize, 1.0f, 1.0f);
            newChain.process (yNew.data() + i, blockSize, 1.0f, 1.0f);

            // The fade is 22.5 blocks long, so it ends inside a block. After 704 samples it must
            // still be running, and after 736 it must stand at exactly 1 without overshooting.
            const int done = i + blockSize - changeAt;
            if (done == fadeLength - 16)
            {
                EXPECT_LT (cascade.crossfade, 1.0f);
            }

            if (done == fadeLength + 16)
            {
                EXPECT_EQ (cascade.crossfade, 1.0f);
            }
        }

        for (int i = 0; i < after; ++i)
        {
            const auto k = (size_t) (changeAt + i);
            // The share advances before it is used: the first sample after the change already gets
            // 1/720 of the new chain, and the 720th gets all of it.
            const float share = std::min (float (i + 1) / float (fadeLength), 1.0f);
            ASSERT_NEAR (y[k], yOld[k] + (yNew[k] - yOld[k]) * share, 2.0e-5f) << "sample " << i << " after the change";
        }

        // No step in the output beyond what the filtered signals themselves do from sample to sample.
        const float ownSteps = std::max (maxStep (yOld, changeAt, changeAt + after), maxStep (yNew, changeAt, changeAt + after));
        // The range begins 100 samples before the change, so a click at the joint itself would be
        // included. The 2 % allows for the small slope that the moving fade adds to the signal.
        EXPECT_LE (maxStep (y, changeAt - 100, changeAt + after), ownSteps * 1.02f);
    }
}

TEST (BandCascade, SecondStructuralChangeDuringACrossfadeRestartsIntoTheFadingSlot)
{
    constexpr double rate = 48000.0;
    const Band first = { BandType::highPass, 100.0, 0.0f, 1.0f, 4 };
    const Band second = { BandType::highPass, 100.0, 0.0f, 1.0f, 0 };
    const Band third = { BandType::highPass, 100.0, 0.0f, 1.0f, 2 };
    // The second change comes after 352 samples, a whole number of blocks (11), when the fade
    // stands at 352 / 720 = 0.49.
    constexpr int t0 = 4800, t1 = t0 + 352, end = t1 + 1440;

    const auto input = sine (180.0, rate, end, 0.5f);
    auto y = input;
    auto cascade = designedCascade (rate, first);
    run (cascade, y, 0, t0);

    const int originalSlot = cascade.current;
    update (cascade, second);
    // Starts from silence at the moment of the first change, just as the chain inside the cascade
    // does, so the two agree sample by sample from there on.
    auto secondRef = designedCascade (rate, second);
    auto ySecond = input;
    run (cascade, y, t0, t1);
    run (secondRef, ySecond, t0, t1);
    EXPECT_GT (cascade.crossfade, 0.4f);
    EXPECT_LT (cascade.crossfade, 0.6f);

    // The new design goes into the slot that was fading out; the one fading in becomes the previous.
    update (cascade, third);
    EXPECT_EQ (cascade.current, originalSlot);
    EXPECT_EQ (cascade.crossfade, 0.0f);
    // Slope 2 has four sections and slope 0 has one, so the counts show which design sits in which
    // slot.
    EXPECT_EQ (cascade.floatChains[cascade.current].count, 4);
    EXPECT_EQ (cascade.floatChains[1 - cascade.current].count, 1);

    auto thirdRef = designedCascade (rate, third);
    auto yThird = input;

    for (int i = t1; i < end; i += blockSize)
    {
        cascade.process (y.data() + i, blockSize, 1.0f, 1.0f);
        secondRef.process (ySecond.data() + i, blockSize, 1.0f, 1.0f);
        thirdRef.process (yThird.data() + i, blockSize, 1.0f, 1.0f);
    }

    for (int i = 0; i < end - t1; ++i)
    {
        const auto k = (size_t) (t1 + i);
        // The progress counts from the second change again; the 0.49 already reached by the first
        // fade is not carried over.
        const float share = std::min (float (i + 1) / 720.0f, 1.0f);
        ASSERT_NEAR (y[k], ySecond[k] + (yThird[k] - ySecond[k]) * share, 2.0e-5f) << "sample " << i << " after the second change";
    }

    // The restart drops what remained of the chain that was fading out: the output jumps by that
    // share of the difference between the two chains, once; from there the fade is smooth again.
    const float remainingShare = 1.0f - 352.0f / 720.0f;
    EXPECT_GT (std::abs (y[(size_t) t1] - y[(size_t) t1 - 1]), 0.5f * remainingShare * maxStep (ySecond, t1, end));
    const float ownSteps = std::max (maxStep (ySecond, t1, end), maxStep (yThird, t1, end));
    // Measured from the sample after the restart, so the single jump is left out and the rest has
    // to be as smooth as the two chains themselves.
    EXPECT_LE (maxStep (y, t1 + 1, end), ownSteps * 1.05f);
}

TEST (BandCascade, ParameterChangeDuringACrossfadeRedesignsInPlaceAndTheFadeGoesOn)
{
    auto cascade = designedCascade (48000.0, { BandType::bell, 1000.0, 6.0f, 1.0f, 0 });
    auto x = sine (500.0, 48000.0, 4800, 0.5f);
    run (cascade, x, 0, 1600);

    update (cascade, { BandType::highShelf, 1000.0, 6.0f, 1.0f, 0 });
    // Five blocks, or 160 of the 720 samples, so the fade is at about 0.22 when the parameters
    // move.
    run (cascade, x, 1600, 1760);
    const float progress = cascade.crossfade;
    const int slot = cascade.current;
    const auto statesBefore = cascade.floatChains[slot].sections[0];

    // Eligible for a ramp, but a crossfade is running: no ramp, the fade continues.
    cascade.update (BandType::highShelf, 2000.0, 4.0f, 0.5f, 0, true);
    // Type and slope equal those of the incoming design, so the change is not structural. It goes
    // into the slot that is fading in, and the fade is neither restarted nor swapped.
    EXPECT_EQ (cascade.current, slot);
    EXPECT_EQ (cascade.crossfade, progress);
    EXPECT_FALSE (cascade.rampActive);

    const auto& section = cascade.floatChains[slot].sections[0];
    // The states must survive the redesign. Clearing them would interrupt the signal of the
    // incoming chain in the middle of its fade.
    EXPECT_EQ (section.z1, statesBefore.z1);
    EXPECT_EQ (section.z2, statesBefore.z2);

    SectionChain<float> expected;
    cascade.designFloat (expected, BandType::highShelf, 2000.0, 4.0f, 0.5f, 0);
    expectSameCoefficients (section, expected.sections[0]);

    run (cascade, x, 1760, 1792);
    // One more block moves the fade on from 160 to 192 samples, which shows that it continues from
    // where it was.
    EXPECT_GT (cascade.crossfade, progress);
}

TEST (BandCascade, FrequencyOnlyChangeRedesignsInPlaceWithoutCrossfade)
{
    // One rate for each precision, so that both versions of the in-place redesign are run.
    for (double rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto cascade = designedCascade (rate, { BandType::highPass, 200.0, 0.0f, 1.0f, 2 });
        auto x = sine (300.0, rate, 3200, 0.5f);
        run (cascade, x, 0, 3200);

        const int slot = cascade.current;
        // Whole chains are copied before the update, because the states of every section have to
        // be compared with it afterwards.
        const auto floatBefore = cascade.floatChains[slot];
        const auto doubleBefore = cascade.doubleChains[slot];

        update (cascade, { BandType::highPass, 210.0, 0.0f, 1.0f, 2 });
        EXPECT_EQ (cascade.current, slot);
        EXPECT_EQ (cascade.crossfade, 1.0f);
        EXPECT_FALSE (cascade.rampActive);

        SectionChain<float> expectedFloat;
        SectionChain<double> expectedDouble;
        cascade.designFloat (expectedFloat, BandType::highPass, 210.0, 0.0f, 1.0f, 2);
        cascade.designDouble (expectedDouble, BandType::highPass, 210.0, 0.0f, 1.0f, 2);

        // Slope 2 gives four sections, and each must have new coefficients and its old states.
        for (int j = 0; j < 4; ++j)
        {
            if (cascade.useDouble)
            {
                expectSameCoefficients (cascade.doubleChains[slot].sections[j], expectedDouble.sections[j]);
                EXPECT_EQ (cascade.doubleChains[slot].sections[j].z1, doubleBefore.sections[j].z1);
                EXPECT_EQ (cascade.doubleChains[slot].sections[j].z2, doubleBefore.sections[j].z2);
            }
            else
            {
                expectSameCoefficients (cascade.floatChains[slot].sections[j], expectedFloat.sections[j]);
                EXPECT_EQ (cascade.floatChains[slot].sections[j].z1, floatBefore.sections[j].z1);
                EXPECT_EQ (cascade.floatChains[slot].sections[j].z2, floatBefore.sections[j].z2);
            }
        }

        // The same inputs again change nothing.
        const auto snapshot = cascade.floatChains[slot].sections[0];
        update (cascade, { BandType::highPass, 210.0, 0.0f, 1.0f, 2 });
        expectSameCoefficients (cascade.floatChains[slot].sections[0], snapshot);
    }
}

TEST (BandCascade, UndesignedCascadeTakesAnyNewDesignInPlace)
{
    auto cascade = designedCascade (48000.0, { BandType::bell, 1000.0, 6.0f, 1.0f, 0 });
    const int slot = cascade.current;

    // Drops the claim that the slot holds a valid design, so the next update has nothing to fade
    // or ramp from.
    cascade.markUndesigned();
    EXPECT_FALSE (cascade.designed);

    // Even a type and slope change is taken as is: no crossfade, no ramp.
    cascade.update (BandType::lowPass, 3000.0, 0.0f, 1.0f, 3, true);
    EXPECT_TRUE (cascade.designed);
    EXPECT_EQ (cascade.current, slot);
    EXPECT_EQ (cascade.crossfade, 1.0f);
    EXPECT_FALSE (cascade.rampActive);
    // Slope 3 is built from six sections, all placed in the slot that held the single Bell section
    // before.
    EXPECT_EQ (cascade.floatChains[slot].count, 6);
}

TEST (BandCascade, CoefficientRampLastsExactlyOneBlock)
{
    for (double rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto cascade = designedCascade (rate, { BandType::bell, 1000.0, 6.0f, 1.0f, 0 });
        auto x = sine (900.0, rate, 4800, 0.5f);
        run (cascade, x, 0, 3200);

        // Reference arithmetic in double from the double or float slot, whichever runs.
        auto sectionNow = [&] {
            // Packs whichever precision is running into one array, coefficients first and the two
            // states last. The index arithmetic below relies on that order.
            const auto& f = cascade.floatChains[cascade.current].sections[0];
            const auto& d = cascade.doubleChains[cascade.current].sections[0];
            return cascade.useDouble ? std::array<double, 7> { d.b0, d.b1, d.b2, d.a1, d.a2, d.z1, d.z2 }
                                     : std::array<double, 7> { f.b0, f.b1, f.b2, f.a1, f.a2, f.z1, f.z2 };
        };

        // Taken before the update, because the update writes the new coefficients into the section
        // at once and keeps the old ones aside for the ramp.
        const auto start = sectionNow();
        cascade.update (BandType::bell, 1000.0, 12.0f, 1.0f, 0, true);
        EXPECT_TRUE (cascade.rampActive);

        // A second update before the block keeps the earlier start.
        cascade.update (BandType::bell, 1000.0, 18.0f, 1.0f, 0, true);
        EXPECT_TRUE (cascade.rampActive);
        // The section now holds the 18 dB design. The 12 dB design in between was not played, so
        // the ramp has to run from 6 dB to 18 dB.
        const auto target = sectionNow();
        EXPECT_NE (start[0], target[0]);

        double z1 = start[5], z2 = start[6];
        std::vector<double> expected;

        for (int i = 0; i < blockSize; ++i)
        {
            // The position is taken at the end of each sample, from 1/32 up to exactly 1, so the
            // last sample of the block already uses the target coefficients.
            const double r = double (i + 1) / blockSize;
            double c[5];
            for (int k = 0; k < 5; ++k)
                c[k] = start[(size_t) k] + (target[(size_t) k] - start[(size_t) k]) * r;

            const double in = x[(size_t) (3200 + i)];
            const double out = c[0] * in + z1;
            // The order of these two lines matters: the first state is built from the old value of
            // the second, which is overwritten just after. Both use the output computed with this
            // sample's interpolated coefficients.
            z1 = c[1] * in - c[3] * out + z2;
            z2 = c[2] * in - c[4] * out;
            expected.push_back (out);
        }

        cascade.process (x.data() + 3200, blockSize, 1.0f, 1.0f);
        EXPECT_FALSE (cascade.rampActive);

        for (int i = 0; i < blockSize; ++i)
            EXPECT_NEAR (x[(size_t) (3200 + i)], expected[(size_t) i], 1.0e-5) << "sample " << i;

        // The next block runs the new coefficients unchanged.
        const auto after = sectionNow();
        // Exact equality shows that the block leaves the designed values in place and not the
        // result of adding up 32 rounded steps.
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ (after[(size_t) k], target[(size_t) k]);
    }
}

//==============================================================================
TEST (BandCascade, TinyFilterStatesAreZeroedAfterEveryBlock)
{
    // States of 1e-17 (square 1e-34) in every chain that runs: one block of silence later they are
    // exactly 0, on each processing path and in both precisions.
    enum class Path { plain, plainFaded, crossfade, ramp };

    struct Case
    {
        const char* name;
        Path path;
    };

    const Case cases[] = { { "plain", Path::plain }, { "plain with band fade", Path::plainFaded },
                           { "crossfade", Path::crossfade }, { "coefficient ramp", Path::ramp } };

    for (double rate : { 48000.0, 96000.0 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << " at " << rate);
            auto cascade = designedCascade (rate, { BandType::highPass, 200.0, 0.0f, 1.0f, 4 });

            // Changing the type starts a crossfade, which makes both slots run. The frequency
            // change below, flagged as eligible, sets up a ramp in the current slot instead.
            if (c.path == Path::crossfade)
                update (cascade, { BandType::lowPass, 200.0, 0.0f, 1.0f, 4 });
            if (c.path == Path::ramp)
                cascade.update (BandType::highPass, 210.0, 0.0f, 1.0f, 4, true);

            // Seeds the states after the updates, since a structural change starts the incoming
            // chain from silence and would erase them. Both precisions are filled and the check
            // below reads the one in use.
            for (int slot = 0; slot < 2; ++slot)
            {
                for (auto& s : cascade.floatChains[slot].sections)
                    s.z1 = s.z2 = 1.0e-17f;
                for (auto& s : cascade.doubleChains[slot].sections)
                    s.z1 = s.z2 = 1.0e-17;
            }

            std::vector<float> silence (blockSize, 0.0f);
            // A constant fade of 0.5 is enough to leave the fully wet path, so the mixing path is
            // run with its own clean-up of the states.
            const float fade = c.path == Path::plainFaded ? 0.5f : 1.0f;
            cascade.process (silence.data(), blockSize, fade, fade);

            EXPECT_TRUE (cascade.useDouble ? chainSilent (cascade.doubleChains[cascade.current])
                                           : chainSilent (cascade.floatChains[cascade.current]));

            // During a crossfade the outgoing chain is processed as well, so it needs the same
            // clean-up. On the other paths that slot is idle and keeps its seeded values, which is
            // why it is not checked there.
            if (c.path == Path::crossfade)
            {
                EXPECT_TRUE (cascade.useDouble ? chainSilent (cascade.doubleChains[1 - cascade.current])
                                               : chainSilent (cascade.floatChains[1 - cascade.current]));
            }
        }
    }

    // A resonant Bell ringing down after an impulse never holds a state in the tiny range. (Zeroing
    // one state at a zero crossing of the ring disturbs it by up to 1e-15, which the resonance can
    // keep alive near 1e-13, far above the denormal range; so the end is "tiny or normal", not 0.)
    for (double rate : { 48000.0, 96000.0 })
    {
        auto cascade = designedCascade (rate, { BandType::bell, 200.0, 12.0f, 8.0f, 0 });
        // Two seconds of samples divide evenly into blocks at both rates, 3000 and 6000 of them,
        // so the full-size blocks below stay inside the vector.
        std::vector<float> x ((size_t) rate * 2, 0.0f);
        x[0] = 1.0f;

        for (int i = 0; i < (int) x.size(); i += blockSize)
        {
            cascade.process (x.data() + i, blockSize, 1.0f, 1.0f);
            // Both precisions can be checked without asking which one runs, because the idle
            // chain's states are still 0 and pass.
            ASSERT_TRUE (tinyStatesFlushed (cascade.floatChains[cascade.current])) << rate << ", sample " << i;
            ASSERT_TRUE (tinyStatesFlushed (cascade.doubleChains[cascade.current])) << rate << ", sample " << i;
        }

        EXPECT_LT (std::abs (x.back()), 1.0e-10f) << rate;
    }
}

TEST (BandCascade, BandFadeMixesDryAndWetLinearlyAcrossTheBlock)
{
    // A Bell at gain factor 0 is the all-zero section: its wet signal is exactly 0, so the output
    // is the dry signal times one minus the fade.
    struct Case
    {
        float fadeFrom, fadeTo;
        int numSamples;
    };

    // Includes rising, falling and constant fades and lengths other than 32, since the slope of
    // the fade must follow the number of samples in the call.
    const Case cases[] = { { 0.0f, 1.0f, 32 }, { 1.0f, 0.0f, 32 }, { 0.25f, 0.75f, 6 }, { 0.5f, 0.5f, 8 }, { 1.0f, 1.0f, 16 } };

    for (double rate : { 48000.0, 96000.0 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, fade " << c.fadeFrom << " to " << c.fadeTo);
            auto cascade = designedCascade (rate, { BandType::bell, 1000.0, -100.0f, 1.0f, 0 });
            // A constant input of 1 makes each output sample equal to the dry share itself.
            std::vector<float> x ((size_t) c.numSamples, 1.0f);
            cascade.process (x.data(), c.numSamples, c.fadeFrom, c.fadeTo);

            for (int i = 0; i < c.numSamples; ++i)
            {
                // The fade is reached at the end of each sample. For 0.25 to 0.75 over 6 samples
                // the first wet share is 0.25 + 0.5 / 6 = 0.333, so the output is 0.667, and the
                // last output is 0.25.
                const float wetShare = c.fadeFrom + float (i + 1) * (c.fadeTo - c.fadeFrom) / float (c.numSamples);
                EXPECT_NEAR (x[(size_t) i], 1.0f - (c.fadeFrom >= 1.0f && c.fadeTo >= 1.0f ? 1.0f : wetShare), 1.0e-6f) << i;
            }
        }
    }
}

TEST (BandCascade, SkippedCascadeLeavesSamplesUntouched)
{
    auto cascade = designedCascade (48000.0, { BandType::bell, 1000.0, -100.0f, 1.0f, 0 });
    // The design would silence a fully wet signal, so any processing that slipped through would
    // show plainly in the comparison.
    cascade.skip = true;

    auto x = sine (1000.0, 48000.0, 64);
    const auto original = x;
    cascade.process (x.data(), 64, 0.5f, 0.2f);
    cascade.process (x.data(), 64, 1.0f, 1.0f);
    EXPECT_EQ (x, original);

    cascade.skip = false;
    // With skipping off again, a block of zero samples must leave the buffer alone. This also
    // guards the fade, whose step is a division by the number of samples.
    cascade.process (x.data(), 0, 1.0f, 1.0f);
    EXPECT_EQ (x, original);
}

//==============================================================================
TEST (BandCascade, PrepareSetsRateCrossfadeStepAndPrecision)
{
    struct Case
    {
        double rate, expectedRate;
        float step;
        bool inDouble;
    };

    // The step is one over the number of samples in 15 ms. A rate of zero or below falls back to
    // 44100 Hz, giving 661.5 samples. At 10 Hz the fade would last 0.15 samples, so the step is
    // limited to 1 and the fade ends on its first sample.
    const Case cases[] = { { 48000.0, 48000.0, 1.0f / 720.0f, false },
                           { 96000.0, 96000.0, 1.0f / 1440.0f, true },
                           { 0.0, 44100.0, float (1.0 / 661.5), false },
                           { -5.0, 44100.0, float (1.0 / 661.5), false },
                           { 10.0, 10.0, 1.0f, false } };

    for (const auto& c : cases)
    {
        BandCascade cascade;
        cascade.skip = false;
        // An arbitrary value that prepare must leave alone, like the skip flag above it. What
        // prepare does drop is the claim of being designed, so the next update designs again for
        // the new rate.
        cascade.lastFreq = 123.0;
        cascade.prepare (c.rate);
        EXPECT_EQ (cascade.sampleRate, c.expectedRate) << c.rate;
        EXPECT_FLOAT_EQ (cascade.crossfadeStep, c.step) << c.rate;
        EXPECT_EQ (cascade.useDouble, c.inDouble) << c.rate;
        EXPECT_FALSE (cascade.designed);
        EXPECT_FALSE (cascade.skip);
        EXPECT_EQ (cascade.lastFreq, 123.0);
    }
}

TEST (BandCascade, ClearSilencesStatesAndKeepsTheDesign)
{
    auto cascade = designedCascade (48000.0, { BandType::lowPass, 2000.0, 0.0f, 1.0f, 1 });
    auto x = sine (1500.0, 48000.0, 960, 0.5f);
    run (cascade, x, 0, 640);
    // Going from two sections to six is structural, so a fade begins; 64 samples later it is still
    // far from done and both slots hold live states.
    update (cascade, { BandType::lowPass, 2000.0, 0.0f, 1.0f, 3 });
    run (cascade, x, 640, 704);
    ASSERT_LT (cascade.crossfade, 1.0f);

    // The third section exists in the new design but not in the old one, so finding its
    // coefficients again proves that the incoming chain was kept.
    const auto coefficients = cascade.floatChains[cascade.current].sections[2];
    cascade.clear();
    EXPECT_TRUE (allStatesZero (cascade));
    // The fade is ended, not restarted: with all states at zero there is no old signal left to
    // blend out.
    EXPECT_EQ (cascade.crossfade, 1.0f);
    EXPECT_FALSE (cascade.rampActive);
    EXPECT_TRUE (cascade.designed);
    expectSameCoefficients (cascade.floatChains[cascade.current].sections[2], coefficients);

    // From silence, silence.
    std::vector<float> silence (64, 0.0f);
    cascade.process (silence.data(), 64, 1.0f, 1.0f);
    EXPECT_TRUE (std::all_of (silence.begin(), silence.end(), [] (float v) { return v == 0.0f; }));
}

TEST (BandCascade, GainFactorZeroAndNonFiniteInputsNeverProduceNaN)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // Covers a gain factor of zero, NaN and infinite gains, and a NaN Q. Each has to end as
    // silence and not merely as finite output, since a single NaN in a filter state would keep
    // feeding back into later samples.
    const Band bands[] = { { BandType::bell, 1000.0, -100.0f, 1.0f, 0 },
                           { BandType::bell, 1000.0, nan, 1.0f, 0 },
                           { BandType::highShelf, 4000.0, std::numeric_limits<float>::infinity(), 1.0f, 0 },
                           { BandType::notch, 1000.0, 0.0f, nan, 0 } };

    for (double rate : { 48000.0, 96000.0 })
    {
        for (const auto& b : bands)
        {
            SCOPED_TRACE (testing::Message() << typeName (b.type) << " gain " << b.gainDb << " Q " << b.q << " at " << rate);
            auto cascade = designedCascade (rate, b);
            // Double precision would not help a design made from such inputs, so at 48 kHz they
            // must not trigger the promotion.
            EXPECT_FALSE (cascade.useDouble && rate < 50000.0);

            auto x = sine (700.0, rate, 256);
            run (cascade, x, 0, 256);
            // Comparing with 0 also rejects NaN, which is unequal to every number, so one test
            // covers both silence and finiteness.
            EXPECT_TRUE (std::all_of (x.begin(), x.end(), [] (float v) { return v == 0.0f; }));
        }
    }
}
