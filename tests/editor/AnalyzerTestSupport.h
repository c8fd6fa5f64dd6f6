#pragma once

// Shared by the spectrum analyser's tests: two FIFOs and an analyser reading them, signal pushes,
// timer ticks, and independent references for the levels the analyser should show.

#include "dsp/AnalyzerFifo.h"
#include "editor/Analyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace analyzertest
{
using ravek::dsp::AnalyzerFifo;
using ravek::ui::SpectrumAnalyzer;

inline constexpr int numPoints = SpectrumAnalyzer::numPoints;

/** The display point of a frequency, written out independently of the analyser. */
inline int pointOf (double frequencyHz)
{
    return (int) std::lround (24.0 * std::log2 (frequencyHz / 10.0));
}

inline double hann (int i, int n)
{
    return 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (n - 1));
}

/** Level (dB, before tilt) of bin k of the Hann-windowed block x, by a direct DFT in double precision. */
inline double referenceBinDb (const std::vector<float>& x, int k)
{
    const int n = (int) x.size();
    double re = 0.0, im = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const double phase = 2.0 * juce::MathConstants<double>::pi * (double) k * i / n;
        re += hann (i, n) * x[(size_t) i] * std::cos (phase);
        im -= hann (i, n) * x[(size_t) i] * std::sin (phase);
    }

    return 20.0 * std::log10 (std::hypot (re, im) * 2.0 / n);
}

/** A block of n samples with one impulse at its centre: its spectrum is flat, at impulseLevelDb. */
inline std::vector<float> impulse (int n, float amplitude)
{
    std::vector<float> x ((size_t) n, 0.0f);
    x[(size_t) n / 2] = amplitude;
    return x;
}

/** The flat bin level of impulse (n, amplitude). */
inline double impulseLevelDb (int n, float amplitude)
{
    return 20.0 * std::log10 (amplitude * hann (n / 2, n) * 2.0 / n);
}

/** The impulse amplitude whose flat spectrum lies at levelDb. */
inline float impulseAmplitudeFor (int n, double levelDb)
{
    return (float) (std::pow (10.0, levelDb / 20.0) * n / 2.0 / hann (n / 2, n));
}

class SpectrumAnalyzerTest : public ::testing::Test
{
protected:
    void make (double rate = 48000.0)
    {
        analyzer = std::make_unique<SpectrumAnalyzer> (output.get(), input.get(), rate);
    }

    void SetUp() override { make(); }

    static void push (AnalyzerFifo& fifo, const std::vector<float>& left, const std::vector<float>& right)
    {
        juce::AudioBuffer<float> buffer (2, (int) left.size());
        buffer.copyFrom (0, 0, left.data(), (int) left.size());
        buffer.copyFrom (1, 0, right.data(), (int) right.size());
        fifo.push (buffer.getNumSamples(), 2, buffer);
    }

    static void push (AnalyzerFifo& fifo, const std::vector<float>& both) { push (fifo, both, both); }

    /** One tick of 16 ms of white noise at the given amplitude into both FIFOs (channels swapped on the input). */
    void feedNoise (juce::Random& random, float amplitude)
    {
        std::vector<float> left (768), right (768);

        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = amplitude * (2.0f * random.nextFloat() - 1.0f);
            right[i] = amplitude * (2.0f * random.nextFloat() - 1.0f);
        }

        push (*output, left, right);
        push (*input, right, left);
    }

    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            analyzer->timerCallback();
    }

    /** Ticks until the post source's levels reach their targets (well before the source goes stale). */
    void settle()
    {
        for (int i = 0; i < 20; ++i)
            tick();
    }

    const SpectrumAnalyzer::SourceState& post() const { return analyzer->getPostSource(); }
    const SpectrumAnalyzer::SourceState& pre() const { return analyzer->getPreSource(); }

    std::unique_ptr<AnalyzerFifo> output = std::make_unique<AnalyzerFifo>();
    std::unique_ptr<AnalyzerFifo> input = std::make_unique<AnalyzerFifo>();
    std::unique_ptr<SpectrumAnalyzer> analyzer;
};
} // namespace analyzertest

using analyzertest::SpectrumAnalyzerTest;
