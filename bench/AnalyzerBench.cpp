// The spectrum analyser's work per display frame on one core: one timer tick (drain both FIFOs of
// 16 ms of audio, the spectra, mapping and ballistics) at each resolution, with the same or other
// noise before the equaliser; the trace painting at the editor's 1200 x 720 size (whole, and in a
// 240 px column as under a dragged node); and a whole editor frame (tick plus the editor painted with
// its graph and analyser, still at the entrance's start pose; argument 0 hides the analyser for
// comparison). "shownEditor" is the editor after its entrance, as a window shows it: a whole frame,
// and a frame painted only where the tick invalidated, as the window repaints it (also with each
// invalidated rectangle cleared first, as the Linux window does). "core%@60fps" is the share of one
// core that 60 such frames a second take.

#include "editor/RavekAudioProcessorEditor.h"
#include "editor/Analyzer.h"
#include "processor/RavekAudioProcessor.h"

#include "BenchNoise.h"
#include "support/RepaintCounter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int framesPerTick = 768; // 16 ms at 48 kHz
constexpr int width = 1200;
constexpr int height = 720;

/** Feeds both FIFOs one tick's worth of noise, wrapping around the noise buffer: the same noise, as
    an equaliser that changes nothing passes it, or unless samePre, the pre FIFO other noise. */
struct Feeder
{
    juce::AudioBuffer<float> noise = sarexbench::makeStereoNoise (1 << 16);
    int position = 0;
    bool samePre = true;

    void feed (ravek::dsp::AnalyzerFifo& post, ravek::dsp::AnalyzerFifo& pre)
    {
        if (position + framesPerTick > noise.getNumSamples())
            position = 0;

        const auto blockAt = [this] (int start)
        { return juce::AudioBuffer<float> (noise.getArrayOfWritePointers(), 2, start, framesPerTick); };

        auto block = blockAt (position);
        post.push (framesPerTick, 2, block);
        auto other = blockAt ((position + noise.getNumSamples() / 2) % (noise.getNumSamples() - framesPerTick));
        pre.push (framesPerTick, 2, samePre ? block : other);
        position += framesPerTick;
    }
};

/** Times the benchmark loop and reports 60 loop bodies a second as a percentage of one core. */
class ShareOfCore
{
public:
    explicit ShareOfCore (benchmark::State& s) : state (s) {}

    ~ShareOfCore()
    {
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        if (state.iterations() > 0)
            state.counters["core%@60fps"] = seconds / (double) state.iterations() * 60.0 * 100.0;
    }

private:
    benchmark::State& state;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

/** An analyser on two FIFOs of its own, ticked by hand. */
struct AnalyzerRig
{
    AnalyzerRig() { analyzer.stopTimer(); }

    void tick()
    {
        feeder.feed (*post, *pre);
        analyzer.timerCallback();
    }

    std::unique_ptr<ravek::dsp::AnalyzerFifo> post = std::make_unique<ravek::dsp::AnalyzerFifo>();
    std::unique_ptr<ravek::dsp::AnalyzerFifo> pre = std::make_unique<ravek::dsp::AnalyzerFifo>();
    ravek::ui::SpectrumAnalyzer analyzer { post.get(), pre.get(), sampleRate };
    Feeder feeder;
};

/** Argument samePre 1: both sources carry the same noise and share one transform; 0: two transforms. */
void analyzerTick (benchmark::State& state)
{
    AnalyzerRig rig;
    rig.analyzer.setResolutionIndex ((int) state.range (0));
    rig.feeder.samePre = state.range (1) != 0;

    {
        ShareOfCore share (state);

        for (auto _ : state)
            rig.tick();
    }
}

void analyzerPaint (benchmark::State& state)
{
    AnalyzerRig rig;
    rig.analyzer.setBounds (0, 0, width, height);
    rig.analyzer.setShowBoth (state.range (0) != 0);

    for (int i = 0; i < 20; ++i)
        rig.tick();

    juce::Image image (juce::Image::ARGB, width, height, true);

    {
        ShareOfCore share (state);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            rig.analyzer.paint (g);
        }
    }
}

/** The traces repainted in a 240 px wide column only (as under a dragged band node). */
void analyzerPaintColumn (benchmark::State& state)
{
    AnalyzerRig rig;
    rig.analyzer.setBounds (0, 0, width, height);

    for (int i = 0; i < 20; ++i)
        rig.tick();

    juce::Image image (juce::Image::ARGB, width, height, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (600, 0, 240, height);
        rig.analyzer.paint (g);
    }
}

void editorFrame (benchmark::State& state)
{
    auto processor = std::make_unique<RavekAudioProcessor>();
    auto editor = std::make_unique<RavekAudioProcessorEditor> (*processor);
    editor->setSize (width, height);
    auto& analyzer = editor->getAnalyzer();
    analyzer.stopTimer();
    analyzer.setOpacity (state.range (0) != 0 ? 1.0f : 0.0f);
    Feeder feeder;
    juce::Image image (juce::Image::ARGB, width, height, true);

    {
        ShareOfCore share (state);

        for (auto _ : state)
        {
            feeder.feed (processor->outputFifo, processor->inputFifo);
            analyzer.timerCallback();
            juce::Graphics g (image);
            editor->paintEntireComponent (g, false);
        }
    }
}
} // namespace

BENCHMARK (analyzerTick)->ArgNames ({ "resolution", "samePre" })->ArgsProduct ({ { 0, 1, 2 }, { 1, 0 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (analyzerPaint)->ArgName ("showBoth")->DenseRange (0, 1)->Unit (benchmark::kMicrosecond);
BENCHMARK (analyzerPaintColumn)->Unit (benchmark::kMicrosecond);
BENCHMARK (editorFrame)->ArgName ("analyzerShown")->DenseRange (0, 1)->Unit (benchmark::kMicrosecond);

namespace
{
/** The editor at 1200 x 720 after its entrance, with the factory state, as a window shows it; what its
    children invalidate is collected instead of reaching a window. */
struct ShownEditor
{
    ShownEditor()
    {
        editor->setSize (width, height);
        editor->skipIntroAnimation();
        analyzer.stopTimer();
        recorder = &sarex::test::RepaintCounter::install (*editor);
    }

    /** One display frame: a tick of noise into the analyser, then the editor painted only where
        something was invalidated (all of it on the first frame), as the window's repaint does. */
    void frame()
    {
        feeder.feed (processor->outputFifo, processor->inputFifo);
        analyzer.timerCallback();
        juce::Graphics g (image);

        if (recorder->everything || g.reduceClipRegion (recorder->areas))
            editor->paintEntireComponent (g, false);

        recorder->clear();
    }

    std::unique_ptr<RavekAudioProcessor> processor = std::make_unique<RavekAudioProcessor>();
    std::unique_ptr<RavekAudioProcessorEditor> editor = std::make_unique<RavekAudioProcessorEditor> (*processor);
    ravek::ui::SpectrumAnalyzer& analyzer = editor->getAnalyzer();
    sarex::test::RepaintCounter* recorder = nullptr;
    Feeder feeder;
    juce::Image image { juce::Image::ARGB, width, height, true };
};

/** A whole frame of the shown editor, everything painted: argument 0 hides the analyser. */
void shownEditorWholeFrame (benchmark::State& state)
{
    ShownEditor rig;
    rig.analyzer.setOpacity (state.range (0) != 0 ? 1.0f : 0.0f);

    {
        ShareOfCore share (state);

        for (auto _ : state)
        {
            rig.feeder.feed (rig.processor->outputFifo, rig.processor->inputFifo);
            rig.analyzer.timerCallback();
            juce::Graphics g (rig.image);
            rig.editor->paintEntireComponent (g, false);
        }
    }
}

/** A frame of the shown editor painted as the window repaints it: only what the tick invalidated. */
void shownEditorRepaintedFrame (benchmark::State& state)
{
    ShownEditor rig;
    rig.recorder->everything = true;

    for (int i = 0; i < 20; ++i)
        rig.frame();

    {
        ShareOfCore share (state);

        for (auto _ : state)
            rig.frame();
    }
}

/** A frame of the shown editor as the Linux window paints it: each invalidated rectangle cleared, then
    painted. "pixels" is the area a frame repaints. */
void shownEditorWindowFrame (benchmark::State& state)
{
    ShownEditor rig;
    rig.recorder->everything = true;

    for (int i = 0; i < 20; ++i)
        rig.frame();

    double pixels = 0.0;

    {
        ShareOfCore share (state);

        for (auto _ : state)
        {
            rig.feeder.feed (rig.processor->outputFifo, rig.processor->inputFifo);
            rig.analyzer.timerCallback();
            const auto areas = rig.recorder->everything ? juce::RectangleList<int> (rig.image.getBounds()) : rig.recorder->areas;

            for (const auto& area : areas)
            {
                rig.image.clear (area);
                pixels += (double) area.getWidth() * area.getHeight();
            }

            juce::Graphics g (rig.image);

            if (g.reduceClipRegion (areas))
                rig.editor->paintEntireComponent (g, false);

            rig.recorder->clear();
        }
    }

    state.counters["pixels"] = pixels / (double) std::max<benchmark::IterationCount> (1, state.iterations());
}
} // namespace

BENCHMARK (shownEditorWholeFrame)->ArgName ("analyzerShown")->DenseRange (0, 1)->Unit (benchmark::kMicrosecond);
BENCHMARK (shownEditorRepaintedFrame)->Unit (benchmark::kMicrosecond);
BENCHMARK (shownEditorWindowFrame)->Unit (benchmark::kMicrosecond);
