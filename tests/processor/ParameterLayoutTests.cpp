/*
 * Pins down the parameter set that hosts and saved states depend on: IDs, names, order, ranges,
 * defaults, rounding and choice lists. The expected values are literals, so a change in the layout
 * has to be repeated here on purpose. Most tests create a processor and read its parameters
 * through the value tree, either as a range or as the raw plain value. The last one compares the
 * processor's stored pointers with those the tree hands out.
 */
#include <gtest/gtest.h>

#include "processor/ParameterLayout.h"
#include "processor/RavekAudioProcessor.h"

namespace
{
// The cast result is used without a check, so the argument has to be a parameter that carries an
// ID.
juce::String paramId (juce::AudioProcessorParameter* p)
{
    return dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->getParameterID();
}

juce::RangedAudioParameter& ranged (RavekAudioProcessor& p, const juce::String& id)
{
    auto* parameter = p.apvts.getParameter (id);
    // An ASSERT would return without a value, which is not allowed in a function that returns a
    // reference. Callers must pass an ID that exists in the layout.
    EXPECT_NE (parameter, nullptr) << id;
    return *parameter;
}
} // namespace

// IDs count bands from 0 and displayed names from 1, so index 7 gives "band7_q" but "Band 8 Q".
TEST (ParameterLayout, IdAndNameHelpers)
{
    EXPECT_EQ (ravek::params::makeBandParamID (7, "q"), "band7_q");
    EXPECT_EQ (ravek::params::makeBandParamID (23, "dynSource"), "band23_dynSource");
    EXPECT_EQ (ravek::params::makeBandParameterName (7, "Q"), "Band 8 Q");
    EXPECT_EQ (ravek::params::makeBandParameterName (0, "Gain"), "Band 1 Gain");
}

// The position in a list is the value the parameter stores, so reordering the entries would change
// the meaning of saved states: type 5 reads as "Low Pass" only while it stays sixth.
TEST (ParameterLayout, ChoiceLists)
{
    EXPECT_EQ (ravek::params::getBandTypeChoices(),
               juce::StringArray ({ "Bell", "Low Shelf", "High Shelf", "Notch", "High Pass", "Low Pass" }));
    EXPECT_EQ (ravek::params::getSlopeChoices(),
               juce::StringArray ({ "12 dB/oct", "24 dB/oct", "48 dB/oct", "72 dB/oct", "96 dB/oct" }));
    EXPECT_EQ (ravek::params::getChannelModeChoices(), juce::StringArray ({ "Stereo", "Left", "Right", "Mid", "Side" }));
    EXPECT_EQ (ravek::params::getQualityChoices(),
               juce::StringArray ({ "Zero Latency", "2x Oversampled", "4x Oversampled" }));
    // Equal addresses mean that each call returns the same list and does not build a new one.
    EXPECT_EQ (&ravek::params::getSlopeChoices(), &ravek::params::getSlopeChoices());
}

TEST (ParameterLayout, HostOrderAndVersionHints)
{
    RavekAudioProcessor processor;
    const auto& params = processor.getParameters();
    // 24 bands with 13 parameters give 312, then come 8 globals and one dynSource for each band:
    // 312 + 8 + 24 = 344.
    ASSERT_EQ (params.size(), 344);

    // A band parameter sits at 13 * band + its place in the band, so band23_dynRelease is at 13 *
    // 23 + 12 = 311. The dynSource parameters are the exception: they follow the globals, at 320 +
    // band, which leaves the positions before them undisturbed.
    const std::pair<int, const char*> positions[] = {
        { 0, "band0_active" },   { 1, "band0_on" },        { 12, "band0_dynRelease" }, { 13, "band1_active" },
        { 311, "band23_dynRelease" }, { 312, "output" },  { 313, "bypass" },          { 314, "analyzerPrePost" },
        { 315, "quality" },      { 316, "propQ" },         { 317, "autoGain" },        { 318, "monoOn" },
        { 319, "monoFreq" },     { 320, "band0_dynSource" }, { 343, "band23_dynSource" },
    };
    for (const auto& [index, id] : positions)
        EXPECT_EQ (paramId (params[index]), id) << index;

    for (int i = 0; i < params.size(); ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        // The hint changes exactly where the dynSource parameters begin: 319 still has 1, and 320
        // has 2.
        EXPECT_EQ (withId->getVersionHint(), i >= 320 ? 2 : 1) << withId->getParameterID();
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_FALSE (withId->isMetaParameter());
    }

    // The argument is the greatest length wanted, and 64 leaves these names uncut.
    EXPECT_EQ (params[320]->getName (64), "Band 1 Dynamic Source");
    EXPECT_EQ (params[5]->getName (64), "Band 1 Type");
    // The displayed name is unlike the ID monoFreq, so neither can be derived from the other.
    EXPECT_EQ (params[319]->getName (64), "Mono Below");
}

// An interval of 0 means that values are not rounded to steps. Band 3 stands in for the others
// here.
TEST (ParameterLayout, RangesAndIntervals)
{
    RavekAudioProcessor processor;

    struct Case
    {
        const char* id;
        float start, end, interval;
    };
    const Case cases[] = {
        { "band3_gain", -30.0f, 30.0f, 0.01f },   { "band3_freq", 10.0f, 30000.0f, 0.0f },
        { "band3_q", 0.1f, 40.0f, 0.0f },         { "band3_dynThresh", -72.0f, 0.0f, 0.1f },
        { "band3_dynRange", -24.0f, 24.0f, 0.1f }, { "band3_dynAttack", 0.5f, 200.0f, 0.0f },
        { "band3_dynRelease", 5.0f, 2000.0f, 0.0f }, { "output", -24.0f, 24.0f, 0.01f },
        { "monoFreq", 20.0f, 500.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        const auto& range = ranged (processor, c.id).getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, c.start) << c.id;
        EXPECT_FLOAT_EQ (range.end, c.end) << c.id;
        EXPECT_FLOAT_EQ (range.interval, c.interval) << c.id;
        EXPECT_FALSE (range.symmetricSkew) << c.id;
    }
}

// The skew follows from the value placed at the middle: ln 0.5 / ln ((centre - start) / (end -
// start)). For the frequency that is ln 0.5 / ln (990 / 29990) = -0.6931 / -3.4109 = 0.2032.
// Attack and release share one skew because 19.5 / 199.5 equals 195 / 1995.
TEST (ParameterLayout, SkewedRangesCentreAtHalf)
{
    RavekAudioProcessor processor;

    struct Case
    {
        const char* id;
        float centre, skew;
    };
    const Case cases[] = {
        { "band0_freq", 1000.0f, 0.2032145f },   { "band0_q", 0.707f, 0.1656027f },
        { "band0_dynAttack", 20.0f, 0.2980765f }, { "band0_dynRelease", 200.0f, 0.2980765f },
        { "monoFreq", 120.0f, 0.4418846f },
    };
    for (const auto& c : cases)
    {
        const auto& range = ranged (processor, c.id).getNormalisableRange();
        EXPECT_NEAR (range.skew, c.skew, 1.0e-6f) << c.id;
        // Checks the effect as well as the number: the centre must land halfway along the control.
        EXPECT_NEAR (range.convertTo0to1 (c.centre), 0.5f, 1.0e-5f) << c.id;
    }
    // A skew of 1 makes the gain linear, so 0 dB lies in the middle of -30 to 30.
    EXPECT_FLOAT_EQ (ranged (processor, "band0_gain").getNormalisableRange().skew, 1.0f);
}

TEST (ParameterLayout, DefaultBandsAndGlobals)
{
    RavekAudioProcessor processor;
    // Reads the plain value the tree keeps for an ID, not the normalised 0 to 1 one. The ID has to
    // exist, as the pointer is used directly.
    const auto raw = [&] (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); };

    struct Band
    {
        bool active;
        float freq;
        int type;
    };
    // The six bands that start active, then band 6 as the first inactive one. The types are
    // positions in the choice list: 0 is Bell, 1 Low Shelf and 2 High Shelf.
    const Band bands[] = { { true, 30.0f, 1 },   { true, 100.0f, 0 },   { true, 500.0f, 0 }, { true, 2500.0f, 0 },
                           { true, 8000.0f, 0 }, { true, 12000.0f, 2 }, { false, 1000.0f, 0 } };

    for (int i = 0; i < (int) std::size (bands); ++i)
    {
        const auto id = [i] (const char* key) { return ravek::params::makeBandParamID (i, key); };
        // A switch is stored as a float, so it is read as on above 0.5.
        EXPECT_EQ (raw (id ("active")) > 0.5f, bands[i].active) << i;
        EXPECT_FLOAT_EQ (raw (id ("on")), 1.0f) << i;
        // Skewed ranges do not return a default bit for bit, so the margin grows with the value:
        // 0.0003 at 30 Hz and 0.12 at 12000 Hz.
        EXPECT_NEAR (raw (id ("freq")), bands[i].freq, bands[i].freq * 1.0e-5f) << i;
        EXPECT_FLOAT_EQ (raw (id ("type")), (float) bands[i].type) << i;
        EXPECT_FLOAT_EQ (raw (id ("gain")), 0.0f) << i;
        EXPECT_NEAR (raw (id ("q")), 0.707f, 1.0e-5f) << i;
        EXPECT_FLOAT_EQ (raw (id ("slope")), 0.0f) << i;
        EXPECT_FLOAT_EQ (raw (id ("channel")), 0.0f) << i;
        EXPECT_FLOAT_EQ (raw (id ("dyn")), 0.0f) << i;
        EXPECT_NEAR (raw (id ("dynThresh")), -24.0f, 1.0e-4f) << i;
        EXPECT_FLOAT_EQ (raw (id ("dynRange")), 0.0f) << i;
        EXPECT_NEAR (raw (id ("dynAttack")), 10.0f, 1.0e-4f) << i;
        EXPECT_NEAR (raw (id ("dynRelease")), 120.0f, 1.0e-3f) << i;
        EXPECT_FLOAT_EQ (raw (id ("dynSource")), 0.0f) << i;
    }

    EXPECT_FLOAT_EQ (raw ("output"), 0.0f);
    EXPECT_FLOAT_EQ (raw ("bypass"), 0.0f);
    // The one global switch that starts on.
    EXPECT_FLOAT_EQ (raw ("analyzerPrePost"), 1.0f);
    EXPECT_FLOAT_EQ (raw ("quality"), 0.0f);
    EXPECT_FLOAT_EQ (raw ("propQ"), 0.0f);
    EXPECT_FLOAT_EQ (raw ("autoGain"), 0.0f);
    EXPECT_FLOAT_EQ (raw ("monoOn"), 0.0f);
    EXPECT_NEAR (raw ("monoFreq"), 120.0f, 1.0e-3f);
}

TEST (ParameterLayout, SnappingFollowsIntervals)
{
    RavekAudioProcessor processor;

    struct Case
    {
        const char* id;
        float requested, expected;
    };
    // Rounding goes to the nearest step: -1.006 lies between -1.01 and -1.00 and ends at -1.01.
    // The last two rows have no interval and must come back as requested.
    const Case cases[] = {
        { "band2_gain", 3.14159f, 3.14f },        { "band2_dynThresh", -12.34f, -12.3f },
        { "band2_dynRange", 5.66f, 5.7f },        { "output", -1.006f, -1.01f },
        { "band2_freq", 1234.567f, 1234.567f },  { "band2_q", 1.23456f, 1.23456f },
    };
    for (const auto& c : cases)
    {
        auto& p = ranged (processor, c.id);
        // Sends the value the way a host does, normalised to 0 to 1, and then reads the plain
        // result from the tree.
        p.setValueNotifyingHost (p.convertTo0to1 (c.requested));
        // The margin is finer than the rounding it checks: for -1.01 it is about 0.0001, while the
        // unrounded -1.006 is 0.004 away.
        EXPECT_NEAR (processor.apvts.getRawParameterValue (c.id)->load(), c.expected, std::abs (c.expected) * 1.0e-4f) << c.id;
    }
}

// Picks the last entry of each list, which normalises to 1, so a range that was one entry short
// would fail.
TEST (ParameterLayout, ChoiceIndicesReadAsRawValues)
{
    RavekAudioProcessor processor;

    auto& type = ranged (processor, "band4_type");
    type.setValueNotifyingHost (type.convertTo0to1 (5.0f));
    EXPECT_EQ (type.getCurrentValueAsText(), "Low Pass");
    // Reads through the processor's stored pointer, which has to see the change without being
    // refreshed.
    EXPECT_FLOAT_EQ (processor.bandParams[4].type->load(), 5.0f);

    auto& slope = ranged (processor, "band4_slope");
    slope.setValueNotifyingHost (slope.convertTo0to1 (4.0f));
    EXPECT_EQ (slope.getCurrentValueAsText(), "96 dB/oct");

    auto& channel = ranged (processor, "band4_channel");
    channel.setValueNotifyingHost (channel.convertTo0to1 (4.0f));
    EXPECT_EQ (channel.getCurrentValueAsText(), "Side");
}

TEST (ParameterLayout, PointerTablesMatchTheTree)
{
    RavekAudioProcessor processor;

    // Field order and keys as published, written out rather than taken from the code's key lists.
    using BandField = std::atomic<float>* ravek::BandParams::*;
    // Pointers to members pair a field with its key, so one loop can visit the fields of any band.
    const std::pair<BandField, const char*> bandFields[] = {
        { &ravek::BandParams::active, "active" },         { &ravek::BandParams::on, "on" },
        { &ravek::BandParams::gain, "gain" },             { &ravek::BandParams::freq, "freq" },
        { &ravek::BandParams::q, "q" },                   { &ravek::BandParams::type, "type" },
        { &ravek::BandParams::slope, "slope" },           { &ravek::BandParams::channel, "channel" },
        { &ravek::BandParams::dyn, "dyn" },               { &ravek::BandParams::dynThresh, "dynThresh" },
        { &ravek::BandParams::dynRange, "dynRange" },     { &ravek::BandParams::dynAttack, "dynAttack" },
        { &ravek::BandParams::dynRelease, "dynRelease" }, { &ravek::BandParams::dynSource, "dynSource" },
    };

    for (int i = 0; i < 24; ++i)
    {
        for (const auto& [field, key] : bandFields)
        {
            // The ID is put together by hand, so a mistake in makeBandParamID could not hide
            // itself here.
            const auto id = "band" + juce::String (i) + "_" + key;
            const auto* pointer = processor.bandParams[i].*field;
            EXPECT_NE (pointer, nullptr) << id;
            // Compares addresses, not values. Gain and slope both default to 0, so two swapped
            // fields would pass a comparison of values.
            EXPECT_EQ (pointer, processor.apvts.getRawParameterValue (id)) << id;
        }
    }

    // Two spot checks with the whole ID spelled out, independent of the table and the loop above.
    EXPECT_EQ (processor.bandParams[23].dynSource, processor.apvts.getRawParameterValue ("band23_dynSource"));
    EXPECT_EQ (processor.bandParams[7].q, processor.apvts.getRawParameterValue ("band7_q"));

    using GlobalField = std::atomic<float>* ravek::GlobalParams::*;
    // With 14 fields for each of 24 bands, these 8 bring the total to 336 + 8 = 344, the full
    // parameter count.
    const std::pair<GlobalField, const char*> globalFields[] = {
        { &ravek::GlobalParams::output, "output" },   { &ravek::GlobalParams::bypass, "bypass" },
        { &ravek::GlobalParams::analyzerPrePost, "analyzerPrePost" }, { &ravek::GlobalParams::quality, "quality" },
        { &ravek::GlobalParams::propQ, "propQ" },     { &ravek::GlobalParams::autoGain, "autoGain" },
        { &ravek::GlobalParams::monoOn, "monoOn" },   { &ravek::GlobalParams::monoFreq, "monoFreq" },
    };

    for (const auto& [field, id] : globalFields)
    {
        const auto* pointer = processor.globalParams.*field;
        // Checked on its own because two null pointers would count as equal in the next
        // comparison.
        EXPECT_NE (pointer, nullptr) << id;
        EXPECT_EQ (pointer, processor.apvts.getRawParameterValue (id)) << id;
    }
}
