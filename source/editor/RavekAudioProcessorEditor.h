#pragma once

#include "kit/ControllerContext.h"

#include <juce_audio_processors/juce_audio_processors.h>

class RavekAudioProcessor;

/** The processor's editor: the product name over a generic view of every parameter. */
class RavekAudioProcessorEditor : public juce::AudioProcessorEditor,
                                  public varlo4::ui::ControllerContext
{
public:
    explicit RavekAudioProcessorEditor (RavekAudioProcessor& processor);
    ~RavekAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** "Learn controller" on a control inside the editor: MIDI learn listens for that parameter. */
    void openControllerSheet (const juce::String& parameterId) override;

private:
    RavekAudioProcessor& processorRef;

    static constexpr int titleHeight = 40;
    static constexpr int defaultWidth = 560;
    static constexpr int defaultHeight = 640;

    juce::Label title;
    juce::GenericAudioProcessorEditor parameters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RavekAudioProcessorEditor)
};
