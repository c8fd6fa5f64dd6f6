/*
 * Moves the meter's peak, RMS and held levels one tick towards the latest readings, and compares
 * them with the levels last drawn.
 */
#include "controls/ToolbarMeter.h"

#include <algorithm>
#include <cmath>

namespace ravek::ui
{
namespace
{
    void approach (float& level, float reading, float rise, float fall) noexcept
    {
        if (std::isfinite (reading))
            level += (reading - level) * (reading > level ? rise : fall);
    }

    // The negated test makes a NaN on either side count as moved, where a plain > would hide it.
    bool movedBeyond (float a, float b, float threshold) noexcept { return ! (std::abs (a - b) <= threshold); }
} // namespace

void ToolbarMeter::tick (float peakReading, float rmsReading) noexcept
{
    approach (peakDb, peakReading, peakRise, peakFall);
    approach (rmsDb, rmsReading, rmsRise, rmsFall);

    // An equal peak restarts the hold count too, not just a higher one.
    if (peakDb >= holdDb)
    {
        holdDb = peakDb;
        holdTicks = holdTicksAtPeak;
    }
    else if (holdTicks > 0)
    {
        --holdTicks;
    }
    else
    {
        holdDb = std::max (holdDb - holdFallDb, peakDb);
    }
}

bool ToolbarMeter::differsFrom (float shownPeakDb, float shownRmsDb, float shownHoldDb) const noexcept
{
    return movedBeyond (peakDb, shownPeakDb, repaintThresholdDb) || movedBeyond (rmsDb, shownRmsDb, repaintThresholdDb)
        || movedBeyond (holdDb, shownHoldDb, repaintThresholdDb);
}
} // namespace ravek::ui
