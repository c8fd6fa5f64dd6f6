/*
 * Checks how embedded picture bytes become ARGB software images: which file is taken when a name
 * has both a PNG and a JPEG, when the denser master is chosen, and that damaged data gives an
 * invalid image instead of a partial one. The selection tests share one small set, registered in
 * the process-wide store by formatsSet(), while the decoding tests hand bytes straight to
 * Store::toSoftwareImage. The remaining tests cover helpers used when drawing: image creation,
 * pixel-exact placement and text width.
 */
#include "family/ArtStore.h"
#include "support/FixtureArtSet.h"

#include <gtest/gtest.h>

using namespace kestrin::family::art;
using namespace sarex::test;

namespace
{
Store& store() { return *Store::getInstance(); }

// "both": PNG (red) and JPEG (blue) of one name; "jpg": JPEG only (RGB); "rgb": an RGB PNG; x2 only.
const ArtSet& formatsSet()
{
    // The table is built again on each call, but the store keeps the first one registered under a
    // name, so the tests can call this in any order.
    store().registerSet ("fixture-formats",
                         makeFixtureTable<1> ({
                             { "both_x2.png", pngOf (solidImage (juce::Image::ARGB, 8, 8, juce::Colours::red)) },
                             { "both_x2.jpg", jpegOf (solidImage (juce::Image::RGB, 8, 8, juce::Colours::blue)) },
                             { "jpg_x2.jpg", jpegOf (solidImage (juce::Image::RGB, 8, 8, juce::Colours::white)) },
                             { "rgb_x2.png", pngOf (solidImage (juce::Image::RGB, 6, 4, juce::Colours::green)) },
                             { "hi_x2.png", pngOf (solidImage (juce::Image::ARGB, 4, 4, juce::Colours::red)) },
                             { "hi_x36.png", pngOf (solidImage (juce::Image::ARGB, 8, 8, juce::Colours::red)) },
                         }));
    return *store().findSet ("fixture-formats");
}
} // namespace

// The density limit is exclusive: 2.001 still selects index 0, the _x2 file, and 2.0011 selects
// index 1, the _x36 file. The second condition is that the _x36 file exists, so "both" stays at 0
// although its density is high enough.
TEST (ArtImages, HighDensityOnlyAboveTwoPointZeroZeroOneAndWhenTheMasterExists)
{
    const auto& set = formatsSet();
    struct Case { const char* name; double density; int expected; };
    const Case cases[] = {
        { "hi", 2.0, 0 }, { "hi", 2.001, 0 }, { "hi", 2.0011, 1 }, { "hi", 3.6, 1 }, { "both", 2.0011, 0 }, { "missing", 4.0, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Store::useHighDensity (set, c.name, c.density), c.expected) << c.name << " " << c.density;

    // A name counts as present when either format exists at that density; "jpg" has no PNG at all.
    EXPECT_TRUE (Store::hasImage (set, "jpg", 0));
    EXPECT_FALSE (Store::hasImage (set, "jpg", 1));
    EXPECT_FALSE (Store::hasImage (set, "missing", 0));

    EXPECT_TRUE (Store::hasImage (*store().findSet ("family"), "knob48_body", 1));
}

TEST (ArtImages, PngIsPreferredAndEveryMasterLoadsAsArgb)
{
    const auto& set = formatsSet();
    struct Case { const char* name; juce::Colour colour; int w, h; };
    const Case cases[] = {
        { "both", juce::Colours::red, 8, 8 },
        { "jpg", juce::Colours::white, 8, 8 },
        { "rgb", juce::Colours::green, 6, 4 },
    };
    // Red and blue stand for the two formats of "both", so the colour read back tells which file
    // was decoded. The other two sources have no alpha channel and must still come out as ARGB.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = store().loadImage (set, c.name, 0);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getFormat(), juce::Image::ARGB);
        EXPECT_EQ (image.getWidth(), c.w);
        EXPECT_EQ (image.getHeight(), c.h);
        // The point (3, 2) lies inside the smallest image too, which is 6 x 4. The tolerance of 3
        // leaves room for the rounding of JPEG colours.
        const auto p = image.getPixelAt (3, 2);
        EXPECT_NEAR (p.getRed(), c.colour.getRed(), 3);
        EXPECT_NEAR (p.getGreen(), c.colour.getGreen(), 3);
        EXPECT_NEAR (p.getBlue(), c.colour.getBlue(), 3);
        EXPECT_EQ (p.getAlpha(), 255);
        // Comparing two juce::Image objects compares the shared pixel storage and not the pixel
        // values, so a second decode of the same file would fail here.
        EXPECT_EQ (store().loadImage (set, c.name, 0), image) << "decoded once, then cached";
    }
    EXPECT_FALSE (store().loadImage (set, "missing", 0).isValid());

    // The family's light maps are greyscale PNGs.
    const auto light = store().loadImage (*store().findSet ("family"), "lamp_light", 0);
    ASSERT_TRUE (light.isValid());
    EXPECT_EQ (light.getFormat(), juce::Image::ARGB);
}

TEST (ArtImages, CorruptBytesDecodeToNothing)
{
    // The length of 15 is the byte 0x89 plus the 14 characters after it, without the terminating
    // zero. The data begins like a PNG but does not complete the signature.
    EXPECT_FALSE (Store::toSoftwareImage ("\x89PNG not really", 15).isValid());
    EXPECT_FALSE (Store::toSoftwareImage (nullptr, 0).isValid());
}

TEST (ArtImages, SoftwareImagesAreAtLeastOnePixel)
{
    // A zero width is raised to 1 while the valid height of 5 is kept, so a size that rounds down
    // to nothing still gives a usable image. Its pixels start out as transparent black.
    const auto image = makeSoftwareImage (juce::Image::ARGB, 0, 5);
    EXPECT_EQ (image.getWidth(), 1);
    EXPECT_EQ (image.getHeight(), 5);
    EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), 0u);
}

TEST (ArtImages, DrawCrispIsPixelExactWhenTheContextScaleMatches)
{
    // A 2 x 2 checker drawn at art scale 2 into a context of scale 2: every pixel lands unchanged.
    auto art = solidImage (juce::Image::ARGB, 6, 4, juce::Colours::black);
    // Neighbouring pixels differ in both directions, so smoothing or a shift by part of a pixel
    // changes the values compared below.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            art.setPixelAt (x, y, ((x + y) % 2) == 0 ? juce::Colours::white : juce::Colour (0xff203040));

    auto target = solidImage (juce::Image::ARGB, 10, 8, juce::Colours::transparentBlack);
    {
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        // The position (2, 2) is not in the context's units, which would put the art at device
        // pixel 4 under the scale of 2. The loop below finds its first pixel at device pixel (2,
        // 2).
        drawCrisp (g, art, 2.0f, 2.0f, 2.0f);
    }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ (target.getPixelAt (x + 2, y + 2), art.getPixelAt (x, y)) << x << "," << y;
    EXPECT_EQ (target.getPixelAt (1, 1).getAlpha(), 0);

    // At a context scale of 2.5 the art is resampled, so the checker is not copied pixel for pixel.
    auto scaled = solidImage (juce::Image::ARGB, 20, 20, juce::Colours::transparentBlack);
    {
        juce::Graphics g (scaled);
        g.addTransform (juce::AffineTransform::scale (2.5f));
        drawCrisp (g, art, 2.0f, 0.0f, 0.0f);
    }
    // Column 6 is fully covered, column 7 half covered and column 8 lies past the edge. Row 4 is
    // the last covered row, because 4 art pixels give 4 * 2.5 / 2 = 5 device rows.
    EXPECT_EQ (scaled.getPixelAt (6, 4).getAlpha(), 255) << "6 art pixels cover 6 * 2.5 / 2 = 7.5 device pixels";
    EXPECT_GT (scaled.getPixelAt (7, 4).getAlpha(), 0);
    EXPECT_EQ (scaled.getPixelAt (8, 4).getAlpha(), 0);
}

TEST (ArtImages, TextWidthCountsWhitespace)
{
    const auto font = store().getFont (13.0f, false);
    const auto a = kestrin::family::textWidth (font, "ab");
    EXPECT_GT (a, 0.0f);
    // Trailing blanks must add to the width, otherwise whatever is placed after such a text would
    // move too far left.
    EXPECT_GT (kestrin::family::textWidth (font, "ab  "), a);
    EXPECT_FLOAT_EQ (kestrin::family::textWidth (font, ""), 0.0f);
}

TEST (ArtImages, DamagedPngAndJpegDataDecodeToNothing)
{
    auto png = pngOf (solidImage (juce::Image::ARGB, 32, 32, juce::Colours::red));
    const juce::MemoryBlock truncated (png.getData(), png.getSize() / 2);
    auto flipped = png;
    // Offset 40 lies behind the 8 byte signature and the 25 byte header chunk, which end at offset
    // 33. It falls in the type name of the next chunk, so the file still starts as a valid PNG.
    // The change is made in a copy because the intact bytes are decoded further down.
    static_cast<char*> (flipped.getData())[40] ^= 0x5a;
    static const char junkAfterSignatureText[] = "\x89PNG\r\n\x1a\n but not an image";
    const juce::MemoryBlock junkAfterSignature (junkAfterSignatureText, sizeof (junkAfterSignatureText) - 1);

    // The cast gives the list elements one common type; without it the mix of const and non-const
    // pointers does not compile.
    for (const juce::MemoryBlock* block : { &truncated, (const juce::MemoryBlock*) &flipped, &junkAfterSignature })
        EXPECT_FALSE (Store::toSoftwareImage (block->getData(), block->getSize()).isValid());

    // Cut in the tables before the scan (JUCE's reader divides by zero at 3/4 here), in the scan, and
    // just before the end marker.
    auto jpeg = jpegOf (solidImage (juce::Image::RGB, 32, 32, juce::Colours::blue));
    const auto* bytes = static_cast<const unsigned char*> (jpeg.getData());
    size_t scan = 0;
    // Searches for the marker bytes ff da. If they are not found, the loop stops at the last byte
    // and the assertion below fails, so the cuts are not computed from a wrong position.
    while (scan + 1 < jpeg.getSize() && ! (bytes[scan] == 0xff && bytes[scan + 1] == 0xda))
        ++scan;
    ASSERT_LT (scan + 4, jpeg.getSize()) << "a start-of-scan marker";
    // Only the length passed in changes. The buffer still holds the complete file, so a decoder
    // reading past the given size could succeed and would be caught here.
    for (const auto cut : { jpeg.getSize() / 3, jpeg.getSize() * 3 / 4, (scan + jpeg.getSize()) / 2, jpeg.getSize() - 2 })
        EXPECT_FALSE (Store::toSoftwareImage (jpeg.getData(), cut).isValid()) << cut << " of " << jpeg.getSize() << " bytes";
    static const char junkJpegText[] = "\xff\xd8\xff\xe0 junk junk junk junk";
    const juce::MemoryBlock junkJpeg (junkJpegText, sizeof (junkJpegText) - 1);
    EXPECT_FALSE (Store::toSoftwareImage (junkJpeg.getData(), junkJpeg.getSize()).isValid());

    // The same two buffers decode when they are whole, which shows that the failures above come
    // from the damage and not from the way the data was made.
    const auto good = Store::toSoftwareImage (png.getData(), png.getSize());
    ASSERT_TRUE (good.isValid());
    EXPECT_EQ (good.getPixelAt (5, 5), juce::Colours::red);
    const auto goodJpeg = Store::toSoftwareImage (jpeg.getData(), jpeg.getSize());
    ASSERT_TRUE (goodJpeg.isValid());
    EXPECT_EQ (goodJpeg.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (goodJpeg.getBounds(), juce::Rectangle<int> (32, 32));
    const auto blue = goodJpeg.getPixelAt (20, 9);
    EXPECT_EQ (blue.getAlpha(), 255);
    EXPECT_LE (juce::jmax (blue.getRed(), blue.getGreen()), 4);
    EXPECT_GE (blue.getBlue(), 250);

    // Half-transparent pixels come back premultiplied as JUCE keeps them.
    const auto half = pngOf (solidImage (juce::Image::ARGB, 4, 4, juce::Colour (0x80ff0000)));
    const auto decoded = Store::toSoftwareImage (half.getData(), half.getSize());
    ASSERT_TRUE (decoded.isValid());
    EXPECT_NEAR (decoded.getPixelAt (1, 1).getAlpha(), 0x80, 1);
    // The stored red is about 128 at this alpha, so one step of rounding moves the colour read
    // back by about 2. The tolerance of 6 allows roughly three such steps.
    EXPECT_NEAR (decoded.getPixelAt (1, 1).getRed(), 255, 6);
}
