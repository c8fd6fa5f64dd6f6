// Response graph painting: a whole paint of the graph (labels, 24 band curves and fills, the total,
// nodes with numbers, tags and the selected label) into a 1200 x 720 software image. Reports
// milliseconds per frame (the Time column). "Steady" reuses the cached band responses, as a repaint
// without band changes does; "MovingDynamics" changes every band's live dynamic gain each frame, so
// all 24 responses are recomputed, as while dynamic bands work; "RepaintOneBandMoved" moves one band
// between frames, as a drag does, and "RepaintMovingDynamics" changes every live dynamic gain: both
// run the graph's refresh tick and paint only the area it asked for over the previous frame, as the
// window does (the Area counter is that area's share of the graph). The argument picks the shapes: 0 all
// six in turn (a third of the bands are pass filters, whose fills reach the bottom edge), 1 Bells only.

#include "editor/EqCurve.h"
#include "editor/ParameterRefs.h"
#include "processor/ParameterLayout.h"
#include "processor/RavekAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
void setPlain (RavekAudioProcessor& p, const juce::String& id, float plain)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

struct GraphRig
{
    std::unique_ptr<RavekAudioProcessor> processor = std::make_unique<RavekAudioProcessor>();
    ravek::ui::ParameterRefs refs { processor->apvts };
    ravek::ui::EqCurve curve { processor->apvts, refs, processor->undoGuard, 48000.0 };
    juce::Image image { juce::Image::ARGB, 1200, 720, true, juce::SoftwareImageType() };
    float dynamicGains[ravek::numBands] = {};

    explicit GraphRig (bool bellsOnly)
    {
        for (int b = 0; b < ravek::numBands; ++b)
        {
            const auto id = [b] (const char* key) { return ravek::params::makeBandParamID (b, key); };
            setPlain (*processor, id ("active"), 1.0f);
            setPlain (*processor, id ("on"), 1.0f);
            setPlain (*processor, id ("type"), bellsOnly ? 0.0f : (float) (b % 6));
            setPlain (*processor, id ("slope"), (float) (b % 5));
            setPlain (*processor, id ("channel"), (float) (b % 5));
            setPlain (*processor, id ("freq"), 25.0f * std::pow (18000.0f / 25.0f, (float) b / (float) (ravek::numBands - 1)));
            setPlain (*processor, id ("gain"), b % 2 == 0 ? 6.0f : -4.0f);
            setPlain (*processor, id ("q"), 1.2f);
            setPlain (*processor, id ("dyn"), b % 6 < 3 ? 1.0f : 0.0f);
        }

        curve.getDynamicGain = [this] (int band) { return dynamicGains[band]; };
        curve.setBounds (0, 0, 1200, 720);
        curve.setSelectedBand (7);
    }

    void paint()
    {
        image.clear (image.getBounds());
        juce::Graphics g (image);
        curve.paint (g);
    }

    /** One refresh tick, then a paint of the area it asked for; returns that area's share. */
    double tickAndPaint()
    {
        curve.timerCallback();
        const auto& area = curve.getRequestedArea();

        if (area.isEmpty())
            return 0.0;

        double pixels = 0.0;

        for (const auto& r : area)
        {
            image.clear (r);
            pixels += (double) r.getWidth() * r.getHeight();
        }

        juce::Graphics g (image);
        g.reduceClipRegion (area);
        curve.paint (g);
        return pixels / (double) (image.getWidth() * image.getHeight());
    }

    void setDynamicGains (int frame)
    {
        for (int b = 0; b < ravek::numBands; ++b)
            dynamicGains[b] = -3.0f * (float) ((frame + b) % 20) / 20.0f - 0.5f;
    }
};

void ResponseGraphPaintSteady (benchmark::State& state)
{
    GraphRig rig (state.range (0) != 0);
    rig.paint(); // fills the response caches

    for (auto _ : state)
    {
        rig.paint();
        benchmark::DoNotOptimize (rig.image.getPixelAt (600, 360));
    }
}

void ResponseGraphPaintMovingDynamics (benchmark::State& state)
{
    GraphRig rig (state.range (0) != 0);
    int frame = 0;

    for (auto _ : state)
    {
        rig.setDynamicGains (++frame);
        rig.paint();
        benchmark::DoNotOptimize (rig.image.getPixelAt (600, 360));
    }
}
void ResponseGraphRepaintOneBandMoved (benchmark::State& state)
{
    // One band's gain steps each frame (as a drag does); the graph repaints as the window would.
    GraphRig rig (state.range (0) != 0);
    rig.curve.timerCallback();
    rig.paint();
    const auto gainId = ravek::params::makeBandParamID (7, "gain");
    int frame = 0;
    double share = 0.0;

    for (auto _ : state)
    {
        setPlain (*rig.processor, gainId, (++frame % 2) != 0 ? 6.5f : 6.0f);
        share += rig.tickAndPaint();
        benchmark::DoNotOptimize (rig.image.getPixelAt (600, 360));
    }

    state.counters["Area"] = share / (double) std::max (frame, 1);
}

void ResponseGraphRepaintMovingDynamics (benchmark::State& state)
{
    GraphRig rig (state.range (0) != 0);
    rig.curve.timerCallback();
    rig.paint();
    int frame = 0;
    double share = 0.0;

    for (auto _ : state)
    {
        rig.setDynamicGains (++frame);
        share += rig.tickAndPaint();
        benchmark::DoNotOptimize (rig.image.getPixelAt (600, 360));
    }

    state.counters["Area"] = share / (double) std::max (frame, 1);
}
} // namespace

BENCHMARK (ResponseGraphRepaintOneBandMoved)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (ResponseGraphPaintSteady)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (ResponseGraphPaintMovingDynamics)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (ResponseGraphRepaintMovingDynamics)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
