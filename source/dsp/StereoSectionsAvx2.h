#pragma once

#include "dsp/StereoCascadeRunner.h"

namespace ravek::dsp::avx2
{
/** True when this processor and system run AVX2 code. */
bool isAvailable() noexcept;

/** Runs as many of the sections as fill whole groups of 256-bit registers over the block x
    (interleaved lane pairs, n samples) in place, in series, and returns how many it ran (from the
    front); the caller runs the rest. The same operations in the same order as one section after
    another: every section takes its samples in order, each register holding four (float) or two
    (double) consecutive sections, each one sample behind the one before. With ramp, the
    coefficients move by the sections' steps times the ramp position of the sample, which
    rampPosition holds as pairs (r, r) for samples 0..n-1. Call only when isAvailable(). */
int runSections (StereoSection<float>* sections, int numSections, float* x, const float* rampPosition, int n, bool ramp) noexcept;
int runSections (StereoSection<double>* sections, int numSections, double* x, const double* rampPosition, int n, bool ramp) noexcept;
} // namespace ravek::dsp::avx2
