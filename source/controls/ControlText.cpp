/*
 * Measures and draws single lines of text for the controls, and the small round lamp beside a
 * caption. drawValueText and drawCaption both take their fonts from familyFont and their vertical
 * position from centredBaseline, then hand each piece of text to drawText. Both receive unscaled
 * sizes and multiply them by scale, while positions are already in the target's coordinates.
 * Nothing is kept between calls, apart from the colour left set in the Graphics.
 */
#include "controls/ControlText.h"

#include "family/ArtStore.h"

namespace ravek::ui::controltext
{
namespace
{
const juce::Colour lampRed { 0xffe8323c };
const juce::Colour lampAccent { 0xffff4a2b };
const juce::Colour brightText { 0xfff2f5f8 };
const juce::Colour softText { 0xffc4cad3 };
constexpr float lampRadius = 3.6f;
} // namespace

juce::Font familyFont (float height, bool semiBold)
{
    if (auto* store = kestrin::family::art::Store::getInstance())
        return store->getFont (height, semiBold);

    return juce::Font (height, semiBold ? juce::Font::bold : juce::Font::plain);
}

float textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // The line starts at 0, so its right edge serves as the width; true counts trailing spaces
    // too.
    return glyphs.getBoundingBox (0, -1, true).getRight();
}

float drawText (juce::Graphics& g, const juce::Font& font, const juce::String& text, float x, float baseline, juce::Colour colour)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, x, baseline);
    g.setColour (colour);
    glyphs.draw (g);
    return glyphs.getBoundingBox (0, -1, true).getRight() - x;
}

float centredBaseline (const juce::Font& font, float centreY)
{
    // Only the offset is rounded, so a fractional centreY stays fractional. With ascent 11.4 and
    // descent 3 the offset is 4.2, rounded to 4.
    return centreY + (float) juce::roundToInt ((font.getAscent() - font.getDescent()) * 0.5f);
}

juce::Rectangle<float> drawValueText (juce::Graphics& g, const juce::String& text, float x, float centreY, float size,
                                      float scale, juce::Colour numberColour, juce::Colour unitColour, bool leftAligned)
{
    const int space = text.indexOfChar (' ');
    const auto number = space < 0 ? text : text.substring (0, space);
    const auto unit = space < 0 ? juce::String() : text.substring (space + 1);

    const auto numberFont = familyFont (size * scale, true);
    // At size 20 the unit is 15.2 high before scaling; at size 13 the 9.88 is raised to 10.
    const auto unitFont = familyFont (std::max (size * 0.76f, 10.0f) * scale, false);
    const float gap = unit.isEmpty() ? 0.0f : 3.0f * scale;
    const float numberWidth = textWidth (numberFont, number);
    const float unitWidth = unit.isEmpty() ? 0.0f : textWidth (unitFont, unit);
    const float total = numberWidth + gap + unitWidth;
    const float left = leftAligned ? x : x - total * 0.5f;
    const float baseline = centredBaseline (numberFont, centreY);

    drawText (g, numberFont, number, left, baseline, numberColour);
    if (unit.isNotEmpty())
        drawText (g, unitFont, unit, left + numberWidth + gap, baseline, unitColour);

    return { left, baseline - numberFont.getAscent(), total, numberFont.getHeight() };
}

void drawCaption (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& text, int lampState, bool on,
                  bool highlighted, float scale)
{
    const float cx = (float) bounds.getX() + 8.0f * scale;
    const float cy = (float) bounds.getCentreY();
    const float r = lampRadius * scale;
    const auto lens = juce::Rectangle<float> (cx - r, cy - r, 2.0f * r, 2.0f * r);

    g.setColour (juce::Colour (0xff0b0d11));
    g.fillEllipse (lens.expanded (0.8f * scale));
    // States below 1 take the last branch, a faint accent tint at 6 percent.
    g.setColour (lampState >= 2 ? lampRed : lampState == 1 ? lampRed.withMultipliedAlpha (0.5f) : lampAccent.withAlpha (0.06f));
    g.fillEllipse (lens);

    if (lampState >= 2)
    {
        // The halo is the lens's own red at a quarter strength, so over the opaque lens it changes
        // nothing and shows only as a ring.
        g.setColour (lampRed.withAlpha (0.25f));
        g.fillEllipse (lens.expanded (2.0f * scale));
    }

    const auto font = familyFont (13.0f * scale, false);
    drawText (g, font, text, (float) bounds.getX() + 17.0f * scale, centredBaseline (font, cy), on || highlighted ? brightText : softText);
}
} // namespace ravek::ui::controltext
