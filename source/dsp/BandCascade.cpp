/*
 * Filters samples in place through a chain of sections, in single or double precision. update
 * redesigns the chain when a setting changes and picks the transition: a new type or slope goes
 * into the spare chain and is crossfaded in, an eligible change of the other settings ramps the
 * coefficients over the next block, and other changes switch at once. process then takes the ramp,
 * crossfade or plain path and mixes in the dry signal during a band fade. prepare sets the rate
 * and precision the designs depend on and forgets the last design, so the next update always
 * redesigns.
 */
#include "dsp/BandCascade.h"

#include "dsp/BandSection.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace ravek::dsp
{
namespace
{
constexpr double fallbackSampleRate = 44100.0;

/** Samples converted and filtered at once on the plain path; the engine's sub-blocks fit in one. */
constexpr int plainPieceSize = 64;

/** The band fade of a block: the wet share of sample i is from + (i + 1) (to - from) / n. Without
    a fade (both ends at 1 or above) the output is the wet signal itself; that choice is made once
    per block, as a template argument, so that the per-sample loops carry no branch. */
template <typename T>
struct BandFade
{
    BandFade (float fadeFrom, float fadeTo, int numSamples) noexcept
        : from (T (fadeFrom)), range (T (fadeTo) - T (fadeFrom)), length (T (numSamples))
    {
    }

    static bool isWetOnly (float fadeFrom, float fadeTo) noexcept { return fadeFrom >= 1.0f && fadeTo >= 1.0f; }

    template <bool faded>
    T mix (T dry, T wet, int i) const noexcept
    {
        // Over 4 samples from 0 to 1 the wet shares are 0.25, 0.5, 0.75 and 1. The last sample
        // lands on the end value, so a block that starts its fade there goes on without a jump.
        if constexpr (faded)
            return dry + (wet - dry) * (from + T (i + 1) * range / length);
        else
            return wet;
    }

    const T from, range, length;
};

template <typename T, typename Other>
void convertSection (BandFilterState<T>& to, const BandFilterState<Other>& from) noexcept
{
    to.copyCoefficientsFrom (from);
    to.z1 = T (from.z1);
    to.z2 = T (from.z2);
}
} // namespace

//==============================================================================
template <typename T>
SectionChain<T>* BandCascade::chainsIn() noexcept
{
    // The two arrays differ in type, so the branch must be resolved at compile time; a plain if
    // would not compile.
    if constexpr (std::is_same_v<T, float>)
        return floatChains;
    else
        return doubleChains;
}

template <typename T>
BandFilterState<T>* BandCascade::rampStartIn() noexcept
{
    if constexpr (std::is_same_v<T, float>)
        return floatRampStart;
    else
        return doubleRampStart;
}

template <typename T>
void BandCascade::designIn (SectionChain<T>& chain, int type, double freq, float gainDb, float q, int slopeIndex) const noexcept
{
    // Only the sections below the count are designed; those past it keep their old coefficients
    // and history.
    chain.count = bandSectionCount (type, slopeIndex);
    auto& angle = [this]() -> DesignAngleCache<T>& {
        if constexpr (std::is_same_v<T, float>)
            return floatAngle;
        else
            return doubleAngle;
    }();

    for (int32_t i = 0; i < chain.count; ++i)
        chain.sections[i].setCoefficients (designBandSectionIn<T> (type, freq, gainDb, q, slopeIndex, i, sampleRate, angle));
}

void BandCascade::designFloat (SectionChain<float>& chain, int type, double freq, float gainDb, float q, int slopeIndex) const noexcept
{
    designIn (chain, type, freq, gainDb, q, slopeIndex);
}

void BandCascade::designDouble (SectionChain<double>& chain, int type, double freq, float gainDb, float q, int slopeIndex) const noexcept
{
    designIn (chain, type, freq, gainDb, q, slopeIndex);
}

//==============================================================================
void BandCascade::prepare (double newSampleRate) noexcept
{
    // Zero, negative, NaN and infinite rates all fail this test and give the fallback.
    sampleRate = (newSampleRate > 0.0 && std::isfinite (newSampleRate)) ? newSampleRate : fallbackSampleRate;
    // This also ends an earlier promoteToDouble: the band returns to single precision when the
    // rate allows it.
    useDouble = sampleRate > doublePrecisionAbove;
    // The step is one over the crossfade length in samples, 1/480 for 480 samples. A length under
    // one sample counts as one, which keeps the step from exceeding 1.
    crossfadeStep = static_cast<float> (1.0 / std::max (crossfadeSeconds * sampleRate, 1.0));
    current = 0;
    crossfade = 1.0f;
    rampActive = false;
    designed = false;

    for (auto& c : floatChains)
        c.setIdentity();

    for (auto& c : doubleChains)
        c.setIdentity();

    for (auto& s : floatRampStart)
        s.setIdentity();

    for (auto& s : doubleRampStart)
        s.setIdentity();
}

// Drops the history but keeps the designs, so an update with the same settings still returns
// early. A running crossfade or waiting ramp ends here, as there is no old sound left to blend
// from.
void BandCascade::clear() noexcept
{
    for (auto& c : floatChains)
        c.reset();

    for (auto& c : doubleChains)
        c.reset();

    crossfade = 1.0f;
    rampActive = false;
}

// Makes the next update redesign even with unchanged settings, without a crossfade or ramp, since
// both need an earlier design. The filter history is left alone.
void BandCascade::markUndesigned() noexcept
{
    designed = false;
    crossfade = 1.0f;
    rampActive = false;
}

//==============================================================================
void BandCascade::update (int type, double freq, float gainDb, float q, int slopeIndex, bool rampEligible) noexcept
{
    // The comparison is exact, so the slightest change redesigns. Unchanged settings leave a
    // running crossfade or waiting ramp undisturbed.
    if (designed && type == lastType && slopeIndex == lastSlope && freq == lastFreq && gainDb == lastGain && q == lastQ)
        return;

    const bool structural = designed && (type != lastType || slopeIndex != lastSlope);
    // A ramp needs the same sections at both ends, which a new type or slope does not give. It is
    // refused during a crossfade as well, because process would take the ramp path and drop the
    // outgoing chain abruptly.
    const bool ramp = rampEligible && designed && ! structural && crossfade >= 1.0f;

    // Stored first, because redesignIn and promoteToDouble read the settings from these members.
    lastType = type;
    lastFreq = freq;
    lastGain = gainDb;
    lastQ = q;
    lastSlope = slopeIndex;

    if (useDouble)
    {
        redesignIn<double> (structural, ramp);
    }
    else
    {
        redesignIn<float> (structural, ramp);

        // When a pole of the single-precision design is not inside the unit circle, the filter
        // would not decay, so the band moves to double precision and stays there until prepare.
        if (floatDesignNeedsDouble())
            promoteToDouble();
    }

    // Set last, because redesignIn must still see whether this is the first design.
    designed = true;
}

template <typename T>
void BandCascade::redesignIn (bool structural, bool ramp) noexcept
{
    auto* chains = chainsIn<T>();

    if (! ramp)
    {
        // A change that may not ramp also cancels a ramp still waiting to run.
        rampActive = false;
    }
    else if (! rampActive)
    {
        // A second update before the ramp has run keeps the earlier start.
        const auto& from = chains[current];
        auto* start = rampStartIn<T>();

        for (int32_t j = 0; j < from.count; ++j)
            start[j] = from.sections[j];

        rampActive = true;
    }

    if (structural)
    {
        // Design into the slot fading out (or idle) and crossfade to it from whatever sounds now.
        const int32_t next = 1 - current;
        designIn (chains[next], lastType, lastFreq, lastGain, lastQ, lastSlope);
        chains[next].reset();
        // From here the old chain is chains[1 - current], which the process loop runs as the
        // outgoing one with its history intact.
        current = next;
        crossfade = 0.0f;
        return;
    }

    auto& chain = chains[current];
    // Read before the design overwrites it: going from 2 sections to 4 clears the history of
    // sections 2 and 3, while 0 and 1 keep theirs.
    const int32_t previousCount = chain.count;
    designIn (chain, lastType, lastFreq, lastGain, lastQ, lastSlope);

    // Sections that were not in use hold no history worth keeping.
    for (int32_t j = previousCount; j < chain.count; ++j)
        chain.sections[j].reset();

    if (! designed)
        crossfade = 1.0f;
}

bool BandCascade::floatDesignNeedsDouble() const noexcept
{
    const auto& chain = floatChains[current];

    for (int32_t j = 0; j < chain.count; ++j)
        if (hasPoleOnOrOutsideUnitCircle (chain.sections[j].a1, chain.sections[j].a2))
            return true;

    return false;
}

void BandCascade::promoteToDouble() noexcept
{
    // The running filters carry on in double precision from their single-precision history.
    for (int slot = 0; slot < 2; ++slot)
    {
        // Both slots are converted, because a running crossfade still needs its outgoing chain.
        doubleChains[slot].count = floatChains[slot].count;

        for (int32_t j = 0; j < SectionChain<float>::maxSections; ++j)
            convertSection (doubleChains[slot].sections[j], floatChains[slot].sections[j]);
    }

    // A waiting ramp will now look for its start in the double array.
    for (int32_t j = 0; j < SectionChain<float>::maxSections; ++j)
        convertSection (doubleRampStart[j], floatRampStart[j]);

    // Designed afresh, because the converted coefficients still carry the single-precision
    // rounding that forced the change. The history copied above stays in place.
    designDouble (doubleChains[current], lastType, lastFreq, lastGain, lastQ, lastSlope);
    useDouble = true;
}

//==============================================================================
void BandCascade::process (float* samples, int numSamples, float fadeFrom, float fadeTo) noexcept
{
    // A skipped band leaves the samples as they are, and a waiting ramp or crossfade does not
    // advance.
    if (skip || numSamples < 1)
        return;

    if (useDouble)
        processIn<double> (samples, numSamples, fadeFrom, fadeTo);
    else
        processIn<float> (samples, numSamples, fadeFrom, fadeTo);
}

template <typename T>
void BandCascade::processIn (float* samples, int numSamples, float fadeFrom, float fadeTo) noexcept
{
    if (rampActive)
    {
        processRampIn<T> (samples, numSamples, fadeFrom, fadeTo);
        return;
    }

    if (BandFade<T>::isWetOnly (fadeFrom, fadeTo))
        processChainsWith<T, false> (samples, numSamples, fadeFrom, fadeTo);
    else
        processChainsWith<T, true> (samples, numSamples, fadeFrom, fadeTo);
}

template <typename T, bool faded>
void BandCascade::processChainsWith (float* samples, int numSamples, float fadeFrom, float fadeTo) noexcept
{
    auto* chains = chainsIn<T>();
    auto& chain = chains[current];
    const BandFade<T> fade (fadeFrom, fadeTo, numSamples);

    if (crossfade < 1.0f)
    {
        auto& previous = chains[1 - current];

        for (int i = 0; i < numSamples; ++i)
        {
            const T x = T (samples[i]);
            const T o = previous.process (x);
            const T c = chain.process (x);
            // The share grows before it is used and stops at 1, so a crossfade that ends inside
            // the block leaves the remaining samples to the new chain alone.
            crossfade = std::min (crossfade + crossfadeStep, 1.0f);
            samples[i] = static_cast<float> (fade.template mix<faded> (x, o + (c - o) * T (crossfade), i));
        }

        previous.flushDenormals();
        chain.flushDenormals();
        return;
    }

    if constexpr (std::is_same_v<T, float> && ! faded)
    {
        // Without a fade, float samples need neither conversion nor a dry copy, so the chain
        // filters them in place.
        chain.processBlock (samples, numSamples);
        chain.flushDenormals();
        return;
    }

    // Each section runs over the whole piece before the next; the dry input stays in samples.
    T wet[plainPieceSize];

    for (int start = 0; start < numSamples; start += plainPieceSize)
    {
        // A block of 150 samples runs as pieces of 64, 64 and 22.
        const int length = std::min (plainPieceSize, numSamples - start);
        float* piece = samples + start;

        for (int i = 0; i < length; ++i)
            wet[i] = T (piece[i]);

        chain.processBlock (wet, length);

        // The fade is indexed over the whole block, not the piece: the second piece starts at 64,
        // so the fade does not start over.
        for (int i = 0; i < length; ++i)
            piece[i] = static_cast<float> (fade.template mix<faded> (T (piece[i]), wet[i], start + i));
    }

    chain.flushDenormals();
}

template <typename T>
void BandCascade::processRampIn (float* samples, int numSamples, float fadeFrom, float fadeTo) noexcept
{
    // Returning before rampActive is cleared keeps the ramp for the next block that has samples.
    if (numSamples < 1)
        return;

    if (BandFade<T>::isWetOnly (fadeFrom, fadeTo))
        processRampWith<T, false> (samples, numSamples, fadeFrom, fadeTo);
    else
        processRampWith<T, true> (samples, numSamples, fadeFrom, fadeTo);

    // The last sample has reached the new design, so the next block can take the plain path with
    // the same history.
    rampActive = false;
}

template <typename T, bool faded>
void BandCascade::processRampWith (float* samples, int numSamples, float fadeFrom, float fadeTo) noexcept
{
    auto& chain = chainsIn<T>()[current];
    const auto* start = rampStartIn<T>();
    const BandFade<T> fade (fadeFrom, fadeTo, numSamples);
    // A ramp implies an unchanged type and slope, so the saved start holds a section for each of
    // these.
    const int32_t count = chain.count;

    for (int i = 0; i < numSamples; ++i)
    {
        // With 64 samples r goes from 1/64 to 1: the first sample has already left the old design,
        // and the last one uses the new.
        const T r = T (i + 1) / T (numSamples);
        const T x = T (samples[i]);
        T y = x;

        for (int32_t j = 0; j < count; ++j)
        {
            auto& s = chain.sections[j];
            // Only coefficients are taken from the saved start; the history is that of the live
            // section.
            const auto& s0 = start[j];
            const T b0 = s0.b0 + (s.b0 - s0.b0) * r;
            const T b1 = s0.b1 + (s.b1 - s0.b1) * r;
            const T b2 = s0.b2 + (s.b2 - s0.b2) * r;
            const T a1 = s0.a1 + (s.a1 - s0.a1) * r;
            const T a2 = s0.a2 + (s.a2 - s0.a2) * r;

            const T in = y;
            y = b0 * in + s.z1;
            // This is the transposed direct form II. z1 must be updated before z2, since it takes
            // in the old z2.
            s.z1 = b1 * in - a1 * y + s.z2;
            s.z2 = b2 * in - a2 * y;
        }

        samples[i] = static_cast<float> (fade.template mix<faded> (x, y, i));
    }

    // A decaying tail would otherwise sink into denormal numbers, which many processors handle far
    // more slowly.
    chain.flushDenormals();
}

void BandCascade::processRampFloat (float* samples, int numSamples, float fadeFrom, float fadeTo) noexcept
{
    processRampIn<float> (samples, numSamples, fadeFrom, fadeTo);
}

void BandCascade::processRampDouble (float* samples, int numSamples, float fadeFrom, float fadeTo) noexcept
{
    processRampIn<double> (samples, numSamples, fadeFrom, fadeTo);
}
} // namespace ravek::dsp
