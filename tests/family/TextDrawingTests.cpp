/*
 * Checks the colour rules of Theme and the functions that draw text, values with units, and
 * labels. The theme tests compare computed colours with tables of cases. The drawing tests render
 * into a transparent image and examine the pixels: inkWhere collects the ink of one colour,
 * inkAlone draws a reference with JUCE directly, and sameInk compares the two shapes whatever
 * their position. That way font weight, size and baseline are tested through what reaches the
 * image, without stored reference pictures.
 */
#include "family/ArtStore.h"
#include "family/TextDrawing.h"
#include "family/Theme.h"
#include "support/FixtureArtSet.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace kestrin::family;

namespace
{
// Starts fully transparent, so a pixel with any alpha is one that the drawing touched.
juce::Image canvas (int w = 200, int h = 60)
{
    return sarex::test::solidImage (juce::Image::ARGB, w, h, juce::Colours::transparentBlack);
}

bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

/** The ink of the pixels whose colour passes a test: bounds, coverage inside them and the colour of
    the opaque ones (transparent when they differ or none is opaque). */
struct Ink
{
    juce::Rectangle<int> box;
    // Row by row over the box, width times height entries, with 0 where a pixel does not pass the
    // test.
    std::vector<juce::uint8> alpha;
    juce::Colour opaque;
};

// Works in two passes, because the coverage list is laid out over the final box and that is known
// only after all pixels were seen. With no matching ink the box stays empty and so does the list.
Ink inkWhere (const juce::Image& image, const std::function<bool (juce::Colour)>& belongs)
{
    Ink ink;
    bool mixed = false, anyOpaque = false;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getAlpha() != 0 && belongs (c))
            {
                // The first pixel starts the box; a union with the empty rectangle at (0, 0) would
                // stretch it to the image's corner.
                ink.box = ink.box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.box.getUnion ({ x, y, 1, 1 });
                if (c.getAlpha() == 255)
                {
                    // Each opaque pixel is compared with the one before it, and the flag stays set
                    // once two differ.
                    mixed = mixed || (anyOpaque && c != ink.opaque);
                    ink.opaque = c;
                    anyOpaque = true;
                }
            }
    if (mixed)
        ink.opaque = {};
    for (int y = ink.box.getY(); y < ink.box.getBottom(); ++y)
        for (int x = ink.box.getX(); x < ink.box.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); belongs (c))
                ink.alpha.push_back (c.getAlpha());
            else
                ink.alpha.push_back (0);
    return ink;
}

/** The ink of a text drawn alone in white with JUCE's own call, on the baseline y = 50 at x = 10. */
Ink inkAlone (const juce::String& text, const juce::Font& font)
{
    auto image = canvas (300, 80);
    {
        // The inner scope ends the Graphics object before the pixels are read.
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawSingleLineText (text, 10, 50);
    }
    auto ink = inkWhere (image, [] (juce::Colour) { return true; });
    // After this a box whose top is at -9 begins nine rows above the baseline, so it can be
    // compared with text drawn at another height.
    ink.box.translate (0, -50); // top relative to the baseline
    return ink;
}

/** The same ink shape, wherever it stands. */
bool sameInk (const Ink& a, const Ink& b)
{
    // The sizes are compared as well as the lists, since a 2 x 6 and a 3 x 4 box both have twelve
    // entries.
    return a.box.getWidth() == b.box.getWidth() && a.box.getHeight() == b.box.getHeight() && a.alpha == b.alpha;
}
} // namespace

TEST (Theme, TintHoldIsLowOnlyForWarmSaturatedAccents)
{
    struct Case { juce::uint32 accent; float hold; };
    const Case cases[] = {
        { 0xffff4a2b, 0.12f }, // hue about 9 degrees, saturation 0.83
        { 0xff00ffff, 1.0f },  // cyan
        { 0xffa09090, 1.0f },  // grey-ish red, saturation 0.1
        { 0xffff00c0, 0.12f }, // hue about 315 degrees
        { 0xffffa000, 0.12f }, // orange, about 38 degrees
        { 0xff20ff20, 1.0f },  // green
    };
    for (const auto& c : cases)
    {
        // Hue and saturation must both qualify for the low hold. 0xffa09090 has hue 0, well inside
        // the warm range, but its saturation is only (160 - 144) / 160 = 0.1, so it keeps 1.0.
        Theme t;
        t.accent = juce::Colour (c.accent);
        EXPECT_FLOAT_EQ (t.tintHoldFor(), c.hold) << std::hex << c.accent;
    }
}

TEST (Theme, TextShadeLadderAndAlertShade)
{
    const Theme t;
    struct Case { int rest, hot; bool isHot, down; juce::Colour expected; };
    // The steps run from 0 (muted) over 2 (textSecondary) and 4 (text) to 5 (white), and odd steps
    // between two colours are their half-way mix. Pressing goes one step below hot, 4 to 3, unless
    // hot is just one above rest: from 4 and 5 that would land on the rest shade and show no
    // change, so it goes to 3. Steps below 0 count as muted.
    const Case cases[] = {
        { 0, 4, false, false, t.muted },
        { 0, 4, true, false, t.text },
        { 0, 4, true, true, t.text.interpolatedWith (t.textSecondary, 0.5f) }, // down: hot step - 1
        { 2, 4, false, false, t.textSecondary },
        { 4, 5, true, false, juce::Colour (0xffffffff) },
        { 4, 5, true, true, t.text.interpolatedWith (t.textSecondary, 0.5f) }, // hot = rest + 1: rest - 1
        { 1, 3, false, false, t.textSecondary.interpolatedWith (t.muted, 0.5f) },
        { -3, 0, false, true, t.muted },
    };
    for (const auto& c : cases)
        EXPECT_EQ (t.textShade (c.rest, c.hot, c.isHot, c.down), c.expected) << c.rest << " " << c.hot << " " << c.isHot << c.down;

    const auto normal = t.alertShade (false), hovered = t.alertShade (true);
    // Adding 360 before the remainder keeps the difference positive across the red end of the
    // circle: from 358 to 4 degrees, 4 - 358 + 360 = 366 gives 6.
    EXPECT_NEAR (std::fmod (normal.getHue() * 360.0f - t.alert.getHue() * 360.0f + 360.0f, 360.0f), 6.0f, 0.5f);
    EXPECT_NEAR (normal.getSaturation(), t.alert.getSaturation() * 0.89f, 0.01f);
    EXPECT_NEAR (normal.getBrightness(), 1.0f, 0.01f);
    EXPECT_NEAR (hovered.getBrightness(), 0.9f, 0.01f);
    // A brightness of 2 is held to 1, and the half-transparent input comes back opaque.
    EXPECT_EQ (withBrightness (juce::Colour (0x80ff0000), 2.0f, 0.0f), juce::Colour (0xffff0000));

    Theme moved (std::move (Theme()));
    EXPECT_EQ (moved.artSet, "family");
}

TEST (TextDrawing, DrawTextReturnsTheWidthEvenWhenNothingIsDrawn)
{
    const auto font = familyFont (13.0f, false);
    auto image = canvas (50, 30);
    juce::Graphics g (image);
    EXPECT_FLOAT_EQ (drawText (g, font, "", 2.0f, 20.0f, juce::Colours::white), 0.0f);
    // x = 60 lies to the right of the 50 px wide image, so nothing becomes visible, yet callers
    // that lay out by the returned width still get the full one.
    const auto width = drawText (g, font, "Gain", 60.0f, 20.0f, juce::Colours::white);
    EXPECT_FLOAT_EQ (width, textWidth (font, "Gain"));
    EXPECT_GT (width, 0.0f);
    EXPECT_TRUE (isBlank (image));
    drawText (g, font, "Gain", 2.0f, 20.0f, juce::Colours::white);
    EXPECT_FALSE (isBlank (image));
}

TEST (TextDrawing, ValueTextSplitsNumberAndUnitAtTheFirstSpace)
{
    // Each piece's ink, told apart by colour, must be pixel for pixel the ink of that text drawn alone
    // in the expected weight and size, and both must stand on one baseline.
    const auto valueColour = juce::Colour (0xffff0000), unitColour = juce::Colour (0xff0000ff);
    // Antialiased edge pixels keep red or blue as their stronger channel, so comparing the two
    // sorts them correctly where a test for the exact colour could lose them.
    const auto isValue = [] (juce::Colour c) { return c.getRed() > c.getBlue(); };
    const auto isUnit = [] (juce::Colour c) { return c.getBlue() > c.getRed(); };

    struct Case { const char* text; const char* value; const char* unit; float size, scale, valuePx, unitPx; };
    // The unit is 0.76 times the size but at least 10, and the scale is applied after that limit:
    // at size 12 and scale 2 it is 10 x 2 = 20, not 18.24. Only the first space splits, so "dB /
    // oct" stays whole, and a space at the very start does not split at all.
    const Case cases[] = {
        { "12.5 dB", "12.5", "dB", 12.0f, 1.0f, 12.0f, 10.0f }, // 0.76 x 12 = 9.12 is raised to 10
        { "12.5 dB", "12.5", "dB", 12.0f, 2.0f, 24.0f, 20.0f },
        { "1.20 kHz", "1.20", "kHz", 20.0f, 1.0f, 20.0f, 15.2f },
        { "-3.0 dB / oct", "-3.0", "dB / oct", 14.0f, 1.0f, 14.0f, 10.64f },
        { "Off", "Off", "", 12.0f, 1.0f, 12.0f, 0.0f },
        { " dB", " dB", "", 12.0f, 1.0f, 12.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text) + " at scale " + juce::String (c.scale));
        auto image = canvas (300, 80);
        juce::Rectangle<float> box;
        {
            juce::Graphics g (image);
            box = drawValueText (g, c.text, 10.0f, 40.0f, c.size, c.scale, valueColour, unitColour, true);
        }

        const auto value = inkWhere (image, isValue);
        const auto valueAlone = inkAlone (c.value, familyFont (c.valuePx, true));
        ASSERT_FALSE (value.box.isEmpty());
        EXPECT_TRUE (sameInk (value, valueAlone)) << "the value in weight 600 at " << c.valuePx << " px";
        // The counter-check: if both weights gave the same ink, the match above would prove
        // nothing about the font.
        EXPECT_FALSE (sameInk (value, inkAlone (c.value, familyFont (c.valuePx, false))));
        EXPECT_EQ (value.opaque, valueColour);
        EXPECT_TRUE (box.expanded (1.0f).contains (value.box.toFloat())) << "the box returned is the one drawn in, give or take a pixel of edge";

        const auto unit = inkWhere (image, isUnit);
        if (juce::String (c.unit).isEmpty())
        {
            EXPECT_TRUE (unit.box.isEmpty());
            continue;
        }
        const auto unitAlone = inkAlone (c.unit, familyFont (c.unitPx, false));
        ASSERT_FALSE (unit.box.isEmpty());
        EXPECT_TRUE (sameInk (unit, unitAlone)) << "the unit in weight 400 at " << c.unitPx << " px";
        EXPECT_FALSE (sameInk (unit, inkAlone (c.unit, familyFont (c.unitPx, true))));
        EXPECT_EQ (unit.opaque, unitColour);
        EXPECT_TRUE (box.expanded (1.0f).contains (unit.box.toFloat()));
        EXPECT_GT (unit.box.getX(), value.box.getRight()) << "the unit follows the value with a gap";
        // The reference box is relative to its baseline, so the subtraction gives the row of the
        // baseline: ink starting at row 31 whose reference starts at -9 stands on row 40.
        EXPECT_EQ (value.box.getY() - valueAlone.box.getY(), unit.box.getY() - unitAlone.box.getY()) << "one baseline";
    }

    // Centred on x: the left edge is rounded.
    auto image = canvas();
    juce::Graphics g (image);
    const auto centred = drawValueText (g, "12.5 dB", 100.0f, 30.0f, 12.0f, 2.0f, juce::Colours::white, juce::Colours::grey, false);
    EXPECT_FLOAT_EQ (centred.getX(), std::round (100.0f - centred.getWidth() * 0.5f));
}

TEST (TextDrawing, HighlightedLabelsUnderlineAtLeastTenUnitsAndOnePixel)
{
    struct Case { float scale; int width, height; };
    // The label "." is narrower than 10 units, so the minimum width decides. The line is 2 units
    // high, and at scale 0.3 those 0.6 px are raised to 1.
    const Case cases[] = { { 1.0f, 10, 2 }, { 2.0f, 20, 4 }, { 0.3f, 3, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        auto image = canvas();
        {
            juce::Graphics g (image);
            const auto w = drawValueLabel (g, ".", 20.0f, 20.0f, c.scale, true, false);
            EXPECT_LT (w, 10.0f * c.scale);
        }
        const auto top = (int) std::round (20.0f + 10.0f * c.scale);
        int accentWidth = 0, accentHeight = 0;
        // Only pixels of the exact accent colour count, so an underline lying between pixels, with
        // blended edges, would come out too small. The 40 columns scanned hold the widest case,
        // 20.
        for (int x = 20; x < 60; ++x)
            accentWidth += image.getPixelAt (x, top) == juce::Colour (0xffff4a2b) ? 1 : 0;
        // Column 21 lies inside even the narrowest line, which covers columns 20 to 22.
        for (int y = top; y < top + 8; ++y)
            accentHeight += image.getPixelAt (21, y) == juce::Colour (0xffff4a2b) ? 1 : 0;
        EXPECT_EQ (accentWidth, c.width);
        EXPECT_EQ (accentHeight, c.height);
    }

    auto plain = canvas();
    juce::Graphics g (plain);
    drawValueLabel (g, ".", 20.0f, 20.0f, 1.0f, false, true);
    // With the highlight on, the underline would cover this pixel: at scale 1 it spans columns
    // 20..29 and rows 30..31.
    EXPECT_NE (plain.getPixelAt (22, 30), juce::Colour (0xffff4a2b));
}

TEST (TextDrawing, CentredTextIsCentredOnThePoint)
{
    auto image = canvas (400, 60);
    {
        juce::Graphics g (image);
        drawCentredText (g, familyFont (16.0f, true), juce::Colours::white, "PRESET", 200.0f, 30.0f, 1.0f);
    }
    // Starting values that fail the assertion below when no ink is found at all.
    int left = 400, right = -1;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 400; ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
            }
    ASSERT_GE (right, left);
    // The tolerance allows for the blank margins that glyphs carry, which need not be equal at
    // both ends of the word.
    EXPECT_NEAR ((left + right) * 0.5f, 200.0f, 2.0f);
}
