/*
 * Checks StereoCascadeRunner against BandCascade::process, which serves as the reference, and
 * accepts no rounding difference at all. Two equal sets of cascades get the same input, one
 * through the runner and the other through process, entry by entry; then the samples and the
 * filter states left behind are compared bitwise. One test changes parameters and fades between
 * blocks of at most 32 samples, the other holds them still and passes long blocks in a single run.
 * Both repeat their cases with the baseline kernels selected.
 */
#include "dsp/StereoCascadeRunner.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <array>
#include <cstring>
#include <vector>

using ravek::dsp::BandCascade;
using ravek::dsp::StereoCascadeRunner;

namespace
{
// Sizes the cascade, fade and entry arrays, so no count in the case tables may exceed it.
constexpr int lanesMax = StereoCascadeRunner::maxEntries;

// The first index is the lane, the second the entry within it. Copying a Rig gives the reference
// its starting state.
struct Rig
{
    BandCascade cascades[2][lanesMax];
};

// Stricter than ==: 0.0f and -0.0f differ here, while two NaNs with the same bits agree.
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

template <typename T>
bool sameStates (const ravek::dsp::SectionChain<T>& a, const ravek::dsp::SectionChain<T>& b)
{
    for (int j = 0; j < ravek::dsp::SectionChain<T>::maxSections; ++j)
        if (std::memcmp (&a.sections[j].z1, &b.sections[j].z1, sizeof (T)) != 0
            || std::memcmp (&a.sections[j].z2, &b.sections[j].z2, sizeof (T)) != 0)
            return false;

    return true;
}

struct Case { double rate; int count0; int count1; bool twinLanes; };

/** 400 blocks of random updates and fades on both lanes, run by the runner and by
    BandCascade::process on copies; the outputs and states must agree bit for bit. */
void compareWithCascadeProcess (const Case& c, bool baseline)
{
    auto test = std::make_unique<Rig>();
    auto reference = std::make_unique<Rig>();
    // The seed leaves out the baseline flag, so both kernel choices see the same updates and
    // input. For 48000, 24, 24 it is 1234 + 48000 + 744 + 24 = 50002.
    juce::Random random (1234 + (int) c.rate + c.count0 * 31 + c.count1);

    for (auto& lane : test->cascades)
        for (auto& cascade : lane)
        {
            cascade.prepare (c.rate);
            cascade.skip = false;
        }

    float fades[2][lanesMax][2] = {};
    const int counts[2] = { c.count0, c.count1 };

    for (int block = 0; block < 400; ++block)
    {
        // Every fifth block has a random length of 1 to 32 samples, the others the full 32.
        const int n = block % 5 == 4 ? 1 + random.nextInt (32) : 32;

        // Updates: mostly glides (ramping for the "dynamic" entries), now and then a type or slope
        // change (a crossfade, which runs alone), and fades that differ between the lanes.
        for (int e = 0; e < lanesMax; ++e)
        {
            // The type steps on for all entries every 100 blocks, and a one in 200 draw moves a
            // single entry one further. Entry 7 in block 250 normally gets (7 + 0 + 2) % 6 = 3.
            const int type = (e + (random.nextInt (200) == 0 ? 1 : 0) + block / 100) % 6;
            // Six neighbouring entries share a slope, which moves on every 50 blocks: entry 13 in
            // block 120 gets (2 + 2) % 5 = 4.
            const int slope = (e / 6 + block / 50) % 5;
            // Spread evenly in octaves from 20 Hz to 20 kHz, with 10 Hz one time in ten. The
            // second independent lane runs 10 % higher, up to 22 kHz, which still lies below half
            // of 44.1 kHz.
            const double freq = random.nextInt (10) == 0 ? 10.0 : 20.0 * std::pow (1000.0, (double) random.nextFloat());
            const float gain = (float) random.nextInt (49) - 24.0f;
            const float q = 0.1f + 8.0f * random.nextFloat();
            const bool ramp = e % 3 != 0;
            const bool fading = random.nextInt (8) == 0;
            const float from = fading ? random.nextFloat() : 1.0f;
            const float to = fading ? random.nextFloat() : 1.0f;

            for (int k = 0; k < 2; ++k)
            {
                const bool twin = c.twinLanes;
                const double f = twin ? freq : freq * (1.0 + 0.1 * k);
                const int t = twin ? type : (type + k) % 6;

                // Even blocks update both lanes. In odd blocks each lane draws for itself, so even
                // twin lanes can have one updated and the other not until the next even block.
                if (block % 2 == 0 || random.nextInt (3) == 0)
                    test->cascades[k][e].update (t, f, gain, q, slope, ramp);

                // Independent lanes draw a random start in every block, whatever fading says;
                // fading then decides only whether the end is random or 1.
                fades[k][e][0] = twin ? from : random.nextFloat();
                fades[k][e][1] = twin ? to : (fading ? random.nextFloat() : 1.0f);
            }
        }

        *reference = *test;

        std::array<std::vector<float>, 2> input { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };

        for (auto& ch : input)
            for (auto& x : ch)
                x = 2.0f * random.nextFloat() - 1.0f;

        // Both paths work in place, so each needs its own copy of the input.
        auto output = input;
        auto expected = input;

        StereoCascadeRunner::Entry entries[2][lanesMax];

        // The entries point into the test rig, so the runner advances those cascades and their
        // states carry into the next block.
        for (int k = 0; k < 2; ++k)
            for (int e = 0; e < counts[k]; ++e)
                entries[k][e] = { &test->cascades[k][e], fades[k][e][0], fades[k][e][1] };

        // A new runner for each block: whatever must survive between blocks has to live in the
        // cascades.
        auto runner = std::make_unique<StereoCascadeRunner>();

        if (baseline)
            runner->useBaselineKernels();

        runner->run (entries[0], counts[0], entries[1], counts[1], output[0].data(), output[1].data(), n);

        // The entries run in series on one buffer, each filtering the output of the one before. A
        // lane with count 0 must come out unchanged.
        for (int k = 0; k < 2; ++k)
            for (int e = 0; e < counts[k]; ++e)
                reference->cascades[k][e].process (expected[k].data(), n, fades[k][e][0], fades[k][e][1]);

        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (sameBits (output[k][(size_t) i], expected[k][(size_t) i]))
                    << "baseline " << baseline << " rate " << c.rate << " block " << block << " lane " << k << " sample " << i
                    << ": " << output[k][(size_t) i] << " vs " << expected[k][(size_t) i];

        // States must be checked in every block, because the next one overwrites the reference
        // with the test rig and would hide a difference.
        for (int k = 0; k < 2; ++k)
            for (int e = 0; e < counts[k]; ++e)
            {
                const auto& a = test->cascades[k][e];
                const auto& b = reference->cascades[k][e];
                ASSERT_EQ (a.rampActive, b.rampActive) << block;
                ASSERT_EQ (a.crossfade, b.crossfade) << block;

                // Both slots and both precisions are compared at every rate, so writing to a chain
                // that process leaves alone fails too.
                for (int slot = 0; slot < 2; ++slot)
                {
                    ASSERT_TRUE (sameStates (a.floatChains[slot], b.floatChains[slot])) << block << " " << e;
                    ASSERT_TRUE (sameStates (a.doubleChains[slot], b.doubleChains[slot])) << block << " " << e;
                }
            }
    }
}
} // namespace

// The runner must be an exact stand-in for BandCascade::process: same samples, same states.
TEST (StereoCascadeRunner, MatchesCascadeProcessBitForBitInEveryState)
{
    const Case cases[] = {
        { 48000.0, 24, 24, true },   // stereo bands: both lanes get the same updates
        { 48000.0, 24, 24, false },  // independent lanes (left/right, mid/side)
        { 48000.0, 7, 12, false },   // unequal lengths: an unpaired tail
        { 96000.0, 24, 24, true },   // double precision
        { 96000.0, 5, 9, false },
        { 44100.0, 0, 6, false },
    };

    // The widest kernels this machine has, then the SSE2 ones alone.
    for (const bool baseline : { false, true })
        for (const auto& c : cases)
        {
            compareWithCascadeProcess (c, baseline);

            // A failed ASSERT in the helper returns only from the helper, so the remaining cases
            // have to be stopped here.
            if (testing::Test::HasFatalFailure())
                return;
        }
}

// A block of several sub-blocks in one pass must equal one process call per sub-block, with the
// states flushed after each (the signal decays far enough for flushes to happen in the middle).
TEST (StereoCascadeRunner, LongBlockEqualsOneCallPerSubBlock)
{
    struct LongCase { double rate; int count0; int count1; int length; };
    // Lengths 200, 70 and 1000 end in a partial sub-block: 70 is 32 + 32 + 6.
    const LongCase cases[] = { { 48000.0, 24, 24, 256 }, { 48000.0, 5, 3, 200 }, { 96000.0, 24, 24, 256 },
                               { 96000.0, 9, 9, 70 }, { 44100.0, 12, 12, 1000 } };

    for (const bool baseline : { false, true })
    {
        for (const auto& c : cases)
        {
            auto test = std::make_unique<Rig>();
            juce::Random random (c.length + c.count0);

            for (int k = 0; k < 2; ++k)
                for (int e = 0; e < lanesMax; ++e)
                {
                    auto& cascade = test->cascades[k][e];
                    cascade.prepare (c.rate);
                    cascade.skip = false;
                    cascade.update ((e + k) % 6, 20.0 * std::pow (1000.0, (double) random.nextFloat()),
                                    (float) random.nextInt (25) - 12.0f, 0.3f + 4.0f * random.nextFloat(), e % 5, false);
                }

            // Copied once, before the first block. From here the reference advances by itself, so
            // a state difference would carry through the 40 blocks.
            auto reference = std::make_unique<Rig> (*test);
            StereoCascadeRunner::Entry entries[2][lanesMax];

            for (int k = 0; k < 2; ++k)
                for (int e = 0; e < lanesMax; ++e)
                    entries[k][e] = { &test->cascades[k][e], 1.0f, 1.0f };

            auto runner = std::make_unique<StereoCascadeRunner>();

            if (baseline)
                runner->useBaselineKernels();

            for (int block = 0; block < 40; ++block)
            {
                // Loud, then a tail that decays into the flush range.
                std::array<std::vector<float>, 2> output;

                for (auto& ch : output)
                {
                    ch.resize ((size_t) c.length);

                    // The 40 loud samples reach 8 samples into the second sub-block; after block 1
                    // the input is all zeros.
                    for (int i = 0; i < c.length; ++i)
                        ch[(size_t) i] = block < 2 && i < 40 ? 2.0f * random.nextFloat() - 1.0f : 0.0f;
                }

                auto expected = output;
                // Makes sure the entries still qualify for a run over the whole length before the
                // long block is passed.
                ASSERT_TRUE (StereoCascadeRunner::canRunAsStretch (entries[0], c.count0, entries[1], c.count1));
                runner->run (entries[0], c.count0, entries[1], c.count1, output[0].data(), output[1].data(), c.length);

                // An entry may finish all its sub-blocks before the next one starts, since it
                // depends only on its input and its own state.
                for (int k = 0; k < 2; ++k)
                    for (int e = 0; e < (k == 0 ? c.count0 : c.count1); ++e)
                        for (int o = 0; o < c.length; o += 32)
                            reference->cascades[k][e].process (expected[(size_t) k].data() + o, std::min (32, c.length - o), 1.0f, 1.0f);

                ASSERT_EQ (0, std::memcmp (output[0].data(), expected[0].data(), sizeof (float) * (size_t) c.length))
                    << baseline << " " << c.rate << " " << c.length << " block " << block;
                ASSERT_EQ (0, std::memcmp (output[1].data(), expected[1].data(), sizeof (float) * (size_t) c.length))
                    << baseline << " " << c.rate << " " << c.length << " block " << block;

                // Covers all entries, including those beyond the counts, whose states the runner
                // must leave untouched.
                for (int k = 0; k < 2; ++k)
                    for (int e = 0; e < lanesMax; ++e)
                        for (int slot = 0; slot < 2; ++slot)
                        {
                            ASSERT_TRUE (sameStates (test->cascades[k][e].floatChains[slot], reference->cascades[k][e].floatChains[slot]));
                            ASSERT_TRUE (sameStates (test->cascades[k][e].doubleChains[slot], reference->cascades[k][e].doubleChains[slot]));
                        }
            }
        }
    }
}
