#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace kestrin::family::art
{
/** One axis of a Lanczos-3 resampling, widened for reductions so that it also low-passes. */
struct LanczosKernel
{
    /** offset: the area's start on this axis; count: output pixels; scale: output size / input size. */
    LanczosKernel (int offset, int count, double scale);

    int taps = 0;
    std::vector<int> first;     // per output pixel, the source index of its first tap
    std::vector<float> weights; // per output pixel, `taps` weights summing to 1 (unless all are 0)
};

/** Scales the source into the area of the destination (both placed at their origins in one shared space;
    the area is clipped to the destination and reported back). Source and destination must have the same
    pixel format; otherwise nothing is written. Large jobs run on up to 7 extra threads, joined before
    returning; the result does not depend on the number of threads. */
void resampleImage (const juce::Image& source, juce::Point<int> sourceOrigin, juce::Image& destination,
                    juce::Point<int> destinationOrigin, juce::Rectangle<int>& area, double scaleX, double scaleY);

namespace detail
{
    /** resampleImage with the number of workers given instead of taken from the machine. */
    void resampleImageWith (int workers, const juce::Image& source, juce::Point<int> sourceOrigin, juce::Image& destination,
                            juce::Point<int> destinationOrigin, juce::Rectangle<int>& area, double scaleX, double scaleY);

    /** Workers for this machine: min(hardware threads - 1, 8), or 1 below 2 hardware threads. */
    int workersFor (int hardwareThreads) noexcept;

    /** Row counts per thread: one chunk when the job is small, else `workers` chunks of ceil(rows / workers)
        (empty trailing chunks dropped). */
    std::vector<int> planRowChunks (int rows, double workEstimate, int workers);
} // namespace detail
} // namespace kestrin::family::art
