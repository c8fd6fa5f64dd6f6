#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>

namespace varlo4::glass
{
/** The kit's dark glass look-and-feel: the base colours, the kit's fonts and its own drawing of buttons,
    combo boxes, slider text boxes and linear and rotary sliders. Product look-and-feels derive from it
    and call setAccent with their own accents. Message thread only. */
class GlassLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** One slot of the slider glass cache. */
    struct GlassSlot
    {
        int size = 0;                 ///< requested glass size in logical pixels (0 = empty)
        std::uint32_t colourKey = 0;  ///< quantised accent the image was drawn for (ARGB)
        juce::Image image;            ///< the rendered glass
        float scale = 0.0f;           ///< physical pixels per logical pixel of the image
        std::uint64_t stamp = 0;      ///< glassUseCounter at the last use
    };

    static constexpr int glassCacheSize = 24;

    GlassLookAndFeel();
    ~GlassLookAndFeel() override;

    /** Sets the two accents and the colour ids derived from them (menu highlight, text selection, caret). */
    void setAccent (juce::Colour accent, juce::Colour accent2);

    juce::Colour getAccentColour() const noexcept { return accentColour; }
    juce::Colour getSecondAccentColour() const noexcept { return accentColour2; }

    /** The glass body of a knob or thumb of `size` logical pixels at `scale`, from the 24-slot cache.
        Returned by value: the image stays this size's art even after its slot is reused for another size. */
    juce::Image drawSliderGlass (int size, float scale);

    //==============================================================================
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

private:
    std::uint64_t glassUseCounter = 0;
    std::array<GlassSlot, glassCacheSize> glassCache {};
    juce::Colour accentColour;
    juce::Colour accentColour2;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlassLookAndFeel)
};
} // namespace varlo4::glass
