// The entrance animation with synthetic frame times.
#include "editor/IntroAnimation.h"
#include "kit/GlassPainters.h"

#include <gtest/gtest.h>

using ravek::ui::IntroAnimation;
using varlo4::glass::easeOut;

namespace
{
/** An armed animation after its first visible frame at t = 0. */
IntroAnimation started()
{
    IntroAnimation a;
    a.arm();
    // The first visible frame only sets the time base, so elapsed time is still 0 when the
    // animation is returned.
    EXPECT_TRUE (a.frame (0.0, true));
    return a;
}

void runFrames (IntroAnimation& a, double from, double to, double step)
{
    // Starts one step after from, which has already been played. The 1e-9 keeps the last frame
    // when the repeated additions land slightly above to.
    for (double t = from + step; t <= to + 1e-9; t += step)
        a.frame (t, true);
}
} // namespace

TEST (IntroAnimation, ArmedShowsTheStartPoseAndTheFirstFrameDoesNotAdvance)
{
    IntroAnimation a;
    EXPECT_EQ (a.getState(), IntroAnimation::finished);
    EXPECT_FALSE (a.frame (1.0, true));

    a.arm();
    EXPECT_EQ (a.getState(), IntroAnimation::armed);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ (a.progress (k), 0.0f);
        EXPECT_EQ (a.offset (k), 8.0f);
    }
    EXPECT_EQ (a.backgroundOpacity(), 0.0f);

    // Frame times are in seconds from an arbitrary origin: starting at 5.0 still gives 0 ms
    // elapsed.
    EXPECT_TRUE (a.frame (5.0, true));
    EXPECT_EQ (a.getState(), IntroAnimation::running);
    EXPECT_EQ (a.getElapsedMs(), 0.0f);
    EXPECT_EQ (a.progress (0), 0.0f);
    EXPECT_FLOAT_EQ (a.totalMs(), 520.0f);
}

TEST (IntroAnimation, ElementsStaggerByFortyMillisecondsAndTheBackgroundFadesLate)
{
    auto a = started();
    runFrames (a, 0.0, 0.120, 0.010);
    ASSERT_NEAR (a.getElapsedMs(), 120.0f, 1e-3f);

    // Element k starts 40 * k ms late and takes 280 ms, so at 120 ms element 1 has run for 80 ms.
    EXPECT_NEAR (a.progress (0), easeOut (120.0f / 280.0f), 1e-5f);
    EXPECT_NEAR (a.progress (1), easeOut (80.0f / 280.0f), 1e-5f);
    EXPECT_NEAR (a.progress (2), easeOut (40.0f / 280.0f), 1e-5f);
    EXPECT_NEAR (a.offset (0), (1.0f - easeOut (120.0f / 280.0f)) * 8.0f, 1e-5f);
    EXPECT_EQ (a.backgroundOpacity(), 0.0f); // fades from 156 ms

    runFrames (a, 0.120, 0.300, 0.010);
    // The fade starts at 156 ms and lasts the remaining 520 - 156 = 364 ms.
    EXPECT_NEAR (a.backgroundOpacity(), easeOut ((300.0f - 156.0f) / 364.0f), 1e-4f);
    EXPECT_EQ (a.progress (0), 1.0f);
}

TEST (IntroAnimation, StepsAreCappedAtFiftyMillisecondsAndNeverNegative)
{
    struct Case { double gapSeconds; float advancedMs; };
    for (const auto& c : { Case { 0.200, 50.0f }, Case { 0.016, 16.0f }, Case { -0.5, 0.0f }, Case { 0.050, 50.0f } })
    {
        auto a = started();
        // This frame advances the clock too, by the capped 50 ms, so the gap is measured from the
        // value read after it.
        a.frame (0.1, true);
        const float before = a.getElapsedMs();
        a.frame (0.1 + c.gapSeconds, true);
        EXPECT_NEAR (a.getElapsedMs() - before, c.advancedMs, 1e-3f) << c.gapSeconds;
    }
}

TEST (IntroAnimation, HiddenWindowKeepsThePoseAndResumesWithASixtiethOfASecond)
{
    auto a = started();
    a.frame (0.100, true);
    const float before = a.getElapsedMs();

    EXPECT_FALSE (a.frame (0.150, false));
    EXPECT_FALSE (a.frame (3.000, false));
    EXPECT_EQ (a.getElapsedMs(), before);

    // The 6 seconds since the last hidden frame are dropped: the step is 16.7 ms, not even the 50
    // ms cap.
    EXPECT_TRUE (a.frame (9.000, true));
    EXPECT_NEAR (a.getElapsedMs() - before, 1000.0f / 60.0f, 1e-3f);
}

TEST (IntroAnimation, EndsAtFiveHundredTwentyMillisecondsWithEveryElementInPlace)
{
    auto a = started();
    // The last element ends at 2 * 40 + 280 = 360 ms, but the background is still fading at 510.
    runFrames (a, 0.0, 0.510, 0.010);
    EXPECT_EQ (a.getState(), IntroAnimation::running); // the plate settled at 360 ms, the floor is 520
    EXPECT_EQ (a.progress (2), 1.0f);
    EXPECT_LT (a.backgroundOpacity(), 1.0f);

    a.frame (0.520, true);
    EXPECT_EQ (a.getState(), IntroAnimation::finished);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ (a.progress (k), 1.0f);
        EXPECT_EQ (a.offset (k), 0.0f);
    }
    EXPECT_EQ (a.backgroundOpacity(), 1.0f);
    EXPECT_FALSE (a.frame (0.6, true));
}
