#include <gtest/gtest.h>

#include "processor/FactoryPresets.h"
#include "processor/StateTestSupport.h"

#include <cmath>
#include <map>

using namespace statetest;
using ravek::params::makeBandParamID;

namespace
{
void expectPlain (RavekAudioProcessor& p, const juce::String& id, float expected, const juce::String& context)
{
    const auto actual = rawValue (p, id);
    EXPECT_NEAR (expected, actual, 1.0e-5f * std::max (1.0f, std::abs (expected))) << context << " " << id;
}

struct ChangeCounter : juce::AudioProcessorListener
{
    int changes = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};
} // namespace

TEST (FactoryPresets, TableHoldsTheNinePresetsInOrder)
{
    struct Case
    {
        const char* name;
        size_t numBands;
    };

    const Case cases[] = {
        { "Default (6-Band)", 6 }, { "Empty", 0 },     { "Vocal Presence", 4 },
        { "Bass Tighten", 3 },     { "Bright Master", 3 }, { "Warm", 3 },
        { "Telephone", 3 },        { "Wide Master", 3 },   { "De-Ess (Dynamic)", 2 },
    };

    const auto& presets = ravek::presets::getFactoryPresets();
    ASSERT_EQ (std::size (cases), presets.size());

    for (size_t i = 0; i < presets.size(); ++i)
    {
        EXPECT_EQ (juce::String (cases[i].name), presets[i].name);
        EXPECT_EQ (cases[i].numBands, presets[i].bands.size()) << cases[i].name;
    }

    // Spot checks against the published table.
    const auto& vocal = presets[2].bands;
    EXPECT_EQ (80.0f, vocal[0].freq);
    EXPECT_EQ (4, vocal[0].type);
    EXPECT_EQ (1, vocal[0].slope);
    EXPECT_EQ (-3.5f, vocal[1].gain);
    EXPECT_EQ (1.1f, vocal[1].q);
    EXPECT_EQ (2, presets[3].bands[0].slope);
    EXPECT_EQ (5, presets[6].bands[1].type);
    EXPECT_EQ (4, presets[7].bands[0].channel);
    EXPECT_EQ (3, presets[7].bands[1].channel);
    EXPECT_EQ (3.0f, presets[8].bands[1].q);

    const auto& defaults = ravek::presets::getDefaultBands();
    ASSERT_EQ (defaults.size(), presets[0].bands.size());
    for (size_t i = 0; i < defaults.size(); ++i)
        EXPECT_EQ (defaults[i].freq, presets[0].bands[i].freq);

    const auto& dynamics = ravek::presets::getFactoryDynamics();
    ASSERT_EQ (1u, dynamics.size());
    EXPECT_EQ (8, dynamics[0].preset);
    EXPECT_EQ (1, dynamics[0].band);
    EXPECT_EQ (-30.0f, dynamics[0].dynThresh);
    EXPECT_EQ (-8.0f, dynamics[0].dynRange);
    EXPECT_EQ (2.0f, dynamics[0].dynAttack);
    EXPECT_EQ (60.0f, dynamics[0].dynRelease);
}

TEST (FactoryPresets, EachPresetSetsExactlyItsBandsAndLeavesTheRestAtDefaults)
{
    const auto& presets = ravek::presets::getFactoryPresets();

    for (int index = 0; index < (int) presets.size(); ++index)
    {
        const auto& preset = presets[(size_t) index];
        auto p = makeProcessor();
        const auto globalsBefore = [&p]
        {
            juce::String text;
            for (const auto* id : ravek::params::globalIds)
                text << id << "=" << rawValue (*p, id) << " ";
            return text;
        }();

        RavekAudioProcessor::applyFactoryPreset (p->apvts, index);

        for (int band = 0; band < ravek::numBands; ++band)
        {
            const auto context = preset.name + " band " + juce::String (band);

            // Start from every parameter's default; listed bands then take their entries.
            std::map<juce::String, float> expected;
            for (const auto* key : ravek::params::bandKeys)
                expected[key] = defaultPlain (*p, makeBandParamID (band, key));

            expected["active"] = 0.0f;

            if (band < (int) preset.bands.size())
            {
                const auto& entry = preset.bands[(size_t) band];
                expected["freq"] = entry.freq;
                expected["gain"] = entry.gain;
                expected["q"] = entry.q;
                expected["type"] = (float) entry.type;
                expected["slope"] = (float) entry.slope;
                expected["channel"] = (float) entry.channel;
                expected["on"] = 1.0f;
                expected["active"] = 1.0f;

                for (const auto& row : ravek::presets::getFactoryDynamics())
                {
                    if (row.preset == index && row.band == band)
                    {
                        expected["dyn"] = 1.0f;
                        expected["dynThresh"] = row.dynThresh;
                        expected["dynRange"] = row.dynRange;
                        expected["dynAttack"] = row.dynAttack;
                        expected["dynRelease"] = row.dynRelease;
                    }
                }
            }

            for (const auto& [key, value] : expected)
                expectPlain (*p, makeBandParamID (band, key.toRawUTF8()), value, context);
        }

        juce::String globalsAfter;
        for (const auto* id : ravek::params::globalIds)
            globalsAfter << id << "=" << rawValue (*p, id) << " ";
        EXPECT_EQ (globalsBefore, globalsAfter) << preset.name;
    }
}

TEST (FactoryPresets, DeEssMakesItsBellADynamicCut)
{
    auto p = makeProcessor();
    RavekAudioProcessor::applyFactoryPreset (p->apvts, 8);

    for (int band = 0; band < 2; ++band)
    {
        EXPECT_EQ (1.0f, rawValue (*p, makeBandParamID (band, "active")));
        EXPECT_EQ (1.0f, rawValue (*p, makeBandParamID (band, "on")));
    }

    EXPECT_EQ (0.0f, rawValue (*p, "band0_dyn"));
    EXPECT_EQ (1.0f, rawValue (*p, "band1_dyn"));
    EXPECT_FLOAT_EQ (-30.0f, rawValue (*p, "band1_dynThresh"));
    EXPECT_FLOAT_EQ (-8.0f, rawValue (*p, "band1_dynRange"));
    EXPECT_FLOAT_EQ (2.0f, rawValue (*p, "band1_dynAttack"));
    EXPECT_FLOAT_EQ (60.0f, rawValue (*p, "band1_dynRelease"));

    for (int band = 2; band < ravek::numBands; ++band)
        EXPECT_EQ (0.0f, rawValue (*p, makeBandParamID (band, "active"))) << band;
}

TEST (FactoryPresets, EmptyResetsDynamicsAndPlacementButKeepsFilterSettings)
{
    auto p = makeProcessor();

    struct Edit
    {
        const char* key;
        float value;
        bool kept; // by "Empty"
    };

    const Edit edits[] = {
        { "active", 1.0f, false },  { "on", 0.0f, true },        { "gain", 7.5f, true },
        { "freq", 2200.0f, true },  { "q", 3.0f, true },          { "type", 3.0f, true },
        { "slope", 2.0f, true },    { "channel", 4.0f, false },   { "dyn", 1.0f, false },
        { "dynThresh", -50.0f, false }, { "dynRange", 6.0f, false }, { "dynAttack", 50.0f, false },
        { "dynRelease", 500.0f, false }, { "dynSource", 1.0f, false },
    };

    for (int band : { 0, 11, 23 })
        for (const auto& e : edits)
            setPlain (*p, makeBandParamID (band, e.key), e.value);

    setPlain (*p, "output", 4.0f);
    setPlain (*p, "bypass", 1.0f);

    RavekAudioProcessor::applyFactoryPreset (p->apvts, 1);

    const std::map<juce::String, float> resets { { "active", 0.0f },    { "channel", 0.0f },  { "dyn", 0.0f },
                                                 { "dynThresh", -24.0f }, { "dynRange", 0.0f }, { "dynAttack", 10.0f },
                                                 { "dynRelease", 120.0f }, { "dynSource", 0.0f } };

    for (int band : { 0, 11, 23 })
        for (const auto& e : edits)
            expectPlain (*p, makeBandParamID (band, e.key), e.kept ? e.value : resets.at (e.key), "band " + juce::String (band));

    EXPECT_EQ (4.0f, rawValue (*p, "output"));
    EXPECT_EQ (1.0f, rawValue (*p, "bypass"));
}

TEST (FactoryPresets, LoadSetsTheNameAndOutOfRangeIndicesChangeNothing)
{
    auto p = makeProcessor();
    p->setPresetName ("Mine");
    setPlain (*p, "band0_gain", 3.0f);
    const auto before = toXmlText (p->apvts.copyState());

    for (const auto index : { -1, 9, 100 })
    {
        p->loadFactoryPreset (index);
        RavekAudioProcessor::applyFactoryPreset (p->apvts, index);
        EXPECT_EQ (before, toXmlText (p->apvts.copyState())) << index;
        EXPECT_EQ (juce::String ("Mine"), p->getPresetName()) << index;
    }

    ChangeCounter counter;
    p->addListener (&counter);
    p->loadFactoryPreset (5);
    p->removeListener (&counter);

    EXPECT_EQ (juce::String ("Warm"), p->getPresetName());
    EXPECT_FLOAT_EQ (2.0f, rawValue (*p, "band0_gain"));
    EXPECT_GT (counter.changes, 0) << "the host hears about every write";
}
