/*
 * Draws the bypass toggle as a lamp with a word beside it, dropping the word when the width is too
 * small. Painting takes positions from computeLayout and the text colour from labelColour, both
 * static, so they can be worked out without a component.
 */
#include "controls/BypassSwitch.h"

#include "family/ArtStore.h"
#include "family/KnobArt.h"
#include "family/TextDrawing.h"
#include "family/Theme.h"

#include <cmath>

namespace ravek::ui
{
namespace
{
    constexpr int lampOff = 0, lampAlert = 3;
} // namespace

BypassSwitch::BypassSwitch() : juce::Button ("Bypass")
{
    setTitle ("Bypass");
    setClickingTogglesState (true);
    setTooltip (juce::String::fromUTF8 ("BYPASS \xe2\x80\x94 bypasses the whole EQ; click-free crossfade"));
}

float BypassSwitch::getLabelWidth()
{
    return kestrin::family::textWidth (kestrin::family::familyFont (labelSize, false), "Bypass");
}

BypassSwitch::Layout BypassSwitch::computeLayout (float width, float s)
{
    const auto lb = getLabelWidth();

    Layout layout;
    // With a word 40 wide at scale 1 the box is ceil (55.1) = 56, and the half pixel of tolerance
    // shows the word from a width of 55.5. At width 60 the box starts at 2, the lamp centre is 7.1
    // and the word starts at 17.
    layout.labelShown = width + 0.5f >= std::floor (std::ceil (lb + lampBox) * s);
    const auto box = layout.labelShown ? std::ceil (lb + lampBox) : narrowBox;
    layout.boxX = std::round ((width - box * s) / 2.0f);
    layout.lampX = layout.boxX + lampCentre * s;
    layout.labelX = std::round (layout.lampX + labelOffset * s);
    return layout;
}

juce::Colour BypassSwitch::labelColour (bool on, bool highlighted, bool down)
{
    const kestrin::family::Theme theme;
    // The on state wins over the mouse states, and a press wins over a hover.
    if (on)
        return theme.alertShade (down);
    if (down)
        return theme.muted.interpolatedWith (theme.textSecondary, 0.5f);
    return highlighted ? theme.textSecondary : theme.muted;
}

void BypassSwitch::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto s = scale;
    const auto cy = (float) getHeight() / 2.0f;
    const auto on = getToggleState();
    const auto layout = computeLayout ((float) getWidth(), s);

    kestrin::family::drawLamp (g, *this, on ? lampAlert : lampOff, layout.lampX, cy, s);

    if (layout.labelShown)
    {
        const auto font = kestrin::family::familyFont (labelSize * s, false);
        kestrin::family::drawText (g, font, "Bypass", layout.labelX, kestrin::family::centredBaseline (font, cy),
                                   labelColour (on, highlighted, down));
    }
}
} // namespace ravek::ui
