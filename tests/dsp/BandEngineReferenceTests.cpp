// The engine's process against the algorithm written out step by step here, on the engine's
// public state and with only the filter primitives it drives (BandCascade::update and process, the
// detector's scalar design and block, the mono maker): the SIMD filter pass, the still stretches,
// the batched detectors, the shared detector inputs and the shared stereo designs must not change
// one bit.
#include "dsp/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace enginetest;
using ravek::dsp::maxBands;

namespace
{
// One step of a one-pole glide: the value covers the fraction coeff of the remaining distance,
// then lands on the target once it is nearer than snap. From 0 towards 1 with coeff 0.25 it reads
// 0.25, then 0.4375.
void smooth (float& value, float target, float coeff, float snap)
{
    value += (target - value) * coeff;

    if (std::abs (target - value) < snap)
        value = target;
}

// The order of the products matters here, since another grouping could round to different bits. u
// = 0.25 gives 2.5 * 0.0625 = 0.15625.
float smoothstepOf (float u)
{
    u = std::clamp (u, 0.0f, 1.0f);
    return (3.0f - 2.0f * u) * u * u;
}

// Types 0 to 2 stay audible while switched off, because their gain then goes to 0 dB instead of
// the band fading out.
bool audible (const BandSettings& s) { return s.active && (s.on || s.type <= 2); }

// Moves the linear fade by m samples and gives its curved value at both ends of the sub-block.
// fadeFrom is taken from the old fade, so it continues where the last fadeTo ended. With step
// 1/720 and m = 32, a rise from 0 ends at 0.0444 linear and about 0.0058 curved.
void advance (ravek::dsp::BandState& t, bool up, int m, float step)
{
    const float previous = t.fade;
    t.fade = std::clamp (up ? t.fade + (float) m * step : t.fade - (float) m * step, 0.0f, 1.0f);
    t.fadeFrom = smoothstepOf (previous);
    t.fadeTo = smoothstepOf (t.fade);
}

void apply (BandEngine& e, int b)
{
    const auto& s = e.settings[b];
    auto& t = e.states[b];
    t.active = s.active;
    t.on = s.on;
    t.type = s.type;
    t.channel = s.channel;
    t.slope = s.slope;
    t.freq = s.freq;
    t.q = s.q;
    t.gain = s.on ? s.gain : 0.0f;
    t.dynGainDb = 0.0f;
}

void clearBand (BandEngine& e, int b)
{
    e.cascades[b][0].clear();
    e.cascades[b][1].clear();
    e.detectors[b].reset();
}

// Takes one of four paths: snap on the first block, adopt new settings while silent, glide while
// sounding in the same placement, or fade out. It must run before the dynamic gain and coefficient
// steps, which read the state it leaves.
void referenceUpdateBand (BandEngine& e, int b, int m)
{
    const auto& s = e.settings[b];
    auto& t = e.states[b];

    if (e.firstBlock)
    {
        apply (e, b);
        t.fade = t.fadeFrom = t.fadeTo = audible (s) ? 1.0f : 0.0f;
        clearBand (e, b);
    }
    else if (t.fade <= 0.0f)
    {
        apply (e, b);

        if (audible (s))
        {
            // Filter and detector memory from before the silence must not sound in the new fade,
            // which already rises in this same sub-block.
            clearBand (e, b);
            e.cascades[b][0].markUndesigned();
            e.cascades[b][1].markUndesigned();
            advance (t, true, m, e.fadeStep);
        }
        else
        {
            t.fadeFrom = t.fadeTo = 0.0f;
        }
    }
    else if (audible (s) && s.channel == t.channel)
    {
        // On, type and slope switch at once; frequency, gain and Q glide. A type 0 to 2 band that
        // is switched off also lands here and glides to 0 dB.
        t.on = s.on;
        t.type = s.type;
        t.slope = s.slope;
        smooth (t.freq, s.freq, e.smoothingCoeff, 0.01f);
        smooth (t.gain, s.on ? s.gain : 0.0f, e.smoothingCoeff, 0.001f);
        smooth (t.q, s.q, e.smoothingCoeff, 0.0001f);
        advance (t, true, m, e.fadeStep);
    }
    else
    {
        // No setting is copied here: the band fades out with its old type, placement and values,
        // and takes the new ones in the sub-block after the fade reaches 0.
        advance (t, false, m, e.fadeStep);
    }
}

// Turns one detector block into a target and moves dynGainDb one step towards it, whatever the
// block's length. With a null block or m = 0 the gain glides back to 0.
void referenceUpdateDynamicGain (BandEngine& e, int b, const float* block, int m)
{
    const auto& s = e.settings[b];
    auto& t = e.states[b];
    auto& d = e.detectors[b];

    if (s.dyn && t.active && t.on && t.type <= 2 && block != nullptr && m > 0)
    {
        d.setTimes (s.dynAttack, s.dynRelease);
        d.design (t.type, t.freq, t.q);
        d.process (block, m);

        float level = -120.0f;

        // An envelope under about 1e-15 is flushed to 0 and reads as -120 dB. A NaN fails the
        // comparison too and is reset the same way.
        if (d.envelope * d.envelope > 1.0e-30f)
            level = d.envelope > 0.0f ? std::max (20.0f * std::log10 (d.envelope), -120.0f) : -120.0f;
        else
            d.envelope = 0.0f;

        const float over = level - s.dynThresh;
        float target = 0.0f;

        // Half the excess, capped by the size of the range and given its sign. A level of -20 dB
        // against a threshold of -30 dB with range -6 gives min (6, 5), so -5 dB.
        if (over > 0.0f)
            target = s.dynRange >= 0.0f ? std::min (std::abs (s.dynRange), 0.5f * over)
                                        : -std::min (std::abs (s.dynRange), 0.5f * over);

        // The current timing covers about 63% of the distance per sub-block, so a move from 0
        // towards -5 reads -3.16 after one step. The legacy timing uses the coefficient of the
        // other glides.
        smooth (t.dynGainDb, target, e.engineSettings.legacyDynTiming ? e.smoothingCoeff : 0.63212055f, 0.001f);
    }
    else
    {
        smooth (t.dynGainDb, 0.0f, e.smoothingCoeff, 0.001f);
    }

    e.dynamicGainDb[b].store (t.dynGainDb, std::memory_order_relaxed);
}

void referenceUpdateBandCoefficients (BandEngine& e, int b)
{
    const auto& t = e.states[b];
    auto& left = e.cascades[b][0];
    auto& right = e.cascades[b][1];

    // Both ends are tested because a fade-in starts with fadeFrom at 0 and a fade-out ends with
    // fadeTo at 0, and in both the filter is still heard.
    if (! t.active || (t.fadeFrom <= 0.0f && t.fadeTo <= 0.0f))
    {
        left.skip = right.skip = true;
        return;
    }

    const float g = t.type <= 2 ? t.gain + t.dynGainDb : t.gain;
    const float amount = t.type <= 2 ? e.propQAmount : 0.0f;
    float q = t.q;

    // Q grows with the size of the total gain: 12 dB at amount 1 turns 1.0 into 1.3996. At amount
    // 0 it passes through unchanged.
    if (amount > 0.0f)
        q = t.q * (1.0f + 0.0333f * std::abs (g) * std::min (amount, 1.0f));

    // On one channel the first cascade serves every placement. On two, placement 3 sends mid
    // through the first cascade and placement 4 sends side through the second.
    const bool useLeft = e.channels < 2 || t.channel == 0 || t.channel == 1 || t.channel == 3;
    const bool useRight = e.channels >= 2 && (t.channel == 0 || t.channel == 2 || t.channel == 4);
    left.skip = ! useLeft;
    right.skip = ! useRight;
    // The ramp outlasts dyn: it stays on until dynGainDb has landed on exactly 0, so the release
    // is ramped as well.
    const bool ramp = t.type <= 2 && ! e.engineSettings.legacyDynTiming && (e.settings[b].dyn || t.dynGainDb != 0.0f);

    if (useLeft)
        left.update (t.type, (double) t.freq, g, q, t.slope, ramp);

    if (useRight)
        right.update (t.type, (double) t.freq, g, q, t.slope, ramp);
}

// Negated sum of the band gains, each weighted by the share of the 20 Hz to 20 kHz span it covers
// and by how far the band has faded in.
float referenceAutoGain (const BandEngine& e)
{
    if (! e.engineSettings.autoGain)
        return 0.0f;

    const double span = std::log2 (1000.0);
    double sum = 0.0;

    for (const auto& t : e.states)
    {
        if (! (t.active && t.on && t.type <= 2))
            continue;

        const double w = ((double) t.gain + (double) t.dynGainDb) * (double) t.fadeTo;

        if (std::abs (w) < 0.01)
            continue;

        const double f = std::clamp ((double) t.freq, 20.0, 20000.0);
        // A Bell's share is its bandwidth in octaves over the span of 9.966: Q 1.414 gives one
        // octave, or 0.1003, so +6 dB asks for -0.602 dB. Type 1 counts the octaves from 20 Hz up
        // to f, type 2 those from f up to 20 kHz.
        const double share = t.type == 0 ? std::asinh (1.0 / (2.0 * std::max ((double) t.q, 0.05))) * (2.0 / std::log (2.0)) / span
                           : t.type == 1 ? std::log2 (f / 20.0) / span
                                         : std::log2 (20000.0 / f) / span;
        sum += w * std::clamp (share, 0.0, 1.0);
    }

    return (float) -sum;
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
            referenceUpdateBand (e, b, m);
            const auto& s = e.settings[b];
            const auto& t = e.states[b];

            if (s.dyn && t.active && t.on && t.type <= 2)
            {
                // The detectors read main before the cascades filter this sub-block, so no band
                // hears another band's output from the same sub-block.
                if (! s.dynSource)
                    ravek::dsp::mixForPlacement (e.detectorBlock, main, o, m, t.channel);
                else if (side != nullptr && side->getNumChannels() > 0 && side->getNumSamples() >= o + m)
                    ravek::dsp::mixForPlacement (e.detectorBlock, *side, o, m, t.channel);
                else
                    ravek::dsp::fillBlock32 (e.detectorBlock, 0.0f);

                referenceUpdateDynamicGain (e, b, e.detectorBlock, m);
            }
            else
            {
                referenceUpdateDynamicGain (e, b, nullptr, 0);
            }

            referenceUpdateBandCoefficients (e, b);

            if (t.active && (t.fadeFrom > 0.0f || t.fadeTo > 0.0f))
                ((t.channel == 3 || t.channel == 4) && e.channels > 1 ? midSide : perChannel) = true;
        }

        e.firstBlock = false;
        smooth (e.autoGainSmoothed, referenceAutoGain (e), e.smoothingCoeff, 0.001f);

        if (perChannel)
            for (int b = 0; b < maxBands; ++b)
                if (e.states[b].active && (! (e.states[b].channel == 3 || e.states[b].channel == 4) || e.channels == 1))
                    for (int k = 0; k < e.channels; ++k)
                        e.cascades[b][k].process (main.getWritePointer (k, o), m, e.states[b].fadeFrom, e.states[b].fadeTo);

        const bool monoSounding = mm.fadeFrom > 0.0f || mm.fadeTo > 0.0f;

        // Mid and side bands run after all the per-channel bands, whatever their band number,
        // because encoding happens once per sub-block.
        if (e.channels >= 2 && (midSide || monoSounding))
        {
            float* mid = main.getWritePointer (0, o);
            float* sd = main.getWritePointer (1, o);

            for (int i = 0; i < m; ++i)
            {
                const float l = mid[i], r = sd[i];
                // Halving here makes decoding a plain sum and difference: 1.0 and 0.2 become 0.6
                // and 0.4, then 1.0 and 0.2 again.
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

// Two engines get the same settings and input. Their state carries over from round to round, so a
// difference in filter memory would also show in later chunks.
TEST (BandEngineReference, ProcessEqualsTheAlgorithmStepByStep)
{
    struct Case { double rate; int channels; bool stereoOnly; bool calm; bool varyChannels; bool deepLows; };
    const Case cases[] = {
        { 48000.0, 2, true, false, false, false },  // stereo bands: both channels share SIMD registers and designs
        { 48000.0, 2, false, false, false, false }, // every placement
        { 48000.0, 2, false, true, false, false },  // no dynamics: long stretches of filters that stand still
        { 96000.0, 2, false, false, false, false }, // double precision
        { 44100.0, 1, false, false, false, false }, // one channel
        { 48000.0, 2, false, false, true, false },  // some chunks with one channel only
        { 48000.0, 2, true, false, true, true },    // shelves at 10 Hz: single-precision designs promoted
    };

    for (const auto& c : cases)
    {
        auto engine = makeEngine (c.rate, c.channels);
        auto reference = makeEngine (c.rate, c.channels);
        juce::Random random (7 + c.channels + (int) c.rate + (c.varyChannels ? 1 : 0) + (c.deepLows ? 2 : 0));
        auto input = noiseBuffer (c.channels, 48000, 0.5f, 3);
        auto side = noiseBuffer (2, 48000, 0.8f, 4);
        const int chunks[] = { 512, 37, 1, 96, 2048, 333 };
        int start = 0;
        bool promoted = false;

        for (int round = 0; start < input.getNumSamples(); ++round)
        {
            // Changes between chunks: settings, placements, timing, proportional Q and auto gain.
            for (int b = 0; b < maxBands; ++b)
            {
                // Round 0 sets all bands. Later a band changes with a chance of 1 in 3, or 1 in 12
                // in the calm case, which lets it stand still over many chunks.
                if (random.nextInt (c.calm ? 12 : 3) != 0 && round > 0)
                    continue;

                auto s = busyBand (b, round, random);

                if (c.stereoOnly)
                    s.channel = 0;

                if (c.calm)
                    s.dyn = false;

                if (c.deepLows && b % 3 != 0)
                {
                    // Steep shelves at the lowest frequencies, pushed further by a full dynamic range.
                    s.type = 1 + (b + round) % 2;
                    s.freq = 10.0f + 3.0f * random.nextFloat();
                    s.gain = random.nextBool() ? 30.0f : -30.0f;
                    s.dyn = true;
                    s.dynThresh = -110.0f;
                    s.dynRange = s.gain > 0.0f ? 24.0f : -24.0f;
                }

                engine->settings[b] = reference->settings[b] = s;
            }

            ravek::dsp::EngineSettings globals { random.nextBool(), random.nextBool(), round % 3 != 1,
                                                 60.0f + 200.0f * random.nextFloat(), round % 4 == 3 };
            engine->engineSettings = reference->engineSettings = globals;

            const int n = std::min (chunks[round % 6], input.getNumSamples() - start);
            const int numChannels = c.varyChannels && round % 4 == 1 ? 1 : c.channels;
            // This view refers to the input's own memory and is processed in place, so b must be
            // filled before the engine runs.
            juce::AudioBuffer<float> a (input.getArrayOfWritePointers(), numChannels, start, n);
            juce::AudioBuffer<float> b (numChannels, n);

            for (int ch = 0; ch < numChannels; ++ch)
                b.copyFrom (ch, 0, a, ch, 0, n);

            juce::AudioBuffer<float> sideView (side.getArrayOfWritePointers(), 2, start, n);
            const bool withSide = round % 5 != 4;
            engine->process (a, withSide ? &sideView : nullptr);
            referenceProcess (*reference, b, withSide ? &sideView : nullptr);

            // Compares bits instead of values, so even 0.0 and -0.0 count as different.
            for (int ch = 0; ch < numChannels; ++ch)
                ASSERT_EQ (0, std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) n))
                    << c.rate << " Hz, " << c.channels << " channels, round " << round << ", channel " << ch;

            for (int band = 0; band < maxBands; ++band)
                ASSERT_EQ (0, std::memcmp (&engine->states[band].dynGainDb, &reference->states[band].dynGainDb, sizeof (float)))
                    << round << " " << band;

            ASSERT_EQ (engine->autoGainSmoothed, reference->autoGainSmoothed) << round;
            start += n;

            // Rates above 50 kHz use double from the start, so useDouble tells of a promotion only
            // below that.
            for (const auto& bandCascades : reference->cascades)
                promoted = promoted || (c.rate < 50000.0 && (bandCascades[0].useDouble || bandCascades[1].useDouble));
        }

        if (c.deepLows)
            EXPECT_TRUE (promoted) << "no design was promoted to double precision";
    }
}
