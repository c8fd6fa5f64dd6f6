// The toolbar's A/B snapshots on the real processor: what a switch stores and recalls, the caps, the
// undo history and the editor's callback, and what survives a switch (MIDI mappings, the freeze).
#include <gtest/gtest.h>

#include "controls/Toolbar.h"
#include "editor/ParameterRefs.h"
#include "editor/UiStateProperties.h"
#include "processor/StateTestSupport.h"

#include <memory>
#include <vector>

using ravek::ui::Toolbar;
using namespace statetest;

namespace
{
// Fixture with a toolbar on a real processor whose two slots hold different gains, so band0_gain
// tells which snapshot is live. The toolbar is built from the processor and refs, so it is
// declared after them and destroyed before them.
struct ToolbarSnapshotsTest : ::testing::Test
{
    std::unique_ptr<RavekAudioProcessor> processor = makeProcessor();
    ravek::ui::ParameterRefs refs { processor->apvts };
    std::unique_ptr<Toolbar> toolbar;
    int replacements = 0;

    void SetUp() override
    {
        // Slot B holds a gain of -4 dB, the live slot A one of +3 dB.
        setPlain (*processor, "band0_gain", -4.0f);
        // storeSlot captures the live state at the moment of the call, so each gain has to be set
        // before its store. The second edit leaves slot B at -4.
        processor->storeSlot (1);
        setPlain (*processor, "band0_gain", 3.0f);
        processor->storeSlot (0);

        toolbar = std::make_unique<Toolbar> (*processor, processor->apvts, refs);
        // Without the timer the caps and the preset name change when a test makes them change,
        // which RefreshFollowsASwitchMadeElsewhere depends on.
        toolbar->stopTimer();
        toolbar->onStateReplaced = [this] { ++replacements; };
    }

    float gain() { return rawValue (*processor, "band0_gain"); }
    // Cap states in the order A, B, to compare with aLit and bLit.
    std::vector<bool> abCaps() { return { toolbar->getHeader().getCapStates()[Toolbar::capA], toolbar->getHeader().getCapStates()[Toolbar::capB] }; }
    juce::String liveXml() { return toXmlText (processor->apvts.copyState()); }

    // Runs one pass of the MIDI learn pump by hand. A controller message takes effect in the pass
    // after it was sent, so tests tick after sendController before they look at the result.
    void tickMidiLearn() { processor->midiLearn.getPump()->timerCallback(); }
    void sendController (int channel, int cc, int value)
    {
        processor->midiLearn.deviceInput.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (channel, cc, value));
    }
};

const std::vector<bool> aLit { true, false }, bLit { false, true };
} // namespace

TEST_F (ToolbarSnapshotsTest, ClickingBWhileALiveStoresARecallsBAndSwitchesTheCaps)
{
    // The edit is not stored in slot A, which still holds 3. Finding 5 there later proves that the
    // switch itself stored the live state.
    makeUndoableEdit (*processor, "band0_gain", 5.0f);
    ASSERT_TRUE (processor->undoManager.canUndo());
    const auto replacedBefore = processor->midiLearn.getStateReplacedCount();
    EXPECT_EQ (abCaps(), aLit);

    // Goes through the header's callback, so the wiring from header to toolbar is tested too; the
    // way back calls handleCap directly.
    toolbar->getHeader().onCapClicked (Toolbar::capB);

    EXPECT_FALSE (processor->isSlotALive());
    EXPECT_FLOAT_EQ (gain(), -4.0f);
    EXPECT_EQ ((double) findParam (processor->slotA, "band0_gain").getProperty ("value"), 5.0) << "the live state went into A";
    EXPECT_EQ (abCaps(), bLit);
    // The recorded steps belong to the state that was just replaced, so a switch must leave
    // nothing to undo.
    EXPECT_FALSE (processor->undoManager.canUndo());
    EXPECT_EQ (processor->undoGuard.flags, 0);
    // One switch counts as exactly one state replacement.
    EXPECT_EQ (processor->midiLearn.getStateReplacedCount(), replacedBefore + 1);
    EXPECT_EQ (replacements, 1);

    // And back: A's edit returns, B keeps what it was left with.
    toolbar->handleCap (Toolbar::capA);
    EXPECT_TRUE (processor->isSlotALive());
    EXPECT_FLOAT_EQ (gain(), 5.0f);
    EXPECT_EQ ((double) findParam (processor->slotB, "band0_gain").getProperty ("value"), -4.0);
    EXPECT_EQ (abCaps(), aLit);
    EXPECT_EQ (replacements, 2);
}

TEST_F (ToolbarSnapshotsTest, AskingForTheLiveSlotDoesNothing)
{
    // A switch stores the live state before it recalls the other one, so a request wrongly taken
    // as a switch would show up in these texts.
    const auto slotB = toXmlText (processor->slotB);
    const auto live = liveXml();
    const auto replacedBefore = processor->midiLearn.getStateReplacedCount();

    struct Case
    {
        const char* what;
        std::function<void()> ask;
    };
    // The cap and slot 0 name the slot that is already live, while 2 and -1 name no slot.
    const Case cases[] = {
        { "cap A", [this] { toolbar->handleCap (Toolbar::capA); } },
        { "slot 0", [this] { toolbar->selectSnapshot (0); } },
        { "slot 2", [this] { toolbar->selectSnapshot (2); } },
        { "slot -1", [this] { toolbar->selectSnapshot (-1); } },
    };
    for (const auto& c : cases)
    {
        c.ask();
        EXPECT_TRUE (processor->isSlotALive()) << c.what;
        EXPECT_EQ (liveXml(), live) << c.what;
        EXPECT_EQ (toXmlText (processor->slotB), slotB) << c.what << ": the other snapshot is not overwritten";
        EXPECT_EQ (abCaps(), aLit) << c.what;
    }
    EXPECT_EQ (processor->midiLearn.getStateReplacedCount(), replacedBefore);
    EXPECT_EQ (replacements, 0);

    // With B live, asking for B does nothing either.
    toolbar->toggleSnapshot();
    ASSERT_FALSE (processor->isSlotALive());
    const auto slotA = toXmlText (processor->slotA);
    toolbar->handleCap (Toolbar::capB);
    toolbar->selectSnapshot (1);
    EXPECT_EQ (toXmlText (processor->slotA), slotA);
    // The single replacement comes from the toggle above; the two requests for B add none.
    EXPECT_EQ (replacements, 1);
}

TEST_F (ToolbarSnapshotsTest, ToggleMakesTheOtherSlotLive)
{
    toolbar->toggleSnapshot();
    EXPECT_FALSE (processor->isSlotALive());
    EXPECT_FLOAT_EQ (gain(), -4.0f);
    toolbar->toggleSnapshot();
    EXPECT_TRUE (processor->isSlotALive());
    EXPECT_FLOAT_EQ (gain(), 3.0f);
    EXPECT_EQ (replacements, 2);
}

TEST_F (ToolbarSnapshotsTest, MappingLearnedWhileBIsLiveSurvivesTheSwitches)
{
    toolbar->toggleSnapshot();
    ASSERT_FALSE (processor->isSlotALive());

    // The mapping is learned while B is live. Slot A was stored before that, so the first switch
    // back recalls a snapshot that has no mapping of its own.
    processor->midiLearn.beginLearn ("output");
    tickMidiLearn();
    sendController (1, 7, 64);
    tickMidiLearn();
    ASSERT_EQ (processor->midiLearn.getMappings().size(), 1u);

    // The first step recalls a snapshot older than the mapping, the later ones recall snapshots
    // stored after it.
    for (const auto* step : { "B to A", "A to B", "B to A again" })
    {
        toolbar->toggleSnapshot();
        const auto mappings = processor->midiLearn.getMappings();
        ASSERT_EQ (mappings.size(), 1u) << step;
        EXPECT_EQ (mappings[0].parameter, juce::String ("output")) << step;
        EXPECT_EQ (mappings[0].cc, 7) << step;

        // It still moves its parameter: the engine re-read the kept "Controller" child.
        tickMidiLearn();
        // Controller values 127 and 0 must reach both ends of the normalised range. Testing one
        // end could pass with a parameter that no longer moves.
        sendController (1, 7, 127);
        tickMidiLearn();
        EXPECT_NEAR (processor->apvts.getParameter ("output")->getValue(), 1.0f, 1e-3) << step;
        sendController (1, 7, 0);
        tickMidiLearn();
        EXPECT_NEAR (processor->apvts.getParameter ("output")->getValue(), 0.0f, 1e-3) << step;
    }
}

TEST_F (ToolbarSnapshotsTest, TheLiveFreezeIsCarriedAndItsAbsenceToo)
{
    const auto& freeze = ravek::ui::uistate::analyzerFreeze;
    struct Case
    {
        const char* what;
        juce::var live, inSlot; // void: absent
    };
    // In each case the live value must win over the slot's. In the last one slot B holds true but
    // the live state has no such property, so after the switch it must be absent rather than true.
    const Case cases[] = {
        { "frozen, slot unfrozen", true, false },
        { "frozen, slot without", true, {} },
        { "unfrozen, slot frozen", false, true },
        { "absent, slot frozen", {}, true },
    };

    for (const auto& c : cases)
    {
        if (c.inSlot.isVoid())
            processor->slotB.removeProperty (freeze, nullptr);
        else
            processor->slotB.setProperty (freeze, c.inSlot, nullptr);
        if (c.live.isVoid())
            processor->apvts.state.removeProperty (freeze, nullptr);
        else
            processor->setStateProperty (freeze, c.live);

        toolbar->selectSnapshot (1);
        ASSERT_FALSE (processor->isSlotALive()) << c.what;
        EXPECT_EQ (processor->apvts.state.hasProperty (freeze), ! c.live.isVoid()) << c.what;
        // The default passed here is void, so an absent property compares equal to a void c.live.
        EXPECT_EQ (processor->getStateProperty (freeze, {}), c.live) << c.what;

        // Returns to A, because the next case sets its live value there and selecting slot 1 while
        // B is live would do nothing.
        toolbar->selectSnapshot (0);
    }
}

TEST_F (ToolbarSnapshotsTest, ASlotWithoutAUsableTreeLeavesEverythingAsItWas)
{
    for (const auto& c : unusableSlots())
    {
        processor->slotB = c.slot;
        // Provides an undo step in each round, so the test can see that a refused switch keeps the
        // history, which a successful one clears.
        makeUndoableEdit (*processor, "band0_gain", 6.0f);
        const auto live = liveXml();
        const auto replacedBefore = processor->midiLearn.getStateReplacedCount();

        toolbar->handleCap (Toolbar::capB);

        EXPECT_TRUE (processor->isSlotALive()) << c.what;
        EXPECT_EQ (liveXml(), live) << c.what;
        EXPECT_TRUE (processor->undoManager.canUndo()) << c.what;
        EXPECT_EQ (abCaps(), aLit) << c.what;
        // A refused switch must not announce a state replacement, neither to MIDI learn nor
        // through the editor's callback.
        EXPECT_EQ (processor->midiLearn.getStateReplacedCount(), replacedBefore) << c.what;
        EXPECT_EQ (replacements, 0) << c.what;
    }
}

TEST_F (ToolbarSnapshotsTest, RefreshFollowsASwitchMadeElsewhere)
{
    // A state load or the processor's own recall changes the flag and the name behind the toolbar.
    processor->slotB.setProperty ("presetName", "Warm", nullptr);
    // Recalls directly on the processor, past the toolbar, so the caps and the name stay as they
    // were until the refresh.
    ASSERT_TRUE (processor->recallSlot (1));
    EXPECT_EQ (abCaps(), aLit);
    EXPECT_EQ (toolbar->getHeader().getPresetName(), juce::String ("Preset"));

    // One refresh brings both the caps and the preset name up to date.
    toolbar->refreshSnapshotCap();
    EXPECT_EQ (abCaps(), bLit);
    EXPECT_EQ (toolbar->getHeader().getPresetName(), juce::String ("Warm"));

    // A new toolbar starts with the live cap.
    Toolbar another (*processor, processor->apvts, refs);
    EXPECT_EQ ((std::vector<bool> { another.getHeader().getCapStates()[Toolbar::capA], another.getHeader().getCapStates()[Toolbar::capB] }), bLit);
}
