#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ravek::ui
{
/** The output gain control of the toolbar: "Out", the value as text and an output meter line under it.
    The range comes from the attached parameter; the toolbar writes the meter levels and the scale.
    Message thread only. */
class OutTrim : public juce::Slider // JUCE's Slider is its own SettableTooltipClient
{
public:
    OutTrim();

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** "+3.0 dB", U+2212 "6.0 dB", "0.0 dB" for magnitudes below 0.05. */
    static juce::String formatValue (double decibels);

    /** Width of "Out" in the family font at 13 (weight 400). */
    static float getLabelWidth();

    /** The widest trim text over -24.0 .. +24.0 dB in 0.1 steps, each rounded up; measured once with the
        family font and reused. */
    static float getMaxValueWidth();

    /** The trim's layout for a width: whether "Out" fits, the content's left edge and width, in pixels. */
    struct Layout
    {
        bool labelShown = false;
        float contentX = 0, contentWidth = 0, valueX = 0;
    };
    static Layout computeLayout (float width, float scale);

    /** Where the hold marker lands, or nothing when the hold is at -60 dB or below. */
    struct HoldMarker
    {
        bool shown = false, atTop = false;
        juce::Rectangle<float> bounds;
    };
    static HoldMarker computeHoldMarker (const Layout& layout, float lineY, float thickness, float holdDb, float scale);

    static constexpr float labelSize = 13.0f, labelGap = 6.0f, meterDrop = 10.0f, meterThickness = 2.0f;
    static constexpr float meterFloorDb = -60.0f, holdTopDb = -0.1f;
    static inline const juce::Colour meterTrack { 0xe610141a };

    float scale = 1.0f;
    float meterPeakDb = -100.0f, meterRmsDb = -100.0f, meterHoldDb = -100.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutTrim)
};
} // namespace ravek::ui
