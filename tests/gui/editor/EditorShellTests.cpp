// The editor shell: construction and teardown, what it hands the graph, and its callback bodies.
#include "editor/RavekAudioProcessorEditor.h"
#include "family/ArtStore.h"
#include "processor/ParameterLayout.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

using sarex::test::setPlain;

namespace
{
struct EditorShell : ::testing::Test
{
    std::unique_ptr<RavekAudioProcessor> processor = sarex::test::makeProcessor();
    std::unique_ptr<RavekAudioProcessorEditor> editor;

    void SetUp() override
    {
        editor.reset (dynamic_cast<RavekAudioProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
    }

    void TearDown() override { editor.reset(); }

    void setActive (std::initializer_list<int> bands)
    {
        for (int band = 0; band < ravek::numBands; ++band)
            setPlain (*processor, ravek::params::makeBandParamID (band, "active"), 0.0f);
        for (int band : bands)
            setPlain (*processor, ravek::params::makeBandParamID (band, "active"), 1.0f);
    }
};
} // namespace

TEST (EditorShellLifetime, ThreeEditorsInARowLeaveTheArtStoreWithNoEditor)
{
    auto processor = sarex::test::makeProcessor();
    const int before = kestrin::family::art::Store::getEditorUses();

    for (int i = 0; i < 3; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        ASSERT_NE (dynamic_cast<RavekAudioProcessorEditor*> (editor.get()), nullptr);
        EXPECT_EQ (kestrin::family::art::Store::getEditorUses(), before + 1);
        editor.reset();
        EXPECT_EQ (kestrin::family::art::Store::getEditorUses(), before);
    }

    EXPECT_EQ (before, 0);
}

TEST_F (EditorShell, OpensAtItsDesignSizeWithTheGraphBelowTheToolbarStrip)
{
    EXPECT_EQ (editor->getWidth(), 1200);
    EXPECT_EQ (editor->getHeight(), 720);
    EXPECT_EQ (editor->getCurve().getBounds(), juce::Rectangle<int> (0, 44, 1200, 676));

    struct Case { int w, h; float scale; int toolbar; };
    for (const auto& c : { Case { 1200, 720, 1.0f, 44 }, Case { 2100, 1260, 1.75f, 77 }, Case { 2400, 1400, 1.75f, 77 },
                           Case { 760, 420, 1.0f, 44 } })
    {
        const auto layout = RavekAudioProcessorEditor::computeLayout (c.w, c.h);
        EXPECT_FLOAT_EQ (layout.scale, c.scale) << c.w;
        EXPECT_EQ (layout.toolbar.getHeight(), c.toolbar) << c.w;
        EXPECT_EQ (layout.content, juce::Rectangle<int> (0, c.toolbar, c.w, c.h - c.toolbar)) << c.w;
    }
}

TEST_F (EditorShell, GraphGetsFortyFourPointOneKilohertzUntilTheProcessorRuns)
{
    EXPECT_EQ (processor->processingSampleRate.load(), 0.0);
    EXPECT_EQ (editor->getInitialSampleRate(), 44100.0);
    EXPECT_EQ (editor->getCurve().getSampleRate(), 44100.0);

    setPlain (*processor, "quality", 1.0f); // 2x
    processor->prepareToPlay (48000.0, 512);
    editor->timerCallback();
    EXPECT_EQ (editor->getCurve().getSampleRate(), 96000.0);
}

TEST_F (EditorShell, SelectionFollowsTheGraphAndTheUsersDeselectionHolds)
{
    setActive ({ 2, 5 });
    editor->handleStateReplaced();
    EXPECT_EQ (editor->getSelectedBand(), 2);
    EXPECT_EQ (editor->getCurve().getSelectedBand(), 2);

    editor->getCurve().selectBand (5);
    EXPECT_EQ (editor->getSelectedBand(), 5);
    EXPECT_FALSE (editor->isUserDeselected());

    editor->getCurve().selectBand (-1);
    EXPECT_TRUE (editor->isUserDeselected());
    editor->timerCallback();
    EXPECT_EQ (editor->getSelectedBand(), -1); // no automatic reselection

    editor->handleStateReplaced();
    EXPECT_EQ (editor->getSelectedBand(), 2);
    EXPECT_FALSE (editor->isUserDeselected());

    // The selected band disappears (undo, preset, MIDI): the lowest active band takes over.
    setActive ({ 7 });
    editor->timerCallback();
    EXPECT_EQ (editor->getSelectedBand(), 7);
    EXPECT_EQ (editor->getCurve().getSelectedBand(), 7);

    editor->handleBandPanelClosed();
    EXPECT_EQ (editor->getSelectedBand(), -1);
    EXPECT_EQ (editor->getCurve().getSelectedBand(), -1);
    EXPECT_TRUE (editor->isUserDeselected());
}

TEST_F (EditorShell, RemovingTheSoloedBandEndsSoloAndOthersKeepIt)
{
    setActive ({ 1, 3 });
    editor->exchangeSoloBand (3);
    EXPECT_EQ (editor->getSoloBand(), 3);

    editor->getCurve().removeBand (1);
    EXPECT_EQ (processor->soloBand.load(), 3);

    editor->getCurve().removeBand (3);
    EXPECT_EQ (processor->soloBand.load(), -1);

    // A soloed band that goes inactive another way loses its solo on the next tick.
    setActive ({ 4 });
    editor->exchangeSoloBand (4);
    editor->timerCallback();
    EXPECT_EQ (processor->soloBand.load(), 4);
    setActive ({});
    editor->timerCallback();
    EXPECT_EQ (processor->soloBand.load(), -1);
}

TEST_F (EditorShell, GraphReadsTheEnginesLiveDynamicGain)
{
    setActive ({ 6 });
    setPlain (*processor, ravek::params::makeBandParamID (6, "dyn"), 1.0f);
    processor->engine.dynamicGainDb[6].store (-4.5f);

    EXPECT_EQ (editor->getLiveDynamicGain (6), -4.5f);
    EXPECT_EQ (editor->getCurve().getBandSnapshot (6).dynamicGain, -4.5f);
}

TEST_F (EditorShell, DisplayRangeComesFromTheStateIndex)
{
    struct Case { int index; float range; };
    for (const auto& c : { Case { 0, 3 }, Case { 2, 12 }, Case { 4, 30 }, Case { 7, 30 }, Case { -2, 3 } })
    {
        processor->setStateProperty ("dispRangeDb", c.index);
        editor->handleViewSettingsChanged();
        EXPECT_EQ (editor->getCurve().getDisplayRange(), c.range) << c.index;
    }

    processor->apvts.state.removeProperty ("dispRangeDb", nullptr);
    editor->handleViewSettingsChanged();
    EXPECT_EQ (editor->getCurve().getDisplayRange(), 18.0f);
}

TEST_F (EditorShell, TooltipCardsTakeTheProductsStyle)
{
    const auto style = RavekAudioProcessorEditor::makeTooltipStyle();
    EXPECT_EQ (style.background.getARGB(), 0xff101318u);
    EXPECT_EQ (style.outline.getARGB(), 0xff343a45u);
    EXPECT_EQ (style.detailColour.getARGB(), 0xff9ea5afu);
    EXPECT_EQ (style.margin, 12.0f);
    EXPECT_FALSE (style.sampleBackdrop);
    ASSERT_NE (editor->getTooltipHost().window, nullptr);
}
