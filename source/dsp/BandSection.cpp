/*
 * Computes the raw coefficients (b0, b1, b2, a0, a1, a2) of one second-order section from a band's
 * settings, in float or double. High and low passes are built here as Butterworth series, one
 * section per index; shelves, bell and notch are single sections that normally come from JUCE's
 * makers. Local copies of the shelf and peak formulas serve callers that keep an angle cache, and
 * designs the makers' checks would reject. Nothing is divided by a0 here: the audio sections and
 * the response evaluation do that themselves. No state is held apart from the cache a caller
 * passes in.
 */
#include "dsp/BandSection.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ravek::dsp
{
namespace
{
// BandResponseCache.cpp has its own constant of the same value. The two must stay equal, or the
// drawn curve would be evaluated at another rate than the one designed for.
constexpr double fallbackSampleRate = 44100.0;

double usableSampleRate (double sampleRate) noexcept
{
    // The first comparison is false for NaN, zero and negative rates; isfinite then catches
    // +infinity.
    return (sampleRate > 0.0 && std::isfinite (sampleRate)) ? sampleRate : fallbackSampleRate;
}
} // namespace

int32_t slopeSectionCount (int slopeIndex) noexcept
{
    // A second-order section adds 12 dB per octave, so these give 12, 24, 48, 72 and 96. An entry
    // above SectionChain::maxSections (8) would overrun the fixed section array in
    // BandResponseCache::update.
    static constexpr int32_t counts[numSlopes] = { 1, 2, 4, 6, 8 };
    return counts[std::clamp (slopeIndex, 0, numSlopes - 1)];
}

int32_t bandSectionCount (int type, int slopeIndex) noexcept
{
    return (type == BandType::highPass || type == BandType::lowPass) ? slopeSectionCount (slopeIndex) : 1;
}

float butterworthSectionQ (int sectionCount, int sectionIndex) noexcept
{
    const int m = std::max (sectionCount, 1);
    const int d = std::clamp (sectionIndex, 0, m - 1);
    // Pole angles of a Butterworth filter of order 2m. One section gives 1 / (2 cos 45°) = 0.707;
    // two give 0.541 and 1.307, so the sharpest section is the last. Clamping d keeps the angle
    // below 90 degrees and the cosine above 0.
    return static_cast<float> (1.0 / (2.0 * std::cos ((2.0 * d + 1.0) * juce::MathConstants<double>::pi / (4.0 * m))));
}

// Expects a rate that has been through usableSampleRate, because the upper limit is a share of it.
double clampBandFrequency (double freq, double sampleRate) noexcept
{
    if (freq < minBandFrequency)
        return minBandFrequency;

    // Written so that a NaN frequency falls to the upper limit.
    const double upper = maxBandFrequencyShare * sampleRate;
    return freq < upper ? freq : upper;
}

float clampBandQ (float q) noexcept
{
    // A NaN Q stays NaN; the design then has a non-finite a0 and becomes the all-zero section.
    return q < minBandQ ? minBandQ : (q > maxBandQ ? maxBandQ : q);
}

template <typename T>
T passSectionK (double freq, double sampleRate) noexcept
{
    // The bilinear transform's prewarped frequency, which puts the cutoff exactly at freq. It is 1
    // at a quarter of the sample rate and grows without bound toward half of it.
    return std::tan (juce::MathConstants<T>::pi * static_cast<T> (freq) / static_cast<T> (sampleRate));
}

template <typename T>
RawSection<T> makeHighPassSection (T k, T q) noexcept
{
    // The numerator v(1, -2, 1) has a double zero at 0 Hz. With k = 1 and q = 0.707, v is 0.293,
    // a1 is 0 and a2 is 0.172, so the gain at half the sample rate is 4 x 0.293 / 1.172 = 1.
    const T kk = k * k;
    const T v = T (1) / (T (1) + k / q + kk);
    return { v, T (-2) * v, v, T (1), T (2) * v * (kk - T (1)), v * (T (1) - k / q + kk) };
}

template <typename T>
RawSection<T> makeLowPassSection (T k, T q) noexcept
{
    // Works with 1 / k, so k must not be 0. The numerator's double zero now lies at half the
    // sample rate, and the gain at 0 Hz is 1.
    const T l = T (1) / k;
    const T ll = l * l;
    const T v = T (1) / (T (1) + l / q + ll);
    return { v, T (2) * v, v, T (1), T (2) * v * (T (1) - ll), v * (T (1) - l / q + ll) };
}

/** True where JUCE's makers' debug checks object to a design the band still needs: a gain factor of
    0 (or NaN) gives the peak an a0 of +inf, a Q that is not above 0 (NaN) gives NaN. Either way there
    is no usable denominator, so the section becomes the all-zero section and the response model
    counts it as 1. Such designs are made here, so that JUCE is only asked for designs it accepts. */
template <typename T>
bool makersObjectTo (int type, T q, T gainFactor) noexcept
{
    const auto isShelfOrNotch = type == BandType::lowShelf || type == BandType::highShelf || type == BandType::notch;
    // The comparisons are negated so that NaN counts as an objection. Shelves skip the gain test
    // because they multiply by A and do not divide by it; the notch has no gain.
    return ! (q > T (0)) || (! isShelfOrNotch && ! (gainFactor > T (0)));
}

/** The notch's design for a Q the maker objects to: no usable denominator (NaN). */
template <typename T>
RawSection<T> unusableNotchDesign() noexcept
{
    // The NaN sits in the a0 slot, which setCoefficients and evaluateDesign test before they
    // divide.
    return { T (0), T (0), T (0), std::numeric_limits<T>::quiet_NaN(), T (0), T (0) };
}

// The gain terms below are written as juce_IIRFilter.cpp writes them (integer literals promoted to
// T, left-to-right evaluation); changing a single operation would change the coefficients.
template <typename T>
RawSection<T> makePeakSection (T sinOmega, T cosOmega, T q, T gainFactor) noexcept
{
    // The square root is split between numerator and denominator, so the centre gain is A x A: +6
    // dB is a factor of 1.995 and A = 1.412. Zero must stay the first argument: jmax then returns
    // 0 for a NaN root.
    const T A = juce::jmax (static_cast<T> (0.0), std::sqrt (gainFactor));
    const T alpha = sinOmega / (q * 2);
    const T c2 = -2 * cosOmega;
    const T alphaTimesA = alpha * A;
    const T alphaOverA = alpha / A;
    return { 1 + alphaTimesA, c2, 1 - alphaTimesA, 1 + alphaOverA, c2, 1 - alphaOverA };
}

/** The terms both shelf makers start from. */
template <typename T>
struct ShelfTerms
{
    ShelfTerms (T sinOmega, T cosOmega, T q, T gainFactor) noexcept
        : A (juce::jmax (static_cast<T> (0.0), std::sqrt (gainFactor))),
          aminus1 (A - 1),
          aplus1 (A + 1),
          beta (sinOmega * std::sqrt (A) / q),
          aminus1TimesCoso (aminus1 * cosOmega)
    {
    }

    // Members are initialised in this order whatever the constructor's list says, so A must come
    // first and aminus1 before aminus1TimesCoso.
    const T A, aminus1, aplus1, beta, aminus1TimesCoso;
};

template <typename T>
RawSection<T> makeLowShelfSection (T sinOmega, T cosOmega, T q, T gainFactor) noexcept
{
    const ShelfTerms<T> t (sinOmega, cosOmega, q, gainFactor);
    // The coefficient sums give a gain of A x A at 0 Hz and 1 at half the sample rate. At A = 1
    // numerator and denominator are equal.
    return { t.A * (t.aplus1 - t.aminus1TimesCoso + t.beta), t.A * 2 * (t.aminus1 - t.aplus1 * cosOmega),
             t.A * (t.aplus1 - t.aminus1TimesCoso - t.beta), t.aplus1 + t.aminus1TimesCoso + t.beta,
             -2 * (t.aminus1 + t.aplus1 * cosOmega), t.aplus1 + t.aminus1TimesCoso - t.beta };
}

template <typename T>
RawSection<T> makeHighShelfSection (T sinOmega, T cosOmega, T q, T gainFactor) noexcept
{
    const ShelfTerms<T> t (sinOmega, cosOmega, q, gainFactor);
    // The low shelf mirrored in frequency: the sign of cosOmega flips, and so do the signs of b1
    // and a1.
    return { t.A * (t.aplus1 + t.aminus1TimesCoso + t.beta), t.A * -2 * (t.aminus1 + t.aplus1 * cosOmega),
             t.A * (t.aplus1 + t.aminus1TimesCoso - t.beta), t.aplus1 - t.aminus1TimesCoso + t.beta,
             2 * (t.aminus1 - t.aplus1 * cosOmega), t.aplus1 - t.aminus1TimesCoso - t.beta };
}

template <typename T>
RawSection<T> designBandSectionIn (int type, double freq, float gainDb, float q, int slopeIndex,
                                   int sectionIndex, double sampleRate, DesignAngleCache<T>& cache) noexcept
{
    if (type != BandType::lowShelf && type != BandType::highShelf && type != BandType::bell)
        return designBandSectionIn<T> (type, freq, gainDb, q, slopeIndex, sectionIndex, sampleRate);

    const double rate = usableSampleRate (sampleRate);
    const T fT = static_cast<T> (clampBandFrequency (freq, rate));

    // The key is the clamped frequency in T, so requests that clamp or round to the same value
    // share an entry. Gain and Q are not in the key because only the sine and cosine are stored; a
    // moving gain therefore costs no new trigonometry.
    if (! (cache.valid && cache.frequency == fT && cache.sampleRate == rate))
    {
        // The makers' angle, with the 2 Hz floor they apply.
        const T omega = (2 * juce::MathConstants<T>::pi * juce::jmax (fT, static_cast<T> (2.0))) / static_cast<T> (rate);
        cache.sinOmega = std::sin (omega);
        cache.cosOmega = std::cos (omega);
        cache.frequency = fT;
        cache.sampleRate = rate;
        cache.valid = true;
    }

    const T qT = static_cast<T> (clampBandQ (q));
    // At or below the floor the factor is exactly 0, which turns a bell into an unusable design
    // and a shelf into zero gain on its shelf side.
    const T gainFactor = gainDb <= gainFloorDb ? T (0) : std::pow (T (10), static_cast<T> (gainDb) * T (0.05));

    switch (type)
    {
        case BandType::lowShelf:  return makeLowShelfSection (cache.sinOmega, cache.cosOmega, qT, gainFactor);
        case BandType::highShelf: return makeHighShelfSection (cache.sinOmega, cache.cosOmega, qT, gainFactor);
        default:                  return makePeakSection (cache.sinOmega, cache.cosOmega, qT, gainFactor);
    }
}

template <typename T>
RawSection<T> designBandSectionIn (int type, double freq, float gainDb, float q, int slopeIndex,
                                   int sectionIndex, double sampleRate) noexcept
{
    const double rate = usableSampleRate (sampleRate);
    const double f = clampBandFrequency (freq, rate);

    if (type == BandType::highPass || type == BandType::lowPass)
    {
        const int m = slopeSectionCount (slopeIndex);
        // Gain and the band's own Q play no part in the pass types. The section Q is rounded to
        // float even for double designs.
        const T sectionQ = static_cast<T> (butterworthSectionQ (m, sectionIndex));
        const T k = passSectionK<T> (f, rate);
        return type == BandType::highPass ? makeHighPassSection (k, sectionQ) : makeLowPassSection (k, sectionQ);
    }

    using Makers = juce::dsp::IIR::ArrayCoefficients<T>;
    const T fT = static_cast<T> (f);
    const T qT = static_cast<T> (clampBandQ (q));
    const T gainFactor = gainDb <= gainFloorDb ? T (0) : std::pow (T (10), static_cast<T> (gainDb) * T (0.05));

    if (makersObjectTo (type, qT, gainFactor))
    {
        // The notch has to return here: the caching overload passes it straight back to this one,
        // and the two would call each other without end.
        if (type == BandType::notch)
            return unusableNotchDesign<T>();

        // The makers' own formulas, which the angle-caching designs share, bit for bit.
        DesignAngleCache<T> angle;
        return designBandSectionIn<T> (type, freq, gainDb, q, slopeIndex, sectionIndex, sampleRate, angle);
    }

    switch (type)
    {
        case BandType::lowShelf:  return Makers::makeLowShelf (rate, fT, qT, gainFactor);
        case BandType::highShelf: return Makers::makeHighShelf (rate, fT, qT, gainFactor);
        case BandType::notch:     return Makers::makeNotch (rate, fT, qT);
        default:                  return Makers::makePeakFilter (rate, fT, qT, gainFactor);
    }
}

RawSection<float> designBandSection (int type, double freq, float gainDb, float q, int slopeIndex,
                                     int sectionIndex, double sampleRate) noexcept
{
    return designBandSectionIn<float> (type, freq, gainDb, q, slopeIndex, sectionIndex, sampleRate);
}

// For low frequencies at high rates, a1 lies close to -2 and a2 close to 1, where float keeps too
// few digits of the small differences that set the response.
RawSection<double> designBandSectionDouble (int type, double freq, float gainDb, float q, int slopeIndex,
                                            int sectionIndex, double sampleRate) noexcept
{
    return designBandSectionIn<double> (type, freq, gainDb, q, slopeIndex, sectionIndex, sampleRate);
}

template <typename T>
bool hasPoleOnOrOutsideUnitCircle (T a1, T a2) noexcept
{
    // The stability triangle for coefficients already divided by a0. For example a1 = -1.5, a2 =
    // 0.5 has a pole at exactly 1 and returns true. An a2 of -1 or less is caught by the second
    // test, as 1 + a2 is then not positive. Non-finite input returns false, so false alone does
    // not prove a usable section.
    return std::isfinite (a1) && std::isfinite (a2) && (a2 >= T (1) || std::abs (a1) >= T (1) + a2);
}

// The template bodies exist only in this source file, so other sources can link only to the
// instantiations listed here. A changed signature or a further precision needs its line here too.
template float passSectionK<float> (double, double) noexcept;
template double passSectionK<double> (double, double) noexcept;
template RawSection<float> makeHighPassSection<float> (float, float) noexcept;
template RawSection<double> makeHighPassSection<double> (double, double) noexcept;
template RawSection<float> makeLowPassSection<float> (float, float) noexcept;
template RawSection<double> makeLowPassSection<double> (double, double) noexcept;
template RawSection<float> makePeakSection<float> (float, float, float, float) noexcept;
template RawSection<double> makePeakSection<double> (double, double, double, double) noexcept;
template RawSection<float> makeLowShelfSection<float> (float, float, float, float) noexcept;
template RawSection<double> makeLowShelfSection<double> (double, double, double, double) noexcept;
template RawSection<float> makeHighShelfSection<float> (float, float, float, float) noexcept;
template RawSection<double> makeHighShelfSection<double> (double, double, double, double) noexcept;
template RawSection<float> designBandSectionIn<float> (int, double, float, float, int, int, double, DesignAngleCache<float>&) noexcept;
template RawSection<double> designBandSectionIn<double> (int, double, float, float, int, int, double, DesignAngleCache<double>&) noexcept;
template RawSection<float> designBandSectionIn<float> (int, double, float, float, int, int, double) noexcept;
template RawSection<double> designBandSectionIn<double> (int, double, float, float, int, int, double) noexcept;
template bool hasPoleOnOrOutsideUnitCircle<float> (float, float) noexcept;
template bool hasPoleOnOrOutsideUnitCircle<double> (double, double) noexcept;
} // namespace ravek::dsp
