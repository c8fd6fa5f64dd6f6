// Whole-processor throughput: RavekAudioProcessor::processBlock on stereo noise at 48 kHz in
// 512-sample blocks with 24 active dynamic Bells, at each quality. Reports nanoseconds per stereo
// frame ("time/frame") and the real-time factor ("realtime": seconds of audio per second of CPU).

#include "processor/ParameterLayout.h"
#include "processor/RavekAudioProcessor.h"

#include "BenchNoise.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int noiseSeconds = 2;

// Takes the value in the parameter's own units, as the setter wants 0 to 1. The id must name an
// existing parameter.
void setPlain (RavekAudioProcessor& p, const juce::String& id, float plain)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// Gains alternate between +2 and -2 dB and the dynamic range is +6 on every third band, -9 on the
// rest, so the bands do not all push the same way.
void makeDynamicBells (RavekAudioProcessor& p)
{
    for (int b = 0; b < ravek::numBands; ++b)
    {
        const auto id = [b] (const char* key) { return ravek::params::makeBandParamID (b, key); };
        setPlain (p, id ("active"), 1.0f);
        setPlain (p, id ("type"), 0.0f);
        setPlain (p, id ("freq"), 30.0f * std::pow (16000.0f / 30.0f, (float) b / (float) (ravek::numBands - 1)));
        setPlain (p, id ("gain"), b % 2 == 0 ? 2.0f : -2.0f);
        setPlain (p, id ("q"), 1.0f);
        setPlain (p, id ("dyn"), 1.0f);
        setPlain (p, id ("dynThresh"), -30.0f);
        setPlain (p, id ("dynRange"), b % 3 == 0 ? 6.0f : -9.0f);
    }
}

void processBlockAtQuality (benchmark::State& state)
{
    auto processor = std::make_unique<RavekAudioProcessor>();
    makeDynamicBells (*processor);
    setPlain (*processor, "quality", (float) state.range (0));
    // Bands and quality are set first, so that preparation already sees the state to be measured.
    processor->prepareToPlay (sampleRate, blockSize);

    const int noiseLength = noiseSeconds * (int) sampleRate;
    const auto noise = sarexbench::makeStereoNoise (noiseLength);

    juce::AudioBuffer<float> work (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    // The processor works in place, so each block is copied afresh from the noise; otherwise it
    // would be fed its own output. The copy is part of the measured time.
    const auto runBlock = [&]
    {
        work.copyFrom (0, 0, noise, 0, position, blockSize);
        work.copyFrom (1, 0, noise, 1, position, blockSize);
        processor->processBlock (work, midi);
        // Keeps a whole block readable after the wrap: with 96000 frames the modulus is 95488, so
        // position 95232 is followed by 256, not by a read past the end.
        position = (position + blockSize) % (noiseLength - blockSize);
    };

    // Settle the output ramp, the fades and the dynamic gains before timing.
    for (int i = 0; i < 64; ++i)
        runBlock();

    for (auto _ : state)
    {
        runBlock();
        // With the clobber below, makes the compiler treat the output as used, so that no work is
        // dropped.
        benchmark::DoNotOptimize (work.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    const auto frames = (double) state.iterations() * blockSize;
    // The rate is frames per second of CPU time; inverting it gives seconds per frame, which the
    // library prints with a prefix such as n.
    state.counters["time/frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
    state.SetLabel (ravek::params::getQualityChoices()[(int) state.range (0)].toStdString());
}
} // namespace

// The argument is both the plain value of "quality" and the index into its choice names, so the
// range must stay within that list.
BENCHMARK (processBlockAtQuality)->Name ("ProcessBlock/DynamicBells24")->ArgName ("quality")->DenseRange (0, 2)->Unit (benchmark::kMicrosecond);
