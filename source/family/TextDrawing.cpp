#include "family/TextDrawing.h"

#include "family/ArtStore.h"
#include "kit/FallbackTypeface.h"

#include <cmath>

namespace kestrin::family
{
namespace
{
    const juce::Colour labelHighlighted { 0xfff2f5f8 }, labelSecondary { 0xffc4cad3 }, labelMuted { 0xff79818c };
    const juce::Colour underline { 0xffff4a2b };
    constexpr float unitRatio = 0.76f, minUnitSize = 10.0f, unitGap = 3.0f;
    constexpr float labelSize = 13.0f, underlineDrop = 10.0f, underlineMinWidth = 10.0f, underlineHeight = 2.0f;
    constexpr float centredBoxHalfWidth = 150.0f;
} // namespace

juce::Font familyFont (float height, bool semiBold)
{
    if (auto* store = art::Store::getInstance())
        return store->getFont (height, semiBold);
    return varlo4::glass::withFallback (juce::Font (height, semiBold ? juce::Font::bold : juce::Font::plain));
}

float centredBaseline (const juce::Font& font, float centreY)
{
    // Centres the span from ascent to descent: ascent 12, descent 4 and centre 20 give baseline
    // 24, with the text between 12 and 28.
    return std::round (centreY + (font.getAscent() - font.getDescent()) * 0.5f);
}

float drawText (juce::Graphics& g, const juce::Font& font, const juce::String& text, float x, float baseline, juce::Colour colour)
{
    g.setColour (colour);
    g.setFont (font);
    const auto left = (int) std::round (x);
    // Text starting right of the clip is not drawn, but its width is still returned because
    // callers place things by it.
    if (text.isNotEmpty() && left <= g.getClipBounds().getRight())
        g.drawSingleLineText (text, left, (int) std::round (baseline), juce::Justification::left);
    return textWidth (font, text);
}

juce::Rectangle<float> drawValueText (juce::Graphics& g, const juce::String& text, float x, float centreY, float size, float scale,
                                      juce::Colour valueColour, juce::Colour unitColour, bool leftAligned)
{
    // Splits at the first space: "12 dB" becomes "12" and "dB". A space at the very start does not
    // split, so the value is not empty.
    const auto space = text.indexOfChar (' ');
    const auto value = space >= 1 ? text.substring (0, space) : text;
    const auto unit = space >= 1 ? text.substring (space + 1) : juce::String();

    const auto valueFont = familyFont (size * scale, true);
    // The unit is 0.76 of the value size but at least 10 before scaling: size 20 gives 15.2, size
    // 12 gives 10.
    const auto unitFont = familyFont (juce::jmax (size * unitRatio, minUnitSize) * scale, false);
    const auto valueWidth = textWidth (valueFont, value);
    const auto unitWidth = unit.isEmpty() ? 0.0f : textWidth (unitFont, unit);
    const auto gap = unit.isEmpty() ? 0.0f : unitGap * scale;
    const auto total = gap + valueWidth + unitWidth;

    // When not left-aligned, x comes in as the centre of value, gap and unit together and becomes
    // their left edge.
    if (! leftAligned)
        x = std::round (x - total * 0.5f);

    const auto baseline = centredBaseline (valueFont, centreY);
    drawText (g, valueFont, value, x, baseline, valueColour);
    if (unit.isNotEmpty())
        drawText (g, unitFont, unit, x + valueWidth + gap, baseline, unitColour);

    return { x, baseline - valueFont.getAscent(), total, valueFont.getHeight() };
}

float drawValueLabel (juce::Graphics& g, const juce::String& text, float x, float centreY, float scale, bool highlighted, bool secondary)
{
    const auto font = familyFont (labelSize * scale, false);
    const auto colour = highlighted ? labelHighlighted : (secondary ? labelSecondary : labelMuted);
    const auto width = drawText (g, font, text, x, centredBaseline (font, centreY), colour);

    if (highlighted)
    {
        g.setColour (underline);
        g.fillRect (std::round (x), std::round (centreY + underlineDrop * scale), std::round (juce::jmax (width, underlineMinWidth * scale)),
                    juce::jmax (std::round (underlineHeight * scale), 1.0f));
    }
    return width;
}

void drawCentredText (juce::Graphics& g, const juce::Font& font, juce::Colour colour, const juce::String& text, float centreX,
                      float centreY, float scale)
{
    g.setFont (font);
    g.setColour (colour);
    const auto h = font.getHeight();
    // The box is 300 * scale wide and two font heights tall around the centre; longer text is cut
    // without an ellipsis.
    const juce::Rectangle<int> box ((int) std::round (centreX - centredBoxHalfWidth * scale), (int) std::round (centreY - h),
                                    (int) std::round (2.0f * centredBoxHalfWidth * scale), (int) std::round (2.0f * h));
    g.drawText (text, box, juce::Justification::centred, false);
}
} // namespace kestrin::family
