// Band engine throughput on stereo noise, one core. Reports nanoseconds per stereo sample frame
// ("time/frame") and the real-time factor ("realtime": seconds of audio per second of CPU).
//
//     sarex_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// With repetitions, the "min" rows are the least disturbed by other work on the machine.

#include "dsp/BandEngine.h"

#include "BenchNoise.h"
#include "support/BandSettingsMaker.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using ravek::dsp::BandEngine;
using ravek::dsp::BandSettings;
using ravek::dsp::maxBands;
using sarex::test::makeBand;

constexpr int chunkSize = 512;
constexpr int noiseSeconds = 2;

enum class Scenario
{
    factoryDefault,
    staticBells,
    dynamicBells,
    passFilters,
    midSideBells
};

// Band b of 24 spread evenly in log frequency from 30 Hz to 16 kHz.
float spreadFrequency (int b)
{
    return 30.0f * std::pow (16000.0f / 30.0f, (float) b / (float) (maxBands - 1));
}

void configure (BandEngine& engine, Scenario scenario)
{
    for (auto& s : engine.settings)
        s = {};

    switch (scenario)
    {
        case Scenario::factoryDefault:
        {
            const float bellFreqs[] = { 100.0f, 500.0f, 2500.0f, 8000.0f };
            engine.settings[0] = makeBand (1, 30.0f, 0.0f, 0.707f);

            for (int i = 0; i < 4; ++i)
                engine.settings[i + 1] = makeBand (0, bellFreqs[i], 0.0f, 0.707f);

            engine.settings[5] = makeBand (2, 12000.0f, 0.0f, 0.707f);
            break;
        }

        case Scenario::staticBells:
            for (int b = 0; b < maxBands; ++b)
                engine.settings[b] = makeBand (0, spreadFrequency (b), b % 2 == 0 ? 3.0f : -3.0f, 1.0f);
            break;

        case Scenario::dynamicBells:
            for (int b = 0; b < maxBands; ++b)
            {
                auto s = makeBand (0, spreadFrequency (b), b % 2 == 0 ? 2.0f : -2.0f, 1.0f);
                s.dyn = true;
                s.dynThresh = -30.0f;
                s.dynRange = b % 3 == 0 ? 6.0f : -9.0f;
                engine.settings[b] = s;
            }
            break;

        case Scenario::passFilters:
            // High passes low and low passes high, so that the noise keeps most of its band.
            for (int b = 0; b < maxBands; ++b)
                engine.settings[b] = b % 2 == 0 ? makeBand (4, 20.0f + (float) b, 0.0f, 0.707f, 0, 4)
                                                : makeBand (5, 18000.0f + 50.0f * (float) b, 0.0f, 0.707f, 0, 4);
            break;

        case Scenario::midSideBells:
            for (int b = 0; b < maxBands; ++b)
                engine.settings[b] = makeBand (0, spreadFrequency (b), b % 2 == 0 ? 3.0f : -3.0f, 1.0f, b % 2 == 0 ? 3 : 4);
            break;
    }
}

void runEngine (benchmark::State& state, Scenario scenario)
{
    const double sampleRate = (double) state.range (0);
    auto engine = std::make_unique<BandEngine>();
    engine->prepare (sampleRate, 2);
    configure (*engine, scenario);
    engine->recomputeAllBands();

    const int noiseLength = noiseSeconds * (int) sampleRate;
    const auto noise = sarexbench::makeStereoNoise (noiseLength);

    juce::AudioBuffer<float> work (2, chunkSize);
    const juce::ScopedNoDenormals noDenormals;
    int position = 0;

    // Settle the fades and the dynamic gains before timing.
    for (int i = 0; i < 64; ++i)
    {
        work.copyFrom (0, 0, noise, 0, position, chunkSize);
        work.copyFrom (1, 0, noise, 1, position, chunkSize);
        engine->process (work, nullptr);
        position = (position + chunkSize) % (noiseLength - chunkSize);
    }

    for (auto _ : state)
    {
        work.copyFrom (0, 0, noise, 0, position, chunkSize);
        work.copyFrom (1, 0, noise, 1, position, chunkSize);
        engine->process (work, nullptr);
        benchmark::DoNotOptimize (work.getReadPointer (0));
        benchmark::ClobberMemory();
        position = (position + chunkSize) % (noiseLength - chunkSize);
    }

    const auto frames = (double) state.iterations() * chunkSize;
    state.counters["time/frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
}

void applyRates (benchmark::internal::Benchmark* b)
{
    // On a shared machine the fastest repetition is the best estimate of the code's own cost.
    b->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond)
        ->ComputeStatistics ("min", [] (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); });
}
} // namespace

BENCHMARK_CAPTURE (runEngine, FactoryDefault6Bands, Scenario::factoryDefault)->Apply (applyRates);
BENCHMARK_CAPTURE (runEngine, Bells24, Scenario::staticBells)->Apply (applyRates);
BENCHMARK_CAPTURE (runEngine, DynamicBells24, Scenario::dynamicBells)->Apply (applyRates);
BENCHMARK_CAPTURE (runEngine, PassFilters24x96dB, Scenario::passFilters)->Apply (applyRates);
BENCHMARK_CAPTURE (runEngine, MidSideBells24, Scenario::midSideBells)->Apply (applyRates);
