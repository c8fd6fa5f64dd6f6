#pragma once

#include "dsp/BandFilterState.h"

#include <cstdint>

namespace ravek::dsp
{
/** The level detector of one dynamic band: a filter that isolates the band's region (band-pass for
    a Bell, low- or high-pass for the shelves) followed by a peak envelope follower with attack and
    release. Owned and run by the audio thread; nothing here allocates. */
struct DynamicDetector
{
    BandFilterState<float> sectionFloat;
    BandFilterState<double> sectionDouble;
    bool useDouble = false;     ///< rate > 50000 Hz
    float envelope = 0.0f;      ///< linear peak envelope of the filtered signal
    float attackCoeff = 1.0f;   ///< per-sample one-pole coefficient while the level rises
    float releaseCoeff = 1.0f;  ///< per-sample one-pole coefficient while it falls
    double sampleRate = 44100.0;
    bool designed = false;
    int32_t lastType = 0;
    double lastFreq = 1000.0;
    float lastQ = 0.707f;
    float lastAttackMs = -1.0f; ///< -1: not yet set
    float lastReleaseMs = -1.0f;

    /** Detector level that stands for silence, dB. */
    static constexpr float floorDb = -120.0f;

    /** New rate: section state and envelope cleared, default times (10 ms, 120 ms), filter undesigned. */
    void prepare (double newSampleRate) noexcept;

    /** Clears the section states and the envelope; coefficients and times stay. */
    void reset() noexcept;

    /** Envelope coefficients from the band's times; recomputed only when a time changed. */
    void setTimes (float attackMs, float releaseMs) noexcept;

    /** Redesigns the filter when not designed or when type, frequency or Q differ from the last
        design (so it follows a gliding band). type 1 is a low-pass, 2 a high-pass, others a
        band-pass. The section state stays across a redesign. */
    void design (int32_t type, float freq, float q) noexcept;

    /** Runs the filter and the envelope over a block, then flushes tiny section states. */
    void process (const float* block, int numSamples) noexcept;

    /** process for several detectors at once, each over its own input: the same results, with
        up to four detectors side by side in SIMD lanes (two in double precision). */
    static void processMany (DynamicDetector* const* detectors, const float* const* inputs, int count, int numSamples) noexcept;

    /** The envelope in dB, at least -120. A tiny or NaN envelope is reset to 0 and reads -120. */
    float getLevelDb() noexcept;

    /** The dynamic gain law: half a dB per dB over the threshold, in the direction of the range,
        stopping at the range; 0 at or below the threshold, and 0 for a threshold or range that is
        not finite. */
    static float targetGainDb (float levelDb, float thresholdDb, float rangeDb) noexcept;
};
} // namespace ravek::dsp
