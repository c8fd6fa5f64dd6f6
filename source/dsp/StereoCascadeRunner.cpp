#include "dsp/StereoCascadeRunner.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>

#if defined(__GNUC__)
 #define SAREX_ALWAYS_INLINE inline __attribute__ ((always_inline))
#else
 #define SAREX_ALWAYS_INLINE inline
#endif

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace ravek::dsp
{
namespace
{
// Sections per software-pipelined group: enough independent recursions in flight to cover the
// latency of one (about 12 cycles a sample), few enough to keep the states in registers.
constexpr int groupSize = 4;

template <typename T>
const SectionChain<T>& currentChain (const BandCascade& c) noexcept
{
    if constexpr (std::is_same_v<T, float>)
        return c.floatChains[c.current];
    else
        return c.doubleChains[c.current];
}

template <typename T>
SectionChain<T>& currentChain (BandCascade& c) noexcept
{
    if constexpr (std::is_same_v<T, float>)
        return c.floatChains[c.current];
    else
        return c.doubleChains[c.current];
}

template <typename T>
const BandFilterState<T>* rampStart (const BandCascade& c) noexcept
{
    if constexpr (std::is_same_v<T, float>)
        return c.floatRampStart;
    else
        return c.doubleRampStart;
}

int32_t currentCount (const BandCascade& c) noexcept
{
    return c.useDouble ? c.doubleChains[c.current].count : c.floatChains[c.current].count;
}

bool runsAlone (const BandCascade& c) noexcept
{
    return c.skip || c.crossfade < 1.0f;
}

#if defined(__SSE2__)
/** Two lanes of T in one SSE register: floats in the low half of a __m128, doubles in a __m128d. */
template <typename T>
struct Lanes;

template <>
struct Lanes<float>
{
    using V = __m128;
    static V loadSlot (const float* p) noexcept { return _mm_load_ps (p); }
    static void storeSlot (float* p, V v) noexcept { _mm_store_ps (p, v); }
    static V load (const float* p) noexcept { return _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p))); }
    static void store (float* p, V v) noexcept { _mm_store_sd (reinterpret_cast<double*> (p), _mm_castps_pd (v)); }
    static V set1 (float x) noexcept { return _mm_set1_ps (x); }
    static V add (V a, V b) noexcept { return _mm_add_ps (a, b); }
    static V sub (V a, V b) noexcept { return _mm_sub_ps (a, b); }
    static V mul (V a, V b) noexcept { return _mm_mul_ps (a, b); }
    static V div (V a, V b) noexcept { return _mm_div_ps (a, b); }
    static V select (V mask, V a, V b) noexcept { return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b)); }
    static V mask (bool lane0, bool lane1) noexcept
    {
        return _mm_castsi128_ps (_mm_setr_epi32 (lane0 ? -1 : 0, lane1 ? -1 : 0, 0, 0));
    }
    static V roundToFloat (V v) noexcept { return v; }

    /** Writes lane 0's and lane 1's (z1, z2) to the two sections, each state set to 0 when its
        square is not above the flush threshold (BandFilterState::flushDenormals). */
    static void storeFlushedStates (const float* z1, const float* z2, BandFilterState<float>& s0, BandFilterState<float>& s1) noexcept
    {
        V t = _mm_unpacklo_ps (_mm_load_ps (z1), _mm_load_ps (z2)); // z1 z2 of lane 0, then of lane 1
        t = _mm_and_ps (t, _mm_cmpgt_ps (_mm_mul_ps (t, t), _mm_set1_ps ((float) stateFlushThreshold)));
        _mm_storel_pi (reinterpret_cast<__m64*> (&s0.z1), t);
        _mm_storeh_pi (reinterpret_cast<__m64*> (&s1.z1), t);
    }
};

template <>
struct Lanes<double>
{
    using V = __m128d;
    static V loadSlot (const double* p) noexcept { return _mm_load_pd (p); }
    static void storeSlot (double* p, V v) noexcept { _mm_store_pd (p, v); }
    static V load (const double* p) noexcept { return _mm_load_pd (p); }
    static void store (double* p, V v) noexcept { _mm_store_pd (p, v); }
    static V set1 (double x) noexcept { return _mm_set1_pd (x); }
    static V add (V a, V b) noexcept { return _mm_add_pd (a, b); }
    static V sub (V a, V b) noexcept { return _mm_sub_pd (a, b); }
    static V mul (V a, V b) noexcept { return _mm_mul_pd (a, b); }
    static V div (V a, V b) noexcept { return _mm_div_pd (a, b); }
    static V select (V mask, V a, V b) noexcept { return _mm_or_pd (_mm_and_pd (mask, a), _mm_andnot_pd (mask, b)); }
    static V mask (bool lane0, bool lane1) noexcept
    {
        return _mm_castsi128_pd (_mm_setr_epi32 (lane0 ? -1 : 0, lane0 ? -1 : 0, lane1 ? -1 : 0, lane1 ? -1 : 0));
    }
    // The double path hands each band's output on as float, as BandCascade::process does.
    static V roundToFloat (V v) noexcept { return _mm_cvtps_pd (_mm_cvtpd_ps (v)); }

    static void storeFlushedStates (const double* z1, const double* z2, BandFilterState<double>& s0, BandFilterState<double>& s1) noexcept
    {
        const V a = _mm_load_pd (z1), b = _mm_load_pd (z2);
        const V threshold = _mm_set1_pd (stateFlushThreshold);
        V t0 = _mm_unpacklo_pd (a, b), t1 = _mm_unpackhi_pd (a, b);
        t0 = _mm_and_pd (t0, _mm_cmpgt_pd (_mm_mul_pd (t0, t0), threshold));
        t1 = _mm_and_pd (t1, _mm_cmpgt_pd (_mm_mul_pd (t1, t1), threshold));
        _mm_storeu_pd (&s0.z1, t0);
        _mm_storeu_pd (&s1.z1, t1);
    }
};

// The state write-back stores z1 and z2 of a section together.
static_assert (offsetof (BandFilterState<float>, z2) == offsetof (BandFilterState<float>, z1) + sizeof (float));
static_assert (offsetof (BandFilterState<double>, z2) == offsetof (BandFilterState<double>, z1) + sizeof (double));
#endif
} // namespace

//==============================================================================
bool StereoCascadeRunner::canPair (const BandCascade& a, const BandCascade& b) noexcept
{
    return ! runsAlone (a) && ! runsAlone (b)
           && a.useDouble == b.useDouble
           && a.rampActive == b.rampActive
           && currentCount (a) == currentCount (b);
}

template <typename T>
StereoSection<T>* StereoCascadeRunner::packedSections() noexcept
{
    if constexpr (std::is_same_v<T, float>)
        return floatSections;
    else
        return doubleSections;
}

void StereoCascadeRunner::run (const Entry* lane0, int count0, const Entry* lane1, int count1,
                               float* channel0, float* channel1, int numSamples) noexcept
{
    if (numSamples < 1)
        return;

    int i0 = 0, i1 = 0;

    while (i0 < count0 && i1 < count1)
    {
#if defined(__SSE2__)
        int length = 0;
        const bool isDouble = lane0[i0].cascade->useDouble;

        while (i0 + length < count0 && i1 + length < count1
               && canPair (*lane0[i0 + length].cascade, *lane1[i1 + length].cascade)
               && lane0[i0 + length].cascade->useDouble == isDouble)
            ++length;

        if (length > 0)
        {
            if (isDouble)
                runPairs<double> (lane0 + i0, lane1 + i1, length, channel0, channel1, numSamples);
            else
                runPairs<float> (lane0 + i0, lane1 + i1, length, channel0, channel1, numSamples);

            i0 += length;
            i1 += length;
            continue;
        }
#endif

        // The heads do not pair: run whichever cannot pair at all (lane 0 first) on its own.
        const auto& e0 = lane0[i0];
        const auto& e1 = lane1[i1];

        if (runsAlone (*e1.cascade) && ! runsAlone (*e0.cascade))
        {
            e1.cascade->process (channel1, numSamples, e1.fadeFrom, e1.fadeTo);
            ++i1;
        }
        else
        {
            e0.cascade->process (channel0, numSamples, e0.fadeFrom, e0.fadeTo);
            ++i0;
        }
    }

    for (; i0 < count0; ++i0)
        lane0[i0].cascade->process (channel0, numSamples, lane0[i0].fadeFrom, lane0[i0].fadeTo);

    for (; i1 < count1; ++i1)
        lane1[i1].cascade->process (channel1, numSamples, lane1[i1].fadeFrom, lane1[i1].fadeTo);
}

#if defined(__SSE2__)
namespace
{
/** One section of both lanes on one sample: plain, or with the coefficients ramped to position r. */
template <typename T, bool ramp>
struct SectionStep
{
    using L = Lanes<T>;
    using V = typename L::V;
    using S = StereoSection<T>;

    static SAREX_ALWAYS_INLINE V run (const S& s, V in, V& z1, V& z2, V r) noexcept
    {
        V c0 = L::loadSlot (s.b0), c1 = L::loadSlot (s.b1), c2 = L::loadSlot (s.b2);
        V d1 = L::loadSlot (s.a1), d2 = L::loadSlot (s.a2);

        if constexpr (ramp)
        {
            // start + (current - start) r, with (current - start) taken once per block.
            c0 = L::add (c0, L::mul (L::loadSlot (s.db0), r));
            c1 = L::add (c1, L::mul (L::loadSlot (s.db1), r));
            c2 = L::add (c2, L::mul (L::loadSlot (s.db2), r));
            d1 = L::add (d1, L::mul (L::loadSlot (s.da1), r));
            d2 = L::add (d2, L::mul (L::loadSlot (s.da2), r));
        }

        const V y = L::add (L::mul (c0, in), z1);
        z1 = L::add (L::sub (L::mul (c1, in), L::mul (d1, y)), z2);
        z2 = L::sub (L::mul (c2, in), L::mul (d2, y));
        return y;
    }
};

/** Runs `count` (1..groupSize) consecutive sections over the block x (interleaved lane pairs) in
    place. Step t gives section k sample t - k, its input being what section k - 1 produced in
    step t - 1, so the sections' recursions overlap; every section still sees its samples in
    order, so the results are those of running the sections one after another. All indices into
    the group are compile-time constants, so the states and carries stay in registers. */
template <typename T, bool ramp, int count>
struct SectionGroup
{
    using L = Lanes<T>;
    using V = typename L::V;

    StereoSection<T>* sections;
    T* x;
    const T* rampPosition;
    int n;
    V z1[count], z2[count], carry[count];
    bool endsBand[count];

    template <int k, bool checked>
    SAREX_ALWAYS_INLINE void step (int t) noexcept
    {
        const int i = t - k;

        if constexpr (checked)
            if (i < 0 || i >= n)
                return;

        V in;

        if constexpr (k == 0)
            in = L::load (x + 2 * i);
        else
            in = carry[k - 1];

        V r = in;

        if constexpr (ramp)
            r = L::load (rampPosition + 2 * i);

        V y = SectionStep<T, ramp>::run (sections[k], in, z1[k], z2[k], r);

        if constexpr (std::is_same_v<T, double>)
            if (endsBand[k])
                y = L::roundToFloat (y);

        if constexpr (k == count - 1)
            L::store (x + 2 * i, y);
        else
            carry[k] = y;
    }

    // Last section first, so that each takes its input before it is replaced.
    template <bool checked, std::size_t... ks>
    SAREX_ALWAYS_INLINE void stepAll (int t, std::index_sequence<ks...>) noexcept
    {
        (step<count - 1 - (int) ks, checked> (t), ...);
    }

    SAREX_ALWAYS_INLINE void run() noexcept
    {
        for (int k = 0; k < count; ++k)
        {
            z1[k] = L::loadSlot (sections[k].z1);
            z2[k] = L::loadSlot (sections[k].z2);
            carry[k] = L::set1 (T (0));
            endsBand[k] = sections[k].endsBand;
        }

        constexpr auto all = std::make_index_sequence<count> {};
        int t = 0;

        // Filling, the steady state, draining.
        for (; t < count - 1; ++t)
            stepAll<true> (t, all);

        for (; t < n; ++t)
            stepAll<false> (t, all);

        for (; t < n + count - 1; ++t)
            stepAll<true> (t, all);

        for (int k = 0; k < count; ++k)
        {
            L::storeSlot (sections[k].z1, z1[k]);
            L::storeSlot (sections[k].z2, z2[k]);
        }
    }
};

template <typename T, bool ramp, int count>
void runGroup (StereoSection<T>* sections, T* x, const T* rampPosition, int n) noexcept
{
    SectionGroup<T, ramp, count> group { sections, x, rampPosition, n, {}, {}, {}, {} };
    group.run();
}

template <typename T, bool ramp>
void runSections (StereoSection<T>* sections, int numSections,
                  T* x, const T* rampPosition, int n) noexcept
{
    for (; numSections >= groupSize; numSections -= groupSize, sections += groupSize)
        runGroup<T, ramp, groupSize> (sections, x, rampPosition, n);

    switch (numSections)
    {
        case 3: runGroup<T, ramp, 3> (sections, x, rampPosition, n); break;
        case 2: runGroup<T, ramp, 2> (sections, x, rampPosition, n); break;
        case 1: runGroup<T, ramp, 1> (sections, x, rampPosition, n); break;
        default: break;
    }
}
} // namespace
#endif

template <typename T>
void StereoCascadeRunner::runPairs (const Entry* lane0, const Entry* lane1, int numPairs,
                                    float* channel0, float* channel1, int numSamples) noexcept
{
#if defined(__SSE2__)
    using L = Lanes<T>;
    using V = typename L::V;
    auto* packed = packedSections<T>();
    const int n = std::min (numSamples, maxBlock);

    // Pack both lanes' sections side by side.
    int total = 0;

    for (int p = 0; p < numPairs; ++p)
    {
        const BandCascade* c[2] = { lane0[p].cascade, lane1[p].cascade };
        const Entry* e[2] = { &lane0[p], &lane1[p] };
        auto& pair = pairs[p];
        pair.firstSection = total;
        pair.numSections = currentChain<T> (*c[0]).count;
        pair.ramp = c[0]->rampActive;

        for (int k = 0; k < 2; ++k)
            pair.wetOnly[k] = e[k]->fadeFrom >= 1.0f && e[k]->fadeTo >= 1.0f;

        for (int j = 0; j < pair.numSections; ++j, ++total)
        {
            auto& s = packed[total];
            s.endsBand = j == pair.numSections - 1;

            for (int k = 0; k < 2; ++k)
            {
                const auto& cur = currentChain<T> (*c[k]).sections[j];
                s.z1[k] = cur.z1;
                s.z2[k] = cur.z2;

                if (pair.ramp)
                {
                    // The ramp runs from the start coefficients to the current ones: start + (current - start) r.
                    const auto& start = rampStart<T> (*c[k])[j];
                    s.b0[k] = start.b0;
                    s.b1[k] = start.b1;
                    s.b2[k] = start.b2;
                    s.a1[k] = start.a1;
                    s.a2[k] = start.a2;
                    s.db0[k] = cur.b0 - start.b0;
                    s.db1[k] = cur.b1 - start.b1;
                    s.db2[k] = cur.b2 - start.b2;
                    s.da1[k] = cur.a1 - start.a1;
                    s.da2[k] = cur.a2 - start.a2;
                }
                else
                {
                    s.b0[k] = cur.b0;
                    s.b1[k] = cur.b1;
                    s.b2[k] = cur.b2;
                    s.a1[k] = cur.a1;
                    s.a2[k] = cur.a2;
                }
            }
        }
    }

    alignas (16) T work[2 * maxBlock];
    alignas (16) T dry[2 * maxBlock];
    alignas (16) T rampPosition[2 * maxBlock];

    bool anyRamp = false;

    for (int p = 0; p < numPairs; ++p)
        anyRamp = anyRamp || pairs[p].ramp;

    for (int i = 0; i < n; ++i)
    {
        work[2 * i] = T (channel0[i]);
        work[2 * i + 1] = T (channel1[i]);
    }

    if (anyRamp)
        for (int i = 0; i < n; ++i)
            rampPosition[2 * i] = rampPosition[2 * i + 1] = T (i + 1) / T (n);

    for (int p = 0; p < numPairs;)
    {
        const auto& pair = pairs[p];

        if (pair.wetOnly[0] && pair.wetOnly[1])
        {
            // A stretch of pairs without fades and of one kind runs as one series of sections.
            int q = p + 1;

            while (q < numPairs && pairs[q].wetOnly[0] && pairs[q].wetOnly[1] && pairs[q].ramp == pair.ramp)
                ++q;

            const int first = pair.firstSection;
            const int last = pairs[q - 1].firstSection + pairs[q - 1].numSections;

            if (pair.ramp)
                runSections<T, true> (packed + first, last - first, work, rampPosition, n);
            else
                runSections<T, false> (packed + first, last - first, work, rampPosition, n);

            p = q;
            continue;
        }

        // A fading pair: the band's wet signal, then the mix with its input, from + (i + 1) (to - from) / n.
        std::copy (work, work + 2 * n, dry);

        // The mix below hands the band's output on, from its unrounded wet signal.
        packed[pair.firstSection + pair.numSections - 1].endsBand = false;

        if (pair.ramp)
            runSections<T, true> (packed + pair.firstSection, pair.numSections, work, rampPosition, n);
        else
            runSections<T, false> (packed + pair.firstSection, pair.numSections, work, rampPosition, n);

        alignas (16) T from[2] = { T (lane0[p].fadeFrom), T (lane1[p].fadeFrom) };
        alignas (16) T range[2] = { T (lane0[p].fadeTo) - T (lane0[p].fadeFrom),
                                    T (lane1[p].fadeTo) - T (lane1[p].fadeFrom) };
        const V fromV = L::load (from), rangeV = L::load (range);
        const V length = L::set1 (T (n));
        const V wetOnly = L::mask (pair.wetOnly[0], pair.wetOnly[1]);

        for (int i = 0; i < n; ++i)
        {
            const V d = L::load (dry + 2 * i);
            const V w = L::load (work + 2 * i);
            const V share = L::add (fromV, L::div (L::mul (L::set1 (T (i + 1)), rangeV), length));
            const V mixed = L::add (d, L::mul (L::sub (w, d), share));
            L::store (work + 2 * i, L::roundToFloat (L::select (wetOnly, w, mixed)));
        }

        ++p;
    }

    for (int i = 0; i < n; ++i)
    {
        channel0[i] = static_cast<float> (work[2 * i]);
        channel1[i] = static_cast<float> (work[2 * i + 1]);
    }

    // States back into the cascades, flushed as after BandCascade::process; a ramp lasts one block.
    for (int p = 0; p < numPairs; ++p)
    {
        BandCascade* c[2] = { lane0[p].cascade, lane1[p].cascade };
        const auto& pair = pairs[p];

        auto& chain0 = currentChain<T> (*c[0]);
        auto& chain1 = currentChain<T> (*c[1]);

        for (int j = 0; j < pair.numSections; ++j)
        {
            const auto& s = packed[pair.firstSection + j];
            L::storeFlushedStates (s.z1, s.z2, chain0.sections[j], chain1.sections[j]);
        }

        c[0]->rampActive = c[1]->rampActive = false;
    }
#else
    for (int p = 0; p < numPairs; ++p)
    {
        lane0[p].cascade->process (channel0, numSamples, lane0[p].fadeFrom, lane0[p].fadeTo);
        lane1[p].cascade->process (channel1, numSamples, lane1[p].fadeFrom, lane1[p].fadeTo);
    }
#endif
}
} // namespace ravek::dsp
