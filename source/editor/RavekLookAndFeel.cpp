/*
 * Draws the editor's controls from two sources of colour: the table the constructor registers
 * under JUCE's colour ids, and the kit's constants and current accent, which the draw methods read
 * directly. JUCE calls the overrides as it paints or lays out a control, so a new accent or
 * uiScale shows only at the next such call. Text and toggle buttons meet in drawButtonPlate once
 * each has decided whether it counts as on. A combo box gets its frame and chevron from
 * drawComboBox, while positionComboBoxText places and styles the label holding its text.
 */
#include "editor/RavekLookAndFeel.h"

#include "editor/Palette.h"
#include "kit/GlassColours.h"
#include "kit/GlassFonts.h"
#include "kit/GlassPainters.h"

namespace ravek::ui
{
namespace
{
using Colours = varlo4::glass::Colours;

const juce::Colour transparent { 0x00000000 };

constexpr float plateCorner = 8.0f;      // design units, times uiScale
constexpr float lightInset = 1.2f;
constexpr float focusAlpha = 0.6f;
constexpr float highlightAlpha = 0.16f;
constexpr float highlightOutlineAlpha = 0.45f;
constexpr float disabledTextAlpha = 0.5f;
constexpr float separatorAlpha = 0.5f;
constexpr float menuFontHeight = 12.0f;
constexpr float textButtonHeight = 10.5f;
constexpr float textButtonKerning = 0.08f;
constexpr float toggleTextHeight = 12.0f;
constexpr float comboTextHeight = 12.0f;
constexpr float comboCorner = 8.0f;
constexpr float comboArrowInset = 13.5f;
constexpr float sliderHighlightAlpha = 0.3f;

// Insets all four sides. Sizes stop at zero while the origin still moves: a rectangle 2 wide
// shrunk by 1.2 becomes 0 wide, not -0.4.
juce::Rectangle<float> shrunk (juce::Rectangle<float> r, float by)
{
    return { r.getX() + by, r.getY() + by, juce::jmax (0.0f, r.getWidth() - 2.0f * by),
             juce::jmax (0.0f, r.getHeight() - 2.0f * by) };
}
} // namespace

RavekLookAndFeel::RavekLookAndFeel()
{
    setAccent (Colours::accent, palette::accentLight);

    const auto accent = Colours::accent;
    // Applied once, at construction, for code that looks colours up by id. The draw methods below
    // ask getAccentColour() each time instead.
    const std::pair<int, juce::Colour> table[] = {
        { juce::Slider::textBoxTextColourId, Colours::text },
        { juce::Slider::textBoxOutlineColourId, transparent },
        { juce::Slider::textBoxBackgroundColourId, transparent },
        { juce::Slider::rotarySliderFillColourId, accent },
        { juce::Slider::rotarySliderOutlineColourId, Colours::panel },
        { juce::ComboBox::backgroundColourId, Colours::panel },
        { juce::ComboBox::textColourId, Colours::text },
        { juce::ComboBox::outlineColourId, Colours::rim },
        { juce::ComboBox::arrowColourId, Colours::muted },
        { juce::ComboBox::focusedOutlineColourId, accent },
        { juce::PopupMenu::backgroundColourId, Colours::deep },
        { juce::PopupMenu::textColourId, palette::textSoft },
        { juce::PopupMenu::highlightedBackgroundColourId, accent.withAlpha (highlightAlpha) },
        { juce::PopupMenu::highlightedTextColourId, Colours::text },
        { juce::ToggleButton::textColourId, Colours::muted },
        { juce::TextButton::textColourOnId, Colours::ink },
        { juce::TextButton::textColourOffId, Colours::muted },
        { juce::TextButton::buttonColourId, Colours::panel },
        { juce::TextButton::buttonOnColourId, accent },
    };

    for (const auto& [id, colour] : table)
        setColour (id, colour);
}

//==============================================================================
void RavekLookAndFeel::drawButtonPlate (juce::Graphics& g, juce::Button& button, juce::Rectangle<float> area, bool on,
                                        bool highlighted, bool down)
{
    // Low buttons become pills, taller ones keep a fixed radius: at uiScale 1 an area 12 high gets
    // 6, one 30 high gets 8.
    const auto corner = juce::jmin (area.getHeight() * 0.5f, plateCorner * uiScale);
    // The half-pixel offset puts a one-pixel outline on whole pixels instead of blurring it across
    // two.
    const juce::Rectangle<float> r (area.getX() + 0.5f, area.getY() + 0.5f, juce::jmax (area.getWidth() - 1.0f, 0.0f),
                                    juce::jmax (area.getHeight() - 1.0f, 0.0f));

    if (on)
        varlo4::glass::drawGlassButton (g, shrunk (r, lightInset), getAccentColour(), getSecondAccentColour(), corner, down);
    else
        varlo4::glass::drawGlassPanel (g, r, corner, highlighted, down);

    // Passing false means that focus on a child component doesn't count. The ring comes last so
    // that the plate can't cover it, and half a pixel further in so that its stroke stays within
    // r.
    if (button.hasKeyboardFocus (false))
    {
        g.setColour (getAccentColour().withAlpha (focusAlpha));
        g.drawRoundedRectangle (shrunk (r, 0.5f), corner, 1.0f);
    }
}

void RavekLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool highlighted, bool down)
{
    // The colour JUCE passes in is ignored: the toggle state alone picks lit or unlit glass.
    drawButtonPlate (g, button, button.getLocalBounds().toFloat(), button.getToggleState(), highlighted, down);
}

juce::Font RavekLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return varlo4::glass::makeFontWithKerning (textButtonHeight * uiScale, textButtonKerning, true);
}

void RavekLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    // A button without the property reads as a void var, which converts to false, so ordinary
    // toggles follow their toggle state. The flag changes only the drawing; the button itself
    // stays on.
    const bool on = button.getToggleState() && ! (bool) button.getProperties()[inactiveToggleProperty];
    const auto bounds = button.getLocalBounds();

    drawButtonPlate (g, button, bounds.toFloat(), on, highlighted, down);

    // Half the button's height, up to a cap: at uiScale 1 a height of 20 gives 10 and a height of
    // 40 gives 12.
    g.setFont (varlo4::glass::makeFont (juce::jmin ((float) bounds.getHeight() * 0.5f, toggleTextHeight * uiScale), true));
    g.setColour (on ? Colours::ink : Colours::muted);
    g.drawText (button.getButtonText(), bounds, juce::Justification::centred, false);
}

//==============================================================================
void RavekLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                          bool isActive, bool isHighlighted, bool isTicked, bool, const juce::String& text,
                                          const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    // The submenu flag, shortcut text, icon and per-item colour aren't drawn; a tick shows only
    // through the text colour and the font.
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    if (isSeparator)
    {
        g.setColour (Colours::rim.withAlpha (separatorAlpha));
        g.fillRect (x + 8, y + h / 2, juce::jmax (w - 16, 0), 1);
        return;
    }

    // A disabled row gets no highlight even under the mouse, and below its muted text colour wins
    // over ticked and highlighted.
    if (isHighlighted && isActive)
    {
        const juce::Rectangle<float> r ((float) x + 3.0f, (float) y + 1.5f, (float) juce::jmax (w - 6, 0),
                                        (float) juce::jmax (h - 3, 0));
        const auto corner = juce::jmin (r.getHeight() * 0.5f, 8.0f);
        g.setColour (getAccentColour().withAlpha (highlightAlpha));
        g.fillRoundedRectangle (r, corner);
        g.setColour (getAccentColour().withAlpha (highlightOutlineAlpha));
        g.drawRoundedRectangle (r, corner, 1.0f);
    }

    if (! isActive)
        g.setColour (Colours::muted.withAlpha (disabledTextAlpha));
    else
        g.setColour (isTicked || isHighlighted ? Colours::text : palette::textSoft);

    g.setFont (varlo4::glass::makeFont (menuFontHeight, isTicked));
    g.drawText (text, juce::Rectangle<int> (x + 12, y, juce::jmax (w - 24, 0), juce::jmax (h, 0)),
                juce::Justification::centredLeft, true);
}

//==============================================================================
void RavekLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const juce::Rectangle<float> r (0.5f, 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0));
    // While the popup is open the box is a flat accent tint, and hover and focus aren't consulted.
    // When it is closed, focus adds a ring over the glass panel.
    const bool open = box.isPopupActive();

    if (open)
    {
        g.setColour (getAccentColour().withAlpha (highlightAlpha));
        g.fillRoundedRectangle (r, comboCorner);
        g.setColour (getAccentColour());
        g.drawRoundedRectangle (r, comboCorner, 1.0f);
    }
    else
    {
        varlo4::glass::drawGlassPanel (g, r, comboCorner, box.isMouseOver (false), false);

        if (box.hasKeyboardFocus (false))
        {
            g.setColour (getAccentColour().withAlpha (focusAlpha));
            g.drawRoundedRectangle (r, comboCorner, 1.0f);
        }
    }

    // The chevron hangs from the right edge: in a box 100 by 24 its points are (83, 10.5), (86.5,
    // 14.5) and (90, 10.5).
    const float cx = (float) width - comboArrowInset, cy = (float) height / 2.0f;
    juce::Path chevron;
    chevron.startNewSubPath (cx - 3.5f, cy - 1.5f);
    chevron.lineTo (cx, cy + 2.5f);
    chevron.lineTo (cx + 3.5f, cy - 1.5f);
    g.setColour (open ? Colours::text : Colours::muted);
    g.strokePath (chevron, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font RavekLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // Depends on the box's height, so the label's font is right only once positionComboBoxText has
    // run for the current size.
    return varlo4::glass::makeFont (juce::jmin ((float) box.getHeight() * 0.5f, comboTextHeight * uiScale), true);
}

void RavekLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (8, 0, box.getWidth() - 24, box.getHeight());
    label.setFont (getComboBoxFont (box));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setColour (juce::Label::textColourId, Colours::text);
}

//==============================================================================
juce::Label* RavekLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The base class's label is kept and only restyled. As usual in JUCE, the slider takes
    // ownership of the returned pointer.
    auto* label = GlassLookAndFeel::createSliderTextBox (slider);
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, Colours::text);
    label->setColour (juce::Label::backgroundColourId, transparent);
    label->setColour (juce::Label::outlineColourId, transparent);
    // The label copies these onto its text editor when editing starts.
    label->setColour (juce::TextEditor::highlightColourId, getAccentColour().withAlpha (sliderHighlightAlpha));
    // The accent is read as the box is created, so a later accent change doesn't reach this label
    // by itself.
    label->setColour (juce::TextEditor::focusedOutlineColourId, getAccentColour());
    return label;
}

void RavekLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    g.setColour (isMouseOver || isMouseDragging ? Colours::muted.withAlpha (0.85f) : Colours::rim.withAlpha (0.9f));

    // Three parallel diagonals from the bottom edge to the right edge, with insets 7, 11 and 15:
    // in an 18 by 18 corner the shortest runs from (11, 15) to (15, 11).
    for (int i = 1; i <= 3; ++i)
    {
        const auto inset = (float) (4 * i + 3);
        g.drawLine ((float) w - inset, (float) h - 3.0f, (float) w - 3.0f, (float) h - inset, 1.0f);
    }
}
} // namespace ravek::ui
