#pragma once

// A response graph on a real processor's parameter tree, 960 x 400 (scale 1), every band inactive
// and no undo history; the live dynamic gains come from an array the test sets.

#include "editor/EqCurve.h"
#include "editor/ParameterRefs.h"
#include "processor/ParameterLayout.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

namespace sarex::test
{
struct CurveFixture : ::testing::Test
{
    std::unique_ptr<RavekAudioProcessor> processor = makeProcessor();
    ravek::ui::ParameterRefs refs { processor->apvts };
    ravek::ui::EqCurve curve { processor->apvts, refs, processor->undoGuard, 48000.0 };
    float dynamicGains[ravek::numBands] = {};
    juce::Array<int> selections; // what onBandSelected heard
    juce::Array<int> removals;   // what onBandRemoved heard

    void SetUp() override
    {
        curve.setBounds (0, 0, 960, 400);
        curve.getDynamicGain = [this] (int band) { return dynamicGains[band]; };
        curve.onBandSelected = [this] (int band) { selections.add (band); };
        curve.onBandRemoved = [this] (int band) { removals.add (band); };

        for (int band = 0; band < ravek::numBands; ++band)
            set (band, "active", 0.0f);

        forgetHistory();
    }

    void set (int band, const char* key, float plain)
    {
        setPlain (*processor, ravek::params::makeBandParamID (band, key), plain);
    }

    float get (int band, const char* key) const
    {
        return processor->apvts.getRawParameterValue (ravek::params::makeBandParamID (band, key))->load();
    }

    /** An active, switched-on band. */
    void addBand (int band, float hertz, float gain = 0.0f, int type = 0, float q = 0.707f)
    {
        set (band, "freq", hertz);
        set (band, "gain", gain);
        set (band, "type", (float) type);
        set (band, "q", q);
        set (band, "on", 1.0f);
        set (band, "active", 1.0f);
    }

    void forgetHistory()
    {
        processor->apvts.copyState();
        processor->undoManager.clearUndoHistory();
    }

    /** The undo steps recorded so far, oldest first (the tree is flushed first). */
    juce::StringArray undoSteps()
    {
        processor->apvts.copyState();
        auto steps = processor->undoManager.getUndoDescriptions();
        std::reverse (steps.begin(), steps.end());
        return steps;
    }
};
} // namespace sarex::test
