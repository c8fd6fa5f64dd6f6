/*
 * Checks the band engine's behaviour case by case against numbers worked out by hand. A test
 * writes settings, runs silence, tones or noise through process, and then reads the output level
 * or the engine's public state, such as fades, glided values and filter flags. Some tests instead
 * call recomputeAllBands and then single control steps, to look at one update on its own. The
 * first processed block snaps all values, so tests of fades and glides run a short block before
 * they change a setting. Many expected values rest on the sub-block of 32 samples, the unit in
 * which the controls move.
 */
#include "dsp/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

#include <cmath>
#include <limits>

using namespace enginetest;
using ravek::dsp::BandEngine;
using ravek::dsp::maxBands;

namespace
{
constexpr double rate48k = 48000.0;

// At 48000 Hz: a fade from 0 to 1 takes 720 samples; glides move by 1 - exp (-32 / 960) per sub-block.
constexpr float fadeStep48k = 1.0f / 720.0f;
// 960 samples are 20 ms at this rate, and 1 - exp (-1 / 30) is 0.0327839.
constexpr float smoothing48k = 0.0327839f;

// Moves the engine's controls on in time with no signal and no side-chain. The call is a single
// chunk, so a count that is not a multiple of 32 ends in one short sub-block.
void processSamples (BandEngine& engine, int channels, int numSamples)
{
    juce::AudioBuffer<float> silence (channels, numSamples);
    silence.clear();
    engine.process (silence, nullptr);
}
} // namespace

//==============================================================================
TEST (BandEngineTiming, RateConstantsFollowThePreparedRate)
{
    // The expected values are fixed times turned into samples: 20 ms for the glide and 15 ms for
    // the fade, so 882 and 661.5 samples at 44100 Hz, 1920 and 1440 at 96000 Hz.
    struct Case { double rate; float smoothing; float fadeStep; };
    const Case cases[] = {
        { 48000.0, smoothing48k, fadeStep48k },
        { 44100.0, (float) (1.0 - std::exp (-32.0 / 882.0)), 1.0f / 661.5f },
        { 96000.0, (float) (1.0 - std::exp (-32.0 / 1920.0)), 1.0f / 1440.0f },
        { 0.0, (float) (1.0 - std::exp (-32.0 / 882.0)), 1.0f / 661.5f }, // not positive: 44100
    };

    for (const auto& c : cases)
    {
        auto engine = makeEngine (c.rate, 2);
        EXPECT_NEAR (engine->smoothingCoeff, c.smoothing, 1e-6f) << c.rate;
        EXPECT_NEAR (engine->fadeStep, c.fadeStep, 1e-9f) << c.rate;
    }
}

// Fades count samples while glides count sub-blocks, so a chunk of 70 = 32 + 32 + 6 tells the two
// apart.
TEST (BandEngineTiming, OddChunkRunsAsSubBlocksOf32And6)
{
    auto engine = makeEngine (rate48k, 2);
    processSamples (*engine, 2, 64); // the first block snaps; the band is still inactive

    // A band fading in: each sub-block advances the fade by its own sample count.
    engine->settings[0] = makeBand (0, 1000.0f, 6.0f, 1.0f);
    processSamples (*engine, 2, 70);
    const auto& t = engine->states[0];
    EXPECT_NEAR (t.fade, 70.0f * fadeStep48k, 1e-6f);
    // fadeFrom and fadeTo describe the last sub-block alone, which here runs from sample 64 to
    // sample 70.
    EXPECT_NEAR (t.fadeFrom, ravek::dsp::smoothstep (64.0f * fadeStep48k), 1e-6f);
    EXPECT_NEAR (t.fadeTo, ravek::dsp::smoothstep (70.0f * fadeStep48k), 1e-6f);

    // A glide moves once per sub-block whatever its length: 70 samples are three steps.
    processSamples (*engine, 2, 2048);
    ASSERT_FLOAT_EQ (t.freq, 1000.0f);
    engine->settings[0].freq = 2000.0f;
    processSamples (*engine, 2, 70);
    // Three steps leave 0.9672 cubed, or 0.9048, of the 1000 Hz distance, so the frequency reads
    // about 1095.2 Hz. Steps weighted by length would give less.
    EXPECT_NEAR (t.freq, 2000.0f - 1000.0f * std::pow (1.0f - smoothing48k, 3.0f), 0.01f);
}

// A one-pole glide on its own would only come near its target. The exact comparisons below hold
// because the value lands on it once it is close enough.
TEST (BandEngineTiming, GlidesSnapToTheirTargets)
{
    auto engine = makeEngine (rate48k, 2);
    engine->settings[0] = makeBand (0, 1000.0f, 0.0f, 1.0f);
    processSamples (*engine, 2, 32);

    engine->settings[0].freq = 4000.0f;
    engine->settings[0].gain = -9.0f;
    engine->settings[0].q = 3.0f;
    // The longest way, 3000 Hz down to the snap distance of 0.01 Hz, takes about 380 steps.
    processSamples (*engine, 2, 48000); // 1500 sub-blocks, far past every snap

    const auto& t = engine->states[0];
    EXPECT_EQ (t.freq, 4000.0f);
    EXPECT_EQ (t.gain, -9.0f);
    EXPECT_EQ (t.q, 3.0f);
}

//==============================================================================
TEST (BandEngineFades, SwitchingOffFadesPassTypesOutButKeepsBellsAtZeroDb)
{
    // Types 0 to 2 have a gain that can go to 0 dB, where they change nothing, so they need no
    // fade. The other types have no such neutral gain and must be faded out.
    struct Case { int type; bool staysAudible; };
    const Case cases[] = { { 0, true }, { 1, true }, { 2, true }, { 3, false }, { 4, false }, { 5, false } };

    for (const auto& c : cases)
    {
        auto engine = makeEngine (rate48k, 2);
        engine->settings[0] = makeBand (c.type, 1000.0f, 6.0f, 1.0f);
        processSamples (*engine, 2, 32);
        ASSERT_EQ (engine->states[0].fade, 1.0f);

        engine->settings[0].on = false;
        // Stops one sub-block short of silence, so that the fade can be seen near its end and then
        // at exactly 0.
        processSamples (*engine, 2, 704); // 22 sub-blocks: 704 of the 720 samples of a fade
        const auto& t = engine->states[0];

        if (c.staysAudible)
        {
            EXPECT_EQ (t.fade, 1.0f) << c.type;
            // After 22 steps the gain has glided from 6 dB to about 2.9 dB, while the fade has not
            // moved.
            EXPECT_LT (std::abs (t.gain), 6.0f) << c.type;
            processSamples (*engine, 2, 48000);
            EXPECT_EQ (t.gain, 0.0f) << c.type;
            EXPECT_EQ (t.fade, 1.0f) << c.type;
        }
        else
        {
            // 720 - 704 leaves 16 samples of the fade, or 0.0222.
            EXPECT_NEAR (t.fade, 16.0f * fadeStep48k, 1e-5f) << c.type;
            processSamples (*engine, 2, 32); // 736 samples: silent
            EXPECT_EQ (t.fade, 0.0f) << c.type;
            EXPECT_EQ (t.fadeTo, 0.0f) << c.type;
        }
    }
}

TEST (BandEngineFades, NotchSwitchedOffReturnsToTheDrySignalIn15Ms)
{
    auto engine = makeEngine (rate48k, 2);
    engine->settings[0] = makeBand (3, 1000.0f, 0.0f, 2.0f);

    auto buffer = sineBuffer (1000.0, rate48k, 9600, 0.5f, { 1.0f, 1.0f });
    // A copy is needed because the engine overwrites the buffer in place.
    const auto input = buffer;
    runInChunks (*engine, buffer, 480);
    // The level is taken from the second half, after the filter's start-up transient has died
    // down.
    EXPECT_LT (rmsDb (buffer, 0, 4800, 9600), rmsDb (input, 0, 4800, 9600) - 40.0); // notched

    engine->settings[0].on = false;
    // The first buffer held 200 whole cycles, so a new one from the same generator carries on
    // without a jump in phase. A jump would spoil the step check at the end.
    auto next = sineBuffer (1000.0, rate48k, 1440, 0.5f, { 1.0f, 1.0f });
    const auto dry = next;
    runInChunks (*engine, next, 480);

    // During the fade the notch gives way smoothly; after 736 samples the output is the input.
    for (int i = 736; i < 1440; ++i)
        ASSERT_EQ (next.getSample (0, i), dry.getSample (0, i)) << i;

    EXPECT_LT (ravek::test::maxStep (std::vector<float> (next.getReadPointer (0), next.getReadPointer (0) + 1440), 1, 1440),
               0.08f); // no click: a 1 kHz sine of 0.5 steps by at most 0.065
}

// The noise fills the filter's memory before the band is switched off. If that memory survived the
// silence, it would add to the response to the impulse.
TEST (BandEngineFades, SwitchedOnAgainFadesInFromClearedFilters)
{
    auto engine = makeEngine (rate48k, 1);
    engine->settings[0] = makeBand (4, 2000.0f, 0.0f, 0.707f, 0, 4);
    processSamples (*engine, 1, 32);

    auto noise = noiseBuffer (1, 4800);
    runInChunks (*engine, noise);
    engine->settings[0].on = false;
    // 800 samples are 25 sub-blocks, two more than the fade needs.
    processSamples (*engine, 1, 800);
    ASSERT_EQ (engine->states[0].fade, 0.0f);

    engine->settings[0].on = true;
    juce::AudioBuffer<float> impulse (1, 32);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    engine->process (impulse, nullptr);

    // The filter starts from silence: the first output sample is dry + wet share × b0 of the chain.
    EXPECT_GT (engine->states[0].fade, 0.0f);
    EXPECT_EQ (engine->cascades[0][0].crossfade, 1.0f);
    EXPECT_LT (impulse.getSample (0, 0), 1.0f);
    // By the end of the sub-block the wet share has risen to just 0.0058, the smoothstep of 32 /
    // 720, so the first sample stays close to the dry value of 1.
    EXPECT_GT (impulse.getSample (0, 0), 0.99f); // the wet share of sample 0 is tiny
}

// Placements cannot be glided between, so a move takes a full fade-out in the old placement, a
// switch at silence and a fade-in in the new one.
TEST (BandEngineFades, MovingStereoToMidFadesOutThenInOnTheMidSignal)
{
    auto engine = makeEngine (rate48k, 2);
    engine->settings[0] = makeBand (0, 1000.0f, 12.0f, 1.0f, 0);
    processSamples (*engine, 2, 32);

    engine->settings[0].channel = 3;
    processSamples (*engine, 2, 352); // 11 sub-blocks
    // While the fade runs down the state keeps the old placement, which is why the right cascade
    // is still in use two lines further on.
    EXPECT_EQ (engine->states[0].channel, 0);
    EXPECT_NEAR (engine->states[0].fade, 1.0f - 352.0f * fadeStep48k, 1e-5f);
    EXPECT_FALSE (engine->cascades[0][1].skip);

    processSamples (*engine, 2, 384); // 736 in all: silent after 720
    EXPECT_EQ (engine->states[0].fade, 0.0f);

    processSamples (*engine, 2, 32); // takes the new placement and fades in
    EXPECT_EQ (engine->states[0].channel, 3);
    EXPECT_NEAR (engine->states[0].fade, 32.0f * fadeStep48k, 1e-6f);
    // A mid band works on one signal and runs it through the first cascade, so the second is
    // skipped.
    EXPECT_FALSE (engine->cascades[0][0].skip);
    EXPECT_TRUE (engine->cascades[0][1].skip);
}

//==============================================================================
TEST (BandEnginePlacement, EachPlacementActsOnlyOnItsComponent)
{
    // A Bell of +12 dB at 1 kHz on a 1 kHz sine, input L = s and R = sign × s.
    struct Case { int placement; float rightSign; double leftDb; double rightDb; };
    // With R = -L the mid signal is zero, so a Mid band has nothing to boost; with R = L the same
    // holds for a Side band. Where the component is the whole signal, both channels get the full
    // 12 dB.
    const Case cases[] = {
        { 0, 1.0f, 12.0, 12.0 },  { 0, -1.0f, 12.0, 12.0 }, // Stereo
        { 1, 1.0f, 12.0, 0.0 },   { 2, 1.0f, 0.0, 12.0 },   // Left, Right
        { 3, 1.0f, 12.0, 12.0 },  { 3, -1.0f, 0.0, 0.0 },   // Mid: only L = R is touched
        { 4, 1.0f, 0.0, 0.0 },    { 4, -1.0f, 12.0, 12.0 }, // Side: only L = -R is touched
    };

    for (const auto& c : cases)
    {
        auto engine = makeEngine (rate48k, 2);
        engine->settings[5] = makeBand (0, 1000.0f, 12.0f, 1.0f, c.placement);

        auto buffer = sineBuffer (1000.0, rate48k, 19200, 0.1f, { 1.0f, c.rightSign });
        const auto input = buffer;
        // 441 is not a multiple of 32, so each full chunk ends in a sub-block of 25 samples.
        runInChunks (*engine, buffer, 441);

        // One input level serves both channels, as the right one differs in sign alone.
        const double inDb = rmsDb (input, 0, 9600, 19200);
        EXPECT_NEAR (rmsDb (buffer, 0, 9600, 19200) - inDb, c.leftDb, 0.01) << c.placement << " " << c.rightSign;
        EXPECT_NEAR (rmsDb (buffer, 1, 9600, 19200) - inDb, c.rightDb, 0.01) << c.placement << " " << c.rightSign;
    }
}

// With one channel there is no mid or side to split off, so the band runs on that channel whatever
// its placement says.
TEST (BandEnginePlacement, MonoSignalTakesEveryPlacement)
{
    for (int placement = 0; placement <= 4; ++placement)
    {
        auto engine = makeEngine (rate48k, 1);
        engine->settings[0] = makeBand (0, 1000.0f, 12.0f, 1.0f, placement);

        auto buffer = sineBuffer (1000.0, rate48k, 19200, 0.1f, { 1.0f });
        const auto input = buffer;
        runInChunks (*engine, buffer, 512);
        EXPECT_NEAR (rmsDb (buffer, 0, 9600, 19200) - rmsDb (input, 0, 9600, 19200), 12.0, 0.01) << placement;
    }
}

TEST (BandEnginePlacement, WithNoMidSideBandTheChannelsAreNotReencoded)
{
    // Encoding and decoding is not exact in floating point; without mid/side work it must not run.
    auto engine = makeEngine (rate48k, 2);
    // Placement 1 touches the left channel alone, so the right one must come back bit for bit.
    engine->settings[0] = makeBand (0, 1000.0f, 0.0f, 1.0f, 1);
    auto buffer = noiseBuffer (2, 4096);
    const auto input = buffer;
    runInChunks (*engine, buffer);

    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (buffer.getSample (1, i), input.getSample (1, i));
}

//==============================================================================
TEST (BandEngineDynamics, GainHeadsForHalfTheExcessUpToTheRange)
{
    // A 1 kHz sine of amplitude 0.5 at the band's centre, with the fastest attack and a slow release,
    // reads its peak at the detector: -6.02 dB.
    struct Case { float overDb; float range; float expected; };
    // Half the excess, limited by the range: 10 dB over gives 5 dB, 20 dB over would give 10 and
    // stops at 6, and 4 dB over with a positive range gives +2. Below the threshold nothing
    // happens.
    const Case cases[] = { { 10.0f, -6.0f, -5.0f }, { 20.0f, -6.0f, -6.0f }, { 4.0f, 6.0f, 2.0f }, { -3.0f, -6.0f, 0.0f } };
    const float levelDb = 20.0f * std::log10 (0.5f);

    for (const auto& c : cases)
    {
        for (const bool legacy : { false, true })
        {
            auto engine = makeEngine (rate48k, 2);
            engine->engineSettings.legacyDynTiming = legacy;
            // The threshold is placed relative to the tone, so overDb is the excess that the
            // detector sees.
            engine->settings[2] = makeDynamicBell (1000.0f, levelDb - c.overDb, c.range);
            engine->settings[2].dynAttack = 0.0f;
            engine->settings[2].dynRelease = 1000.0f;

            auto buffer = sineBuffer (1000.0, rate48k, 48000, 0.5f, { 1.0f, 1.0f });
            runInChunks (*engine, buffer, 480);

            EXPECT_NEAR (engine->states[2].dynGainDb, c.expected, 0.05f) << c.overDb << " " << legacy;
            EXPECT_EQ (engine->dynamicGainDb[2].load (std::memory_order_relaxed), engine->states[2].dynGainDb);

            // The output follows the dynamic gain: the Bell at the tone's frequency sits at that gain.
            const double gainDb = rmsDb (buffer, 0, 43200, 48000) - (double) levelDb + 3.0103;
            EXPECT_NEAR (gainDb, c.expected, 0.06) << c.overDb << " " << legacy;
        }
    }
}

TEST (BandEngineDynamics, GainConvergesOncePerSubBlockInBothTimings)
{
    // The detector envelope held at -20 dB (no input, an endless release) gives a fixed target of
    // -5 dB for a threshold of -30 dB and range -6 dB.
    for (const bool legacy : { false, true })
    {
        auto engine = makeEngine (rate48k, 2);
        engine->engineSettings.legacyDynTiming = legacy;
        auto s = makeDynamicBell (1000.0f, -30.0f, -6.0f);
        s.dynRelease = 1.0e9f;
        engine->settings[0] = s;
        // Brings the settings into the band state without running audio, because updateDynamicGain
        // works on the state. The envelope is set after it, so that the test's own value is the
        // one in use.
        engine->recomputeAllBands();
        engine->detectors[0].envelope = 0.1f;

        // After one step the gain reads -3.16 dB with the current timing and -0.16 dB with the
        // legacy one; after two, -4.32 and -0.32.
        const float k = legacy ? smoothing48k : 0.63212055f;
        float zeros[32] = {};

        for (int step = 1; step <= 6; ++step)
        {
            engine->updateDynamicGain (0, zeros, step % 2 == 0 ? 32 : 7); // length does not matter
            const float expected = -5.0f * (1.0f - std::pow (1.0f - k, (float) step));
            EXPECT_NEAR (engine->states[0].dynGainDb, expected, 1e-4f) << legacy << " step " << step;
        }
    }
}

TEST (BandEngineDynamics, ReleasesToZeroWithTheGlideWhenNotDynamic)
{
    auto engine = makeEngine (rate48k, 2);
    engine->settings[0] = makeDynamicBell (1000.0f, -30.0f, -6.0f);
    engine->recomputeAllBands();
    // The gain is written by hand, so the release has a known start without any detector run.
    engine->states[0].dynGainDb = -4.0f;
    engine->settings[0].dyn = false;

    engine->updateDynamicGain (0, nullptr, 0);
    // One glide step takes -4 dB to about -3.87 dB. The release uses the ordinary glide, even
    // though the legacy timing is off.
    EXPECT_NEAR (engine->states[0].dynGainDb, -4.0f * (1.0f - smoothing48k), 1e-5f);
    EXPECT_EQ (engine->dynamicGainDb[0].load(), engine->states[0].dynGainDb);
}

TEST (BandEngineDynamics, ExternalBandListensToTheSideChainOnly)
{
    struct Case { bool external; bool withSideChain; bool expectGain; };
    const Case cases[] = {
        { false, false, true },  // Internal: hears the main tone
        { true, false, false },  // External without a side-chain: silence
        { true, true, true },    // External with a loud side-chain
    };

    for (const auto& c : cases)
    {
        auto engine = makeEngine (rate48k, 2);
        auto s = makeDynamicBell (1000.0f, -30.0f, -6.0f);
        s.dynSource = c.external;
        engine->settings[0] = s;

        // An External band gets a main tone at -60 dB, far below the threshold, so a gain seen in
        // the last case can only come from the side-chain.
        auto main = sineBuffer (1000.0, rate48k, 9600, c.external ? 0.001f : 0.5f, { 1.0f, 1.0f });
        auto side = sineBuffer (1000.0, rate48k, 9600, 0.5f, { 1.0f, 1.0f });
        runInChunks (*engine, main, 512, c.withSideChain ? &side : nullptr);

        if (c.expectGain)
            EXPECT_NEAR (engine->states[0].dynGainDb, -6.0f, 0.05f) << c.external << c.withSideChain;
        else
            EXPECT_EQ (engine->states[0].dynGainDb, 0.0f) << c.external << c.withSideChain;
    }
}

TEST (BandEngineDynamics, ShortSideChainFeedsTheDetectorZeros)
{
    auto engine = makeEngine (rate48k, 2);
    auto s = makeDynamicBell (1000.0f, -30.0f, -6.0f);
    s.dynSource = true;
    engine->settings[0] = s;

    auto main = sineBuffer (1000.0, rate48k, 4096, 0.5f, { 1.0f, 1.0f });
    auto side = sineBuffer (1000.0, rate48k, 100, 0.5f, { 1.0f, 1.0f }); // shorter than the chunk
    // A single call of 4096 samples makes 128 sub-blocks, and just the first three, ending at
    // sample 96, lie fully inside the 100 samples of side-chain.
    engine->process (main, &side);

    // Sub-blocks 0..2 end within the side-chain, the rest get zeros: the envelope decays from there.
    EXPECT_LT (engine->detectors[0].envelope, 0.5f);
    // The remaining 125 sub-blocks last about 83 ms, too short for the release to bring the
    // envelope to 0. A detector left out of the run would not have decayed.
    EXPECT_GT (engine->detectors[0].envelope, 0.0f);
}

TEST (BandEngineDynamics, LegacyTimingNeverRampsCoefficients)
{
    for (const bool legacy : { false, true })
    {
        auto engine = makeEngine (rate48k, 2);
        engine->engineSettings.legacyDynTiming = legacy;
        engine->settings[0] = makeDynamicBell (1000.0f, -40.0f, -6.0f);
        auto buffer = sineBuffer (1000.0, rate48k, 64, 0.5f, { 1.0f, 1.0f });
        // 64 samples make two sub-blocks: the first one snaps the band into place and the second
        // moves its gain.
        engine->process (buffer, nullptr);

        // The gain moved in the second sub-block, so the design changed: only the current timing ramps.
        engine->updateDynamicGain (0, buffer.getReadPointer (0), 32);
        // The order is that of process: the design reads the dynamic gain, so the gain has to move
        // first.
        engine->updateBandCoefficients (0);
        EXPECT_EQ (engine->cascades[0][0].rampActive, ! legacy) << legacy;
        EXPECT_EQ (engine->cascades[0][1].rampActive, ! legacy) << legacy;
    }
}

//==============================================================================
TEST (BandEngineAutoGain, CompensatesTheWeightedShareOfEachBoost)
{
    struct Case { std::vector<BandSettings> bands; float expectedDb; };
    // The Bell with Q 1.414 is one octave wide out of 9.966, so 6 dB counts as 0.602. The shelf at
    // 100 Hz covers log2 (5) = 2.32 octaves, or 1.398 dB. The other shelf covers a third of the
    // span, and its cut turns into +2 dB. The last case is the sum of the first two.
    const Case cases[] = {
        { { makeBand (0, 1000.0f, 6.0f, 1.414f) }, -0.602f },
        { { makeBand (1, 100.0f, 6.0f, 0.707f) }, -1.398f },
        { { makeBand (2, 2000.0f, -6.0f, 0.707f) }, 6.0f * (float) (std::log2 (10.0) / std::log2 (1000.0)) },
        { { makeBand (0, 1000.0f, 0.009f, 1.0f) }, 0.0f },   // within 0.01 dB: nothing
        { { makeBand (3, 1000.0f, 6.0f, 1.0f) }, 0.0f },     // Notch: no gain
        { { makeBand (0, 1000.0f, 6.0f, 1.414f), makeBand (1, 100.0f, 6.0f, 0.707f) }, -2.0f },
    };

    for (const auto& c : cases)
    {
        auto engine = makeEngine (rate48k, 2);
        engine->engineSettings.autoGain = true;

        for (size_t b = 0; b < c.bands.size(); ++b)
            engine->settings[b] = c.bands[b];

        engine->recomputeAllBands();
        EXPECT_NEAR (engine->computeAutoGain(), c.expectedDb, 0.001f);
        // A full recompute sets the smoothed and the published value straight to the target, with
        // no glide left over.
        EXPECT_EQ (engine->autoGainDb.load(), engine->computeAutoGain());
        EXPECT_EQ (engine->autoGainSmoothed, engine->computeAutoGain());
    }
}

TEST (BandEngineAutoGain, OffGivesZeroAndTheSmootherFollows)
{
    auto engine = makeEngine (rate48k, 2);
    engine->settings[0] = makeBand (0, 1000.0f, 6.0f, 1.414f);
    engine->recomputeAllBands();
    // Auto gain is off by default, so the boost of the band counts for nothing here.
    EXPECT_EQ (engine->computeAutoGain(), 0.0f);

    processSamples (*engine, 2, 32);
    engine->engineSettings.autoGain = true;
    processSamples (*engine, 2, 32);
    // One step from 0 covers 3.28% of the way to -0.602, which is about -0.02 dB.
    EXPECT_NEAR (engine->autoGainDb.load(), -0.602f * smoothing48k, 1e-4f);

    processSamples (*engine, 2, 48000);
    EXPECT_NEAR (engine->autoGainDb.load(), -0.602f, 0.001f);
}

//==============================================================================
TEST (BandEngineProportionalQ, WidensBellsAndShelvesByTheirGain)
{
    struct Case { int type; float gain; float q; float dynGain; float expectedQ; };
    // Q is multiplied by 1 + 0.0333 per dB of gain, whatever its sign, so 12 dB gives 1.3996. In
    // the fourth case +6 and -3 dB leave 3 dB, so the factor is 1.0999.
    const Case cases[] = {
        { 0, 12.0f, 1.0f, 0.0f, 1.3996f },
        { 0, -12.0f, 1.0f, 0.0f, 1.3996f },
        { 1, 6.0f, 0.707f, 0.0f, 0.707f * (1.0f + 0.0333f * 6.0f) },
        { 0, 6.0f, 1.0f, -3.0f, 1.0f + 0.0333f * 3.0f },  // the dynamic gain counts
        { 3, 12.0f, 1.0f, 0.0f, 1.0f },                   // a Notch keeps its Q
        { 4, 12.0f, 1.0f, 0.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        for (const bool propQ : { true, false })
        {
            auto engine = makeEngine (rate48k, 2);
            engine->engineSettings.propQ = propQ;
            engine->settings[0] = makeBand (c.type, 1000.0f, c.gain, c.q);
            engine->recomputeAllBands();
            // Written after the recompute and followed by a fresh coefficient update, so that the
            // design sees this dynamic gain.
            engine->states[0].dynGainDb = c.dynGain;
            engine->updateBandCoefficients (0);

            const float expected = propQ ? c.expectedQ : c.q;
            EXPECT_NEAR (engine->cascades[0][0].lastQ, expected, 1e-4f) << c.type << " " << c.gain << " " << propQ;
        }
    }
}

// The amount moves like the other controls, so switching it does not make Q jump. Two sub-blocks
// take it to about 0.064.
TEST (BandEngineProportionalQ, AmountGlidesWhenSwitched)
{
    auto engine = makeEngine (rate48k, 2);
    processSamples (*engine, 2, 32);
    EXPECT_EQ (engine->propQAmount, 0.0f);

    engine->engineSettings.propQ = true;
    processSamples (*engine, 2, 64);
    EXPECT_NEAR (engine->propQAmount, 1.0f - std::pow (1.0f - smoothing48k, 2.0f), 1e-5f);
}

//==============================================================================
TEST (BandEngineMonoMaker, CollapsesLowStereoAndLeavesHighAlone)
{
    // L = s, R = 0.2 s: the side is 0.4 s. Below the cutoff the side goes, so both channels take the mean.
    struct Case { double freq; double maxSideDb; double minSideDb; };
    // At 40 Hz the side must lose more than 36 dB, and the -400 stands for no lower bound. At 2
    // kHz it must stay within 0.05 dB.
    const Case cases[] = { { 40.0, -36.0, -400.0 }, { 2000.0, 0.05, -0.05 } };

    for (const auto& c : cases)
    {
        auto engine = makeEngine (rate48k, 2);
        engine->engineSettings.monoOn = true;
        engine->engineSettings.monoFreq = 120.0f;

        auto buffer = sineBuffer (c.freq, rate48k, 96000, 0.5f, { 1.0f, 0.2f });
        const auto input = buffer;
        runInChunks (*engine, buffer, 512);

        // Sum and difference are taken without halving. That is enough, because the input and
        // output levels being compared share the same scale.
        juce::AudioBuffer<float> sideIn (1, 96000), sideOut (1, 96000), midIn (1, 96000), midOut (1, 96000);

        for (int i = 0; i < 96000; ++i)
        {
            sideIn.setSample (0, i, input.getSample (0, i) - input.getSample (1, i));
            sideOut.setSample (0, i, buffer.getSample (0, i) - buffer.getSample (1, i));
            midIn.setSample (0, i, input.getSample (0, i) + input.getSample (1, i));
            midOut.setSample (0, i, buffer.getSample (0, i) + buffer.getSample (1, i));
        }

        const double sideDb = rmsDb (sideOut, 0, 48000, 96000) - rmsDb (sideIn, 0, 48000, 96000);
        EXPECT_LT (sideDb, c.maxSideDb) << c.freq;
        EXPECT_GT (sideDb, c.minSideDb) << c.freq;
        // The mono maker works on the side alone, so the sum of the channels must keep its level
        // at both frequencies.
        EXPECT_NEAR (rmsDb (midOut, 0, 48000, 96000), rmsDb (midIn, 0, 48000, 96000), 1e-3) << c.freq;
    }
}

TEST (BandEngineMonoMaker, FadesInFromSilenceAndNeverSoundsOnMono)
{
    auto engine = makeEngine (rate48k, 2);
    processSamples (*engine, 2, 32);
    EXPECT_EQ (engine->monoMaker.fade, 0.0f);

    engine->engineSettings.monoOn = true;
    engine->engineSettings.monoFreq = 200.0f;
    processSamples (*engine, 2, 32);
    EXPECT_EQ (engine->monoMaker.cutoff, 200.0f); // from silence: no glide
    EXPECT_NEAR (engine->monoMaker.fade, 32.0f * fadeStep48k, 1e-6f);
    // Together with the 32 samples before, this makes 736, just past the 720 of a full fade.
    processSamples (*engine, 2, 704);
    EXPECT_EQ (engine->monoMaker.fade, 1.0f);

    // While sounding the cutoff glides.
    engine->engineSettings.monoFreq = 100.0f;
    processSamples (*engine, 2, 32);
    // One step covers 3.28 of the 100 Hz, which gives about 196.7 Hz.
    EXPECT_NEAR (engine->monoMaker.cutoff, 200.0f - 100.0f * smoothing48k, 1e-3f);

    auto mono = makeEngine (rate48k, 1);
    mono->engineSettings.monoOn = true;
    auto buffer = sineBuffer (40.0, rate48k, 4800, 0.5f, { 1.0f });
    const auto input = buffer;
    runInChunks (*mono, buffer);
    // A single channel has no side signal, so the fade stays at 0 although monoOn is set, and the
    // output equals the input.
    EXPECT_EQ (mono->monoMaker.fadeTo, 0.0f);

    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i));
}

//==============================================================================
TEST (BandEnginePrecision, RatesAbove50kHzRunInDouble)
{
    // The expected values put the change between 48000 and 88200 Hz. The flags are read right
    // after the engine is made, before a band has been given settings.
    struct Case { double rate; bool useDouble; };
    const Case cases[] = { { 44100.0, false }, { 48000.0, false }, { 88200.0, true }, { 96000.0, true }, { 176400.0, true } };

    for (const auto& c : cases)
    {
        auto engine = makeEngine (c.rate, 2);

        for (int b = 0; b < maxBands; ++b)
        {
            EXPECT_EQ (engine->detectors[b].useDouble, c.useDouble) << c.rate;
            EXPECT_EQ (engine->cascades[b][0].useDouble, c.useDouble) << c.rate;
            EXPECT_EQ (engine->cascades[b][1].useDouble, c.useDouble) << c.rate;
        }

        // Either precision gives the designed response: a Bell of +6 dB reads +6 dB at its centre.
        engine->settings[0] = makeBand (0, 1000.0f, 6.0f, 1.0f);
        // One second of tone at any of the rates, with the second half measured once the filter
        // has settled.
        auto buffer = sineBuffer (1000.0, c.rate, (int) c.rate, 0.1f, { 1.0f, 1.0f });
        const auto input = buffer;
        runInChunks (*engine, buffer);
        const int half = (int) c.rate / 2;
        EXPECT_NEAR (rmsDb (buffer, 1, half, (int) c.rate) - rmsDb (input, 1, half, (int) c.rate), 6.0, 0.01) << c.rate;
    }
}

//==============================================================================
TEST (BandEngineLifecycle, EmptyBuffersLeaveTheEngineUntouched)
{
    auto engine = makeEngine (rate48k, 2);
    // One buffer has channels but no samples, the other samples but no channels.
    juce::AudioBuffer<float> empty (2, 0), noChannels (0, 64);
    engine->process (empty, nullptr);
    engine->process (noChannels, nullptr);
    // The flag must survive, as the next real buffer would otherwise fade and glide where it
    // should snap.
    EXPECT_TRUE (engine->firstBlock);
}

TEST (BandEngineLifecycle, ResetSilencesFiltersButKeepsTheBandsWhereTheyWere)
{
    auto engine = makeEngine (rate48k, 2);
    engine->settings[0] = makeBand (0, 300.0f, 9.0f, 2.0f);
    engine->settings[0].dyn = true;
    auto noise = noiseBuffer (2, 4800);
    runInChunks (*engine, noise);
    // A copy, not a reference, since the reset acts on the state itself.
    const auto before = engine->states[0];

    // Clears the audio memory of the filters and the detector but keeps gain and fade, so the band
    // does not have to fade in again.
    engine->reset();

    EXPECT_EQ (engine->states[0].gain, before.gain);
    EXPECT_EQ (engine->states[0].fade, before.fade);
    EXPECT_EQ (engine->detectors[0].envelope, 0.0f);

    for (const auto& c : engine->cascades[0])
        for (const auto& chain : c.floatChains)
            for (const auto& s : chain.sections)
                EXPECT_TRUE (s.z1 == 0.0f && s.z2 == 0.0f);

    // Silence in gives silence out: nothing rings on from before the reset.
    juce::AudioBuffer<float> silence (2, 256);
    silence.clear();
    engine->engineSettings = {};
    engine->settings[0].dyn = false;
    engine->process (silence, nullptr);
    // Exactly zero, since a filter with cleared memory and zero input has nothing to put out.
    EXPECT_EQ (silence.getMagnitude (0, 256), 0.0f);
}

// A single sub-block is enough to see the snap: a fade from 0 would stand at 0.044 after 32
// samples, not at 1.
TEST (BandEngineLifecycle, FirstBlockAfterPrepareSnapsWithoutFades)
{
    auto engine = makeEngine (rate48k, 2);
    engine->settings[0] = makeBand (0, 1000.0f, 12.0f, 1.0f);
    engine->settings[1] = makeBand (4, 80.0f, 0.0f, 0.707f, 0, 2);
    engine->engineSettings.monoOn = true;
    engine->engineSettings.propQ = true;
    processSamples (*engine, 2, 32);

    EXPECT_EQ (engine->states[0].fade, 1.0f);
    EXPECT_EQ (engine->states[0].fadeFrom, 1.0f);
    EXPECT_EQ (engine->states[1].fade, 1.0f);
    EXPECT_EQ (engine->states[0].gain, 12.0f);
    EXPECT_EQ (engine->monoMaker.fade, 1.0f);
    EXPECT_EQ (engine->propQAmount, 1.0f);
    EXPECT_FALSE (engine->firstBlock);
}

TEST (BandEngineLifecycle, StandingBandFollowsEveryEditMadeBetweenCalls)
{
    // A band that has stood still for a while skips its control steps; an edit of its settings,
    // of its state or of a global between two calls must still reach it at the next call.
    struct Case
    {
        // edit makes one change between two calls, and followed tells from the state and the last
        // design whether the next call picked it up.
        const char* name;
        std::function<void (BandEngine&)> edit;
        std::function<bool (const BandEngine&)> followed;
    };

    // The second call has 512 samples, or 16 sub-blocks, which cover about 41% of a glide. The
    // gain thus goes from 3 to about -0.7 dB and the frequency to about 1413 Hz, well past the
    // limits used here. Comparing lastGain or lastFreq with the state shows that the filter was
    // redesigned too, not just the control moved.
    const Case cases[] = {
        { "gain setting", [] (BandEngine& e) { e.settings[0].gain = -6.0f; },
          [] (const BandEngine& e) { return e.states[0].gain < 2.0f && e.cascades[0][0].lastGain == e.states[0].gain; } },
        { "frequency setting", [] (BandEngine& e) { e.settings[0].freq = 2000.0f; },
          [] (const BandEngine& e) { return e.states[0].freq > 1100.0f && e.cascades[0][0].lastFreq == (double) e.states[0].freq; } },
        { "state edited directly", [] (BandEngine& e) { e.states[0].gain = 9.0f; },
          [] (const BandEngine& e) { return e.states[0].gain < 9.0f && e.cascades[0][0].lastGain == e.states[0].gain; } },
        { "placement", [] (BandEngine& e) { e.settings[0].channel = 1; },
          [] (const BandEngine& e) { return e.states[0].fade < 1.0f; } },
        { "dynamic section", [] (BandEngine& e) { e.settings[0].dyn = true; e.settings[0].dynThresh = -60.0f; e.settings[0].dynRange = 6.0f; },
          [] (const BandEngine& e) { return e.states[0].dynGainDb > 0.0f; } },
        { "proportional Q", [] (BandEngine& e) { e.engineSettings.propQ = true; },
          [] (const BandEngine& e) { return e.propQAmount > 0.0f && e.cascades[0][0].lastQ > e.states[0].q; } },
        { "auto gain", [] (BandEngine& e) { e.engineSettings.autoGain = true; },
          [] (const BandEngine& e) { return e.autoGainDb.load() < 0.0f; } },
    };

    for (const auto& c : cases)
    {
        auto engine = makeEngine (rate48k, 2);
        engine->settings[0] = makeBand (0, 1000.0f, 3.0f, 1.0f);
        auto tone = sineBuffer (1000.0, rate48k, 48000, 0.5f, { 1.0f, 1.0f });
        // Both buffers are views into one tone, so the second goes on where the first stops. Half
        // a second of steady input lets the band come to a standstill before the edit.
        juce::AudioBuffer<float> first (tone.getArrayOfWritePointers(), 2, 0, 24000);
        juce::AudioBuffer<float> second (tone.getArrayOfWritePointers(), 2, 24000, 512);
        runInChunks (*engine, first);
        ASSERT_EQ (engine->states[0].gain, 3.0f) << c.name;

        c.edit (*engine);
        engine->process (second, nullptr);
        EXPECT_TRUE (c.followed (*engine)) << c.name;
    }
}

//==============================================================================
TEST (BandEngineRobustness, NonFiniteSettingsNeitherSilenceNorStick)
{
    // A NaN or infinite value holds the band where it was; once the value is a number again the
    // band follows it. The Bell sits at +6 dB on a 1 kHz tone before, during and after.
    using Setter = void (*) (BandEngine&, float);
    // good is the value written back after the bad one, and the band must then read the same level
    // as at the start.
    struct Case { const char* name; Setter set; float good; };
    const Case cases[] = {
        { "freq", [] (BandEngine& e, float v) { e.settings[0].freq = v; }, 1000.0f },
        { "gain", [] (BandEngine& e, float v) { e.settings[0].gain = v; }, 6.0f },
        { "q", [] (BandEngine& e, float v) { e.settings[0].q = v; }, 1.0f },
        { "dynThresh", [] (BandEngine& e, float v) { e.settings[0].dynThresh = v; }, 0.0f },
        { "dynRange", [] (BandEngine& e, float v) { e.settings[0].dynRange = v; }, -6.0f },
        { "dynAttack", [] (BandEngine& e, float v) { e.settings[0].dynAttack = v; }, 10.0f },
        { "dynRelease", [] (BandEngine& e, float v) { e.settings[0].dynRelease = v; }, 120.0f },
        { "monoFreq", [] (BandEngine& e, float v) { e.engineSettings.monoFreq = v; }, 120.0f },
    };
    // NaN fails every ordered comparison while the infinities pass some of them, so limits and
    // snaps meet them in different ways and all three are tried.
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };

    for (const auto& c : cases)
    {
        for (const float bad : badValues)
        {
            // Each pairing of a field with a bad value gets its own engine, so leftovers of one
            // cannot affect the next.
            auto engine = makeEngine (rate48k, 2);
            auto s = makeBand (0, 1000.0f, 6.0f, 1.0f);
            s.dyn = true;
            s.dynThresh = 0.0f; // above the tone: no dynamic gain
            s.dynRange = -6.0f;
            engine->settings[0] = s;
            // Switched on so that its cutoff is in use. Both channels carry the same tone, so
            // there is no side signal to remove and the level stays at +6 dB.
            engine->engineSettings.monoOn = true;

            // Runs 0.2 s of tone through the same engine on each call, so state damaged by a bad
            // value would carry over into the later readings. The result is the output level
            // relative to the input's RMS of 0.1 / sqrt (2).
            const auto gainDb = [&]
            {
                auto buffer = sineBuffer (1000.0, rate48k, 9600, 0.1f, { 1.0f, 1.0f });
                runInChunks (*engine, buffer, 512);
                return rmsDb (buffer, 0, 4800, 9600) - 20.0 * std::log10 (0.1 / std::sqrt (2.0));
            };

            EXPECT_NEAR (gainDb(), 6.0, 0.05) << c.name;
            c.set (*engine, bad);
            EXPECT_NEAR (gainDb(), 6.0, 0.05) << c.name << " = " << bad;
            c.set (*engine, c.good);
            EXPECT_NEAR (gainDb(), 6.0, 0.05) << c.name << " after " << bad;
            // The level alone might not show a NaN that has settled in a control value, so the
            // state is checked as well.
            EXPECT_TRUE (std::isfinite (engine->states[0].freq) && std::isfinite (engine->states[0].gain)
                         && std::isfinite (engine->states[0].q) && std::isfinite (engine->states[0].dynGainDb)
                         && std::isfinite (engine->monoMaker.cutoff))
                << c.name << " " << bad;
        }
    }
}
