#include "dsp/BandEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ravek::dsp
{
namespace
{
constexpr double fallbackSampleRate = 44100.0;
constexpr double glideSeconds = 0.02;
constexpr double fadeSeconds = 0.015;

// Dynamic gain coefficient per sub-block in the current timing: 1 - 1/e.
constexpr float dynamicGainCoeff = 0.63212055f;

// Proportional Q widens the band by this share of Q per dB of effective gain.
constexpr float propQPerDb = 0.0333f;

constexpr int placementStereo = 0;
constexpr int placementLeft = 1;
constexpr int placementRight = 2;
constexpr int placementMid = 3;
constexpr int placementSide = 4;

/** One-pole step toward target, snapped to it once within snap. A value already at its target
    (bit for bit) would end there anyway, so it is left alone. */
inline void smoothToward (float& value, float target, float coeff, float snap) noexcept
{
    if (std::memcmp (&value, &target, sizeof (float)) == 0)
        return;

    value += (target - value) * coeff;

    if (std::abs (target - value) < snap)
        value = target;
}

inline bool isMidSidePlacement (int placement) noexcept
{
    return placement == placementMid || placement == placementSide;
}
} // namespace

//==============================================================================
void mixForPlacement (float* dst, const juce::AudioBuffer<float>& source, int offset, int numSamples, int placement) noexcept
{
    const float* left = source.getReadPointer (0, offset);

    if (source.getNumChannels() < 2)
    {
        std::copy (left, left + numSamples, dst);
        return;
    }

    const float* right = source.getReadPointer (1, offset);

    switch (placement)
    {
        case placementLeft:
            std::copy (left, left + numSamples, dst);
            break;
        case placementRight:
            std::copy (right, right + numSamples, dst);
            break;
        case placementSide:
            for (int i = 0; i < numSamples; ++i)
                dst[i] = (left[i] - right[i]) * 0.5f;
            break;
        default:
            for (int i = 0; i < numSamples; ++i)
                dst[i] = (left[i] + right[i]) * 0.5f;
            break;
    }
}

void fillBlock32 (float* block, float value) noexcept
{
    std::fill (block, block + subBlockSize, value);
}

//==============================================================================
BandEngine::BandEngine() noexcept
{
    for (auto& g : dynamicGainDb)
        g.store (0.0f, std::memory_order_relaxed);
}

void BandEngine::prepare (double newSampleRate, int numChannels) noexcept
{
    sampleRate = (newSampleRate > 0.0 && std::isfinite (newSampleRate)) ? newSampleRate : fallbackSampleRate;
    channels = std::clamp (numChannels, 1, 2);
    smoothingCoeff = (float) (1.0 - std::exp (-(double) subBlockSize / (glideSeconds * sampleRate)));
    fadeStep = (float) (1.0 / std::max (fadeSeconds * sampleRate, 1.0));
    firstBlock = true;
    propQAmount = 0.0f;

    for (auto& bandCascades : cascades)
        for (auto& c : bandCascades)
            c.prepare (sampleRate);

    for (auto& d : detectors)
        d.prepare (sampleRate);

    for (int b = 0; b < maxBands; ++b)
    {
        settings[b] = {};
        states[b] = {};
        dynamicGainDb[b].store (0.0f, std::memory_order_relaxed);
    }

    autoGainDb.store (0.0f, std::memory_order_relaxed);
    autoGainSmoothed = 0.0f;
    monoMaker.setToDefaults();
    fillBlock32 (detectorBlock, 0.0f);
}

void BandEngine::reset() noexcept
{
    for (auto& bandCascades : cascades)
        for (auto& c : bandCascades)
            c.clear();

    for (auto& d : detectors)
        d.reset();

    monoMaker.reset();
}

void BandEngine::recomputeAllBands() noexcept
{
    for (int b = 0; b < maxBands; ++b)
    {
        applySettings (b);
        auto& t = states[b];
        t.fade = t.fadeFrom = t.fadeTo = settings[b].isAudible() ? 1.0f : 0.0f;
        dynamicGainDb[b].store (0.0f, std::memory_order_relaxed);
    }

    propQAmount = engineSettings.propQ ? 1.0f : 0.0f;

    for (int b = 0; b < maxBands; ++b)
        updateBandCoefficients (b);

    monoMaker.cutoff = engineSettings.monoFreq;
    monoMaker.fade = monoMaker.fadeFrom = monoMaker.fadeTo = isMonoMakerEnabled() ? 1.0f : 0.0f;

    autoGainSmoothed = computeAutoGain();
    autoGainDb.store (autoGainSmoothed, std::memory_order_relaxed);
}

bool BandEngine::isMonoMakerEnabled() const noexcept
{
    return engineSettings.monoOn && engineSettings.monoFreq > 0.0f && channels > 1;
}

//==============================================================================
void BandEngine::applySettings (int band) noexcept
{
    const auto& s = settings[band];
    auto& t = states[band];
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

void BandEngine::resetBand (int band) noexcept
{
    cascades[band][0].clear();
    cascades[band][1].clear();
    detectors[band].reset();
}

void BandEngine::updateBand (int band, int numSamples) noexcept
{
    const auto& s = settings[band];
    auto& t = states[band];
    const bool audible = s.isAudible();

    if (firstBlock)
    {
        applySettings (band);
        t.fade = t.fadeFrom = t.fadeTo = audible ? 1.0f : 0.0f;
        resetBand (band);
    }
    else if (t.fade <= 0.0f)
    {
        // Silent: the new settings are taken over at once and the band fades in from cleared filters.
        applySettings (band);

        if (audible)
        {
            resetBand (band);
            cascades[band][0].markUndesigned();
            cascades[band][1].markUndesigned();
            t.advanceFade (true, numSamples, fadeStep);
        }
        else
        {
            t.fadeFrom = t.fadeTo = 0.0f;
        }
    }
    else if (audible && s.channel == t.channel)
    {
        t.on = s.on;
        t.type = s.type;
        t.slope = s.slope;
        smoothToward (t.freq, s.freq, smoothingCoeff, 0.01f);
        smoothToward (t.gain, s.on ? s.gain : 0.0f, smoothingCoeff, 0.001f);
        smoothToward (t.q, s.q, smoothingCoeff, 0.0001f);
        t.advanceFade (true, numSamples, fadeStep);
    }
    else
    {
        // Switched inactive, a pass or notch type switched off, or moved to another placement: fade
        // out with the old state; the new settings apply once silent.
        t.advanceFade (false, numSamples, fadeStep);
    }
}

void BandEngine::updateDynamicGain (int band, const float* block, int numSamples) noexcept
{
    const auto& s = settings[band];
    auto& t = states[band];

    if (s.dyn && t.active && t.on && t.type <= 2 && block != nullptr && numSamples > 0)
    {
        auto& d = detectors[band];
        d.setTimes (s.dynAttack, s.dynRelease);
        d.design (t.type, t.freq, t.q);
        d.process (block, numSamples);

        const auto target = DynamicDetector::targetGainDb (d.getLevelDb(), s.dynThresh, s.dynRange);
        const auto k = engineSettings.legacyDynTiming ? smoothingCoeff : dynamicGainCoeff;
        smoothToward (t.dynGainDb, target, k, 0.001f);
    }
    else
    {
        smoothToward (t.dynGainDb, 0.0f, smoothingCoeff, 0.001f);
    }

    dynamicGainDb[band].store (t.dynGainDb, std::memory_order_relaxed);
}

void BandEngine::updateBandCoefficients (int band) noexcept
{
    const auto& t = states[band];
    auto& left = cascades[band][0];
    auto& right = cascades[band][1];

    if (! t.active || (t.fadeFrom <= 0.0f && t.fadeTo <= 0.0f))
    {
        left.skip = right.skip = true;
        return;
    }

    const bool gainType = t.type <= 2;
    const float g = gainType ? t.gain + t.dynGainDb : t.gain;
    const float amount = gainType ? propQAmount : 0.0f;
    float q = t.q;

    if (amount > 0.0f)
        q = t.q * (1.0f + propQPerDb * std::abs (g) * std::min (amount, 1.0f));

    const int placement = t.channel;
    const bool useLeft = channels < 2 || placement == placementStereo || placement == placementLeft || placement == placementMid;
    const bool useRight = channels >= 2 && (placement == placementStereo || placement == placementRight || placement == placementSide);
    left.skip = ! useLeft;
    right.skip = ! useRight;

    const bool rampEligible = gainType && ! engineSettings.legacyDynTiming
                              && (settings[band].dyn || t.dynGainDb != 0.0f);

    if (useLeft)
        left.update (t.type, (double) t.freq, g, q, t.slope, rampEligible);

    if (useRight)
        right.update (t.type, (double) t.freq, g, q, t.slope, rampEligible);
}

float BandEngine::computeAutoGain() const noexcept
{
    if (! engineSettings.autoGain)
        return 0.0f;

    const double span = std::log2 (1000.0);
    double sum = 0.0;

    for (const auto& t : states)
    {
        if (! (t.active && t.on && t.type <= 2))
            continue;

        const double w = ((double) t.gain + (double) t.dynGainDb) * (double) t.fadeTo;

        if (std::abs (w) < 0.01)
            continue;

        const double f = std::clamp ((double) t.freq, 20.0, 20000.0);
        double share = 0.0;

        if (t.type == 0)
            share = std::asinh (1.0 / (2.0 * std::max ((double) t.q, 0.05))) * (2.0 / std::log (2.0)) / span;
        else if (t.type == 1)
            share = std::log2 (f / 20.0) / span;
        else
            share = std::log2 (20000.0 / f) / span;

        sum += w * std::clamp (share, 0.0, 1.0);
    }

    return (float) -sum;
}

//==============================================================================
void BandEngine::fillDetectorInput (int band, const juce::AudioBuffer<float>& main,
                                    const juce::AudioBuffer<float>* sideChain, int offset, int numSamples) noexcept
{
    const auto placement = states[band].channel;

    if (! settings[band].dynSource)
        mixForPlacement (detectorBlock, main, offset, numSamples, placement);
    else if (sideChain != nullptr && sideChain->getNumChannels() > 0 && sideChain->getNumSamples() >= offset + numSamples)
        mixForPlacement (detectorBlock, *sideChain, offset, numSamples, placement);
    else
        fillBlock32 (detectorBlock, 0.0f);
}

void BandEngine::updateMonoMakerState (int numSamples) noexcept
{
    auto& mm = monoMaker;
    const bool enabled = isMonoMakerEnabled();
    const float monoFreq = engineSettings.monoFreq;

    if (firstBlock)
    {
        mm.cutoff = monoFreq;
        mm.fade = mm.fadeFrom = mm.fadeTo = enabled ? 1.0f : 0.0f;
        return;
    }

    const float step = (float) numSamples * fadeStep;
    float newFade;

    if (mm.fade <= 0.0f && enabled)
    {
        // Starting from silence: no glide, cleared filters.
        mm.reset();
        mm.cutoff = monoFreq;
        newFade = std::min (mm.fade + step, 1.0f);
    }
    else
    {
        if (mm.fade > 0.0f && monoFreq > 0.0f)
            smoothToward (mm.cutoff, monoFreq, smoothingCoeff, 0.01f);

        newFade = enabled ? std::min (mm.fade + step, 1.0f) : std::max (mm.fade - step, 0.0f);
    }

    mm.fadeFrom = smoothstep (mm.fade);
    mm.fadeTo = smoothstep (newFade);
    mm.fade = newFade;
}

void BandEngine::process (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sideChain) noexcept
{
    const int n = main.getNumSamples();

    if (n < 1 || main.getNumChannels() < 1)
        return;

    channels = std::min (main.getNumChannels(), 2);

    for (int offset = 0; offset < n; offset += subBlockSize)
        processSubBlock (main, sideChain, offset, std::min (subBlockSize, n - offset));
}

void BandEngine::processSubBlock (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sideChain,
                                  int offset, int numSamples) noexcept
{
    const float propQTarget = engineSettings.propQ ? 1.0f : 0.0f;

    if (firstBlock)
        propQAmount = propQTarget;
    else
        smoothToward (propQAmount, propQTarget, smoothingCoeff, 0.001f);

    updateMonoMakerState (numSamples);

    bool anyPerChannel = false;
    bool anyMidSide = false;

    for (int b = 0; b < maxBands; ++b)
    {
        updateBand (b, numSamples);

        const auto& s = settings[b];
        const auto& t = states[b];

        if (s.dyn && t.active && t.on && t.type <= 2)
        {
            fillDetectorInput (b, main, sideChain, offset, numSamples);
            updateDynamicGain (b, detectorBlock, numSamples);
        }
        else
        {
            updateDynamicGain (b, nullptr, 0);
        }

        updateBandCoefficients (b);

        if (t.active && (t.fadeFrom > 0.0f || t.fadeTo > 0.0f))
        {
            if (isMidSidePlacement (t.channel) && channels > 1)
                anyMidSide = true;
            else
                anyPerChannel = true;
        }
    }

    firstBlock = false;

    smoothToward (autoGainSmoothed, computeAutoGain(), smoothingCoeff, 0.001f);
    autoGainDb.store (autoGainSmoothed, std::memory_order_relaxed);

    runBandFilters (main.getWritePointer (0, offset), channels > 1 ? main.getWritePointer (1, offset) : nullptr,
                    numSamples, anyPerChannel, anyMidSide);
}

void BandEngine::runBandFilters (float* channel0, float* channel1, int numSamples, bool anyPerChannel, bool anyMidSide) noexcept
{
    using Entry = StereoCascadeRunner::Entry;

    if (channels < 2)
    {
        // One channel: every active band runs its cascade 0 on it, whatever its placement.
        if (anyPerChannel)
            for (int b = 0; b < maxBands; ++b)
                if (states[b].active)
                    cascades[b][0].process (channel0, numSamples, states[b].fadeFrom, states[b].fadeTo);

        return;
    }

    // Each channel's bands in band order; the two channels are independent, so they run side by side.
    Entry lanes[2][maxBands];
    int counts[2] = { 0, 0 };

    if (anyPerChannel)
    {
        for (int b = 0; b < maxBands; ++b)
        {
            const auto& t = states[b];

            if (! t.active || isMidSidePlacement (t.channel))
                continue;

            for (int k = 0; k < 2; ++k)
                if (! cascades[b][k].skip)
                    lanes[k][counts[k]++] = { &cascades[b][k], t.fadeFrom, t.fadeTo };
        }

        cascadeRunner.run (lanes[0], counts[0], lanes[1], counts[1], channel0, channel1, numSamples);
    }

    const bool monoSounding = monoMaker.fadeFrom > 0.0f || monoMaker.fadeTo > 0.0f;

    if (! (anyMidSide || monoSounding))
        return;

    float* mid = channel0;
    float* side = channel1;

    for (int i = 0; i < numSamples; ++i)
    {
        const float l = mid[i];
        const float r = side[i];
        mid[i] = (l + r) * 0.5f;
        side[i] = (l - r) * 0.5f;
    }

    // Mid bands run their cascade 0 on the mid signal, side bands their cascade 1 on the side signal.
    counts[0] = counts[1] = 0;

    for (int b = 0; b < maxBands; ++b)
    {
        const auto& t = states[b];

        if (! t.active)
            continue;

        if (t.channel == placementMid && ! cascades[b][0].skip)
            lanes[0][counts[0]++] = { &cascades[b][0], t.fadeFrom, t.fadeTo };
        else if (t.channel == placementSide && ! cascades[b][1].skip)
            lanes[1][counts[1]++] = { &cascades[b][1], t.fadeFrom, t.fadeTo };
    }

    cascadeRunner.run (lanes[0], counts[0], lanes[1], counts[1], mid, side, numSamples);

    if (monoSounding)
        monoMaker.process (side, numSamples, sampleRate);

    for (int i = 0; i < numSamples; ++i)
    {
        const float m = mid[i];
        const float sd = side[i];
        mid[i] = m + sd;
        side[i] = m - sd;
    }
}
} // namespace ravek::dsp
