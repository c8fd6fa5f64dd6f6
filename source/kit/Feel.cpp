/*
 * Turns wheel movement into whole steps, and steps, snaps and clamps control values.
 * WheelAccumulator carries leftover smooth travel from event to event, while the value functions
 * keep no state. The step modes share nextStepIndex, so a value between steps first lands on the
 * neighbouring step.
 */
#include "kit/Feel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace varlo4::ui
{
namespace
{
constexpr float smoothStepTravel = 0.06f;  // smooth-wheel travel per step
constexpr float notchTravel = 0.42f;       // travel of one notch of a notched wheel
constexpr juce::int64 wheelPauseMs = 500;  // a longer pause drops the smooth remainder
constexpr double onStepTolerance = 0.001;  // fraction of a step that still counts as on it
constexpr double smallestRatioValue = 1.0e-6;
} // namespace

int WheelAccumulator::consume (const juce::MouseWheelDetails& wheel, juce::int64 eventTimeMs)
{
    // The axis with the larger movement counts, with horizontal travel negated.
    auto d = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;
    if (wheel.isReversed)
        d = -d;

    if (d == 0.0f || ! std::isfinite (d))
        return 0;

    if (eventTimeMs - lastEventMs > wheelPauseMs)
        remainder = 0.0f;

    lastEventMs = eventTimeMs;

    if (wheel.isSmooth)
    {
        if (remainder != 0.0f && (remainder < 0.0f) != (d < 0.0f))
            remainder = 0.0f; // reversal

        const auto travel = d + remainder;
        const auto steps = (int) (travel / smoothStepTravel); // truncates toward zero
        // Travel of 0.15 gives 2 steps and carries 0.03 into the next event.
        remainder = travel - (float) steps * smoothStepTravel;
        return steps;
    }

    remainder = 0.0f;
    // A movement below one notch still gives one step; 1.0 / 0.42 rounds to 2.
    const auto notches = juce::jmax (1, (int) std::round (std::abs (d) / notchTravel));
    return d < 0.0f ? -notches : notches;
}

namespace feel
{
double snapValue (double value, double snapStep, double tolerance, double defaultValue, double defaultDistance)
{
    // Written as a negation so that a NaN step also leaves the value alone.
    if (! (snapStep > 0.0))
        return value;

    // The default is tried before the grid, so it can be reached even when it lies off the grid.
    if (defaultDistance > 0.0 && std::abs (value - defaultValue) <= defaultDistance)
        return defaultValue;

    const auto gridValue = std::round (value / snapStep) * snapStep;
    return std::abs (value - gridValue) <= tolerance ? gridValue : value;
}

double nextStepIndex (double x, int direction)
{
    const auto nearest = std::round (x);

    // Upwards, 2.9995 counts as being on 3 and goes to 4, where rounding up alone would barely
    // move it; 2.5 goes to 3.
    if (std::abs (x - nearest) < onStepTolerance)
        return nearest + direction;

    return direction > 0 ? std::ceil (x) : std::floor (x);
}

double stepProportion (double proportion, int direction, double step)
{
    return juce::jlimit (0.0, 1.0, nextStepIndex (proportion / step, direction) * step);
}

double stepValue (double value, int direction, const Feel& feel, bool fine, double boundA, double boundB)
{
    const auto lo = juce::jmin (boundA, boundB);
    const auto hi = juce::jmax (boundA, boundB);
    const auto s = fine ? feel.fineStep : feel.coarseStep;
    auto result = value;

    if (feel.stepMode == Feel::gridSteps)
    {
        if (s > 0.0)
            result = nextStepIndex ((value - feel.origin) / s, direction) * s + feel.origin;
    }
    else if (feel.stepMode == Feel::ratioSteps)
    {
        if (s > 1.0)
        {
            const auto o = feel.origin > 0.0 ? feel.origin : 1.0;
            // The index counts factors of s from the origin: origin 100, s 2 and value 400 give 2,
            // so one step up is 800. The lower bound keeps the logarithm finite for zero or
            // negative values.
            const auto k = nextStepIndex (std::log (juce::jmax (value, smallestRatioValue) / o) / std::log (s), direction);
            result = o * std::pow (s, k);
        }
    }
    else if (feel.stepMode == Feel::fractionSteps)
    {
        // From 50 in 0 to 200 with s 0.1, proportion 0.25 steps up to 0.3, giving 60.
        if (s > 0.0 && lo < hi)
            result = lo + (hi - lo) * stepProportion ((value - lo) / (hi - lo), direction, s);
    }

    if (std::isnan (result))
        result = value; // an unusable feel or value never turns the control into NaN

    return juce::jlimit (lo, hi, result);
}

DragModifiers getDragModifiers()
{
    // The host is looked up on the first call only.
    static const DragModifiers modifiers = []
    {
        // Pro Tools claims Ctrl-click for its own automation, so the kit moves reset to Alt there.
        if (juce::PluginHostType().isProTools())
            return DragModifiers { juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier };

        return DragModifiers { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier };
    }();

    return modifiers;
}
} // namespace feel
} // namespace varlo4::ui
