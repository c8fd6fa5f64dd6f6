#include "dsp/StereoCascadeRunner.h"

#include <algorithm>
#include <type_traits>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace ravek::dsp
{
namespace
{
// Frames per tile: short enough that the sections of a run overlap in the processor's
// out-of-order window, long enough that the per-section loads are paid for.
constexpr int tileFrames = 8;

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
};

template <>
struct Lanes<double>
{
    using V = __m128d;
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
};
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
StereoCascadeRunner::PackedSection<T>* StereoCascadeRunner::packedSections() noexcept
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
    alignas (16) T dry[2 * tileFrames];
    alignas (16) T rampPosition[2 * maxBlock];

    for (int i = 0; i < n; ++i)
    {
        work[2 * i] = T (channel0[i]);
        work[2 * i + 1] = T (channel1[i]);
        rampPosition[2 * i] = rampPosition[2 * i + 1] = T (i + 1) / T (n);
    }

    // The band fade of each lane: from + (i + 1) (to - from) / n.
    const V length = L::set1 (T (n));

    for (int tile = 0; tile < n; tile += tileFrames)
    {
        const int frames = std::min (tileFrames, n - tile);
        T* x = work + 2 * tile;

        for (int p = 0; p < numPairs; ++p)
        {
            const auto& pair = pairs[p];
            const bool mixes = ! (pair.wetOnly[0] && pair.wetOnly[1]);

            if (mixes)
                std::copy (x, x + 2 * frames, dry);

            for (int j = pair.firstSection; j < pair.firstSection + pair.numSections; ++j)
            {
                auto& s = packed[j];
                const V b0 = L::load (s.b0), b1 = L::load (s.b1), b2 = L::load (s.b2);
                const V a1 = L::load (s.a1), a2 = L::load (s.a2);
                V z1 = L::load (s.z1), z2 = L::load (s.z2);

                if (pair.ramp)
                {
                    const V db0 = L::load (s.db0), db1 = L::load (s.db1), db2 = L::load (s.db2);
                    const V da1 = L::load (s.da1), da2 = L::load (s.da2);
                    const T* r = rampPosition + 2 * tile;

                    for (int i = 0; i < frames; ++i)
                    {
                        const V ri = L::load (r + 2 * i);
                        const V c0 = L::add (b0, L::mul (db0, ri));
                        const V c1 = L::add (b1, L::mul (db1, ri));
                        const V c2 = L::add (b2, L::mul (db2, ri));
                        const V d1 = L::add (a1, L::mul (da1, ri));
                        const V d2 = L::add (a2, L::mul (da2, ri));
                        const V in = L::load (x + 2 * i);
                        const V y = L::add (L::mul (c0, in), z1);
                        z1 = L::add (L::sub (L::mul (c1, in), L::mul (d1, y)), z2);
                        z2 = L::sub (L::mul (c2, in), L::mul (d2, y));
                        L::store (x + 2 * i, y);
                    }
                }
                else
                {
                    for (int i = 0; i < frames; ++i)
                    {
                        const V in = L::load (x + 2 * i);
                        const V y = L::add (L::mul (b0, in), z1);
                        z1 = L::add (L::sub (L::mul (b1, in), L::mul (a1, y)), z2);
                        z2 = L::sub (L::mul (b2, in), L::mul (a2, y));
                        L::store (x + 2 * i, y);
                    }
                }

                L::store (s.z1, z1);
                L::store (s.z2, z2);
            }

            if (mixes)
            {
                alignas (16) T from[2] = { T (lane0[p].fadeFrom), T (lane1[p].fadeFrom) };
                alignas (16) T range[2] = { T (lane0[p].fadeTo) - T (lane0[p].fadeFrom),
                                            T (lane1[p].fadeTo) - T (lane1[p].fadeFrom) };
                const V fromV = L::load (from), rangeV = L::load (range);
                const V wetOnly = L::mask (pair.wetOnly[0], pair.wetOnly[1]);

                for (int i = 0; i < frames; ++i)
                {
                    const V d = L::load (dry + 2 * i);
                    const V w = L::load (x + 2 * i);
                    const V share = L::add (fromV, L::div (L::mul (L::set1 (T (tile + i + 1)), rangeV), length));
                    const V mixed = L::add (d, L::mul (L::sub (w, d), share));
                    L::store (x + 2 * i, L::roundToFloat (L::select (wetOnly, w, mixed)));
                }
            }
            else if constexpr (std::is_same_v<T, double>)
            {
                for (int i = 0; i < frames; ++i)
                    L::store (x + 2 * i, L::roundToFloat (L::load (x + 2 * i)));
            }
        }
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

        for (int k = 0; k < 2; ++k)
        {
            auto& chain = currentChain<T> (*c[k]);

            for (int j = 0; j < pair.numSections; ++j)
            {
                chain.sections[j].z1 = packed[pair.firstSection + j].z1[k];
                chain.sections[j].z2 = packed[pair.firstSection + j].z2[k];
            }

            chain.flushDenormals();
            c[k]->rampActive = false;
        }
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
