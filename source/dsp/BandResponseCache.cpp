#include "dsp/BandResponseCache.h"

#include "dsp/BandCascade.h"
#include "dsp/BandFilterState.h"
#include "dsp/BandSection.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace ravek::dsp
{
namespace
{
constexpr double fallbackSampleRate = 44100.0;

/** One section normalised as the audio path normalises it (in the design's precision), held in
    double for the evaluation; `neutral` sections contribute a factor of 1. */
struct EvaluatedSection
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    bool neutral = true;
};

template <typename T>
EvaluatedSection evaluateDesign (const RawSection<T>& raw) noexcept
{
    EvaluatedSection e;

    // An a0 that is 0 or not finite (a Bell at gain factor 0 gives a0 = +inf) counts as a factor of
    // 1, and so does a design whose normalised coefficients are not finite.
    if (raw[3] == T (0) || ! std::isfinite (raw[3]))
        return e;

    // Divided in the design's own precision, as the audio path's sections are.
    const T n0 = raw[0] / raw[3], n1 = raw[1] / raw[3], n2 = raw[2] / raw[3];
    const T d1 = raw[4] / raw[3], d2 = raw[5] / raw[3];

    if (! (std::isfinite (n0) && std::isfinite (n1) && std::isfinite (n2) && std::isfinite (d1) && std::isfinite (d2)))
        return e;

    e.b0 = double (n0);
    e.b1 = double (n1);
    e.b2 = double (n2);
    e.a1 = double (d1);
    e.a2 = double (d2);
    e.neutral = false;
    return e;
}
} // namespace

bool BandResponseCache::update (const std::vector<double>& frequencies, int type, double freq, float gainDb, float q,
                                int slopeIndex, double sampleRate)
{
    if (magnitudesDb.size() != frequencies.size())
        return false;

    if (valid && type == lastType && freq == lastFreq && gainDb == lastGain && q == lastQ
        && slopeIndex == lastSlope && sampleRate == lastSampleRate)
        return false;

    // The designs take a rate that is not positive and finite as 44100 Hz; so does the evaluation.
    const double rate = (sampleRate > 0.0 && std::isfinite (sampleRate)) ? sampleRate : fallbackSampleRate;
    const bool inDouble = rate > BandCascade::doublePrecisionAbove;
    const int32_t count = bandSectionCount (type, slopeIndex);

    EvaluatedSection sections[SectionChain<double>::maxSections];

    for (int32_t i = 0; i < count; ++i)
        sections[i] = inDouble ? evaluateDesign (designBandSectionDouble (type, freq, gainDb, q, slopeIndex, i, rate))
                               : evaluateDesign (designBandSection (type, freq, gainDb, q, slopeIndex, i, rate));

    const double nyquist = 0.5 * rate;

    for (size_t k = 0; k < frequencies.size(); ++k)
    {
        const double f = frequencies[k] > 0.0 ? std::min (frequencies[k], nyquist) : 0.0;
        const double w = juce::MathConstants<double>::twoPi * f / rate;
        const double c1 = std::cos (w), s1 = std::sin (w);
        const double c2 = std::cos (2.0 * w), s2 = std::sin (2.0 * w);

        double power = 1.0;

        for (int32_t i = 0; i < count; ++i)
        {
            const auto& s = sections[i];

            if (s.neutral)
                continue;

            const double numRe = s.b0 + s.b1 * c1 + s.b2 * c2;
            const double numIm = s.b1 * s1 + s.b2 * s2;
            const double denRe = 1.0 + s.a1 * c1 + s.a2 * c2;
            const double denIm = s.a1 * s1 + s.a2 * s2;
            const double denominator = denRe * denRe + denIm * denIm;

            if (denominator > 0.0)
                power *= (numRe * numRe + numIm * numIm) / denominator;
        }

        // 10 log10 of the power is 20 log10 of the magnitude; NaN and 0 read as the floor.
        magnitudesDb[k] = power > 0.0 ? static_cast<float> (std::max (double (floorDb), 10.0 * std::log10 (power)))
                                      : floorDb;
    }

    lastType = type;
    lastFreq = freq;
    lastGain = gainDb;
    lastQ = q;
    lastSlope = slopeIndex;
    lastSampleRate = sampleRate;
    valid = true;
    return true;
}
} // namespace ravek::dsp
