#include "processor/RavekAudioProcessor.h"

void RavekAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    hostSampleRate = sampleRate;
    maxBlockSize = juce::jmax (16, samplesPerBlock);
}

void RavekAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    for (int ch = getTotalNumInputChannels(); ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());
}

void RavekAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "quality")
    {
        qualityIndex.store ((int32_t) newValue, std::memory_order_relaxed);
        triggerAsyncUpdate();
    }
}

void RavekAudioProcessor::handleAsyncUpdate()
{
}
