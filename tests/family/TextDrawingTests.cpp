#include "family/ArtStore.h"
#include "family/TextDrawing.h"
#include "family/Theme.h"
#include "support/FixtureArtSet.h"

#include <gtest/gtest.h>

using namespace kestrin::family;

namespace
{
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
        Theme t;
        t.accent = juce::Colour (c.accent);
        EXPECT_FLOAT_EQ (t.tintHoldFor(), c.hold) << std::hex << c.accent;
    }
}

TEST (Theme, TextShadeLadderAndAlertShade)
{
    const Theme t;
    struct Case { int rest, hot; bool isHot, down; juce::Colour expected; };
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
    EXPECT_NEAR (std::fmod (normal.getHue() * 360.0f - t.alert.getHue() * 360.0f + 360.0f, 360.0f), 6.0f, 0.5f);
    EXPECT_NEAR (normal.getSaturation(), t.alert.getSaturation() * 0.89f, 0.01f);
    EXPECT_NEAR (normal.getBrightness(), 1.0f, 0.01f);
    EXPECT_NEAR (hovered.getBrightness(), 0.9f, 0.01f);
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
    const auto width = drawText (g, font, "Gain", 60.0f, 20.0f, juce::Colours::white);
    EXPECT_FLOAT_EQ (width, textWidth (font, "Gain"));
    EXPECT_GT (width, 0.0f);
    EXPECT_TRUE (isBlank (image));
    drawText (g, font, "Gain", 2.0f, 20.0f, juce::Colours::white);
    EXPECT_FALSE (isBlank (image));
}

TEST (TextDrawing, ValueTextSplitsNumberAndUnitAtTheFirstSpace)
{
    struct Case { const char* text; const char* value; const char* unit; float size; };
    const Case cases[] = {
        { "12.5 dB", "12.5", "dB", 12.0f },
        { "1.20 kHz", "1.20", "kHz", 20.0f },
        { "-3.0 dB / oct", "-3.0", "dB / oct", 14.0f },
        { "Off", "Off", "", 12.0f },
        { " dB", " dB", "", 12.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        auto image = canvas();
        juce::Graphics g (image);
        const auto box = drawValueText (g, c.text, 10.0f, 30.0f, c.size, 1.0f, juce::Colours::white, juce::Colours::grey, true);

        const auto valueFont = familyFont (c.size, true);
        // At size 12 the unit is 10 px: 0.76 x 12 = 9.12 is raised to 10.
        const auto unitFont = familyFont (juce::jmax (c.size * 0.76f, 10.0f), false);
        const auto unitWidth = juce::String (c.unit).isEmpty() ? 0.0f : textWidth (unitFont, c.unit) + 3.0f;
        EXPECT_NEAR (box.getWidth(), textWidth (valueFont, c.value) + unitWidth, 1e-3);
        EXPECT_FLOAT_EQ (box.getX(), 10.0f);
        EXPECT_FLOAT_EQ (box.getHeight(), valueFont.getHeight());
        EXPECT_FLOAT_EQ (box.getY(), centredBaseline (valueFont, 30.0f) - valueFont.getAscent());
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
        for (int x = 20; x < 60; ++x)
            accentWidth += image.getPixelAt (x, top) == juce::Colour (0xffff4a2b) ? 1 : 0;
        for (int y = top; y < top + 8; ++y)
            accentHeight += image.getPixelAt (21, y) == juce::Colour (0xffff4a2b) ? 1 : 0;
        EXPECT_EQ (accentWidth, c.width);
        EXPECT_EQ (accentHeight, c.height);
    }

    auto plain = canvas();
    juce::Graphics g (plain);
    drawValueLabel (g, ".", 20.0f, 20.0f, 1.0f, false, true);
    EXPECT_NE (plain.getPixelAt (22, 30), juce::Colour (0xffff4a2b));
}

TEST (TextDrawing, CentredTextIsCentredOnThePoint)
{
    auto image = canvas (400, 60);
    {
        juce::Graphics g (image);
        drawCentredText (g, familyFont (16.0f, true), juce::Colours::white, "PRESET", 200.0f, 30.0f, 1.0f);
    }
    int left = 400, right = -1;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 400; ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
            }
    ASSERT_GE (right, left);
    EXPECT_NEAR ((left + right) * 0.5f, 200.0f, 2.0f);
}
