/*
 * Checks the stereo FIFO that carries audio frames from a writer to a reader, using frames whose
 * values are their own position in the stream. That numbering lets a test detect loss, reordering
 * or swapped channels from the output alone. Single-threaded tests cover wrap-around, mono input,
 * overflow and odd push sizes; the last one runs a producer thread against a reader.
 */
#include "dsp/AnalyzerFifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using ravek::dsp::AnalyzerFifo;

// Frame i carries i on the left and -i on the right, so order, gaps and swapped channels all show.
juce::AudioBuffer<float> makeCountingBuffer (int numChannels, int numFrames, int firstFrame)
{
    juce::AudioBuffer<float> buffer (numChannels, numFrames);
    for (int i = 0; i < numFrames; ++i)
    {
        buffer.setSample (0, i, (float) (firstFrame + i));
        // A mono buffer has no channel 1, so writing to it has to be skipped.
        if (numChannels > 1)
            buffer.setSample (1, i, (float) -(firstFrame + i));
    }
    return buffer;
}
} // namespace

TEST (AnalyzerFifo, StartsEmptyAndZeroFilled)
{
    auto fifo = std::make_unique<AnalyzerFifo>();
    EXPECT_EQ (fifo->fifo.getTotalSize(), 32768);
    EXPECT_EQ (fifo->getNumReady(), 0);

    for (int i = 0; i < AnalyzerFifo::capacity; ++i)
        ASSERT_TRUE (fifo->left[i] == 0.0f && fifo->right[i] == 0.0f) << i;
}

TEST (AnalyzerFifo, KeepsFrameOrderAcrossWrapAround)
{
    auto fifo = std::make_unique<AnalyzerFifo>();
    std::vector<float> outLeft (AnalyzerFifo::capacity), outRight (AnalyzerFifo::capacity);

    // Push and read sizes that do not divide the capacity, so both positions wrap many times.
    int written = 0, expected = 0;
    for (int round = 0; round < 40; ++round)
    {
        // Each push is slightly larger than the read that follows, by 2 + 4 x round frames. Over
        // 40 rounds the backlog grows to 3200 frames, far below the capacity, so nothing is
        // dropped and the strict comparison below is valid.
        const int pushSize = 3001 + 17 * round;
        auto block = makeCountingBuffer (2, pushSize, written);
        fifo->push (pushSize, 2, block);
        written += pushSize;

        const int got = fifo->read (outLeft.data(), outRight.data(), 2999 + 13 * round);
        for (int i = 0; i < got; ++i, ++expected)
        {
            ASSERT_EQ (outLeft[(size_t) i], (float) expected);
            ASSERT_EQ (outRight[(size_t) i], (float) -expected);
        }
    }

    EXPECT_EQ (fifo->getNumReady(), written - expected);
    EXPECT_GT (written, 3 * AnalyzerFifo::capacity);
}

TEST (AnalyzerFifo, MonoBufferFeedsBothChannels)
{
    auto fifo = std::make_unique<AnalyzerFifo>();
    // Counting starts at 1 so that no frame is 0, the value the output vectors already hold before
    // the read.
    auto block = makeCountingBuffer (1, 100, 1);
    fifo->push (100, 1, block);

    std::vector<float> outLeft (100), outRight (100);
    ASSERT_EQ (fifo->read (outLeft.data(), outRight.data(), 100), 100);
    EXPECT_EQ (outLeft, outRight);
    EXPECT_EQ (outLeft[99], 100.0f);
}

TEST (AnalyzerFifo, FullFifoKeepsOldestFramesAndDropsNewest)
{
    auto fifo = std::make_unique<AnalyzerFifo>();

    // Nobody reads: 40000 frames arrive in 512-frame pushes, only the first 32767 fit.
    int written = 0;
    // 63 pushes store 32256 frames and the 64th fits just 511 of its 512, so a push may be
    // accepted in part. One of the 32768 slots stays free to tell a full FIFO from an empty one.
    while (written < 40000)
    {
        auto block = makeCountingBuffer (2, 512, written);
        fifo->push (512, 2, block);
        written += 512;
    }

    EXPECT_EQ (fifo->getNumReady(), 32767);

    std::vector<float> outLeft (AnalyzerFifo::capacity), outRight (AnalyzerFifo::capacity);
    ASSERT_EQ (fifo->read (outLeft.data(), outRight.data(), AnalyzerFifo::capacity), 32767);
    EXPECT_EQ (outLeft[0], 0.0f);
    EXPECT_EQ (outLeft[32766], 32766.0f);
    EXPECT_EQ (outRight[32766], -32766.0f);

    // Once read, the FIFO takes new frames again: the next push starts where the stream now is.
    auto block = makeCountingBuffer (2, 10, written);
    fifo->push (10, 2, block);
    ASSERT_EQ (fifo->read (outLeft.data(), outRight.data(), 100), 10);
    EXPECT_EQ (outLeft[0], (float) written);
}

TEST (AnalyzerFifo, IgnoresEmptyPushesAndClampsToTheBuffer)
{
    auto fifo = std::make_unique<AnalyzerFifo>();
    auto block = makeCountingBuffer (2, 64, 0);

    struct Case { int frames, channels; int expectedReady; };
    const Case cases[] = { { 0, 2, 0 }, { -5, 2, 0 }, { 64, 0, 0 }, { 1000, 2, 64 } };

    for (const auto& c : cases)
    {
        // Empties the FIFO so that each row counts from zero, whatever the row before it stored.
        fifo->fifo.reset();
        // The last row asks for 1000 frames from a buffer that holds 64, so the count must be cut
        // to 64 or the push would read past the end of the block.
        fifo->push (c.frames, c.channels, block);
        EXPECT_EQ (fifo->getNumReady(), c.expectedReady) << c.frames << " frames, " << c.channels << " channels";
    }
}

TEST (AnalyzerFifo, ConcurrentReaderSeesEveryFrameItGetsInOrder)
{
    auto fifo = std::make_unique<AnalyzerFifo>();
    constexpr int totalFrames = 2'000'000;
    std::atomic<bool> producerDone { false };

    // The producer does not wait for the reader, so a full FIFO may drop frames. The reader can
    // therefore demand rising values but not consecutive ones, and some frames read but not a
    // fixed number.
    std::thread producer ([&] {
        int written = 0;
        juce::AudioBuffer<float> block (2, 256);
        while (written < totalFrames)
        {
            // Counting values stay exact in float up to 2^24.
            for (int i = 0; i < 256; ++i)
            {
                block.setSample (0, i, (float) (written + i));
                block.setSample (1, i, (float) -(written + i));
            }
            fifo->push (256, 2, block);
            written += 256;
        }
        producerDone = true;
    });

    std::vector<float> outLeft (4096), outRight (4096);
    float last = -1.0f;
    // Results are collected in flags instead of asserted in the loop, because leaving the test
    // early would destroy a thread that has not been joined, and that terminates the program.
    bool ordered = true, paired = true;
    int framesRead = 0;

    // The order of the two conditions matters. Once the flag is seen set, no more pushes can
    // follow, so an empty FIFO then really means the end; asking for the fill level first could
    // miss a final push.
    while (! producerDone.load() || fifo->getNumReady() > 0)
    {
        const int got = fifo->read (outLeft.data(), outRight.data(), 4096);
        for (int i = 0; i < got; ++i)
        {
            ordered = ordered && outLeft[(size_t) i] > last;
            paired = paired && outRight[(size_t) i] == -outLeft[(size_t) i];
            last = outLeft[(size_t) i];
        }
        framesRead += got;
    }

    producer.join();
    EXPECT_TRUE (ordered);
    EXPECT_TRUE (paired);
    EXPECT_GT (framesRead, 0);
}
