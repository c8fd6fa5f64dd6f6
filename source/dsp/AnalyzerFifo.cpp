/*
 * Carries stereo frames from one producer to one consumer through two plain arrays, with
 * juce::AbstractFifo keeping the positions. Both directions ask it for up to two contiguous
 * regions, the second for the wrap past the end, copy both channels and then report the frames
 * moved. That last step shows the new frames, or the freed space, to the other side.
 */
#include "dsp/AnalyzerFifo.h"

#include <algorithm>
#include <cstring>

namespace ravek::dsp
{
AnalyzerFifo::AnalyzerFifo() noexcept = default;

void AnalyzerFifo::push (int numFrames, int numChannels, const juce::AudioBuffer<float>& buffer) noexcept
{
    // Counts larger than the buffer are cut to its size, so the copies cannot read past its end.
    numChannels = std::min (numChannels, buffer.getNumChannels());
    numFrames = std::min (numFrames, buffer.getNumSamples());

    if (numFrames <= 0 || numChannels <= 0)
        return;

    const float* sourceLeft = buffer.getReadPointer (0);
    const float* sourceRight = buffer.getReadPointer (std::min (numChannels - 1, 1));

    // prepareToWrite limits the write to the free space less the one slot that always stays empty;
    // finishedWrite publishes the new write position only after the samples are in place.
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToWrite (numFrames, start1, size1, start2, size2);

    if (size1 > 0)
    {
        std::memcpy (left + start1, sourceLeft, sizeof (float) * (size_t) size1);
        std::memcpy (right + start1, sourceRight, sizeof (float) * (size_t) size1);
    }

    // Writing 100 frames from position 32700 puts 68 at the end of the arrays and the other 32 at
    // the start.
    if (size2 > 0)
    {
        std::memcpy (left + start2, sourceLeft + size1, sizeof (float) * (size_t) size2);
        std::memcpy (right + start2, sourceRight + size1, sizeof (float) * (size_t) size2);
    }

    fifo.finishedWrite (size1 + size2);
}

int AnalyzerFifo::read (float* destLeft, float* destRight, int maxFrames) noexcept
{
    if (maxFrames <= 0)
        return 0;

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead (maxFrames, start1, size1, start2, size2);

    if (size1 > 0)
    {
        std::memcpy (destLeft, left + start1, sizeof (float) * (size_t) size1);
        std::memcpy (destRight, right + start1, sizeof (float) * (size_t) size1);
    }

    if (size2 > 0)
    {
        std::memcpy (destLeft + size1, left + start2, sizeof (float) * (size_t) size2);
        std::memcpy (destRight + size1, right + start2, sizeof (float) * (size_t) size2);
    }

    // Freeing the space only after the copy keeps the producer from overwriting frames still being
    // read.
    fifo.finishedRead (size1 + size2);
    return size1 + size2;
}
} // namespace ravek::dsp
