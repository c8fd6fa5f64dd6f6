#pragma once

// Pink noise played through a processor on the message thread, as the audio thread would, so that
// the analyser of an editor on screen has something to show.

#include "processor/RavekAudioProcessor.h"

#include <cmath>

namespace sarex::test
{
/** Pink noise (Paul Kellet's refined filter on white noise), a fixed sequence. */
struct PinkNoise
{
    juce::Random random { 7 };
    float b[7] {};

    float next() noexcept
    {
        const float white = random.nextFloat() * 2.0f - 1.0f;
        b[0] = 0.99886f * b[0] + white * 0.0555179f;
        b[1] = 0.99332f * b[1] + white * 0.0750759f;
        b[2] = 0.96900f * b[2] + white * 0.1538520f;
        b[3] = 0.86650f * b[3] + white * 0.3104856f;
        b[4] = 0.55000f * b[4] + white * 0.5329522f;
        b[5] = -0.7616f * b[5] - white * 0.0168980f;
        const float pink = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362f;
        b[6] = white * 0.115926f;
        return pink * 0.08f;
    }
};

/** Plays blockSize samples of pink noise (or, with a frequency set, a sine at half scale) through the
    processor every 10 ms. */
struct NoisePlayer : juce::Timer
{
    NoisePlayer (RavekAudioProcessor& p, int samplesPerBlock) : processor (p), buffer (2, samplesPerBlock) { startTimer (10); }
    ~NoisePlayer() override { stopTimer(); }

    void timerCallback() override
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float s = sineHz > 0.0 ? 0.5f * (float) std::sin (phase) : noise.next();
            const double rate = processor.getSampleRate() > 0.0 ? processor.getSampleRate() : 48000.0;
            phase = std::fmod (phase + juce::MathConstants<double>::twoPi * sineHz / rate,
                               juce::MathConstants<double>::twoPi);
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, s);
        }

        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    RavekAudioProcessor& processor;
    PinkNoise noise;
    double sineHz = 0.0, phase = 0.0;
    juce::AudioBuffer<float> buffer;
};
} // namespace sarex::test
