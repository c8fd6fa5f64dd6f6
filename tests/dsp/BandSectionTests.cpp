/*
 * Tests the design of second-order filter sections and the filter state that runs them. A design
 * function clamps its inputs and returns six raw coefficients in the order b0, b1, b2, a0, a1, a2;
 * setCoefficients then normalises them by a0, or zeroes the section if that cannot work, and the
 * state processes samples. Designs are compared with JUCE's own, with designs at the clamped
 * inputs, and with and without a shared angle cache. Many comparisons are exact on purpose,
 * because both sides are meant to do the same arithmetic.
 */
#include "dsp/BandCascade.h"
#include "dsp/BandFilterState.h"
#include "dsp/BandSection.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace ravek::dsp;

namespace
{
constexpr double rate48k = 48000.0;

// Covers the two delay states as well as the coefficients, since a NaN held in z1 or z2 would feed
// back into later output.
template <typename T>
bool allFinite (const BandFilterState<T>& s)
{
    return std::isfinite (s.b0) && std::isfinite (s.b1) && std::isfinite (s.b2) && std::isfinite (s.a1)
        && std::isfinite (s.a2) && std::isfinite (s.z1) && std::isfinite (s.z2);
}

// Gives a section ready to run from raw coefficients. Callers that process samples rely on z1 and
// z2 starting at zero.
template <typename T>
BandFilterState<T> normalised (const RawSection<T>& raw)
{
    BandFilterState<T> s;
    s.setCoefficients (raw);
    return s;
}
} // namespace

TEST (BandSection, SlopeTableGivesSectionCountsAndButterworthQs)
{
    struct Case
    {
        int slopeIndex;
        int sections;
        // Needs one entry per section, since the loop below indexes it up to the section count
        // without a bounds check.
        std::vector<double> q;
    };

    // Each section adds 12 dB/oct, so 1, 2, 4, 6 and 8 sections give 12, 24, 48, 72 and 96. The Qs
    // rise with the section index and follow 1 / (2 cos((2d + 1) pi / (4m))) for section d of m.
    // With m = 2 the angles are pi/8 and 3 pi/8, which give 0.5412 and 1.3066.
    const Case cases[] = {
        { 0, 1, { 0.7071 } },
        { 1, 2, { 0.5412, 1.3066 } },
        { 2, 4, { 0.5098, 0.6013, 0.9000, 2.5629 } },
        { 3, 6, { 0.5043, 0.5412, 0.6302, 0.8213, 1.3066, 3.8306 } },
        { 4, 8, { 0.5024, 0.5225, 0.5669, 0.6468, 0.7882, 1.0607, 1.7224, 5.1011 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slopeIndex);
        EXPECT_EQ (slopeSectionCount (c.slopeIndex), c.sections);
        EXPECT_EQ (bandSectionCount (BandType::highPass, c.slopeIndex), c.sections);
        EXPECT_EQ (bandSectionCount (BandType::lowPass, c.slopeIndex), c.sections);

        // The tolerance is half a unit in the fourth decimal, which is the rounding of the table.
        for (int d = 0; d < c.sections; ++d)
            EXPECT_NEAR (butterworthSectionQ (c.sections, d), c.q[(size_t) d], 5.0e-5) << "section " << d;
    }

    // Out-of-range slope indices clamp; the other types always use one section.
    EXPECT_EQ (slopeSectionCount (-3), 1);
    // Index 9 clamps to 4 and so gives 8 sections, just as -3 clamps to 0 and gives one.
    EXPECT_EQ (slopeSectionCount (9), 8);

    // Slope index 4 would give a pass type 8 sections, so a result of 1 shows that the slope was
    // ignored. The bare 17 checks a number outside the named types listed here.
    for (int type : { (int) BandType::bell, (int) BandType::lowShelf, (int) BandType::highShelf, (int) BandType::notch, 17 })
        EXPECT_EQ (bandSectionCount (type, 4), 1) << "type " << type;
}

TEST (BandSection, PassSectionsUseTheTableQAndMatchJuceButterworthSections)
{
    // Each pass section is JUCE's second-order high- or low-pass with the section's Q.
    for (int slope = 0; slope < numSlopes; ++slope)
    {
        const int m = slopeSectionCount (slope);

        for (int d = 0; d < m; ++d)
        {
            const auto q = butterworthSectionQ (m, d);
            // Both lists hold the high pass first and the low pass second, so that k pairs them
            // below. The gain of 0 and Q of 1 passed here have no effect on pass types; the Q in
            // use comes from the slope and section index.
            const auto ours = { designBandSectionDouble (BandType::highPass, 150.0, 0.0f, 1.0f, slope, d, rate48k),
                                designBandSectionDouble (BandType::lowPass, 3000.0, 0.0f, 1.0f, slope, d, rate48k) };
            const auto juces = { juce::dsp::IIR::ArrayCoefficients<double>::makeHighPass (rate48k, 150.0, (double) q),
                                 juce::dsp::IIR::ArrayCoefficients<double>::makeLowPass (rate48k, 3000.0, (double) q) };

            // The raw coefficients are compared before normalisation, so a0 and the common scale
            // have to agree too.
            for (size_t k = 0; k < 2; ++k)
                for (size_t i = 0; i < 6; ++i)
                    EXPECT_NEAR (ours.begin()[k][i], juces.begin()[k][i], 1.0e-12)
                        << "slope " << slope << " section " << d << " kind " << k << " coefficient " << i;
        }
    }
}

TEST (BandSection, FrequencyAndQAreClampedBeforeDesign)
{
    // At 48 kHz the allowed range is 10 to 22800 Hz, the upper end being 0.95 of Nyquist.
    EXPECT_DOUBLE_EQ (clampBandFrequency (25000.0, rate48k), 22800.0);
    EXPECT_DOUBLE_EQ (clampBandFrequency (5.0, rate48k), 10.0);
    EXPECT_DOUBLE_EQ (clampBandFrequency (1234.5, rate48k), 1234.5);
    // NaN lands on the upper limit, so a NaN frequency still leads to a finite design frequency.
    EXPECT_DOUBLE_EQ (clampBandFrequency (std::numeric_limits<double>::quiet_NaN(), rate48k), 22800.0);
    EXPECT_FLOAT_EQ (clampBandQ (0.05f), 0.1f);
    EXPECT_FLOAT_EQ (clampBandQ (60.0f), 40.0f);

    // The first pair is what the caller asks for, the second what the clamps should turn it into.
    struct Case
    {
        double freq;
        float q;
        double designedFreq;
        float designedQ;
    };

    // Each row pushes one value past one end of its range and leaves the other inside, so a
    // failure points to a single clamp.
    const Case cases[] = { { 25000.0, 1.0f, 22800.0, 1.0f },
                           { 5.0, 1.0f, 10.0, 1.0f },
                           { 1000.0, 0.05f, 1000.0, 0.1f },
                           { 1000.0, 60.0f, 1000.0, 40.0f } };

    for (int type : { (int) BandType::bell, (int) BandType::lowShelf, (int) BandType::highShelf, (int) BandType::notch })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "type " << type << " freq " << c.freq << " q " << c.q);
            // The reference passes through the same clamps, which leave values already on a limit
            // alone. Both calls therefore design from identical numbers and can be compared
            // exactly.
            EXPECT_EQ (designBandSection (type, c.freq, 4.0f, c.q, 0, 0, rate48k),
                       designBandSection (type, c.designedFreq, 4.0f, c.designedQ, 0, 0, rate48k));
            EXPECT_EQ (designBandSectionDouble (type, c.freq, 4.0f, c.q, 0, 0, rate48k),
                       designBandSectionDouble (type, c.designedFreq, 4.0f, c.designedQ, 0, 0, rate48k));
        }
    }

    for (int type : { (int) BandType::highPass, (int) BandType::lowPass })
    {
        // Slope index 2 has four sections, and section 1 is an inner one, so the clamp is also
        // tested away from the first section.
        EXPECT_EQ (designBandSection (type, 25000.0, 0.0f, 1.0f, 2, 1, rate48k), designBandSection (type, 22800.0, 0.0f, 1.0f, 2, 1, rate48k));
        EXPECT_EQ (designBandSection (type, 5.0, 0.0f, 1.0f, 2, 1, rate48k), designBandSection (type, 10.0, 0.0f, 1.0f, 2, 1, rate48k));

        // Pass types ignore Q and gain.
        EXPECT_EQ (designBandSection (type, 800.0, 0.0f, 0.7f, 3, 2, rate48k), designBandSection (type, 800.0, -12.0f, 25.0f, 3, 2, rate48k));
    }
}

TEST (BandSection, BellAtZeroDbIsTheIdentity)
{
    // Includes both ends of the clamp range at 48 kHz.
    for (double freq : { 10.0, 100.0, 1000.0, 15000.0, 22800.0 })
    {
        for (float q : { 0.1f, 0.707f, 4.0f, 40.0f })
        {
            SCOPED_TRACE (testing::Message() << freq << " Hz, Q " << q);
            const auto f = designBandSection (BandType::bell, freq, 0.0f, q, 0, 0, rate48k);
            const auto d = designBandSectionDouble (BandType::bell, freq, 0.0f, q, 0, 0, rate48k);

            // Numerator equals denominator, so the section normalises to exactly 1, a1, a2 with b = a.
            EXPECT_EQ (f[0], f[3]);
            EXPECT_EQ (f[1], f[4]);
            EXPECT_EQ (f[2], f[5]);
            EXPECT_EQ (d[0], d[3]);
            EXPECT_EQ (d[1], d[4]);
            EXPECT_EQ (d[2], d[5]);

            // Not const, because process changes the delay states.
            auto section = normalised (f);
            EXPECT_EQ (section.b0, 1.0f);

            // With b equal to a and b0 equal to 1, the output is x + z1, and the new z1 is b1 x -
            // a1 x + z2. The products cancel, so both states stay at zero and the input comes back
            // exactly. All samples run through one section, so any leftover state would show up in
            // a later sample.
            for (float x : { 0.25f, -1.0f, 0.7f, 0.0f, 1.0e-3f })
                EXPECT_EQ (section.process (x), x);
        }
    }
}

TEST (BandSection, GainAtOrBelowMinus100DbGivesGainFactorZero)
{
    // JUCE's peak filter at gain factor 0 gives a0 = +inf; the section must become all zero, not NaN.
    for (float gainDb : { -100.0f, -150.0f })
    {
        // The raw design is allowed to hold infinities; they are dealt with when it is normalised.
        const auto raw = designBandSection (BandType::bell, 1000.0, gainDb, 1.0f, 0, 0, rate48k);
        EXPECT_TRUE (std::isinf (raw[3]));

        // Plain division by a0 would not do: b0 over infinity is 0, but a2 is -inf here, and -inf
        // over +inf is NaN. Hence the whole section is set to zero.
        const auto section = normalised (raw);
        EXPECT_EQ (section.b0, 0.0f);
        EXPECT_EQ (section.b1, 0.0f);
        EXPECT_EQ (section.b2, 0.0f);
        EXPECT_EQ (section.a1, 0.0f);
        EXPECT_EQ (section.a2, 0.0f);

        // Shelves at gain factor 0 have a finite design with a zero numerator.
        const auto shelf = designBandSection (BandType::lowShelf, 1000.0, gainDb, 1.0f, 0, 0, rate48k);
        EXPECT_EQ (shelf[0], 0.0f);
        EXPECT_TRUE (std::isfinite (shelf[3]));
    }

    // Just above the floor the gain factor is positive: a finite, non-zero design.
    const auto above = normalised (designBandSection (BandType::bell, 1000.0, -99.9f, 1.0f, 0, 0, rate48k));
    // -99.9 dB is a factor of about 1.01e-5, small but enough to keep a0 finite.
    EXPECT_TRUE (allFinite (above));
    EXPECT_GT (above.b0, 0.0f);
}

TEST (BandSection, NonFiniteDesignsBecomeTheAllZeroSection)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* name;
        int type;
        double freq;
        float gainDb;
        float q;
    };

    // The last row differs from the others: its NaN frequency is clamped to 22800 Hz, which leaves
    // an ordinary high pass. That is why the loop below asks for finite output and not for
    // silence.
    const Case cases[] = {
        { "bell at gain factor 0", BandType::bell, 1000.0, -120.0f, 1.0f },
        { "bell with NaN gain", BandType::bell, 1000.0, nan, 1.0f },
        { "bell with NaN Q", BandType::bell, 1000.0, 3.0f, nan },
        { "bell with infinite gain", BandType::bell, 1000.0, inf, 1.0f },
        { "low shelf with NaN gain", BandType::lowShelf, 200.0, nan, 0.7f },
        { "high shelf with infinite gain", BandType::highShelf, 5000.0, inf, 0.7f },
        { "notch with NaN Q", BandType::notch, 1000.0, 0.0f, nan },
        { "high pass with NaN frequency", BandType::highPass, std::numeric_limits<double>::quiet_NaN(), 0.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto f = normalised (designBandSection (c.type, c.freq, c.gainDb, c.q, 0, 0, rate48k));
        auto d = normalised (designBandSectionDouble (c.type, c.freq, c.gainDb, c.q, 0, 0, rate48k));

        // A unit sample followed by a constant 0.5. Running 64 samples gives a bad value in the
        // feedback path time to reach the output, and the states are checked once more afterwards.
        for (int i = 0; i < 64; ++i)
        {
            const float x = i == 0 ? 1.0f : 0.5f;
            EXPECT_TRUE (std::isfinite (f.process (x)));
            EXPECT_TRUE (std::isfinite (d.process (x)));
        }

        EXPECT_TRUE (allFinite (f));
        EXPECT_TRUE (allFinite (d));
    }

    // An a0 of exactly 0 is the all-zero section too.
    BandFilterState<double> zero;
    // The fourth argument is a0. Dividing by it would turn the other coefficients into infinities.
    zero.setCoefficients (1.0, 2.0, 3.0, 0.0, 0.5, 0.25);
    EXPECT_EQ (zero.b0, 0.0);
    EXPECT_EQ (zero.a2, 0.0);
    EXPECT_EQ (zero.process (1.0), 0.0);
}

// Both poles lie inside the circle when |a2| < 1 and |a1| < 1 + a2. The section is flagged when
// finite coefficients break either condition, equality included.
TEST (BandSection, PoleCheckFlagsPolesOnOrOutsideTheUnitCircleOnly)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        double a1, a2;
        bool flagged;
    };

    // For a1 = -1.8 and a2 = 0.9 the limit on |a1| is 1.9, so the poles are inside. With a1 = -1.9
    // the limit is met exactly and one pole sits at z = 1; 1.5 with 0.5 puts one at z = -1. Rows
    // with NaN or infinity expect false, so this check cannot stand in for a test of finiteness.
    const Case cases[] = {
        { 0.0, 0.5, false },   { -1.8, 0.9, false }, { -1.9999, 0.99999, false },
        { 0.0, 1.0, true },    { 0.0, 1.2, true },   { -1.9, 0.9, true },
        { 2.1, 0.5, true },    { 1.5, 0.5, true },   { nan, 0.5, false },
        { 0.0, inf, false },   { -inf, 0.0, false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (hasPoleOnOrOutsideUnitCircle (c.a1, c.a2), c.flagged) << "a1 " << c.a1 << " a2 " << c.a2;
        // The single-precision version has to agree, even for the row whose margin is only
        // 0.00009.
        EXPECT_EQ (hasPoleOnOrOutsideUnitCircle ((float) c.a1, (float) c.a2), c.flagged) << "a1 " << c.a1 << " a2 " << c.a2;
    }
}

TEST (BandFilterState, FlushSetsStatesWhoseSquareIsNotAbove1em30ToZero)
{
    struct Case
    {
        double value;
        bool kept;
    };

    // A square of 1e-30 means a magnitude of 1e-15. So 1e-16, whose square is 1e-32, is flushed,
    // and 2e-15, whose square is 4e-30, is kept. NaN is not above the threshold either and must
    // end up as zero.
    const Case cases[] = { { 1.0e-16, false },  { -1.0e-16, false }, { 1.0e-40, false },
                           { std::numeric_limits<double>::quiet_NaN(), false },
                           { 2.0e-15, true },   { -3.0e-15, true },  { 0.5, true } };

    for (const auto& c : cases)
    {
        BandFilterState<double> d;
        d.z1 = c.value;
        // The opposite sign shows that the magnitude decides, for both states.
        d.z2 = -c.value;
        d.flushDenormals();
        // A NaN that was not flushed would count as kept here, because NaN != 0.0 is true, and the
        // row would fail.
        EXPECT_EQ (d.z1 != 0.0, c.kept) << c.value;
        EXPECT_EQ (d.z2 != 0.0, c.kept) << c.value;

        BandFilterState<float> f;
        f.z1 = (float) c.value;
        f.flushDenormals();
        EXPECT_EQ (f.z1 != 0.0f, c.kept) << c.value;
    }
}

TEST (BandFilterState, ProcessBlockEqualsPerSampleTransposedDirectForm)
{
    // Both copies below start with the same coefficients and the same states.
    auto design = normalised (designBandSection (BandType::highShelf, 3000.0, 5.0f, 0.8f, 0, 0, rate48k));
    auto perSample = design;
    auto block = design;

    std::vector<float> x (100), y (100);

    // A sine with a unit impulse added at sample 3, so the block sees both steady and sudden
    // input. x keeps the input, because y is overwritten in place.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = y[i] = std::sin (0.37f * (float) i) + (i == 3 ? 1.0f : 0.0f);

    block.processBlock (y.data(), (int) y.size());

    for (size_t i = 0; i < x.size(); ++i)
    {
        const float in = x[i];
        // The order of these steps matters: the output needs the old z1, and the new z1 needs the
        // old z2, so z2 is updated last.
        const float out = perSample.b0 * in + perSample.z1;
        perSample.z1 = perSample.b1 * in - perSample.a1 * out + perSample.z2;
        perSample.z2 = perSample.b2 * in - perSample.a2 * out;
        EXPECT_EQ (y[i], out) << i;
    }
}

namespace
{
// Stricter than ==, since it tells +0 from -0, and it also accepts two NaNs with the same bits as
// equal.
template <typename T>
bool sameBits (const RawSection<T>& a, const RawSection<T>& b)
{
    return std::memcmp (a.data(), b.data(), sizeof (T) * a.size()) == 0;
}

/** Designs every gain shape over a grid through one angle cache per band, as a cascade does, and
    counts the designs that are not JUCE's maker's bit for bit (after the same clamps and gain
    factor). Frequencies alternate between neighbours so that the cache is hit and missed. */
template <typename T>
int countDesignsUnlikeTheMakers (int& designs)
{
    using Makers = juce::dsp::IIR::ArrayCoefficients<T>;
    // Two of the rates are above 50000 Hz, but T alone sets the precision here.
    const double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
    // The first and last Q lie outside 0.1 to 40, so the clamp is part of the comparison.
    const float qs[] = { 0.05f, 0.1f, 0.3f, 0.707f, 1.0f, 2.5f, 7.0f, 18.0f, 40.0f, 55.0f };
    const float gains[] = { -150.0f, -100.0f, -99.9f, -48.0f, -24.0f, -12.5f, -6.0f, -1.0f, -0.001f, 0.0f,
                            0.001f, 0.37f, 1.0f, 3.0f, 6.0f, 12.0f, 18.5f, 24.0f, 30.0f, 48.0f };
    // Counts failed comparisons. One design can add two, one against the uncached call and one
    // against JUCE, so the figure is not a number of designs unless it is zero.
    int mismatches = 0;

    for (const double rate : rates)
        for (const int type : { (int) BandType::bell, (int) BandType::lowShelf, (int) BandType::highShelf })
            for (const float q : qs)
            {
                // Lives through the whole frequency sweep for one rate, type and Q, so an angle
                // left over from the previous frequency would show up as a mismatch.
                DesignAngleCache<T> cache;

                for (int f = 0; f < 48; ++f)
                {
                    // 5 Hz up to past the upper clamp, in uneven steps.
                    const double freq = 5.0 * std::pow (rate / 8.0, (double) f / 47.0) + 0.013 * f;

                    // Each frequency gets 2 x 20 designs in a row. The first has to work out a new
                    // angle, and the later ones can reuse it.
                    for (int pass = 0; pass < 2; ++pass)
                        for (const float gainDb : gains)
                        {
                            const auto design = designBandSectionIn<T> (type, freq, gainDb, q, 0, 0, rate, cache);
                            // Clamped in double and then converted to T. Another order could round
                            // differently and break the bit comparison.
                            const T fT = static_cast<T> (clampBandFrequency (freq, rate));
                            const T qT = static_cast<T> (clampBandQ (q));
                            // Decibels over 20 as a power of ten, so 6 dB gives about 1.995. It is
                            // computed in T, because a double result rounded to float may differ
                            // in its last bit.
                            const T gainFactor = gainDb <= gainFloorDb ? T (0) : std::pow (T (10), static_cast<T> (gainDb) * T (0.05));
                            // Incremented before the early continue below, so the total covers the
                            // full grid.
                            ++designs;

                            if (! sameBits (design, designBandSectionIn<T> (type, freq, gainDb, q, 0, 0, rate)))
                                ++mismatches;

                            // JUCE's peak maker asserts on a gain factor of 0 (in debug builds); its design
                            // then has a0 = +inf and a2 = -inf.
                            if (type == BandType::bell && gainFactor == T (0))
                            {
                                // The signs are tested separately, since isinf accepts either
                                // infinity.
                                if (! (std::isinf (design[3]) && design[3] > 0 && std::isinf (design[5]) && design[5] < 0))
                                    ++mismatches;
                                continue;
                            }

                            const auto maker = type == BandType::lowShelf    ? Makers::makeLowShelf (rate, fT, qT, gainFactor)
                                               : type == BandType::highShelf ? Makers::makeHighShelf (rate, fT, qT, gainFactor)
                                                                             : Makers::makePeakFilter (rate, fT, qT, gainFactor);

                            if (! sameBits (design, maker))
                                ++mismatches;
                        }
                }
            }

    return mismatches;
}
} // namespace

TEST (BandSection, CachedAngleDesignsAreTheMakersBitForBitInBothPrecisions)
{
    int floatDesigns = 0, doubleDesigns = 0;
    EXPECT_EQ (countDesignsUnlikeTheMakers<float> (floatDesigns), 0);
    EXPECT_EQ (countDesignsUnlikeTheMakers<double> (doubleDesigns), 0);
    // The product is rates, types, Qs, frequencies, passes and gains, 230400 in all. It guards
    // against loops that run too little and report no mismatches, and it must change along with
    // the grids.
    EXPECT_EQ (floatDesigns, 4 * 3 * 10 * 48 * 2 * 20);
    EXPECT_EQ (doubleDesigns, floatDesigns);
}

TEST (BandSection, AngleCacheFollowsFrequencyAndRateAndLeavesOtherTypesAlone)
{
    DesignAngleCache<float> cache;
    // Kept for comparison once the cache has moved to other frequencies and rates and back.
    const auto first = designBandSectionIn<float> (BandType::bell, 1000.0, 6.0f, 1.0f, 0, 0, 48000.0, cache);
    EXPECT_TRUE (cache.valid);
    EXPECT_EQ (cache.frequency, 1000.0f);

    // A new rate or frequency redoes the angle: the designs are those of a fresh cache.
    struct Case { double freq; double rate; };
    // Starting from 1000 Hz at 48 kHz, the rows change the rate alone, then the frequency alone,
    // then both, with 30000 Hz above the clamp. The last row returns to the starting pair, which
    // the check after the loop builds on.
    const Case cases[] = { { 1000.0, 96000.0 }, { 1000.5, 96000.0 }, { 30000.0, 48000.0 }, { 1000.0, 48000.0 } };

    for (const auto& c : cases)
    {
        DesignAngleCache<float> fresh;
        EXPECT_TRUE (sameBits (designBandSectionIn<float> (BandType::highShelf, c.freq, -4.0f, 0.5f, 0, 0, c.rate, cache),
                               designBandSectionIn<float> (BandType::highShelf, c.freq, -4.0f, 0.5f, 0, 0, c.rate, fresh)))
            << c.freq << " Hz at " << c.rate;
        EXPECT_EQ (cache.sampleRate, c.rate);
    }

    // The cached angle was last worked out for a high shelf with another gain and Q. Getting the
    // first bell back bit for bit shows that the angle depends on none of these.
    EXPECT_TRUE (sameBits (first, designBandSectionIn<float> (BandType::bell, 1000.0, 6.0f, 1.0f, 0, 0, 48000.0, cache)));

    // Notch and pass sections take no angle from it and leave it as it is.
    const auto before = cache;
    // 500 Hz differs from the cached 1000 Hz, so a notch or pass design that stored its own angle
    // would alter the cache and fail the last comparison.
    EXPECT_TRUE (sameBits (designBandSectionIn<float> (BandType::notch, 500.0, 0.0f, 3.0f, 0, 0, 48000.0, cache),
                           designBandSection (BandType::notch, 500.0, 0.0f, 3.0f, 0, 0, 48000.0)));
    EXPECT_TRUE (sameBits (designBandSectionIn<float> (BandType::lowPass, 500.0, 0.0f, 3.0f, 4, 3, 48000.0, cache),
                           designBandSection (BandType::lowPass, 500.0, 0.0f, 3.0f, 4, 3, 48000.0)));
    EXPECT_EQ (std::memcmp (&before, &cache, sizeof (cache)), 0);
}
