#include "dsp/DynamicDetector.h"
#include "support/Measure.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using ravek::dsp::DynamicDetector;

namespace
{
/** The detector's level after feeding it a sine for one second in 32-sample blocks. */
float levelAfterSine (DynamicDetector& d, int type, float bandFreq, double toneFreq, float amplitude, double rate)
{
    const auto x = ravek::test::sine (toneFreq, rate, (int) rate, amplitude);

    for (size_t start = 0; start + 32 <= x.size(); start += 32)
    {
        d.design (type, bandFreq, 0.707f);
        d.process (x.data() + start, 32);
    }

    return d.getLevelDb();
}
} // namespace

TEST (DynamicDetector, GainLawMovesHalfADbPerDbUpToTheRange)
{
    struct Case { float level; float threshold; float range; float expected; };
    const Case cases[] = {
        { -20.0f, -30.0f, -6.0f, -5.0f },  // 10 dB over
        { -10.0f, -30.0f, -6.0f, -6.0f },  // 20 dB over: stops at the range
        { -26.0f, -30.0f, 6.0f, 2.0f },    // 4 dB over, upward
        { -30.0f, -30.0f, -6.0f, 0.0f },   // at the threshold
        { -40.0f, -30.0f, 6.0f, 0.0f },    // below
        { -20.0f, -30.0f, 0.0f, 0.0f },    // no range
        { -120.0f, -130.0f, -12.0f, -5.0f }, // silence still counts against a threshold below -120 dB
        { -20.0f, std::numeric_limits<float>::quiet_NaN(), -6.0f, 0.0f }, // not finite: no gain
        { -20.0f, -std::numeric_limits<float>::infinity(), -6.0f, 0.0f },
        { -20.0f, -30.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (DynamicDetector::targetGainDb (c.level, c.threshold, c.range), c.expected)
            << c.level << " " << c.threshold << " " << c.range;
}

TEST (DynamicDetector, BellDetectorReadsAToneAtItsCentreInEitherPrecision)
{
    // Fastest attack, slow release: the envelope holds the peak of the band-passed tone.
    for (const double rate : { 48000.0, 96000.0 })
    {
        DynamicDetector d;
        d.prepare (rate);
        d.setTimes (0.0f, 1000.0f);
        EXPECT_EQ (d.useDouble, rate > 50000.0);
        EXPECT_NEAR (levelAfterSine (d, 0, 1000.0f, 1000.0, 0.5f, rate), -6.02f, 0.02f) << rate;

        // Two octaves away a Q 0.707 band-pass takes about 10 dB off.
        DynamicDetector off;
        off.prepare (rate);
        off.setTimes (0.0f, 1000.0f);
        EXPECT_LT (levelAfterSine (off, 0, 1000.0f, 4000.0, 0.5f, rate), -14.0f) << rate;
    }
}

TEST (DynamicDetector, ShelfDetectorsListenBelowOrAboveTheirFrequency)
{
    // Low Shelf: a second-order low-pass at the band frequency; High Shelf: the high-pass. A decade
    // away that is about -40 dB below a tone of -6 dB; the 50 ms release lets the onset die away
    // and leaves up to 1 dB of ripple on the pass-band tone.
    struct Case { int type; double tone; float minDb; float maxDb; };
    const Case cases[] = {
        { 1, 100.0, -7.1f, -5.9f },   { 1, 10000.0, -52.0f, -44.0f },
        { 2, 10000.0, -7.1f, -5.9f }, { 2, 100.0, -52.0f, -44.0f },
    };

    for (const auto& c : cases)
    {
        DynamicDetector d;
        d.prepare (48000.0);
        d.setTimes (0.0f, 50.0f);
        const auto level = levelAfterSine (d, c.type, 1000.0f, c.tone, 0.5f, 48000.0);
        EXPECT_GT (level, c.minDb) << c.type << " " << c.tone;
        EXPECT_LT (level, c.maxDb) << c.type << " " << c.tone;
    }
}

TEST (DynamicDetector, ShelfDetectorSectionsUseTheReciprocalOfQ0707)
{
    // The shelves' low- and high-pass sections take 1/Q = 1.4144271 as it stands, in the precision
    // they run in (K = tan (pi f / fs) in that precision too).
    struct Case { double rate; int type; float freq; };
    const Case cases[] = { { 48000.0, 1, 150.0f }, { 48000.0, 2, 4000.0f }, { 44100.0, 1, 20000.0f },
                           { 96000.0, 1, 150.0f }, { 96000.0, 2, 4000.0f }, { 192000.0, 2, 30.0f } };

    const auto expected = [] (auto k, bool highPass)
    {
        using T = decltype (k);
        const T invQ = T (1.4144271);
        const T x = highPass ? k : T (1) / k;
        const T v = T (1) / (T (1) + x * invQ + x * x);
        const T a1 = highPass ? T (2) * v * (x * x - T (1)) : T (2) * v * (T (1) - x * x);
        return std::array<T, 5> { v, highPass ? T (-2) * v : T (2) * v, v, a1, v * (T (1) - x * invQ + x * x) };
    };

    for (const auto& c : cases)
    {
        DynamicDetector d;
        d.prepare (c.rate);
        d.design (c.type, c.freq, 3.0f); // the shelves ignore the band's Q
        const double f = std::min ((double) c.freq, 0.475 * c.rate);
        const bool highPass = c.type == 2;

        if (d.useDouble)
        {
            const auto e = expected (std::tan (juce::MathConstants<double>::pi * f / c.rate), highPass);
            const auto& s = d.sectionDouble;
            EXPECT_EQ ((std::array<double, 5> { s.b0, s.b1, s.b2, s.a1, s.a2 }), e) << c.rate << " " << c.type;
        }
        else
        {
            const auto e = expected (std::tan (juce::MathConstants<float>::pi * (float) f / (float) c.rate), highPass);
            const auto& s = d.sectionFloat;
            EXPECT_EQ ((std::array<float, 5> { s.b0, s.b1, s.b2, s.a1, s.a2 }), e) << c.rate << " " << c.type;
        }
    }
}

TEST (DynamicDetector, TimesGiveOnePoleCoefficientsAndFollowTheRate)
{
    DynamicDetector d;
    d.prepare (48000.0);
    EXPECT_NEAR (d.attackCoeff, 1.0 - std::exp (-1.0 / 480.0), 1e-7);   // 10 ms
    EXPECT_NEAR (d.releaseCoeff, 1.0 - std::exp (-1.0 / 5760.0), 1e-8); // 120 ms

    d.setTimes (0.0f, 50.0f); // attack at least 0.01 ms
    EXPECT_NEAR (d.attackCoeff, 1.0 - std::exp (-1.0 / 0.48), 1e-6);
    EXPECT_NEAR (d.releaseCoeff, 1.0 - std::exp (-1.0 / 2400.0), 1e-8);

    // A new rate recomputes the default times even though they are the same milliseconds.
    d.setTimes (10.0f, 120.0f);
    d.prepare (96000.0);
    EXPECT_NEAR (d.attackCoeff, 1.0 - std::exp (-1.0 / 960.0), 1e-7);
    EXPECT_NEAR (d.releaseCoeff, 1.0 - std::exp (-1.0 / 11520.0), 1e-8);
}

TEST (DynamicDetector, TinyOrNaNEnvelopeReadsAsSilence)
{
    struct Case { float envelope; float expectedDb; float envelopeAfter; };
    const Case cases[] = {
        { 0.0f, -120.0f, 0.0f },
        { 1.0e-16f, -120.0f, 0.0f },                                   // square below 1e-30
        { std::numeric_limits<float>::quiet_NaN(), -120.0f, 0.0f },
        { 1.0e-7f, -120.0f, 1.0e-7f },                                 // -140 dB, held at the floor
        { 0.1f, -20.0f, 0.1f },
    };

    for (const auto& c : cases)
    {
        DynamicDetector d;
        d.prepare (48000.0);
        d.envelope = c.envelope;
        EXPECT_NEAR (d.getLevelDb(), c.expectedDb, 1e-4f) << c.envelope;
        EXPECT_EQ (d.envelope, c.envelopeAfter) << c.envelope;
    }
}

TEST (DynamicDetector, RedesignKeepsTheSectionState)
{
    DynamicDetector d;
    d.prepare (48000.0);
    const auto x = ravek::test::sine (1000.0, 48000.0, 64, 0.5f);
    d.design (0, 1000.0f, 1.0f);
    d.process (x.data(), 64);
    const auto z1 = d.sectionFloat.z1;
    const auto b0 = d.sectionFloat.b0;
    ASSERT_NE (z1, 0.0f);

    d.design (0, 1100.0f, 1.0f);
    EXPECT_NE (d.sectionFloat.b0, b0);
    EXPECT_EQ (d.sectionFloat.z1, z1);
    EXPECT_EQ (d.lastFreq, 1100.0);
}

TEST (DynamicDetector, ProcessManyMatchesProcessBitForBit)
{
    // Several detectors run side by side in SIMD lanes must give what each gives alone.
    struct Case { double rate; int count; bool sharedInput; };
    const Case cases[] = { { 48000.0, 24, true }, { 48000.0, 23, false }, { 96000.0, 24, false }, { 96000.0, 7, true }, { 44100.0, 3, false } };

    for (const auto& c : cases)
    {
        std::vector<DynamicDetector> together ((size_t) c.count), alone ((size_t) c.count);
        juce::Random random (c.count);
        std::vector<std::vector<float>> inputs ((size_t) c.count, std::vector<float> (32));

        for (int k = 0; k < c.count; ++k)
        {
            auto& d = together[(size_t) k];
            d.prepare (c.rate);
            d.setTimes (random.nextFloat() * 20.0f, random.nextFloat() * 300.0f);
            d.design (k % 3, 30.0f * (float) (k + 1) * (float) (k + 1), 0.5f + random.nextFloat() * 4.0f);
            alone[(size_t) k] = d;
        }

        for (int block = 0; block < 200; ++block)
        {
            const int n = block % 7 == 6 ? 1 + random.nextInt (32) : 32;
            std::vector<const float*> pointers;
            std::vector<DynamicDetector*> detectors;

            for (int k = 0; k < c.count; ++k)
            {
                auto& in = inputs[(size_t) (c.sharedInput ? 0 : k)];

                if (k == 0 || ! c.sharedInput)
                    for (auto& x : in)
                        x = (2.0f * random.nextFloat() - 1.0f) * (block % 50 < 25 ? 1.0f : 1.0e-20f);

                pointers.push_back (in.data());
                detectors.push_back (&together[(size_t) k]);
            }

            DynamicDetector::processMany (detectors.data(), pointers.data(), c.count, n);

            for (int k = 0; k < c.count; ++k)
            {
                auto& a = together[(size_t) k];
                auto& b = alone[(size_t) k];
                b.process (pointers[(size_t) k], n);
                ASSERT_EQ (0, std::memcmp (&a.envelope, &b.envelope, sizeof (float))) << c.rate << " " << k << " " << block;
                ASSERT_EQ (0, std::memcmp (&a.sectionFloat, &b.sectionFloat, sizeof (a.sectionFloat))) << k << " " << block;
                ASSERT_EQ (0, std::memcmp (&a.sectionDouble, &b.sectionDouble, sizeof (a.sectionDouble))) << k << " " << block;
            }
        }
    }
}
