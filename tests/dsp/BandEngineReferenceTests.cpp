// The engine's process against the algorithm written out step by step with its own building
// blocks (updateBand, updateDynamicGain, updateBandCoefficients, BandCascade::process): the SIMD
// filter pass, the batched detectors and the shared detector inputs must not change one bit.
#include "dsp/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace enginetest;
using ravek::dsp::maxBands;

namespace
{
void smooth (float& value, float target, float coeff, float snap)
{
    value += (target - value) * coeff;

    if (std::abs (target - value) < snap)
        value = target;
}

/** process as the algorithm states it, one sub-block at a time. */
void referenceProcess (BandEngine& e, juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* side)
{
    const int n = main.getNumSamples();
    e.channels = std::min (main.getNumChannels(), 2);

    for (int o = 0; o < n; o += 32)
    {
        const int m = std::min (32, n - o);
        const float propTarget = e.engineSettings.propQ ? 1.0f : 0.0f;

        if (e.firstBlock)
            e.propQAmount = propTarget;
        else
            smooth (e.propQAmount, propTarget, e.smoothingCoeff, 0.001f);

        // The mono maker's fade and glide.
        auto& mm = e.monoMaker;
        const bool enabled = e.isMonoMakerEnabled();
        const float monoFreq = e.engineSettings.monoFreq;

        if (e.firstBlock)
        {
            mm.cutoff = monoFreq;
            mm.fade = mm.fadeFrom = mm.fadeTo = enabled ? 1.0f : 0.0f;
        }
        else
        {
            float fade;

            if (mm.fade <= 0.0f && enabled)
            {
                mm.reset();
                mm.cutoff = monoFreq;
                fade = std::min (mm.fade + (float) m * e.fadeStep, 1.0f);
            }
            else
            {
                if (mm.fade > 0.0f && monoFreq > 0.0f)
                    smooth (mm.cutoff, monoFreq, e.smoothingCoeff, 0.01f);

                fade = enabled ? std::min (mm.fade + (float) m * e.fadeStep, 1.0f) : std::max (mm.fade - (float) m * e.fadeStep, 0.0f);
            }

            mm.fadeFrom = ravek::dsp::smoothstep (mm.fade);
            mm.fadeTo = ravek::dsp::smoothstep (fade);
            mm.fade = fade;
        }

        bool perChannel = false, midSide = false;

        for (int b = 0; b < maxBands; ++b)
        {
            e.updateBand (b, m);
            const auto& s = e.settings[b];
            const auto& t = e.states[b];

            if (s.dyn && t.active && t.on && t.type <= 2)
            {
                if (! s.dynSource)
                    ravek::dsp::mixForPlacement (e.detectorBlock, main, o, m, t.channel);
                else if (side != nullptr && side->getNumChannels() > 0 && side->getNumSamples() >= o + m)
                    ravek::dsp::mixForPlacement (e.detectorBlock, *side, o, m, t.channel);
                else
                    ravek::dsp::fillBlock32 (e.detectorBlock, 0.0f);

                e.updateDynamicGain (b, e.detectorBlock, m);
            }
            else
            {
                e.updateDynamicGain (b, nullptr, 0);
            }

            e.updateBandCoefficients (b);

            if (t.active && (t.fadeFrom > 0.0f || t.fadeTo > 0.0f))
                ((t.channel == 3 || t.channel == 4) && e.channels > 1 ? midSide : perChannel) = true;
        }

        e.firstBlock = false;
        smooth (e.autoGainSmoothed, e.computeAutoGain(), e.smoothingCoeff, 0.001f);

        if (perChannel)
            for (int b = 0; b < maxBands; ++b)
                if (e.states[b].active && (! (e.states[b].channel == 3 || e.states[b].channel == 4) || e.channels == 1))
                    for (int k = 0; k < e.channels; ++k)
                        e.cascades[b][k].process (main.getWritePointer (k, o), m, e.states[b].fadeFrom, e.states[b].fadeTo);

        const bool monoSounding = mm.fadeFrom > 0.0f || mm.fadeTo > 0.0f;

        if (e.channels >= 2 && (midSide || monoSounding))
        {
            float* mid = main.getWritePointer (0, o);
            float* sd = main.getWritePointer (1, o);

            for (int i = 0; i < m; ++i)
            {
                const float l = mid[i], r = sd[i];
                mid[i] = (l + r) * 0.5f;
                sd[i] = (l - r) * 0.5f;
            }

            for (int b = 0; b < maxBands; ++b)
            {
                if (! e.states[b].active)
                    continue;

                if (e.states[b].channel == 3)
                    e.cascades[b][0].process (mid, m, e.states[b].fadeFrom, e.states[b].fadeTo);
                else if (e.states[b].channel == 4)
                    e.cascades[b][1].process (sd, m, e.states[b].fadeFrom, e.states[b].fadeTo);
            }

            if (monoSounding)
                mm.process (sd, m, e.sampleRate);

            for (int i = 0; i < m; ++i)
            {
                const float a = mid[i], d = sd[i];
                mid[i] = a + d;
                sd[i] = a - d;
            }
        }
    }
}

/** Band b's settings at change number `round` of a busy session. */
BandSettings busyBand (int b, int round, juce::Random& random)
{
    auto s = makeBand ((b + round / 3) % 6, 30.0f * std::pow (600.0f, random.nextFloat()), (float) random.nextInt (25) - 12.0f,
                       0.3f + 6.0f * random.nextFloat(), (b + round / 2) % 5, (b / 5 + round % 2) % 5);
    s.active = random.nextInt (8) != 0;
    s.on = random.nextInt (6) != 0;
    s.dyn = random.nextInt (3) == 0;
    s.dynSource = random.nextInt (4) == 0;
    s.dynThresh = -50.0f + 40.0f * random.nextFloat();
    s.dynRange = random.nextBool() ? 9.0f : -12.0f;
    s.dynAttack = 0.1f + 30.0f * random.nextFloat();
    s.dynRelease = 5.0f + 300.0f * random.nextFloat();
    return s;
}
} // namespace

TEST (BandEngineReference, ProcessEqualsTheAlgorithmStepByStep)
{
    struct Case { double rate; int channels; bool stereoOnly; bool calm; };
    const Case cases[] = {
        { 48000.0, 2, true, false },   // stereo bands: both channels share SIMD registers and designs
        { 48000.0, 2, false, false },  // every placement
        { 48000.0, 2, false, true },   // no dynamics: long stretches of filters that stand still
        { 96000.0, 2, false, false },  // double precision
        { 44100.0, 1, false, false },  // one channel
    };

    for (const auto& c : cases)
    {
        auto engine = makeEngine (c.rate, c.channels);
        auto reference = makeEngine (c.rate, c.channels);
        juce::Random random (7 + c.channels + (int) c.rate);
        auto input = noiseBuffer (c.channels, 48000, 0.5f, 3);
        auto side = noiseBuffer (2, 48000, 0.8f, 4);
        const int chunks[] = { 512, 37, 1, 96, 2048, 333 };
        int start = 0;

        for (int round = 0; start < input.getNumSamples(); ++round)
        {
            // Changes between chunks: settings, placements, timing, proportional Q and auto gain.
            for (int b = 0; b < maxBands; ++b)
            {
                if (random.nextInt (c.calm ? 12 : 3) != 0 && round > 0)
                    continue;

                auto s = busyBand (b, round, random);

                if (c.stereoOnly)
                    s.channel = 0;

                if (c.calm)
                    s.dyn = false;

                engine->settings[b] = reference->settings[b] = s;
            }

            ravek::dsp::EngineSettings globals { random.nextBool(), random.nextBool(), round % 3 != 1,
                                                 60.0f + 200.0f * random.nextFloat(), round % 4 == 3 };
            engine->engineSettings = reference->engineSettings = globals;

            const int n = std::min (chunks[round % 6], input.getNumSamples() - start);
            juce::AudioBuffer<float> a (input.getArrayOfWritePointers(), c.channels, start, n);
            juce::AudioBuffer<float> b (c.channels, n);

            for (int ch = 0; ch < c.channels; ++ch)
                b.copyFrom (ch, 0, a, ch, 0, n);

            juce::AudioBuffer<float> sideView (side.getArrayOfWritePointers(), 2, start, n);
            const bool withSide = round % 5 != 4;
            engine->process (a, withSide ? &sideView : nullptr);
            referenceProcess (*reference, b, withSide ? &sideView : nullptr);

            for (int ch = 0; ch < c.channels; ++ch)
                ASSERT_EQ (0, std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) n))
                    << c.rate << " Hz, " << c.channels << " channels, round " << round << ", channel " << ch;

            for (int band = 0; band < maxBands; ++band)
                ASSERT_EQ (0, std::memcmp (&engine->states[band].dynGainDb, &reference->states[band].dynGainDb, sizeof (float)))
                    << round << " " << band;

            ASSERT_EQ (engine->autoGainSmoothed, reference->autoGainSmoothed) << round;
            start += n;
        }
    }
}
