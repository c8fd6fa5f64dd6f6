#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace sarexbench
{
/** Stereo white noise at a quarter of full scale, the same every run (fixed seed). */
inline juce::AudioBuffer<float> makeStereoNoise (int numSamples)
{
    juce::AudioBuffer<float> noise (2, numSamples);
    juce::Random random (42);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            noise.setSample (ch, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));
    return noise;
}
} // namespace sarexbench
