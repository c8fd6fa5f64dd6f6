#include "kit/GlassColours.h"
#include "kit/GlassLookAndFeel.h"
#include "kit/GlassPainters.h"
#include "support/ArtTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

using namespace varlo4::glass;
using sarex::test::samePixels;

namespace
{
// The last argument clears the image, so a pixel no painter touched reads back as alpha 0. The
// tests for areas left empty rely on this.
juce::Image blank (int w, int h) { return juce::Image (juce::Image::ARGB, w, h, true); }

void expectColourNear (juce::Colour actual, juce::Colour expected, int tolerance, const char* what)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << what;
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << what;
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << what;
}

/** A warm base colour for the backdrop, and the colour of its glow as published: the base at 1.55 times
    its brightness, 40 % toward the base brightened by 0.4. */
const juce::Colour warmBase { 0xff3a2418 };

// The brightness is capped at 1, which takes effect for bases brighter than about 0.645. For
// warmBase the brightness is 58 / 255 = 0.227, which becomes 0.353 before the blend.
juce::Colour backdropGlowOf (juce::Colour base)
{
    return base.withBrightness (std::min (1.0f, base.getBrightness() * 1.55f)).interpolatedWith (base.brighter (0.4f), 0.4f);
}

// Paints on a transparent image, so the alpha read back is the strength of the backdrop layers
// themselves and not a mix with a background.
juce::Image renderBackdrop (int w, int h, const BackdropStyle& style, float intensity)
{
    auto image = blank (w, h);
    juce::Graphics g (image);
    paintBackdrop (g, image.getBounds().toFloat(), warmBase, style, intensity);
    return image;
}

/** Image side of the slider glass for a size at scale 1: body b plus a margin of ceil(0.3 b) on each side. */
int glassSide (int size)
{
    // Must follow the renderer's own rounding: size 11 gives 11 + 2 x 4 = 19, and size 4 is raised
    // to 8 first, giving 8 + 2 x 3 = 14.
    const auto b = std::max (8, size);
    return b + 2 * (int) std::ceil (0.3 * b);
}
} // namespace

TEST (GlassColours, BaseColoursHaveTheirValues)
{
    struct Case { juce::Colour colour; juce::uint32 argb; };
    const Case cases[] = {
        { Colours::accent, 0xffff4a2b }, { Colours::raised, 0xff242933 }, { Colours::line, 0xff4e555f },
        { Colours::ink, 0xff0b0d11 },    { Colours::rim, 0xff272c35 },    { Colours::muted, 0xff79818c },
        { Colours::panel, 0xff1b1f26 },  { Colours::text, 0xfff2f5f8 },   { Colours::white, 0xffffffff },
        { Colours::black, 0xff000000 },  { Colours::deep, 0xff14161c },
    };

    // Compares the packed value, so alpha has to be exactly ff along with the three colour
    // channels.
    for (const auto& c : cases)
        EXPECT_EQ (c.colour.getARGB(), c.argb);
}

TEST (GlassPainters, EaseOutFollowsTheTimingCurveAndClamps)
{
    struct Case { float t, expected, tolerance; };
    // The end points and the inputs outside 0 to 1 have zero tolerance because clamping must be
    // exact. The inner points show how steep the start is: nearly half the way is covered at t =
    // 0.1.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 0.0f }, { -0.5f, 0.0f, 0.0f }, { 2.0f, 1.0f, 0.0f },
        { 0.1f, 0.4944f, 0.002f }, { 0.25f, 0.8256f, 0.002f }, { 0.5f, 0.9718f, 0.002f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (easeOut (c.t), c.expected, c.tolerance) << "t " << c.t;

    // The last step looks slightly past t = 1, where the clamp has to hold the curve level. The
    // 1e-6 slack allows for float rounding between neighbouring samples.
    for (float t = 0.0f; t < 1.0f; t += 0.01f)
        EXPECT_LE (easeOut (t), easeOut (t + 0.01f) + 1.0e-6f) << "rises at " << t;
}

TEST (GlassPainters, WarmTintPullsTowardWarmBaseHuesOnly)
{
    const auto colour = juce::Colour (0.6f, 0.5f, 0.8f, 1.0f);

    struct Case { const char* name; juce::Colour base; bool changes; float hue, saturation; };
    // In the rows that change, the result takes the base's hue outright, even at half weight, and
    // the weight shows in the saturation: 0.5 moves halfway to 1.0, giving 0.75. The pale base has
    // a target of 0.675 and a weight of 0.4, so 0.5 becomes 0.57. The zeros in the first two rows
    // are never compared.
    const Case cases[] = {
        { "cold base hue 200", juce::Colour (200.0f / 360.0f, 1.0f, 1.0f, 1.0f), false, 0, 0 },
        { "grey base", juce::Colour (20.0f / 360.0f, 0.0f, 1.0f, 1.0f), false, 0, 0 },
        { "warm base hue 20", juce::Colour (20.0f / 360.0f, 1.0f, 1.0f, 1.0f), true, 20.0f / 360.0f, 1.0f },
        { "hue 85 at half weight", juce::Colour (85.0f / 360.0f, 1.0f, 1.0f, 1.0f), true, 85.0f / 360.0f, 0.75f },
        { "hue 340 at half weight", juce::Colour (340.0f / 360.0f, 1.0f, 1.0f, 1.0f), true, 340.0f / 360.0f, 0.75f },
        { "pale warm base at 0.1 saturation", juce::Colour (20.0f / 360.0f, 0.1f, 1.0f, 1.0f), true, 20.0f / 360.0f, 0.5f + (0.675f - 0.5f) * 0.4f },
    };

    for (const auto& c : cases)
    {
        // The input is half transparent to tell the two outcomes apart: an unchanged colour keeps
        // its alpha, a tinted one comes back opaque.
        const auto result = warmTint (c.base, colour.withAlpha (0.5f));

        if (! c.changes)
        {
            EXPECT_EQ (result, colour.withAlpha (0.5f)) << c.name;
            continue;
        }

        float h, s, v;
        result.getHSB (h, s, v);
        // Hue, saturation and brightness are recomputed from 8-bit channels, hence the 0.01
        // tolerance. Brightness stays at the input's 0.8, not the base's 1.0.
        EXPECT_NEAR (h, c.hue, 0.01f) << c.name;
        EXPECT_NEAR (s, c.saturation, 0.01f) << c.name;
        EXPECT_NEAR (v, 0.8f, 0.01f) << c.name;
        EXPECT_EQ (result.getAlpha(), 255) << c.name;
    }
}

TEST (GlassPainters, CornerVignetteNeverDarkensBeyondAlphaPointTwo)
{
    struct Case { float strength; int cornerAlpha; };
    // Corner alpha is strength x 255 up to a strength of 0.2: 0.1 gives 25, 0.2 gives 51, and 5.0
    // is held at the same 51.
    const Case cases[] = { { 0.1f, 25 }, { 0.2f, 51 }, { 5.0f, 51 } };

    for (const auto& c : cases)
    {
        auto image = blank (200, 100);
        {
            // The inner block ends the Graphics object, and with it the drawing, before any pixel
            // is read.
            juce::Graphics g (image);
            drawCornerVignette (g, image.getBounds().toFloat(), c.strength);
        }

        int maxAlpha = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                maxAlpha = std::max (maxAlpha, (int) image.getPixelAt (x, y).getAlpha());

        // Scans the whole image so that no pixel between the corners can exceed the cap; 52 is the
        // 51 of strength 0.2 plus one level of rounding.
        EXPECT_LE (maxAlpha, 52) << "strength " << c.strength;
        EXPECT_NEAR (image.getPixelAt (0, 0).getAlpha(), c.cornerAlpha, 3) << "strength " << c.strength;
        EXPECT_NEAR (image.getPixelAt (199, 99).getAlpha(), c.cornerAlpha, 3) << "strength " << c.strength;
        EXPECT_EQ (image.getPixelAt (100, 50).getAlpha(), 0) << "centre untouched";
    }
}

TEST (GlassPainters, GrainTileIsFixedAndShownAtMostAtOnePointTwoPercent)
{
    const auto tile = detail::makeGrainTile();
    ASSERT_EQ (tile.getWidth(), 128);
    ASSERT_EQ (tile.getHeight(), 128);
    // Two separate calls must agree pixel for pixel, so the tile cannot depend on time or on state
    // left over from an earlier call.
    EXPECT_TRUE (samePixels (tile, detail::makeGrainTile()));

    int white = 0, minAlpha = 255, maxAlpha = 0;
    for (int y = 0; y < 128; ++y)
    {
        for (int x = 0; x < 128; ++x)
        {
            const auto p = tile.getPixelAt (x, y);
            // Pixels are read back without premultiplication, so white ones are near 255 and black
            // ones near 0 whatever their alpha, and 128 separates them.
            white += p.getRed() > 128 ? 1 : 0;
            minAlpha = std::min (minAlpha, (int) p.getAlpha());
            maxAlpha = std::max (maxAlpha, (int) p.getAlpha());
        }
    }

    EXPECT_NEAR (white, 128 * 128 / 2, 128 * 128 / 20); // about half white, half black
    EXPECT_GE (minAlpha, 64);                            // alpha 0.25 ...
    EXPECT_LE (maxAlpha, 191);                           // ... to 0.75

    // Mid grey leaves room both ways, as white grain lifts it and black grain lowers it. The check
    // below therefore uses the absolute difference from 128.
    const auto grey = juce::Colour (0xff808080);
    auto image = juce::Image (juce::Image::ARGB, 64, 64, true);
    {
        juce::Graphics g (image);
        g.fillAll (grey);
        drawGrain (g, image.getBounds().toFloat(), 1.0f);
    }

    int maxDeviation = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            maxDeviation = std::max (maxDeviation, std::abs ((int) image.getPixelAt (x, y).getRed() - 128));

    EXPECT_LE (maxDeviation, 2); // 0.012 x 0.75 x 128 is about 1.2 levels
}

TEST (GlassPainters, GrainTileFollowsTheGeneratorsBitRules)
{
    // state <- (state x 0x5DEECE66D + 11) mod 2^48, three steps a pixel: bit 46 of the first picks white
    // or black, bits 16 to 47 of the other two make the alpha 0.25 + 0.25 (u2 + u3).
    constexpr std::uint64_t mask = (std::uint64_t (1) << 48) - 1;
    // One state runs through the whole tile, so the loops below must visit pixels row by row, left
    // to right. One step too many or too few would shift every later pixel.
    auto state = detail::grainSeed;
    const auto next = [&state] { return state = (state * 0x5DEECE66Dull + 11) & mask; };
    // Dropping the low 16 bits leaves 32 of the 48, and dividing by 2^32 maps them to 0 up to just
    // under 1; the minimum keeps the result below 1.
    const auto unit = [] (std::uint64_t s) { return std::min (0.9999999, (double) (s >> 16) / 4294967296.0); };

    const auto tile = detail::makeGrainTile();
    int mismatches = 0;

    for (int y = 0; y < 128; ++y)
    {
        for (int x = 0; x < 128; ++x)
        {
            // The three initialisers run in the order written, which fixes which step gives the
            // colour and which give the alpha. As arguments of one function call their order would
            // not be guaranteed.
            const auto s1 = next(), s2 = next(), s3 = next();
            // For example, s2 and s3 both at 0.5 give 0.25 + 0.25 = 0.5, or 127.5, which rounds to
            // 128.
            const auto alpha = (int) std::lround ((0.25 + 0.25 * (unit (s2) + unit (s3))) * 255.0);
            const auto level = ((s1 >> 46) & 1) != 0 ? 255 : 0;
            const auto p = tile.getPixelAt (x, y);

            // Stored premultiplied, so a white pixel's level reads back within a few steps.
            if (p.getAlpha() != alpha || std::abs ((int) p.getRed() - level) > 3)
                ++mismatches;
        }
    }

    // Counting first gives one failure with a total instead of up to 16384 separate messages.
    EXPECT_EQ (mismatches, 0);
}

TEST (GlassPainters, BackdropMainGlowFallsFromItsCentreToNothingAtSeventyPercent)
{
    const auto glow = backdropGlowOf (warmBase);

    // Fields not set here keep their defaults, which must add nothing: the pixels beyond the glow
    // are expected to be fully transparent.
    BackdropStyle style;
    style.glow = 0.5f;
    style.glowX = 0.25f;
    style.glowY = 0.5f;

    // 200 x 100: S = 200, the glow's centre at (50, 50) and its radius 0.85 S = 170.
    const auto image = renderBackdrop (200, 100, style, 1.0f);

    const auto centre = image.getPixelAt (50, 50);
    EXPECT_NEAR (centre.getAlpha(), 128, 2); // glow at 0.5
    expectColourNear (centre, glow, 3, "centre");
    // 31 / 170 is about 0.18, the stop's position, and 0.62 x 0.5 x 255 is about 79. The next
    // check sits at 120 / 170, about 0.706, just past the point where the glow ends.
    EXPECT_NEAR (image.getPixelAt (50 + 31, 50).getAlpha(), 79, 3); // stop 0.18: 0.62 x 0.5
    EXPECT_EQ (image.getPixelAt (50 + 120, 50).getAlpha(), 0);      // 0.7 and beyond: transparent
    EXPECT_EQ (image.getPixelAt (199, 50).getAlpha(), 0);

    // Intensity scales every alpha.
    EXPECT_NEAR (renderBackdrop (200, 100, style, 0.5f).getPixelAt (50, 50).getAlpha(), 64, 2);
}

TEST (GlassPainters, BackdropSpotIsASmallGlowInsideItsSquare)
{
    const auto glow = backdropGlowOf (warmBase);

    BackdropStyle style;
    style.spot = 0.8f;
    style.glowX = 0.501f;
    style.glowY = 0.505f;

    // 500 x 100: S = 500, the spot's centre on the pixel centre (250.5, 50.5), radius 0.22 S = 110,
    // drawn in the square C +- 110.
    const auto image = renderBackdrop (500, 100, style, 1.0f);

    const auto centre = image.getPixelAt (250, 50);
    EXPECT_NEAR (centre.getAlpha(), 204, 2); // 0.8
    expectColourNear (centre, glow, 3, "centre");
    // 33 / 110 = 0.3 lands on the stop, and 0.6 x 0.8 x 255 is about 122. The square's right edge
    // is at 250.5 + 110 = 360.5, inside pixel 360, so pixel 361 in the next check is the first one
    // wholly outside.
    EXPECT_NEAR (image.getPixelAt (250 + 33, 50).getAlpha(), 122, 3); // stop 0.3: 0.6 x 0.8
    EXPECT_EQ (image.getPixelAt (250 + 111, 50).getAlpha(), 0);       // the edge and outside the square
    EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0);
}

TEST (GlassPainters, BackdropFloorShadeCoversTheLowestThirtyEightPercent)
{
    const auto glow = backdropGlowOf (warmBase);

    BackdropStyle style;
    style.floorShade = 1.0f;

    // 100 high: the shade runs from B = 62 (transparent) to the bottom (glow at full alpha).
    const auto image = renderBackdrop (100, 100, style, 1.0f);

    EXPECT_EQ (image.getPixelAt (50, 61).getAlpha(), 0);
    // The rows are chosen close to the gradient stops over the 38 rows of shade: (73 - 62) / 38 is
    // about 0.29, (83 - 62) / 38 about 0.55 and (92 - 62) / 38 about 0.79.
    EXPECT_NEAR (image.getPixelAt (50, 73).getAlpha(), 23, 3);  // stop 0.3: tint at 0.09
    EXPECT_NEAR (image.getPixelAt (50, 83).getAlpha(), 71, 4);  // stop 0.55: 0.28
    EXPECT_NEAR (image.getPixelAt (50, 92).getAlpha(), 158, 4); // stop 0.8: 0.62
    const auto floor = image.getPixelAt (50, 99);
    // The last row lies just short of the gradient's end, so it need not reach 255.
    EXPECT_GE (floor.getAlpha(), 240);
    expectColourNear (floor, glow, 4, "bottom row");
}

TEST (GlassPainters, GlowAndSoftShadowReachPastTheBodyEvenWithoutHeight)
{
    const auto accent = juce::Colour (0xffff4a2b), accent2 = juce::Colour (0xffff7861);

    // The button's glow box is 1.8 larger on each side, at the accent's alpha 0.22 (56); its row 19
    // lies above a body at y = 20 whatever the body's height.
    for (const auto height : { 40.0f, 0.0f })
    {
        for (const auto down : { false, true })
        {
            auto image = blank (100, 80);
            {
                juce::Graphics g (image);
                drawGlassButton (g, { 10.0f, 20.0f, 80.0f, height }, accent, accent2, 6.0f, down);
            }

            const auto p = image.getPixelAt (50, 19);
            // Exact, because the glow box starts at 20 - 1.8 = 18.2 and so covers row 19
            // completely, with no partial edge coverage.
            EXPECT_EQ (p.getAlpha(), 56) << "height " << height << (down ? ", down" : "");
            expectColourNear (p, accent, 5, "glow"); // unpremultiplied from alpha 56
        }
    }

    // The panel's soft shadow: black at 0x1a over (x - 0.6, y + 1.4, w + 1.2, h + 1.2); without height
    // it covers 0.6 of rows 21 and 22.
    auto image = blank (100, 80);
    {
        juce::Graphics g (image);
        drawGlassPanel (g, { 10.0f, 20.0f, 80.0f, 0.0f }, 6.0f, false, false);
    }

    // The shadow spans 21.4 to 22.6, which is 0.6 of each row, and 0x1a is 26, so the expected
    // alpha is 26 x 0.6, about 16.
    for (const auto row : { 21, 22 })
    {
        const auto p = image.getPixelAt (50, row);
        EXPECT_NEAR (p.getAlpha(), 16, 2) << "row " << row;
        EXPECT_EQ (p.getRed(), 0) << "row " << row;
    }

    EXPECT_EQ (image.getPixelAt (50, 19).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (50, 24).getAlpha(), 0);
}

TEST (GlassPainters, BackdropWashScalesWithIntensityAndZeroIntensityLeavesOnlyVignetteAndGrain)
{
    BackdropStyle style;
    style.wash = 0.5f;

    auto washed = blank (40, 40);
    {
        juce::Graphics g (washed);
        paintBackdrop (g, washed.getBounds().toFloat(), Colours::accent, style, 0.5f);
    }
    const auto centre = washed.getPixelAt (20, 20);
    EXPECT_NEAR (centre.getAlpha(), 64, 2); // 0.5 x 0.5
    expectColourNear (centre, Colours::accent, 4, "wash colour");

    // Turns on the remaining light layers, so that the blank result at intensity 0 shows that
    // intensity switches off each of them and not just the wash.
    style.glow = 1.0f;
    style.spot = 1.0f;
    style.shiftedGlow = 1.0f;
    style.floorShade = 1.0f;
    style.glowX = style.glowY = 0.5f;
    auto unlit = blank (40, 40);
    {
        juce::Graphics g (unlit);
        paintBackdrop (g, unlit.getBounds().toFloat(), Colours::accent, style, 0.0f);
    }
    EXPECT_TRUE (samePixels (unlit, blank (40, 40)));

    auto lit = blank (40, 40);
    {
        juce::Graphics g (lit);
        paintBackdrop (g, lit.getBounds().toFloat(), Colours::accent, style, 1.0f);
    }
    // Checks direction only: full intensity with all these layers must be stronger than the
    // half-intensity wash alone, whose alpha was about 64.
    EXPECT_GT (lit.getPixelAt (20, 20).getAlpha(), centre.getAlpha());
}

TEST (GlassPainters, GlassPanelBodyRunsFromRaisedToDarkenedPanel)
{
    struct Case { const char* name; bool highlighted, down; juce::Colour top, bottom; };
    // Pressing turns the gradient round, with the dark end on top. Resting, red runs from 36 to
    // about 24, so at 0.705 of the way down it is near 28. The fraction is the centre of row 70,
    // 70.5 / 100.
    const Case cases[] = {
        { "resting", false, false, Colours::raised, Colours::panel.darker (0.1f) },
        { "hovered", true, false, Colours::raised.brighter (0.07f), Colours::panel.darker (0.1f) },
        { "pressed", false, true, Colours::panel.darker (0.1f), Colours::panel.darker (0.02f) },
    };

    for (const auto& c : cases)
    {
        auto image = blank (100, 100);
        {
            juce::Graphics g (image);
            drawGlassPanel (g, { 0.0f, 0.0f, 100.0f, 100.0f }, 6.0f, c.highlighted, c.down);
        }

        // At 70 % of the height only the body gradient shows (sheens stop at 38 % / 45 %).
        const auto p = image.getPixelAt (50, 70);
        EXPECT_EQ (p.getAlpha(), 255) << c.name;
        expectColourNear (p, c.top.interpolatedWith (c.bottom, 0.705f), 2, c.name);
    }
}

TEST (GlassPainters, GlassButtonBodyRunsFromLitSecondAccentToDarkenedAccent)
{
    const auto accent = juce::Colour (0xffff4a2b), accent2 = juce::Colour (0xffff7861);

    struct Case { const char* name; bool down; juce::Colour top, bottom; };
    // Pressing darkens both ends but keeps the direction from the second accent at the top to the
    // accent at the bottom.
    const Case cases[] = {
        { "resting", false, accent2.brighter (0.18f), accent.darker (0.15f) },
        { "pressed", true, accent2.darker (0.08f), accent.darker (0.25f) },
    };

    for (const auto& c : cases)
    {
        auto image = blank (100, 100);
        {
            juce::Graphics g (image);
            drawGlassButton (g, { 0.0f, 0.0f, 100.0f, 100.0f }, accent, accent2, 6.0f, c.down);
        }

        // At 70 % the sheen (55 %), the inner shadow (48 %) and the reflection (from 76 %) are absent.
        expectColourNear (image.getPixelAt (50, 70), c.top.interpolatedWith (c.bottom, 0.705f), 2, c.name);
    }
}

TEST (GlassPainters, SliderGlassImageCoversBodyAndMarginAtThePhysicalScale)
{
    struct Case { int size; float scale; int side; };
    // The margin is rounded up at scale 1 and the whole side is scaled afterwards. For 41 at 1.5
    // the margin is ceil(12.3) = 13, the side 67, and 67 x 1.5 = 100.5 becomes 101.
    const Case cases[] = {
        { 20, 1.0f, 32 },  // 20 + 2 x 6
        { 20, 2.0f, 64 },
        { 4, 1.0f, 14 },   // drawn as an 8-pixel body
        { 41, 1.5f, (int) std::ceil ((41 + 2 * 13) * 1.5) },
    };

    for (const auto& c : cases)
    {
        const auto image = renderSliderGlass (c.size, c.scale, Colours::accent);
        EXPECT_EQ (image.getWidth(), c.side) << "size " << c.size << " scale " << c.scale;
        EXPECT_EQ (image.getHeight(), c.side);

        const auto centre = image.getPixelAt (c.side / 2, c.side / 2);
        EXPECT_EQ (centre.getAlpha(), 255) << "opaque body";
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "clear corner";
    }
}

TEST (GlassCache, TwentyFifthSizeEvictsTheLeastRecentlyUsedAndCachedSizesAreReused)
{
    GlassLookAndFeel lf;

    // Holding the pointers keeps the pixel data alive even after eviction. Otherwise a new image
    // could be allocated at a freed address and look like a reused one.
    std::vector<juce::ImagePixelData::Ptr> first;
    for (int size = 10; size < 10 + GlassLookAndFeel::glassCacheSize; ++size)
        first.push_back (lf.drawSliderGlass (size, 1.0f).getPixelData());

    // Size 10 is used again, so size 11 becomes the least recently used.
    EXPECT_EQ (lf.drawSliderGlass (10, 1.0f).getPixelData(), first[0]);
    // 34 is the first size not yet requested as long as glassCacheSize is 24, when the loop above
    // covers 10 to 33. A different capacity needs a different number here.
    lf.drawSliderGlass (34, 1.0f);

    EXPECT_EQ (lf.drawSliderGlass (10, 1.0f).getPixelData(), first[0]) << "still cached";
    // Starts at 2 because index 1 is size 11. The survivors are checked before size 11 is
    // requested, since rendering that one evicts another size in turn.
    for (int i = 2; i < GlassLookAndFeel::glassCacheSize; ++i)
        EXPECT_EQ (lf.drawSliderGlass (10 + i, 1.0f).getPixelData(), first[(size_t) i]) << "size " << 10 + i;

    const auto rendered = lf.drawSliderGlass (11, 1.0f);
    EXPECT_NE (rendered.getPixelData(), first[1]) << "size 11 was evicted and rendered afresh";
    EXPECT_EQ (rendered.getWidth(), glassSide (11));
}

TEST (GlassCache, AccentThatQuantisesToTheSameKeyReusesAndOthersRerender)
{
    GlassLookAndFeel lf;
    const auto original = lf.drawSliderGlass (30, 1.0f).getPixelData();

    // Green differs by 2 and blue by 1 from the default, too little to change the key, so setting
    // an accent must not by itself empty the cache.
    lf.setAccent (juce::Colour (0xffff4c2c), juce::Colour (0xffff7861)); // a shade away from the default accent
    EXPECT_EQ (lf.drawSliderGlass (30, 1.0f).getPixelData(), original);

    const auto redArt = lf.drawSliderGlass (30, 1.0f);
    // redArt shares its pixel data with the cache, so painting over that data would change redArt
    // too. The deep copy is what makes such a change visible.
    const auto redSnapshot = redArt.createCopy();
    lf.setAccent (juce::Colour (0xff2b8cff), juce::Colour (0xff61a8ff)); // another hue
    const auto blueArt = lf.drawSliderGlass (30, 1.0f);
    const auto blue = blueArt.getPixelData();
    EXPECT_NE (blue, original);
    EXPECT_FALSE (samePixels (blueArt, redArt)) << "the rim light follows the accent";
    EXPECT_TRUE (samePixels (redArt, redSnapshot)) << "re-rendering a slot must not repaint an image already handed out";

    const auto dense = lf.drawSliderGlass (30, 2.0f);
    EXPECT_NE (dense.getPixelData(), blue) << "a scale change re-renders the slot of that size";
    EXPECT_EQ (dense.getWidth(), 2 * glassSide (30));
    EXPECT_EQ (lf.drawSliderGlass (30, 2.0f).getPixelData(), dense.getPixelData());
}

TEST (GlassCache, ReturnedImageKeepsItsSizesArtAfterItsSlotIsReused)
{
    GlassLookAndFeel lf;
    // Kept across the eviction below, like an image a caller is still drawing with. The copy on
    // the next line records how it looked before its slot was reused.
    const auto small = lf.drawSliderGlass (10, 1.0f);
    const auto snapshot = small.createCopy();

    // Fill every other slot, then one more size: the slot of size 10 (least recently used) goes to size 60.
    for (int size = 11; size < 11 + GlassLookAndFeel::glassCacheSize - 1; ++size)
        lf.drawSliderGlass (size, 1.0f);
    const auto large = lf.drawSliderGlass (60, 1.0f);

    EXPECT_EQ (large.getWidth(), glassSide (60));
    EXPECT_EQ (small.getWidth(), glassSide (10));
    EXPECT_TRUE (samePixels (small, snapshot)) << "the earlier image must not show another size's art";
    EXPECT_NE (lf.drawSliderGlass (10, 1.0f).getPixelData(), small.getPixelData()) << "size 10 was evicted";
}

TEST (GlassCache, SizeBelowEightDrawsAnEightPixelBodyButKeepsItsOwnSlot)
{
    GlassLookAndFeel lf;
    const auto four = lf.drawSliderGlass (4, 1.0f);
    const auto five = lf.drawSliderGlass (5, 1.0f);

    EXPECT_EQ (four.getWidth(), glassSide (8));
    EXPECT_TRUE (samePixels (four, five));
    // Equal pictures in separate pixel data show that the cache goes by the requested size, not by
    // the 8-pixel body both are drawn with. The line below then finds size 4 still cached after
    // size 5 was added.
    EXPECT_NE (four.getPixelData(), five.getPixelData());
    EXPECT_EQ (lf.drawSliderGlass (4, 1.0f).getPixelData(), four.getPixelData());
}
