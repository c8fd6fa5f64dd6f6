#pragma once

namespace ravek::ui
{
/** The output meter's ballistics, stepped once per toolbar tick (33 ms): the peak closes 85 % of the gap
    when rising and 22 % when falling, the RMS 50 % and 14 %; the held peak stays 30 ticks, then falls
    0.8 dB a tick but never below the peak. All levels in dB. */
struct ToolbarMeter
{
    static constexpr float peakRise = 0.85f, peakFall = 0.22f;
    static constexpr float rmsRise = 0.5f, rmsFall = 0.14f;
    static constexpr int holdTicksAtPeak = 30;
    static constexpr float holdFallDb = 0.8f;
    static constexpr float floorDb = -100.0f;

    /** A level moves more than this before the trim is repainted. */
    static constexpr float repaintThresholdDb = 0.05f;

    float peakDb = floorDb, rmsDb = floorDb, holdDb = floorDb;
    int holdTicks = 0;

    /** One tick with the audio thread's latest peak and RMS. A non-finite reading is skipped, so one bad
        block cannot leave the meter at NaN for good. */
    void tick (float peakReading, float rmsReading) noexcept;

    /** True when any of the three levels differs from the shown ones by more than the threshold. */
    bool differsFrom (float shownPeakDb, float shownRmsDb, float shownHoldDb) const noexcept;
};
} // namespace ravek::ui
