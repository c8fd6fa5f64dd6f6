#pragma once

// Magnitude measurement of anything that filters float blocks in place: the impulse response
// through the processor, then its discrete-time Fourier transform at the frequencies asked for.

#include <functional>
#include <vector>

namespace ravek::test
{
/** Filters numSamples samples in place. */
using BlockProcess = std::function<void (float* samples, int numSamples)>;

/** Default impulse-response length: long enough for the slowest band filter (96 dB/oct at 10 Hz)
    to decay below -150 dB at 48 kHz. */
inline constexpr int defaultImpulseLength = 1 << 18;

/** The first `length` samples of the response to a unit impulse, fed in blocks of blockSize. */
std::vector<float> impulseResponse (const BlockProcess& process, int length = defaultImpulseLength, int blockSize = 32);

/** |H| at freq (Hz) of an impulse response h, from its DTFT. */
double magnitudeOf (const std::vector<float>& h, double freq, double sampleRate);

/** 20 log10 |H| at freq; -400 dB for a magnitude of 0. */
double magnitudeDbOf (const std::vector<float>& h, double freq, double sampleRate);

/** magnitudeDbOf at each frequency of one impulse response of the processor. */
std::vector<double> magnitudesDbAt (const BlockProcess& process, const std::vector<double>& freqs, double sampleRate,
                                    int length = defaultImpulseLength, int blockSize = 32);

/** Magnitude of a processor at one frequency, dB. The processor must be linear and time-invariant
    over the measurement and start from silence. Single-precision rounding in the long tail of a
    low-frequency impulse response can dominate a stop band or notch; use sineGainDb there. */
double magnitudeDbAt (const BlockProcess& process, double freq, double sampleRate,
                      int length = defaultImpulseLength, int blockSize = 32);

/** Steady-state gain at freq, dB: a sine of the given amplitude runs through the processor for
    settleSamples, then amplitude and phase of the output are fitted (least squares) over
    measureSamples. Rounding noise in the processor averages out rather than entering the result. */
double sineGainDb (const BlockProcess& process, double freq, double sampleRate, int settleSamples, int measureSamples,
                   float amplitude = 0.5f, int blockSize = 32);

/** A sine of the given amplitude, numSamples long, starting at phase 0. */
std::vector<float> sine (double freq, double sampleRate, int numSamples, float amplitude = 1.0f);

/** Largest |x[i] - x[i-1]| over i in [begin, end), begin >= 1. */
float maxStep (const std::vector<float>& x, int begin, int end);
} // namespace ravek::test
