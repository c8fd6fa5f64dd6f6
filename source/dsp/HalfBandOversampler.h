#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace ravek::dsp
{
/** Oversampling by 2 per stage through half-band equiripple FIR filters: sample for sample what
    juce::dsp::Oversampling<float> with filterHalfBandFIREquiripple stages of the same designs gives
    (without integer latency), bit for bit.

    The same coefficients (JUCE's designer), the same products and sums in the same order for every
    output; only the bookkeeping differs. JUCE's stages shift their whole filter state by one step
    per sample and run one output's chain of additions at a time; here the inputs stay in linear
    history buffers and eight consecutive outputs run their chains side by side in SIMD lanes.

    prepare allocates; reset, processSamplesUp and processSamplesDown do not, and run on the audio
    thread. */
class HalfBandOversampler
{
public:
    /** Transition width and stop-band level of one stage's up- and down-sampling filter. */
    struct StageDesign
    {
        float transitionUp, stopbandUpDb, transitionDown, stopbandDownDb;
    };

    /** Designs the stages (outermost first) and sizes every buffer for blocks of up to maxBlock
        samples at the base rate; then reset. */
    void prepare (int numChannels, const StageDesign* stages, int numStages, int maxBlock);

    /** Clears every filter state. */
    void reset() noexcept;

    /** Latency at the base rate, as juce::dsp::Oversampling reports it without integer latency. */
    float getLatencyInSamples() const noexcept { return latency; }

    /** Upsamples input (up to maxBlock samples, at most the prepared channels) and returns the
        block at the highest rate with every prepared channel, valid until the next call. Like
        JUCE's, the stages after the first run every channel, however many the input has. */
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept;

    /** Downsamples the block the last processSamplesUp returned (as changed since) into output,
        which has that call's samples; the stages before the last run every channel, as JUCE's do. */
    void processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept;

private:
    struct Stage
    {
        std::vector<float> firUp, firDown;
        int halfUp = 0, halfDown = 0;      // N / 2 of each filter
        juce::AudioBuffer<float> output;   // the stage's samples at its higher rate
        // Per channel: the last halfUp (scaled) inputs, then the block's; the down filter's even
        // phase likewise, and its odd phase after a delay of halfDown / 2 + 1 samples.
        std::vector<std::vector<float>> upHistory, evenHistory, oddHistory;
        float latency = 0.0f;

        void upsample (int channel, const float* in, int numIn) noexcept;
        void downsample (int channel, const float* in, float* out, int numOut) noexcept;
    };

    std::vector<Stage> stages;
    int channels = 0;
    float latency = 0.0f;
};
} // namespace ravek::dsp
