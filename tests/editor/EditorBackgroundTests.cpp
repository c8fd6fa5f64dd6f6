// The editor's cached backdrop: rendered once per change of area, density or range, drawn from the cache.
#include "editor/EditorBackground.h"

#include <gtest/gtest.h>

using ravek::ui::EditorBackground;

namespace
{
struct Backdrop : ::testing::Test
{
    // Declared first so that JUCE is running before the background is built and until after it is
    // destroyed, members being destroyed in reverse order.
    juce::ScopedJuceInitialiser_GUI gui;
    EditorBackground background;
    int gridPaints = 0;
    juce::Rectangle<float> gridArea;
    // Counts its calls and keeps the area it was given, so that a test can tell a new render from
    // a draw out of the cache.
    EditorBackground::GridPainter grid = [this] (juce::Graphics&, juce::Rectangle<float> area) {
        ++gridPaints;
        gridArea = area;
    };

    // Paints into a new transparent image of 400 x 300 logical units, so that a pixel the
    // background leaves alone keeps an alpha of 0.
    juce::Image paintAt (float scale, juce::Rectangle<int> content, float rangeDb, float opacity = 1.0f)
    {
        juce::Image target (juce::Image::ARGB, juce::roundToInt (400 * scale), juce::roundToInt (300 * scale), true,
                            juce::SoftwareImageType());
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        background.paint (g, content, rangeDb, grid, opacity);
        return target;
    }
};
} // namespace

TEST_F (Backdrop, RendersOncePerChangeOfAreaRangeOrDensity)
{
    // Leaves a strip of 44 above the content, which ends at the target's bottom: 44 + 256 = 300.
    const juce::Rectangle<int> content (0, 44, 400, 256);

    paintAt (1.0f, content, 18.0f);
    paintAt (1.0f, content, 18.0f);
    EXPECT_EQ (background.getRenders(), 1);
    EXPECT_EQ (gridPaints, 1);
    EXPECT_EQ (gridArea, juce::Rectangle<float> (0, 0, 400, 256)); // content coordinates
    EXPECT_EQ (background.getImage().getWidth(), 400);
    EXPECT_EQ (background.getImage().getHeight(), 256);

    paintAt (1.0f, content, 12.0f);
    paintAt (1.0f, content, 12.0f);
    EXPECT_EQ (background.getRenders(), 2);

    // Only the density changes here; the cached image grows to 400 x 2 by 256 x 2 pixels.
    paintAt (2.0f, content, 12.0f);
    EXPECT_EQ (background.getRenders(), 3);
    EXPECT_FLOAT_EQ (background.getPixelScale(), 2.0f);
    EXPECT_EQ (background.getImage().getWidth(), 800);
    EXPECT_EQ (background.getImage().getHeight(), 512);

    paintAt (1.5f, content, 12.0f);
    EXPECT_EQ (background.getImage().getWidth(), 600);
    EXPECT_EQ (background.getRenders(), 4);

    paintAt (1.5f, content.withHeight (200), 12.0f);
    EXPECT_EQ (background.getRenders(), 5);

    // Below 1 the density is raised to 1.
    paintAt (0.5f, content, 12.0f);
    // The paint at 0.5 renders once, as the density goes from 1.5 to 1 and the height back to 256.
    // This one finds the same density, area and range and adds no render, hence 6 and not 7.
    paintAt (1.0f, content, 12.0f);
    EXPECT_EQ (background.getRenders(), 6);
    EXPECT_FLOAT_EQ (background.getPixelScale(), 1.0f);
}

TEST_F (Backdrop, AnEmptyContentAreaDropsTheCacheAndDrawsNothing)
{
    paintAt (1.0f, { 0, 44, 400, 256 }, 18.0f);
    ASSERT_TRUE (background.getImage().isValid());

    const auto drawn = paintAt (1.0f, { 0, 300, 400, 0 }, 18.0f);
    EXPECT_FALSE (background.getImage().isValid());
    // Dropping the cache does not count as a render, so the count stays at the one from the first
    // paint.
    EXPECT_EQ (background.getRenders(), 1);
    for (int y = 0; y < drawn.getHeight(); y += 7)
        for (int x = 0; x < drawn.getWidth(); x += 7)
            ASSERT_EQ (drawn.getPixelAt (x, y).getAlpha(), 0);
}

TEST_F (Backdrop, DrawsTheCacheAtTheContentWithItsAccentLineAtTheTop)
{
    const auto drawn = paintAt (1.0f, { 0, 44, 400, 256 }, 18.0f);

    EXPECT_EQ (drawn.getPixelAt (200, 20).getAlpha(), 0); // above the content: the toolbar strip
    const auto body = drawn.getPixelAt (20, 200);
    EXPECT_EQ (body.getAlpha(), 255);
    EXPECT_LT (body.getBrightness(), 0.15f); // dark backdrop

    // The accent line is strongest at mid-width and warm.
    const auto mid = drawn.getPixelAt (200, 44), edge = drawn.getPixelAt (2, 44), below = drawn.getPixelAt (200, 46);
    // Red well above blue means warm; the margin of 20 keeps a neutral grey from passing.
    EXPECT_GT (mid.getRed(), mid.getBlue() + 20);
    EXPECT_GT (mid.getRed(), edge.getRed());
    EXPECT_GT (mid.getRed(), below.getRed());

    // A transparent draw leaves the target untouched but the cache ready.
    background = {};
    const auto hidden = paintAt (1.0f, { 0, 44, 400, 256 }, 18.0f, 0.0f);
    // The background was replaced by a new one, whose count starts again at 0, so 1 shows that the
    // transparent paint did render the cache.
    EXPECT_EQ (background.getRenders(), 1);
    EXPECT_EQ (hidden.getPixelAt (20, 200).getAlpha(), 0);

    const auto half = paintAt (1.0f, { 0, 44, 400, 256 }, 18.0f, 0.5f);
    EXPECT_NEAR (half.getPixelAt (20, 200).getAlpha(), 128, 2);
}
