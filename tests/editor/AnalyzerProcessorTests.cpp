// The analyser reading a real processor's FIFOs while a sine plays through it.
#include "editor/AnalyzerTestSupport.h"
#include "processor/AudioPathTestSupport.h"

#include <gtest/gtest.h>

using namespace analyzertest;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
/** On bin 171 of the 8192-point transform, so the peak's level is known exactly. */
constexpr double sineHz = 171.0 * rate / 8192.0;
constexpr float sineAmplitude = 0.25f;

struct Traces
{
    SpectrumAnalyzer::Points pre, post;
};

/** Plays the sine for about a second through a processor whose only band is a Bell of gainDb at
    the sine's frequency, with the analyser draining both FIFOs as its timer would. */
Traces playSineThroughBell (float gainDb)
{
    auto p = audiopath::makeProcessor();
    p->prepareToPlay (rate, blockSize);

    for (int b = 0; b < ravek::numBands; ++b)
        audiopath::setBand (*p, b, "active", 0.0f);

    audiopath::setBand (*p, 0, "type", 0.0f);
    audiopath::setBand (*p, 0, "freq", (float) sineHz);
    audiopath::setBand (*p, 0, "q", 1.0f);
    audiopath::setBand (*p, 0, "gain", gainDb);
    audiopath::setBand (*p, 0, "on", 1.0f);
    audiopath::setBand (*p, 0, "active", 1.0f);

    SpectrumAnalyzer analyzer (&p->outputFifo, &p->inputFifo, rate);
    analyzer.setTiltIndex (0);

    juce::AudioBuffer<float> buffer (2, blockSize);
    int64_t position = 0;

    for (int block = 0; block < 96; ++block)
    {
        audiopath::fillSine (buffer, sineHz, rate, position, sineAmplitude);
        position += blockSize;
        audiopath::process (*p, buffer);

        if (block % 2 == 1) // a 16 ms timer sees about 1.5 blocks of 512 at 48 kHz
            analyzer.timerCallback();
    }

    return { analyzer.getPreSource().targets, analyzer.getPostSource().targets };
}

int loudestPoint (const SpectrumAnalyzer::Points& targets)
{
    return (int) (std::max_element (targets.begin(), targets.end()) - targets.begin());
}
} // namespace

TEST (SpectrumAnalyzerWithProcessor, SineThroughTheProcessorPeaksAtItsFrequencyBeforeAndAfter)
{
    const auto flat = playSineThroughBell (0.0f);
    const int point = pointOf (sineHz);
    const double expectedDb = 20.0 * std::log10 (sineAmplitude) - 6.02; // Hann coherent gain

    EXPECT_NEAR (loudestPoint (flat.pre), point, 1);
    EXPECT_NEAR (loudestPoint (flat.post), point, 1);
    EXPECT_NEAR (flat.pre[(size_t) point], expectedDb, 0.05);
    EXPECT_NEAR (flat.post[(size_t) point], expectedDb, 0.05);
}

TEST (SpectrumAnalyzerWithProcessor, TwelveDecibelBellRaisesThePostTraceOnly)
{
    const auto flat = playSineThroughBell (0.0f);
    const auto boosted = playSineThroughBell (12.0f);
    const auto point = (size_t) pointOf (sineHz);

    EXPECT_NEAR (boosted.post[point] - flat.post[point], 12.0, 0.1);
    EXPECT_NEAR (boosted.pre[point], flat.pre[point], 0.01);
    EXPECT_NEAR (loudestPoint (boosted.post), (int) point, 1);
}
