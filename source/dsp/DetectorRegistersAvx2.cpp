/*
 * Runs the detectors' band filter and envelope follower in 256-bit registers, with one loop
 * template serving both precisions. FloatLanes and DoubleLanes give that loop the same set of
 * operations, so the recursion is written once. The public overloads pick the lane type, then the
 * variant for shared or interleaved input, and the registers are worked through in batches of
 * three, two or one. Builds for other targets get empty functions that leave the registers as they
 * are, so the caller must have another path.
 */
#include "dsp/DetectorRegistersAvx2.h"
#include "dsp/Avx2Region.h"

#if defined(__x86_64__) && defined(__GNUC__)
 #include <immintrin.h>
 #define SAREX_HAVE_AVX2_DETECTORS 1
#else
 #define SAREX_HAVE_AVX2_DETECTORS 0
#endif

namespace ravek::dsp::avx2
{
#if SAREX_HAVE_AVX2_DETECTORS
// Compiled for AVX2 and reached only after isAvailable(); intrinsics only, so that no inline
// function shared with the rest of the program is compiled for AVX2. No FMA: the lanes must give
// the results of separate multiplies and adds.
 SAREX_AVX2_REGION_BEGIN

namespace
{
// Filter and envelope use the same register type here, so toFloat has nothing to convert. The
// loads and stores need 32-byte aligned addresses: the arrays of DetectorRegister are aligned so,
// and each step of 8 floats through its input moves on by exactly 32 bytes. broadcast reads a
// single float and has no such need, so a shared input block may sit at any float address.
struct FloatLanes
{
    using V = __m256;
    using E = __m256; // the envelope register
    static V load (const float* p) noexcept { return _mm256_load_ps (p); }
    static void store (float* p, V v) noexcept { _mm256_store_ps (p, v); }
    static V add (V a, V b) noexcept { return _mm256_add_ps (a, b); }
    static V sub (V a, V b) noexcept { return _mm256_sub_ps (a, b); }
    static V mul (V a, V b) noexcept { return _mm256_mul_ps (a, b); }
    static V input (const float* p) noexcept { return _mm256_load_ps (p); }
    static V broadcast (const float* p) noexcept { return _mm256_broadcast_ss (p); }
    static E toFloat (V v) noexcept { return v; }
    static E loadE (const float* p) noexcept { return _mm256_load_ps (p); }
    static void storeE (float* p, E e) noexcept { _mm256_store_ps (p, e); }
    // Clears the sign bit and keeps the rest, so -0.5 becomes 0.5.
    static E absE (E v) noexcept { return _mm256_and_ps (v, _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff))); }
    static E addE (E a, E b) noexcept { return _mm256_add_ps (a, b); }
    static E subE (E a, E b) noexcept { return _mm256_sub_ps (a, b); }
    static E mulE (E a, E b) noexcept { return _mm256_mul_ps (a, b); }
    // An ordered compare is false when either side is NaN, so such a lane takes the release
    // coefficient, just as the scalar test level > envelope does.
    static E greater (E a, E b) noexcept { return _mm256_cmp_ps (a, b, _CMP_GT_OQ); }
    // Works bit by bit, so each lane of the mask must be all ones or all zeros, as greater returns
    // it.
    static E select (E mask, E a, E b) noexcept { return _mm256_or_ps (_mm256_and_ps (mask, a), _mm256_andnot_ps (mask, b)); }
};

// The filter runs on four doubles while the envelope stays in four floats, so E is half as wide as
// V and only the first four entries of the envelope, attack and release arrays are used.
struct DoubleLanes
{
    using V = __m256d;
    using E = __m128;
    static V load (const double* p) noexcept { return _mm256_load_pd (p); }
    static void store (double* p, V v) noexcept { _mm256_store_pd (p, v); }
    static V add (V a, V b) noexcept { return _mm256_add_pd (a, b); }
    static V sub (V a, V b) noexcept { return _mm256_sub_pd (a, b); }
    static V mul (V a, V b) noexcept { return _mm256_mul_pd (a, b); }
    // Four floats are 16 bytes, so input + 4i keeps the 16-byte alignment that this load needs.
    static V input (const float* p) noexcept { return _mm256_cvtps_pd (_mm_load_ps (p)); }
    static V broadcast (const float* p) noexcept { return _mm256_set1_pd ((double) *p); }
    static E toFloat (V v) noexcept { return _mm256_cvtpd_ps (v); }
    static E loadE (const float* p) noexcept { return _mm_load_ps (p); }
    static void storeE (float* p, E e) noexcept { _mm_store_ps (p, e); }
    static E absE (E v) noexcept { return _mm_and_ps (v, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff))); }
    static E addE (E a, E b) noexcept { return _mm_add_ps (a, b); }
    static E subE (E a, E b) noexcept { return _mm_sub_ps (a, b); }
    static E mulE (E a, E b) noexcept { return _mm_mul_ps (a, b); }
    static E greater (E a, E b) noexcept { return _mm_cmpgt_ps (a, b); }
    static E select (E mask, E a, E b) noexcept { return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b)); }
};

/** m registers side by side, so that their recursions overlap. */
template <typename T, typename L, int m, bool shared>
inline __attribute__ ((always_inline)) void runRegisters (DetectorRegister<T>* r, int numSamples, const float* sharedInput) noexcept
{
    constexpr int width = DetectorRegister<T>::width;
    // States and envelopes stay in locals for the whole block and go back to the registers' arrays
    // only after the last sample.
    typename L::V s1[m], s2[m];
    typename L::E e[m];

    for (int g = 0; g < m; ++g)
    {
        s1[g] = L::load (r[g].z1);
        s2[g] = L::load (r[g].z2);
        e[g] = L::loadE (r[g].envelope);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        [[maybe_unused]] typename L::V common;

        if constexpr (shared)
            common = L::broadcast (sharedInput + i);

        for (int g = 0; g < m; ++g)
        {
            const auto& lanes = r[g];
            typename L::V x;

            if constexpr (shared)
                x = common;
            else
                x = L::input (lanes.input + width * i);

            // Transposed direct form II. The terms are grouped as in the scalar loop, c1 x - d1 y
            // first and then + s2, because another grouping would round differently. s1 takes the
            // old s2, so s2 must be updated last.
            const auto y = L::add (L::mul (L::load (lanes.c0), x), s1[g]);
            s1[g] = L::add (L::sub (L::mul (L::load (lanes.c1), x), L::mul (L::load (lanes.d1), y)), s2[g]);
            s2[g] = L::sub (L::mul (L::load (lanes.c2), x), L::mul (L::load (lanes.d2), y));

            // The level is rounded to single precision before the compare, in double lanes too, to
            // match the scalar envelope.
            const auto level = L::absE (L::toFloat (y));
            const auto rising = L::greater (level, e[g]);
            const auto k = L::select (rising, L::loadE (lanes.attack), L::loadE (lanes.release));
            e[g] = L::addE (e[g], L::mulE (L::subE (level, e[g]), k));
        }
    }

    for (int g = 0; g < m; ++g)
    {
        L::store (r[g].z1, s1[g]);
        L::store (r[g].z2, s2[g]);
        L::storeE (r[g].envelope, e[g]);
    }
}

// Five registers run as 3 + 2 and eight as 3 + 3 + 2; a count of 0 runs nothing.
template <typename T, typename L, bool shared>
void runAllRegisters (DetectorRegister<T>* registers, int count, int numSamples, const float* sharedInput) noexcept
{
    int g = 0;

    for (; g + 3 <= count; g += 3)
        runRegisters<T, L, 3, shared> (registers + g, numSamples, sharedInput);

    if (count - g == 2)
        runRegisters<T, L, 2, shared> (registers + g, numSamples, sharedInput);
    else if (count - g == 1)
        runRegisters<T, L, 1, shared> (registers + g, numSamples, sharedInput);
}

// Turns the null test into a template argument, so the sample loop carries no branch for where its
// input comes from.
template <typename T, typename L>
void runAllRegisters (DetectorRegister<T>* registers, int count, int numSamples, const float* sharedInput) noexcept
{
    if (sharedInput != nullptr)
        runAllRegisters<T, L, true> (registers, count, numSamples, sharedInput);
    else
        runAllRegisters<T, L, false> (registers, count, numSamples, nullptr);
}
} // namespace

void runDetectorRegisters (DetectorRegister<float>* registers, int count, int numSamples, const float* sharedInput) noexcept
{
    runAllRegisters<float, FloatLanes> (registers, count, numSamples, sharedInput);
}

void runDetectorRegisters (DetectorRegister<double>* registers, int count, int numSamples, const float* sharedInput) noexcept
{
    runAllRegisters<double, DoubleLanes> (registers, count, numSamples, sharedInput);
}

 SAREX_AVX2_REGION_END
#else
void runDetectorRegisters (DetectorRegister<float>*, int, int, const float*) noexcept {}
void runDetectorRegisters (DetectorRegister<double>*, int, int, const float*) noexcept {}
#endif
} // namespace ravek::dsp::avx2
