#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ravek::ui
{
/** The global bypass of the toolbar: the family lamp (red while bypassed) and the word "Bypass".
    Clicking toggles it; the toolbar attaches it to the "bypass" parameter. Message thread only. */
class BypassSwitch : public juce::Button // JUCE's Button is its own SettableTooltipClient
{
public:
    BypassSwitch();

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    /** Width of "Bypass" in the family font at 13 (weight 400). */
    static float getLabelWidth();

    /** The switch's layout for a width: whether the word fits, the lamp's centre x and the word's left edge. */
    struct Layout
    {
        bool labelShown = false;
        float boxX = 0, lampX = 0, labelX = 0;
    };
    static Layout computeLayout (float width, float scale);

    /** The word's colour for the on, down and highlighted states. */
    static juce::Colour labelColour (bool on, bool highlighted, bool down);

    static constexpr float labelSize = 13.0f, lampBox = 15.1f, narrowBox = 10.2f, lampCentre = 5.1f, labelOffset = 10.0f;

    float scale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BypassSwitch)
};
} // namespace ravek::ui
