#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class RavekAudioProcessor;

/** The processor's editor: the product name over a generic view of every parameter. */
class RavekAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit RavekAudioProcessorEditor (RavekAudioProcessor& processor);
    ~RavekAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    static constexpr int titleHeight = 40;
    static constexpr int defaultWidth = 560;
    static constexpr int defaultHeight = 640;

    juce::Label title;
    juce::GenericAudioProcessorEditor parameters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RavekAudioProcessorEditor)
};
