// The editor shell: construction and teardown, what it hands the graph, and its callback bodies.
#include "editor/RavekAudioProcessorEditor.h"
#include "family/ArtStore.h"
#include "editor/UiStateProperties.h"
#include "kit/SettingsFileProbe.h"
#include "processor/ParameterLayout.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

using sarex::test::setPlain;

namespace
{
// Builds an editor through the processor's own createEditor(), then calls its handlers and
// timerCallback() directly, so each check follows one known step and does not wait on a running
// timer. Values go in as parameters, state properties or direct calls, and come out through the
// editor, its curve and the processor, which have to agree. Changes to the band parameters are
// followed by a timerCallback() or handleStateReplaced() before the selection is read. The layout
// and tooltip tests check fixed figures instead.
struct EditorShell : ::testing::Test
{
    std::unique_ptr<RavekAudioProcessor> processor = sarex::test::makeProcessor();
    // Declared after the processor, so it is destroyed first even without TearDown; the editor
    // must not outlive the processor that created it.
    std::unique_ptr<RavekAudioProcessorEditor> editor;

    void SetUp() override
    {
        // Without a size in the state the editor opens at the per-user one, which the settings file keeps
        // from test to test: each test starts on a machine without one.
        kittest::removeSettingsFolder();
        // createEditor() hands over a raw owning pointer of the base type. If the cast gives null,
        // the assertion below fails and gtest skips the test body, so the tests can use the editor
        // without checking it.
        editor.reset (dynamic_cast<RavekAudioProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
    }

    void TearDown() override { editor.reset(); }

    // Leaves exactly the listed bands active: all are switched off first, so nothing carries over
    // from an earlier call, and an empty list leaves no band active.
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
    // The loop compares against this starting count, so it tests each editor's own use and
    // release. The check for zero comes last and separately: a use left over from earlier in the
    // same process fails there, not in the loop.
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

    // The scale stays between 1 and 1.75. 2100 x 1260 is exactly 1.75 times the design size, so
    // the strip is 44 * 1.75 = 77 high and the content 1260 - 77 = 1183. 2400 x 1400 would allow
    // more but stays at 1.75, and 760 x 420 keeps the full 44 strip, leaving 376.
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
    // Zero means that prepareToPlay() has not run yet; the editor must replace it, not pass a rate
    // of 0 on to the graph.
    EXPECT_EQ (processor->processingSampleRate.load(), 0.0);
    EXPECT_EQ (editor->getInitialSampleRate(), 44100.0);
    EXPECT_EQ (editor->getCurve().getSampleRate(), 44100.0);

    setPlain (*processor, "quality", 1.0f); // 2x
    processor->prepareToPlay (48000.0, 512);
    // The graph takes the new rate on a tick: 48000 at 2x gives 96000.
    editor->timerCallback();
    EXPECT_EQ (editor->getCurve().getSampleRate(), 96000.0);
}

TEST_F (EditorShell, SelectionFollowsTheGraphAndTheUsersDeselectionHolds)
{
    setActive ({ 2, 5 });
    // With bands 2 and 5 active, the lowest one is selected.
    editor->handleStateReplaced();
    EXPECT_EQ (editor->getSelectedBand(), 2);
    EXPECT_EQ (editor->getCurve().getSelectedBand(), 2);

    editor->getCurve().selectBand (5);
    EXPECT_EQ (editor->getSelectedBand(), 5);
    EXPECT_FALSE (editor->isUserDeselected());

    editor->getCurve().selectBand (-1);
    EXPECT_TRUE (editor->isUserDeselected());
    // A tick with active bands and no selection would be the moment to pick one; the user's
    // deselection has to prevent it.
    editor->timerCallback();
    EXPECT_EQ (editor->getSelectedBand(), -1); // no automatic reselection

    // A replaced state clears the deselection, so the lowest active band is chosen again.
    editor->handleStateReplaced();
    EXPECT_EQ (editor->getSelectedBand(), 2);
    EXPECT_FALSE (editor->isUserDeselected());

    // The selected band disappears (undo, preset, MIDI): the lowest active band takes over.
    setActive ({ 7 });
    editor->timerCallback();
    EXPECT_EQ (editor->getSelectedBand(), 7);
    EXPECT_EQ (editor->getCurve().getSelectedBand(), 7);

    // Closing the panel counts as a deselection by the user, just like selecting -1 in the graph.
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
    // This tick runs while band 4 is still active and must keep the solo, so the loss further down
    // can only come from the band going inactive.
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
    // Written straight into the engine's atomic, with no audio block run in the test. -4.5 is
    // exact in binary floating point, so plain equality is enough.
    processor->engine.dynamicGainDb[6].store (-4.5f);

    EXPECT_EQ (editor->getLiveDynamicGain (6), -4.5f);
    EXPECT_EQ (editor->getCurve().getBandSnapshot (6).dynamicGain, -4.5f);
}

TEST_F (EditorShell, DisplayRangeComesFromTheStateIndex)
{
    struct Case { int index; float range; };
    // Indices outside the table go to its nearest end: 7 reads as 4 and gives 30, -2 reads as 0
    // and gives 3.
    for (const auto& c : { Case { 0, 3 }, Case { 2, 12 }, Case { 4, 30 }, Case { 7, 30 }, Case { -2, 3 } })
    {
        processor->setStateProperty ("dispRangeDb", c.index);
        editor->handleViewSettingsChanged();
        EXPECT_EQ (editor->getCurve().getDisplayRange(), c.range) << c.index;
    }

    // A missing property is not the same as index 0: the range falls back to 18, not 3.
    processor->apvts.state.removeProperty ("dispRangeDb", nullptr);
    editor->handleViewSettingsChanged();
    EXPECT_EQ (editor->getCurve().getDisplayRange(), 18.0f);
}

TEST_F (EditorShell, TooltipCardsTakeTheProductsStyle)
{
    // The style the editor's own card window draws with, field by field, against the kit's defaults.
    ASSERT_NE (editor->getTooltipHost().window, nullptr);
    const auto& style = editor->getTooltipHost().window->getCardLookAndFeel().style;
    // A default-constructed style to compare with; where it differs from the product's value, a
    // match proves that the product's style was really applied.
    const varlo4::ui::TooltipCardLookAndFeel::Style kit;

    struct Colour { const char* field; juce::Colour drawn, kitDefault; juce::uint32 product; };
    for (const auto& c : { Colour { "background", style.background, kit.background, 0xff101318u },
                           Colour { "outline", style.outline, kit.outline, 0xff343a45u },
                           Colour { "shadow", style.shadow, kit.shadow, 0x8c000000u },
                           Colour { "title", style.titleColour, kit.titleColour, 0xfff2f5f8u },
                           Colour { "body", style.bodyColour, kit.bodyColour, 0xffc4cad3u },
                           Colour { "detail", style.detailColour, kit.detailColour, 0xff9ea5afu } })
    {
        EXPECT_EQ (c.drawn.getARGB(), c.product) << c.field;
        // The shadow is left out of this comparison, so its check alone does not show that the
        // kit's default was replaced.
        if (c.product != 0x8c000000u)
            EXPECT_NE (c.kitDefault.getARGB(), c.product) << c.field << " would pass with the kit's default";
    }

    EXPECT_EQ (style.cornerRadius, 4.0f);
    EXPECT_TRUE (style.uppercaseTitle);
    EXPECT_TRUE (style.boldTitle);
    EXPECT_EQ (style.titleKerning, 0.08f);
    EXPECT_EQ (style.titleSize, 10.5f);
    EXPECT_EQ (style.bodySize, 12.5f);
    EXPECT_EQ (style.detailSize, 11.5f);
    EXPECT_EQ (style.margin, 12.0f);
    EXPECT_NE (kit.margin, 12.0f);
    EXPECT_FALSE (style.sampleBackdrop);
    EXPECT_TRUE (kit.sampleBackdrop);
    EXPECT_FALSE ((bool) style.font);
}

TEST_F (EditorShell, TheTipsCapIsTheTooltipSwitchAndLightsWithItInEveryEditor)
{
    // A second processor with its own editor shows that the switch is shared: a click in one
    // editor must change both.
    auto otherProcessor = sarex::test::makeProcessor();
    std::unique_ptr<RavekAudioProcessorEditor> other (dynamic_cast<RavekAudioProcessorEditor*> (otherProcessor->createEditor()));
    ASSERT_NE (other, nullptr);

    constexpr auto tips = (size_t) ravek::ui::Toolbar::capTips;
    auto& cap = *editor->getToolbar().getHeader().productCaps[tips];
    auto isLit = [] (RavekAudioProcessorEditor& e) { return (bool) e.getToolbar().getHeader().getCapStates()[tips]; };
    auto enabled = [] (RavekAudioProcessorEditor& e) { return e.getTooltipHost().window->areTooltipsEnabled(); };

    ASSERT_TRUE (enabled (*editor));
    EXPECT_TRUE (isLit (*editor));
    EXPECT_TRUE (isLit (*other));
    EXPECT_TRUE (cap.getToggleState());

    struct Step { bool on; };
    // Off first, then on, so the test ends with tooltips enabled, as it found them.
    for (const auto& step : { Step { false }, Step { true } })
    {
        cap.triggerClick(); // arrives as a message
        ASSERT_TRUE (kittest::pumpUntil ([&] { return enabled (*editor) == step.on; }, 4000));
        // The wait above ends as soon as the first editor's window has switched; these extra 20 ms
        // let the caps and the other editor catch up.
        kittest::pumpFor (20);

        EXPECT_EQ (enabled (*editor), step.on);
        EXPECT_EQ (enabled (*other), step.on);
        EXPECT_EQ (isLit (*editor), step.on);
        EXPECT_EQ (isLit (*other), step.on);
        EXPECT_EQ (cap.getToggleState(), step.on);
        // The other caps keep their states.
        EXPECT_TRUE (editor->getToolbar().getHeader().getCapStates()[(size_t) ravek::ui::Toolbar::capA]);
    }

    // The off-hint names the cap now that it is the switch.
    EXPECT_EQ (editor->getTooltipHost().window->toggleComponent.getComponent(), &cap);
}

TEST_F (EditorShell, AReplacedStateCarriesTheLiveWindowSizeRevisionAndPlatePin)
{
    // Different from the 1200 x 720 the editor opens at, so a state holding the opening size would
    // fail the checks.
    editor->setSize (760, 420);
    editor->storeBandPanelPosition ({ 0, 0 }); // pinned at the top left corner: fractions 0, 0
    ASSERT_TRUE (editor->isPanelPinned());

    // Each fallback differs from the expected value, so a missing property fails too. This matters
    // most for the position, where 0 is a real value: a lost panelX reads as -1, not 0.
    auto expectWindowInState = [this] (const char* after) {
        namespace uistate = ravek::ui::uistate;
        EXPECT_EQ ((int) processor->getStateProperty (uistate::uiWidth, -1), 760) << after;
        EXPECT_EQ ((int) processor->getStateProperty (uistate::uiHeight, -1), 420) << after;
        EXPECT_EQ ((int) processor->getStateProperty (uistate::compactViewRevision, 0), 1) << after;
        EXPECT_TRUE ((bool) processor->getStateProperty (uistate::panelPinned, false)) << after;
        EXPECT_EQ ((double) processor->getStateProperty (uistate::panelX, -1.0), 0.0) << after;
        EXPECT_EQ ((double) processor->getStateProperty (uistate::panelY, -1.0), 0.0) << after;
    };

    editor->getToolbar().selectSnapshot (1); // slot B still holds the state from before the editor
    expectWindowInState ("switching to B");
    editor->getToolbar().selectSnapshot (0);
    expectWindowInState ("switching back to A");

    // A preset file written without any window properties.
    auto presetState = processor->apvts.copyState();
    // copyState() returns a separate tree, so removing the keys here leaves the processor's live
    // state as it is; only the preset lacks them.
    for (const auto* key : { "uiWidth", "uiHeight", "compactViewRevision", "sarexPanelPinned", "sarexPanelX", "sarexPanelY" })
        presetState.removeProperty (key, nullptr);
    const auto file = juce::File::createTempFile (".srx");
    ASSERT_TRUE (file.replaceWithText (presetState.toXmlString()));
    editor->getToolbar().getPresetMenu().loadUserPreset (file);
    file.deleteFile();
    expectWindowInState ("loading a preset");
}
