// The audio path driven as a host drives it: changing block sizes and sample rates, with the UI
// editing parameters and the quality from another thread while audio runs.
#include "processor/AudioPathTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

using namespace audiopath;
using ravek::test::AllocationCounter;

namespace
{
/** All 24 bands active with a spread of types, slopes, placements and dynamic sections. */
void makeBusySetting (RavekAudioProcessor& p)
{
    for (int b = 0; b < ravek::numBands; ++b)
    {
        setBand (p, b, "active", 1.0f);
        setBand (p, b, "type", (float) (b % 6));
        setBand (p, b, "freq", 30.0f * std::pow (1.3f, (float) b));
        setBand (p, b, "gain", (float) ((b % 5) * 3 - 6));
        setBand (p, b, "q", 0.5f + 0.3f * (float) (b % 7));
        setBand (p, b, "slope", (float) (b % 5));
        setBand (p, b, "channel", (float) (b % 5));
        setBand (p, b, "dyn", b % 2 == 0 ? 1.0f : 0.0f);
        setBand (p, b, "dynThresh", -40.0f);
        setBand (p, b, "dynRange", b % 4 == 0 ? 9.0f : -9.0f);
        setBand (p, b, "dynSource", b % 3 == 0 ? 1.0f : 0.0f);
    }

    setPlain (p, "propQ", 1.0f);
    setPlain (p, "autoGain", 1.0f);
    setPlain (p, "monoOn", 1.0f);
}

/** What the editor and automation would do: random edits of band values, switches, the quality and
    the solo index, until stopped. */
class ParameterStorm
{
public:
    explicit ParameterStorm (RavekAudioProcessor& processor) : p (processor)
    {
        thread = std::thread ([this] { run(); });
    }

    ~ParameterStorm()
    {
        stop = true;
        thread.join();
    }

    std::atomic<int> edits { 0 };

private:
    void run()
    {
        std::mt19937 random (99);
        const char* keys[] = { "gain", "freq", "q", "type", "slope", "channel", "dyn", "on", "active", "dynRange", "dynThresh" };
        const char* globals[] = { "quality", "output", "propQ", "autoGain", "monoOn", "monoFreq" };

        while (! stop)
        {
            const int band = (int) (random() % ravek::numBands);
            const auto key = keys[random() % std::size (keys)];
            auto* parameter = p.apvts.getParameter (ravek::params::makeBandParamID (band, key));
            parameter->setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (random));

            if (random() % 8 == 0)
            {
                auto* global = p.apvts.getParameter (globals[random() % std::size (globals)]);
                global->setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (random));
            }

            // Bypass on about a quarter of the time, so that both paths and the fades between them run.
            if (random() % 32 == 0)
                p.apvts.getParameter ("bypass")->setValueNotifyingHost (random() % 4 == 0 ? 1.0f : 0.0f);

            if (random() % 16 == 0)
                p.soloBand.store ((int32_t) (random() % 26) - 1, std::memory_order_relaxed);

            ++edits;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    }

    RavekAudioProcessor& p;
    std::atomic<bool> stop { false };
    std::thread thread;
};
} // namespace

TEST (AudioPathRobustness, HostLikeDrivingStaysFiniteAndNeverAllocatesOrLocks)
{
    auto p = makeProcessor();
    makeBusySetting (*p);

    struct Case { double sampleRate; int preparedBlockSize; };
    const Case cases[] = { { 22050.0, 64 }, { 44100.0, 512 }, { 48000.0, 1 }, { 96000.0, 4096 }, { 192000.0, 16384 } };

    std::mt19937 random (1234);
    const auto input = noise (16384 + 4096, 77, 0.5f);
    juce::AudioBuffer<float> buffer (2, 16384);

    for (const auto& c : cases)
    {
        // The same processor re-prepared, as a host does when the device changes.
        p->prepareToPlay (c.sampleRate, c.preparedBlockSize);

        AllocationCounter::Counts counted;
        int nonFinite = 0, blocks = 0;

        {
            ParameterStorm storm (*p);

            // 300 blocks at each rate, their sizes changing from call to call: tiny ones (1 to 8),
            // host-sized ones (up to 1024) and large ones (up to 16384).
            while (blocks < 300)
            {
                const int kind = (int) (random() % 3);
                const int n = 1 + (int) (random() % (kind == 0 ? 8 : (kind == 1 ? 1024 : 16384)));
                juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
                const int start = (int) (random() % 4096);
                for (int ch = 0; ch < 2; ++ch)
                    block.copyFrom (ch, 0, input.data() + start, n);

                juce::MidiBuffer midi;
                {
                    AllocationCounter::Scope scope;
                    p->processBlock (block, midi);
                    const auto during = scope.counted();
                    counted.allocations += during.allocations;
                    counted.deallocations += during.deallocations;
                    counted.locks += during.locks;
                }

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        nonFinite += std::isfinite (block.getSample (ch, i)) ? 0 : 1;

                ++blocks;
            }

            EXPECT_GT (storm.edits.load(), 0);
        }

        // Let the latency reports that the quality edits posted arrive.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        EXPECT_EQ (nonFinite, 0) << c.sampleRate << " Hz";
        EXPECT_EQ (counted.allocations, 0) << c.sampleRate << " Hz";
        EXPECT_EQ (counted.deallocations, 0) << c.sampleRate << " Hz";
        EXPECT_EQ (counted.locks, 0) << c.sampleRate << " Hz";
    }
}

TEST (AudioPathRobustness, EveryQualityAtEveryRateAndBlockSizeIsFiniteAndCounted)
{
    // The same without the storm, but with every quality held steady, so each oversampler runs
    // long enough at each rate; the meters and FIFOs stay sane too.
    for (const double rate : { 22050.0, 44100.0, 96000.0, 192000.0 })
    {
        for (const auto& q : qualityCases)
        {
            auto p = makeProcessor();
            makeBusySetting (*p);
            setPlain (*p, "quality", (float) q.quality);
            p->prepareToPlay (rate, 256);

            juce::AudioBuffer<float> buffer (2, 16384);
            const auto input = noise (16384, 5, 0.5f);
            bool finite = true, clean = true;

            for (const int n : { 1, 2, 31, 32, 33, 256, 257, 1000, 16384, 7, 4096 })
            {
                juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
                for (int ch = 0; ch < 2; ++ch)
                    block.copyFrom (ch, 0, input.data(), n);

                juce::MidiBuffer midi;
                AllocationCounter::Scope scope;
                p->processBlock (block, midi);
                clean = clean && scope.counted().isClean();

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        finite = finite && std::isfinite (block.getSample (ch, i));
            }

            EXPECT_TRUE (finite) << rate << " Hz, quality " << q.quality;
            EXPECT_TRUE (clean) << rate << " Hz, quality " << q.quality;
            EXPECT_EQ (p->getLatencySamples(), q.latency);
            EXPECT_TRUE (std::isfinite (p->outputPeakDb.load()) && p->outputPeakDb.load() >= -100.0f);
            EXPECT_TRUE (std::isfinite (p->outputRmsDb.load()) && p->outputRmsDb.load() >= -100.0f);
        }
    }
}

TEST (AudioPathRobustness, ProcessBlockBeforePrepareLeavesTheAudioAlone)
{
    auto p = makeProcessor();
    juce::AudioBuffer<float> buffer (2, 300);
    const auto input = noise (300, 8);
    for (int ch = 0; ch < 2; ++ch)
        buffer.copyFrom (ch, 0, input.data(), 300);

    process (*p, buffer);
    EXPECT_TRUE (std::equal (input.begin(), input.end(), buffer.getReadPointer (1)));

    juce::AudioBuffer<float> empty (2, 0);
    process (*p, empty); // no samples: nothing happens
}
