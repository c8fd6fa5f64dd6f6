/*
 * Drives the spectrum analyser by hand and checks what it computes, how its traces move and when
 * it asks for a repaint. A test pushes a known block into a FIFO and calls tick, which drains the
 * FIFO into a sliding window, turns the window into tilted bin levels, maps those onto display
 * points as targets, and moves the levels and peaks after them. A push or a new tilt takes effect
 * at the next tick. A block of getFftSize samples replaces the whole window, which keeps earlier
 * audio out of the result. Impulses serve where a flat spectrum is wanted, sines where one
 * frequency is.
 */
#include "editor/AnalyzerTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/Measure.h"
#include "support/RepaintCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using namespace analyzertest;

//==============================================================================
TEST_F (SpectrumAnalyzerTest, StartsWithTheDefaultViewAndPointTable)
{
    EXPECT_EQ (analyzer->getFftSize(), 8192);
    EXPECT_FLOAT_EQ (analyzer->getTopDb(), 6.0f);
    EXPECT_FLOAT_EQ (analyzer->getFloorDb(), -84.0f);
    EXPECT_EQ (analyzer->getRangeIndex(), 1);
    EXPECT_EQ (analyzer->getTiltIndex(), 2);
    EXPECT_EQ (analyzer->getSpeedIndex(), 1);
    EXPECT_EQ (analyzer->getResolutionIndex(), 1);
    EXPECT_FALSE (analyzer->isShowingPre());
    EXPECT_FALSE (analyzer->isShowingBoth());
    EXPECT_FALSE (analyzer->isFrozen());
    EXPECT_FLOAT_EQ (analyzer->getOpacity(), 1.0f);
    EXPECT_TRUE (analyzer->isTimerRunning());
    EXPECT_EQ (analyzer->getTimerInterval(), 16);
    EXPECT_FALSE (analyzer->isOpaque());

    // Both start as true, so a false afterwards must have been written by the call through its
    // reference parameters.
    bool interceptsSelf = true, interceptsChildren = true;
    analyzer->getInterceptsMouseClicks (interceptsSelf, interceptsChildren);
    EXPECT_FALSE (interceptsSelf);
    EXPECT_FALSE (interceptsChildren);

    // Points lie 24 to the octave from 10 Hz, so point p is at 10 * 2^(p / 24) Hz: point 278 gives
    // 10 * 2^11.583, about 30685 Hz.
    EXPECT_DOUBLE_EQ (analyzer->getPointFrequency (0), 10.0);
    EXPECT_DOUBLE_EQ (analyzer->getPointFrequency (24), 20.0);
    EXPECT_NEAR (analyzer->getPointFrequency (278), 30685.3, 0.1);

    for (float level : post().levels)
        EXPECT_FLOAT_EQ (level, -84.0f);
}

TEST_F (SpectrumAnalyzerTest, TakesAnUnusableSampleRateAs48k)
{
    // NaN needs its own case because every ordered comparison with it is false, so a plain test
    // for rate <= 0 would let it through.
    for (double rate : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN() })
    {
        make (rate);
        EXPECT_DOUBLE_EQ (analyzer->sampleRate, 48000.0) << rate;
    }

    make (96000.0);
    EXPECT_DOUBLE_EQ (analyzer->sampleRate, 96000.0);
}

TEST_F (SpectrumAnalyzerTest, PositionsPointsOnALogAxisFrom10HzTo30kHz)
{
    analyzer->setBounds (0, 0, 1000, 300);
    const auto& x = analyzer->getPointPositions();
    ASSERT_EQ ((int) x.size(), numPoints);

    EXPECT_FLOAT_EQ (x[0], 0.0f);
    // 1 kHz lies at log10 (100) / log10 (3000) of the width, between points 159 and 160.
    const double oneKHz = 2.0 / std::log10 (3000.0) * 1000.0;
    // At this width point 159 is at about 573.6, 1 kHz at 575.2 and point 160 at 577.2.
    EXPECT_LT (x[159], oneKHz);
    EXPECT_GT (x[160], oneKHz);
    EXPECT_NEAR (x[159], 159.0 / 24.0 * std::log10 (2.0) / std::log10 (3000.0) * 1000.0, 1.0e-3);
    EXPECT_LT (x[277], 1000.0f); // 29.8 kHz
    // The point keeps its true position, about 1002.8, instead of being clamped to the width, so a
    // line from point 277 still crosses the right edge.
    EXPECT_GT (x[278], 1000.0f); // 30.7 kHz: just beyond the edge
}

//==============================================================================
TEST_F (SpectrumAnalyzerTest, SineLandsOnItsPointAtTheLevelOfItsBins)
{
    // With the tilt off, the targets can be compared directly with referenceBinDb, which applies
    // none.
    analyzer->setTiltIndex (0);
    const int n = analyzer->getFftSize();
    const auto sine = ravek::test::sine (1000.0, 48000.0, n, 1.0f);
    push (*output, sine);
    tick();

    int loudest = 0;

    for (int p = 0; p < numPoints; ++p)
        if (post().targets[(size_t) p] > post().targets[(size_t) loudest])
            loudest = p;

    EXPECT_NEAR (loudest, pointOf (1000.0), 1); // 159.45: its brightest bin, 1001.95 Hz, is on 160

    // Each point near the sine holds the loudest of the bins that fall on it.
    for (int p = 150; p <= 170; ++p)
    {
        // Starts at the floor because a lower level is shown at the floor. Bins are 5.86 Hz apart
        // and points around 1 kHz about 29 Hz, so several bins compete for each point.
        double expected = -84.0;

        // Bin 0 is left out, since 0 Hz has no place on a logarithmic axis.
        for (int k = 1; k < n / 2; ++k)
            if (pointOf (k * 48000.0 / n) == p)
                expected = std::max (expected, referenceBinDb (sine, k));

        EXPECT_NEAR (post().targets[(size_t) p], expected, 0.02) << "point " << p;
        // One tick at medium speed rises half-way from the floor.
        EXPECT_NEAR (post().levels[(size_t) p], -84.0 + (expected + 84.0) * 0.5, 0.02) << "point " << p;
    }
}

TEST_F (SpectrumAnalyzerTest, OnBinSineShowsItsLouderChannelAtMinus6dBPerUnitAmplitude)
{
    // A sine centred on bin 171 (1001.953125 Hz): a Hann window's coherent gain of one half gives
    // 20 log10 (amplitude) - 6.02 dB for the louder channel.
    struct Case { float left, right; double expectedDb; };
    // The one-sided cases tell the louder channel from a mix: averaging amplitudes 1 and 0 would
    // read -12.04 dB instead of -6.02.
    const Case cases[] = { { 1.0f, 1.0f, -6.02 }, { 1.0f, 0.0f, -6.02 }, { 0.0f, 0.5f, -12.04 }, { 0.25f, 1.0f, -6.02 } };

    for (const auto& c : cases)
    {
        make();
        analyzer->setTiltIndex (0);
        const int n = analyzer->getFftSize();
        const double f = 171.0 * 48000.0 / n;
        push (*output, ravek::test::sine (f, 48000.0, n, c.left), ravek::test::sine (f, 48000.0, n, c.right));
        tick();

        EXPECT_NEAR (post().targets[(size_t) pointOf (f)], c.expectedDb, 0.02) << c.left << " / " << c.right;
    }
}

TEST_F (SpectrumAnalyzerTest, TopBinsAt48kEndOnPoint269AndLeaveTheRestAtTheFloor)
{
    analyzer->setTiltIndex (0);
    const int n = analyzer->getFftSize();
    push (*output, impulse (n, impulseAmplitudeFor (n, -20.0)));
    tick();

    // Bin 4095 at 23994 Hz is the last below Nyquist.
    EXPECT_EQ (pointOf (4095 * 48000.0 / n), 269);
    EXPECT_EQ (post().pointHasBin[269], 1);
    EXPECT_NEAR (post().targets[269], -20.0, 0.01);

    // Point 270 takes in frequencies from about 24006 Hz upwards, which is above Nyquist, so no
    // bin can fall on it or beyond.
    for (int p = 270; p < numPoints; ++p)
    {
        EXPECT_EQ (post().pointHasBin[(size_t) p], 0) << p;
        EXPECT_FLOAT_EQ (post().targets[(size_t) p], -84.0f) << p;
    }
}

TEST_F (SpectrumAnalyzerTest, SparseLowBinsAt44k1AreJoinedByStraightLines)
{
    make (44100.0);
    analyzer->setTiltIndex (3); // 6 dB per octave makes the bin levels differ
    const int n = analyzer->getFftSize();
    const float amplitude = impulseAmplitudeFor (n, -20.0);
    push (*output, impulse (n, amplitude));
    tick();

    const double flat = impulseLevelDb (n, amplitude);
    const auto tilted = [&] (int k) { return flat + 6.0 * std::log2 (k * 44100.0 / n / 1000.0); };

    // Bin 1 (5.4 Hz) lies below 10 Hz; bin 2 (10.77 Hz) is on point 3, bin 3 (16.15 Hz) on point 17.
    ASSERT_EQ (pointOf (2 * 44100.0 / n), 3);
    ASSERT_EQ (pointOf (3 * 44100.0 / n), 17);

    // No bin on the axis lies to the left of these points, so there is nothing to draw a line from
    // and they keep the floor.
    for (int p = 0; p < 3; ++p)
    {
        EXPECT_EQ (post().pointHasBin[(size_t) p], 0);
        EXPECT_FLOAT_EQ (post().targets[(size_t) p], -84.0f) << p;
    }

    EXPECT_EQ (post().pointHasBin[3], 1);
    EXPECT_EQ (post().pointHasBin[17], 1);
    EXPECT_NEAR (post().targets[3], tilted (2), 0.01);
    EXPECT_NEAR (post().targets[17], tilted (3), 0.01);

    // The two bins differ by 6 * log2 (1.5) = 3.51 dB over 14 points, about 0.25 dB a point: from
    // -59.22 dB at point 3, point 10 comes to about -57.47 dB.
    for (int e = 4; e < 17; ++e)
    {
        EXPECT_EQ (post().pointHasBin[(size_t) e], 0) << e;
        EXPECT_NEAR (post().targets[(size_t) e], tilted (2) + (e - 3) * (tilted (3) - tilted (2)) / 14.0, 0.01) << e;
    }
}

TEST_F (SpectrumAnalyzerTest, TiltPivotsAt1kHz)
{
    // 40960 Hz puts the bins on multiples of 5 Hz: 500, 1000 and 2000 Hz are bins 100, 200 and 400.
    analyzer->sampleRate = 40960.0;
    const int n = analyzer->getFftSize();
    // One push serves the whole test: the first tick takes it in, and the five that follow without
    // new samples are too few for the source to go stale.
    push (*output, impulse (n, impulseAmplitudeFor (n, -30.0)));

    analyzer->setTiltIndex (0);
    tick();
    const double flat = post().binLevels[200];
    EXPECT_NEAR (post().binLevels[100], flat, 1.0e-3);
    EXPECT_NEAR (post().binLevels[400], flat, 1.0e-3);

    struct Case { int tiltIndex; double dbPerOctave; };
    // Index 7 is clamped to 3. Bins 100 and 400 lie one octave either side of the pivot, so they
    // show the slope directly: at index 2 they read -4.5 and +4.5 dB.
    for (const auto& c : { Case { 1, 3.0 }, Case { 2, 4.5 }, Case { 3, 6.0 }, Case { 7, 6.0 }, Case { 0, 0.0 } })
    {
        analyzer->setTiltIndex (c.tiltIndex);
        tick(); // the new tilt shows from the next computed spectrum
        EXPECT_NEAR (post().binLevels[400] - flat, c.dbPerOctave, 1.0e-3) << c.tiltIndex;
        EXPECT_NEAR (post().binLevels[100] - flat, -c.dbPerOctave, 1.0e-3) << c.tiltIndex;
        EXPECT_NEAR (post().binLevels[200] - flat, 0.0, 1.0e-3) << c.tiltIndex;
    }
}

//==============================================================================
TEST_F (SpectrumAnalyzerTest, BallisticsRiseAndFallByTheSpeedsRates)
{
    struct Case { int speedIndex; double rise, fall; };
    // Indices -3 and 9 are clamped to 0 and 2, so they repeat the rates of the slowest and fastest
    // speeds.
    const Case cases[] = { { 0, 0.3, 0.07 }, { 1, 0.5, 0.16 }, { 2, 0.8, 0.34 }, { -3, 0.3, 0.07 }, { 9, 0.8, 0.34 } };
    constexpr size_t p = 200;

    for (const auto& c : cases)
    {
        make();
        analyzer->setSpeedIndex (c.speedIndex);
        analyzer->setTiltIndex (0);
        const int n = analyzer->getFftSize();
        push (*output, impulse (n, impulseAmplitudeFor (n, -24.0)));

        tick();
        const double target = post().targets[p];
        EXPECT_NEAR (target, -24.0, 0.01);
        // At speed index 1 this is -84 + 60 * 0.5 = -54 dB.
        EXPECT_NEAR (post().levels[p], -84.0 + (target + 84.0) * c.rise, 1.0e-3) << c.speedIndex;
        // A rising level carries its peak along; the two part once the level falls.
        EXPECT_FLOAT_EQ (post().peaks[p], post().levels[p]);

        // The windows still hold the audio for 24 idle ticks...
        tick (24);
        EXPECT_FLOAT_EQ (post().targets[p], (float) target) << c.speedIndex;

        // ... and from the 25th the targets drop to the floor and the traces fall.
        const double level = post().levels[p];
        const double peak = post().peaks[p];
        tick();
        EXPECT_FLOAT_EQ (post().targets[p], -84.0f);
        // Falling has its own, smaller share: at speed index 1 a level of -24 dB goes to -24 - 60
        // * 0.16 = -33.6 dB. Even the slowest speed falls 4.2 dB here, so the peak, losing 0.3 dB,
        // stays above the level.
        EXPECT_NEAR (post().levels[p], level + (-84.0 - level) * c.fall, 1.0e-3) << c.speedIndex;
        EXPECT_NEAR (post().peaks[p], peak - 0.3, 1.0e-4) << c.speedIndex;

        tick (3);
        EXPECT_NEAR (post().peaks[p], peak - 1.2, 1.0e-3) << c.speedIndex; // 0.3 dB a tick
    }
}

TEST_F (SpectrumAnalyzerTest, LevelSnapsToItsTargetOnceWithinOneHundredthOfADecibel)
{
    analyzer->setSpeedIndex (2);
    analyzer->setTiltIndex (0);
    const int n = analyzer->getFftSize();
    push (*output, impulse (n, impulseAmplitudeFor (n, -20.0)));
    constexpr size_t p = 200;

    tick();
    const double distance = post().targets[p] + 84.0;
    int snapTick = 1; // the first tick whose remaining distance (a fifth of the last) is below 0.01 dB

    // From 64 dB, five ticks leave 64 * 0.2^5 = 0.0205 dB and six leave 0.0041 dB, so snapTick
    // ends at 6.
    while (distance * std::pow (0.2, snapTick) >= 0.01)
        ++snapTick;

    // One tick has already run, so this stops one tick short of the snap.
    tick (snapTick - 2);
    EXPECT_NE (post().levels[p], post().targets[p]);
    EXPECT_GT (post().targets[p] - post().levels[p], 0.01f);

    tick();
    // Compared exactly, because moving by a share of the distance would otherwise go on in ever
    // smaller steps and the trace would not come to rest.
    EXPECT_EQ (post().levels[p], post().targets[p]);
}

TEST_F (SpectrumAnalyzerTest, SettledDisplayAsksForNoRepaint)
{
    auto& repaints = sarex::test::RepaintCounter::install (*analyzer);
    const int n = analyzer->getFftSize();
    push (*output, impulse (n, impulseAmplitudeFor (n, -20.0)));

    tick();
    EXPECT_EQ (repaints.count, 1);

    // The longest way is about 85 dB, for the top bins under the default tilt. Halving it takes 14
    // ticks to get below 0.01 dB, so 20 are enough, and the source is not yet stale, which would
    // set the traces falling again.
    settle();
    repaints.count = 0;
    tick();
    EXPECT_EQ (repaints.count, 0);
}

TEST_F (SpectrumAnalyzerTest, SettersRepaintOnlyOnAChange)
{
    auto& repaints = sarex::test::RepaintCounter::install (*analyzer);

    struct Case { const char* what; std::function<void()> change; int expectedRepaints; };
    // The cases run in order on one analyser and build on each other: "range 2 again" changes
    // nothing because the case before it was clamped to 2, and those after "new frozen" show that
    // setters repaint while frozen too. An opacity of 3 is clamped to 1, the value already set. A
    // new speed affects how later ticks move the traces, not the present picture, so it asks for
    // no repaint.
    const Case cases[] = {
        { "same pre", [&] { analyzer->setShowPre (false); }, 0 },
        { "new pre", [&] { analyzer->setShowPre (true); }, 1 },
        { "same both", [&] { analyzer->setShowBoth (false); }, 0 },
        { "new both", [&] { analyzer->setShowBoth (true); }, 1 },
        { "same frozen", [&] { analyzer->setFrozen (false); }, 0 },
        { "new frozen", [&] { analyzer->setFrozen (true); }, 1 },
        { "same opacity", [&] { analyzer->setOpacity (1.0f); }, 0 },
        { "opacity above 1", [&] { analyzer->setOpacity (3.0f); }, 0 },
        { "new opacity", [&] { analyzer->setOpacity (0.5f); }, 1 },
        { "same range", [&] { analyzer->setRangeIndex (1); }, 0 },
        { "range clamped to 2", [&] { analyzer->setRangeIndex (8); }, 1 },
        { "range 2 again", [&] { analyzer->setRangeIndex (2); }, 0 },
        { "same tilt", [&] { analyzer->setTiltIndex (2); }, 0 },
        { "new tilt", [&] { analyzer->setTiltIndex (-1); }, 1 },
        { "speed", [&] { analyzer->setSpeedIndex (2); }, 0 },
        { "same resolution", [&] { analyzer->setResolutionIndex (1); }, 0 },
        { "new resolution", [&] { analyzer->setResolutionIndex (0); }, 1 },
    };

    for (const auto& c : cases)
    {
        repaints.count = 0;
        c.change();
        EXPECT_EQ (repaints.count, c.expectedRepaints) << c.what;
    }

    EXPECT_FLOAT_EQ (analyzer->getOpacity(), 0.5f);
    EXPECT_EQ (analyzer->getTiltIndex(), 0);
    EXPECT_EQ (analyzer->getSpeedIndex(), 2);
    EXPECT_EQ (analyzer->getFftSize(), 4096);
}

TEST_F (SpectrumAnalyzerTest, RangeIndexSetsTheFloorAndKeepsTheLevels)
{
    struct Case { int index; float floorDb; };
    for (const auto& c : { Case { 2, -114.0f }, Case { 0, -54.0f }, Case { -4, -54.0f }, Case { 5, -114.0f }, Case { 1, -84.0f } })
    {
        analyzer->setRangeIndex (c.index);
        EXPECT_FLOAT_EQ (analyzer->getFloorDb(), c.floorDb) << c.index;
        EXPECT_FLOAT_EQ (analyzer->getTopDb(), 6.0f);
    }

    // No tick has run since SetUp, so the levels still lie at the floor they started from.
    analyzer->setRangeIndex (2);
    EXPECT_FLOAT_EQ (post().levels[10], -84.0f); // kept, and converging to the new floor from the next tick
    tick();
    // Without data the target is the floor itself, so the first tick covers 0.16 of the 30 dB: -84
    // - 4.8 = -88.8 dB.
    EXPECT_NEAR (post().levels[10], -84.0 + (-114.0 + 84.0) * 0.16, 1.0e-3);
}

//==============================================================================
TEST_F (SpectrumAnalyzerTest, NonFiniteSamplesCountAsSilence)
{
    const int n = analyzer->getFftSize();
    auto left = ravek::test::sine (1000.0, 48000.0, n, 0.5f);
    // Copied before the bad samples are written, so the right channel stays finite.
    const auto right = left;
    left[100] = std::numeric_limits<float>::quiet_NaN();
    left[200] = std::numeric_limits<float>::infinity();
    left[300] = -std::numeric_limits<float>::infinity();
    push (*output, left, right);
    tick();

    for (int i : { 100, 200, 300 })
        EXPECT_EQ (post().windowLeft[(size_t) i], 0.0f) << i;

    EXPECT_EQ (post().windowLeft[101], left[101]);

    // A single NaN in the window would spread to the bins through the transform, and the levels
    // would then hold on to it, because each new level is computed from the last.
    for (float level : post().binLevels)
        ASSERT_TRUE (std::isfinite (level));

    for (size_t p = 0; p < (size_t) numPoints; ++p)
    {
        ASSERT_TRUE (std::isfinite (post().levels[p]));
        ASSERT_TRUE (std::isfinite (post().peaks[p]));
    }
}

TEST_F (SpectrumAnalyzerTest, WindowKeepsTheNewestSamplesOldestFirst)
{
    const int n = analyzer->getFftSize();
    const auto ramp = [] (int from, int count)
    {
        std::vector<float> x ((size_t) count);
        for (int i = 0; i < count; ++i)
            x[(size_t) i] = (float) (from + i);
        return x;
    };

    push (*output, ramp (1, 100));
    tick();
    push (*output, ramp (101, 50));
    tick();

    // Samples enter at the end: after pushes of 100 and 50, the values 1 to 150 fill indices 8042
    // to 8191, and index 8041 still holds its initial zero.
    const auto& w = post().windowLeft;
    for (int i = 0; i < 150; ++i)
        ASSERT_EQ (w[(size_t) (n - 150 + i)], (float) (1 + i)) << i;
    EXPECT_EQ (w[(size_t) (n - 151)], 0.0f);

    // This is more than a window at once: the oldest 20000 - 8192 = 11808 samples are passed over,
    // so the front holds 12808 and the back 20999.
    push (*output, ramp (1000, 20000));
    tick();
    EXPECT_EQ (w.front(), (float) (1000 + 20000 - n));
    EXPECT_EQ (w.back(), (float) (1000 + 19999));
    EXPECT_EQ (output->getNumReady(), 0);
}

TEST_F (SpectrumAnalyzerTest, FrozenDisplayDrainsTheFifosWithoutRepainting)
{
    auto& repaints = sarex::test::RepaintCounter::install (*analyzer);
    analyzer->setTiltIndex (0);
    const int n = analyzer->getFftSize();
    push (*output, impulse (n, impulseAmplitudeFor (n, -20.0)));
    tick();
    // Held as a copy, since post() returns a reference to the live state.
    const auto held = post().levels;

    analyzer->setFrozen (true);
    repaints.count = 0;

    for (int i = 0; i < 40; ++i)
    {
        // These impulses would change the levels if they were analysed, so unchanged levels show
        // that a frozen tick empties the FIFOs without moving the traces.
        push (*output, impulse (1024, 1.0f));
        push (*input, impulse (1024, 1.0f));
        tick();
        ASSERT_EQ (output->getNumReady(), 0);
        ASSERT_EQ (input->getNumReady(), 0);
    }

    EXPECT_EQ (repaints.count, 0);
    EXPECT_EQ (post().levels, held);

    // Unfreezing resumes from the newest audio: the window holds the last impulse.
    push (*output, impulse (n, impulseAmplitudeFor (n, -40.0)));
    analyzer->setFrozen (false);
    // Unfreezing asks for a repaint of its own, so the count is cleared after it and the one
    // counted below belongs to the tick.
    repaints.count = 0;
    tick();
    EXPECT_NEAR (post().targets[200], -40.0, 0.01);
    EXPECT_EQ (repaints.count, 1);
}

TEST_F (SpectrumAnalyzerTest, ResolutionChangeResetsBothSourcesEvenWhileFrozen)
{
    analyzer->setTiltIndex (0);
    const int n = analyzer->getFftSize();
    push (*output, impulse (n, impulseAmplitudeFor (n, -20.0)));
    push (*input, impulse (n, impulseAmplitudeFor (n, -20.0)));
    tick();
    // The level must have left the floor first, to about -52 dB after one tick, or finding it at
    // the floor below would prove no reset.
    ASSERT_GT (post().levels[200], -80.0f);

    analyzer->setFrozen (true);
    analyzer->setResolutionIndex (2);
    EXPECT_EQ (analyzer->getFftSize(), 16384);
    EXPECT_TRUE (analyzer->isTimerRunning());

    for (const auto* source : { &post(), &pre() })
    {
        EXPECT_FALSE (source->hasData);
        EXPECT_EQ ((int) source->windowLeft.size(), 16384);
        EXPECT_EQ ((int) source->binLevels.size(), 8192);
        for (size_t p = 0; p < (size_t) numPoints; ++p)
        {
            ASSERT_FLOAT_EQ (source->levels[p], -84.0f);
            ASSERT_FLOAT_EQ (source->peaks[p], -84.0f);
        }
    }

    // The traces stay at the floor until unfrozen.
    push (*output, impulse (16384, impulseAmplitudeFor (16384, -20.0)));
    tick (3);
    EXPECT_FLOAT_EQ (post().levels[200], -84.0f);

    analyzer->setFrozen (false);
    // The frozen ticks have already drained the previous block, so a new full window is pushed to
    // give the next tick something to show.
    push (*output, impulse (16384, impulseAmplitudeFor (16384, -20.0)));
    tick();
    EXPECT_NEAR (post().targets[200], -20.0, 0.01);

    // A stopped timer stays stopped across a change.
    analyzer->stopTimer();
    analyzer->setResolutionIndex (0);
    EXPECT_EQ (analyzer->getFftSize(), 4096);
    EXPECT_FALSE (analyzer->isTimerRunning());
}

TEST_F (SpectrumAnalyzerTest, MissingFifosLeaveTheirSourcesSilent)
{
    analyzer = std::make_unique<SpectrumAnalyzer> (nullptr, input.get(), 48000.0);
    auto& repaints = sarex::test::RepaintCounter::install (*analyzer);
    push (*input, impulse (8192, impulseAmplitudeFor (8192, -20.0)));
    // Thirty ticks outlast the 24 idle ones a source is held for, yet the pre source's hasData
    // stays true. The source without a FIFO does not even count idle ticks.
    tick (30);

    EXPECT_FALSE (post().hasData);
    EXPECT_EQ (post().idleTicks, 0);
    EXPECT_FLOAT_EQ (post().levels[200], -84.0f);
    EXPECT_TRUE (pre().hasData);
    EXPECT_GT (repaints.count, 0);
}

TEST_F (SpectrumAnalyzerTest, IdleCountRestartsWhenSamplesArrive)
{
    tick (3);
    // Idle ticks count from the start, before any audio has come. The 64 samples pushed next, far
    // fewer than a window, are enough to reset the count and set hasData.
    EXPECT_EQ (post().idleTicks, 3);
    push (*output, impulse (64, 1.0f));
    tick();
    EXPECT_EQ (post().idleTicks, 0);
    EXPECT_TRUE (post().hasData);
}

TEST_F (SpectrumAnalyzerTest, TimerTickAllocatesNothingAndTakesNoLock)
{
    for (int resolution : { 0, 1, 2 })
    {
        analyzer->setResolutionIndex (resolution);
        const int n = analyzer->getFftSize();
        const auto block = ravek::test::sine (440.0, 48000.0, n, 0.5f);
        push (*output, block);
        push (*input, block);

        // Counting starts here because changing the resolution, building the sine and pushing it
        // may allocate. The first of the three ticks takes in new samples and the other two find
        // none, so both situations are measured.
        sarex::test::AllocationCounter::Scope scope;
        tick (3);
        // Read before the expectation, whose failure message may itself allocate while the scope
        // is still open.
        const auto counted = scope.counted();
        EXPECT_TRUE (counted.isClean()) << "resolution " << resolution << ": " << counted.allocations
                                        << " allocations, " << counted.locks << " locks";
    }
}
