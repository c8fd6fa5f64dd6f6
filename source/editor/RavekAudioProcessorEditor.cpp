#include "editor/RavekAudioProcessorEditor.h"

#include "processor/RavekAudioProcessor.h"

RavekAudioProcessorEditor::RavekAudioProcessorEditor (RavekAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p), parameters (p)
{
    title.setText (p.getName(), juce::dontSendNotification);
    title.setJustificationType (juce::Justification::centred);
    title.setFont (juce::Font (22.0f, juce::Font::bold));
    addAndMakeVisible (title);
    addAndMakeVisible (parameters);

    setResizable (true, true);
    setResizeLimits (400, 300, 2400, 1600);
    setSize (defaultWidth, defaultHeight);
}

RavekAudioProcessorEditor::~RavekAudioProcessorEditor() = default;

void RavekAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void RavekAudioProcessorEditor::resized()
{
    auto area = getLocalBounds();
    title.setBounds (area.removeFromTop (titleHeight));
    parameters.setBounds (area);
}

void RavekAudioProcessorEditor::openControllerSheet (const juce::String& parameterId)
{
    processorRef.midiLearn.beginLearn (parameterId);
}
