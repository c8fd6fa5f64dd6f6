/*
 * Checks that ParameterRefs finds the right parameter for each of its pointers, and that the band
 * index and colour lookups built on it count active bands correctly. A fake processor gives each
 * parameter a distinct starting value, so a value read through a pointer tells which parameter it
 * belongs to. Leaving chosen IDs out of the layout produces the null pointers whose handling is
 * tested. The real processor's tree is then checked for completeness.
 */
#include "editor/Palette.h"
#include "editor/ParameterRefs.h"
#include "processor/ParameterLayout.h"
#include "processor/RavekAudioProcessor.h"
#include "support/BareTestProcessor.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
/** A processor with a hand-made layout: every band and global parameter except the IDs left out,
    each band value starting at (band * 100 + key index) so that a pointer shows where it came from. */
class FakeLayoutProcessor : public sarex::test::BareTestProcessor
{
public:
    explicit FakeLayoutProcessor (std::set<juce::String> leftOut)
        : tree (*this, nullptr, "PARAMETERS", makeLayout (leftOut))
    {
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout (const std::set<juce::String>& leftOut)
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        auto add = [&] (const juce::String& id, float initial)
        {
            // A left-out ID is not registered at all, so looking it up in the tree yields null.
            if (leftOut.count (id) == 0)
                layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id,
                                                                         juce::NormalisableRange<float> (-10000.0f, 10000.0f, 1.0f), initial));
        };

        // Band markers end at 23 * 100 + 13 = 2313, well below the globals that start at 5000, and
        // with 14 keys per band no two are equal.
        for (int band = 0; band < ravek::numBands; ++band)
            for (int key = 0; key < ravek::params::numBandKeys; ++key)
                add (ravek::params::makeBandParamID (band, ravek::params::bandKeys[key]), (float) (band * 100 + key));

        for (int g = 0; g < ravek::params::numGlobals; ++g)
            add (ravek::params::globalIds[g], (float) (5000 + g));

        return layout;
    }

    juce::AudioProcessorValueTreeState tree;
};

std::atomic<float>* const* pointersOf (const ravek::ui::ParameterRefs& refs)
{
    // Views the struct as a flat array, which relies on it holding nothing but pointers of this
    // one type. The size assertion in the first test catches an added field or padding.
    return reinterpret_cast<std::atomic<float>* const*> (&refs);
}
} // namespace

TEST (ParameterRefs, PointersFollowBandKeyOrderThenTheEditorsGlobalOrder)
{
    FakeLayoutProcessor fake ({});
    const ravek::ui::ParameterRefs refs (fake.tree);

    // The table is read as one run of pointers: 24 x 14 band pointers, then the seven globals.
    static_assert (sizeof (ravek::ui::ParameterRefs) == sizeof (void*) * (24 * 14 + 7));
    const auto* all = pointersOf (refs);

    for (int band = 0; band < ravek::numBands; ++band)
        for (int key = 0; key < 14; ++key)
        {
            // Band 3, key 2 is entry 3 * 14 + 2 = 44 and must read 302.
            const auto* p = all[band * 14 + key];
            ASSERT_NE (p, nullptr);
            EXPECT_EQ (p->load(), (float) (band * 100 + key)) << "band " << band << " key " << key;
        }

    // Ties the flat positions to named fields: active opens each band's run and bypass opens the
    // globals.
    EXPECT_EQ (&refs.bands[23].active, all + 23 * 14);
    EXPECT_EQ (&refs.bypass, all + 24 * 14);

    // Processor order is output, bypass, analyzerPrePost, quality, propQ, autoGain, monoOn, monoFreq (5000..5007).
    const float expectedGlobals[] = { 5001, 5000, 5003, 5004, 5005, 5006, 5007 };
    // The editor puts bypass before output and has no entry for 5002, analyzerPrePost, so the
    // processor's order cannot simply be copied.
    for (int g = 0; g < 7; ++g)
        EXPECT_EQ (all[24 * 14 + g]->load(), expectedGlobals[g]) << "global " << g;

    // Compares addresses as well, since equal values alone would not show that the pointer is the
    // tree's own.
    for (int g = 0; g < 7; ++g)
        EXPECT_EQ (all[24 * 14 + g], fake.tree.getRawParameterValue (juce::StringArray ({ "bypass", "output", "quality",
                                                                                          "propQ", "autoGain", "monoOn",
                                                                                          "monoFreq" })[g]));
}

TEST (ParameterRefs, MissingParametersGiveNullsAndTheQueriesReadThemAsZero)
{
    FakeLayoutProcessor fake ({ "band5_dynSource", "monoFreq", "band2_active" });
    const ravek::ui::ParameterRefs refs (fake.tree);

    EXPECT_EQ (refs.bands[5].dynSource, nullptr);
    EXPECT_EQ (refs.monoFreq, nullptr);
    EXPECT_EQ (refs.bands[2].active, nullptr);
    // The neighbours of the missing entries are filled, so a gap does not shift the pointers after
    // it.
    EXPECT_NE (refs.bands[5].dynRelease, nullptr);
    EXPECT_NE (refs.bands[6].dynSource, nullptr);
    EXPECT_NE (refs.monoOn, nullptr);

    int nulls = 0;
    for (int i = 0; i < 24 * 14 + 7; ++i)
        nulls += pointersOf (refs)[i] == nullptr ? 1 : 0;
    // Of 343 pointers exactly the three left out are null, which rules out a lookup failing
    // elsewhere.
    EXPECT_EQ (nulls, 3);

    EXPECT_EQ (ravek::ui::readValue (refs.monoFreq), 0.0f);
    EXPECT_FALSE (ravek::BandParams::isActive (refs.bands, 2));
}

TEST (ParameterRefs, RealProcessorTreeFillsEveryPointer)
{
    RavekAudioProcessor processor;
    const ravek::ui::ParameterRefs refs (processor.apvts);

    for (int i = 0; i < 24 * 14 + 7; ++i)
        EXPECT_NE (pointersOf (refs)[i], nullptr) << "pointer " << i;

    // The editor's pointers must be the same ones the processor holds, so both sides see the same
    // live value.
    EXPECT_EQ (refs.bands[3].freq, processor.bandParams[3].freq);
    EXPECT_EQ (refs.bypass, processor.globalParams.bypass);
}

//==============================================================================
TEST (Palette, BrightenedColoursEqualTheirLiterals)
{
    EXPECT_EQ (ravek::ui::palette::gridLine.getARGB(), 0xff5f6269u);
    EXPECT_EQ (ravek::ui::palette::accentLight.getARGB(), 0xffff7861u);
    EXPECT_EQ (ravek::ui::palette::textSoft.getARGB(), 0xffc4cad3u);
    EXPECT_EQ (ravek::ui::palette::ice.getARGB(), 0xffc6d6e4u);
    EXPECT_EQ (ravek::ui::palette::sky.getARGB(), 0xff86d4f2u);

    // The kit's base colours under the names the product's widgets use.
    EXPECT_EQ (varlo4::glass::Colours::edge.getARGB(), 0xff272c35u);
    EXPECT_EQ (varlo4::glass::Colours::outline.getARGB(), 0xff4e555fu);
    EXPECT_EQ (varlo4::glass::Colours::well.getARGB(), 0xff14161cu);

    // The order matters as much as the colours, because a band's display index selects its entry.
    const juce::uint32 bands[] = { 0xffe5533a, 0xfff0883c, 0xffe8c24a, 0xff5bc48e, 0xff43a6e0, 0xff9b8cff };
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (ravek::ui::bandColours[i].getARGB(), bands[i]);
}

TEST (Palette, DisplayIndexCountsActiveBandsBelow)
{
    FakeLayoutProcessor fake ({ "band4_active" });
    const ravek::ui::ParameterRefs refs (fake.tree);

    // Rewrites every band that has an active parameter, so nothing carries over from the previous
    // case. Band 4 has none and is skipped.
    auto setActive = [&] (std::set<int> active)
    {
        for (int band = 0; band < ravek::numBands; ++band)
            if (refs.bands[band].active != nullptr)
                refs.bands[band].active->store (active.count (band) != 0 ? 1.0f : 0.0f);
    };

    struct Case
    {
        std::set<int> active;
        int band, index;
        juce::uint32 colour;
    };

    // Band 4 is skipped because it cannot be made active here; counting it would put the expected
    // indices one too high.
    std::set<int> firstSeven = { 0, 1, 2, 3, 5, 6, 7 };
    std::set<int> thirteen;
    for (int b = 0; b < 14; ++b)
        if (b != 4)
            thirteen.insert (b);

    // The index is the number of active bands below the given one, whether or not that band is
    // active itself. Six colours repeat, so index 6 and index 12 are both red again.
    const Case cases[] = {
        { { 0, 1, 5 }, 5, 2, 0xffe8c24a }, // yellow, title 3
        { { 0, 1, 5 }, 3, 2, 0xffe8c24a }, // inactive band 3 would read the same
        { { 0, 1, 5 }, 0, 0, 0xffe5533a },
        { {}, 0, 0, 0xffe5533a },
        { firstSeven, 7, 6, 0xffe5533a }, // the seventh active band is red again
        { thirteen, 13, 12, 0xffe5533a },  // and the thirteenth
        { { 3, 4, 5 }, 5, 1, 0xfff0883c }, // band 4 has no "active" parameter: counts as inactive
    };

    for (const auto& c : cases)
    {
        setActive (c.active);
        EXPECT_EQ (ravek::ui::getBandDisplayIndex (refs, c.band), c.index) << "band " << c.band;
        EXPECT_EQ (ravek::ui::getBandColour (refs, c.band).getARGB(), c.colour) << "band " << c.band;
    }

    // Index -1 gives the sixth colour. A plain % 6 would leave -1 and read before the start of the
    // table.
    EXPECT_EQ (ravek::ui::getBandColourForIndex (-1).getARGB(), 0xff9b8cffu);
}
