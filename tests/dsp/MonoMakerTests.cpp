#include "dsp/MonoMaker.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

using ravek::dsp::MonoMaker;

TEST (MonoMaker, IsAFourthOrderButterworthHighPassAtTheCutoff)
{
    // |H| = r^4 / sqrt (1 + r^8) with r = f / fc: -3.01 dB at the cutoff, -24 dB per octave below.
    struct Case { double freq; double expectedDb; double tolerance; };
    const Case cases[] = {
        { 120.0, -3.0103, 0.01 }, { 60.0, -24.09, 0.05 }, { 40.0, -38.17, 0.1 }, { 2000.0, 0.0, 0.001 },
    };

    for (const double rate : { 48000.0, 96000.0 })
    {
        for (const auto& c : cases)
        {
            MonoMaker mm;
            mm.cutoff = 120.0f;
            mm.fadeFrom = mm.fadeTo = 1.0f;
            const auto db = ravek::test::magnitudeDbAt ([&] (float* x, int n) { mm.process (x, n, rate); }, c.freq, rate);
            EXPECT_NEAR (db, c.expectedDb, c.tolerance) << rate << " " << c.freq;
        }
    }
}

TEST (MonoMaker, RedesignsOnlyWhenTheCutoffMoves)
{
    MonoMaker mm;
    mm.cutoff = 120.0f;
    mm.fadeFrom = mm.fadeTo = 1.0f;
    float x[32] = { 1.0f };
    mm.process (x, 32, 48000.0);
    EXPECT_EQ (mm.designedCutoff, 120.0f);
    const auto b0 = mm.sectionsFloat[0].b0;
    const auto z1 = mm.sectionsFloat[0].z1;

    mm.cutoff = 5.0f; // designed at 10 Hz, the state carries over
    float silence[1] = {};
    mm.process (silence, 1, 48000.0);
    EXPECT_NE (mm.sectionsFloat[0].b0, b0);
    EXPECT_EQ (mm.designedCutoff, 5.0f);
    EXPECT_NE (z1, 0.0f);
}

TEST (MonoMaker, FadeMixesLinearlyAcrossTheBlock)
{
    // A DC side signal right after the filter starts: the high-pass output of the first sample is
    // b0 × x, and the wet share of sample i is from + (i + 1) (to - from) / n.
    MonoMaker mm;
    mm.cutoff = 120.0f;
    mm.fadeFrom = 0.0f;
    mm.fadeTo = 0.5f;
    float x[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
    mm.process (x, 4, 48000.0);
    const float b0 = mm.sectionsFloat[0].b0 * mm.sectionsFloat[1].b0;
    EXPECT_NEAR (x[0], 1.0f + (b0 - 1.0f) * 0.125f, 1e-6f);
}
