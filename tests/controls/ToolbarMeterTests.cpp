/*
 * Feeds ToolbarMeter peak and RMS readings one tick at a time and checks the dB levels it keeps.
 * Peak and RMS each close a share of the gap to the reading, a larger one when rising than when
 * falling. The hold follows the peak upwards, waits 30 ticks and then sinks 0.8 dB per tick, while
 * differsFrom decides whether given shown levels are out of date. The tests call tick and set the
 * fields directly, so no timer or painting is involved.
 */
#include <gtest/gtest.h>

#include "controls/ToolbarMeter.h"

#include <cmath>
#include <limits>

using ravek::ui::ToolbarMeter;

TEST (ToolbarMeter, LevelsCloseTheirShareOfTheGapPerTick)
{
    struct Case
    {
        const char* what;
        float start, reading, expectedPeak, expectedRms;
    };
    // Over a gap of 40 dB, rising takes the peak to -60 + 34 = -26 and the RMS to -40. Falling
    // takes them to -28.8 and -25.6.
    const Case cases[] = {
        { "rising", -60.0f, -20.0f, -60.0f + 40.0f * 0.85f, -60.0f + 40.0f * 0.5f },
        { "falling", -20.0f, -60.0f, -20.0f - 40.0f * 0.22f, -20.0f - 40.0f * 0.14f },
        { "steady", -30.0f, -30.0f, -30.0f, -30.0f },
    };

    for (const auto& c : cases)
    {
        ToolbarMeter meter;
        meter.peakDb = meter.rmsDb = c.start;
        meter.tick (c.reading, c.reading);
        EXPECT_FLOAT_EQ (meter.peakDb, c.expectedPeak) << c.what;
        EXPECT_FLOAT_EQ (meter.rmsDb, c.expectedRms) << c.what;
    }
}

TEST (ToolbarMeter, HoldStaysThirtyTicksThenFallsNeverBelowThePeak)
{
    ToolbarMeter meter;
    meter.tick (0.0f, -10.0f); // one loud block
    const auto held = meter.peakDb;
    // A new meter starts at -100 dB, so one reading of 0 dB lifts the peak to -15.
    EXPECT_FLOAT_EQ (held, -100.0f + 100.0f * 0.85f);
    EXPECT_FLOAT_EQ (meter.holdDb, held);
    EXPECT_EQ (meter.holdTicks, 30);

    // These 30 quiet ticks use up the wait without moving the hold; the tick after them is the
    // first to lower it, from -15 to -15.8.
    for (int tick = 0; tick < 30; ++tick)
    {
        meter.tick (-100.0f, -100.0f);
        EXPECT_FLOAT_EQ (meter.holdDb, held) << "tick " << tick;
    }

    EXPECT_EQ (meter.holdTicks, 0);
    meter.tick (-100.0f, -100.0f);
    EXPECT_FLOAT_EQ (meter.holdDb, held - 0.8f);

    // The remaining fall of about 84 dB takes some 106 ticks at 0.8 dB each, so 400 ticks also
    // cover the time at the floor.
    for (int tick = 0; tick < 400; ++tick)
    {
        const auto before = meter.holdDb;
        meter.tick (-100.0f, -100.0f);
        EXPECT_GE (meter.holdDb, meter.peakDb);
        EXPECT_LE (meter.holdDb, before);
    }
}

TEST (ToolbarMeter, PeakAboveTheHoldRaisesItAndRestartsTheWait)
{
    ToolbarMeter meter;
    meter.holdDb = -30.0f;
    meter.holdTicks = 3;
    meter.peakDb = -40.0f;
    // The peak rises by 0.85 * 30 = 25.5 dB to -14.5, which is above the hold of -30.
    meter.tick (-10.0f, -20.0f);
    EXPECT_FLOAT_EQ (meter.holdDb, meter.peakDb);
    EXPECT_EQ (meter.holdTicks, 30);
}

TEST (ToolbarMeter, SilenceSettlesAtTheFloorAndStopsAskingForRepaints)
{
    ToolbarMeter meter;
    meter.tick (-3.0f, -12.0f);

    int repaints = 0;
    int lastRepaint = -1;
    float shownPeak = -100.0f, shownRms = -100.0f, shownHold = -100.0f;
    for (int tick = 0; tick < 2000; ++tick)
    {
        meter.tick (-100.0f, -100.0f);
        if (meter.differsFrom (shownPeak, shownRms, shownHold))
        {
            ++repaints;
            lastRepaint = tick;
        }
        // Updated on every tick, so each comparison covers the change of a single tick.
        shownPeak = meter.peakDb;
        shownRms = meter.rmsDb;
        shownHold = meter.holdDb;
    }

    EXPECT_NEAR (meter.peakDb, -100.0f, 1e-3f);
    EXPECT_NEAR (meter.rmsDb, -100.0f, 1e-3f);
    EXPECT_NEAR (meter.holdDb, -100.0f, 1e-3f);
    EXPECT_GT (repaints, 0);
    EXPECT_LT (lastRepaint, 500) << "repaints stop once the levels have settled";
}

TEST (ToolbarMeter, NonFiniteReadingsAreSkipped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    for (const float bad : { nan, inf, -inf })
    {
        ToolbarMeter meter;
        meter.tick (-20.0f, -30.0f);
        const auto peak = meter.peakDb, rms = meter.rmsDb, hold = meter.holdDb;

        // One NaN let into a level would stay there, as each new level is computed from the old
        // one. The finite reading afterwards shows that none got in.
        meter.tick (bad, bad);
        EXPECT_FLOAT_EQ (meter.peakDb, peak);
        EXPECT_FLOAT_EQ (meter.rmsDb, rms);
        EXPECT_FLOAT_EQ (meter.holdDb, hold);

        meter.tick (-20.0f, -30.0f);
        EXPECT_TRUE (std::isfinite (meter.peakDb) && std::isfinite (meter.rmsDb) && std::isfinite (meter.holdDb));
    }
}

TEST (ToolbarMeter, RepaintOnlyForMovesAboveTwentiethOfADecibel)
{
    ToolbarMeter meter;
    meter.peakDb = -20.0f;
    meter.rmsDb = -30.0f;
    meter.holdDb = -10.0f;

    // The threshold is 0.05 dB: a difference of 0.04 is ignored and one of 0.06 counts.
    EXPECT_FALSE (meter.differsFrom (-20.04f, -30.0f, -10.0f));
    EXPECT_TRUE (meter.differsFrom (-20.06f, -30.0f, -10.0f));
    EXPECT_TRUE (meter.differsFrom (-20.0f, -29.9f, -10.0f));
    EXPECT_TRUE (meter.differsFrom (-20.0f, -30.0f, -10.1f));
    // A shown value of NaN must count as different, although a plain greater-than comparison with
    // NaN is false.
    EXPECT_TRUE (meter.differsFrom (std::numeric_limits<float>::quiet_NaN(), -30.0f, -10.0f));
}
