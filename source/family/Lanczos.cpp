/*
 * Resizes bitmaps with a separable windowed-sinc filter, across and then down. resampleImageWith
 * clips the area, copies directly when both scales are 1, and otherwise builds one kernel per
 * axis, gathers them in a Context and splits the output rows into chunks. resampleRows handles one
 * chunk: it filters source rows horizontally, caches them in a ring and sums them vertically into
 * output bytes. The chunks only read the shared Context and write separate rows, so they need no
 * locks, but the Context and both bitmap locks must outlive the threads.
 */
#include "family/Lanczos.h"

#include <climits>
#include <cmath>
#include <thread>

namespace kestrin::family::art
{
namespace
{
    constexpr int order = 3;
    constexpr double threadedWorkThreshold = 4000000.0;
    constexpr int maxWorkers = 8;

    // The first test returns the limit at 0, where the formula would divide 0 by 0; the second
    // cuts the curve at 3 on both sides. Between them the value can be negative, about -0.135 at z
    // = 1.5, which is why sums can overshoot and resampleRows has to clamp.
    double lanczos (double z)
    {
        if (std::abs (z) < 1e-9)
            return 1.0;
        if (std::abs (z) >= order)
            return 0.0;
        const auto pz = juce::MathConstants<double>::pi * z;
        return order * std::sin (pz) * std::sin (pz / order) / (pz * pz);
    }

    // Read-only while the workers run.
    struct Context
    {
        Context (LanczosKernel h, LanczosKernel v) : horizontal (std::move (h)), vertical (std::move (v)) {}

        LanczosKernel horizontal, vertical;
        std::vector<int> columns;          // per output column and tap: clamped source column
        std::vector<int> tapBegin, tapEnd; // per output column: the taps with a non-zero weight
        int minColumn = 0, maxColumn = 0;
        const juce::uint8* source = nullptr;
        int sourceStride = 0, sourceWidth = 0, sourceHeight = 0;
        juce::Point<int> sourceOrigin;
        juce::uint8* destination = nullptr;
        int destinationStride = 0;
        juce::Point<int> destinationOrigin;
        juce::Rectangle<int> area;
        int bytes = 4;
    };

    void resampleRows (const Context& c, int begin, int end)
    {
        // The kernels hold one entry per area row or column, so begin and end count rows from the
        // top of the area, not of the destination.
        const auto B = c.bytes;
        const auto width = c.area.getWidth();
        const auto ht = c.horizontal.taps, vt = c.vertical.taps;

        std::vector<float> sourceRow ((size_t) (c.sourceWidth * B + 4));
        // One slot per vertical tap. A row needs vt consecutive source rows, which fall into vt
        // different slots, so none overwrites another that is still needed. Each call has its own
        // ring, so chunks share no scratch memory.
        std::vector<std::vector<float>> ring ((size_t) vt, std::vector<float> ((size_t) (width * B + 4)));
        // INT_MIN marks a slot as empty; real row indices must stay away from it.
        std::vector<int> holds ((size_t) vt, INT_MIN);
        std::vector<float> accumulator ((size_t) (width * B));

        for (int r = begin; r < end; ++r)
        {
            std::fill (accumulator.begin(), accumulator.end(), 0.0f);
            for (int j = 0; j < vt; ++j)
            {
                const auto w = c.vertical.weights[(size_t) (r * vt + j)];
                // Skipping here also avoids filtering a source row that would add nothing.
                if (w == 0.0f)
                    continue;

                const auto e = c.vertical.first[(size_t) r] + j;
                // Adding vt before the second modulo keeps negative rows in range: e = -5 with vt
                // = 13 gives slot 8. The slot and the holds entry use the unclamped index, so rows
                // beyond the edge are cached separately although they read the same line.
                const auto slot = ((e % vt) + vt) % vt;
                auto& filtered = ring[(size_t) slot];
                if (holds[(size_t) slot] != e)
                {
                    // Rows outside the source repeat its first or last line.
                    const auto y = juce::jlimit (0, c.sourceHeight - 1, e - c.sourceOrigin.y);
                    const auto* line = c.source + (size_t) y * (size_t) c.sourceStride;
                    // Only columns that some non-zero tap reads are converted. They keep their
                    // absolute position, so the indices in c.columns work unchanged.
                    for (int i = c.minColumn * B; i < (c.maxColumn + 1) * B; ++i)
                        sourceRow[(size_t) i] = (float) line[i];

                    for (int x = 0; x < width; ++x)
                    {
                        float sum[4] = {};
                        for (int t = c.tapBegin[(size_t) x]; t < c.tapEnd[(size_t) x]; ++t)
                        {
                            const auto weight = c.horizontal.weights[(size_t) (x * ht + t)];
                            const auto* p = sourceRow.data() + (size_t) (c.columns[(size_t) (x * ht + t)] * B);
                            for (int ch = 0; ch < B; ++ch)
                                sum[ch] += weight * p[ch];
                        }
                        for (int ch = 0; ch < B; ++ch)
                            filtered[(size_t) (x * B + ch)] = sum[ch];
                    }
                    holds[(size_t) slot] = e;
                }

                for (int i = 0; i < width * B; ++i)
                    accumulator[(size_t) i] += w * filtered[(size_t) i];
            }

            // r is relative to the area and the area lies in shared space, so the destination's
            // origin is subtracted to get a line and column in its bitmap.
            auto* out = c.destination + (size_t) (c.area.getY() + r - c.destinationOrigin.y) * (size_t) c.destinationStride
                      + (size_t) ((c.area.getX() - c.destinationOrigin.x) * B);
            // Adding 0.5 and truncating rounds to nearest only for values of 0 or more, so the
            // caller clamps first.
            auto toByte = [] (float v) { return (juce::uint8) (int) (v + 0.5f); };
            for (int x = 0; x < width; ++x)
            {
                const auto* a = accumulator.data() + (size_t) (x * B);
                auto* o = out + (size_t) (x * B);
                if (B == 4)
                {
                    // Premultiplied: no colour above its alpha, overshoot below 0 becomes 0.
                    const auto alpha = juce::jlimit (0.0f, 255.0f, a[3]);
                    for (int ch = 0; ch < 3; ++ch)
                        o[ch] = toByte (juce::jlimit (0.0f, alpha, a[ch]));
                    o[3] = toByte (alpha);
                }
                else
                {
                    for (int ch = 0; ch < B; ++ch)
                        o[ch] = toByte (juce::jlimit (0.0f, 255.0f, a[ch]));
                }
            }
        }
    }

    // Pixels outside the source take the nearest edge pixel, as in the filtered path. Both bitmaps
    // must use B bytes per pixel, and the area must already be clipped to the destination.
    void copyClamped (const juce::Image::BitmapData& src, juce::Point<int> sourceOrigin, juce::Image::BitmapData& dst,
                      juce::Point<int> destinationOrigin, juce::Rectangle<int> area, int B)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            const auto sy = juce::jlimit (0, src.height - 1, y - sourceOrigin.y);
            auto* out = dst.getLinePointer (y - destinationOrigin.y);
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto sx = juce::jlimit (0, src.width - 1, x - sourceOrigin.x);
                std::memcpy (out + (x - destinationOrigin.x) * B, src.getLinePointer (sy) + sx * B, (size_t) B);
            }
        }
    }
} // namespace

// Maps each output pixel centre back to source coordinates and lays the taps around it. With scale
// 0.5 and offset 0, f is 2, taps is 13, and pixel 0 has its centre at t = 0.5, so its taps run
// from -5 to 7. The last is 6.5 away, beyond the reach of 6, and weighs 0. The scale must be above
// 0, since it is divided by.
LanczosKernel::LanczosKernel (int offset, int count, double scale)
{
    // Enlarging keeps the filter at its normal width; only reductions stretch it.
    const auto f = 1.0 / scale > 1.0 ? 1.0 / scale : 1.0;
    taps = 2 * (int) std::ceil (order * f) + 1;
    count = juce::jmax (0, count);
    first.resize ((size_t) count);
    weights.resize ((size_t) (count * taps));

    std::vector<double> row ((size_t) taps);
    for (int i = 0; i < count; ++i)
    {
        const auto t = (i + offset + 0.5) / scale - 0.5;
        first[(size_t) i] = (int) std::ceil (t - order * f);
        double sum = 0.0;
        for (int j = 0; j < taps; ++j)
        {
            row[(size_t) j] = lanczos ((first[(size_t) i] + j - t) / f);
            sum += row[(size_t) j];
        }
        // Dividing by the sum keeps flat colour flat, because the sampled weights do not add up to
        // exactly 1.
        for (int j = 0; j < taps; ++j)
            weights[(size_t) (i * taps + j)] = (float) (sum != 0.0 ? row[(size_t) j] / sum : row[(size_t) j]);
    }
}

namespace detail
{
    // A count of 0, which the standard library reports when it does not know, also gives 1. With 4
    // hardware threads the result is 3, with 16 it is 8.
    int workersFor (int hardwareThreads) noexcept
    {
        return hardwareThreads < 2 ? 1 : juce::jmin (hardwareThreads - 1, maxWorkers);
    }

    // The result has at least one entry and adds up to rows, as the caller relies on for its front
    // chunk and row offsets. For 33 rows and 8 workers a chunk is 5 rows, giving six chunks of 5
    // and one of 3, so 7 chunks and not 8.
    std::vector<int> planRowChunks (int rows, double workEstimate, int workers)
    {
        if (workEstimate < threadedWorkThreshold || rows < 4 * workers || workers < 2)
            return { rows };

        const auto chunk = (rows + workers - 1) / workers;
        std::vector<int> chunks;
        for (int start = 0; start < rows; start += chunk)
            chunks.push_back (juce::jmin (chunk, rows - start));
        return chunks;
    }

    void resampleImageWith (int workers, const juce::Image& source, juce::Point<int> sourceOrigin, juce::Image& destination,
                            juce::Point<int> destinationOrigin, juce::Rectangle<int>& area, double scaleX, double scaleY)
    {
        // Clipping comes before the other checks, so the caller gets the clipped area back even
        // when nothing is drawn.
        area = area.getIntersection ({ destinationOrigin.x, destinationOrigin.y, destination.getWidth(), destination.getHeight() });
        if (area.isEmpty() || ! source.isValid() || source.getFormat() != destination.getFormat())
            return;

        const juce::Image::BitmapData src (source, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData dst (destination, juce::Image::BitmapData::readWrite);
        const auto B = src.pixelStride;

        if (scaleX == 1.0 && scaleY == 1.0)
        {
            copyClamped (src, sourceOrigin, dst, destinationOrigin, area, B);
            return;
        }

        Context c (LanczosKernel (area.getX(), area.getWidth(), scaleX), LanczosKernel (area.getY(), area.getHeight(), scaleY));
        const auto ht = c.horizontal.taps;
        const auto width = area.getWidth();
        c.columns.resize ((size_t) (width * ht));
        c.tapBegin.assign ((size_t) width, 0);
        c.tapEnd.assign ((size_t) width, 0);
        auto minColumn = INT_MAX, maxColumn = INT_MIN;
        for (int x = 0; x < width; ++x)
        {
            // Trims zero weights at both ends of the tap range. When all are 0, begin and end stay
            // 0 and the pixel sums to 0.
            auto firstNonZero = -1, lastNonZero = -1;
            for (int t = 0; t < ht; ++t)
            {
                const auto column = juce::jlimit (0, src.width - 1, c.horizontal.first[(size_t) x] + t - sourceOrigin.x);
                c.columns[(size_t) (x * ht + t)] = column;
                if (c.horizontal.weights[(size_t) (x * ht + t)] != 0.0f)
                {
                    if (firstNonZero < 0)
                        firstNonZero = t;
                    lastNonZero = t;
                    minColumn = juce::jmin (minColumn, column);
                    maxColumn = juce::jmax (maxColumn, column);
                }
            }
            if (firstNonZero >= 0)
            {
                c.tapBegin[(size_t) x] = firstNonZero;
                c.tapEnd[(size_t) x] = lastNonZero + 1;
            }
        }
        // Without a single non-zero weight the limits are still INT_MAX and INT_MIN, so column 0
        // stands in to keep the range valid.
        c.minColumn = minColumn <= maxColumn ? minColumn : 0;
        c.maxColumn = minColumn <= maxColumn ? maxColumn : 0;
        c.source = src.data;
        c.sourceStride = src.lineStride;
        c.sourceWidth = src.width;
        c.sourceHeight = src.height;
        c.sourceOrigin = sourceOrigin;
        c.destination = dst.data;
        c.destinationStride = dst.lineStride;
        c.destinationOrigin = destinationOrigin;
        c.area = area;
        c.bytes = B;

        const auto rows = area.getHeight();
        // Approximate multiplications: source rows times horizontal taps plus output rows times
        // vertical taps, per output byte of a row. Halving to 400 x 400 with 13 taps and 4 bytes
        // gives (800 * 13 + 400 * 13) * 1600, about 25 million, well above the threading
        // threshold.
        const auto estimate = ((double) rows / scaleY * ht + (double) rows * c.vertical.taps) * width * B;
        const auto chunks = planRowChunks (rows, estimate, workers);

        std::vector<std::thread> threads;
        // The front chunk is left for the calling thread, so 8 chunks need 7 extra threads, and
        // the others start after its rows.
        auto start = chunks.front();
        for (size_t i = 1; i < chunks.size(); ++i)
        {
            const auto begin = start, end = start + chunks[i];
            start = end;
            try
            {
                threads.emplace_back ([&c, begin, end] { resampleRows (c, begin, end); });
            }
            catch (const std::system_error&)
            {
                resampleRows (c, begin, end); // same result on this thread
            }
        }
        resampleRows (c, 0, chunks.front());
        // The threads hold a reference to c and write through dst, so they must finish before
        // either goes out of scope.
        for (auto& t : threads)
            t.join();
    }
} // namespace detail

void resampleImage (const juce::Image& source, juce::Point<int> sourceOrigin, juce::Image& destination,
                    juce::Point<int> destinationOrigin, juce::Rectangle<int>& area, double scaleX, double scaleY)
{
    detail::resampleImageWith (detail::workersFor ((int) std::thread::hardware_concurrency()), source, sourceOrigin, destination,
                               destinationOrigin, area, scaleX, scaleY);
}
} // namespace kestrin::family::art
