/*
 * Holds HalfBandOversampler to the exact output of juce::dsp::Oversampling built from the same
 * stage designs. Both get identical blocks of varying size, go up, have the same gains applied at
 * the high rate and come back down, with filter state carried from round to round. A second test
 * pins the latency for one and two stages.
 */
#include "dsp/HalfBandOversampler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using ravek::dsp::HalfBandOversampler;

namespace
{
// The audio path's two stages.
constexpr HalfBandOversampler::StageDesign designs[] = { { 0.05f, -90.0f, 0.06f, -75.0f }, { 0.10f, -80.0f, 0.12f, -65.0f } };

// Stages must be added before initProcessing, which sizes their buffers for blocks of up to
// capacity samples.
std::unique_ptr<juce::dsp::Oversampling<float>> makeJuceOversampler (int numChannels, int numStages, int capacity)
{
    using Oversampling = juce::dsp::Oversampling<float>;
    auto o = std::make_unique<Oversampling> ((size_t) numChannels);
    // Drops what the constructor set up, so only the stages added below run.
    o->clearOversamplingStages();

    for (int s = 0; s < numStages; ++s)
        o->addOversamplingStage (Oversampling::filterHalfBandFIREquiripple, designs[s].transitionUp, designs[s].stopbandUpDb,
                                 designs[s].transitionDown, designs[s].stopbandDownDb);

    // With integer latency on, JUCE adds a fractional delay to round the total up, which would
    // change both the output and the reported latency.
    o->setUsingIntegerLatency (false);
    o->initProcessing ((size_t) capacity);
    o->reset();
    return o;
}

bool sameBits (const float* a, const float* b, size_t n)
{
    return std::memcmp (a, b, sizeof (float) * n) == 0;
}
} // namespace

TEST (HalfBandOversampler, UpAndDownAreJucesOversamplingBitForBit)
{
    // Prepared channels, stages, and the channels of the blocks (fewer: JUCE's later stages still
    // run every channel).
    struct Case { int channels; int stages; int blockChannels; };
    // The last case prepares two channels but feeds one on odd rounds; in the others both counts
    // agree.
    const Case cases[] = { { 2, 1, 2 }, { 2, 2, 2 }, { 1, 1, 1 }, { 1, 2, 1 }, { 2, 2, 1 } };
    constexpr int capacity = 512;
    const int blockSizes[] = { 512, 1, 7, 64, 333, 2, 512, 9, 100 };

    for (const auto& c : cases)
    {
        auto reference = makeJuceOversampler (c.channels, c.stages, capacity);
        HalfBandOversampler ours;
        ours.prepare (c.channels, designs, c.stages, capacity);
        EXPECT_EQ (ours.getLatencyInSamples(), reference->getLatencyInSamples());

        // The seed depends on channels and stages only, so every run of a case sees the same
        // noise.
        juce::Random random (11 + c.channels + 3 * c.stages);
        int mismatchesUp = 0, mismatchesDown = 0;

        for (int round = 0; round < 40; ++round)
        {
            const int n = blockSizes[round % 9];

            // A reset in mid-stream must clear the same history in both, or the following rounds
            // would differ.
            if (round == 25)
            {
                ours.reset();
                reference->reset();
            }

            const int numChannels = round % 2 == 0 ? c.channels : c.blockChannels;
            juce::AudioBuffer<float> a (numChannels, n), b (numChannels, n);

            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < n; ++i)
                    a.setSample (ch, i, round % 7 == 3 ? 0.0f : (random.nextFloat() * 2.0f - 1.0f) * (i % 50 == 0 ? 4.0f : 0.5f));

            b.makeCopyOf (a);
            // The blocks only point into a and b, so the way down writes its result back into
            // those buffers.
            juce::dsp::AudioBlock<float> blockA (a), blockB (b);
            auto upA = ours.processSamplesUp (blockA);
            auto upB = reference->processSamplesUp (blockB);
            ASSERT_EQ (upA.getNumSamples(), upB.getNumSamples());

            // Runs over the prepared channels, even when this round's input had fewer.
            for (int ch = 0; ch < c.channels; ++ch)
            {
                mismatchesUp += sameBits (upA.getChannelPointer ((size_t) ch), upB.getChannelPointer ((size_t) ch), upA.getNumSamples()) ? 0 : 1;

                // Something for the way down that is not the way up: an uneven gain and a sign flip.
                for (size_t i = 0; i < upA.getNumSamples(); ++i)
                {
                    const float g = (i % 3 == 0 ? -1.5f : 0.75f);
                    upA.setSample (ch, (int) i, upA.getSample (ch, (int) i) * g);
                    upB.setSample (ch, (int) i, upB.getSample (ch, (int) i) * g);
                }
            }

            ours.processSamplesDown (blockA);
            reference->processSamplesDown (blockB);

            for (int ch = 0; ch < numChannels; ++ch)
                mismatchesDown += sameBits (a.getReadPointer (ch), b.getReadPointer (ch), (size_t) n) ? 0 : 1;
        }

        EXPECT_EQ (mismatchesUp, 0) << c.channels << " channels, " << c.stages << " stages";
        EXPECT_EQ (mismatchesDown, 0) << c.channels << " channels, " << c.stages << " stages";
    }
}

TEST (HalfBandOversampler, ReportsTheAudioPathsLatencies)
{
    // 49 samples at 2x and 59.5 at 4x, as measured for JUCE's stages.
    HalfBandOversampler twice, four;
    // The second stage adds 10.5 samples at the base rate, so the total is fractional and must not
    // be rounded.
    twice.prepare (2, designs, 1, 64);
    four.prepare (2, designs, 2, 64);
    EXPECT_FLOAT_EQ (twice.getLatencyInSamples(), 49.0f);
    EXPECT_FLOAT_EQ (four.getLatencyInSamples(), 59.5f);
}
