/*
 * Measures the level in a band's frequency region and turns it into a dynamic gain. Each detector
 * filters its input through one section and follows the absolute value with separate attack and
 * release coefficients; getLevelDb reads that envelope in dB and targetGainDb maps a level to a
 * gain. prepare fixes the sample rate and precision that setTimes and design work from, so it
 * comes before them. processMany advances many detectors at once: it sorts them by precision,
 * packs them into 256-bit and then 128-bit lanes, writes the states back and leaves any remainder
 * to process.
 */
#include "dsp/DynamicDetector.h"

#include "dsp/BandSection.h"
#include "dsp/DetectorRegistersAvx2.h"
#include "dsp/StereoSectionsAvx2.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace ravek::dsp
{
namespace
{
// The shelf detectors use a second-order Butterworth-style pass section at Q 0.707, written with
// its reciprocal as it stands (a double design would otherwise carry the float 0.707's error).
constexpr double shelfDetectorInverseQ = 1.4144271;

/** The low-pass (on 1/K) or high-pass (on K) section at 1/Q = 1.4144271; a0 is 1. */
template <typename T>
RawSection<T> shelfDetectorSection (T k, bool highPass) noexcept
{
    // With K = 1 (a quarter of the sample rate) both forms have x = 1, v = 1 / 3.4144 = 0.2929, a1
    // = 0 and a2 = 0.1715. The high-pass gain at the Nyquist frequency is then 4v / (1 + a2) = 1.
    const T invQ = T (shelfDetectorInverseQ);
    const T x = highPass ? k : T (1) / k;
    const T xx = x * x;
    const T v = T (1) / (T (1) + x * invQ + xx);
    const T a1 = highPass ? T (2) * v * (xx - T (1)) : T (2) * v * (T (1) - xx);
    // The numerator is v times 1, -2, 1 for the high-pass, which sums to zero at DC, and v times
    // 1, 2, 1 for the low-pass, which cancels at the Nyquist frequency.
    return { v, highPass ? T (-2) * v : T (2) * v, v, T (1), a1, v * (T (1) - x * invQ + xx) };
}

template <typename T>
void designSection (BandFilterState<T>& section, int32_t type, double sampleRate, double f, float q)
{
    // A low shelf is detected through a low-pass and a high shelf through a high-pass, so the
    // detector hears the side that the shelf moves; both ignore q. Every other type uses a
    // band-pass around f.
    switch (type)
    {
        case BandType::lowShelf:  section.setCoefficients (shelfDetectorSection (passSectionK<T> (f, sampleRate), false)); break;
        case BandType::highShelf: section.setCoefficients (shelfDetectorSection (passSectionK<T> (f, sampleRate), true)); break;
        default:                  section.setCoefficients (juce::dsp::IIR::ArrayCoefficients<T>::makeBandPass (sampleRate, T (f), T (q))); break;
    }
}

float coefficientForMs (float ms, double sampleRate)
{
    // At least 0.01 ms; written so that a NaN time takes the shortest one too.
    const double t = ms > 0.01f ? (double) ms : 0.01;
    // One-pole smoothing: after t milliseconds the envelope has covered about 63 % of a step. For
    // 10 ms at 48000 Hz that is 480 samples, so the coefficient is 1 - exp (-1/480) = 0.00208.
    return (float) (1.0 - std::exp (-1.0 / (t * 0.001 * sampleRate)));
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
        // s1 is computed from the old s2, so these three lines must keep their order. The SIMD
        // versions repeat this arithmetic term by term, so a change here has to be made there too.
        const T y = c0 * x + s1;
        s1 = c1 * x - d1 * y + s2;
        s2 = c2 * x - d2 * y;

        const float level = std::abs ((float) y);
        // With envelope 0.2, level 1.0 and attack 0.1 the envelope moves to 0.28. A level equal to
        // the envelope changes nothing, whichever coefficient is taken.
        envelope += (level - envelope) * (level > envelope ? attack : release);
    }

    section.z1 = s1;
    section.z2 = s2;
    // Done once per block rather than per sample; unpackLanes does the same for the lane versions.
    // The envelope is not flushed here but in getLevelDb.
    section.flushDenormals();
    return envelope;
}
} // namespace

void DynamicDetector::prepare (double newSampleRate) noexcept
{
    // The comparison is false for NaN, so a NaN rate also becomes 44100 Hz.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    // 48000 Hz stays in single precision; 88200 Hz runs in double.
    useDouble = sampleRate > 50000.0;
    reset();
    // Forget the times so that the coefficients follow the new rate.
    lastAttackMs = lastReleaseMs = -1.0f;
    // Default times, in force until the caller sets others.
    setTimes (10.0f, 120.0f);
    // The design key does not include the sample rate, and the precision may have changed to a
    // section that was never designed, so the next design call must not be skipped.
    designed = false;
}

// Clears the signal history of both precisions but keeps coefficients, times and the design key,
// so processing can go on without a new design.
void DynamicDetector::reset() noexcept
{
    sectionFloat.reset();
    sectionDouble.reset();
    envelope = 0.0f;
}

void DynamicDetector::setTimes (float attackMs, float releaseMs) noexcept
{
    // Saves two exponentials when nothing changed. A NaN time never equals itself, so it is
    // recomputed on each call.
    if (attackMs == lastAttackMs && releaseMs == lastReleaseMs)
        return;

    attackCoeff = coefficientForMs (attackMs, sampleRate);
    releaseCoeff = coefficientForMs (releaseMs, sampleRate);
    lastAttackMs = attackMs;
    lastReleaseMs = releaseMs;
}

void DynamicDetector::design (int32_t type, float freq, float q) noexcept
{
    // The key holds the caller's values before clamping, so two frequencies that clamp to the same
    // limit still cause a redesign.
    if (designed && type == lastType && (double) freq == lastFreq && q == lastQ)
        return;

    // Narrower than the Q range of the bands themselves: a band at Q 40 is detected at Q 8.
    const auto clampedQ = std::clamp (q, 0.5f, 8.0f);
    // At 48000 Hz the range is 10 to 22800 Hz, which keeps the tangent in passSectionK clear of
    // its pole at half the sample rate. A NaN frequency fails both comparisons and ends at the
    // upper limit.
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

#if defined(__SSE2__)
namespace
{
// Decided once, before any audio runs (a function-local static would take a guard on first use).
const bool wideDetectors = avx2::isAvailable();

/** Lanes of detectors in SSE registers: four in single precision, two in double (the envelope
    always in single precision, as runBlock keeps it). */
template <typename T>
struct DetectorLanes;

template <>
struct DetectorLanes<float>
{
    using V = __m128;
    static constexpr int width = 4;
    static V load (const float* p) noexcept { return _mm_load_ps (p); }
    static void store (float* p, V v) noexcept { _mm_store_ps (p, v); }
    static V add (V a, V b) noexcept { return _mm_add_ps (a, b); }
    static V sub (V a, V b) noexcept { return _mm_sub_ps (a, b); }
    static V mul (V a, V b) noexcept { return _mm_mul_ps (a, b); }
    static V fromInput (const float* p) noexcept { return _mm_load_ps (p); }
    static __m128 toFloat (V v) noexcept { return v; }
    static BandFilterState<float>& section (DynamicDetector& d) noexcept { return d.sectionFloat; }
};

// Only two filter lanes exist here, but the envelope register still has four floats. toFloat sets
// the upper two to zero, and packLanes zeroes their envelope and times, so they stay at 0.
template <>
struct DetectorLanes<double>
{
    using V = __m128d;
    static constexpr int width = 2;
    static V load (const double* p) noexcept { return _mm_load_pd (p); }
    static void store (double* p, V v) noexcept { _mm_store_pd (p, v); }
    static V add (V a, V b) noexcept { return _mm_add_pd (a, b); }
    static V sub (V a, V b) noexcept { return _mm_sub_pd (a, b); }
    static V mul (V a, V b) noexcept { return _mm_mul_pd (a, b); }
    // Loads 64 bits, which is exactly the two floats of this sample's lanes, and widens them; the
    // two padding floats of the stride are not read.
    static V fromInput (const float* p) noexcept { return _mm_cvtps_pd (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p)))); }
    static __m128 toFloat (V v) noexcept { return _mm_cvtpd_ps (v); }
    static BandFilterState<double>& section (DynamicDetector& d) noexcept { return d.sectionDouble; }
};

/** One register of detectors: coefficients, states, envelope times, and its input interleaved. */
template <typename T>
struct alignas (16) DetectorGroup
{
    static constexpr int width = DetectorLanes<T>::width;
    alignas (16) T c0[width], c1[width], c2[width], d1[width], d2[width], z1[width], z2[width];
    alignas (16) float envelope[4], attack[4], release[4];
    // Room for 32 samples at a stride of 4 in either precision, which is why processMany keeps
    // longer blocks out of the lanes.
    alignas (16) float input[4 * 32];
    DynamicDetector* detectors[width];
};

/** Loads width detectors into a register group (DetectorGroup or the AVX2 DetectorLanes). */
template <typename T, int width, int inputStride, typename Group>
void packLanes (Group& g, DynamicDetector* const* d, const float* const* in, int numSamples, bool withInput = true) noexcept
{
    using L = DetectorLanes<T>;
    // Compares the pointers, not the samples: two buffers with equal contents still count as
    // different inputs.
    bool sameInput = true;

    for (int k = 0; k < width; ++k)
    {
        const auto& s = L::section (*d[k]);
        g.c0[k] = s.b0; g.c1[k] = s.b1; g.c2[k] = s.b2; g.d1[k] = s.a1; g.d2[k] = s.a2;
        g.z1[k] = s.z1; g.z2[k] = s.z2;
        g.envelope[k] = d[k]->envelope;
        g.attack[k] = d[k]->attackCoeff;
        g.release[k] = d[k]->releaseCoeff;
        sameInput = sameInput && in[k] == in[0];
    }

    // Fills the lanes that have no detector, as with two doubles at a stride of four, so that the
    // envelope arithmetic never works on uninitialised floats.
    for (int k = width; k < inputStride; ++k)
        g.envelope[k] = g.attack[k] = g.release[k] = 0.0f;

    if (! withInput)
        return;

    // Interleave the inputs: sample i of lane k at input[stride i + k]. Bands of one placement
    // share one input, which is simply repeated.
    if (sameInput)
    {
        for (int i = 0; i < numSamples; ++i)
            for (int k = 0; k < inputStride; ++k)
                g.input[inputStride * i + k] = in[0][i];
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            for (int k = 0; k < inputStride; ++k)
                g.input[inputStride * i + k] = k < width ? in[k][i] : 0.0f;
    }
}

template <typename T, int width, typename Group>
void unpackLanes (const Group& g, DynamicDetector* const* d) noexcept
{
    using L = DetectorLanes<T>;

    for (int k = 0; k < width; ++k)
    {
        auto& s = L::section (*d[k]);
        s.z1 = g.z1[k];
        s.z2 = g.z2[k];
        // Same end-of-block step as in runBlock, so a detector carries on identically whichever
        // path ran it.
        s.flushDenormals();
        d[k]->envelope = g.envelope[k];
    }
}

template <typename T>
void packGroup (DetectorGroup<T>& g, DynamicDetector* const* d, const float* const* in, int numSamples) noexcept
{
    // Remembered so that unpackGroup writes the states back to the detectors they came from.
    for (int k = 0; k < DetectorLanes<T>::width; ++k)
        g.detectors[k] = d[k];

    packLanes<T, DetectorLanes<T>::width, 4> (g, d, in, numSamples);
}

template <typename T>
void unpackGroup (DetectorGroup<T>& g) noexcept
{
    unpackLanes<T, DetectorLanes<T>::width> (g, g.detectors);
}

/** The detectors that fill whole 256-bit registers, when AVX2 runs here; returns how many ran. */
template <typename T>
int runWideDetectors (DynamicDetector* const* d, const float* const* in, int count, int numSamples) noexcept
{
    using Wide = avx2::DetectorRegister<T>;
    constexpr int width = Wide::width;
    constexpr int maxRegisters = 24 / width;
    // Only full registers are run: of 20 single-precision detectors, two registers take 16 and the
    // other 4 are left to the caller's 128-bit lanes.
    const int numRegisters = std::min (count / width, maxRegisters);

    if (! wideDetectors || numRegisters == 0)
        return 0;

    // Bands of one placement share one input: the lanes then take it straight from there.
    bool shared = true;

    // Looks only at the detectors that fill registers; a different input among the leftover ones
    // does not matter here.
    for (int k = 1; k < numRegisters * width; ++k)
        shared = shared && in[k] == in[0];

    Wide registers[maxRegisters];

    // With a shared input the interleaving is skipped, since the kernel then reads in[0] directly.
    for (int g = 0; g < numRegisters; ++g)
        packLanes<T, width, width> (registers[g], d + g * width, in + g * width, numSamples, ! shared);

    avx2::runDetectorRegisters (registers, numRegisters, numSamples, shared ? in[0] : nullptr);

    for (int g = 0; g < numRegisters; ++g)
        unpackLanes<T, width> (registers[g], d + g * width);

    return numRegisters * width;
}

/** numGroups registers of detectors run side by side, so that their recursions overlap; each lane
    does exactly what runBlock does for its detector. */
template <typename T, int numGroups>
void runGroups (DetectorGroup<T>* groups, int numSamples) noexcept
{
    using L = DetectorLanes<T>;
    using V = typename L::V;
    const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    V s1[numGroups], s2[numGroups];
    __m128 e[numGroups];

    for (int g = 0; g < numGroups; ++g)
    {
        s1[g] = L::load (groups[g].z1);
        s2[g] = L::load (groups[g].z2);
        e[g] = _mm_load_ps (groups[g].envelope);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        for (int g = 0; g < numGroups; ++g)
        {
            const auto& gr = groups[g];
            // The stride is 4 floats in both precisions, matching how packGroup interleaves.
            const V x = L::fromInput (gr.input + 4 * i);
            const V y = L::add (L::mul (L::load (gr.c0), x), s1[g]);
            s1[g] = L::add (L::sub (L::mul (L::load (gr.c1), x), L::mul (L::load (gr.d1), y)), s2[g]);
            s2[g] = L::sub (L::mul (L::load (gr.c2), x), L::mul (L::load (gr.d2), y));

            const __m128 level = _mm_and_ps (L::toFloat (y), absMask);
            // All ones where the level is above the envelope; the next line uses it to pick attack
            // or release for each lane without a branch.
            const __m128 rising = _mm_cmpgt_ps (level, e[g]);
            const __m128 k = _mm_or_ps (_mm_and_ps (rising, _mm_load_ps (gr.attack)), _mm_andnot_ps (rising, _mm_load_ps (gr.release)));
            e[g] = _mm_add_ps (e[g], _mm_mul_ps (_mm_sub_ps (level, e[g]), k));
        }
    }

    for (int g = 0; g < numGroups; ++g)
    {
        L::store (groups[g].z1, s1[g]);
        L::store (groups[g].z2, s2[g]);
        _mm_store_ps (groups[g].envelope, e[g]);
    }
}

template <typename T>
void runDetectors (DynamicDetector* const* d, const float* const* in, int count, int numSamples) noexcept
{
    // The wide run takes detectors from the front, so moving both pointers on by the same number
    // keeps each detector paired with its input.
    const int wide = runWideDetectors<T> (d, in, count, numSamples);
    d += wide;
    in += wide;
    count -= wide;

    constexpr int width = DetectorLanes<T>::width;
    constexpr int maxGroups = 24 / width;
    DetectorGroup<T> groups[maxGroups];
    const int numGroups = std::min (count / width, maxGroups);

    for (int g = 0; g < numGroups; ++g)
        packGroup (groups[g], d + g * width, in + g * width, numSamples);

    int g = 0;

    // Batches of three first, then the one or two left over: five groups run as 3 + 2.
    for (; g + 3 <= numGroups; g += 3)
        runGroups<T, 3> (groups + g, numSamples);

    if (numGroups - g == 2)
        runGroups<T, 2> (groups + g, numSamples);
    else if (numGroups - g == 1)
        runGroups<T, 1> (groups + g, numSamples);

    for (g = 0; g < numGroups; ++g)
        unpackGroup (groups[g]);

    // At most width - 1 detectors are left, because processMany passes no more than 24 of each
    // precision. They run one by one.
    for (int k = numGroups * width; k < count; ++k)
        d[k]->process (in[k], numSamples);
}
} // namespace
#endif

// Each detector may appear only once per call: the lanes load its state at the start and store it
// at the end, so a second entry would overwrite the first one's result.
void DynamicDetector::processMany (DynamicDetector* const* detectors, const float* const* inputs, int count, int numSamples) noexcept
{
    if (numSamples < 1)
        return;

#if defined(__SSE2__)
    // Sorted by precision (the engine's detectors all share one), then run in SIMD lanes; the
    // lanes take up to one sub-block.
    DynamicDetector* sorted[2][24];
    const float* sortedInputs[2][24];
    int counts[2] = { 0, 0 };

    for (int i = 0; i < count; ++i)
    {
        const int kind = detectors[i]->useDouble ? 1 : 0;

        // When the list is full or the block is too long for the lane buffers, the detector runs
        // on its own at once. Detectors share no state, so the order in which they run does not
        // affect the results.
        if (counts[kind] == 24 || numSamples > 32)
        {
            detectors[i]->process (inputs[i], numSamples);
            continue;
        }

        sorted[kind][counts[kind]] = detectors[i];
        sortedInputs[kind][counts[kind]++] = inputs[i];
    }

    runDetectors<float> (sorted[0], sortedInputs[0], counts[0], numSamples);
    runDetectors<double> (sorted[1], sortedInputs[1], counts[1], numSamples);
#else
    for (int i = 0; i < count; ++i)
        detectors[i]->process (inputs[i], numSamples);
#endif
}

float DynamicDetector::getLevelDb() noexcept
{
    // Not a plain getter: an envelope too small to matter is set to 0, which keeps denormals out
    // of the next block. The negated test also catches NaN, so a bad input block does not stay in
    // the envelope for good.
    if (! (envelope * envelope > (float) stateFlushThreshold))
    {
        envelope = 0.0f;
        return floorDb;
    }

    // The squared test above lets a negative envelope through, and log10 of it would be NaN.
    if (envelope <= 0.0f)
        return floorDb;

    // An envelope of 0.5 reads as -6.02 dB.
    return std::max (20.0f * std::log10 (envelope), floorDb);
}

float DynamicDetector::targetGainDb (float levelDb, float thresholdDb, float rangeDb) noexcept
{
    // A NaN level makes this NaN too, and the negated comparison below then returns no gain.
    const auto over = levelDb - thresholdDb;

    // At or below the threshold, or with a threshold or range that is not finite: no gain.
    if (! (over > 0.0f) || ! std::isfinite (thresholdDb) || ! std::isfinite (rangeDb))
        return 0.0f;

    // The gain grows by half a decibel per decibel over the threshold until it reaches the range.
    // With a threshold of -24 dB and a range of -4 dB, a level of -20 dB gives -2 dB, while -12 dB
    // would give 6 and is held to -4 dB.
    const auto magnitude = std::min (std::abs (rangeDb), 0.5f * over);
    return rangeDb >= 0.0f ? magnitude : -magnitude;
}
} // namespace ravek::dsp
