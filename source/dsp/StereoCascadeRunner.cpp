#include "dsp/StereoCascadeRunner.h"

#include "dsp/StereoSectionsAvx2.h"

#include <algorithm>
#include <cmath>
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
constexpr int rampGroupSize = 3;

// States are flushed at the end of every sub-block of this many frames.
constexpr int subBlockFrames = StereoCascadeRunner::maxBlock;

// Registers of two single-precision sections per group.
constexpr int quadsPerPlainGroup = 2;
constexpr int rampQuadsPerGroup = 2;
constexpr int maxRampRows = 32;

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

    /** v with each value set to 0 when its square is not above the flush threshold. */
    static V flushed (V v) noexcept { return _mm_and_ps (v, _mm_cmpgt_ps (_mm_mul_ps (v, v), _mm_set1_ps ((float) stateFlushThreshold))); }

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

    static V flushed (V v) noexcept { return _mm_and_pd (v, _mm_cmpgt_pd (_mm_mul_pd (v, v), _mm_set1_pd (stateFlushThreshold))); }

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
StereoCascadeRunner::StereoCascadeRunner() noexcept
    : useAvx2 (avx2::isAvailable())
{
}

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

namespace
{
/** One entry on its own, through BandCascade::process, one sub-block at a time. */
void processAlone (const StereoCascadeRunner::Entry& e, float* samples, int numSamples) noexcept
{
    for (int o = 0; o < numSamples; o += StereoCascadeRunner::maxBlock)
        e.cascade->process (samples + o, std::min (StereoCascadeRunner::maxBlock, numSamples - o), e.fadeFrom, e.fadeTo);
}

bool isStretchable (const StereoCascadeRunner::Entry* entries, int count) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        const auto& e = entries[k];

        if (e.cascade->crossfade < 1.0f || e.cascade->rampActive || ! (e.fadeFrom >= 1.0f && e.fadeTo >= 1.0f))
            return false;
    }

    return true;
}
} // namespace

bool StereoCascadeRunner::canRunAsStretch (const Entry* lane0, int count0, const Entry* lane1, int count1) noexcept
{
    return isStretchable (lane0, count0) && isStretchable (lane1, count1);
}

void StereoCascadeRunner::run (const Entry* lane0, int count0, const Entry* lane1, int count1,
                               float* channel0, float* channel1, int numSamples) noexcept
{
    if (numSamples < 1)
        return;

    if (numSamples > maxBlock && ! canRunAsStretch (lane0, count0, lane1, count1))
    {
        for (int o = 0; o < numSamples; o += maxBlock)
            run (lane0, count0, lane1, count1, channel0 + o, channel1 + o, std::min (maxBlock, numSamples - o));

        return;
    }

    if (numSamples > maxStretch)
    {
        for (int o = 0; o < numSamples; o += maxStretch)
            run (lane0, count0, lane1, count1, channel0 + o, channel1 + o, std::min (maxStretch, numSamples - o));

        return;
    }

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
        if (runsAlone (*lane1[i1].cascade) && ! runsAlone (*lane0[i0].cascade))
            processAlone (lane1[i1++], channel1, numSamples);
        else
            processAlone (lane0[i0++], channel0, numSamples);
    }

    for (; i0 < count0; ++i0)
        processAlone (lane0[i0], channel0, numSamples);

    for (; i1 < count1; ++i1)
        processAlone (lane1[i1], channel1, numSamples);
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

    template <int k>
    SAREX_ALWAYS_INLINE void flushSection() noexcept
    {
        z1[k] = L::flushed (z1[k]);
        z2[k] = L::flushed (z2[k]);
    }

    // Last section first, so that each takes its input before it is replaced. A block longer than
    // a sub-block has its states flushed at every sub-block's end, as after separate blocks: in
    // step t that is section (t + 1) mod 32, if it has a sample.
    template <bool checked, std::size_t... ks>
    SAREX_ALWAYS_INLINE void stepAll (int t, std::index_sequence<ks...>) noexcept
    {
        (step<count - 1 - (int) ks, checked> (t), ...);

        const int s = (t + 1) & (subBlockFrames - 1);

        if (s < count && t - s >= 0 && t - s < n - 1)
            (((int) ks == s ? flushSection<(int) ks>() : void()), ...);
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

//==============================================================================
/** Two single-precision sections in one register: the low half is a section's lane pair, the
    high half the next section's, which runs one sample behind it. */
struct alignas (16) QuadSection
{
    alignas (16) float b0[4], b1[4], b2[4], a1[4], a2[4];
    alignas (16) float db0[4], db1[4], db2[4], da1[4], da2[4];
    alignas (16) float z1[4], z2[4];
};

inline void joinSlots (float* dst, const float* low, const float* high) noexcept
{
    _mm_store_ps (dst, _mm_movelh_ps (_mm_load_ps (low), _mm_load_ps (high)));
}

inline void splitSlot (const float* src, float* low, float* high) noexcept
{
    const __m128 v = _mm_load_ps (src);
    _mm_storel_pi (reinterpret_cast<__m64*> (low), v);
    _mm_storel_pi (reinterpret_cast<__m64*> (high), _mm_movehl_ps (v, v));
}

/** 2m consecutive single-precision sections over the block x, m registers of two sections each,
    every section one sample behind the one before it (section s takes sample t - s in step t).
    Each section sees its samples in order, so the results are those of running the sections one
    after another; where the pipeline fills and drains, lanes without a sample keep their state. */
template <bool ramp, int m>
struct QuadGroup
{
    QuadSection* quads;
    float* x;
    const float* rampTable; // pairs of ramp positions, descending (see runQuadSections)
    int n;
    __m128 z1[m], z2[m], out[m];

    template <int q, bool checked>
    SAREX_ALWAYS_INLINE void step (int t) noexcept
    {
        const int i = t - 2 * q; // sample of the low half; the high half has i - 1
        __m128 in;

        if constexpr (q == 0)
        {
            const __m128 fresh = (! checked || t < n) ? _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (x + 2 * t)))
                                                      : _mm_setzero_ps();
            in = _mm_movelh_ps (fresh, out[0]);
        }
        else
        {
            in = _mm_shuffle_ps (out[q - 1], out[q], _MM_SHUFFLE (1, 0, 3, 2));
        }

        const auto& s = quads[q];
        __m128 c0 = _mm_load_ps (s.b0), c1 = _mm_load_ps (s.b1), c2 = _mm_load_ps (s.b2);
        __m128 d1 = _mm_load_ps (s.a1), d2 = _mm_load_ps (s.a2);

        if constexpr (ramp)
        {
            const int row = checked ? std::clamp (i, 0, n) : i;
            const __m128 r = _mm_loadu_ps (rampTable + 2 * (n - row));
            c0 = _mm_add_ps (c0, _mm_mul_ps (_mm_load_ps (s.db0), r));
            c1 = _mm_add_ps (c1, _mm_mul_ps (_mm_load_ps (s.db1), r));
            c2 = _mm_add_ps (c2, _mm_mul_ps (_mm_load_ps (s.db2), r));
            d1 = _mm_add_ps (d1, _mm_mul_ps (_mm_load_ps (s.da1), r));
            d2 = _mm_add_ps (d2, _mm_mul_ps (_mm_load_ps (s.da2), r));
        }

        const __m128 y = _mm_add_ps (_mm_mul_ps (c0, in), z1[q]);
        const __m128 nz1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (c1, in), _mm_mul_ps (d1, y)), z2[q]);
        const __m128 nz2 = _mm_sub_ps (_mm_mul_ps (c2, in), _mm_mul_ps (d2, y));

        if constexpr (checked)
        {
            const bool lowActive = i >= 0 && i < n;
            const bool highActive = i >= 1 && i <= n;
            const __m128 active = _mm_castsi128_ps (_mm_setr_epi32 (lowActive ? -1 : 0, lowActive ? -1 : 0,
                                                                    highActive ? -1 : 0, highActive ? -1 : 0));
            z1[q] = _mm_or_ps (_mm_and_ps (active, nz1), _mm_andnot_ps (active, z1[q]));
            z2[q] = _mm_or_ps (_mm_and_ps (active, nz2), _mm_andnot_ps (active, z2[q]));

            if constexpr (q == m - 1)
                if (highActive)
                    _mm_storeh_pi (reinterpret_cast<__m64*> (x + 2 * (i - 1)), y);
        }
        else
        {
            z1[q] = nz1;
            z2[q] = nz2;

            if constexpr (q == m - 1)
                _mm_storeh_pi (reinterpret_cast<__m64*> (x + 2 * (i - 1)), y);
        }

        out[q] = y;
    }

    template <int q>
    SAREX_ALWAYS_INLINE void flushHalf (bool high) noexcept
    {
        const __m128 half = _mm_castsi128_ps (high ? _mm_setr_epi32 (0, 0, -1, -1) : _mm_setr_epi32 (-1, -1, 0, 0));
        z1[q] = _mm_or_ps (_mm_and_ps (half, Lanes<float>::flushed (z1[q])), _mm_andnot_ps (half, z1[q]));
        z2[q] = _mm_or_ps (_mm_and_ps (half, Lanes<float>::flushed (z2[q])), _mm_andnot_ps (half, z2[q]));
    }

    // Last register first, so that each takes its input before it is replaced; then the flush of
    // the section whose sample ends a sub-block, if any (see SectionGroup).
    template <bool checked, std::size_t... qs>
    SAREX_ALWAYS_INLINE void stepAll (int t, std::index_sequence<qs...>) noexcept
    {
        (step<m - 1 - (int) qs, checked> (t), ...);

        const int s = (t + 1) & (subBlockFrames - 1);

        if (s < 2 * m && t - s >= 0 && t - s < n - 1)
            (((int) qs == s / 2 ? flushHalf<(int) qs> ((s & 1) != 0) : void()), ...);
    }

    SAREX_ALWAYS_INLINE void run() noexcept
    {
        for (int q = 0; q < m; ++q)
        {
            z1[q] = _mm_load_ps (quads[q].z1);
            z2[q] = _mm_load_ps (quads[q].z2);
            out[q] = _mm_setzero_ps();
        }

        constexpr auto all = std::make_index_sequence<m> {};
        constexpr int depth = 2 * m - 1; // steps until the last section has its first sample
        int t = 0;

        for (; t < std::min (depth, n + depth); ++t)
            stepAll<true> (t, all);

        for (; t < n; ++t)
            stepAll<false> (t, all);

        for (; t < n + depth; ++t)
            stepAll<true> (t, all);

        for (int q = 0; q < m; ++q)
        {
            _mm_store_ps (quads[q].z1, z1[q]);
            _mm_store_ps (quads[q].z2, z2[q]);
        }
    }
};

template <bool ramp, int m>
void runQuadGroup (StereoSection<float>* sections, float* x, const float* rampTable, int n) noexcept
{
    QuadSection quads[m];

    for (int q = 0; q < m; ++q)
    {
        const auto& lo = sections[2 * q];
        const auto& hi = sections[2 * q + 1];
        joinSlots (quads[q].b0, lo.b0, hi.b0);
        joinSlots (quads[q].b1, lo.b1, hi.b1);
        joinSlots (quads[q].b2, lo.b2, hi.b2);
        joinSlots (quads[q].a1, lo.a1, hi.a1);
        joinSlots (quads[q].a2, lo.a2, hi.a2);
        joinSlots (quads[q].z1, lo.z1, hi.z1);
        joinSlots (quads[q].z2, lo.z2, hi.z2);

        if constexpr (ramp)
        {
            joinSlots (quads[q].db0, lo.db0, hi.db0);
            joinSlots (quads[q].db1, lo.db1, hi.db1);
            joinSlots (quads[q].db2, lo.db2, hi.db2);
            joinSlots (quads[q].da1, lo.da1, hi.da1);
            joinSlots (quads[q].da2, lo.da2, hi.da2);
        }
    }

    QuadGroup<ramp, m> group { quads, x, rampTable, n, {}, {}, {} };
    group.run();

    for (int q = 0; q < m; ++q)
    {
        splitSlot (quads[q].z1, sections[2 * q].z1, sections[2 * q + 1].z1);
        splitSlot (quads[q].z2, sections[2 * q].z2, sections[2 * q + 1].z2);
    }
}

template <typename T, bool ramp>
void runSections (StereoSection<T>* sections, int numSections,
                  T* x, const T* rampPosition, int n, bool wide) noexcept
{
    // Double precision holds only two sections per 256-bit register; measured, the SSE2 groups
    // are faster there.
    if (wide && std::is_same_v<T, float>)
    {
        const int done = avx2::runSections (sections, numSections, x, rampPosition, n, ramp);
        sections += done;
        numSections -= done;
    }

    if constexpr (std::is_same_v<T, float>)
    {
        // Single precision: two sections per register. rampPosition holds pairs (r, r) of sample
        // 0.. n-1; the quad groups read them from a descending table, sample n - 1 first.
        alignas (16) float rampTable[2 * (maxRampRows + 2)] = {};

        if constexpr (ramp)
            for (int i = 0; i < n; ++i)
                rampTable[2 * (n - i)] = rampTable[2 * (n - i) + 1] = rampPosition[2 * i];

        constexpr int quadsPerGroup = ramp ? rampQuadsPerGroup : quadsPerPlainGroup;

        for (; numSections >= 2 * quadsPerGroup; numSections -= 2 * quadsPerGroup, sections += 2 * quadsPerGroup)
            runQuadGroup<ramp, quadsPerGroup> (sections, x, rampTable, n);

        for (; numSections >= 2; numSections -= 2, sections += 2)
            runQuadGroup<ramp, 1> (sections, x, rampTable, n);
    }

    constexpr int size = ramp ? rampGroupSize : groupSize;

    for (; numSections >= size; numSections -= size, sections += size)
        runGroup<T, ramp, size> (sections, x, rampPosition, n);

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
    const int n = std::min (numSamples, maxStretch);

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
                    // A plain section can run in a ramping stretch: a step of zero with the
                    // coefficient's own sign leaves every coefficient exactly as it is.
                    s.b0[k] = cur.b0;
                    s.b1[k] = cur.b1;
                    s.b2[k] = cur.b2;
                    s.a1[k] = cur.a1;
                    s.a2[k] = cur.a2;
                    s.db0[k] = std::copysign (T (0), cur.b0);
                    s.db1[k] = std::copysign (T (0), cur.b1);
                    s.db2[k] = std::copysign (T (0), cur.b2);
                    s.da1[k] = std::copysign (T (0), cur.a1);
                    s.da2[k] = std::copysign (T (0), cur.a2);
                }
            }
        }
    }

    // A block longer than a sub-block has neither ramps nor fades (see run).
    alignas (16) T work[2 * maxStretch];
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
            // A stretch of pairs without fades runs as one series of sections.
            int q = p + 1;
            bool ramps = pair.ramp;

            for (; q < numPairs && pairs[q].wetOnly[0] && pairs[q].wetOnly[1]; ++q)
                ramps = ramps || pairs[q].ramp;

            const int first = pair.firstSection;
            const int last = pairs[q - 1].firstSection + pairs[q - 1].numSections;

            if (ramps)
                runSections<T, true> (packed + first, last - first, work, rampPosition, n, useAvx2);
            else
                runSections<T, false> (packed + first, last - first, work, rampPosition, n, useAvx2);

            p = q;
            continue;
        }

        // A fading pair: the band's wet signal, then the mix with its input, from + (i + 1) (to - from) / n.
        std::copy (work, work + 2 * n, dry);

        // The mix below hands the band's output on, from its unrounded wet signal.
        packed[pair.firstSection + pair.numSections - 1].endsBand = false;

        if (pair.ramp)
            runSections<T, true> (packed + pair.firstSection, pair.numSections, work, rampPosition, n, useAvx2);
        else
            runSections<T, false> (packed + pair.firstSection, pair.numSections, work, rampPosition, n, useAvx2);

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
