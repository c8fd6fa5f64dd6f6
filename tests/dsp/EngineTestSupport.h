#pragma once

// Small rigs shared by the band engine tests: an engine on the heap (it holds 48 cascades), band
// settings makers, and chunked stereo runs with level measurement.

#include "dsp/BandEngine.h"
#include "support/BandSettingsMaker.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace enginetest
{
using ravek::dsp::BandEngine;
using ravek::dsp::BandSettings;

using sarex::test::makeBand;

inline BandSettings makeDynamicBell (float freq, float threshold, float range)
{
    auto s = makeBand (0, freq, 0.0f, 0.707f);
    s.dyn = true;
    s.dynThresh = threshold;
    s.dynRange = range;
    return s;
}

/** A prepared engine, as the audio path leaves it: prepare, then recomputeAllBands. */
inline std::unique_ptr<BandEngine> makeEngine (double sampleRate, int channels)
{
    auto engine = std::make_unique<BandEngine>();
    engine->prepare (sampleRate, channels);
    engine->recomputeAllBands();
    return engine;
}

/** Runs a buffer through the engine in chunks of chunkSize, in place. */
inline void runInChunks (BandEngine& engine, juce::AudioBuffer<float>& buffer, int chunkSize = 512,
                         const juce::AudioBuffer<float>* sideChain = nullptr)
{
    for (int start = 0; start < buffer.getNumSamples(); start += chunkSize)
    {
        const int n = std::min (chunkSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);

        if (sideChain != nullptr)
        {
            juce::AudioBuffer<float> sideView (const_cast<float* const*> (sideChain->getArrayOfReadPointers()),
                                               sideChain->getNumChannels(), start, n);
            engine.process (view, &sideView);
        }
        else
        {
            engine.process (view, nullptr);
        }
    }
}

/** A buffer whose channels hold a sine times the given per-channel signs. */
inline juce::AudioBuffer<float> sineBuffer (double freq, double sampleRate, int numSamples, float amplitude,
                                            std::vector<float> channelSigns)
{
    const auto x = ravek::test::sine (freq, sampleRate, numSamples, amplitude);
    juce::AudioBuffer<float> buffer ((int) channelSigns.size(), numSamples);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, channelSigns[(size_t) ch] * x[(size_t) i]);

    return buffer;
}

/** RMS in dB of samples [start, end) of a channel. */
inline double rmsDb (const juce::AudioBuffer<float>& buffer, int channel, int start, int end)
{
    double sum = 0.0;

    for (int i = start; i < end; ++i)
        sum += (double) buffer.getSample (channel, i) * (double) buffer.getSample (channel, i);

    const double rms = std::sqrt (sum / std::max (end - start, 1));
    return rms > 0.0 ? 20.0 * std::log10 (rms) : -400.0;
}

/** Deterministic white noise in -amplitude..amplitude. */
inline juce::AudioBuffer<float> noiseBuffer (int channels, int numSamples, float amplitude = 0.5f, int seed = 1)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, numSamples);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

    return buffer;
}
} // namespace enginetest
