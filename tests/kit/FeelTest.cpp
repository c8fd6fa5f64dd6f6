/*
 * Checks the arithmetic that turns steps, snapping and mouse wheel motion into new control values.
 * Small builders make a Feel or a wheel event with the fields a case cares about, and the
 * table-driven tests pass them to the free functions in feel and compare the results. The stepping
 * and snapping checks get everything they need as arguments, whereas a WheelAccumulator carries
 * leftover travel from one call to the next, so its tests start from a new object. Times are
 * passed in as plain millisecond numbers, so pauses are tested without waiting.
 */
#include "kit/Feel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace varlo4::ui;

namespace
{
Feel gridFeel (double coarse, double fine, double origin)
{
    Feel f;
    f.stepMode = Feel::gridSteps;
    f.coarseStep = coarse;
    f.fineStep = fine;
    f.origin = origin;
    return f;
}

// Coarse and fine get the same ratio, so the fine flag makes no difference to a Feel built here.
Feel ratioFeel (double ratio, double origin)
{
    Feel f;
    f.stepMode = Feel::ratioSteps;
    f.coarseStep = ratio;
    f.fineStep = ratio;
    f.origin = origin;
    return f;
}

// The fine step is a fifth of the coarse one, the same proportion as the defaults 0.05 and 0.01.
// Over a range of 0 to 10, a coarse step of 0.05 therefore moves by 0.5 and a fine step by 0.1.
Feel fractionFeel (double coarse)
{
    Feel f;
    f.stepMode = Feel::fractionSteps;
    f.coarseStep = coarse;
    f.fineStep = coarse / 5.0;
    return f;
}

// The smooth flag selects the path that adds up travel. The braces zero the remaining fields, so
// there is no horizontal motion and no reversal to account for.
juce::MouseWheelDetails smooth (float deltaY)
{
    juce::MouseWheelDetails w {};
    w.deltaY = deltaY;
    w.isSmooth = true;
    return w;
}

// The smooth flag stays false from the empty braces, which selects click counting instead of
// accumulated travel.
juce::MouseWheelDetails notched (float deltaY, float deltaX = 0.0f, bool reversed = false)
{
    juce::MouseWheelDetails w {};
    w.deltaX = deltaX;
    w.deltaY = deltaY;
    w.isReversed = reversed;
    return w;
}
} // namespace

TEST (Feel, NewFeelHasTheSliderDefaults)
{
    const Feel f;
    // Mode 0 is the fraction mode: tests that set nothing but coarseStep get steps that are a
    // share of the range.
    EXPECT_EQ (f.stepMode, 0);
    EXPECT_DOUBLE_EQ (f.coarseStep, 0.05);
    EXPECT_DOUBLE_EQ (f.fineStep, 0.01);
    EXPECT_DOUBLE_EQ (f.fineDragFactor, 0.1);
    EXPECT_DOUBLE_EQ (f.snapStep, 0.0);
    EXPECT_DOUBLE_EQ (f.snapTolerance, 0.15);
    EXPECT_DOUBLE_EQ (f.defaultSnapDistance, 0.0);
    EXPECT_TRUE (f.hasResetValue);
    EXPECT_DOUBLE_EQ (f.resetValue, 0.0);
}

// Here x is a position counted in steps, not a control value. The small tolerance keeps rounding
// residue from costing a step: a value meant to be 3 but stored as 2.9995 has to go up to 4, not
// crawl to 3.
TEST (Feel, NextStepIndexMovesFromAStepByOneAndFromBetweenStepsToTheNeighbour)
{
    struct Case { double x; int direction; double expected; };
    const Case cases[] = {
        { 2.0, 1, 3.0 },    { 2.0, -1, 1.0 },
        { 2.4, 1, 3.0 },    { 2.4, -1, 2.0 },
        { 2.9995, 1, 4.0 }, { 2.9995, -1, 2.0 }, // within 0.001 of 3 counts as on it
        { 2.998, 1, 3.0 },                        // 0.002 away does not
        { -1.5, 1, -1.0 },  { -1.5, -1, -2.0 },
        { 0.0, 0, 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (feel::nextStepIndex (c.x, c.direction), c.expected) << "x " << c.x << " direction " << c.direction;
}

TEST (Feel, StepValueFollowsGridRatioAndFractionRules)
{
    // The twelfth root of 2, about 1.0595, so twelve steps up double the value.
    const auto semitone = std::pow (2.0, 1.0 / 12.0);

    struct Case
    {
        const char* name;
        Feel feel;
        double value;
        int direction;
        bool fine;
        // The two ends of the range, accepted in either order.
        double a, b;
        double expected;
    };

    // Grid and ratio cases go from value to step index and back. With step 1 and origin 0.5, the
    // value 1.5 is index 1, the next index is 2, and 0.5 + 2 gives 2.5. With ratio 2 and origin 1,
    // the value 3 lies at log2 (3), about 1.58, so up is index 2 and the result 4. A step size
    // that cannot define a scale, such as grid step 0 or ratio 1, leaves the value as it was.
    const Case cases[] = {
        { "grid up from a step", gridFeel (1, 0.1, 0), 2.0, 1, false, -10, 10, 3.0 },
        { "grid up from between", gridFeel (1, 0.1, 0), 2.4, 1, false, -10, 10, 3.0 },
        { "grid down from between", gridFeel (1, 0.1, 0), 2.4, -1, false, -10, 10, 2.0 },
        { "grid up from almost a step", gridFeel (1, 0.1, 0), 2.9995, 1, false, -10, 10, 4.0 },
        { "grid with origin", gridFeel (1, 0.1, 0.5), 1.5, 1, false, -10, 10, 2.5 },
        { "grid fine step", gridFeel (1, 0.1, 0), 2.0, 1, true, -10, 10, 2.1 },
        { "grid clamps to the top", gridFeel (1, 0.1, 0), 10.0, 1, false, -10, 10, 10.0 },
        { "grid bounds in either order", gridFeel (1, 0.1, 0), -10.0, -1, false, 10, -10, -10.0 },
        { "grid step 0 leaves the value", gridFeel (0, 0, 0), 2.4, 1, false, -10, 10, 2.4 },
        { "semitone up from 440", ratioFeel (semitone, 440), 440.0, 1, false, 20, 20000, 466.1637615 },
        { "semitone down from 440", ratioFeel (semitone, 440), 440.0, -1, false, 20, 20000, 415.3046976 },
        { "octave ratio from between", ratioFeel (2, 1), 3.0, 1, false, 1, 100, 4.0 },
        { "ratio origin 0 counts as 1", ratioFeel (2, 0), 3.0, -1, false, 1, 100, 2.0 },
        { "ratio not above 1 leaves the value", ratioFeel (1, 440), 500.0, 1, false, 20, 20000, 500.0 },
        { "ratio clamps to the bottom", ratioFeel (2, 1), 1.0, -1, false, 1, 100, 1.0 },
        { "fraction step of the range", fractionFeel (0.05), 5.0, 1, false, 0, 10, 5.5 },
        { "fraction fine step", fractionFeel (0.05), 5.0, -1, true, 0, 10, 4.9 },
        { "fraction reversed bounds", fractionFeel (0.05), 5.0, 1, false, 10, 0, 5.5 },
        { "fraction with an empty range", fractionFeel (0.05), 5.0, 1, false, 5, 5, 5.0 },
        { "fraction clamps into the range", fractionFeel (0.05), 9.9, 1, false, 0, 10, 10.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (feel::stepValue (c.value, c.direction, c.feel, c.fine, c.a, c.b), c.expected, 1.0e-6) << c.name;
}

// Feeds the result back in, so a step that lands on the grid must count as on it the next time: 2
// to 3, then 3 to 4.
TEST (Feel, TwoGridStepsUpFromTwoGiveFour)
{
    const auto f = gridFeel (1, 0.1, 0);
    auto v = 2.0;
    for (int i = 0; i < 2; ++i)
        v = feel::stepValue (v, 1, f, false, -10, 10);
    EXPECT_DOUBLE_EQ (v, 4.0);
}

TEST (Feel, UnknownStepModeLeavesTheValueButStillClamps)
{
    Feel f;
    // The clamp does not depend on the mode: 3 comes back untouched, yet 12 is still pulled down
    // to 10.
    f.stepMode = 7;
    EXPECT_DOUBLE_EQ (feel::stepValue (3.0, 1, f, false, 0, 10), 3.0);
    EXPECT_DOUBLE_EQ (feel::stepValue (12.0, 1, f, false, 0, 10), 10.0);
}

// The tolerance is in the value's own units, not a share of the step. 2.1 is 0.1 from 2.0 and
// snaps within 0.15, although 0.15 of the 0.5 step would be just 0.075; 2.2 is 0.2 away and stays.
TEST (Feel, SnapValueSnapsToGridWithinToleranceAndToDefaultFirst)
{
    struct Case { const char* name; double value, step, tolerance, defaultValue, defaultDistance, expected; };
    // The value 0.8 is 0.2 from 1.0, too far for the grid but inside the default distance of 0.25.
    // With that distance at 0, the value 0.9 still becomes 1.0, because the grid has a line there.
    const Case cases[] = {
        { "step 0 never snaps, not even to the default", 0.98, 0.0, 0.15, 1.0, 0.5, 0.98 },
        { "near a grid value", 2.1, 0.5, 0.15, 0.0, 0.0, 2.0 },
        { "near a negative grid value", -2.1, 0.5, 0.15, 0.0, 0.0, -2.0 },
        { "too far from the grid", 2.2, 0.5, 0.15, 0.0, 0.0, 2.2 },
        { "default wins within its distance", 0.8, 0.5, 0.15, 1.0, 0.25, 1.0 },
        { "default distance 0 is off", 0.9, 0.5, 0.15, 1.0, 0.0, 1.0 },
        { "outside the default distance the grid applies", 1.6, 0.5, 0.15, 1.0, 0.25, 1.5 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (feel::snapValue (c.value, c.step, c.tolerance, c.defaultValue, c.defaultDistance), c.expected) << c.name;
}

TEST (WheelAccumulator, SmoothTravelAccumulatesIntoSteps)
{
    WheelAccumulator w;
    EXPECT_EQ (w.consume (smooth (0.05f), 1000), 0);
    // The two events add up to 0.10 of travel; one step uses 0.06 of it and 0.04 stays for the
    // next event.
    EXPECT_EQ (w.consume (smooth (0.05f), 1010), 1);
    EXPECT_NEAR (w.remainder, 0.04f, 1.0e-6f);

    EXPECT_EQ (w.consume (smooth (0.2f), 1020), 4); // 0.24 / 0.06
    EXPECT_NEAR (w.remainder, 0.0f, 1.0e-5f);
}

TEST (WheelAccumulator, ReversalAndPauseDropTheRemainder)
{
    struct Case { const char* name; float first; float second; juce::int64 gapMs; int secondSteps; float remainderAfter; };
    const Case cases[] = {
        { "same direction keeps it", 0.05f, 0.05f, 100, 1, 0.04f },
        { "a reversal drops it", 0.05f, -0.05f, 100, 0, -0.05f },
        { "a pause over 500 ms drops it", 0.05f, 0.05f, 501, 0, 0.05f },
        { "a pause of exactly 500 ms keeps it", 0.05f, 0.05f, 500, 1, 0.04f },
    };

    for (const auto& c : cases)
    {
        WheelAccumulator w;
        ASSERT_EQ (w.consume (smooth (c.first), 5000), 0) << c.name;
        EXPECT_EQ (w.consume (smooth (c.second), 5000 + c.gapMs), c.secondSteps) << c.name;
        EXPECT_NEAR (w.remainder, c.remainderAfter, 1.0e-6f) << c.name;
    }
}

TEST (WheelAccumulator, NotchedWheelCountsClicksAtLeastOne)
{
    struct Case { const char* name; juce::MouseWheelDetails wheel; int expected; };
    const Case cases[] = {
        { "small click", notched (0.2f), 1 },
        { "large click", notched (0.9f), 2 },
        { "downward", notched (-0.9f), -2 },
        { "reversed wheel", notched (0.42f, 0.0f, true), -1 },
        { "horizontal, right is negative", notched (0.0f, 0.5f), -1 },
        { "no motion", notched (0.0f), 0 },
    };

    for (const auto& c : cases)
    {
        WheelAccumulator w;
        // Leaves some smooth travel behind on purpose, so the check below shows that a counted
        // click clears it. The row without motion makes no claim about the remainder.
        w.remainder = 0.03f;
        EXPECT_EQ (w.consume (c.wheel, 2000), c.expected) << c.name;
        if (c.expected != 0)
        {
            EXPECT_EQ (w.remainder, 0.0f) << c.name;
        }
    }
}

TEST (Feel, DragModifiersOutsideProToolsAreShiftAndCtrl)
{
    const auto m = feel::getDragModifiers();
    EXPECT_EQ (m.fine, juce::ModifierKeys::shiftModifier);
    // In JUCE the ctrl and command flags differ on macOS and are the same elsewhere, so this pins
    // the reset modifier to the real ctrl key.
    EXPECT_EQ (m.reset, juce::ModifierKeys::ctrlModifier);
}
