#pragma once

#include "kit/GlassLookAndFeel.h"

namespace ravek::ui
{
/** The product's look-and-feel, installed on the editor so that every child without one of its own
    draws through it: the kit's glass look with the product's colours, its button plates, flat popup
    items, combo boxes, slider text boxes and the corner resizer. Message thread only. */
class RavekLookAndFeel : public varlo4::glass::GlassLookAndFeel
{
public:
    RavekLookAndFeel();

    /** The editor's layout scale (at least 0.05); fonts and corner radii follow it. */
    void setUiScale (float newScale) noexcept { uiScale = juce::jmax (newScale, 0.05f); }
    float getUiScale() const noexcept { return uiScale; }

    /** The plate shared by text and toggle buttons: lit glass when on, a glass panel when off, and a
        focus ring while the button has keyboard focus. */
    void drawButtonPlate (juce::Graphics& g, juce::Button& button, juce::Rectangle<float> area, bool on,
                          bool highlighted, bool down);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    juce::Label* createSliderTextBox (juce::Slider&) override;

    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    /** The component property of a toggle that is on but has no effect: drawn as off. */
    static inline const juce::Identifier inactiveToggleProperty { "kestrinInactiveToggle" };

private:
    float uiScale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RavekLookAndFeel)
};
} // namespace ravek::ui
