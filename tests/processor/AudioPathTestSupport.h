#pragma once

// Rigs shared by the audio-path tests: a processor driven as a host drives it, parameter edits by
// plain value, and signal makers.

#include "processor/ParameterLayout.h"
#include "processor/RavekAudioProcessor.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace audiopath
{
using sarex::test::makeProcessor;
using sarex::test::setPlain;

inline void setBand (RavekAudioProcessor& p, int band, const char* key, float plain)
{
    setPlain (p, ravek::params::makeBandParamID (band, key), plain);
}

/** Runs one host block in place. */
inline void process (RavekAudioProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

/** Feeds silence for about the given time in blocks of blockSize, so that ramps and glides settle. */
inline void settle (RavekAudioProcessor& p, double seconds, double sampleRate, int blockSize, int numChannels = 2)
{
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    for (int done = 0; done < (int) (seconds * sampleRate); done += blockSize)
    {
        buffer.clear();
        process (p, buffer);
    }
}

/** Uniform noise in -amplitude..amplitude, the same sequence for the same seed. */
inline std::vector<float> noise (int numSamples, unsigned seed, float amplitude = 0.5f)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-amplitude, amplitude);
    std::vector<float> samples ((size_t) numSamples);
    for (auto& s : samples)
        s = distribution (generator);
    return samples;
}

/** A sine starting at sample index `first` of a continuous wave. */
inline void fillSine (juce::AudioBuffer<float>& buffer, double freq, double sampleRate, int64_t first, float amplitude)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto value = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * freq * (double) (first + i) / sampleRate);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.setSample (c, i, value);
    }
}

/** Latencies of the three qualities, in samples. */
struct QualityCase
{
    int quality;
    int latency;
};

inline constexpr QualityCase qualityCases[] = { { 0, 0 }, { 1, 49 }, { 2, 60 } };
} // namespace audiopath
