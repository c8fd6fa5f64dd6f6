// The analyser's spectrum, point mapping and ballistics against a reference computed the plain way
// from the same windows: per bin the float magnitudes by hypot, 20 log10, the tilt by its own log2
// and the display point by its own logarithm.
#include "editor/AnalyzerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <functional>
#include <string>
#include <vector>

using namespace analyzertest;

namespace
{
/** Levels are compared to this, dB: on a 720 px, 60 dB display a trace moves by 0.012 px at most. */
constexpr double toleranceDb = 1.0e-3;

/** Sample t of a channel of the post or pre source. */
using Signal = std::function<float (int channel, bool isPre, int64_t t)>;

struct ReferenceSpectrum
{
    std::vector<float> binLevels;
    SpectrumAnalyzer::Points targets {};
    std::array<uint8_t, numPoints> pointHasBin {};
};

ReferenceSpectrum referenceSpectrum (const SpectrumAnalyzer::SourceState& source, const SpectrumAnalyzer& analyzer)
{
    const int n = analyzer.getFftSize();
    const double rate = analyzer.sampleRate;
    const float floorDb = analyzer.getFloorDb();
    const double tilt = SpectrumAnalyzer::tiltsDbPerOctave[(size_t) analyzer.getTiltIndex()];

    std::vector<std::complex<float>> in ((size_t) n), out ((size_t) n);

    for (int i = 0; i < n; ++i)
    {
        const float w = 0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / (float) (n - 1));
        in[(size_t) i] = { w * source.windowLeft[(size_t) i], w * source.windowRight[(size_t) i] };
    }

    juce::dsp::FFT (juce::roundToInt (std::log2 (n))).perform (in.data(), out.data(), false);

    ReferenceSpectrum r;
    r.binLevels.assign ((size_t) n / 2, floorDb);
    r.targets.fill (floorDb);

    for (int k = 1; k < n / 2; ++k)
    {
        const auto mirror = std::conj (out[(size_t) (n - k)]);
        const auto sum = out[(size_t) k] + mirror, difference = out[(size_t) k] - mirror;
        const float m = std::max (std::hypot (sum.real(), sum.imag()) * 0.5f, std::hypot (difference.real(), difference.imag()) * 0.5f)
                        * (2.0f / (float) n);
        float level = m <= 0.0f ? -140.0f : std::max (20.0f * std::log10 (m), -140.0f);
        level += (float) (std::log2 (k * rate / n / 1000.0) * tilt);
        r.binLevels[(size_t) k] = std::isfinite (level) ? level : floorDb;

        const double f = k * rate / n;

        if (f >= 10.0 && f <= 30000.0 && f < rate / 2)
        {
            const auto p = (size_t) std::clamp (pointOf (f), 0, numPoints - 1);
            r.targets[p] = std::max (r.targets[p], r.binLevels[(size_t) k]);
            r.pointHasBin[p] = 1;
        }
    }

    for (int p = 0, previous = -1; p < numPoints; ++p)
    {
        if (r.pointHasBin[(size_t) p] == 0)
            continue;

        for (int e = previous + 1; previous >= 0 && e < p; ++e)
            r.targets[(size_t) e] = r.targets[(size_t) previous]
                                    + (float) (e - previous) * (r.targets[(size_t) p] - r.targets[(size_t) previous]) / (float) (p - previous);

        previous = p;
    }

    return r;
}

class SpectrumAnalyzerReference : public SpectrumAnalyzerTest
{
protected:
    /** Ticks once and checks both sources against the reference, the ballistics taken one step
        from the levels and peaks the analyser held before the tick. */
    void tickAndCompare (const std::string& what)
    {
        const SpectrumAnalyzer::Points levelsBefore[] = { post().levels, pre().levels };
        const SpectrumAnalyzer::Points peaksBefore[] = { post().peaks, pre().peaks };
        tick();

        const float rise = SpectrumAnalyzer::riseRates[(size_t) analyzer->getSpeedIndex()];
        const float fall = SpectrumAnalyzer::fallRates[(size_t) analyzer->getSpeedIndex()];
        int s = 0;

        for (const auto* source : { &post(), &pre() })
        {
            const auto label = what + (source == &post() ? " post" : " pre");
            auto reference = referenceSpectrum (*source, *analyzer);

            // A source without data since its reset has no spectrum; one that has stopped
            // delivering shows the floor from its 25th idle tick on.
            if (! source->hasData)
                reference.binLevels.assign (reference.binLevels.size(), analyzer->getFloorDb());

            if (! source->hasData || source->idleTicks >= SpectrumAnalyzer::staleIdleTicks)
            {
                reference.targets.fill (analyzer->getFloorDb());
                reference.pointHasBin.fill (0);
            }

            ASSERT_EQ (source->binLevels.size(), reference.binLevels.size()) << label;

            for (size_t k = 0; k < reference.binLevels.size(); ++k)
                ASSERT_NEAR (source->binLevels[k], reference.binLevels[k], toleranceDb) << label << " bin " << k;

            for (size_t p = 0; p < (size_t) numPoints; ++p)
            {
                ASSERT_EQ (source->pointHasBin[p], reference.pointHasBin[p]) << label << " point " << p;
                ASSERT_NEAR (source->targets[p], reference.targets[p], toleranceDb) << label << " point " << p;

                const float level = levelsBefore[s][p], target = reference.targets[p];
                float expected = level + (target - level) * (target > level ? rise : fall);
                // A snap decided within a tenth of the tolerance of its threshold may fall either way.
                const bool nearSnap = std::abs (std::abs (target - expected) - SpectrumAnalyzer::settleDb) < toleranceDb / 10.0;

                if (std::abs (target - expected) < SpectrumAnalyzer::settleDb)
                    expected = target;

                const double allowed = nearSnap ? SpectrumAnalyzer::settleDb + toleranceDb : toleranceDb;
                ASSERT_NEAR (source->levels[p], expected, allowed) << label << " point " << p;
                ASSERT_NEAR (source->peaks[p], std::max (source->levels[p], peaksBefore[s][p] - SpectrumAnalyzer::peakFallDb), toleranceDb)
                    << label << " point " << p;
            }

            ++s;
        }
    }

    /** 768 frames (16 ms at 48 kHz) into each FIFO. */
    void feed (const Signal& signal)
    {
        std::vector<float> channels[4];

        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < 768; ++i)
                channels[c].push_back (signal (c % 2, c >= 2, position + i));

        push (*output, channels[0], channels[1]);
        push (*input, channels[2], channels[3]);
        position += 768;
    }

    int64_t position = 0;
};

/** Deterministic white noise: a hash of position, channel and source, in -1..1. */
float noiseAt (int channel, bool isPre, int64_t t)
{
    auto x = (uint64_t) t * 0x9e3779b97f4a7c15ULL + (uint64_t) channel * 0xbf58476d1ce4e5b9ULL + (isPre ? 0x94d049bb133111ebULL : 0);
    x ^= x >> 31;
    x *= 0xd6e9f8cc1d6c4f2bULL;
    x ^= x >> 29;
    return (float) (x >> 40) / (float) (1 << 23) - 1.0f;
}

/** A sine on bin position `bin` of the current transform (fractional: between bins) at rate 48 kHz. */
Signal sineOnBin (double bin, int n, float leftAmplitude, float rightAmplitude)
{
    return [=] (int channel, bool, int64_t t)
    {
        const double phase = 2.0 * juce::MathConstants<double>::pi * bin * (double) t / n;
        return (channel == 0 ? leftAmplitude : rightAmplitude) * (float) std::sin (phase);
    };
}
} // namespace

TEST_F (SpectrumAnalyzerReference, MatchesThePlainSpectrumForATableOfSignalsResolutionsAndTilts)
{
    struct Case
    {
        const char* name;
        int resolution, tilt;
        double rate;
        std::function<Signal (int n)> signal;
    };

    const auto noise = [] (float amplitude, bool samePre)
    {
        return [=] (int) -> Signal { return [=] (int c, bool isPre, int64_t t) { return amplitude * noiseAt (c, isPre && ! samePre, t); }; };
    };

    const Case cases[] = {
        { "noise", 1, 2, 48000.0, noise (0.25f, false) },
        { "noise, same on both sources", 1, 2, 48000.0, noise (0.25f, true) },
        { "noise, pre differs in its left channel only", 1, 2, 48000.0,
          [] (int) -> Signal { return [] (int c, bool isPre, int64_t t) { return 0.25f * noiseAt (c, isPre && c == 0, t); }; } },
        { "noise, pre differs in its right channel only", 1, 2, 48000.0,
          [] (int) -> Signal { return [] (int c, bool isPre, int64_t t) { return 0.25f * noiseAt (c, isPre && c == 1, t); }; } },
        { "noise, 4096", 0, 0, 48000.0, noise (0.5f, false) },
        { "noise, 16384", 2, 3, 48000.0, noise (0.1f, false) },
        { "noise at 44.1k", 1, 1, 44100.0, noise (0.25f, false) },
        { "noise at 96k", 2, 2, 96000.0, noise (0.25f, true) },
        { "quiet noise", 0, 3, 48000.0, noise (1.0e-6f, false) },
        { "sine on a bin", 1, 0, 48000.0, [] (int n) { return sineOnBin (171.0, n, 1.0f, 0.25f); } },
        { "sine between bins", 1, 2, 48000.0, [] (int n) { return sineOnBin (171.5, n, 0.5f, 0.5f); } },
        { "sine on the right only, 4096", 0, 1, 48000.0, [] (int n) { return sineOnBin (40.0, n, 0.0f, 0.7f); } },
        { "high sine between bins, 16384", 2, 3, 48000.0, [] (int n) { return sineOnBin (6000.25, n, 0.3f, 0.1f); } },
        { "silence", 1, 2, 48000.0, [] (int) -> Signal { return [] (int, bool, int64_t) { return 0.0f; }; } },
        { "huge noise", 1, 2, 48000.0, noise (1.0e34f, false) },
        { "overflowing sine", 1, 0, 48000.0, [] (int n) { return sineOnBin (171.0, n, 3.0e36f, 1.0f); } },
    };

    for (const auto& c : cases)
    {
        make (c.rate);
        analyzer->setResolutionIndex (c.resolution);
        analyzer->setTiltIndex (c.tilt);
        const auto signal = c.signal (analyzer->getFftSize());
        position = 0;

        for (int i = 0; i < 8; ++i)
        {
            feed (signal);
            tickAndCompare (std::string (c.name) + " tick " + std::to_string (i));

            if (HasFatalFailure())
                return;
        }
    }
}

TEST_F (SpectrumAnalyzerReference, FollowsTiltRateAndSourceChangesBetweenTicks)
{
    const auto quietSine = sineOnBin (300.0, 8192, 0.05f, 0.05f);
    bool samePre = true;
    const Signal signal = [&] (int c, bool isPre, int64_t t)
    { return 0.2f * noiseAt (c, isPre && ! samePre, t) + quietSine (c, isPre, t); };

    const std::function<void()> steps[] = {
        [] {},
        [this] { analyzer->setTiltIndex (0); },
        [this] { analyzer->sampleRate = 44100.0; },
        [this] { analyzer->setTiltIndex (3); },
        [&samePre] { samePre = false; },
        [this] { analyzer->setRangeIndex (2); },
        [&samePre] { samePre = true; },
        [this] { analyzer->sampleRate = 96000.0; },
        [this] { analyzer->setSpeedIndex (2); },
        [this] { analyzer->setResolutionIndex (0); },
    };

    for (size_t s = 0; s < std::size (steps); ++s)
    {
        steps[s]();

        for (int i = 0; i < 3; ++i)
        {
            feed (signal);
            tickAndCompare ("step " + std::to_string (s) + " tick " + std::to_string (i));

            if (HasFatalFailure())
                return;
        }
    }

    // The source stops: the kept spectrum is mapped each tick until the source goes stale.
    for (int i = 0; i < 30; ++i)
    {
        tickAndCompare ("idle tick " + std::to_string (i));

        if (HasFatalFailure())
            return;
    }
}

TEST_F (SpectrumAnalyzerReference, SourceGettingSilenceAloneAfterAResetHasASpectrumOfItsOwn)
{
    const Signal noise = [] (int c, bool isPre, int64_t t) { return 0.25f * noiseAt (c, isPre, t); };
    feed (noise);
    tickAndCompare ("noise");

    // After the reset the post source gets nothing and the pre source zeros: both windows hold
    // zeros, but only the pre source has a spectrum (of silence).
    analyzer->setResolutionIndex (0);

    for (int i = 0; i < 3 && ! HasFatalFailure(); ++i)
    {
        push (*input, std::vector<float> (768, 0.0f));
        tickAndCompare ("silence into pre tick " + std::to_string (i));
    }
}
