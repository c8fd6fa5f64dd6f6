#include "processor/AudioPathTestSupport.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace audiopath;

namespace
{
constexpr double rate48k = 48000.0;

/** Counts the latency-change notices a processor sends its listeners. */
struct LatencyNoticeCounter : juce::AudioProcessorListener
{
    std::atomic<int> notices { 0 };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++notices;
    }
};

/** Runs a whole signal through the processor in blocks whose sizes cycle through blockSizes;
    both channels carry the signal, channel 0 of the output is returned. */
std::vector<float> runSignal (RavekAudioProcessor& p, const std::vector<float>& input, std::initializer_list<int> blockSizes)
{
    std::vector<float> output (input.size());
    const std::vector<int> sizes (blockSizes);
    juce::AudioBuffer<float> buffer (2, *std::max_element (sizes.begin(), sizes.end()));

    size_t next = 0;
    for (size_t start = 0; start < input.size(); ++next)
    {
        const int n = (int) std::min ((size_t) sizes[next % sizes.size()], input.size() - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input.data() + start, n);

        process (p, block);
        std::copy (block.getReadPointer (0), block.getReadPointer (0) + n, output.begin() + (std::ptrdiff_t) start);
        start += (size_t) n;
    }

    return output;
}

/** The processor as an LTI system for Measure's impulse response: mono signal on both channels. */
ravek::test::BlockProcess asBlockProcess (RavekAudioProcessor& p)
{
    return [&p] (float* samples, int n)
    {
        juce::AudioBuffer<float> buffer (2, n);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, samples, n);
        process (p, buffer);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, samples);
    };
}

enum class Shape { lowPass, highPass, bandPass };

/** |H| in dB of a bilinear-transformed second-order section (cut-off pre-warped), applied twice. */
double twoSectionsDb (Shape shape, double freq, double cutoff, double q, double sampleRate)
{
    const double r = std::tan (juce::MathConstants<double>::pi * freq / sampleRate)
                   / std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate);
    const double denominator = (1.0 - r * r) * (1.0 - r * r) + (r / q) * (r / q);
    const double numerator = shape == Shape::lowPass ? 1.0 : (shape == Shape::highPass ? r * r * r * r : (r / q) * (r / q));
    return 2.0 * 10.0 * std::log10 (numerator / denominator);
}
} // namespace

//==============================================================================
TEST (AudioPath, ReportsTheOversamplerLatencyOfEachQualityAtAnyRate)
{
    auto unprepared = makeProcessor();
    EXPECT_EQ (unprepared->getLatencyForFactor (2), 0);
    EXPECT_EQ (unprepared->getLatencyForFactor (4), 0);

    for (const double rate : { 22050.0, 48000.0, 192000.0 })
    {
        for (const auto& c : qualityCases)
        {
            auto p = makeProcessor();
            setPlain (*p, "quality", (float) c.quality);
            p->prepareToPlay (rate, 512);

            EXPECT_EQ (p->getLatencySamples(), c.latency) << "quality " << c.quality << " at " << rate;
            EXPECT_EQ (p->dryLatency, c.latency);
        }
    }
}

TEST (AudioPath, BypassedOutputIsTheInputDelayedByExactlyTheLatency)
{
    for (const auto& c : qualityCases)
    {
        auto p = makeProcessor();
        setPlain (*p, "quality", (float) c.quality);
        setBand (*p, 2, "gain", 12.0f); // the processed path would differ clearly
        setPlain (*p, "bypass", 1.0f);
        p->prepareToPlay (rate48k, 512);
        settle (*p, 0.05, rate48k, 512);

        // Longer than the dry delay ring, in block sizes that change between calls.
        const auto input = noise (3 * 65536 + 1000, 7);
        const auto output = runSignal (*p, input, { 4096, 1, 777, 16384, 64, 5000 });

        int mismatches = 0;
        for (size_t i = 0; i < output.size(); ++i)
        {
            const float expected = i >= (size_t) c.latency ? input[i - (size_t) c.latency] : 0.0f;
            mismatches += output[i] != expected ? 1 : 0;
        }

        EXPECT_EQ (mismatches, 0) << "quality " << c.quality << ", latency " << c.latency;
    }
}

TEST (AudioPath, ProcessedPathIsDelayedByTheOversamplersOwnLatency)
{
    // Linear-phase half-band stages: the impulse's energy centre is the exact group delay. At 4x the
    // processed path is 59.5 samples late, half a sample less than the dry path's 60.
    struct Case { int quality; double delay; };
    const Case cases[] = { { 0, 0.0 }, { 1, 49.0 }, { 2, 59.5 } };

    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        setPlain (*p, "quality", (float) c.quality);
        p->prepareToPlay (rate48k, 512);
        settle (*p, 0.05, rate48k, 512);

        const auto h = ravek::test::impulseResponse (asBlockProcess (*p), 4096, 512);

        double energy = 0.0, moment = 0.0;
        for (size_t i = 0; i < h.size(); ++i)
        {
            energy += (double) h[i] * h[i];
            moment += (double) i * h[i] * h[i];
        }

        EXPECT_NEAR (moment / energy, c.delay, 0.01) << "quality " << c.quality;
        EXPECT_NEAR (ravek::test::magnitudeDbOf (h, 1000.0, rate48k), 0.0, 0.01);
    }
}

TEST (AudioPath, BypassFadesOver12msThenGivesTheDrySignalBitExact)
{
    // Two processors see the same input; only A is bypassed. From B's processed output p and the
    // dry signal d, A's output is d + (p - d) x mix, so the mix can be read back sample by sample.
    constexpr int fadeSamples = 576; // 12 ms at 48 kHz

    for (const auto& c : { qualityCases[0], qualityCases[1] })
    {
        auto a = makeProcessor();
        auto b = makeProcessor();
        for (auto* p : { a.get(), b.get() })
        {
            setPlain (*p, "quality", (float) c.quality);
            setBand (*p, 2, "gain", 12.0f);
            p->prepareToPlay (rate48k, 512);
        }

        const int warmUp = 4800, total = warmUp + 1024 + 4 * 1024;
        std::vector<float> input ((size_t) total);
        for (int i = 0; i < total; ++i)
            input[(size_t) i] = 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 500.0 * i / rate48k);

        const auto dryAt = [&] (int i) { return i >= c.latency ? input[(size_t) (i - c.latency)] : 0.0f; };

        std::vector<float> head (input.begin(), input.begin() + warmUp);
        runSignal (*a, head, { 480 });
        runSignal (*b, head, { 480 });

        setPlain (*a, "bypass", 1.0f);
        std::vector<float> rest (input.begin() + warmUp, input.end());
        const auto outA = runSignal (*a, rest, { 1024 });
        const auto outB = runSignal (*b, rest, { 1024 });

        int checkedMixes = 0, dryMismatches = 0;
        double worstMixError = 0.0;
        for (int i = 0; i < (int) rest.size(); ++i)
        {
            const float d = dryAt (warmUp + i);
            if (i < fadeSamples - 1)
            {
                const float processedDifference = outB[(size_t) i] - d;
                if (std::abs (processedDifference) > 0.05f)
                {
                    const double mix = (outA[(size_t) i] - d) / processedDifference;
                    worstMixError = std::max (worstMixError, std::abs (mix - (1.0 - (i + 1.0) / fadeSamples)));
                    ++checkedMixes;
                }
            }
            else
            {
                dryMismatches += outA[(size_t) i] != d ? 1 : 0;
            }
        }

        EXPECT_GT (checkedMixes, 300);
        EXPECT_LT (worstMixError, 1.0e-3) << "quality " << c.quality;
        EXPECT_EQ (dryMismatches, 0) << "quality " << c.quality;
        EXPECT_TRUE (a->wasFullyBypassed);
    }
}

TEST (AudioPath, LeavingBypassFadesBackInFromClearedFilters)
{
    auto a = makeProcessor();
    auto b = makeProcessor();
    for (auto* p : { a.get(), b.get() })
    {
        setBand (*p, 2, "gain", 12.0f);
        p->prepareToPlay (rate48k, 512);
    }
    setPlain (*a, "bypass", 1.0f);

    const auto input = noise (48000, 3, 0.25f);
    const std::vector<float> head (input.begin(), input.begin() + 9600);
    const std::vector<float> rest (input.begin() + 9600, input.end());

    runSignal (*a, head, { 512 });
    runSignal (*b, head, { 512 });
    ASSERT_TRUE (a->wasFullyBypassed);

    setPlain (*a, "bypass", 0.0f);
    const auto outA = runSignal (*a, rest, { 512 });
    const auto outB = runSignal (*b, rest, { 512 });

    // 100 ms later A has caught up with B.
    float worstLate = 0.0f;
    for (size_t i = 4800; i < rest.size(); ++i)
        worstLate = std::max (worstLate, std::abs (outA[i] - outB[i]));
    EXPECT_LT (worstLate, 1.0e-4f);
}

TEST (AudioPath, NothingRingsOnFromBeforeAFullBypass)
{
    // A resonant band and the oversampler hold loud audio when the bypass freezes them; with only
    // silence coming in afterwards, the processed path must start from silence again.
    for (const auto& c : qualityCases)
    {
        auto p = makeProcessor();
        setPlain (*p, "quality", (float) c.quality);
        setBand (*p, 1, "gain", 30.0f);
        setBand (*p, 1, "q", 40.0f);
        p->prepareToPlay (rate48k, 256);

        runSignal (*p, noise (9600, 23, 0.5f), { 256 });
        setPlain (*p, "bypass", 1.0f);
        juce::AudioBuffer<float> buffer (2, 256);
        fillSine (buffer, 100.0, rate48k, 0, 0.5f); // still loud while the fade runs
        for (int block = 0; block < 3; ++block)
            process (*p, buffer);

        settle (*p, 0.01, rate48k, 256);
        ASSERT_TRUE (p->wasFullyBypassed) << "quality " << c.quality;

        setPlain (*p, "bypass", 0.0f);
        const auto output = runSignal (*p, std::vector<float> (4800, 0.0f), { 256 });
        EXPECT_TRUE (std::all_of (output.begin(), output.end(), [] (float x) { return x == 0.0f; })) << "quality " << c.quality;
    }
}

//==============================================================================
TEST (AudioPath, LongBlockRunsAsTwoChunksOfCapacityAndRemainder)
{
    auto p = makeProcessor();
    p->prepareToPlay (rate48k, 512);
    settle (*p, 0.05, rate48k, 512);

    std::vector<float> scratch (ravek::dsp::AnalyzerFifo::capacity), scratch2 (ravek::dsp::AnalyzerFifo::capacity);
    while (p->inputFifo.read (scratch.data(), scratch2.data(), (int) scratch.size()) > 0) {}
    while (p->outputFifo.read (scratch.data(), scratch2.data(), (int) scratch.size()) > 0) {}

    // Loud noise in the first 65536 samples, a quiet sine in the last 4464.
    auto input = noise (70000, 11, 0.5f);
    float quietPeak = 0.0f;
    for (int i = 65536; i < 70000; ++i)
    {
        input[(size_t) i] = 0.01f * (float) std::sin (0.05 * i);
        quietPeak = std::max (quietPeak, std::abs (input[(size_t) i]));
    }

    const auto output = runSignal (*p, input, { 70000 });
    EXPECT_EQ (output, input); // flat factory bands at zero latency: the identity

    // The meters describe the second chunk alone.
    EXPECT_NEAR (p->outputPeakDb.load(), 20.0f * std::log10 (quietPeak), 1.0e-3f);

    // Unread, each FIFO kept the oldest 32767 frames: the start of the first chunk; the second
    // chunk's push found it full.
    ASSERT_EQ (p->inputFifo.getNumReady(), 32767);
    ASSERT_EQ (p->outputFifo.getNumReady(), 32767);
    ASSERT_EQ (p->inputFifo.read (scratch.data(), scratch2.data(), (int) scratch.size()), 32767);
    EXPECT_TRUE (std::equal (scratch.begin(), scratch.begin() + 32767, input.begin()));

    // The solo mix moves once per chunk: one block, two steps.
    p->soloBand.store (1);
    runSignal (*p, input, { 70000 });
    EXPECT_NEAR (p->soloMix, 0.06f, 1.0e-6f);
}

TEST (AudioPath, LongBlockSoundsTheSameAsShortBlocks)
{
    // Engine, oversampler, ramps and the dry delay carry over from one chunk to the next.
    for (const int quality : { 0, 1, 2 })
    {
        auto whole = makeProcessor();
        auto pieces = makeProcessor();
        for (auto* p : { whole.get(), pieces.get() })
        {
            setPlain (*p, "quality", (float) quality);
            setBand (*p, 3, "gain", 6.0f);
            setBand (*p, 0, "gain", -4.0f);
            p->prepareToPlay (rate48k, 512);
        }

        const auto input = noise (70000, 5, 0.3f);
        const auto outWhole = runSignal (*whole, input, { 70000 });
        const auto outPieces = runSignal (*pieces, input, { 512 });

        float worst = 0.0f;
        for (size_t i = 0; i < input.size(); ++i)
            worst = std::max (worst, std::abs (outWhole[i] - outPieces[i]));

        EXPECT_LT (worst, 1.0e-5f) << "quality " << quality;
    }
}

TEST (AudioPath, InputFifoKeepsTheOldestFramesWhenNobodyReads)
{
    struct Case { const char* name; juce::AudioChannelSet layout; };
    const Case cases[] = { { "stereo", juce::AudioChannelSet::stereo() }, { "mono", juce::AudioChannelSet::mono() } };

    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.layout);
        layout.inputBuses.add (juce::AudioChannelSet::disabled());
        layout.outputBuses.add (c.layout);
        ASSERT_TRUE (p->setBusesLayout (layout)) << c.name;
        p->prepareToPlay (rate48k, 512);

        const int numChannels = c.layout.size();
        juce::AudioBuffer<float> buffer (numChannels, 512);
        for (int block = 0; block < 100; ++block)
        {
            // Frame k carries k on the left and -k on the right: exact in float.
            for (int i = 0; i < 512; ++i)
            {
                buffer.setSample (0, i, (float) (block * 512 + i));
                if (numChannels > 1)
                    buffer.setSample (1, i, (float) -(block * 512 + i));
            }
            process (*p, buffer);
        }

        EXPECT_EQ (p->inputFifo.getNumReady(), 32767) << c.name;

        bool ordered = true;
        for (int k = 0; k < 32767; ++k)
            ordered = ordered && p->inputFifo.left[k] == (float) k
                   && p->inputFifo.right[k] == (numChannels > 1 ? (float) -k : (float) k);
        EXPECT_TRUE (ordered) << c.name;
    }
}

//==============================================================================
TEST (AudioPath, MetersReadPeakAndRmsInDb)
{
    static_assert (std::atomic<float>::is_always_lock_free);

    struct Case { const char* name; float amplitude; float peakDb, rmsDb; };
    const Case cases[] = {
        { "silence", 0.0f, -100.0f, -100.0f },
        { "full-scale sine", 1.0f, 0.0f, -3.0103f },
        { "half-scale sine", 0.5f, -6.0206f, -9.0309f },
        { "sine below the floor", 1.0e-6f, -100.0f, -100.0f }, // -120 dB peak
    };

    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        p->prepareToPlay (rate48k, 480);
        settle (*p, 0.05, rate48k, 480);
        EXPECT_EQ (p->outputPeakDb.load(), -100.0f);

        // 1 kHz at 48 kHz: 48 samples a period, ten whole periods a block, the crest on a sample.
        juce::AudioBuffer<float> buffer (2, 480);
        for (int block = 0; block < 4; ++block)
        {
            fillSine (buffer, 1000.0, rate48k, block * 480, c.amplitude);
            process (*p, buffer);
        }

        EXPECT_NEAR (p->outputPeakDb.load (std::memory_order_relaxed), c.peakDb, 0.01f) << c.name;
        EXPECT_NEAR (p->outputRmsDb.load (std::memory_order_relaxed), c.rmsDb, 0.01f) << c.name;
    }
}

TEST (AudioPath, OutputTrimRisesFromSilenceOnlyAfterTheFirstPrepare)
{
    auto p = makeProcessor();
    setPlain (*p, "output", -6.0f);
    p->prepareToPlay (rate48k, 512);

    const std::vector<float> ones (2048, 0.5f);
    auto out = runSignal (*p, ones, { 512 });
    const float target = 0.5f * std::pow (10.0f, -6.0f / 20.0f);
    EXPECT_NEAR (out[0], target / 960.0f, 1.0e-6f); // 20 ms = 960 steps from 0
    EXPECT_NEAR (out[959], target, 1.0e-6f);

    p->prepareToPlay (rate48k, 512); // keeps the gain it has
    out = runSignal (*p, ones, { 512 });
    EXPECT_NEAR (out[0], target, 1.0e-6f);
}

//==============================================================================
TEST (AudioPath, QualityChangeSendsLatencyNoticesAndSwitchesAtTheNextChunk)
{
    auto p = makeProcessor();
    p->prepareToPlay (rate48k, 512);
    LatencyNoticeCounter counter;
    p->addListener (&counter);

    // Changed latency: one notice from the new value, one more from the update itself.
    setPlain (*p, "quality", 2.0f);
    EXPECT_EQ (p->oversamplingFactor, 1);
    p->handleUpdateNowIfNeeded();
    EXPECT_EQ (p->getLatencySamples(), 60);
    EXPECT_EQ (counter.notices.load(), 2);

    // Unchanged latency: one notice.
    p->parameterChanged ("quality", 2.0f);
    p->handleUpdateNowIfNeeded();
    EXPECT_EQ (counter.notices.load(), 3);

    // The audio switches at its next chunk, independently of the report.
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    process (*p, buffer);
    EXPECT_EQ (p->oversamplingFactor, 4);
    EXPECT_EQ (p->dryLatency, 60);

    // From another thread: the report arrives through the message loop.
    std::thread other ([&p] { setPlain (*p, "quality", 1.0f); });
    other.join();
    for (int i = 0; i < 200 && counter.notices.load() < 5; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_EQ (counter.notices.load(), 5);
    EXPECT_EQ (p->getLatencySamples(), 49);
    process (*p, buffer);
    EXPECT_EQ (p->oversamplingFactor, 2);

    // Values out of range are clamped.
    p->parameterChanged ("quality", 7.0f);
    EXPECT_EQ (p->qualityIndex.load(), 2);
    p->parameterChanged ("quality", -3.0f);
    EXPECT_EQ (p->qualityIndex.load(), 0);
    p->handleUpdateNowIfNeeded();

    p->removeListener (&counter);
}

//==============================================================================
TEST (AudioPath, SoloListensThroughTheBandsFilter)
{
    struct Probe { double freq; };
    struct Case
    {
        const char* name;
        double sampleRate;
        int band;          // which band is soloed
        int type;          // its type
        float freq, q;
        Shape shape;       // the listen filter's sections
        double designQ;    // and their Q
    };

    // A Low Shelf listens through two identical second-order low-passes at the shelf frequency; a
    // Bell with Q 0.7 through two band-passes with Q raised to 1. The double-precision path runs
    // above 50 kHz. A band that is switched off is still heard through the listen filter.
    const Case cases[] = {
        { "low shelf", 48000.0, 0, 1, 200.0f, 0.707f, Shape::lowPass, 0.707 },
        { "low shelf at 96 kHz", 96000.0, 0, 1, 200.0f, 0.707f, Shape::lowPass, 0.707 },
        { "high shelf", 48000.0, 5, 2, 3000.0f, 3.0f, Shape::highPass, 0.707 },
        { "bell with Q 0.7", 48000.0, 2, 0, 1000.0f, 0.7f, Shape::bandPass, 1.0 },
        { "bell with Q 4", 48000.0, 2, 0, 1000.0f, 4.0f, Shape::bandPass, 4.0 },
        // A Notch listens like a Bell, through band-passes; the pass filters through passes of their own
        // direction at 1/Q = 1.4144271, whatever the band's Q.
        { "notch with Q 2", 48000.0, 3, 3, 2000.0f, 2.0f, Shape::bandPass, 2.0 },
        { "notch with Q 0.5", 48000.0, 3, 3, 2000.0f, 0.5f, Shape::bandPass, 1.0 },
        { "high pass", 48000.0, 4, 4, 150.0f, 3.0f, Shape::highPass, 0.707 },
        { "high pass at 96 kHz", 96000.0, 4, 4, 150.0f, 0.707f, Shape::highPass, 0.707 },
        { "low pass", 48000.0, 1, 5, 3000.0f, 2.0f, Shape::lowPass, 0.707 },
    };

    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        setBand (*p, c.band, "type", (float) c.type);
        setBand (*p, c.band, "freq", c.freq);
        setBand (*p, c.band, "q", c.q);
        setBand (*p, c.band, "on", 0.0f); // the band itself off, so only the listen filter shapes the sound
        p->prepareToPlay (c.sampleRate, 512);
        p->soloBand.store (c.band);
        settle (*p, 2.0 * c.sampleRate / 48000.0, c.sampleRate, 512); // mix at 1, glides converged

        ASSERT_EQ (p->soloMix, 1.0f) << c.name;
        const auto h = ravek::test::impulseResponse (asBlockProcess (*p), 32768, 512);

        for (const double ratio : { 0.25, 0.5, 1.0, 2.0, 4.0 })
        {
            const double f = c.freq * ratio;
            const double expected = twoSectionsDb (c.shape, f, c.freq, c.designQ, c.sampleRate);
            EXPECT_NEAR (ravek::test::magnitudeDbOf (h, f, c.sampleRate), expected, 0.05) << c.name << " at " << f << " Hz";
        }
    }
}

TEST (AudioPath, SoloOfAnInactiveBandChangesNothing)
{
    auto p = makeProcessor();
    p->prepareToPlay (rate48k, 512);
    p->soloBand.store (10); // beyond the six factory bands: not active

    const auto input = noise (48000, 17);
    const auto output = runSignal (*p, input, { 512 });

    EXPECT_EQ (p->soloMix, 0.0f);
    EXPECT_TRUE (std::equal (output.begin() + 960, output.end(), input.begin() + 960)); // after the trim ramp
}

TEST (AudioPath, SoloFadesInByThreePercentPerChunk)
{
    auto p = makeProcessor();
    p->prepareToPlay (rate48k, 256);
    p->soloBand.store (1);

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    for (int chunk = 1; chunk <= 10; ++chunk)
        process (*p, buffer);
    EXPECT_NEAR (p->soloMix, 0.3f, 1.0e-5f);

    for (int chunk = 0; chunk < 30; ++chunk)
        process (*p, buffer);
    EXPECT_EQ (p->soloMix, 1.0f);

    p->soloBand.store (-1);
    process (*p, buffer);
    EXPECT_NEAR (p->soloMix, 0.97f, 1.0e-5f);
}

TEST (AudioPath, NotANumberBandValueNeitherSilencesNorSticks)
{
    // A host can send NaN for a band's frequency, gain or Q. The path must keep sounding (a Bell at
    // 0 dB is the identity; soloed at its own frequency, the band-pass pair passes 0 dB) and follow
    // the band again once the value is a number.
    struct Case { const char* key; float value; bool soloed; };
    const Case cases[] = {
        { "freq", 1000.0f, false }, { "gain", 0.0f, false }, { "q", 4.0f, false },
        { "freq", 1000.0f, true },  { "gain", 0.0f, true },  { "q", 4.0f, true },
    };

    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        setBand (*p, 2, "type", 0.0f);
        setBand (*p, 2, "freq", 1000.0f);
        setBand (*p, 2, "gain", 0.0f);
        setBand (*p, 2, "q", 4.0f);
        p->prepareToPlay (rate48k, 512);
        if (c.soloed)
            p->soloBand.store (2);
        settle (*p, 1.0, rate48k, 512); // trim ramp done, solo mix at 1, glides converged

        const auto label = juce::String (c.key) + (c.soloed ? ", soloed" : "");
        auto* raw = p->apvts.getRawParameterValue (ravek::params::makeBandParamID (2, c.key));

        raw->store (std::numeric_limits<float>::quiet_NaN());
        EXPECT_NEAR (ravek::test::sineGainDb (asBlockProcess (*p), 1000.0, rate48k, 9600, 4800, 0.5f, 512), 0.0, 0.05)
            << label << " while NaN";

        raw->store (c.value);
        EXPECT_NEAR (ravek::test::sineGainDb (asBlockProcess (*p), 1000.0, rate48k, 9600, 4800, 0.5f, 512), 0.0, 0.05)
            << label << " after";
    }
}

//==============================================================================
TEST (AudioPath, ExternalDynamicBandHearsOnlyTheSideChain)
{
    enum class Side { none, loud, notFinite };
    struct Case
    {
        const char* name;
        bool external;
        bool sideBusEnabled;
        Side side;
        float mainAmplitude;
        float expectedGainDb;
    };

    // Band 1 at 1 kHz, threshold -60 dB, range -12 dB: a signal at -6 dB is 54 dB over the
    // threshold and drives the gain to the full range.
    const Case cases[] = {
        { "external without a side-chain bus", true, false, Side::none, 0.5f, 0.0f },
        { "external with a silent side-chain", true, true, Side::none, 0.5f, 0.0f },
        { "external with a loud side-chain", true, true, Side::loud, 0.0f, -12.0f },
        { "external with a non-finite side-chain", true, true, Side::notFinite, 0.5f, 0.0f },
        { "internal", false, false, Side::none, 0.5f, -12.0f },
    };

    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        if (c.sideBusEnabled)
            ASSERT_TRUE (p->getBus (true, 1)->enable (true)) << c.name;

        setBand (*p, 1, "freq", 1000.0f);
        setBand (*p, 1, "dyn", 1.0f);
        setBand (*p, 1, "dynThresh", -60.0f);
        setBand (*p, 1, "dynRange", -12.0f);
        setBand (*p, 1, "dynSource", c.external ? 1.0f : 0.0f);
        p->prepareToPlay (rate48k, 512);

        const int numChannels = c.sideBusEnabled ? 4 : 2;
        ASSERT_EQ (p->getTotalNumInputChannels(), numChannels) << c.name;
        juce::AudioBuffer<float> buffer (numChannels, 512);
        bool finite = true, unchanged = true;

        for (int block = 0; block < 50; ++block)
        {
            juce::AudioBuffer<float> mainPart (buffer.getArrayOfWritePointers(), 2, 512);
            fillSine (mainPart, 1000.0, rate48k, block * 512, c.mainAmplitude);
            juce::AudioBuffer<float> expected (mainPart);

            if (c.sideBusEnabled)
            {
                juce::AudioBuffer<float> sidePart (buffer.getArrayOfWritePointers() + 2, 2, 512);
                fillSine (sidePart, 1000.0, rate48k, block * 512, c.side == Side::loud ? 0.5f : 0.0f);
                if (c.side == Side::notFinite)
                    for (int i = 0; i < 512; i += 3)
                        sidePart.setSample (i % 2, i, i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                                 : std::numeric_limits<float>::infinity());
            }

            process (*p, buffer);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    finite = finite && std::isfinite (buffer.getSample (ch, i));
                    if (block >= 2) // after the output trim's ramp
                        unchanged = unchanged && buffer.getSample (ch, i) == expected.getSample (ch, i);
                }
        }

        EXPECT_TRUE (finite) << c.name;
        EXPECT_NEAR (p->engine.dynamicGainDb[1].load (std::memory_order_relaxed), c.expectedGainDb, 0.01f) << c.name;
        if (c.expectedGainDb == 0.0f)
            EXPECT_TRUE (unchanged) << c.name << ": a band at 0 dB with no dynamic gain is the identity";
    }
}
