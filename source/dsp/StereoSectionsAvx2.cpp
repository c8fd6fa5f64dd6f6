#include "dsp/StereoSectionsAvx2.h"
#include "dsp/Avx2Region.h"

#include <cstddef>
#include <type_traits>
#include <utility>

#if defined(__x86_64__) && defined(__GNUC__)
 #include <immintrin.h>
 #define SAREX_HAVE_AVX2_KERNELS 1
#else
 #define SAREX_HAVE_AVX2_KERNELS 0
#endif

namespace ravek::dsp::avx2
{
#if SAREX_HAVE_AVX2_KERNELS
bool isAvailable() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
}

// Everything below is compiled for AVX2 and reached only through the two entry points, after
// isAvailable(). It calls nothing but intrinsics and its own functions, so no inline function
// shared with the rest of the program is ever compiled for AVX2. No FMA: results must be those
// of separate multiplies and adds.
 SAREX_AVX2_REGION_BEGIN

 #define SAREX_WIDE_INLINE inline __attribute__ ((always_inline))

namespace
{
constexpr int maxRows = StereoCascadeRunner::maxStretch;
constexpr int maxRampRows = StereoCascadeRunner::maxBlock; // a ramp lasts one sub-block
constexpr int subBlockFrames = StereoCascadeRunner::maxBlock;

// The ramp table runs over samples -padRows..n-1+padRows (zeros outside 0..n-1), descending, so
// that a register's pairs (samples i, i - 1, ...) load together wherever the pipeline stands.
constexpr int padRows = 32;

template <typename T>
struct Wide;

template <>
struct Wide<float>
{
    using V = __m256;
    static constexpr int pairs = 4;

    static SAREX_WIDE_INLINE V load (const float* p) noexcept { return _mm256_load_ps (p); }
    static SAREX_WIDE_INLINE V loadu (const float* p) noexcept { return _mm256_loadu_ps (p); }
    static SAREX_WIDE_INLINE void store (float* p, V v) noexcept { _mm256_store_ps (p, v); }
    static SAREX_WIDE_INLINE V add (V a, V b) noexcept { return _mm256_add_ps (a, b); }
    static SAREX_WIDE_INLINE V sub (V a, V b) noexcept { return _mm256_sub_ps (a, b); }
    static SAREX_WIDE_INLINE V mul (V a, V b) noexcept { return _mm256_mul_ps (a, b); }
    static SAREX_WIDE_INLINE V zero() noexcept { return _mm256_setzero_ps(); }
    static SAREX_WIDE_INLINE V select (V mask, V a, V b) noexcept { return _mm256_blendv_ps (b, a, mask); }

    /** [p3 p0 p1 p2]: each pair moves up one place, the top pair comes round to the bottom. */
    static SAREX_WIDE_INLINE V rotate (V v) noexcept { return _mm256_permutevar8x32_ps (v, _mm256_setr_epi32 (6, 7, 0, 1, 2, 3, 4, 5)); }
    /** a with its bottom pair taken from b. */
    static SAREX_WIDE_INLINE V withBottomPairOf (V a, V b) noexcept { return _mm256_blend_ps (a, b, 0x03); }
    static SAREX_WIDE_INLINE V loadPair (const float* p) noexcept { return _mm256_castps128_ps256 (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p)))); }
    static SAREX_WIDE_INLINE void storeTopPair (float* p, V v) noexcept { _mm_storeh_pi (reinterpret_cast<__m64*> (p), _mm256_extractf128_ps (v, 1)); }

    /** Pair j is lane-active when sample i - j lies in 0..n-1. */
    static SAREX_WIDE_INLINE V activePairs (int i, int n) noexcept
    {
        const __m256i idx = _mm256_sub_epi32 (_mm256_set1_epi32 (i), _mm256_setr_epi32 (0, 0, 1, 1, 2, 2, 3, 3));
        const __m256i on = _mm256_and_si256 (_mm256_cmpgt_epi32 (idx, _mm256_set1_epi32 (-1)),
                                             _mm256_cmpgt_epi32 (_mm256_set1_epi32 (n), idx));
        return _mm256_castsi256_ps (on);
    }

    static SAREX_WIDE_INLINE V pairMask (const bool* flags) noexcept
    {
        return _mm256_castsi256_ps (_mm256_setr_epi32 (flags[0] ? -1 : 0, flags[0] ? -1 : 0, flags[1] ? -1 : 0, flags[1] ? -1 : 0,
                                                       flags[2] ? -1 : 0, flags[2] ? -1 : 0, flags[3] ? -1 : 0, flags[3] ? -1 : 0));
    }

    static SAREX_WIDE_INLINE V roundToFloat (V v) noexcept { return v; }
    static SAREX_WIDE_INLINE V flushed (V v) noexcept { return _mm256_and_ps (v, _mm256_cmp_ps (_mm256_mul_ps (v, v), _mm256_set1_ps ((float) stateFlushThreshold), _CMP_GT_OQ)); }

    /** The register of four consecutive stereo sections' slots (lanes 0 and 1 of each). */
    static SAREX_WIDE_INLINE V gather (const float* s0, const float* s1, const float* s2, const float* s3) noexcept
    {
        const __m128 lo = _mm_movelh_ps (_mm_load_ps (s0), _mm_load_ps (s1));
        const __m128 hi = _mm_movelh_ps (_mm_load_ps (s2), _mm_load_ps (s3));
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (lo), hi, 1);
    }

    static SAREX_WIDE_INLINE void scatter (V v, float* s0, float* s1, float* s2, float* s3) noexcept
    {
        const __m128 lo = _mm256_castps256_ps128 (v);
        const __m128 hi = _mm256_extractf128_ps (v, 1);
        _mm_storel_pi (reinterpret_cast<__m64*> (s0), lo);
        _mm_storeh_pi (reinterpret_cast<__m64*> (s1), lo);
        _mm_storel_pi (reinterpret_cast<__m64*> (s2), hi);
        _mm_storeh_pi (reinterpret_cast<__m64*> (s3), hi);
    }
};

template <>
struct Wide<double>
{
    using V = __m256d;
    static constexpr int pairs = 2;

    static SAREX_WIDE_INLINE V load (const double* p) noexcept { return _mm256_load_pd (p); }
    static SAREX_WIDE_INLINE V loadu (const double* p) noexcept { return _mm256_loadu_pd (p); }
    static SAREX_WIDE_INLINE void store (double* p, V v) noexcept { _mm256_store_pd (p, v); }
    static SAREX_WIDE_INLINE V add (V a, V b) noexcept { return _mm256_add_pd (a, b); }
    static SAREX_WIDE_INLINE V sub (V a, V b) noexcept { return _mm256_sub_pd (a, b); }
    static SAREX_WIDE_INLINE V mul (V a, V b) noexcept { return _mm256_mul_pd (a, b); }
    static SAREX_WIDE_INLINE V zero() noexcept { return _mm256_setzero_pd(); }
    static SAREX_WIDE_INLINE V select (V mask, V a, V b) noexcept { return _mm256_blendv_pd (b, a, mask); }

    static SAREX_WIDE_INLINE V rotate (V v) noexcept { return _mm256_permute4x64_pd (v, _MM_SHUFFLE (1, 0, 3, 2)); }
    static SAREX_WIDE_INLINE V withBottomPairOf (V a, V b) noexcept { return _mm256_blend_pd (a, b, 0x3); }
    static SAREX_WIDE_INLINE V loadPair (const double* p) noexcept { return _mm256_castpd128_pd256 (_mm_loadu_pd (p)); }
    static SAREX_WIDE_INLINE void storeTopPair (double* p, V v) noexcept { _mm_storeu_pd (p, _mm256_extractf128_pd (v, 1)); }

    static SAREX_WIDE_INLINE V activePairs (int i, int n) noexcept
    {
        const __m256i idx = _mm256_sub_epi64 (_mm256_set1_epi64x (i), _mm256_setr_epi64x (0, 0, 1, 1));
        const __m256i on = _mm256_and_si256 (_mm256_cmpgt_epi64 (idx, _mm256_set1_epi64x (-1)),
                                             _mm256_cmpgt_epi64 (_mm256_set1_epi64x (n), idx));
        return _mm256_castsi256_pd (on);
    }

    static SAREX_WIDE_INLINE V pairMask (const bool* flags) noexcept
    {
        return _mm256_castsi256_pd (_mm256_setr_epi64x (flags[0] ? -1 : 0, flags[0] ? -1 : 0, flags[1] ? -1 : 0, flags[1] ? -1 : 0));
    }

    // The double path hands each band's output on as float, as BandCascade::process does.
    static SAREX_WIDE_INLINE V roundToFloat (V v) noexcept { return _mm256_cvtps_pd (_mm256_cvtpd_ps (v)); }
    static SAREX_WIDE_INLINE V flushed (V v) noexcept { return _mm256_and_pd (v, _mm256_cmp_pd (_mm256_mul_pd (v, v), _mm256_set1_pd (stateFlushThreshold), _CMP_GT_OQ)); }

    static SAREX_WIDE_INLINE V gather (const double* s0, const double* s1) noexcept
    {
        return _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_load_pd (s0)), _mm_load_pd (s1), 1);
    }

    static SAREX_WIDE_INLINE void scatter (V v, double* s0, double* s1) noexcept
    {
        _mm_store_pd (s0, _mm256_castpd256_pd128 (v));
        _mm_store_pd (s1, _mm256_extractf128_pd (v, 1));
    }
};

/** One register's sections: coefficients, ramp steps and states, each a full register. */
template <typename T>
struct alignas (32) WideSection
{
    static constexpr int width = 32 / sizeof (T);
    alignas (32) T b0[width], b1[width], b2[width], a1[width], a2[width];
    alignas (32) T db0[width], db1[width], db2[width], da1[width], da2[width];
    alignas (32) T z1[width], z2[width];
};

template <typename T, typename Member>
SAREX_WIDE_INLINE typename Wide<T>::V gatherSlot (StereoSection<T>* s, Member member) noexcept
{
    if constexpr (Wide<T>::pairs == 4)
        return Wide<T>::gather (s[0].*member, s[1].*member, s[2].*member, s[3].*member);
    else
        return Wide<T>::gather (s[0].*member, s[1].*member);
}

template <typename T, typename Member>
SAREX_WIDE_INLINE void scatterSlot (typename Wide<T>::V v, StereoSection<T>* s, Member member) noexcept
{
    if constexpr (Wide<T>::pairs == 4)
        Wide<T>::scatter (v, s[0].*member, s[1].*member, s[2].*member, s[3].*member);
    else
        Wide<T>::scatter (v, s[0].*member, s[1].*member);
}

/** m registers of P consecutive sections each; section s (of P m) takes sample t - s in step t, its
    input being what section s - 1 produced in step t - 1. Where the pipeline fills and drains,
    pairs without a sample keep their state. */
template <typename T, bool ramp, int m>
struct WideGroup
{
    using W = Wide<T>;
    using V = typename W::V;
    static constexpr int P = W::pairs;

    const WideSection<T>* regs;
    T* x;
    const T* rampTable; // pairs of ramp positions, descending (see padRows)
    int n;
    const bool* rounds; // per register: some section of it ends a band (double precision)
    const V* roundMasks;
    V z1[m], z2[m], out[m], turned[m];

    template <int q, bool checked>
    SAREX_WIDE_INLINE void step (int t) noexcept
    {
        const int i = t - P * q; // sample of the register's bottom pair; pair j has i - j

        // While the pipeline fills and drains, a register none of whose pairs has a sample rests,
        // and one whose pairs all have one needs no lane masks.
        if constexpr (checked)
        {
            if (i < 0 || i - (P - 1) >= n)
                return;

            if (i >= P - 1 && i < n)
            {
                step<q, false> (t);
                return;
            }
        }

        // Every pair takes the output of the pair below it from the previous step; the bottom pair
        // takes the new sample (first register) or the previous register's top pair.
        V in;

        if constexpr (q == 0)
            in = W::withBottomPairOf (turned[0], (! checked || t < n) ? W::loadPair (x + 2 * t) : W::zero());
        else
            in = W::withBottomPairOf (turned[q], turned[q - 1]);

        const auto& s = regs[q];
        V c0 = W::load (s.b0), c1 = W::load (s.b1), c2 = W::load (s.b2);
        V d1 = W::load (s.a1), d2 = W::load (s.a2);

        if constexpr (ramp)
        {
            const V r = W::loadu (rampTable + 2 * (n - 1 + padRows - i));
            c0 = W::add (c0, W::mul (W::load (s.db0), r));
            c1 = W::add (c1, W::mul (W::load (s.db1), r));
            c2 = W::add (c2, W::mul (W::load (s.db2), r));
            d1 = W::add (d1, W::mul (W::load (s.da1), r));
            d2 = W::add (d2, W::mul (W::load (s.da2), r));
        }

        V y = W::add (W::mul (c0, in), z1[q]);
        const V nz1 = W::add (W::sub (W::mul (c1, in), W::mul (d1, y)), z2[q]);
        const V nz2 = W::sub (W::mul (c2, in), W::mul (d2, y));

        if constexpr (std::is_same_v<T, double>)
            if (rounds[q])
                y = W::select (roundMasks[q], W::roundToFloat (y), y);

        if constexpr (checked)
        {
            const V active = W::activePairs (i, n);
            z1[q] = W::select (active, nz1, z1[q]);
            z2[q] = W::select (active, nz2, z2[q]);

            if constexpr (q == m - 1)
                if (i - (P - 1) >= 0 && i - (P - 1) < n)
                    W::storeTopPair (x + 2 * (i - (P - 1)), y);
        }
        else
        {
            z1[q] = nz1;
            z2[q] = nz2;

            if constexpr (q == m - 1)
                W::storeTopPair (x + 2 * (i - (P - 1)), y);
        }

        out[q] = y;
    }

    template <std::size_t... qs>
    SAREX_WIDE_INLINE void turnAll (std::index_sequence<qs...>) noexcept
    {
        ((turned[qs] = W::rotate (out[qs])), ...);
    }

    template <int q>
    SAREX_WIDE_INLINE void flushPair (int j) noexcept
    {
        bool flags[4] = {};
        flags[j] = true;
        const V pair = W::pairMask (flags);
        z1[q] = W::select (pair, W::flushed (z1[q]), z1[q]);
        z2[q] = W::select (pair, W::flushed (z2[q]), z2[q]);
    }

    // Last register first, so that each takes its input before it is replaced. A block longer
    // than a sub-block has its states flushed at every sub-block's end, as after separate blocks:
    // in step t that is section (t + 1) mod 32, if it has a sample.
    template <bool checked, std::size_t... qs>
    SAREX_WIDE_INLINE void stepAll (int t, std::index_sequence<qs...> all) noexcept
    {
        turnAll (all);
        (step<m - 1 - (int) qs, checked> (t), ...);

        const int s = (t + 1) & (subBlockFrames - 1);

        if (s < P * m && t - s >= 0 && t - s < n - 1)
            (((int) qs == s / P ? flushPair<(int) qs> (s % P) : void()), ...);
    }

    SAREX_WIDE_INLINE void run() noexcept
    {
        for (int q = 0; q < m; ++q)
        {
            z1[q] = W::load (regs[q].z1);
            z2[q] = W::load (regs[q].z2);
            out[q] = W::zero();
        }

        constexpr auto all = std::make_index_sequence<m> {};
        constexpr int depth = P * m - 1;
        int t = 0;

        for (; t < depth; ++t)
            stepAll<true> (t, all);

        for (; t < n; ++t)
            stepAll<false> (t, all);

        for (; t < n + depth; ++t)
            stepAll<true> (t, all);
    }
};

template <typename T, bool ramp, int m>
void runWideGroup (StereoSection<T>* sections, T* x, const T* rampTable, int n) noexcept
{
    using W = Wide<T>;
    using V = typename W::V;
    constexpr int P = W::pairs;

    WideSection<T> regs[m];
    bool rounds[m];
    V roundMasks[m];

    for (int q = 0; q < m; ++q)
    {
        auto* s = sections + P * q;
        auto& r = regs[q];
        W::store (r.b0, gatherSlot<T> (s, &StereoSection<T>::b0));
        W::store (r.b1, gatherSlot<T> (s, &StereoSection<T>::b1));
        W::store (r.b2, gatherSlot<T> (s, &StereoSection<T>::b2));
        W::store (r.a1, gatherSlot<T> (s, &StereoSection<T>::a1));
        W::store (r.a2, gatherSlot<T> (s, &StereoSection<T>::a2));
        W::store (r.z1, gatherSlot<T> (s, &StereoSection<T>::z1));
        W::store (r.z2, gatherSlot<T> (s, &StereoSection<T>::z2));

        if constexpr (ramp)
        {
            W::store (r.db0, gatherSlot<T> (s, &StereoSection<T>::db0));
            W::store (r.db1, gatherSlot<T> (s, &StereoSection<T>::db1));
            W::store (r.db2, gatherSlot<T> (s, &StereoSection<T>::db2));
            W::store (r.da1, gatherSlot<T> (s, &StereoSection<T>::da1));
            W::store (r.da2, gatherSlot<T> (s, &StereoSection<T>::da2));
        }

        bool ends[4] = {};
        rounds[q] = false;

        for (int j = 0; j < P; ++j)
        {
            ends[j] = std::is_same_v<T, double> && s[j].endsBand;
            rounds[q] = rounds[q] || ends[j];
        }

        roundMasks[q] = W::pairMask (ends);
    }

    WideGroup<T, ramp, m> group { regs, x, rampTable, n, rounds, roundMasks, {}, {}, {}, {} };
    group.run();

    for (int q = 0; q < m; ++q)
    {
        auto* s = sections + P * q;
        scatterSlot<T> (group.z1[q], s, &StereoSection<T>::z1);
        scatterSlot<T> (group.z2[q], s, &StereoSection<T>::z2);
    }
}

// Registers per group: enough recursions in flight to cover a section's latency, few enough to
// keep the states in the sixteen registers.
template <typename T, bool ramp>
constexpr int registersPerGroup = ramp ? 2 : 2;

template <typename T, bool ramp>
int runAll (StereoSection<T>* sections, int numSections, T* x, const T* rampPosition, int n) noexcept
{
    constexpr int P = Wide<T>::pairs;
    constexpr int m = registersPerGroup<T, ramp>;

    if (n < 1 || n > (ramp ? maxRampRows : maxRows))
        return 0;

    static_assert (P * m + P <= padRows);
    alignas (32) T rampTable[2 * (maxRampRows + 2 * padRows)];

    if constexpr (ramp)
    {
        for (int k = 0; k < 2 * (n + 2 * padRows); ++k)
            rampTable[k] = T (0);

        for (int i = 0; i < n; ++i)
            rampTable[2 * (n - 1 + padRows - i)] = rampTable[2 * (n - 1 + padRows - i) + 1] = rampPosition[2 * i];
    }

    int done = 0;

    for (; numSections - done >= P * m; done += P * m)
        runWideGroup<T, ramp, m> (sections + done, x, rampTable, n);

    for (; numSections - done >= P; done += P)
        runWideGroup<T, ramp, 1> (sections + done, x, rampTable, n);

    return done;
}
} // namespace

int runSections (StereoSection<float>* sections, int numSections, float* x, const float* rampPosition, int n, bool ramp) noexcept
{
    return ramp ? runAll<float, true> (sections, numSections, x, rampPosition, n)
                : runAll<float, false> (sections, numSections, x, rampPosition, n);
}

int runSections (StereoSection<double>* sections, int numSections, double* x, const double* rampPosition, int n, bool ramp) noexcept
{
    return ramp ? runAll<double, true> (sections, numSections, x, rampPosition, n)
                : runAll<double, false> (sections, numSections, x, rampPosition, n);
}

 SAREX_AVX2_REGION_END
#else
bool isAvailable() noexcept { return false; }
int runSections (StereoSection<float>*, int, float*, const float*, int, bool) noexcept { return 0; }
int runSections (StereoSection<double>*, int, double*, const double*, int, bool) noexcept { return 0; }
#endif
} // namespace ravek::dsp::avx2
