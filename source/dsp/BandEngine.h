#pragma once

#include "dsp/BandCascade.h"
#include "dsp/BandSettings.h"
#include "dsp/BandState.h"
#include "dsp/DynamicDetector.h"
#include "dsp/MonoMaker.h"
#include "dsp/StereoCascadeRunner.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

namespace ravek::dsp
{
/** Samples per sub-block: control values (glides, fades, detector gains, designs) move once per
    sub-block, audio per sample. */
inline constexpr int subBlockSize = 32;

/** The 24-band equaliser and dynamic equaliser.

    The audio path writes `settings` and `engineSettings` at every chunk, then calls process. In each
    32-sample sub-block every band moves toward its settings (15 ms fades, 20 ms glides), the
    dynamic detectors run, the coefficients are updated, the auto gain is estimated, and the signal
    is filtered in a fixed order: per-channel bands, mid/side encoding, mid and side bands, the mono
    maker, decoding.

    Everything runs on the audio thread except the reads of `dynamicGainDb` and `autoGainDb`, which
    are written with relaxed stores after every sub-block and may be read from any thread. */
class BandEngine
{
public:
    BandEngine() noexcept;

    /** New rate (44100 when not positive) and channel count (clamped to 1..2); settings, states,
        filters, detectors and the mono maker back to their defaults; the next process snaps. */
    void prepare (double newSampleRate, int numChannels) noexcept;

    /** Clears all filter and detector memory; settings, states, fades, glides and coefficients stay. */
    void reset() noexcept;

    /** States from settings at once (no fades), all coefficients, mono maker and auto gain. */
    void recomputeAllBands() noexcept;

    /** Filters main in place, one call per chunk; sideChain (optional) feeds "External" detectors. */
    void process (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sideChain) noexcept;

    /** Copies a band's settings into its state (gain 0 while off, dynamic gain 0). */
    void applySettings (int band) noexcept;

    /** Clears the band's two cascades and its detector's state and envelope. */
    void resetBand (int band) noexcept;

    /** The band's fade and glide step for a sub-block of numSamples. */
    void updateBand (int band, int numSamples) noexcept;

    /** Effective gain and Q, cascade selection and cascade update of a band. */
    void updateBandCoefficients (int band) noexcept;

    /** Detector, gain law and smoothing of a band; block null (or numSamples 0) releases its gain to 0. */
    void updateDynamicGain (int band, const float* block, int numSamples) noexcept;

    /** Auto-gain estimate in dB (0 while auto gain is off). */
    float computeAutoGain() const noexcept;

    /** True when the mono maker should sound: on, a positive cutoff and a stereo signal. */
    bool isMonoMakerEnabled() const noexcept;

    //==============================================================================
    double sampleRate = 44100.0;
    int32_t channels = 2;
    float smoothingCoeff = 1.0f; ///< per sub-block, 1 - exp (-32 / (0.02 x sampleRate))
    float fadeStep = 1.0f;       ///< per sample, 15 ms from 0 to 1
    bool firstBlock = true;      ///< the next sub-block snaps everything to the settings
    float propQAmount = 0.0f;    ///< smoothed proportional-Q switch, 0..1
    BandSettings settings[maxBands];
    BandState states[maxBands];
    BandCascade cascades[maxBands][2]; ///< [0] left, mid or mono; [1] right or side
    DynamicDetector detectors[maxBands];
    MonoMaker monoMaker;
    std::atomic<float> dynamicGainDb[maxBands]; ///< live dynamic gain per band, dB; any thread reads
    std::atomic<float> autoGainDb { 0.0f };     ///< live auto-gain value, dB; any thread reads
    float autoGainSmoothed = 0.0f;
    EngineSettings engineSettings;
    float detectorBlock[subBlockSize] = {}; ///< detector scratch; process reads the inputs in place instead

private:
    /** What the filter pass of a sub-block runs: the per-channel pass [0] and the mid/side pass
        [1], each with its two lanes of cascades in order, and the mono maker. */
    struct FilterPlan
    {
        using Entry = StereoCascadeRunner::Entry;
        Entry lanes[2][2][maxBands];
        int counts[2][2] = {};
        bool perChannel = false, midSide = false, monoSounding = false;
        float monoFadeFrom = 0.0f, monoFadeTo = 0.0f;

        bool operator== (const FilterPlan& other) const noexcept;
        /** True when running it changes nothing but filter states, so that it can run over
            several sub-blocks at once. */
        bool standsStill (int numChannels) const noexcept;
    };

    StereoCascadeRunner cascadeRunner; // packs both channels' sections for the filter pass
    bool twinned[maxBands] = {};       // the band's two cascades differ only in their states

    // A control step is a function of the band's settings, its state and the globals below; one
    // that left the state as it found (and ran no detector) does nothing when repeated on the same
    // inputs, so the band's next step can be skipped as a whole. stillSettings and stillState are
    // the inputs of the last step that changed nothing. Settings and states change from outside
    // only between process calls, so they are compared once per call.
    struct StepGlobals
    {
        float propQAmount = 0.0f;
        int32_t channels = 0;
        bool legacyDynTiming = false;
    };

    BandSettings stillSettings[maxBands];
    BandState stillState[maxBands];
    bool bandStill[maxBands] = {};
    StepGlobals stepGlobals;

    // The filter plan is rebuilt only after something it reads may have changed.
    bool planCurrent = false;
    bool pendingIsCurrentPlan = false; // pendingPlan is a copy of currentPlan as it stands
    float autoGainTarget = 0.0f;       // computeAutoGain of the states as they stand
    bool autoGainTargetOn = false, autoGainTargetCurrent = false;

    // Sub-blocks in a row whose filters stand still run as one stretch: it starts at pendingStart
    // of the current chunk and holds pendingLength samples so far (0: none waits).
    FilterPlan currentPlan, pendingPlan;
    int pendingStart = 0, pendingLength = 0;
    float* chunkChannels[2] = {};

    void processSubBlock (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sideChain,
                          int offset, int numSamples) noexcept;
    /** Returns true when the mono maker's state changed. */
    bool updateMonoMakerState (int numSamples) noexcept;
    bool canSkipStep (int band, bool sameGlobals) const noexcept;
    void forgetStillSteps() noexcept;
    void checkStillSteps() noexcept;

    void buildFilterPlan (FilterPlan& plan, bool anyPerChannel, bool anyMidSide) const noexcept;
    void runFilterPlan (const FilterPlan& plan, int offset, int numSamples) noexcept;

    /** Runs the sub-blocks whose filter pass waits, if any. Called before anything changes a
        filter or the mono maker, and at the end of process. */
    void flushPendingFilters() noexcept;
    const float* detectorInput (int band, const juce::AudioBuffer<float>& main,
                                const juce::AudioBuffer<float>* sideChain, int offset, int numSamples) noexcept;
    bool hearsDetector (int band) const noexcept;
    void prepareDetector (int band) noexcept;
    void finishDynamicGain (int band, bool detected) noexcept;

    // Detector inputs of the current sub-block: the mid and side mixes of the main signal [0] and
    // of the side-chain [1], made on first use; and silence for an unusable side-chain.
    float placementMixes[2][2][subBlockSize] = {};
    bool placementMixReady[2][2] = {};
    const float silentBlock[subBlockSize] = {};
};

/** Detector input for a placement: Left channel 0, Right channel 1, Side (0 - 1) / 2, anything else
    (0 + 1) / 2; a one-channel source gives channel 0. Samples offset.. go to dst[0..numSamples-1]. */
void mixForPlacement (float* dst, const juce::AudioBuffer<float>& source, int offset, int numSamples, int placement) noexcept;

/** Fills one sub-block's 32 floats with value (0 clears). */
void fillBlock32 (float* block, float value) noexcept;
} // namespace ravek::dsp
