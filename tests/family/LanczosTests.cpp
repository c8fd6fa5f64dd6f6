/*
 * Checks the Lanczos-3 resampler from its weights up to whole images. Kernel rows are tested for
 * width, start and sum, then output pixels are compared with a slow direct evaluation written
 * here. Further tests cover flat colours, premultiplied alpha, clipping, edge clamping and the
 * division of rows among threads. Most image tests go through one helper that fixes the number of
 * workers and stretches the whole source over the whole output, while the clipping and offset
 * tests call the public function directly.
 */
#include "family/Lanczos.h"
#include "support/FixtureArtSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>

using namespace kestrin::family::art;

namespace
{
juce::Image noise (int w, int h, juce::uint32 seed)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    // The fixed seed gives the same pixels on every run, so a failure can be repeated.
    juce::Random random ((juce::int64) seed);
    juce::Image::BitmapData px (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px.setPixelColour (x, y, juce::Colour ((juce::uint32) random.nextInt()));
    return image;
}

bool sameBytes (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return false;
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    // Rows are compared one at a time and only over their pixels, since a line in memory may end
    // in padding whose bytes mean nothing.
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (pa.getLinePointer (y), pb.getLinePointer (y), (size_t) (a.getWidth() * pa.pixelStride)) != 0)
            return false;
    return true;
}

juce::Image resampled (const juce::Image& source, int w, int h, int workers = 1)
{
    auto out = juce::Image (source.getFormat(), w, h, true, juce::SoftwareImageType());
    juce::Rectangle<int> area (0, 0, w, h);
    // The worker count is passed in instead of being chosen from the machine, so results do not
    // depend on where the test runs. The scale is output over source: 1670 to 2505 pixels is 1.5.
    detail::resampleImageWith (workers, source, {}, out, {}, area, (double) w / source.getWidth(), (double) h / source.getHeight());
    return out;
}
} // namespace

TEST (Lanczos, TapsWidenForReductionAndEveryRowSumsToOne)
{
    struct Case { double scale; int taps; };
    // The kernel reaches 3 source pixels each way when enlarging and 3 / scale when reducing, plus
    // the centre: 2 * 3 + 1 = 7, and at a quarter 2 * 12 + 1 = 25.
    const Case cases[] = { { 2.0, 7 }, { 1.5, 7 }, { 1.0, 7 }, { 0.5, 13 }, { 0.25, 25 }, { 1.0 / 3.0, 19 } };
    for (const auto& c : cases)
    {
        const LanczosKernel k (3, 40, c.scale);
        EXPECT_EQ (k.taps, c.taps) << c.scale;
        ASSERT_EQ (k.first.size(), 40u);
        for (size_t i = 0; i < 40; ++i)
        {
            double sum = 0;
            // The weights lie in one flat array, with row i starting at i * taps. A row that did
            // not sum to 1 would brighten or darken its output pixel.
            for (int j = 0; j < k.taps; ++j)
                sum += k.weights[i * (size_t) k.taps + (size_t) j];
            EXPECT_NEAR (sum, 1.0, 1e-6) << c.scale << " row " << i;
        }
    }

    // Reducing to a half: output 0 (with offset 0) is centred on source 0.5 and reaches 6 source pixels each way.
    const LanczosKernel half (0, 4, 0.5);
    // The first tap is the first whole pixel within reach: 0.5 - 6 = -5.5 gives -5. Output 1 is
    // centred on 2.5, and 2.5 - 6 = -3.5 gives -3. Negative indices are expected here and stand
    // for pixels beyond the edge.
    EXPECT_EQ (half.first[0], -5);
    EXPECT_EQ (half.first[1], -3);
    const LanczosKernel twice (0, 4, 2.0);
    EXPECT_EQ (twice.first[0], -3); // centre -0.25
}

TEST (Lanczos, OutputPixelsMatchADirectEvaluationOfTheKernel)
{
    // Lanczos-3 written out as sinc (z) sinc (z / 3), stretched by max (1, 1 / scale), and applied as a
    // double sum over the source with clamped edges, normalised by the product of the two axes' sums.
    const auto sinc = [] (double x) { return x == 0.0 ? 1.0 : std::sin (juce::MathConstants<double>::pi * x) / (juce::MathConstants<double>::pi * x); };
    const auto kernel = [&sinc] (double z) { return std::abs (z) < 3.0 ? sinc (z) * sinc (z / 3.0) : 0.0; };

    juce::Image source (juce::Image::ARGB, 23, 17, true, juce::SoftwareImageType());
    {
        // The colours are random but alpha is forced to 255. With opaque pixels the premultiplied
        // values equal the plain ones, so the sums below can use the colours as read.
        juce::Random random (7);
        juce::Image::BitmapData px (source, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < source.getHeight(); ++y)
            for (int x = 0; x < source.getWidth(); ++x)
                px.setPixelColour (x, y, juce::Colour ((juce::uint32) random.nextInt()).withAlpha ((juce::uint8) 255));
    }

    struct Case { int width, height; };
    const Case cases[] = { { 39, 29 }, { 10, 8 }, { 53, 9 } }; // enlarged, reduced, one of each
    for (const auto& c : cases)
    {
        const auto scaleX = (double) c.width / source.getWidth(), scaleY = (double) c.height / source.getHeight();
        const auto out = resampled (source, c.width, c.height);
        // The stretch is 1 when enlarging. Reducing 23 columns to 10 gives 2.3, so the kernel
        // spans 6.9 source pixels each way. The axes are separate because one case enlarges in x
        // and reduces in y.
        const auto fx = juce::jmax (1.0, 1.0 / scaleX), fy = juce::jmax (1.0, 1.0 / scaleY);

        // The points include a corner and places on or next to the far edges, where much of the
        // kernel falls outside the source and clamping decides the result.
        for (const auto& [x, y] : { std::pair { 0, 0 }, { c.width / 2, c.height / 3 }, { c.width - 1, c.height - 2 }, { 3, c.height - 1 } })
        {
            SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + " at " + juce::String (x) + ", " + juce::String (y));
            // Pixel centres are mapped, not corners, hence the two halves: for 23 to 10 columns,
            // output 0 lies at 0.5 * 2.3 - 0.5 = 0.65 in the source.
            const auto cx = (x + 0.5) / scaleX - 0.5, cy = (y + 0.5) / scaleY - 0.5;
            double sum[3] = {}, weightX = 0, weightY = 0;
            // Rounding outwards may take in a pixel too many at either end, which does no harm
            // because the kernel is 0 from 3 onwards.
            for (int i = (int) std::floor (cx - 3 * fx); i <= (int) std::ceil (cx + 3 * fx); ++i)
                weightX += kernel ((i - cx) / fx);
            for (int k = (int) std::floor (cy - 3 * fy); k <= (int) std::ceil (cy + 3 * fy); ++k)
            {
                const auto wy = kernel ((k - cy) / fy);
                weightY += wy;
                for (int i = (int) std::floor (cx - 3 * fx); i <= (int) std::ceil (cx + 3 * fx); ++i)
                {
                    const auto p = source.getPixelAt (juce::jlimit (0, source.getWidth() - 1, i), juce::jlimit (0, source.getHeight() - 1, k));
                    const auto w = wy * kernel ((i - cx) / fx);
                    sum[0] += w * p.getRed();
                    sum[1] += w * p.getGreen();
                    sum[2] += w * p.getBlue();
                }
            }

            const auto got = out.getPixelAt (x, y);
            const int channels[] = { got.getRed(), got.getGreen(), got.getBlue() };
            // The kernel has negative lobes, so a sum can leave 0 to 255 and is limited before the
            // comparison. The tolerance of 1 leaves room for rounding to whole values.
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR (channels[ch], juce::jlimit (0.0, 255.0, sum[ch] / (weightX * weightY)), 1.0) << "channel " << ch;
        }
    }
}

TEST (Lanczos, ConstantColourStaysConstantToTheEdges)
{
    struct Case { juce::Image::PixelFormat format; juce::Colour colour; int w, h; };
    const Case cases[] = {
        { juce::Image::ARGB, juce::Colour (0xffc86432), 61, 41 },
        { juce::Image::ARGB, juce::Colour (0xffc86432), 17, 9 },
        { juce::Image::ARGB, juce::Colour (0x80406080), 50, 30 },
        { juce::Image::RGB, juce::Colour (0xff102030), 74, 46 },
        { juce::Image::SingleChannel, juce::Colour (0x90ffffff), 29, 13 },
    };
    for (const auto& c : cases)
    {
        const auto source = sarex::test::solidImage (c.format, 37, 23, c.colour);
        const auto out = resampled (source, c.w, c.h);
        // The expected colour is read back from the source because storing a half-transparent
        // colour premultiplied can round it, and a single-channel image keeps only alpha.
        const auto expected = source.getPixelAt (0, 0);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                ASSERT_EQ (out.getPixelAt (x, y), expected) << c.w << "x" << c.h << " at " << x << "," << y;
    }
}

TEST (Lanczos, PremultipliedOutputNeverExceedsAlpha)
{
    // Opaque white pixels beside transparent ones ring strongly under Lanczos.
    juce::Image source (juce::Image::ARGB, 16, 16, true, juce::SoftwareImageType());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (((x / 2) + (y / 3)) % 2 == 0)
                source.setPixelAt (x, y, juce::Colours::white);

    for (const auto& size : { juce::Point<int> (53, 41), juce::Point<int> (7, 5), juce::Point<int> (24, 24) })
    {
        const auto out = resampled (source, size.x, size.y);
        const juce::Image::BitmapData px (out, juce::Image::BitmapData::readOnly);
        bool sawPartial = false;
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
            {
                const auto* p = px.getPixelPointer (x, y);
                // Byte 3 is alpha and the others are premultiplied colour. A colour above its
                // alpha is not a valid premultiplied pixel, and overshoot is what could produce
                // one.
                ASSERT_LE (p[0], p[3]);
                ASSERT_LE (p[1], p[3]);
                ASSERT_LE (p[2], p[3]);
                sawPartial |= p[3] > 0 && p[3] < 255;
            }
        // Without any partly transparent pixel the checks above would hardly test the limit, so
        // this makes sure the pattern really produced some.
        EXPECT_TRUE (sawPartial);
    }
}

TEST (Lanczos, AreaIsClippedAndReportedAndMismatchedFormatsWriteNothing)
{
    const auto source = sarex::test::solidImage (juce::Image::ARGB, 10, 10, juce::Colours::red);
    auto dest = sarex::test::solidImage (juce::Image::ARGB, 20, 20, juce::Colours::blue);

    // The area is passed by reference and comes back as the part really written: 15 + 10 = 25
    // passes the edge at 20, which leaves 5 x 5.
    juce::Rectangle<int> area (15, 15, 10, 10);
    resampleImage (source, {}, dest, {}, area, 2.0, 2.0);
    EXPECT_EQ (area, juce::Rectangle<int> (15, 15, 5, 5));
    EXPECT_EQ (dest.getPixelAt (16, 16), juce::Colours::red);
    EXPECT_EQ (dest.getPixelAt (14, 16), juce::Colours::blue);

    // Destination placed at (100, 100): the area is clipped to it there.
    juce::Rectangle<int> outside (0, 0, 50, 50);
    // The destination covers 100 to 120 on both axes and the area ends at 50, so they do not meet.
    resampleImage (source, {}, dest, { 100, 100 }, outside, 2.0, 2.0);
    EXPECT_TRUE (outside.isEmpty());

    auto rgb = sarex::test::solidImage (juce::Image::RGB, 20, 20, juce::Colours::blue);
    juce::Rectangle<int> all (0, 0, 20, 20);
    resampleImage (source, {}, rgb, {}, all, 2.0, 2.0);
    EXPECT_EQ (rgb.getPixelAt (5, 5), juce::Colours::blue);
    resampleImage (juce::Image(), {}, dest, {}, all, 2.0, 2.0);
    EXPECT_EQ (dest.getPixelAt (1, 1), juce::Colours::blue);
}

TEST (Lanczos, ScaleOneCopiesWithEdgeClamping)
{
    auto source = sarex::test::solidImage (juce::Image::ARGB, 3, 2, juce::Colours::black);
    source.setPixelAt (0, 0, juce::Colours::red);
    source.setPixelAt (2, 1, juce::Colours::green);
    auto dest = sarex::test::solidImage (juce::Image::ARGB, 8, 6, juce::Colours::transparentBlack);
    juce::Rectangle<int> area (0, 0, 8, 6);
    // The source's corner is placed at (2, 2), so destination (4, 3) reads source (2, 1). At scale
    // 1 the kernel is 1 at its centre and 0 at every other whole distance, which makes the result
    // an exact copy.
    resampleImage (source, { 2, 2 }, dest, {}, area, 1.0, 1.0);
    EXPECT_EQ (dest.getPixelAt (2, 2), juce::Colours::red);
    EXPECT_EQ (dest.getPixelAt (0, 0), juce::Colours::red) << "above and left clamp to the corner";
    EXPECT_EQ (dest.getPixelAt (4, 3), juce::Colours::green);
    EXPECT_EQ (dest.getPixelAt (7, 5), juce::Colours::green);
    EXPECT_EQ (dest.getPixelAt (3, 2), juce::Colours::black);
}

TEST (Lanczos, RowsAreSplitOnlyForLargeJobs)
{
    // The expected values fit one less than the argument, kept between 1 and 8.
    EXPECT_EQ (detail::workersFor (1), 1);
    EXPECT_EQ (detail::workersFor (2), 1);
    EXPECT_EQ (detail::workersFor (4), 3);
    EXPECT_EQ (detail::workersFor (64), 8);

    // Chunks have the row count divided by the workers, rounded up, and the last takes the rest:
    // 1000 / 3 gives 334, 334 and 332. For 33 rows and 8 workers the size is 5, so six full chunks
    // and one of 3 use up the rows before the eighth worker. The chunks must add up to the row
    // count, or rows would be left out or done twice.
    struct Case { int rows; double estimate; int workers; std::vector<int> chunks; };
    const Case cases[] = {
        { 8, 1.0e9, 3, { 8 } },                    // 8 < 4 * 3
        { 1000, 1.0e9, 3, { 334, 334, 332 } },
        { 1000, 3.9e6, 3, { 1000 } },              // below the work threshold
        { 1000, 1.0e9, 1, { 1000 } },
        { 33, 1.0e9, 8, { 5, 5, 5, 5, 5, 5, 3 } }, // empty trailing chunk dropped
    };
    for (const auto& c : cases)
        EXPECT_EQ (detail::planRowChunks (c.rows, c.estimate, c.workers), c.chunks) << c.rows << " rows";
}

TEST (Lanczos, ThreadedResultEqualsSingleThreadedByteForByte)
{
    const auto source = noise (1670, 634, 7);
    const auto single = resampled (source, 2505, 951, 1);
    // 951 rows do not divide evenly by 2 or 7, so strips of unequal height are covered too.
    // Comparing bytes would show a seam at any strip border.
    for (int workers : { 2, 3, 7 })
        EXPECT_TRUE (sameBytes (single, resampled (source, 2505, 951, workers))) << workers << " workers";

    const auto reduced = resampled (source, 835, 317, 1);
    EXPECT_TRUE (sameBytes (reduced, resampled (source, 835, 317, 5)));
}
