/*
 * Measures the gain of an audio process in two ways. One sends a unit impulse through it and
 * evaluates the spectrum of the response at the wanted frequencies, which describes a linear,
 * time-invariant process. The other sends a sine, skips the settling part and fits a sine of the
 * same frequency to the rest. Both hand the signal over in place, block by block, so state left in
 * the process from earlier use ends up in the result.
 */
#include "support/Measure.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace ravek::test
{
std::vector<float> impulseResponse (const BlockProcess& process, int length, int blockSize)
{
    std::vector<float> h ((size_t) std::max (length, 1), 0.0f);
    h[0] = 1.0f;

    // The last block may be shorter: length 1000 with blockSize 512 gives calls of 512 and 488
    // samples. blockSize must be positive, or start never advances.
    for (int start = 0; start < (int) h.size(); start += blockSize)
        process (h.data() + start, std::min (blockSize, (int) h.size() - start));

    return h;
}

double magnitudeOf (const std::vector<float>& h, double freq, double sampleRate)
{
    const double w = 2.0 * 3.14159265358979323846 * freq / sampleRate;
    // Evaluates the Fourier sum at one frequency, which need not fall on an FFT bin. Skipping zero
    // samples saves work without changing the sum.
    std::complex<double> sum = 0.0;

    for (size_t n = 0; n < h.size(); ++n)
        if (h[n] != 0.0f)
            sum += double (h[n]) * std::polar (1.0, -w * double (n));

    return std::abs (sum);
}

double magnitudeDbOf (const std::vector<float>& h, double freq, double sampleRate)
{
    const double m = magnitudeOf (h, freq, sampleRate);
    // Silence has no logarithm, so -400 dB stands for it and results stay finite. A magnitude of
    // 0.5 gives about -6.02 dB.
    return m > 0.0 ? 20.0 * std::log10 (m) : -400.0;
}

std::vector<double> magnitudesDbAt (const BlockProcess& process, const std::vector<double>& freqs, double sampleRate,
                                    int length, int blockSize)
{
    // The process runs once, and all frequencies are read from the same response.
    const auto h = impulseResponse (process, length, blockSize);
    std::vector<double> result;
    result.reserve (freqs.size());

    for (auto f : freqs)
        result.push_back (magnitudeDbOf (h, f, sampleRate));

    return result;
}

double magnitudeDbAt (const BlockProcess& process, double freq, double sampleRate, int length, int blockSize)
{
    return magnitudeDbOf (impulseResponse (process, length, blockSize), freq, sampleRate);
}

double sineGainDb (const BlockProcess& process, double freq, double sampleRate, int settleSamples, int measureSamples,
                   float amplitude, int blockSize)
{
    auto x = sine (freq, sampleRate, settleSamples + measureSamples, amplitude);

    for (int start = 0; start < (int) x.size(); start += blockSize)
        process (x.data() + start, std::min (blockSize, (int) x.size() - start));

    // Fit y = a sin + b cos over the measured part: the 2 x 2 normal equations.
    double ss = 0.0, cc = 0.0, sc = 0.0, ys = 0.0, yc = 0.0;

    for (int i = settleSamples; i < (int) x.size(); ++i)
    {
        // The phase counts from sample 0, as in sine(), so an unchanged signal fits with a =
        // amplitude and b = 0, which is 0 dB.
        const double phase = 2.0 * 3.14159265358979323846 * freq * double (i) / sampleRate;
        const double s = std::sin (phase), c = std::cos (phase), y = x[(size_t) i];
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += y * s;
        yc += y * c;
    }

    // The determinant must not be zero: the measured part needs several samples and freq must lie
    // strictly between 0 and half the sample rate.
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    // Combining both parts makes the result independent of any phase shift or delay in the
    // process.
    const double gain = std::sqrt (a * a + b * b) / amplitude;
    return gain > 0.0 ? 20.0 * std::log10 (gain) : -400.0;
}

std::vector<float> sine (double freq, double sampleRate, int numSamples, float amplitude)
{
    std::vector<float> x ((size_t) std::max (numSamples, 0));

    for (size_t i = 0; i < x.size(); ++i)
        x[i] = amplitude * (float) std::sin (2.0 * 3.14159265358979323846 * freq * double (i) / sampleRate);

    return x;
}

float maxStep (const std::vector<float>& x, int begin, int end)
{
    float m = 0.0f;

    // Each step looks back one sample, so begin = 100 also reads sample 99, and index 0 is
    // skipped. An empty range returns 0.
    for (int i = std::max (begin, 1); i < std::min (end, (int) x.size()); ++i)
        m = std::max (m, std::abs (x[(size_t) i] - x[(size_t) i - 1]));

    return m;
}
} // namespace ravek::test
