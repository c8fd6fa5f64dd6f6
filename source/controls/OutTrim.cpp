/*
 * A slider that shows its value as text, with an optional label in front and a thin level meter
 * underneath, all painted by hand. computeLayout turns the width and scale into positions, and
 * paint places the text, the meter track, the two level bars and the hold marker by them. The
 * layout reserves room for the widest value and not the current one, so nothing shifts sideways
 * while the value changes. The mouse handlers pass events on to the slider and repaint for the
 * hover and pressed colours.
 */
#include "controls/OutTrim.h"

#include "editor/Palette.h"
#include "family/ArtStore.h"
#include "family/TextDrawing.h"
#include "family/Theme.h"
#include "kit/GlassColours.h"

#include <cmath>

namespace ravek::ui
{
namespace
{
    const juce::String minusSign = juce::String::charToString ((juce::juce_wchar) 0x2212);
    // unitSize and unitGap serve only the measuring in getMaxValueWidth; paint passes
    // drawValueText nothing but valueSize, so changing these two alters the reserved width and not
    // the drawn unit.
    constexpr float valueSize = 13.0f, unitSize = 10.0f, unitGap = 3.0f;

    // meterFloorDb maps to 0, half of it to 0.5 and 0 dB to 1; levels outside that span are
    // clamped to the ends.
    float meterFraction (float db) { return juce::jlimit (0.0f, 1.0f, (db - OutTrim::meterFloorDb) / -OutTrim::meterFloorDb); }

    /** The family font at a height, or the default sans-serif when the store is gone (shutdown). */
    juce::Font fontFor (float height, bool semiBold, bool& isFamilyFont)
    {
        auto* store = kestrin::family::art::Store::getInstance();
        isFamilyFont = store != nullptr;
        return store != nullptr ? store->getFont (height, semiBold) : juce::Font (height, semiBold ? juce::Font::bold : juce::Font::plain);
    }
} // namespace

OutTrim::OutTrim() : juce::Slider (juce::Slider::LinearBar, juce::Slider::NoTextBox)
{
    setName ("Out");
    setTitle ("Out");
    setColour (juce::Slider::trackColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::backgroundColourId, juce::Colours::transparentBlack);
    setVelocityBasedMode (true);
    setVelocityModeParameters (0.8, 1, 0.05, false, (juce::ModifierKeys::Flags) (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier));
    setDoubleClickReturnValue (true, 0.0);
    setWantsKeyboardFocus (false);
    setTooltip (juce::String::fromUTF8 ("OUT \xe2\x80\x94 output trim, \xc2\xb1" "24 dB; the line under it meters the output. "
                                        "Drag to scrub, double-click resets"));
}

void OutTrim::mouseEnter (const juce::MouseEvent& e) { juce::Slider::mouseEnter (e); repaint(); }
void OutTrim::mouseExit (const juce::MouseEvent& e) { juce::Slider::mouseExit (e); repaint(); }
void OutTrim::mouseDown (const juce::MouseEvent& e) { juce::Slider::mouseDown (e); repaint(); }
void OutTrim::mouseUp (const juce::MouseEvent& e) { juce::Slider::mouseUp (e); repaint(); }

juce::String OutTrim::formatValue (double decibels)
{
    // NaN lands here too: it reads as 0 rather than as a sign-less "nan".
    if (! (std::abs (decibels) >= 0.05))
        return "0.0 dB";

    return (decibels > 0 ? juce::String ("+") : minusSign) + juce::String (std::abs (decibels), 1) + " dB";
}

float OutTrim::getLabelWidth()
{
    return kestrin::family::textWidth (kestrin::family::familyFont (labelSize, false), "Out");
}

float OutTrim::getMaxValueWidth()
{
    static float cached = -1.0f;
    if (cached >= 0.0f)
        return cached;

    // Measured only once the store (which registers the family fonts) exists; a width taken with a
    // stand-in font would size the toolbar's slot wrongly for the rest of the run.
    bool family = false;
    const auto numberFont = fontFor (valueSize, true, family);
    const auto unitFont = fontFor (unitSize, false, family);

    float widest = 0.0f;
    // Tries every tenth from -24.0 to +24.0, since digit widths may differ. Counting in whole
    // tenths keeps rounding errors from building up.
    for (int tenths = -240; tenths <= 240; ++tenths)
    {
        const auto text = formatValue (tenths / 10.0);
        const auto space = text.indexOfChar (' ');
        const auto number = space >= 0 ? text.substring (0, space) : text;
        const auto unit = space >= 0 ? text.substring (space + 1) : juce::String();

        auto width = kestrin::family::textWidth (numberFont, number);
        if (unit.isNotEmpty())
            width += kestrin::family::textWidth (unitFont, unit) + unitGap;
        widest = juce::jmax (widest, std::ceil (width));
    }

    if (family)
        cached = widest;
    return widest;
}

OutTrim::Layout OutTrim::computeLayout (float width, float s)
{
    const auto lw = getLabelWidth() + labelGap;
    const auto vw = getMaxValueWidth();

    Layout layout;
    // The half-pixel allowance and the floor admit a slot rounded to whole pixels. With vw 50, lw
    // 25 and s 1.5 the content needs 112.5: a width of 112 shows the label, while 111 drops it and
    // leaves 75 for the value alone.
    layout.labelShown = width + 0.5f >= std::floor (std::ceil (vw + lw) * s);
    layout.contentWidth = layout.labelShown ? std::ceil (vw + lw) * s : std::ceil (vw * s);
    layout.contentX = std::round ((width - layout.contentWidth) / 2.0f);
    layout.valueX = layout.labelShown ? layout.contentX + std::round (lw * s) : layout.contentX;
    return layout;
}

OutTrim::HoldMarker OutTrim::computeHoldMarker (const Layout& layout, float lineY, float thickness, float holdDb, float s)
{
    HoldMarker marker;
    // Written as a negation so that NaN, like a level at or below the floor, returns early.
    if (! (holdDb > meterFloorDb))
        return marker;

    const auto x0 = layout.contentX, g = layout.contentWidth;
    const auto mw = juce::jmax (1.0f, std::round (s));
    // The marker is pulled back to stay inside the line: with x0 10, g 100 and mw 2, a hold of 0
    // dB lands at 108 and not 110.
    const auto x = std::round (juce::jmin (x0 + g - mw, x0 + meterFraction (holdDb) * g));

    marker.shown = true;
    marker.atTop = holdDb >= holdTopDb;
    // At the top it sticks out one pixel above and below, so a line at 20 with thickness 2 gets a
    // marker from 19 to 23.
    marker.bounds = marker.atTop ? juce::Rectangle<float> (x, lineY - 1.0f, mw, thickness + 2.0f) : juce::Rectangle<float> (x, lineY, mw, thickness);
    return marker;
}

void OutTrim::paint (juce::Graphics& g)
{
    const kestrin::family::Theme theme;
    const auto s = scale;
    const auto cy = (float) getHeight() / 2.0f;
    const auto layout = computeLayout ((float) getWidth(), s);

    if (layout.labelShown)
    {
        const auto font = kestrin::family::familyFont (labelSize * s, false);
        kestrin::family::drawText (g, font, "Out", layout.contentX, kestrin::family::centredBaseline (font, cy),
                                   isMouseOverOrDragging() ? theme.textSecondary : theme.muted);
    }

    kestrin::family::drawValueText (g, formatValue (getValue()), layout.valueX, cy, valueSize, s,
                                    isMouseButtonDown() ? juce::Colours::white : varlo4::glass::Colours::text, varlo4::glass::Colours::muted,
                                    true);

    const auto y = std::round (cy + meterDrop * s);
    const auto t = juce::jmax (1.0f, std::round (meterThickness * s));
    const auto x0 = layout.contentX, width = layout.contentWidth;

    g.setColour (meterTrack);
    g.fillRect (x0, y, width, t);

    const auto drawLevel = [&] (float db, juce::uint8 alpha)
    {
        const auto w = meterFraction (db) * width;
        if (w > 0.5f)
        {
            g.setColour (palette::sky.withAlpha (alpha));
            g.fillRect (x0, y, w, t);
        }
    };
    // The peak goes first and faint, and the RMS is laid over it, so the overlap is stronger and
    // any peak beyond the RMS shows as a paler tail.
    drawLevel (meterPeakDb, 0x33);
    drawLevel (meterRmsDb, 0x7a);

    if (const auto marker = computeHoldMarker (layout, y, t, meterHoldDb, s); marker.shown)
    {
        g.setColour (marker.atTop ? varlo4::glass::Colours::accent : palette::ice.withAlpha ((juce::uint8) 0x8c));
        g.fillRect (marker.bounds);
    }
}
} // namespace ravek::ui
