#pragma once

#include "dsp/BandFilterState.h"
#include "dsp/BandSection.h"

#include <cstdint>

namespace ravek::dsp
{
/** The filter of one band on one channel side: up to eight sections in a current and a previous
    slot, in single and in double precision.

    A type or slope change crossfades over 15 ms from the previous chain to a freshly designed one;
    a frequency, gain or Q change redesigns the current chain in place, and for a ramp-eligible
    (dynamic) band also interpolates the coefficients across the next block. Single precision is
    used below 50000 Hz until a design has a pole on or outside the unit circle in single precision;
    double precision above 50000 Hz or after that promotion, until the next prepare.

    Audio thread only (the band engine owns it); nothing allocates. The fields are public so that
    the engine can set `skip` and tests can see the state; change the rest through the functions. */
class BandCascade
{
public:
    /** Crossfade length of a structural change, seconds. */
    static constexpr double crossfadeSeconds = 0.015;

    /** Above this sample rate, Hz, the cascade runs in double precision. */
    static constexpr double doublePrecisionAbove = 50000.0;

    /** The current and the previous single-precision slot. */
    SectionChain<float> floatChains[2];
    /** Coefficients a single-precision ramp starts from. */
    BandFilterState<float> floatRampStart[SectionChain<float>::maxSections];
    /** The two slots in double precision. */
    SectionChain<double> doubleChains[2];
    /** Coefficients a double-precision ramp starts from. */
    BandFilterState<double> doubleRampStart[SectionChain<double>::maxSections];
    /** Run the double slots. */
    bool useDouble = false;
    /** The next block interpolates from the ramp start to the current slot. */
    bool rampActive = false;
    /** Index (0 or 1) of the current slot; the other is the previous one. */
    int32_t current = 0;
    /** 0..1 progress from the previous slot to the current one; 1 = done. */
    float crossfade = 1.0f;
    /** Per-sample crossfade increment, 1 / max (0.015 x sampleRate, 1). */
    float crossfadeStep = 1.0f;
    /** Hz. */
    double sampleRate = 44100.0;
    /** The cascade is not used: process does nothing. Set and cleared by the engine. */
    bool skip = true;
    /** The slots hold a design. */
    bool designed = false;
    /** The inputs of the last design. */
    int32_t lastType = 0;
    double lastFreq = 1000.0;
    float lastGain = 0.0f;
    float lastQ = 0.707f;
    int32_t lastSlope = 0;
    /** The angle of the last Bell or shelf design in each precision (see DesignAngleCache). */
    mutable DesignAngleCache<float> floatAngle;
    mutable DesignAngleCache<double> doubleAngle;

    /** Fills a chain at this cascade's rate: count from type and slope, each section designed and
        divided by its a0 (an a0 of 0 or a non-finite design gives an all-zero section). The chain's
        states are not touched. */
    void designFloat (SectionChain<float>& chain, int type, double freq, float gainDb, float q, int slopeIndex) const noexcept;

    /** designFloat in double precision. */
    void designDouble (SectionChain<double>& chain, int type, double freq, float gainDb, float q, int slopeIndex) const noexcept;

    /** New rate (44100 when not positive), precision from the rate, fresh identity slots, nothing
        designed. Keeps `skip` and the last inputs. */
    void prepare (double newSampleRate) noexcept;

    /** Silences every section state and ends any crossfade or ramp; coefficients and `designed` stay. */
    void clear() noexcept;

    /** The next update designs in place with no crossfade and no ramp (a band fading in from silence). */
    void markUndesigned() noexcept;

    /** Redesigns when any input differs from the last design (exact comparison); once per sub-block.
        A type or slope change of a designed cascade starts a 15 ms crossfade (a further one during a
        crossfade designs into the slot fading out and restarts from 0); any other change redesigns
        in place and, when rampEligible and no crossfade runs, ramps the coefficients over the next
        block. Then checks the single-precision design and promotes the cascade to double precision
        when a section has a pole on or outside the unit circle. */
    void update (int type, double freq, float gainDb, float q, int slopeIndex, bool rampEligible) noexcept;

    /** Filters samples in place (ramp, crossfade or plain chain) and mixes the result with the dry
        input by the band fade, linear from fadeFrom to fadeTo across the block (both >= 1: wet only).
        Afterwards every state that ran is set to 0 when its square is not above 1e-30. Nothing when
        `skip` or numSamples < 1. */
    void process (float* samples, int numSamples, float fadeFrom, float fadeTo) noexcept;

    /** The single-precision coefficient ramp over one block (see process); ends the ramp. */
    void processRampFloat (float* samples, int numSamples, float fadeFrom, float fadeTo) noexcept;

    /** The double-precision coefficient ramp over one block; ends the ramp. */
    void processRampDouble (float* samples, int numSamples, float fadeFrom, float fadeTo) noexcept;

private:
    template <typename T>
    SectionChain<T>* chainsIn() noexcept;

    template <typename T>
    BandFilterState<T>* rampStartIn() noexcept;

    template <typename T>
    void designIn (SectionChain<T>& chain, int type, double freq, float gainDb, float q, int slopeIndex) const noexcept;

    template <typename T>
    void redesignIn (bool structural, bool ramp) noexcept;

    template <typename T>
    void processIn (float* samples, int numSamples, float fadeFrom, float fadeTo) noexcept;

    template <typename T, bool faded>
    void processChainsWith (float* samples, int numSamples, float fadeFrom, float fadeTo) noexcept;

    template <typename T>
    void processRampIn (float* samples, int numSamples, float fadeFrom, float fadeTo) noexcept;

    template <typename T, bool faded>
    void processRampWith (float* samples, int numSamples, float fadeFrom, float fadeTo) noexcept;

    bool floatDesignNeedsDouble() const noexcept;
    void promoteToDouble() noexcept;
};
} // namespace ravek::dsp
