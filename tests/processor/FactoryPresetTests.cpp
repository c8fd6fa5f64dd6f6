/*
 * Checks the built-in presets twice: as a table, against a second copy written out in this test,
 * and by applying them to a processor and reading its parameters back. The helpers hold that copy,
 * compare single parameters with a tolerance and count change notifications. A preset is known by
 * its position, so the order of the copy matters: the tests apply indices 1, 5 and 8 by number.
 * The last tests cover what a preset keeps, what it resets and what an index outside the table
 * does.
 */
#include <gtest/gtest.h>

#include "processor/FactoryPresets.h"
#include "processor/StateTestSupport.h"

#include <cmath>
#include <map>
#include <vector>

using namespace statetest;
using ravek::params::makeBandParamID;

namespace
{
// The tolerance is relative for large values and fixed below 1: an expected 12000 may be off by
// 0.12, an expected 0.707 or 0 by 0.00001. A value that has passed through a parameter's 0 to 1
// range need not come back bit for bit.
void expectPlain (RavekAudioProcessor& p, const juce::String& id, float expected, const juce::String& context)
{
    const auto actual = rawValue (p, id);
    EXPECT_NEAR (expected, actual, 1.0e-5f * std::max (1.0f, std::abs (expected))) << context << " " << id;
}

// The factory presets as published, transcribed by hand: the code's own table is checked against it.
enum Type { bell, lowShelf, highShelf, notch, highPass, lowPass };
// The enumerators are compared as plain numbers, so their order has to follow the choice lists of
// the parameters: s48 is 2, and "48 dB/oct" is entry 2 of the slope choices.
enum Slope { s12, s24, s48, s72, s96 };
enum Channel { stereo, left, right, mid, side };

struct ListedBand
{
    float freq, gain, q;
    // Held as int so that the enumerators above convert without a cast and can be compared
    // directly with the table's entries.
    int type, slope, channel;
};

// The position in the list is the band's index: the first entry describes band 0. An empty list
// means that the preset leaves no band active.
struct ListedPreset
{
    const char* name;
    std::vector<ListedBand> bands;
};

const std::vector<ListedPreset>& publishedPresets()
{
    // Built on the first call and kept, so the returned reference stays valid for the rest of the
    // run.
    static const std::vector<ListedPreset> presets {
        { "Default (6-Band)", { { 30, 0, 0.707f, lowShelf, s12, stereo }, { 100, 0, 0.707f, bell, s12, stereo },
                                { 500, 0, 0.707f, bell, s12, stereo }, { 2500, 0, 0.707f, bell, s12, stereo },
                                { 8000, 0, 0.707f, bell, s12, stereo }, { 12000, 0, 0.707f, highShelf, s12, stereo } } },
        { "Empty", {} },
        { "Vocal Presence", { { 80, 0, 0.7f, highPass, s24, stereo }, { 300, -3.5f, 1.1f, bell, s12, stereo },
                              { 3500, 4, 1, bell, s12, stereo }, { 12000, 3, 0.7f, highShelf, s12, stereo } } },
        { "Bass Tighten", { { 30, 0, 0.7f, highPass, s48, stereo }, { 80, 2.5f, 1, bell, s12, stereo },
                            { 250, -3, 1.2f, bell, s12, stereo } } },
        { "Bright Master", { { 40, 1.5f, 0.7f, lowShelf, s12, stereo }, { 3000, 1.5f, 0.8f, bell, s12, stereo },
                             { 14000, 2.5f, 0.7f, highShelf, s12, stereo } } },
        { "Warm", { { 120, 2, 0.7f, lowShelf, s12, stereo }, { 3000, -2, 1, bell, s12, stereo },
                    { 9000, -2.5f, 0.7f, highShelf, s12, stereo } } },
        { "Telephone", { { 400, 0, 0.7f, highPass, s24, stereo }, { 3000, 0, 0.7f, lowPass, s24, stereo },
                         { 1200, 4, 1.2f, bell, s12, stereo } } },
        { "Wide Master", { { 90, -2, 0.8f, bell, s12, side }, { 200, 1, 0.7f, lowShelf, s12, mid },
                           { 9000, 2, 0.7f, highShelf, s12, side } } },
        { "De-Ess (Dynamic)", { { 100, 0, 0.7f, highPass, s12, stereo }, { 7000, 0, 3, bell, s12, stereo } } },
    };
    return presets;
}

/** The one published dynamic row: "De-Ess (Dynamic)" band 1. */
struct ListedDynamics
{
    int preset, band;
    float dynThresh, dynRange, dynAttack, dynRelease;
};
// Both indices count from 0: preset 8 is the ninth in the list, and band 1 is its second entry,
// the bell at 7000 Hz.
constexpr ListedDynamics publishedDynamics { 8, 1, -30, -8, 2, 60 };

// Counts one change for each parameter notification. The other callback is empty because the
// interface requires it but nothing here needs it.
struct ChangeCounter : juce::AudioProcessorListener
{
    int changes = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};
} // namespace

TEST (FactoryPresets, TableHoldsTheNinePublishedPresetsInOrder)
{
    const auto& presets = ravek::presets::getFactoryPresets();
    const auto& published = publishedPresets();
    // Stops the test on a different size, since the loop below uses one index for both lists. The
    // band counts are checked the same way.
    ASSERT_EQ (published.size(), presets.size());

    for (size_t i = 0; i < presets.size(); ++i)
    {
        EXPECT_EQ (juce::String (published[i].name), presets[i].name);
        ASSERT_EQ (published[i].bands.size(), presets[i].bands.size()) << published[i].name;

        for (size_t k = 0; k < presets[i].bands.size(); ++k)
        {
            const auto& want = published[i].bands[k];
            const auto& have = presets[i].bands[k];
            // Names the preset and the band, because a bare index from a nested loop would not
            // tell which entry differs.
            const auto context = juce::String (published[i].name) + " band " + juce::String ((int) k);

            // Exact: the table holds the single-precision constants of the published decimals.
            EXPECT_EQ (want.freq, have.freq) << context;
            EXPECT_EQ (want.gain, have.gain) << context;
            EXPECT_EQ (want.q, have.q) << context;
            EXPECT_EQ (want.type, have.type) << context;
            EXPECT_EQ (want.slope, have.slope) << context;
            EXPECT_EQ (want.channel, have.channel) << context;
        }
    }

    // The default band list is the first preset's.
    const auto& defaults = ravek::presets::getDefaultBands();
    // Only the frequency and type are compared for this list. The size check comes first to keep
    // the index within both.
    ASSERT_EQ (published[0].bands.size(), defaults.size());
    for (size_t k = 0; k < defaults.size(); ++k)
    {
        EXPECT_EQ (published[0].bands[k].freq, defaults[k].freq) << k;
        EXPECT_EQ (published[0].bands[k].type, defaults[k].type) << k;
    }

    const auto& dynamics = ravek::presets::getFactoryDynamics();
    ASSERT_EQ (1u, dynamics.size());
    EXPECT_EQ (publishedDynamics.preset, dynamics[0].preset);
    EXPECT_EQ (publishedDynamics.band, dynamics[0].band);
    EXPECT_EQ (publishedDynamics.dynThresh, dynamics[0].dynThresh);
    EXPECT_EQ (publishedDynamics.dynRange, dynamics[0].dynRange);
    EXPECT_EQ (publishedDynamics.dynAttack, dynamics[0].dynAttack);
    EXPECT_EQ (publishedDynamics.dynRelease, dynamics[0].dynRelease);
}

// Each preset goes onto a new processor, where a setting that was left alone and one that was
// reset both read as the default. The test for "Empty" below starts from edited values to tell the
// two apart.
TEST (FactoryPresets, EachPresetSetsExactlyItsBandsAndLeavesTheRestAtDefaults)
{
    const auto& presets = publishedPresets();

    for (int index = 0; index < (int) presets.size(); ++index)
    {
        const auto& preset = presets[(size_t) index];
        auto p = makeProcessor();
        // The lambda runs at once and records the global parameters as text before the preset is
        // applied, so that one comparison at the end covers them all.
        const auto globalsBefore = [&p]
        {
            juce::String text;
            for (const auto* id : ravek::params::globalIds)
                text << id << "=" << rawValue (*p, id) << " ";
            return text;
        }();

        RavekAudioProcessor::applyFactoryPreset (p->apvts, index);

        // Goes through all bands and not just the listed ones, as a preset also has to switch off
        // those it does not mention.
        for (int band = 0; band < ravek::numBands; ++band)
        {
            const auto context = juce::String (preset.name) + " band " + juce::String (band);

            // Start from every parameter's default; listed bands then take their entries.
            std::map<juce::String, float> expected;
            for (const auto* key : ravek::params::bandKeys)
                expected[key] = defaultPlain (*p, makeBandParamID (band, key));

            // Overrides the default just stored, since the first six bands of a new processor are
            // active. For "Empty", band 0 defaults to 1 here but must end at 0.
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
                // A listed band must be switched on as well as active; these are two separate
                // parameters.
                expected["on"] = 1.0f;
                expected["active"] = 1.0f;

                // True for a single pair, preset 8 with band 1. For the others the dynamic
                // settings stay at the defaults filled in above.
                if (publishedDynamics.preset == index && publishedDynamics.band == band)
                {
                    expected["dyn"] = 1.0f;
                    expected["dynThresh"] = publishedDynamics.dynThresh;
                    expected["dynRange"] = publishedDynamics.dynRange;
                    expected["dynAttack"] = publishedDynamics.dynAttack;
                    expected["dynRelease"] = publishedDynamics.dynRelease;
                }
            }

            // Checks each key of the map, so settings that the preset does not list are verified
            // along with the listed ones.
            for (const auto& [key, value] : expected)
                expectPlain (*p, makeBandParamID (band, key.toRawUTF8()), value, context);
        }

        juce::String globalsAfter;
        for (const auto* id : ravek::params::globalIds)
            globalsAfter << id << "=" << rawValue (*p, id) << " ";
        EXPECT_EQ (globalsBefore, globalsAfter) << juce::String (preset.name);
    }
}

// The bell's static gain is 0, so the cut comes from the negative dynRange alone. The values are
// written as literals here and do not depend on the list above.
TEST (FactoryPresets, DeEssMakesItsBellADynamicCut)
{
    auto p = makeProcessor();
    RavekAudioProcessor::applyFactoryPreset (p->apvts, 8);

    for (int band = 0; band < 2; ++band)
    {
        EXPECT_EQ (1.0f, rawValue (*p, makeBandParamID (band, "active")));
        EXPECT_EQ (1.0f, rawValue (*p, makeBandParamID (band, "on")));
    }

    // Band 0 is the preset's high pass and stays static, which shows that the dynamics reach only
    // the band they name.
    EXPECT_EQ (0.0f, rawValue (*p, "band0_dyn"));
    EXPECT_EQ (1.0f, rawValue (*p, "band1_dyn"));
    EXPECT_FLOAT_EQ (-30.0f, rawValue (*p, "band1_dynThresh"));
    EXPECT_FLOAT_EQ (-8.0f, rawValue (*p, "band1_dynRange"));
    EXPECT_FLOAT_EQ (2.0f, rawValue (*p, "band1_dynAttack"));
    EXPECT_FLOAT_EQ (60.0f, rawValue (*p, "band1_dynRelease"));

    // Bands 2 to 5 are active in a new processor, so this also proves that applying the preset
    // turned them off.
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
        // Decides which value is expected afterwards: the edited one if true, otherwise the entry
        // in the map of resets.
        bool kept; // by "Empty"
    };

    // The eight entries marked false hold values that differ from their resets, for example -50
    // against -24 for dynThresh, so a reset that did not happen cannot pass.
    const Edit edits[] = {
        { "active", 1.0f, false },  { "on", 0.0f, true },        { "gain", 7.5f, true },
        { "freq", 2200.0f, true },  { "q", 3.0f, true },          { "type", 3.0f, true },
        { "slope", 2.0f, true },    { "channel", 4.0f, false },   { "dyn", 1.0f, false },
        { "dynThresh", -50.0f, false }, { "dynRange", 6.0f, false }, { "dynAttack", 50.0f, false },
        { "dynRelease", 500.0f, false }, { "dynSource", 1.0f, false },
    };

    // The first band, one in the middle and the last, so that a loop ending early or starting late
    // would be noticed.
    for (int band : { 0, 11, 23 })
        for (const auto& e : edits)
            setPlain (*p, makeBandParamID (band, e.key), e.value);

    // Global parameters moved off their defaults of 0. They must survive the preset.
    setPlain (*p, "output", 4.0f);
    setPlain (*p, "bypass", 1.0f);

    RavekAudioProcessor::applyFactoryPreset (p->apvts, 1);

    const std::map<juce::String, float> resets { { "active", 0.0f },    { "channel", 0.0f },  { "dyn", 0.0f },
                                                 { "dynThresh", -24.0f }, { "dynRange", 0.0f }, { "dynAttack", 10.0f },
                                                 { "dynRelease", 120.0f }, { "dynSource", 0.0f } };

    // Looks up a reset only for keys that are not kept. A new edit marked false needs an entry in
    // the map, or at() throws.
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
    // Taken after the name and the gain were set, so it describes an edited state and not the
    // defaults.
    const auto before = toXmlText (p->apvts.copyState());

    // One below the first index, one past the last of nine (0 to 8), and one far outside.
    for (const auto index : { -1, 9, 100 })
    {
        // Both ways in are tried, as the first goes through the processor and the second works on
        // the parameter tree directly.
        p->loadFactoryPreset (index);
        RavekAudioProcessor::applyFactoryPreset (p->apvts, index);
        EXPECT_EQ (before, toXmlText (p->apvts.copyState())) << index;
        EXPECT_EQ (juce::String ("Mine"), p->getPresetName()) << index;
    }

    ChangeCounter counter;
    // Attached only around the load, so the earlier writes are not counted, and removed before the
    // counter goes out of scope.
    p->addListener (&counter);
    p->loadFactoryPreset (5);
    p->removeListener (&counter);

    EXPECT_EQ (juce::String ("Warm"), p->getPresetName());
    // Band 0 held 3 before the load, and the first band of "Warm" has a gain of 2.
    EXPECT_FLOAT_EQ (2.0f, rawValue (*p, "band0_gain"));
    EXPECT_GT (counter.changes, 0) << "the host hears about every write";
}
