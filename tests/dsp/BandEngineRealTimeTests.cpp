/*
 * Checks that audio processing neither allocates, frees nor locks on the calling thread. The first
 * test proves the counter itself on known allocations, locks and a second thread, since a zero
 * from a blind counter would mean nothing. The second builds an engine and its buffers, opens a
 * counting scope, then changes settings between rounds of processing. Counts are copied out before
 * they are compared, and the output is then checked for finite samples.
 */
#include "dsp/EngineTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

using namespace enginetest;
using ravek::test::AllocationCounter;

namespace
{
// Storing each pointer in a volatile makes it observable, so the optimiser cannot drop a paired
// allocation and free that the test expects to count.
void* volatile keepAlive = nullptr;
}

// The instrument first: it must see what it is meant to see, and only on the calling thread.
TEST (AllocationCounter, SeesThisThreadsAllocationsFreesAndLocksOnly)
{
    {
        AllocationCounter::Scope scope;
        auto* p = new int (7);
        keepAlive = p;
        delete p;
        auto* q = std::malloc (64);
        keepAlive = q;
        std::free (q);
        // An alignment of 64 exceeds the usual default for new, which sends this allocation
        // through the aligned operator new, a separate path from the plain int above.
        struct alignas (64) Wide { float x[16]; };
        auto wide = std::make_unique<Wide>();
        keepAlive = wide.get();
        wide.reset();
        juce::HeapBlock<float> block (128);
        keepAlive = block.get();
        block.free();

        const auto counts = scope.counted();
        EXPECT_EQ (counts.allocations, 4);
        EXPECT_EQ (counts.deallocations, 4);
        EXPECT_EQ (counts.locks, 0);
    }

    {
        std::mutex mutex;
        juce::CriticalSection section;
        AllocationCounter::Scope scope;
        mutex.lock();
        mutex.unlock();
        {
            const juce::ScopedLock lock (section);
        }
        // One lock from the std::mutex and one from the CriticalSection; the unlocks add nothing.
        EXPECT_EQ (scope.counted().locks, 2);
        EXPECT_EQ (scope.counted().allocations, 0);
    }

    {
        std::thread other ([] {
            std::vector<int> v (1000);
            keepAlive = v.data();
        });
        AllocationCounter::Scope scope; // made after the thread started: only this thread counts
        other.join();
        EXPECT_EQ (scope.counted().allocations, 0);
    }
}

//==============================================================================
TEST (BandEngineRealTime, ProcessIsNoexceptAllocatesNothingAndTakesNoLock)
{
    static_assert (noexcept (std::declval<ravek::dsp::BandEngine&>().process (std::declval<juce::AudioBuffer<float>&>(), nullptr)));
    static_assert (noexcept (std::declval<ravek::dsp::BandEngine&>().reset()));

    struct Case { double rate; int channels; };
    const Case cases[] = { { 48000.0, 2 }, { 96000.0, 2 }, { 44100.0, 1 } };

    for (const auto& c : cases)
    {
        auto engine = makeEngine (c.rate, c.channels);
        auto main = noiseBuffer (c.channels, 8192);
        auto side = noiseBuffer (2, 8192, 0.5f, 2);

        // Every kind of work: all types and placements, dynamic bands on both sources, the mono
        // maker, proportional Q and auto gain.
        for (int b = 0; b < ravek::dsp::maxBands; ++b)
        {
            // Steps of 6 and 5 share no factor, so a pairing of type with the other two choices
            // repeats only after 30 bands.
            auto s = makeBand (b % 6, 40.0f * (float) (b + 1) * (float) (b + 1), (float) (b % 7) - 3.0f, 0.5f + 0.2f * (float) b,
                               b % 5, b % 5);
            s.dyn = b % 3 == 0;
            s.dynSource = b % 2 == 0;
            s.dynThresh = -40.0f;
            s.dynRange = b % 4 == 0 ? 6.0f : -9.0f;
            engine->settings[b] = s;
        }

        engine->engineSettings = { true, true, true, 150.0f, false };

        AllocationCounter::Scope scope;
        // The sizes add up to 4775, so a round stays inside the 8192 samples.
        const int chunkSizes[] = { 1, 31, 32, 33, 70, 512, 4096 };

        for (int round = 0; round < 4; ++round)
        {
            // Changes while sounding: type and slope crossfades, placement fades, glides, timing.
            engine->settings[round].type = (engine->settings[round].type + 1) % 6;
            engine->settings[6 + round].slope = (engine->settings[6 + round].slope + 2) % 5;
            engine->settings[12 + round].channel = (engine->settings[12 + round].channel + 1) % 5;
            // The four edits touch separate groups of bands, up to index 21, so maxBands must be
            // at least 22. Band 21 goes from 19360 to 29040, above half of every rate but 96000.
            engine->settings[18 + round].freq *= 1.5f;
            engine->engineSettings.legacyDynTiming = round % 2 == 1;
            engine->engineSettings.monoOn = round != 2;

            int start = 0;

            for (const int n : chunkSizes)
            {
                // The view refers to main's own samples, so processing is in place and later
                // rounds take in the previous round's output.
                juce::AudioBuffer<float> view (main.getArrayOfWritePointers(), c.channels, start, n);
                juce::AudioBuffer<float> sideView (side.getArrayOfWritePointers(), 2, start, n);
                engine->process (view, round == 3 ? nullptr : &sideView);
                start += n;
            }

            // Still inside the scope, so reset is held to the same zero counts.
            engine->reset();
        }

        const auto counts = scope.counted();
        EXPECT_EQ (counts.allocations, 0) << c.rate;
        EXPECT_EQ (counts.deallocations, 0) << c.rate;
        EXPECT_EQ (counts.locks, 0) << c.rate;

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < main.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (main.getSample (ch, i))) << c.rate << " " << ch << " " << i;
    }
}
