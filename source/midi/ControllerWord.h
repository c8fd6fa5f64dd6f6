#pragma once

#include "midi/ControllerTheme.h"

namespace kestrin::midi
{
/** A clickable word of the controller sheet: text only, coloured by state, underlined when on or
    focused. */
class ControllerWord : public juce::Button
{
public:
    /** The caption is the button text and component name; the help text is tooltip and description. */
    ControllerWord (const juce::String& caption, const juce::String& helpText);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    /** Width that fits the drawn text, for the sheet's layout. */
    int getPreferredWidth() const;

    /** The theme to draw with; null = the default theme. */
    const Theme* theme = nullptr;
    juce::Justification justification { juce::Justification::centredLeft };
    /** Idle text in mutedText instead of wordText. */
    bool muted = false;
    /** Drawn instead of the button text when not empty. */
    juce::String caption;

    static constexpr float disabledOpacity = 0.35f;

private:
    const Theme& getTheme() const { return theme != nullptr ? *theme : Theme::getDefault(); }
    juce::String drawnText() const { return caption.isNotEmpty() ? caption : getButtonText(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerWord)
};
} // namespace kestrin::midi
