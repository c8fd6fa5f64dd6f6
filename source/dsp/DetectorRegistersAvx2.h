#pragma once

namespace ravek::dsp::avx2
{
/** One 256-bit register of detectors: eight in single precision, four in double. Coefficients and
    states per lane; envelope, attack and release always in single precision (as the detector keeps
    them); the lanes' inputs interleaved, sample i of lane k at input[width i + k]. */
template <typename T>
struct alignas (32) DetectorRegister
{
    static constexpr int width = 32 / sizeof (T);
    alignas (32) T c0[width], c1[width], c2[width], d1[width], d2[width], z1[width], z2[width];
    alignas (32) float envelope[8], attack[8], release[8];
    alignas (32) float input[8 * 32];
};

/** Runs each register's band filter and envelope over numSamples (up to 32), the lanes doing
    exactly what DynamicDetector::process does for one detector; states and envelopes are left in
    the registers' arrays, unflushed. With sharedInput, every lane reads that block and the
    registers' input arrays are not read. Call only when isAvailable() (see StereoSectionsAvx2.h). */
void runDetectorRegisters (DetectorRegister<float>* registers, int count, int numSamples, const float* sharedInput) noexcept;
void runDetectorRegisters (DetectorRegister<double>* registers, int count, int numSamples, const float* sharedInput) noexcept;
} // namespace ravek::dsp::avx2
