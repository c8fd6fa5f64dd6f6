/*
 * Checks the patches that renderPatch builds by brightening areas (lifts) of a deck image or
 * adding coloured lights to it, and the reduced copies and placement of the brand mark. The patch
 * tests first register a small art set in the shared store, then ask for a patch at a target size
 * and inspect its bounds and pixels. Because the deck is one flat grey, a pixel that differs from
 * that grey was changed by the patch. The brand mark tests draw into blank images and look for
 * ink.
 */
#include "family/PatchArt.h"
#include "support/FixtureArtSet.h"

#include <gtest/gtest.h>

using namespace kestrin::family::art;
using namespace sarex::test;

namespace
{
// The store is a singleton that outlives a single test, so each patch test registers its sets
// itself and does not rely on another test having run.
Store& store() { return *Store::getInstance(); }

const juce::Colour grey { 0xff404040 };

// A deck of 100 x 50 design units at x2 (200 x 100 pixels), with a "glow" crop and its light image.
void registerPatchSet()
{
    // The x36 crop figures are 1.8 times the x2 ones (20 becomes 36, 40 becomes 72), so a crop
    // rectangle shows which of the two levels it was read from.
    store().registerSet ("fixture-patch",
                         makeFixtureTable<4> ({
                             { "contract.json", textOf (R"({"frame": [100, 50], "deck": "deck",
                                 "crops": {"glow": {"x2": [20, 20, 40, 20], "x36": [36, 36, 72, 36]}}})") },
                             { "deck_x2.png", pngOf (solidImage (juce::Image::ARGB, 200, 100, grey)) },
                             { "glow_x2.png", pngOf (solidImage (juce::Image::RGB, 40, 20, juce::Colours::white)) },
                         }));
    store().registerSet ("fixture-noframe", makeFixtureTable<5> ({ { "contract.json", textOf (R"({"deck": "deck"})") } }));
}

Lift lift (float x, float y, float w, float h, float radius, float gain, float feather = 0.0f)
{
    return { x, y, w, h, radius, gain, feather };
}
} // namespace

TEST (PatchArt, NothingToMakeGivesAnEmptyPatch)
{
    registerPatchSet();
    EXPECT_FALSE (renderPatch (store(), "no such set", {}, {}, 100, 50, { lift (1, 1, 5, 5, 0, 2) }).image.isValid());
    EXPECT_FALSE (renderPatch (store(), "fixture-noframe", {}, {}, 100, 50, { lift (1, 1, 5, 5, 0, 2) }).image.isValid());
    EXPECT_FALSE (renderPatch (store(), "family", {}, {}, 100, 50, { lift (1, 1, 5, 5, 0, 2) }).image.isValid());
    // The set is valid here; with neither lights nor lifts there is no area to cover.
    EXPECT_FALSE (renderPatch (store(), "fixture-patch", {}, {}, 100, 50, {}).image.isValid());
    EXPECT_TRUE (cropRect (*store().findSet ("fixture-patch"), "missing", 0).isEmpty());
    // Index 1 selects the x36 figures of the crop.
    EXPECT_EQ (cropRect (*store().findSet ("fixture-patch"), "glow", 1), juce::Rectangle<int> (36, 36, 72, 36));
}

TEST (PatchArt, LiftBoundsAndGain)
{
    registerPatchSet();
    // Lift (10, 10, 20, 10) on the x2 master (2 px per unit): box 19..61 x 19..41 with a 1 px edge; at half
    // size (100 x 50) its bounds are 9..31 x 9..21.
    const auto bright = renderPatch (store(), "fixture-patch", {}, {}, 100, 50, { lift (10, 10, 20, 10, 0, 2) });
    ASSERT_TRUE (bright.image.isValid());
    // Halving the box 19..61 x 19..41 gives 9.5..30.5 x 9.5..20.5, and rounding outwards gives
    // 9..31 x 9..21, hence 22 x 12.
    EXPECT_EQ (bright.bounds, juce::Rectangle<int> (9, 9, 22, 12));
    EXPECT_EQ (bright.image.getWidth(), 22);
    // Patch pixels count from the corner of the bounds: (11, 6) is (20, 15) in the target, the
    // middle of the lift.
    const auto centre = bright.image.getPixelAt (11, 6);
    // On the sRGB curve, doubling the light of grey 64 gives about 90, not 128, so the bound of 79
    // leaves room for rounding.
    EXPECT_GT (centre.getRed(), grey.getRed() + 15) << "gain 2 on linear light";
    EXPECT_EQ (centre.getRed(), centre.getBlue());

    const auto unchanged = renderPatch (store(), "fixture-patch", {}, {}, 100, 50, { lift (10, 10, 20, 10, 0, 1) });
    ASSERT_TRUE (unchanged.image.isValid());
    EXPECT_EQ (unchanged.bounds, bright.bounds) << "gain 1 still sets the area";
    // Gain 1 must give back the exact grey, edge pixels included; a loss in converting to linear
    // light and back would show here.
    for (int y = 0; y < unchanged.image.getHeight(); ++y)
        for (int x = 0; x < unchanged.image.getWidth(); ++x)
            ASSERT_EQ (unchanged.image.getPixelAt (x, y), grey) << x << "," << y;
}

TEST (PatchArt, OversizedCornerRadiusMakesACircle)
{
    registerPatchSet();
    // A 20 x 20 unit square with radius 50: a circle of radius 10 units around (30, 25).
    const auto circle = renderPatch (store(), "fixture-patch", {}, {}, 200, 100, { lift (20, 15, 20, 20, 50, 3) });
    ASSERT_TRUE (circle.image.isValid());
    // Takes target coordinates and moves them into the patch image, whose pixel (0, 0) lies at the
    // corner of the bounds.
    auto at = [&circle] (int x, int y) { return circle.image.getPixelAt (x - circle.bounds.getX(), y - circle.bounds.getY()); };
    // At 2 px per unit the circle has its centre at (60, 50) and a radius of 20 px. The point (60,
    // 33) is 17 px away and inside; (43, 33) is 17 px off both ways, about 24 px away, so it is
    // outside the circle though inside the square 40..80 x 30..70.
    EXPECT_GT (at (60, 50).getRed(), grey.getRed() + 30) << "centre";
    EXPECT_GT (at (60, 33).getRed(), grey.getRed() + 30) << "inside near the top";
    EXPECT_EQ (at (43, 33), grey) << "a square's corner, outside the circle";
}

TEST (PatchArt, SamePatchTwiceIsOneImageAndGainsMatchToAThousandth)
{
    registerPatchSet();
    const auto a = renderPatch (store(), "fixture-patch", {}, {}, 100, 50, { lift (50, 5, 30, 20, 3, 1.2344f, 2) });
    const auto b = renderPatch (store(), "fixture-patch", {}, {}, 100, 50, { lift (50, 5, 30, 20, 3, 1.2341f, 2) });
    ASSERT_TRUE (a.image.isValid());
    // JUCE compares images by their shared pixel data, not by content, so equality means that the
    // second call returned the first image. Both gains come to 1.234 at three decimals, while
    // 1.2356 does not and needs an image of its own.
    EXPECT_EQ (a.image, b.image);
    EXPECT_EQ (a.bounds, b.bounds);
    const auto c = renderPatch (store(), "fixture-patch", {}, {}, 100, 50, { lift (50, 5, 30, 20, 3, 1.2356f, 2) });
    EXPECT_NE (a.image, c.image);
}

TEST (PatchArt, LightsAddTheirColourOverTheirCrop)
{
    registerPatchSet();
    const LightLook red { 0xffff0000, 1.0f, 0.0f, 1.0f };
    // The target has the size of the x2 master, so the crop's x2 figures are also the expected
    // bounds. The list of lifts is empty: lights alone are enough for a patch.
    const auto lit = renderPatch (store(), "fixture-patch", {}, { { "glow", red } }, 200, 100, {});
    ASSERT_TRUE (lit.image.isValid());
    EXPECT_EQ (lit.bounds, juce::Rectangle<int> (20, 20, 40, 20));
    const auto p = lit.image.getPixelAt (20, 10);
    // Red stops at 255 instead of wrapping round (64 + 255), and green stays as it was because a
    // red light has none to add.
    EXPECT_EQ (p.getRed(), 255);
    EXPECT_EQ (p.getGreen(), grey.getGreen());
}

TEST (BrandMark, ReducedCopiesAndTheLevelForADeviceHeight)
{
    const auto picture = brandMark();
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getWidth(), 394);
    EXPECT_EQ (picture.getHeight(), 96);

    const auto levels = kestrin::family::art::detail::reducedCopies (picture);
    // The list starts with the picture itself. Each further copy halves both sides and rounds up:
    // 394, 197, 99, 50, 25, 13 wide and 96, 48, 24, 12, 6, 3 high.
    ASSERT_EQ (levels.size(), 6u);
    EXPECT_EQ (levels[1].getWidth(), 197);
    EXPECT_EQ (levels[2].getWidth(), 99);
    EXPECT_EQ (levels[5].getWidth(), 13);
    EXPECT_EQ (levels[5].getHeight(), 3);

    struct Case { float height; int level; };
    // The smallest copy that is not lower than the wanted height is chosen, so the mark is not
    // enlarged while a bigger copy exists: 24 fits level 2 exactly, but 25 needs level 1. Above 96
    // the full picture has to do.
    const Case cases[] = { { 24.0f, 2 }, { 25.0f, 1 }, { 96.0f, 0 }, { 48.0f, 1 }, { 2.0f, 5 }, { 200.0f, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (kestrin::family::art::detail::brandLevelFor (c.height, 96, 6), c.level) << c.height;

    // 2 x 2 averages with pixels outside the picture counted as 0.
    auto odd = solidImage (juce::Image::ARGB, 3, 4, juce::Colours::white);
    const auto oddLevels = kestrin::family::art::detail::reducedCopies (odd);
    ASSERT_GE (oddLevels.size(), 2u);
    EXPECT_EQ (oddLevels[1].getPixelAt (0, 0).getAlpha(), 255);
    // A width of 3 is reduced to 2, so this pixel averages columns 2 and 3, and column 3 lies
    // outside. Two white and two empty pixels give (510 + 2) / 4 = 128, where the + 2 rounds to
    // nearest.
    EXPECT_EQ (oddLevels[1].getPixelAt (1, 0).getAlpha(), (255 * 2 + 2) / 4);
}

TEST (BrandMark, FitsTheAreaAndIsPlacedByTheFlags)
{
    auto drawInto = [] (juce::Rectangle<float> area, int flags)
    {
        auto image = solidImage (juce::Image::ARGB, 200, 200, juce::Colours::transparentBlack);
        juce::Graphics g (image);
        drawBrandMark (g, area, flags);
        return image;
    };
    auto inkRows = [] (const juce::Image& image)
    {
        // These starting values remain when no row holds ink, which is why a negative end stands
        // for an empty image.
        int first = image.getHeight(), end = -1; // rows holding ink: [first, end)
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                {
                    first = juce::jmin (first, y);
                    end = y + 1;
                    break;
                }
        return std::pair<int, int> (first, end);
    };

    const auto empty = drawInto ({ 0, 0, 0, 100 }, juce::Justification::centred);
    EXPECT_TRUE (inkRows (empty).second < 0);

    // A square area: the picture fills the width (197 x 48 at a 197 wide square) and the flags place it.
    const auto top = inkRows (drawInto ({ 0, 0, 197, 197 }, juce::Justification::topLeft));
    const auto bottom = inkRows (drawInto ({ 0, 0, 197, 197 }, juce::Justification::bottomLeft));
    const auto middle = inkRows (drawInto ({ 0, 0, 197, 197 }, juce::Justification::centredLeft));
    // The mark is 48 rows high in a square of 197: rows 0..48 at the top, 149..197 at the bottom
    // and 74.5..122.5 in the middle. The half rows are why the middle may touch rows 74 to 122.
    EXPECT_LE (top.second, 48);
    EXPECT_GE (bottom.first, 197 - 48);
    EXPECT_GE (middle.first, (197 - 48) / 2);
    EXPECT_LE (middle.second, (197 + 48) / 2 + 1);
}
