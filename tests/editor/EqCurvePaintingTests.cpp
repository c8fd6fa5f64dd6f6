/*
 * Checks what the EQ graph draws, partly through the free functions that choose labels, note
 * names, fill strength and readout position, and partly by painting into an image and reading
 * pixels back. The rendering tests set up bands through the fixture, call paint directly on a
 * software image and sample places where only the item under test should show. None of them calls
 * timerCallback, so a paint has to pick up parameter changes by itself.
 */
#include "editor/CurveFixture.h"
#include "editor/Palette.h"

#include <cmath>

using namespace ravek::ui;

struct EqCurvePainting : sarex::test::CurveFixture
{
};

namespace
{
// The image starts fully transparent, so a pixel with non-zero alpha was drawn by paint.
juce::Image render (EqCurve& curve)
{
    juce::Image image (juce::Image::ARGB, curve.getWidth(), curve.getHeight(), true);
    juce::Graphics g (image);
    curve.paint (g);
    return image;
}

bool isBlack (juce::Colour c)
{
    return c.getRed() < 3 && c.getGreen() < 3 && c.getBlue() < 3;
}
} // namespace

TEST (CurvePainting, GainLabelsAndGridRowsPerRange)
{
    struct Case
    {
        float range;
        juce::StringArray labels;
        int gridRows;
    };

    // Rows lie on multiples of a step that depends on the range: 6 dB at range 18, 1 dB at range
    // 3. Range 12 also steps by 6, so a third row at 18 would fall outside it and only five of
    // seven remain. Labels have one decimal at the small ranges.
    const Case cases[] = {
        { 18, { "+12", "+6", "0", "-6", "-12" }, 7 },
        { 3, { "+2.0", "+1.0", "0.0", "-1.0", "-2.0" }, 7 },
        { 6, { "+4.0", "+2.0", "0.0", "-2.0", "-4.0" }, 7 },
        { 12, { "+12", "+6", "0", "-6", "-12" }, 5 },
        { 30, { "+20", "+10", "0", "-10", "-20" }, 7 },
    };

    for (const auto& c : cases)
    {
        // Seven is the most gainRows returns here: three rows on each side of zero, plus zero.
        float rows[7];
        const int labelCount = curve::gainRows (c.range, 2, rows);
        juce::StringArray labels;
        for (int i = 0; i < labelCount; ++i)
            labels.add (curve::gainLabelText (rows[i], c.range));

        EXPECT_EQ (labels, c.labels) << "range " << c.range;
        // This call refills rows, so the labels have to be built before it.
        EXPECT_EQ (curve::gainRows (c.range, 3, rows), c.gridRows) << "range " << c.range;
    }
}

TEST_F (EqCurvePainting, GridDrawsOneLinePerRowAndColumn)
{
    struct Case { float range; int lines; };

    for (const auto& c : { Case { 18, 7 }, Case { 30, 7 }, Case { 12, 5 }, Case { 3, 7 } })
    {
        curve.setDisplayRange (c.range);
        juce::Image image (juce::Image::RGB, 960, 401, true); // one more row for the bottom edge line
        {
            juce::Graphics g (image);
            curve.paintGrid (g, { 0.0f, 0.0f, 960.0f, 400.0f });
        }

        // 30 Hz falls at column 132. A column on a vertical grid line would be lit all the way
        // down and spoil the count.
        const int column = juce::roundToInt (curve::xForFrequency (30.0, 960)); // between two frequency lines
        int lines = 0;
        // Counts lit pixels, so it equals the number of lines only while each line is one pixel
        // thick.
        for (int y = 0; y < 401; ++y)
            lines += isBlack (image.getPixelAt (column, y)) ? 0 : 1;

        EXPECT_EQ (lines, c.lines) << "range " << c.range;
    }

    // One column wider than the grid, so that the line on its right edge at x = 960 has a pixel.
    // The range is still 3 from the last case, with rows about 67 pixels apart.
    juce::Image image (juce::Image::RGB, 961, 400, true);
    {
        juce::Graphics g (image);
        curve.paintGrid (g, { 0.0f, 0.0f, 960.0f, 400.0f });
    }
    int columns = 0;
    for (int x = 0; x < 961; ++x)
        columns += isBlack (image.getPixelAt (x, 37)) ? 0 : 1; // row 37 is between dB lines at 3 dB
    EXPECT_EQ (columns, 11);
}

TEST (CurvePainting, NoteNamesWithCents)
{
    struct Case { double hertz; const char* name; };
    // Cents are the distance to the nearest note, left out when they round to zero: 1200 * log2
    // (450 / 440) = 38.9 gives +39. 10 Hz is 48.7 cents above D#-1, just short of the next note.
    for (const auto& c : { Case { 440, "A4" }, Case { 450, "A4 +39" }, Case { 430, "A4 -40" }, Case { 10, "D#-1 +49" },
                           Case { 1000, "B5 +21" }, Case { 261.6256, "C4" }, Case { 5, "" }, Case { 30000, "" } })
        EXPECT_EQ (curve::noteName (c.hertz), juce::String (c.name)) << c.hertz;
}

TEST (CurvePainting, FillAlphaByShapeGainAndSelection)
{
    struct Case { int type; float gain; bool selected; float alpha; };
    // Types 0 to 2 fade with the size of the gain, whatever its sign: 5 dB gives 0.12, and 0.24 is
    // the ceiling. Types 3 to 5 have a fixed 0.11. Selection multiplies by 1.3, so 0.24 becomes
    // 0.312.
    for (const auto& c : { Case { 0, 0.0f, false, 0.0f }, Case { 0, 5.0f, false, 0.12f }, Case { 1, -20.0f, false, 0.24f },
                           Case { 2, 10.0f, true, 0.312f }, Case { 3, 0.0f, false, 0.11f }, Case { 4, 12.0f, true, 0.143f },
                           Case { 5, -3.0f, false, 0.11f } })
        EXPECT_NEAR (curve::fillAlpha (c.type, c.gain, c.selected), c.alpha, 1e-6) << c.type << " " << c.gain;
}

TEST (CurvePainting, ReadoutFlipsNearTheRightEdgeAndStaysOffTheTop)
{
    struct Case { float px, py, x, y; };
    // A 100-pixel box in a 960 x 400 graph.
    for (const auto& c : { Case { 100, 200, 114, 170 }, Case { 900, 200, 786, 170 }, Case { 842, 50, 856, 20 },
                           Case { 843, 10, 729, 4 }, Case { 50, 399, 64, 369 }, Case { 50, 420, 64, 378 }, Case { 5, 200, 19, 170 } })
    {
        const auto origin = curve::readoutOrigin ({ c.px, c.py }, 100.0f, 960.0f, 400.0f);
        EXPECT_FLOAT_EQ (origin.x, c.x) << c.px;
        EXPECT_FLOAT_EQ (origin.y, c.y) << c.py;
    }
}

TEST_F (EqCurvePainting, SeventhActiveBandNodeIsRedAgainAndNumberedSeven)
{
    const float hertz[] = { 40, 80, 160, 320, 640, 1280, 5000 };
    for (int i = 0; i < 7; ++i)
        addBand (i * 2 + 1, hertz[i]); // bands 1, 3, .. 13: display indices 0..6

    EXPECT_EQ (getBandDisplayIndex (refs, 13), 6);
    const auto image = render (curve);
    const auto node = curve.getNodePosition (13);
    // Sampled 3.5 pixels left of the centre, which is on the disc but away from its middle.
    const auto pixel = image.getPixelAt (juce::roundToInt (node.x - 3.5f), juce::roundToInt (node.y));

    // The disc is opaque band colour: red (0xffe5533a) with at most the gentle blend of its outline.
    EXPECT_NEAR (pixel.getRed(), 0xe5, 12);
    EXPECT_NEAR (pixel.getGreen(), 0x53, 12);
    EXPECT_NEAR (pixel.getBlue(), 0x3a, 12);

    // Band 9 can borrow band 13's y because all seven bands were added with the same default gain.
    const auto fifth = image.getPixelAt (juce::roundToInt (curve.getNodePosition (9).x - 3.5f), juce::roundToInt (node.y));
    EXPECT_NEAR (fifth.getBlue(), 0xe0, 12); // the fifth is blue 0xff43a6e0
}

TEST_F (EqCurvePainting, BypassDrawsOnlyTheGreyTotalAndTheNodes)
{
    addBand (2, 1000.0f, 12.0f, 0, 0.7f);
    // 700 Hz is about 43 pixels left of the node at 1000 Hz, so the column crosses the curve and
    // its fill but not the node's disc.
    const int column = juce::roundToInt (curve::xForFrequency (700.0, 960));

    auto strongestRed = [&] (const juce::Image& image) {
        int best = 0;
        for (int y = 0; y < 400; ++y)
        {
            const auto c = image.getPixelAt (column, y);
            // Red minus blue is near zero for grey, so this measures colour and ignores
            // brightness.
            best = std::max (best, (int) c.getRed() - (int) c.getBlue());
        }
        return best;
    };

    auto brightest = [&] (const juce::Image& image) {
        float best = 0.0f;
        for (int y = 0; y < 400; ++y)
            best = std::max (best, image.getPixelAt (column, y).getPerceivedBrightness() * image.getPixelAt (column, y).getFloatAlpha());
        return best;
    };

    const auto normal = render (curve);
    EXPECT_GT (strongestRed (normal), 120); // the accent total and the red band fill

    sarex::test::setPlain (*processor, "bypass", 1.0f);
    const auto bypassed = render (curve);
    EXPECT_LT (strongestRed (bypassed), 20); // grey only
    EXPECT_GT (brightest (bypassed), 0.2f);  // and the grey line is there

    const auto node = curve.getNodePosition (2);
    const auto nodePixel = bypassed.getPixelAt (juce::roundToInt (node.x - 3.5f), juce::roundToInt (node.y));
    EXPECT_GT (nodePixel.getRed(), 200); // the node still shows in its colour
}

TEST_F (EqCurvePainting, NothingIsDrawnAtWidthOneOrZeroOpacity)
{
    addBand (0, 1000.0f, 6.0f);

    auto drawsAnything = [&] {
        const auto image = render (curve);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return true;
        return false;
    };

    EXPECT_TRUE (drawsAnything());
    curve.setCurveOpacity (0.0f);
    EXPECT_FALSE (drawsAnything());
    // Opacity goes back to 1 first, so that the one-pixel width alone accounts for the empty
    // image.
    curve.setCurveOpacity (1.0f);
    curve.setBounds (0, 0, 1, 400);
    EXPECT_FALSE (drawsAnything());
}
