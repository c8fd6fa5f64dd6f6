/*
 * Filters one or two channels in place with a bank of bands, one short sub-block at a time. A
 * sub-block first takes its control steps: settings glide or fade into the band states, the
 * detectors of dynamic bands run together, and changed cascades are redesigned. The filtering
 * comes last and may be put off, so that neighbouring sub-blocks with unchanging filters run as
 * one stretch. Code that alters a cascade or the mono maker during processing must therefore flush
 * the pending stretch first, or owed samples would meet the new filter. Steps that would change
 * nothing are found by bitwise comparison and skipped.
 */
#include "dsp/BandEngine.h"

#include "dsp/CascadeTwins.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ravek::dsp
{
namespace
{
// Stands in when prepare is given a rate that is zero, negative or not finite.
constexpr double fallbackSampleRate = 44100.0;
// Time constant of the glides: after 20 ms a value has covered about 63% of the way to its target.
constexpr double glideSeconds = 0.02;
constexpr double fadeSeconds = 0.015;

// Dynamic gain coefficient per sub-block in the current timing: 1 - 1/e.
constexpr float dynamicGainCoeff = 0.63212055f;

// Proportional Q widens the band by this share of Q per dB of effective gain.
constexpr float propQPerDb = 0.0333f;

// With two channels, a placement outside 0 to 4 selects neither cascade in updateBandCoefficients,
// so such a band leaves the audio as it is.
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

    // The exact landing matters: designs and still steps are compared for equality, so a value
    // creeping closer for ever would keep forcing redesigns. With a target of 1000 and a snap of
    // 0.01, 999.995 becomes 1000.
    if (std::abs (target - value) < snap)
        value = target;
}

/** A setting that is NaN or infinite holds the band where it is: a glide toward it would stick
    at NaN (and a design from it is silence), so the band keeps sounding and follows again once
    the value is a number. */
inline float heldIfNotFinite (float setting, float current) noexcept
{
    return std::isfinite (setting) ? setting : current;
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

    // There is no second channel to mix with, so every placement gets a plain copy, Side included.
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
        // Halving keeps the scale of one channel: left 0.8 and right 0.4 give a side of 0.2 and,
        // in the default case, a mid of 0.6.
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

// The block must have room for subBlockSize floats, however few of them are used afterwards.
void fillBlock32 (float* block, float value) noexcept
{
    std::fill (block, block + subBlockSize, value);
}

//==============================================================================
BandEngine::BandEngine() noexcept
{
    for (auto& g : dynamicGainDb)
        g.store (0.0f, std::memory_order_relaxed);

    for (auto& t : twinned)
        t = true; // constructed alike
}

void BandEngine::prepare (double newSampleRate, int numChannels) noexcept
{
    sampleRate = (newSampleRate > 0.0 && std::isfinite (newSampleRate)) ? newSampleRate : fallbackSampleRate;
    channels = std::clamp (numChannels, 1, 2);
    // The step is derived for a full sub-block of length T as 1 - exp(-T / 20 ms); a T of 1 ms
    // would give about 0.049. A shorter last sub-block takes the same step.
    smoothingCoeff = (float) (1.0 - std::exp (-(double) subBlockSize / (glideSeconds * sampleRate)));
    // Fade progress per sample: 48000 Hz gives 720 samples, so 1/720. The lower bound of 1 keeps
    // the step from exceeding a whole fade at very low rates.
    fadeStep = (float) (1.0 / std::max (fadeSeconds * sampleRate, 1.0));
    // Makes the next sub-block take over the settings directly, with no glide and no fade-in.
    firstBlock = true;
    propQAmount = 0.0f;

    for (auto& bandCascades : cascades)
        for (auto& c : bandCascades)
            c.prepare (sampleRate);

    for (auto& t : twinned)
        t = true;

    for (auto& d : detectors)
        d.prepare (sampleRate);

    for (int b = 0; b < maxBands; ++b)
    {
        // Settings return to their defaults here, so the caller's own have to be written after
        // prepare, not before.
        settings[b] = {};
        states[b] = {};
        dynamicGainDb[b].store (0.0f, std::memory_order_relaxed);
    }

    autoGainDb.store (0.0f, std::memory_order_relaxed);
    autoGainSmoothed = 0.0f;
    monoMaker.setToDefaults();
    // Drops any pending stretch without running it, as its filters have just been replaced.
    pendingLength = 0;
    forgetStillSteps();
    fillBlock32 (detectorBlock, 0.0f);
}

// Empties the filter and detector memories but keeps settings, band states and designs. No flush
// is needed, because process leaves nothing pending when it returns.
void BandEngine::reset() noexcept
{
    for (auto& bandCascades : cascades)
        for (auto& c : bandCascades)
            c.clear();

    for (auto& d : detectors)
        d.reset();

    monoMaker.reset();
}

// Jumps bands, mono maker and auto gain straight to the current settings, without glides or fades.
// The filter memories are not cleared, unlike on a first block.
void BandEngine::recomputeAllBands() noexcept
{
    for (int b = 0; b < maxBands; ++b)
    {
        applySettings (b);
        auto& t = states[b];
        t.fade = t.fadeFrom = t.fadeTo = settings[b].isAudible() ? 1.0f : 0.0f;
        dynamicGainDb[b].store (0.0f, std::memory_order_relaxed);
    }

    // Must be set before the coefficients are updated below, as the Q of the gain types depends on
    // it.
    propQAmount = engineSettings.propQ ? 1.0f : 0.0f;
    // The cached plan and auto gain target were made from the states just overwritten.
    forgetStillSteps();

    for (int b = 0; b < maxBands; ++b)
        updateBandCoefficients (b);

    monoMaker.cutoff = heldIfNotFinite (engineSettings.monoFreq, monoMaker.cutoff);
    monoMaker.fade = monoMaker.fadeFrom = monoMaker.fadeTo = isMonoMakerEnabled() ? 1.0f : 0.0f;

    // Comes after the band loops because the estimate reads their gains and fades; assigning it
    // directly avoids a glide from the old value.
    autoGainSmoothed = computeAutoGain();
    autoGainDb.store (autoGainSmoothed, std::memory_order_relaxed);
}

bool BandEngine::isMonoMakerEnabled() const noexcept
{
    // A NaN frequency fails the comparison and so counts as off. One channel has no side signal to
    // work on.
    return engineSettings.monoOn && engineSettings.monoFreq > 0.0f && channels > 1;
}

//==============================================================================
void BandEngine::applySettings (int band) noexcept
{
    // Takes a band's settings over at once; updateBand uses it only where no glide is wanted, on
    // the first block or while the band is silent.
    const auto& s = settings[band];
    auto& t = states[band];
    t.active = s.active;
    t.on = s.on;
    t.type = s.type;
    t.channel = s.channel;
    t.slope = s.slope;
    t.freq = heldIfNotFinite (s.freq, t.freq);
    t.q = heldIfNotFinite (s.q, t.q);
    // A band switched off gets 0 dB, the same target updateBand glides to while the band sounds,
    // so both paths end at the same gain.
    t.gain = s.on ? heldIfNotFinite (s.gain, t.gain) : 0.0f;
    t.dynGainDb = 0.0f;
}

// Wipes the memories of both cascades and the detector. Callers flush first, since pending samples
// still need the old memories.
void BandEngine::resetBand (int band) noexcept
{
    cascades[band][0].clear();
    cascades[band][1].clear();
    detectors[band].reset();
}

// Moves one band's state a sub-block onward, by one of four paths: first block, silent, sounding
// in the same placement, or fading out. A band moved from Left to Right first fades out as Left
// with its old settings; once the fade reaches 0 it takes the new ones and fades in as Right.
void BandEngine::updateBand (int band, int numSamples) noexcept
{
    const auto& s = settings[band];
    auto& t = states[band];
    const bool audible = s.isAudible();

    if (firstBlock)
    {
        flushPendingFilters();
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
            flushPendingFilters(); // the filters about to be cleared may still owe samples
            resetBand (band);
            // Without this a new type or slope would crossfade from the design the band had before
            // it went silent.
            cascades[band][0].markUndesigned();
            cascades[band][1].markUndesigned();

            // Both cleared and undesigned: from here on they can share their designs again.
            if (! twinned[band] && cascades[band][0].useDouble == cascades[band][1].useDouble)
            {
                makeTwinCascade (cascades[band][0], cascades[band][1]);
                twinned[band] = true;
            }

            t.advanceFade (true, numSamples, fadeStep);
        }
        else
        {
            // Both ends have to be 0, since updateBandCoefficients skips the cascades only when
            // the fade neither starts nor ends above silence.
            t.fadeFrom = t.fadeTo = 0.0f;
        }
    }
    else if (audible && s.channel == t.channel)
    {
        // Type and slope cannot glide, so they switch at once and the cascade crossfades between
        // the two designs; frequency, gain and Q move gradually instead.
        t.on = s.on;
        t.type = s.type;
        t.slope = s.slope;
        smoothToward (t.freq, heldIfNotFinite (s.freq, t.freq), smoothingCoeff, 0.01f);
        smoothToward (t.gain, s.on ? heldIfNotFinite (s.gain, t.gain) : 0.0f, smoothingCoeff, 0.001f);
        smoothToward (t.q, heldIfNotFinite (s.q, t.q), smoothingCoeff, 0.0001f);
        t.advanceFade (true, numSamples, fadeStep);
    }
    else
    {
        // Switched inactive, a pass or notch type switched off, or moved to another placement: fade
        // out with the old state; the new settings apply once silent.
        t.advanceFade (false, numSamples, fadeStep);
    }
}

bool BandEngine::hearsDetector (int band) const noexcept
{
    // Activity and type come from the state, not the settings, so a band fading out is still
    // judged by what it is sounding as. Types 0 to 2 are the ones with a gain.
    const auto& t = states[band];
    return settings[band].dyn && t.active && t.on && t.type <= 2;
}

void BandEngine::prepareDetector (int band) noexcept
{
    const auto& s = settings[band];
    const auto& t = states[band];
    auto& d = detectors[band];
    // Has to run before the detector processes the sub-block. It takes the gliding frequency and
    // Q, so the detector follows the filter as it moves.
    d.setTimes (s.dynAttack, s.dynRelease);
    d.design (t.type, t.freq, t.q);
}

void BandEngine::finishDynamicGain (int band, bool detected) noexcept
{
    const auto& s = settings[band];
    auto& t = states[band];

    if (detected)
    {
        const auto target = DynamicDetector::targetGainDb (detectors[band].getLevelDb(), s.dynThresh, s.dynRange);
        // The current timing is much faster: from 0 dB toward -6 dB the gain reaches about -3.79
        // dB after one sub-block and -5.19 dB after two.
        const auto k = engineSettings.legacyDynTiming ? smoothingCoeff : dynamicGainCoeff;
        smoothToward (t.dynGainDb, target, k, 0.001f);
    }
    else
    {
        // A band that stops listening glides back to 0 dB instead of dropping its dynamic gain at
        // once.
        smoothToward (t.dynGainDb, 0.0f, smoothingCoeff, 0.001f);
    }

    dynamicGainDb[band].store (t.dynGainDb, std::memory_order_relaxed);
}

void BandEngine::updateDynamicGain (int band, const float* block, int numSamples) noexcept
{
    // Does for one band what processSubBlock does in separate steps for all of them. A null or
    // empty block counts as not listening, so the gain glides toward 0.
    const bool detected = hearsDetector (band) && block != nullptr && numSamples > 0;

    if (detected)
    {
        prepareDetector (band);
        detectors[band].process (block, numSamples);
    }

    finishDynamicGain (band, detected);
}

void BandEngine::updateBandCoefficients (int band) noexcept
{
    const auto& t = states[band];
    auto& left = cascades[band][0];
    auto& right = cascades[band][1];

    // Filters about to change first finish the samples they owe (see flushPendingFilters).
    const auto setSkip = [this] (BandCascade& c, bool skip) noexcept
    {
        // Flushing only on a real change matters, as this runs for bands that are merely keeping
        // their state and would otherwise cut every stretch short.
        if (c.skip != skip)
        {
            flushPendingFilters();
            c.skip = skip;
        }
    };

    // A silent band is skipped without a new design; updateBand marks its cascades undesigned
    // before it sounds again.
    if (! t.active || (t.fadeFrom <= 0.0f && t.fadeTo <= 0.0f))
    {
        setSkip (left, true);
        setSkip (right, true);
        return;
    }

    const bool gainType = t.type <= 2;
    const float g = gainType ? t.gain + t.dynGainDb : t.gain;
    const float amount = gainType ? propQAmount : 0.0f;
    float q = t.q;

    // Q grows with the size of the effective gain, dynamic part included, and equally for boost
    // and cut: a Q of 1 at +6 or -6 dB becomes about 1.2 when the amount is 1.
    if (amount > 0.0f)
        q = t.q * (1.0f + propQPerDb * std::abs (g) * std::min (amount, 1.0f));

    const int placement = t.channel;
    // Cascade 0 serves the left or mid signal and cascade 1 the right or side signal. With one
    // channel, cascade 0 serves every placement.
    const bool useLeft = channels < 2 || placement == placementStereo || placement == placementLeft || placement == placementMid;
    const bool useRight = channels >= 2 && (placement == placementStereo || placement == placementRight || placement == placementSide);
    setSkip (left, ! useLeft);
    setSkip (right, ! useRight);

    // A dynamic gain can move in each sub-block, and ramping the coefficients avoids steps. The
    // second condition keeps the ramp while the gain glides back to 0 after dynamics are switched
    // off.
    const bool rampEligible = gainType && ! engineSettings.legacyDynTiming
                              && (settings[band].dyn || t.dynGainDb != 0.0f);

    // update does nothing when its inputs are those of the last design; most sub-blocks of a
    // static band end here without the calls.
    const double freq = (double) t.freq;
    const auto unchanged = [&] (const BandCascade& c) noexcept
    {
        // The designed flag must be tested too, because the last inputs survive prepare and
        // markUndesigned and could match by chance.
        return c.designed && c.lastType == t.type && c.lastSlope == t.slope && c.lastFreq == freq
               && c.lastGain == g && c.lastQ == q;
    };

    // A stereo band's two cascades get the same calls and differ only in their states: one
    // design serves both.
    if (useLeft && useRight && twinned[band])
    {
        // Twins have had the same designs, so the left one answers for both.
        if (! unchanged (left))
        {
            flushPendingFilters();
            updateTwinCascades (left, right, t.type, freq, g, q, t.slope, rampEligible);
        }

        return;
    }

    // From here one cascade is updated without the other, so a shared design would no longer be
    // valid. updateBand pairs them again once both are cleared.
    if (useLeft != useRight)
        twinned[band] = false;

    if (useLeft && ! unchanged (left))
    {
        flushPendingFilters();
        left.update (t.type, freq, g, q, t.slope, rampEligible);
    }

    if (useRight && ! unchanged (right))
    {
        flushPendingFilters();
        right.update (t.type, freq, g, q, t.slope, rampEligible);
    }
}

float BandEngine::computeAutoGain() const noexcept
{
    // Estimates the level the bands add as the sum of each gain times the share of the 20 Hz to 20
    // kHz range it covers, about 9.97 octaves, and returns the negative.
    if (! engineSettings.autoGain)
        return 0.0f;

    const double span = std::log2 (1000.0);
    double sum = 0.0;

    for (const auto& t : states)
    {
        if (! (t.active && t.on && t.type <= 2))
            continue;

        // Weighting by the fade lets the correction come and go with the band.
        const double w = ((double) t.gain + (double) t.dynGainDb) * (double) t.fadeTo;

        if (std::abs (w) < 0.01)
            continue;

        const double f = std::clamp ((double) t.freq, 20.0, 20000.0);
        double share = 0.0;

        // Bandwidth in octaves from Q, over the whole span: a Q of 1 gives about 1.39 octaves or a
        // share of 0.139, so +6 dB counts as about 0.84 dB. The floor of 0.05 prevents a division
        // by zero.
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
const float* BandEngine::detectorInput (int band, const juce::AudioBuffer<float>& main,
                                        const juce::AudioBuffer<float>* sideChain, int offset, int numSamples) noexcept
{
    // Filtering of this sub-block has not started yet, so the detectors hear the main input before
    // any band has changed it. A returned mix is good only until the next sub-block overwrites it.
    const juce::AudioBuffer<float>* source = &main;
    int sourceIndex = 0;

    if (settings[band].dynSource)
    {
        // A band set to the side chain does not fall back to the main input when the side chain is
        // absent or too short; it listens to silentBlock.
        if (sideChain == nullptr || sideChain->getNumChannels() < 1 || sideChain->getNumSamples() < offset + numSamples)
            return silentBlock;

        source = sideChain;
        sourceIndex = 1;
    }

    // Left, Right and any placement of a one-channel source read the channel itself; the mixes
    // are made once per sub-block and shared by every band of that placement and source.
    if (source->getNumChannels() < 2)
        return source->getReadPointer (0, offset);

    const int placement = states[band].channel;

    if (placement == placementLeft)
        return source->getReadPointer (0, offset);

    if (placement == placementRight)
        return source->getReadPointer (1, offset);

    // Stereo bands listen to the same mix as Mid bands.
    const int kind = placement == placementSide ? 1 : 0;
    float* mix = placementMixes[sourceIndex][kind];

    if (! placementMixReady[sourceIndex][kind])
    {
        mixForPlacement (mix, *source, offset, numSamples, placement == placementSide ? placementSide : placementMid);
        placementMixReady[sourceIndex][kind] = true;
    }

    return mix;
}

bool BandEngine::updateMonoMakerState (int numSamples) noexcept
{
    auto& mm = monoMaker;
    const bool enabled = isMonoMakerEnabled();
    const float monoFreq = heldIfNotFinite (engineSettings.monoFreq, mm.cutoff);
    // The new values are worked out in locals first, because a pending stretch reads the live mono
    // maker and has to run before they are written.
    float cutoff = mm.cutoff, fade, fadeFrom, fadeTo;
    bool clearSections = false;

    if (firstBlock)
    {
        cutoff = monoFreq;
        fade = fadeFrom = fadeTo = enabled ? 1.0f : 0.0f;
    }
    else
    {
        const float step = (float) numSamples * fadeStep;

        if (mm.fade <= 0.0f && enabled)
        {
            // Starting from silence: no glide, cleared filters.
            clearSections = true;
            cutoff = monoFreq;
            fade = std::min (mm.fade + step, 1.0f);
        }
        else
        {
            // A frequency of 0 or below turns the mono maker off, so the cutoff stays put while it
            // fades out.
            if (mm.fade > 0.0f && monoFreq > 0.0f)
                smoothToward (cutoff, monoFreq, smoothingCoeff, 0.01f);

            fade = enabled ? std::min (mm.fade + step, 1.0f) : std::max (mm.fade - step, 0.0f);
        }

        // The stored fade is linear and only the ends are shaped. Each start is the shaped value
        // the last sub-block ended on, so the level has no jump.
        fadeFrom = smoothstep (mm.fade);
        fadeTo = smoothstep (fade);
    }

    const auto same = [] (float a, float b) noexcept { return std::memcmp (&a, &b, sizeof (float)) == 0; };

    const bool changed = clearSections || ! same (cutoff, mm.cutoff) || ! same (fade, mm.fade)
                         || ! same (fadeFrom, mm.fadeFrom) || ! same (fadeTo, mm.fadeTo);

    if (changed)
        flushPendingFilters();

    if (clearSections)
        mm.reset();

    mm.cutoff = cutoff;
    mm.fade = fade;
    mm.fadeFrom = fadeFrom;
    mm.fadeTo = fadeTo;
    return changed;
}

void BandEngine::process (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sideChain) noexcept
{
    const int n = main.getNumSamples();

    if (n < 1 || main.getNumChannels() < 1)
        return;

    // Channels beyond the second are left untouched.
    channels = std::min (main.getNumChannels(), 2);
    checkStillSteps();
    // These pointers are good only for this call, which is why the pending stretch is flushed
    // before returning.
    chunkChannels[0] = main.getWritePointer (0);
    chunkChannels[1] = channels > 1 ? main.getWritePointer (1) : nullptr;

    for (int offset = 0; offset < n; offset += subBlockSize)
        processSubBlock (main, sideChain, offset, std::min (subBlockSize, n - offset));

    flushPendingFilters();
}

void BandEngine::forgetStillSteps() noexcept
{
    for (auto& still : bandStill)
        still = false;

    planCurrent = false;
    pendingIsCurrentPlan = false;
    autoGainTargetCurrent = false;
}

// Runs once per process call, so a setting changed during a call would not wake a still band until
// the next one.
void BandEngine::checkStillSteps() noexcept
{
    // Bitwise: a NaN setting that held the band compares equal to itself, and -0 is not +0.
    for (int b = 0; b < maxBands; ++b)
        if (bandStill[b]
            && (std::memcmp (&settings[b], &stillSettings[b], sizeof (BandSettings)) != 0
                || std::memcmp (&states[b], &stillState[b], sizeof (BandState)) != 0))
            bandStill[b] = false;
}

bool BandEngine::canSkipStep (int band, bool sameGlobals) const noexcept
{
    // The three globals compared are the proportional Q amount, the channel count and the timing
    // mode; each can change a design even when the band itself is still.
    return sameGlobals && bandStill[band];
}

void BandEngine::processSubBlock (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sideChain,
                                  int offset, int numSamples) noexcept
{
    const float propQTarget = engineSettings.propQ ? 1.0f : 0.0f;

    if (firstBlock)
        propQAmount = propQTarget;
    else
        smoothToward (propQAmount, propQTarget, smoothingCoeff, 0.001f);

    const bool monoChanged = updateMonoMakerState (numSamples);

    const bool sameGlobals = ! firstBlock && std::memcmp (&propQAmount, &stepGlobals.propQAmount, sizeof (float)) == 0
                             && channels == stepGlobals.channels && engineSettings.legacyDynTiming == stepGlobals.legacyDynTiming;
    stepGlobals.propQAmount = propQAmount;
    stepGlobals.channels = channels;
    stepGlobals.legacyDynTiming = engineSettings.legacyDynTiming;

    bool anyPerChannel = false;
    bool anyMidSide = false;
    bool allSkipped = true;

    // Bands are independent of each other within a sub-block, so the detectors of all dynamic
    // bands can run together between the fade step and the coefficient update.
    DynamicDetector* listening[maxBands];
    const float* inputs[maxBands];
    bool detected[maxBands];
    bool skipped[maxBands];
    int numListening = 0;

    for (auto& ready : placementMixReady)
        ready[0] = ready[1] = false;

    for (int b = 0; b < maxBands; ++b)
    {
        skipped[b] = canSkipStep (b, sameGlobals);
        detected[b] = false;

        if (skipped[b])
            continue;

        allSkipped = false;
        // Copied before the step, so that the comparison afterwards shows whether the step changed
        // the state.
        stillSettings[b] = settings[b];
        stillState[b] = states[b];
        updateBand (b, numSamples);
        detected[b] = hearsDetector (b);

        if (detected[b])
        {
            prepareDetector (b);
            listening[numListening] = &detectors[b];
            inputs[numListening++] = detectorInput (b, main, sideChain, offset, numSamples);
        }
    }

    DynamicDetector::processMany (listening, inputs, numListening, numSamples);

    for (int b = 0; b < maxBands; ++b)
    {
        if (! skipped[b])
        {
            finishDynamicGain (b, detected[b]);
            updateBandCoefficients (b);
            // A listening band cannot be still, as its gain depends on the audio. Otherwise an
            // unchanged state means that repeating the step with the same settings and globals
            // would again change nothing.
            bandStill[b] = ! detected[b] && std::memcmp (&states[b], &stillState[b], sizeof (BandState)) == 0;
        }

        const auto& t = states[b];

        if (t.active && (t.fadeFrom > 0.0f || t.fadeTo > 0.0f))
        {
            // With one channel there is no mid or side, so those bands count as per-channel ones.
            if (isMidSidePlacement (t.channel) && channels > 1)
                anyMidSide = true;
            else
                anyPerChannel = true;
        }
    }

    // Cleared only now, since the mono maker and all the bands had to see it.
    firstBlock = false;

    // The estimate reads only the band states and the switch.
    if (! (allSkipped && autoGainTargetCurrent && engineSettings.autoGain == autoGainTargetOn))
    {
        autoGainTarget = computeAutoGain();
        autoGainTargetOn = engineSettings.autoGain;
        autoGainTargetCurrent = true;
    }

    smoothToward (autoGainSmoothed, autoGainTarget, smoothingCoeff, 0.001f);
    // Only published here; the audio is not scaled by it.
    autoGainDb.store (autoGainSmoothed, std::memory_order_relaxed);

    // The filter pass: sub-blocks whose filters all stand still run together, later (see
    // flushPendingFilters); the control steps above flush them before they change a filter.
    // Skipped bands changed nothing the plan reads, so with all of them skipped it stays.
    if (! (allSkipped && sameGlobals && ! monoChanged && planCurrent))
    {
        buildFilterPlan (currentPlan, anyPerChannel, anyMidSide);
        planCurrent = true;
        pendingIsCurrentPlan = false;
    }

    // A sub-block joins the pending stretch only when it follows without a gap, fits the length
    // limit and uses the same plan. The flag saves comparing the plans entry by entry.
    if (pendingLength > 0 && pendingStart + pendingLength == offset
        && pendingLength + numSamples <= StereoCascadeRunner::maxStretch
        && (pendingIsCurrentPlan || currentPlan == pendingPlan))
    {
        pendingLength += numSamples;
        return;
    }

    flushPendingFilters();

    if (currentPlan.standsStill (channels))
    {
        pendingPlan = currentPlan;
        pendingIsCurrentPlan = true;
        pendingStart = offset;
        pendingLength = numSamples;
    }
    else
    {
        // Moving fades, ramps and crossfades have to run now, as each sub-block brings its own
        // values.
        runFilterPlan (currentPlan, offset, numSamples);
    }
}

bool BandEngine::FilterPlan::operator== (const FilterPlan& other) const noexcept
{
    // The mono fade ends are not compared: updateMonoMakerState flushes whenever they change, so a
    // stretch still pending was made with the same ones.
    if (perChannel != other.perChannel || midSide != other.midSide || monoSounding != other.monoSounding)
        return false;

    const auto sameEntries = [] (const Entry* a, const Entry* b, int count) noexcept
    {
        for (int k = 0; k < count; ++k)
            if (a[k].cascade != b[k].cascade || std::memcmp (&a[k].fadeFrom, &b[k].fadeFrom, sizeof (float)) != 0
                || std::memcmp (&a[k].fadeTo, &b[k].fadeTo, sizeof (float)) != 0)
                return false;

        return true;
    };

    for (int pass = 0; pass < 2; ++pass)
        for (int k = 0; k < 2; ++k)
            if (counts[pass][k] != other.counts[pass][k] || ! sameEntries (lanes[pass][k], other.lanes[pass][k], counts[pass][k]))
                return false;

    return true;
}

bool BandEngine::FilterPlan::standsStill (int numChannels) const noexcept
{
    // Nothing may change between sub-blocks: no crossfade, ramp or fade anywhere, and the mono
    // maker silent or fully in.
    for (int pass = 0; pass < 2; ++pass)
        if (! StereoCascadeRunner::canRunAsStretch (lanes[pass][0], counts[pass][0], lanes[pass][1], counts[pass][1]))
            return false;

    // With one channel the mono maker does not run, so its fade cannot hold up a stretch.
    return ! monoSounding || (monoFadeFrom >= 1.0f && monoFadeTo >= 1.0f) || numChannels < 2;
}

void BandEngine::buildFilterPlan (FilterPlan& plan, bool anyPerChannel, bool anyMidSide) const noexcept
{
    // Pass 0 holds the left and right lanes, pass 1 the mid and side lanes. A band enters a lane
    // at most once, so no lane gets more than maxBands entries.
    plan.perChannel = anyPerChannel;
    plan.midSide = anyMidSide;
    plan.monoFadeFrom = monoMaker.fadeFrom;
    plan.monoFadeTo = monoMaker.fadeTo;
    plan.monoSounding = channels >= 2 && (monoMaker.fadeFrom > 0.0f || monoMaker.fadeTo > 0.0f);

    for (auto& passCounts : plan.counts)
        passCounts[0] = passCounts[1] = 0;

    auto add = [&plan] (int pass, int lane, const BandCascade& c, const BandState& t) noexcept
    {
        // The fades are copied but the cascade is only pointed to, so a plan waiting to run sees
        // later changes to the cascade; hence the flush before each change.
        plan.lanes[pass][lane][plan.counts[pass][lane]++] = { const_cast<BandCascade*> (&c), t.fadeFrom, t.fadeTo };
    };

    if (channels < 2)
    {
        // One channel: every active band runs its cascade 0 on it, whatever its placement.
        if (anyPerChannel)
            for (int b = 0; b < maxBands; ++b)
                if (states[b].active && ! cascades[b][0].skip)
                    add (0, 0, cascades[b][0], states[b]);

        return;
    }

    // Each channel's bands in band order; the two channels are independent, so they run side by side.
    if (anyPerChannel)
        for (int b = 0; b < maxBands; ++b)
            if (states[b].active && ! isMidSidePlacement (states[b].channel))
                for (int k = 0; k < 2; ++k)
                    if (! cascades[b][k].skip)
                        add (0, k, cascades[b][k], states[b]);

    // Mid bands run their cascade 0 on the mid signal, side bands their cascade 1 on the side signal.
    if (anyMidSide || plan.monoSounding)
        for (int b = 0; b < maxBands; ++b)
        {
            const auto& t = states[b];

            if (t.active && t.channel == placementMid && ! cascades[b][0].skip)
                add (1, 0, cascades[b][0], t);
            else if (t.active && t.channel == placementSide && ! cascades[b][1].skip)
                add (1, 1, cascades[b][1], t);
        }
}

void BandEngine::runFilterPlan (const FilterPlan& plan, int offset, int numSamples) noexcept
{
    float* channel0 = chunkChannels[0] + offset;

    if (channels < 2)
    {
        for (int k = 0; k < plan.counts[0][0]; ++k)
        {
            const auto& e = plan.lanes[0][0][k];

            // Only a plan that stands still is longer than a sub-block, so cutting it up does not
            // restart a fade in each piece.
            for (int o = 0; o < numSamples; o += subBlockSize)
                e.cascade->process (channel0 + o, std::min (subBlockSize, numSamples - o), e.fadeFrom, e.fadeTo);
        }

        return;
    }

    float* channel1 = chunkChannels[1] + offset;

    // Per-channel bands run before the mid and side bands, whatever their band numbers.
    if (plan.perChannel)
        cascadeRunner.run (plan.lanes[0][0], plan.counts[0][0], plan.lanes[0][1], plan.counts[0][1], channel0, channel1, numSamples);

    if (! (plan.midSide || plan.monoSounding))
        return;

    float* mid = channel0;
    float* side = channel1;

    for (int i = 0; i < numSamples; ++i)
    {
        // Both samples are read before either is overwritten, because mid and side reuse the
        // channel buffers. Left 0.8 and right 0.4 become 0.6 and 0.2, and the last loop restores
        // 0.8 and 0.4.
        const float l = mid[i];
        const float r = side[i];
        mid[i] = (l + r) * 0.5f;
        side[i] = (l - r) * 0.5f;
    }

    cascadeRunner.run (plan.lanes[1][0], plan.counts[1][0], plan.lanes[1][1], plan.counts[1][1], mid, side, numSamples);

    // Runs after the side bands, so it also acts on what they add to the side signal.
    if (plan.monoSounding)
        for (int o = 0; o < numSamples; o += subBlockSize)
            monoMaker.process (side + o, std::min (subBlockSize, numSamples - o), sampleRate);

    for (int i = 0; i < numSamples; ++i)
    {
        const float m = mid[i];
        const float sd = side[i];
        mid[i] = m + sd;
        side[i] = m - sd;
    }
}

void BandEngine::flushPendingFilters() noexcept
{
    if (pendingLength > 0)
    {
        // The length is zeroed so the samples are filtered just once. The saved plan is used, as
        // the current one may already describe a later sub-block.
        const int length = pendingLength;
        pendingLength = 0;
        runFilterPlan (pendingPlan, pendingStart, length);
    }
}
} // namespace ravek::dsp
