#pragma once

#include "dsp/BandCascade.h"

#include <cstdint>

namespace ravek::dsp
{
/** One section of both lanes, each value in a register-sized slot (lanes 0 and 1 used, the
    rest zero): coefficients (for a ramp: its start), the ramp's step to the current
    coefficients, and the states. */
template <typename T>
struct alignas (16) StereoSection
{
    static constexpr int width = 16 / sizeof (T);
    alignas (16) T b0[width], b1[width], b2[width], a1[width], a2[width];
    alignas (16) T db0[width], db1[width], db2[width], da1[width], da2[width];
    alignas (16) T z1[width], z2[width];
    bool endsBand; ///< the band's output is handed on here (rounded to float in double precision)
};

/** Runs two independent series of band cascades, one per channel, with the two channels in the two
    lanes of SIMD registers wherever the cascades allow it.

    The result is sample for sample what BandCascade::process on every entry of each lane, in
    order, gives: the same operations in the same order, so the SIMD path is an exact stand-in.
    The k-th entries of the two lanes run as a pair when both are plain or both ramping, in the same
    precision and with the same section count, and neither crossfades; anything else runs through
    BandCascade::process itself.

    Within a run of pairs the sections go in software-pipelined groups: in each step section k of
    a group takes sample i - k, so that the recursions of the whole group are in flight at once.

    Audio thread only; fixed scratch, nothing allocates. */
class StereoCascadeRunner
{
public:
    /** One cascade to run, with its band's fade across the block. */
    struct Entry
    {
        BandCascade* cascade = nullptr;
        float fadeFrom = 1.0f;
        float fadeTo = 1.0f;
    };

    /** Chooses the widest SIMD kernels this processor runs. */
    StereoCascadeRunner() noexcept;

    /** Runs on SSE2 only, even where AVX2 is available (for comparing the two). */
    void useBaselineKernels() noexcept { useAvx2 = false; }

    /** Most entries per lane (one per band). */
    static constexpr int maxEntries = 24;

    /** Samples of one sub-block: the block of one call of BandCascade::process. */
    static constexpr int maxBlock = 32;

    /** Longest block run in one pass. */
    static constexpr int maxStretch = 512;

    /** Runs the entries of lane 0 over channel0 and those of lane 1 over channel1, in place, each
        lane in its order, as one BandCascade::process call per entry would (numSamples up to
        maxBlock). A longer block is a series of sub-blocks of maxBlock samples, each as its own
        process call would run it (states flushed after each); in one pass when canRunAsStretch. */
    void run (const Entry* lane0, int count0, const Entry* lane1, int count1,
              float* channel0, float* channel1, int numSamples) noexcept;

    /** True when a block of several sub-blocks runs in one pass: every entry plain (no crossfade,
        no ramp) and not fading, so that nothing changes between its sub-blocks. */
    static bool canRunAsStretch (const Entry* lane0, int count0, const Entry* lane1, int count1) noexcept;

    /** True when the two cascades can run as one pair. */
    static bool canPair (const BandCascade& a, const BandCascade& b) noexcept;

private:
    static constexpr int maxSections = maxEntries * SectionChain<float>::maxSections;

    /** One pair of entries of a run. */
    struct PackedPair
    {
        int32_t firstSection = 0;
        int32_t numSections = 0;
        bool ramp = false;
        bool wetOnly[2] = { true, true };
    };

    template <typename T>
    void runPairs (const Entry* lane0, const Entry* lane1, int numPairs,
                   float* channel0, float* channel1, int numSamples) noexcept;

    template <typename T>
    StereoSection<T>* packedSections() noexcept;

    // Lanes 2 and 3 of the float slots stay zero from construction: only lanes 0 and 1 are written.
    StereoSection<float> floatSections[maxSections] = {};
    StereoSection<double> doubleSections[maxSections] = {};
    PackedPair pairs[maxEntries];
    bool useAvx2 = false;
};
} // namespace ravek::dsp
