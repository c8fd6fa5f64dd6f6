// The editor's UI state properties reaching the response graph and the analyser, and its 200 ms
// refresh. The editor's timer is driven by calling its callback.
#include "editor/RavekAudioProcessorEditor.h"
#include "editor/UiStateProperties.h"
#include "processor/ParameterLayout.h"
#include "support/ProcessorFixture.h"
#include "support/RepaintCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace uistate = ravek::ui::uistate;

namespace
{
// Gives each test a new processor with an open editor. Tests change the processor's parameters or
// state, then call the editor's refresh or a handler themselves and read the result from the
// graph, the analyser or the toolbar, so no message loop has to run.
class EditorViewStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = sarex::test::makeProcessor();
        makeEditor();
    }

    void TearDown() override
    {
        // The editor was built on a reference to the processor, so it has to go first.
        editor.reset();
        processor.reset();
    }

    void makeEditor()
    {
        // Without this the new editor would be built while the old one still existed, because the
        // assignment destroys the old one only after make_unique has returned.
        editor.reset();
        editor = std::make_unique<RavekAudioProcessorEditor> (*processor);
    }

    void setBand (int band, const char* key, float plain)
    {
        // Takes the value in the parameter's own units, not normalised, and builds the parameter's
        // ID from the band index and the key.
        sarex::test::setPlain (*processor, ravek::params::makeBandParamID (band, key), plain);
    }

    /** As the shell prepares its processor. */
    void prepare (double rate)
    {
        // prepareToPlay does not record the rate in the base class, so it is set here first, as a
        // host wrapper does.
        processor->setRateAndBufferSizeDetails (rate, 512);
        processor->prepareToPlay (rate, 512);
    }

    // Asks the current editor on every call. A reference kept across makeEditor would point into
    // the deleted editor.
    ravek::ui::SpectrumAnalyzer& analyzer() { return editor->getAnalyzer(); }

    /** One timer tick while a second thread holds the processor lock. */
    void tickWhileAnotherThreadHoldsTheLock()
    {
        std::atomic<bool> locked { false }, release { false };
        std::thread holder ([&]
        {
            const juce::ScopedLock sl (processor->stateLock);
            // Set only once the lock is held, so the waiting thread can rely on it.
            locked = true;
            while (! release)
                std::this_thread::yield();
        });

        // Without this wait the tick could run before the other thread had taken the lock.
        while (! locked)
            std::this_thread::yield();

        editor->timerCallback();
        release = true;
        // The thread uses this function's locals by reference, and destroying a std::thread that
        // has not been joined ends the program.
        holder.join();
    }

    std::unique_ptr<RavekAudioProcessor> processor;
    std::unique_ptr<RavekAudioProcessorEditor> editor;
};
} // namespace

// Nothing is written before the checks, so these values come from the editor's construction alone.
// Later tests use them as the state before a change, above all range 18 and tilt index 2.
TEST_F (EditorViewStateTest, StateWithoutViewPropertiesGivesTheDefaults)
{
    EXPECT_FLOAT_EQ (editor->getCurve().getDisplayRange(), 18.0f);
    EXPECT_FLOAT_EQ (analyzer().getFloorDb(), -84.0f);
    EXPECT_EQ (analyzer().getTiltIndex(), 2); // 4.5 dB per octave
    EXPECT_EQ (analyzer().getSpeedIndex(), 1);
    EXPECT_EQ (analyzer().getFftSize(), 8192);
    EXPECT_FALSE (analyzer().isShowingBoth());
    EXPECT_FALSE (analyzer().isFrozen());
    EXPECT_FALSE (analyzer().isShowingPre()); // "analyzerPrePost" starts at "Post"

    // The analyser lies behind the graph and shares its area.
    EXPECT_LT (editor->getIndexOfChildComponent (&analyzer()), editor->getIndexOfChildComponent (&editor->getCurve()));
    EXPECT_EQ (analyzer().getBounds(), editor->getCurve().getBounds());
    // Two empty rectangles would also be equal, so the comparison above needs this to mean
    // anything.
    EXPECT_FALSE (analyzer().getBounds().isEmpty());
}

// The stored values are indices, and those out of range go to the nearest end: display range 7
// gives the 30 dB of the last entry, -2 the 3 dB of the first. The same holds for floor, tilt and
// resolution.
TEST_F (EditorViewStateTest, ViewPropertiesReachTheGraphAndAnalyserClamped)
{
    struct Case
    {
        const char* key;
        juce::var value;
        std::function<bool (RavekAudioProcessorEditor&)> holds;
    };

    // The rows run on one editor and their state adds up, so the order matters: the last row for
    // each key decides what the new editor below must show. For dispRangeDb that is 2, hence 12
    // dB, and for anaRangeDb it is 0, hence -54 dB.
    const Case cases[] = {
        { "dispRangeDb", 7, [] (auto& e) { return e.getCurve().getDisplayRange() == 30.0f; } },
        { "dispRangeDb", -2, [] (auto& e) { return e.getCurve().getDisplayRange() == 3.0f; } },
        { "dispRangeDb", 2, [] (auto& e) { return e.getCurve().getDisplayRange() == 12.0f; } },
        { "anaRangeDb", 2, [] (auto& e) { return e.getAnalyzer().getFloorDb() == -114.0f; } },
        { "anaRangeDb", 19, [] (auto& e) { return e.getAnalyzer().getFloorDb() == -114.0f; } },
        { "anaRangeDb", 0, [] (auto& e) { return e.getAnalyzer().getFloorDb() == -54.0f; } },
        { "anaTilt", 9, [] (auto& e) { return e.getAnalyzer().getTiltIndex() == 3; } },
        { "anaTilt", -1, [] (auto& e) { return e.getAnalyzer().getTiltIndex() == 0; } },
        { "anaSpeed", 2, [] (auto& e) { return e.getAnalyzer().getSpeedIndex() == 2; } },
        { "anaRes", 0, [] (auto& e) { return e.getAnalyzer().getFftSize() == 4096; } },
        { "anaRes", 12, [] (auto& e) { return e.getAnalyzer().getFftSize() == 16384; } },
        { "anaRes", "1", [] (auto& e) { return e.getAnalyzer().getFftSize() == 8192; } }, // as loaded from XML
        { "anaShowBoth", true, [] (auto& e) { return e.getAnalyzer().isShowingBoth(); } },
        { "anaFreeze", true, [] (auto& e) { return e.getAnalyzer().isFrozen(); } },
        { "anaFreeze", false, [] (auto& e) { return ! e.getAnalyzer().isFrozen(); } },
    };

    for (const auto& c : cases)
    {
        processor->setStateProperty (c.key, c.value);
        // Applies the stored properties at once, without a timer tick.
        editor->handleViewSettingsChanged();
        EXPECT_TRUE (c.holds (*editor)) << c.key << " = " << c.value.toString();
    }

    // A new editor of the same processor starts from the stored settings.
    makeEditor();
    EXPECT_FLOAT_EQ (editor->getCurve().getDisplayRange(), 12.0f);
    EXPECT_FLOAT_EQ (analyzer().getFloorDb(), -54.0f);
    EXPECT_EQ (analyzer().getTiltIndex(), 0);
    EXPECT_EQ (analyzer().getFftSize(), 8192);
    EXPECT_TRUE (analyzer().isShowingBoth());
}

TEST_F (EditorViewStateTest, ViewPropertyWritesAreNotUndoable)
{
    // Steps left by the setup would make canUndo true and hide the result.
    processor->undoManager.clearUndoHistory();

    // Range and tilt carry their key as a member, while analyzerShowBoth is passed as the key
    // itself.
    for (const auto& key : { uistate::displayRange.key, uistate::analyzerTilt.key, uistate::analyzerShowBoth })
        processor->setStateProperty (key, 1);

    processor->undoManager.beginNewTransaction();
    EXPECT_FALSE (processor->undoManager.canUndo());
}

TEST_F (EditorViewStateTest, RewritingTheSameSettingsRepaintsNothing)
{
    // Each counter hears only its own component: the children's repaints are not passed on.
    auto& editorRepaints = sarex::test::RepaintCounter::install (*editor);
    auto& graphRepaints = sarex::test::RepaintCounter::install (editor->getCurve());
    auto& analyzerRepaints = sarex::test::RepaintCounter::install (analyzer());

    // The first pass makes real changes, which proves that the counters work; without it the zeros
    // further down would mean little. The tilt alone concerns the analyser, so it repaints once.
    processor->setStateProperty (uistate::displayRange.key, 1);
    processor->setStateProperty (uistate::analyzerTilt.key, 3);
    editor->handleViewSettingsChanged();
    EXPECT_GT (graphRepaints.count, 0);
    EXPECT_EQ (analyzerRepaints.count, 1);
    EXPECT_EQ (editorRepaints.count, 1); // the content area, whose cached grid is drawn for the old range

    editorRepaints.count = graphRepaints.count = analyzerRepaints.count = 0;
    processor->setStateProperty (uistate::displayRange.key, 1);
    processor->setStateProperty (uistate::analyzerTilt.key, 3);
    editor->handleViewSettingsChanged();
    // The tick applies the view settings too, so it must also notice that nothing has changed.
    editor->timerCallback();
    EXPECT_EQ (graphRepaints.count, 0);
    EXPECT_EQ (analyzerRepaints.count, 0);
    EXPECT_EQ (editorRepaints.count, 0);
}

// 0 is "Pre" and 1 is "Post". Neither a tick nor a handler is called in between, so the change has
// to reach the analyser as part of setting the parameter.
TEST_F (EditorViewStateTest, AnalyserFollowsThePrePostParameter)
{
    sarex::test::setPlain (*processor, "analyzerPrePost", 0.0f);
    EXPECT_TRUE (analyzer().isShowingPre());
    sarex::test::setPlain (*processor, "analyzerPrePost", 1.0f);
    EXPECT_FALSE (analyzer().isShowingPre());

    // An editor made while the tap is "Pre" shows it from the start.
    sarex::test::setPlain (*processor, "analyzerPrePost", 0.0f);
    makeEditor();
    EXPECT_TRUE (analyzer().isShowingPre());
}

// Selection is repaired by the tick, not by the parameter change. When band 0 goes, the selection
// moves to band 1, and with no active band left it becomes -1.
TEST_F (EditorViewStateTest, RefreshMovesTheSelectionOffADeactivatedBand)
{
    ASSERT_EQ (editor->getSelectedBand(), 0); // the default setting's first band

    setBand (0, "active", 0.0f);
    editor->timerCallback();
    EXPECT_EQ (editor->getSelectedBand(), 1);

    for (int band = 0; band < ravek::numBands; ++band)
        setBand (band, "active", 0.0f);
    editor->timerCallback();
    EXPECT_EQ (editor->getSelectedBand(), -1);

    // A band that appears while none is shown is selected, unless the user closed the plate.
    setBand (4, "active", 1.0f);
    editor->timerCallback();
    EXPECT_EQ (editor->getSelectedBand(), 4);

    // Closing the plate clears the selection and keeps later ticks from choosing a band. Band 4 is
    // still active and band 2 becomes active, yet the selection stays at -1.
    editor->handleBandPanelClosed();
    setBand (2, "active", 1.0f);
    editor->timerCallback();
    EXPECT_EQ (editor->getSelectedBand(), -1);
}

TEST_F (EditorViewStateTest, RefreshEndsTheSoloOfAnInactiveBand)
{
    editor->exchangeSoloBand (3);
    editor->timerCallback();
    // The first tick must leave the solo alone, because band 3 is active in the default setting.
    EXPECT_EQ (processor->soloBand.load(), 3);

    setBand (3, "active", 0.0f);
    editor->timerCallback();
    EXPECT_EQ (processor->soloBand.load(), -1);
}

// The graph needs the rate at which the filters run, 96000 x 2 = 192000, while the analyser works
// at the host's 96000.
TEST_F (EditorViewStateTest, RefreshGivesTheGraphTheProcessingRateAndTheAnalyserTheHostRate)
{
    sarex::test::setPlain (*processor, "quality", 1.0f); // 2x oversampled
    prepare (96000.0);
    editor->timerCallback();

    EXPECT_DOUBLE_EQ (editor->getCurve().getSampleRate(), 192000.0);
    EXPECT_DOUBLE_EQ (analyzer().sampleRate, 96000.0);
}

TEST_F (EditorViewStateTest, RefreshSkipsTheGuardedWorkWhileAnotherThreadHoldsTheLock)
{
    prepare (88200.0);
    // Both values differ from the defaults, tilt index 2 and range 18 dB, so a setting applied
    // despite the lock would show.
    processor->setStateProperty (uistate::analyzerTilt.key, 0);
    processor->setStateProperty (uistate::displayRange.key, 0);

    tickWhileAnotherThreadHoldsTheLock();
    EXPECT_EQ (analyzer().getTiltIndex(), 2);
    EXPECT_FLOAT_EQ (editor->getCurve().getDisplayRange(), 18.0f);
    EXPECT_DOUBLE_EQ (analyzer().sampleRate, 88200.0); // the unguarded steps still run

    // The skipped work is not lost: the next tick that gets the lock applies what was stored
    // meanwhile.
    editor->timerCallback();
    EXPECT_EQ (analyzer().getTiltIndex(), 0);
    EXPECT_FLOAT_EQ (editor->getCurve().getDisplayRange(), 3.0f);
}

TEST_F (EditorViewStateTest, RefreshShowsTheLiveSnapshotAndPresetNameOnceTheLockIsFree)
{
    auto& header = editor->getToolbar().getHeader();
    // Requires A to be unlit as well as B lit, so two lit caps do not pass.
    const auto bLit = [&header] { return ! header.getCapStates()[ravek::ui::Toolbar::capA] && header.getCapStates()[ravek::ui::Toolbar::capB]; };

    processor->slotB.setProperty ("presetName", "Telephone", nullptr);
    // Recalled on the processor directly and not through the toolbar, so the header can learn of
    // it only from a tick.
    ASSERT_TRUE (processor->recallSlot (1));

    tickWhileAnotherThreadHoldsTheLock();
    EXPECT_FALSE (bLit());
    EXPECT_EQ (header.getPresetName(), juce::String ("Preset"));

    editor->timerCallback();
    EXPECT_TRUE (bLit());
    EXPECT_EQ (header.getPresetName(), juce::String ("Telephone"));
}

TEST_F (EditorViewStateTest, SnapshotSwitchReappliesTheRecalledViewSettings)
{
    // Written straight into the stored snapshot, leaving the live state as it is until B is
    // recalled. The null undo manager keeps the write out of the undo history.
    processor->slotB.setProperty (uistate::displayRange.key, 0, nullptr);
    processor->slotB.setProperty (uistate::analyzerTilt.key, 3, nullptr);

    editor->getToolbar().handleCap (ravek::ui::Toolbar::capB);

    // At once, not on the next tick.
    EXPECT_FLOAT_EQ (editor->getCurve().getDisplayRange(), 3.0f);
    EXPECT_EQ (analyzer().getTiltIndex(), 3);

    // Going back has to bring the defaults again, so B's settings must not leak into A.
    editor->getToolbar().handleCap (ravek::ui::Toolbar::capA);
    EXPECT_FLOAT_EQ (editor->getCurve().getDisplayRange(), 18.0f);
    EXPECT_EQ (analyzer().getTiltIndex(), 2);
}

TEST_F (EditorViewStateTest, OptionsMenuViewChangesReachTheGraphAndAnalyserAtOnce)
{
    auto& options = editor->getToolbar().getOptionsMenu();
    // An item's ID is its group's base plus the index to store, so + 4 selects the 30 dB range.
    // The freeze item has no index and turns freezing on from its default of off.
    options.handleOptionsMenuResult (ravek::ui::OptionsMenu::displayRangeBase + 4);
    options.handleOptionsMenuResult (ravek::ui::OptionsMenu::analyzerResolutionBase + 2);
    options.handleOptionsMenuResult (ravek::ui::OptionsMenu::analyzerFreeze);

    EXPECT_FLOAT_EQ (editor->getCurve().getDisplayRange(), 30.0f);
    EXPECT_EQ (analyzer().getResolutionIndex(), 2);
    EXPECT_TRUE (analyzer().isFrozen());
}
