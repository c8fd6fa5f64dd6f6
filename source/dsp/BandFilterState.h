#pragma once

#include <cmath>
#include <cstdint>

namespace ravek::dsp
{
/** A filter state whose square is not above this is set to 0 after each block (denormal guard). */
inline constexpr double stateFlushThreshold = 1.0e-30;

/** One biquad section: coefficients normalised so that a0 = 1, and the transposed direct form II
    state. The default is the identity with silent state. Plain data; owned and run by one thread. */
template <typename T>
struct BandFilterState
{
    T b0 = T (1), b1 = T (0), b2 = T (0), a1 = T (0), a2 = T (0);
    T z1 = T (0), z2 = T (0);

    /** Filters one sample (transposed direct form II). */
    inline T process (T x) noexcept
    {
        const T y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    /** Filters a block in place. Does not flush the state: call flushDenormals after the block. */
    inline void processBlock (T* samples, int numSamples) noexcept
    {
        // Coefficients and state in locals so that the loop body stays in registers.
        const T c0 = b0, c1 = b1, c2 = b2, d1 = a1, d2 = a2;
        T s1 = z1, s2 = z2;

        for (int i = 0; i < numSamples; ++i)
        {
            const T x = samples[i];
            const T y = c0 * x + s1;
            s1 = c1 * x - d1 * y + s2;
            s2 = c2 * x - d2 * y;
            samples[i] = y;
        }

        z1 = s1;
        z2 = s2;
    }

    /** Sets z1 and z2 to 0 when their square is not above 1e-30 (this also clears a NaN state). */
    inline void flushDenormals() noexcept
    {
        constexpr T threshold = T (stateFlushThreshold);

        if (! (z1 * z1 > threshold))
            z1 = T (0);

        if (! (z2 * z2 > threshold))
            z2 = T (0);
    }

    /** Clears the state; the coefficients stay. */
    inline void reset() noexcept { z1 = z2 = T (0); }

    /** Back to the identity section with silent state. */
    inline void setIdentity() noexcept { *this = BandFilterState(); }

    /** Takes raw coefficients and divides them by a0; the state stays. A design whose a0 is 0 or
        not finite, or whose normalised coefficients are not all finite, becomes the all-zero
        section (silence), so no NaN or infinity reaches the state. */
    inline void setCoefficients (T rawB0, T rawB1, T rawB2, T rawA0, T rawA1, T rawA2) noexcept
    {
        b0 = b1 = b2 = a1 = a2 = T (0);

        if (rawA0 == T (0) || ! std::isfinite (rawA0))
            return;

        // Division rather than a reciprocal: a section whose numerator equals its denominator
        // (a Bell at 0 dB) then normalises to the exact identity.
        const T n0 = rawB0 / rawA0, n1 = rawB1 / rawA0, n2 = rawB2 / rawA0;
        const T d1 = rawA1 / rawA0, d2 = rawA2 / rawA0;

        if (std::isfinite (n0) && std::isfinite (n1) && std::isfinite (n2) && std::isfinite (d1) && std::isfinite (d2))
        {
            b0 = n0;
            b1 = n1;
            b2 = n2;
            a1 = d1;
            a2 = d2;
        }
    }

    /** The same from an array in the order b0, b1, b2, a0, a1, a2 (as juce::dsp::IIR::ArrayCoefficients gives). */
    template <typename RawArray>
    inline void setCoefficients (const RawArray& raw) noexcept
    {
        setCoefficients (T (raw[0]), T (raw[1]), T (raw[2]), T (raw[3]), T (raw[4]), T (raw[5]));
    }

    /** Copies b0, b1, b2, a1, a2 from another section (of either precision); the state stays. */
    template <typename Other>
    inline void copyCoefficientsFrom (const BandFilterState<Other>& other) noexcept
    {
        b0 = T (other.b0);
        b1 = T (other.b1);
        b2 = T (other.b2);
        a1 = T (other.a1);
        a2 = T (other.a2);
    }
};

/** Up to eight sections run in series; only the first `count` (1..8) are used. */
template <typename T>
struct SectionChain
{
    static constexpr int32_t maxSections = 8;

    BandFilterState<T> sections[maxSections];
    int32_t count = 1;

    /** Filters one sample through the first `count` sections. */
    inline T process (T x) noexcept
    {
        for (int32_t j = 0; j < count; ++j)
            x = sections[j].process (x);

        return x;
    }

    /** Filters a block in place, each section over the whole block before the next. Does not flush. */
    inline void processBlock (T* samples, int numSamples) noexcept
    {
        for (int32_t j = 0; j < count; ++j)
            sections[j].processBlock (samples, numSamples);
    }

    /** Flushes tiny states of the sections in use (see BandFilterState::flushDenormals). */
    inline void flushDenormals() noexcept
    {
        for (int32_t j = 0; j < count; ++j)
            sections[j].flushDenormals();
    }

    /** Clears the state of all eight sections; coefficients and count stay. */
    inline void reset() noexcept
    {
        for (auto& s : sections)
            s.reset();
    }

    /** All eight sections back to the identity with silent state, count 1. */
    inline void setIdentity() noexcept { *this = SectionChain(); }
};
} // namespace ravek::dsp
