#include "dsp/DynamicDetector.h"

#include "dsp/BandSection.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace ravek::dsp
{
namespace
{
// The shelf detectors use a second-order Butterworth-style pass section at Q 0.707.
constexpr float shelfDetectorQ = 0.707f;

template <typename T>
void designSection (BandFilterState<T>& section, int32_t type, double sampleRate, double f, float q)
{
    switch (type)
    {
        case BandType::lowShelf:  section.setCoefficients (makeLowPassSection (passSectionK<T> (f, sampleRate), T (shelfDetectorQ))); break;
        case BandType::highShelf: section.setCoefficients (makeHighPassSection (passSectionK<T> (f, sampleRate), T (shelfDetectorQ))); break;
        default:                  section.setCoefficients (juce::dsp::IIR::ArrayCoefficients<T>::makeBandPass (sampleRate, T (f), T (q))); break;
    }
}

float coefficientForMs (float ms, double sampleRate)
{
    return (float) (1.0 - std::exp (-1.0 / ((double) std::max (ms, 0.01f) * 0.001 * sampleRate)));
}

template <typename T>
float runBlock (BandFilterState<T>& section, float envelope, float attack, float release,
                const float* block, int numSamples) noexcept
{
    const T c0 = section.b0, c1 = section.b1, c2 = section.b2, d1 = section.a1, d2 = section.a2;
    T s1 = section.z1, s2 = section.z2;

    for (int i = 0; i < numSamples; ++i)
    {
        const T x = T (block[i]);
        const T y = c0 * x + s1;
        s1 = c1 * x - d1 * y + s2;
        s2 = c2 * x - d2 * y;

        const float level = std::abs ((float) y);
        envelope += (level - envelope) * (level > envelope ? attack : release);
    }

    section.z1 = s1;
    section.z2 = s2;
    section.flushDenormals();
    return envelope;
}
} // namespace

void DynamicDetector::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    useDouble = sampleRate > 50000.0;
    reset();
    // Forget the times so that the coefficients follow the new rate.
    lastAttackMs = lastReleaseMs = -1.0f;
    setTimes (10.0f, 120.0f);
    designed = false;
}

void DynamicDetector::reset() noexcept
{
    sectionFloat.reset();
    sectionDouble.reset();
    envelope = 0.0f;
}

void DynamicDetector::setTimes (float attackMs, float releaseMs) noexcept
{
    if (attackMs == lastAttackMs && releaseMs == lastReleaseMs)
        return;

    attackCoeff = coefficientForMs (attackMs, sampleRate);
    releaseCoeff = coefficientForMs (releaseMs, sampleRate);
    lastAttackMs = attackMs;
    lastReleaseMs = releaseMs;
}

void DynamicDetector::design (int32_t type, float freq, float q) noexcept
{
    if (designed && type == lastType && (double) freq == lastFreq && q == lastQ)
        return;

    const auto clampedQ = std::clamp (q, 0.5f, 8.0f);
    const auto f = freq < 10.0f ? 10.0 : std::min (0.475 * sampleRate, (double) freq);

    if (useDouble)
        designSection (sectionDouble, type, sampleRate, f, clampedQ);
    else
        designSection (sectionFloat, type, sampleRate, f, clampedQ);

    lastType = type;
    lastFreq = (double) freq;
    lastQ = q;
    designed = true;
}

void DynamicDetector::process (const float* block, int numSamples) noexcept
{
    envelope = useDouble ? runBlock (sectionDouble, envelope, attackCoeff, releaseCoeff, block, numSamples)
                         : runBlock (sectionFloat, envelope, attackCoeff, releaseCoeff, block, numSamples);
}

float DynamicDetector::getLevelDb() noexcept
{
    if (! (envelope * envelope > (float) stateFlushThreshold))
    {
        envelope = 0.0f;
        return floorDb;
    }

    if (envelope <= 0.0f)
        return floorDb;

    return std::max (20.0f * std::log10 (envelope), floorDb);
}

float DynamicDetector::targetGainDb (float levelDb, float thresholdDb, float rangeDb) noexcept
{
    const auto over = levelDb - thresholdDb;

    if (! (over > 0.0f))
        return 0.0f;

    const auto magnitude = std::min (std::abs (rangeDb), 0.5f * over);
    return rangeDb >= 0.0f ? magnitude : -magnitude;
}
} // namespace ravek::dsp
