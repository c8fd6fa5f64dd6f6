/*
 * Draws buttons, combo boxes, slider text and sliders in a dark glass style, taking its highlights
 * from two accent colours. The constructor fills in the fixed colour ids and then calls setAccent,
 * which sets the accents and the ids that depend on them. Button and panel bodies are painted
 * afresh on each call, while knob and thumb bodies go through drawSliderGlass, which keeps one
 * rendered image per size and renders again when the quantised accent or the pixel scale differs.
 * Drawing methods save the graphics state first, and button and slider drawing then opens a layer
 * that fades disabled controls.
 */
#include "kit/GlassLookAndFeel.h"

#include "compat/JuceCompat.h"
#include "kit/GlassColours.h"
#include "kit/FallbackTypeface.h"
#include "kit/GlassFonts.h"
#include "kit/GlassPainters.h"

#include <cmath>

namespace varlo4::glass
{
namespace
{
const juce::Colour windowBackground { 0xff050608 };
const juce::Colour secondaryText { 0xffc4cad3 };
const juce::Colour linearTrack { 0xff10141a };
const juce::Colour transparent { 0x00000000 };

constexpr float disabledOpacity = 0.38f;
// Used for slider text in drawLabel, which fades its text colour directly instead of opening a
// DisabledLayer.
constexpr float disabledLabelAlpha = 0.4f;
constexpr float focusRingAlpha = 0.65f;

/** Draws everything of a disabled control into one transparency layer, ended on every path. */
class DisabledLayer
{
public:
    // Declare this after the ScopedSaveState in a drawing method: locals are destroyed in reverse
    // order, so the layer is closed before the saved state is restored. The reference means the
    // Graphics must outlive this object.
    DisabledLayer (juce::Graphics& graphics, bool disabled) : g (graphics), active (disabled)
    {
        if (active)
            g.beginTransparencyLayer (disabledOpacity);
    }

    ~DisabledLayer()
    {
        if (active)
            g.endTransparencyLayer();
    }

private:
    juce::Graphics& g;
    // Remembered from construction so that begin and end stay paired even if the control's enabled
    // state changes while it is being drawn.
    bool active;

    JUCE_DECLARE_NON_COPYABLE (DisabledLayer)
};

// Only the direct parent counts. A label without a parent, or one nested deeper inside a slider,
// gives nullptr and is treated as an ordinary label.
juce::Slider* parentSlider (juce::Label& label)
{
    return dynamic_cast<juce::Slider*> (label.getParentComponent());
}

float physicalScale (juce::Graphics& g)
{
    // A scale below 1 is raised to 1, so glass is never rendered smaller than its logical size,
    // and NaN or infinity also becomes 1. A factor of 0.5 gives 1, while 2 stays 2.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    return std::isfinite (scale) ? juce::jmax (1.0f, scale) : 1.0f;
}

void drawImageCentred (juce::Graphics& g, const juce::Image& image, float scale, juce::Point<float> centre)
{
    // Images take the current colour's opacity: an earlier translucent colour must not fade the glass.
    g.setOpacity (1.0f);
    // The side comes from the image, not from the requested glass size, because the image also
    // holds a margin for the shadow. A 64-pixel image at scale 2 covers 32 logical pixels. Only
    // the width is read, so the image must be square.
    const auto side = (float) image.getWidth() / scale;
    g.drawImage (image, juce::Rectangle<float> (side, side).withCentre (centre));
}

juce::PathStrokeType roundStroke (float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// Angles are in radians clockwise from 12 o'clock, as in juce::Path::addCentredArc, so ticks,
// pointer and dot line up with the arcs. Angle 0 is straight above the centre, since y grows
// downwards, and pi/2 is to its right.
juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
{
    return { centre.x + std::sin (angle) * radius, centre.y - std::cos (angle) * radius };
}

/** Quantises the accent to 24 hues and 16 levels of saturation and brightness, so that small accent
    changes reuse the cached glass. */
juce::Colour glassKeyColour (juce::Colour accent)
{
    float hue, saturation, brightness;
    accent.getHSB (hue, saturation, brightness);
    // Each component snaps to its nearest step: hue 0.51 becomes round (12.24) / 24 = 0.5 and
    // saturation 0.83 becomes round (13.28) / 16 = 0.8125. Alpha is fixed at 255, so accents that
    // differ only in transparency share the same glass.
    return juce::Colour (std::round (hue * 24.0f) / 24.0f, std::round (saturation * 16.0f) / 16.0f,
                         std::round (brightness * 16.0f) / 16.0f, (juce::uint8) 255);
}
} // namespace

GlassLookAndFeel::GlassLookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId, windowBackground);
    setColour (juce::Label::textColourId, secondaryText);
    setColour (juce::Label::textWhenEditingColourId, Colours::text);
    setColour (juce::Slider::textBoxBackgroundColourId, transparent);
    setColour (juce::Slider::textBoxOutlineColourId, transparent);
    setColour (juce::Slider::textBoxTextColourId, Colours::text);
    setColour (juce::TextEditor::backgroundColourId, Colours::panel);
    setColour (juce::TextEditor::outlineColourId, transparent);
    setColour (juce::TextEditor::focusedOutlineColourId, transparent);
    setColour (juce::TextEditor::textColourId, Colours::text);
    setColour (juce::ComboBox::backgroundColourId, Colours::panel);
    setColour (juce::ComboBox::outlineColourId, transparent);
    setColour (juce::ComboBox::textColourId, secondaryText);
    setColour (juce::ComboBox::arrowColourId, Colours::muted);
    setColour (juce::PopupMenu::backgroundColourId, Colours::panel);
    setColour (juce::PopupMenu::textColourId, secondaryText);

    // Gives the accent members and the ids derived from them their starting values; a derived
    // class replaces them by calling setAccent again.
    setAccent (juce::Colour (0xffff4a2b), juce::Colour (0xffff7861));
}

GlassLookAndFeel::~GlassLookAndFeel()
{
    // The cached images go before LookAndFeel_V4's own destruction.
    for (auto& slot : glassCache)
        slot.image = {};
}

// The glass cache needs no clearing here: drawSliderGlass compares the colour key on its next call
// and renders again if it changed. Nothing here repaints components, so a caller that changes the
// accent while they are visible must do that.
void GlassLookAndFeel::setAccent (juce::Colour accent, juce::Colour accent2)
{
    accentColour = accent;
    accentColour2 = accent2;

    setColour (juce::PopupMenu::highlightedBackgroundColourId, accent.withAlpha (0.9f));
    setColour (juce::PopupMenu::highlightedTextColourId, Colours::ink);
    setColour (juce::TextEditor::highlightColourId, accent.withAlpha (0.35f));
    setColour (juce::CaretComponent::caretColourId, accent);
}

juce::Image GlassLookAndFeel::drawSliderGlass (int size, float scale)
{
    // The image is rendered from the quantised colour, not the exact accent, so it does not depend
    // on which of several similar accents was used first.
    const auto key = glassKeyColour (accentColour);
    const auto keyArgb = key.getARGB();

    auto* slot = &glassCache.front();
    bool sizeFound = false;

    // A size occupies at most one slot, so the search goes by size alone. A new accent or scale
    // then replaces that size's image instead of filling further slots with outdated ones.
    for (auto& candidate : glassCache)
    {
        if (candidate.size == size)
        {
            slot = &candidate;
            sizeFound = true;
            break;
        }
    }

    // For a new size, take the slot with the lowest stamp. Unused slots have stamp 0 and used ones
    // at least 1, so empty slots are filled first; once all 24 are taken, the least recently used
    // size gives way.
    if (! sizeFound)
        for (auto& candidate : glassCache)
            if (candidate.stamp < slot->stamp)
                slot = &candidate;

    // The validity test makes a slot without an image count as a miss. Scales are compared with a
    // tolerance, so rounding noise does not cause a new render.
    const auto hit = sizeFound && slot->colourKey == keyArgb && slot->image.isValid()
                     && compat::approximatelyEqual (slot->scale, scale);

    if (! hit)
    {
        slot->size = size;
        slot->colourKey = keyArgb;
        slot->scale = scale;
        // A fresh image, never a redraw into the old one: callers may still hold the old art.
        slot->image = renderSliderGlass (size, scale, key);
    }

    // Hits are stamped as well as misses; otherwise a size drawn constantly could be evicted as if
    // it were old.
    slot->stamp = ++glassUseCounter;
    return slot->image;
}

//==============================================================================
void GlassLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool highlighted, bool down)
{
    const juce::Graphics::ScopedSaveState saved (g);
    const DisabledLayer layer (g, ! button.isEnabled());

    const auto w = (float) juce::jmax (0, button.getWidth() - 4);
    const auto h = (float) juce::jmax (0, button.getHeight() - 4);
    const auto radius = h * 0.5f; // a pill

    // The lit body is inset 0.6 further on each side than the panel. For a button 100 wide, w is
    // 96: the panel spans 2 to 98 and the lit body 2.6 to 97.4.
    if (button.getToggleState())
        drawGlassButton (g, { 2.6f, 2.6f, juce::jmax (0.0f, w - 1.2f), juce::jmax (0.0f, h - 1.2f) },
                         accentColour, accentColour2, radius, down);
    else
        drawGlassPanel (g, { 2.0f, 2.0f, w, h }, radius, highlighted, down);

    if (button.hasKeyboardFocus (false))
    {
        g.setColour (accentColour.withAlpha (focusRingAlpha));
        // With a width of 100 the ring runs from 0.6 to 99.4, and its 1.2 stroke reaches exactly 0
        // and 100, so it is not clipped. It lies 1.4 outside the panel, hence the radius is larger
        // by the same amount.
        g.drawRoundedRectangle (0.6f, 0.6f, juce::jmax (0.0f, w + 2.8f), juce::jmax (0.0f, h + 2.8f), radius + 1.4f, 1.2f);
    }
}

juce::Font GlassLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return makeFontWithKerning (10.5f, 0.08f, true);
}

void GlassLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    const juce::Graphics::ScopedSaveState saved (g);
    // The text needs its own layer because the one in drawButtonBackground has already ended when
    // that method returned.
    const DisabledLayer layer (g, ! button.isEnabled());

    g.setFont (getTextButtonFont (button, button.getHeight()));

    const auto width = juce::jmax (0, button.getWidth() - 8);
    const auto height = juce::jmax (0, button.getHeight());
    const auto text = button.getButtonText();

    if (button.getToggleState())
    {
        // A toggled button draws its text twice: first a darkened accent copy one pixel lower,
        // then the ink text over it. The order matters, as the copy would otherwise cover the ink.
        g.setColour (accentColour.darker (0.55f).withAlpha (0.55f));
        g.drawFittedText (text, 4, 1, width, height, juce::Justification::centred, 1);
        g.setColour (Colours::ink);
    }
    else
    {
        g.setColour (highlighted ? Colours::text : secondaryText);
    }

    g.drawFittedText (text, 4, 0, width, height, juce::Justification::centred, 1);
}

juce::Font GlassLookAndFeel::getPopupMenuFont()
{
    return makeFont (13.0f, false);
}

void GlassLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool down, int, int, int, int,
                                     juce::ComboBox& box)
{
    const juce::Graphics::ScopedSaveState saved (g);
    constexpr float corner = 8.0f;

    const juce::Rectangle<float> r (0.8f, 0.8f, juce::jmax (0.0f, (float) width - 1.6f), juce::jmax (0.0f, (float) height - 1.6f));
    drawGlassPanel (g, r, corner, box.isMouseOver (false), down);

    if (box.hasKeyboardFocus (true))
    {
        g.setColour (accentColour.withAlpha (focusRingAlpha));
        g.drawRoundedRectangle (r, corner, 1.0f);
    }

    // The chevron's centre is 14 in from the panel's right edge: at width 120 the panel ends at
    // 119.2 and cx is 105.2. The button rectangle passed in is ignored, so moving it does not move
    // the arrow.
    const auto cx = r.getWidth() + 0.8f - 14.0f;
    const auto cy = r.getHeight() * 0.5f + 1.3f;
    juce::Path chevron;
    chevron.startNewSubPath (cx - 4.0f, cy - 2.0f);
    chevron.lineTo (cx, cy + 2.5f);
    chevron.lineTo (cx + 4.0f, cy - 2.0f);
    g.setColour (Colours::muted);
    g.strokePath (chevron, roundStroke (1.6f));
}

juce::Font GlassLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return makeFontWithKerning (10.5f, 0.06f, true);
}

void GlassLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    auto* slider = parentSlider (label);
    if (slider == nullptr)
    {
        // The base drawing asks getLabelFont for its font, so ordinary labels still get the
        // fallback characters.
        juce::LookAndFeel_V2::drawLabel (g, label);
        return;
    }

    if (label.isBeingEdited())
        return; // the text editor shows instead

    const juce::Graphics::ScopedSaveState saved (g);
    g.setColour (Colours::text.withAlpha (label.isEnabled() ? 1.0f : disabledLabelAlpha));
    g.setFont (makeFont (valueFontHeight (*slider), true));
    g.drawFittedText (label.getText(), label.getLocalBounds(), label.getJustificationType(), 1);
}

juce::Font GlassLookAndFeel::getLabelFont (juce::Label& label)
{
    // Must match the font set in drawLabel, because the label's text editor takes its font from
    // here and the value would otherwise change size when editing starts.
    if (auto* slider = parentSlider (label))
        return makeFont (valueFontHeight (*slider), true);

    return withFallback (label.getFont());
}

void GlassLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                         juce::Slider& slider)
{
    // Bar, two-value and three-value styles keep the stock drawing; the code below handles a
    // single thumb and ignores the minimum and maximum positions.
    if (style != juce::Slider::LinearHorizontal && style != juce::Slider::LinearVertical)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const juce::Graphics::ScopedSaveState saved (g);
    const DisabledLayer layer (g, ! slider.isEnabled());

    const auto horizontal = style == juce::Slider::LinearHorizontal;
    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    constexpr float thickness = 5.0f;

    // Track, centred in the bounds.
    const auto length = juce::jmax (8.0f, (horizontal ? fw : fh) - 8.0f);
    const auto track = horizontal ? juce::Rectangle<float> (fx + (fw - length) * 0.5f, fy + (fh - thickness) * 0.5f, length, thickness)
                                  : juce::Rectangle<float> (fx + (fw - thickness) * 0.5f, fy + (fh - length) * 0.5f, thickness, length);
    g.setColour (linearTrack);
    g.fillRoundedRectangle (track, 2.5f);

    const auto lineLength = juce::jmax (0.0f, length - 3.0f);
    g.setColour (Colours::black.withAlpha (0.45f));
    if (horizontal)
        g.fillRect (track.getX() + 1.5f, track.getY(), lineLength, 1.2f);
    else
        g.fillRect (track.getX(), track.getY() + 1.5f, 1.2f, lineLength);

    g.setColour (Colours::white.withAlpha (0.06f));
    if (horizontal)
        g.fillRect (track.getX() + 1.5f, track.getBottom() + 0.4f, lineLength, 1.0f);
    else
        g.fillRect (track.getRight() + 0.4f, track.getY() + 1.5f, 1.0f, lineLength);

    // Value fill: from the track start (vertical: the bottom) to the position.
    const auto position = horizontal ? juce::jlimit (track.getX(), track.getRight(), sliderPos)
                                     : juce::jlimit (track.getY(), track.getBottom(), sliderPos);
    // Moving one edge keeps the opposite one fixed. In a vertical track from y = 4 to 104,
    // position 30 gives a fill from 30 to 104, so a smaller y means a longer fill.
    const auto fill = horizontal ? track.withRight (position) : track.withTop (position);
    const auto fillLength = horizontal ? fill.getWidth() : fill.getHeight();

    if (fillLength > 1.0f)
    {
        g.setColour (accentColour.withAlpha (0.2f));
        g.fillRoundedRectangle (fill.expanded (2.0f), 4.5f);

        g.setGradientFill (juce::ColourGradient (accentColour, fill.getX(), fill.getBottom(),
                                                 accentColour2, fill.getRight(), fill.getY(), false));
        g.fillRoundedRectangle (fill, 2.5f);
    }

    // Thumb: cached glass at the physical resolution, drawn at its logical size.
    const auto crossSize = horizontal ? fh : fw;
    // The two cases meet without a jump: a cross size of 15 or 16 gives 12, 20 gives 16, and 24 or
    // more gives 20. Whole-number sizes from 12 to 20 also limit how many cache slots thumbs can
    // use.
    const auto thumbSize = crossSize >= 16.0f ? juce::jmin (20, (int) crossSize - 4) : 12;
    const auto scale = physicalScale (g);
    const auto thumbCentre = horizontal ? juce::Point<float> (position, track.getCentreY())
                                        : juce::Point<float> (track.getCentreX(), position);
    drawImageCentred (g, drawSliderGlass (thumbSize, scale), scale, thumbCentre);

    if (slider.hasKeyboardFocus (true))
    {
        g.setColour (Colours::text.withAlpha (focusRingAlpha));
        g.drawRoundedRectangle (fx + 1.0f, fy + 1.0f, juce::jmax (0.0f, fw - 2.0f), juce::jmax (0.0f, fh - 2.0f), 4.0f, 1.2f);
    }

    // Grip line across the thumb, perpendicular to the track.
    const auto grip = 0.21f * (float) thumbSize;
    g.setColour (Colours::text.withAlpha (0.92f));
    if (horizontal)
        g.drawLine (thumbCentre.x, thumbCentre.y - grip, thumbCentre.x, thumbCentre.y + grip, 1.6f);
    else
        g.drawLine (thumbCentre.x - grip, thumbCentre.y, thumbCentre.x + grip, thumbCentre.y, 1.6f);
}

void GlassLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float proportion,
                                         float startAngle, float endAngle, juce::Slider& slider)
{
    const juce::Graphics::ScopedSaveState saved (g);
    const DisabledLayer layer (g, ! slider.isEnabled());

    const auto boxW = (float) juce::jmax (0, width - 12);
    const auto boxH = (float) juce::jmax (0, height - 12);
    const auto diameter = juce::jmin (boxW, boxH);
    const juce::Rectangle<float> knob ((float) x + 6.0f + (boxW - diameter) * 0.5f,
                                       (float) y + 6.0f + (boxH - diameter) * 0.5f, diameter, diameter);
    const auto centre = knob.getCentre();
    const auto radius = diameter * 0.5f;

    const auto angle = startAngle + proportion * (endAngle - startAngle);
    // The 4.5 inset is half the width of the 9-pixel glow and of the 9-pixel dot, so both just
    // reach the edge of the knob square.
    const auto arcRadius = radius - 4.5f;
    const auto glassRadius = 0.66f * arcRadius;

    const auto scale = physicalScale (g);
    // A 92 x 92 area gives diameter 80, arc radius 35.5 and glass radius 23.43, so size 47. The
    // minimum of 10 keeps tiny knobs above the 8 pixels that renderSliderGlass requires.
    const auto glassSize = juce::jmax (10, juce::roundToInt (2.0f * glassRadius));
    drawImageCentred (g, drawSliderGlass (glassSize, scale), scale, centre);

    const auto focused = slider.hasKeyboardFocus (true);
    if (focused || slider.isMouseButtonDown())
    {
        // Keyboard focus wins over a pressed mouse button, so a focused knob keeps its stronger
        // ring while it is dragged.
        g.setColour (Colours::text.withAlpha (focused ? focusRingAlpha : 0.25f));
        g.drawEllipse (knob.expanded (1.0f), focused ? 1.3f : 0.8f);
    }

    // Ticks only when there is room between the glass and the arc.
    if (arcRadius - glassRadius >= 10.5f)
    {
        const auto inner = glassRadius + 2.5f;
        const auto outer = juce::jmin (arcRadius - 5.0f, glassRadius + 5.8f);

        // Twenty intervals need 21 ticks, including both ends of the range; every fifth one,
        // starting with the first, is stronger.
        for (int k = 0; k <= 20; ++k)
        {
            const auto a = startAngle + (float) k * (endAngle - startAngle) / 20.0f;
            g.setColour (Colours::line.withAlpha (k % 5 == 0 ? 0.55f : 0.32f));
            g.drawLine (juce::Line<float> (onCircle (centre, inner, a), onCircle (centre, outer, a)), 1.0f);
        }
    }

    juce::Path track;
    track.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, startAngle, endAngle, true);
    g.setColour (Colours::rim.withAlpha (0.9f));
    g.strokePath (track, roundStroke (1.6f));

    // Close to the minimum the value arc is left out, since its rounded caps would show as a blob
    // at the start. The dot drawn last still marks the position.
    if (proportion > 0.004f)
    {
        juce::Path value;
        value.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, startAngle, angle, true);
        g.setColour (accentColour.withAlpha (0.16f));
        g.strokePath (value, roundStroke (9.0f));
        g.setGradientFill (juce::ColourGradient (accentColour, centre.x - arcRadius, centre.y + arcRadius,
                                                 accentColour2, centre.x + arcRadius, centre.y - arcRadius, false));
        g.strokePath (value, roundStroke (3.0f));
    }

    g.setColour (Colours::text.withAlpha (0.92f));
    g.drawLine (juce::Line<float> (onCircle (centre, 0.45f * glassRadius, angle), onCircle (centre, 0.88f * glassRadius, angle)), 2.0f);

    const auto dot = onCircle (centre, arcRadius, angle);
    g.setColour (accentColour2.withAlpha (0.35f));
    g.fillEllipse (juce::Rectangle<float> (9.0f, 9.0f).withCentre (dot));
    g.setColour (accentColour2);
    g.fillEllipse (juce::Rectangle<float> (4.2f, 4.2f).withCentre (dot));
}

juce::Label* GlassLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The base class creates the label and sets its colours first, so the overrides must follow
    // this call. The slider that asked for the label takes ownership of it.
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, Colours::text);
    label->setColour (juce::Label::backgroundColourId, transparent);
    label->setColour (juce::Label::outlineColourId, transparent);
    label->setColour (juce::Label::backgroundWhenEditingColourId, Colours::panel);
    // The accent is copied into the label here, so a later setAccent does not reach text boxes
    // that already exist; they keep this outline until they are created again.
    label->setColour (juce::Label::outlineWhenEditingColourId, accentColour.withAlpha (0.6f));
    return label;
}
} // namespace varlo4::glass
