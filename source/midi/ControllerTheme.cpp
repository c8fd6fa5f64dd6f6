/*
 * Supplies the fonts, text casing and drawing calls that give the controller sheet its look. Both
 * measuring and drawing go through fontFor and textFor, so a width from textWidth matches what
 * drawText puts on screen. Font sizes follow the current scale, so widths measured earlier are
 * stale once it changes.
 */
#include "midi/ControllerTheme.h"

#include "kit/GlassFonts.h"

namespace kestrin::midi
{
Theme::Theme (Theme&& other) noexcept
    : fontHook (std::move (other.fontHook)),
      backdrop (other.backdrop), panel (other.panel), well (other.well), panelOutline (other.panelOutline),
      hairline (other.hairline), text (other.text), wordText (other.wordText), mutedText (other.mutedText),
      dim (other.dim), titleText (other.titleText), underline (other.underline), accent (other.accent),
      cornerRadius (other.cornerRadius), underlineThickness (other.underlineThickness),
      upperCaseTitle (other.upperCaseTitle), upperCaseCaption (other.upperCaseCaption),
      minScale (other.minScale), maxScale (other.maxScale), scale (1.0f)
{
}

juce::Font Theme::fontFor (Role role) const
{
    // The hook receives the scale and has to apply it itself; its font is used as returned.
    if (fontHook != nullptr)
        return fontHook (role, scale);

    switch (role)
    {
        case Role::title:   return varlo4::glass::makeFontWithKerning (12.0f * scale, 0.2f, false);
        case Role::caption: return varlo4::glass::makeFontWithKerning (10.0f * scale, 0.12f, false);
        case Role::note:    return varlo4::glass::makeFont (11.0f * scale, false);
        // These three roles share the 13-unit font below the switch.
        case Role::body:
        case Role::strong:
        case Role::word:    break;
    }

    return varlo4::glass::makeFont (13.0f * scale, false);
}

juce::String Theme::textFor (Role role, const juce::String& t) const
{
    if ((role == Role::title && upperCaseTitle) || (role == Role::caption && upperCaseCaption))
        return t.toUpperCase();

    return t;
}

float Theme::textWidth (Role role, const juce::String& t) const
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (fontFor (role), textFor (role, t), 0.0f, 0.0f);
    // The arguments cover all glyphs and count whitespace, so trailing spaces add to the width.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

void Theme::drawText (juce::Graphics& g, const juce::String& t, juce::Rectangle<int> area, Role role,
                      juce::Colour colour, juce::Justification justification) const
{
    g.setColour (colour);
    g.setFont (fontFor (role));
    g.drawText (textFor (role, t), area.toFloat(), justification, true);
}

// Returns one shared, modifiable object, so a change to it reaches every ControllerWord without a
// theme of its own.
Theme& Theme::getDefault()
{
    static Theme theme;
    return theme;
}

void setAccessibleText (juce::Component& component, const juce::String& title, const juce::String& description)
{
    component.setTitle (title);

    // An empty description leaves an earlier one in place.
    if (description.isNotEmpty())
        component.setDescription (description);
}
} // namespace kestrin::midi
