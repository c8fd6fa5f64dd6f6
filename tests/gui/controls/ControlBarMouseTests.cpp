// The control bar driven by real pointer events through a window peer.
#include "kit/ControllerContext.h"
#include "kit/KitTestProcessor.h"
#include "support/ControlBarFixture.h"
#include "support/PeerMouse.h"
#include "support/WindowFocus.h"
#include "support/XDriver.h"

using sarex::test::ControlBarFixture;
using kittest::GestureRecorder;
using Kind = GestureRecorder::Kind;
using juce::ModifierKeys;
namespace x = sarex::test::x;

namespace
{
// The window that hosts the bar is also its ControllerContext. The sheet request is stubbed to do
// nothing, so opening one from the bar has no effect on a test.
struct Window : juce::Component, varlo4::ui::ControllerContext
{
    void openControllerSheet (const juce::String&) override {}
};

// Fills the window behind the bar and counts the presses that reach it, which shows where the bar
// lets the pointer through.
struct Below : juce::Component
{
    int presses = 0;
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
};

// Puts the fixture's bar on the desktop in a window of its own, so that pointer events pass
// through a peer and its hit testing rather than straight into a cell. The bar sits at the
// window's origin, so one set of coordinates serves both. The mouse refers to the window and
// therefore has to be declared after it.
struct BarWindow : ControlBarFixture
{
    Window window;
    Below below;
    sarex::test::PeerMouse mouse { window };
    int restores = 0;

    // Band 2 gets its values before the bar shows it, and each test starts from a gain of 0 dB.
    // Below is added before the bar, so it lies behind it.
    void SetUp() override
    {
        set (2, "active", 1.0f);
        set (2, "on", 1.0f);
        set (2, "type", 0.0f);
        set (2, "gain", 0.0f);
        bar->onRestoreAutoPlacement = [this] { ++restores; };
        bar->showBand (2);

        window.setBounds (100, 100, 600, 300);
        below.setBounds (0, 0, 600, 300);
        window.addAndMakeVisible (below);
        window.addAndMakeVisible (*bar);
        bar->setTopLeftPosition (0, 0);
        // The window covers 100 to 700 by 100 to 400 on the screen, so the parked pointer rests
        // well outside it when it appears.
        sarex::test::PeerMouse::park ({ 1800, 1000 });
        window.addToDesktop (0);
        window.setVisible (true);
        // The next line dereferences the peer, so the wait has to succeed first. A failed ASSERT
        // here leaves SetUp, and the test body is then skipped.
        ASSERT_TRUE (kittest::pumpUntil ([this] { return window.getPeer() != nullptr && window.isShowing(); }, 2000));
        ASSERT_TRUE (sarex::test::grabWindowFocus (*window.getPeer(), 2000));
        kittest::pumpFor (30);
    }

    // GoogleTest runs this even after a failed SetUp or test body, so an editor or drag may still
    // be open. Edits are ended and the mouse is reset while the window still has its peer, which
    // goes last.
    void TearDown() override
    {
        bar->endPendingEdits();
        mouse.reset();
        window.removeFromDesktop();
    }

    // Centres of the gain cell's value text and knob at scale 1.
    static juce::Point<float> gainText() { return { 208.0f, 115.0f }; }
    static juce::Point<float> gainKnob() { return { 208.0f, 70.0f }; }
    // Screen y grows downwards, so moving up subtracts; negative pixels move down.
    static juce::Point<float> up (juce::Point<float> p, float pixels) { return p.translated (0.0f, -pixels); }
};
} // namespace

TEST_F (BarWindow, ThreePixelsStillClickFourPixelsScrub)
{
    mouse.drag (gainText(), { gainText().translated (3.0f, 0.0f) });
    EXPECT_TRUE (bar->gainCell.label.isBeingEdited()) << "3 px is a click: the editor opens";
    // Closing the editor lets the next drag start on the label instead of inside the text box.
    bar->gainCell.label.abortTextEntry();

    // This drag has a single move, which reaches the 4 px threshold and is used up as the anchor.
    // The gain therefore stays at 0 although a scrub took place.
    mouse.drag (gainText(), { gainText().translated (0.0f, -4.0f) });
    EXPECT_FALSE (bar->gainCell.label.isBeingEdited()) << "4 px scrubs";
    EXPECT_FLOAT_EQ (plain (2, "gain"), 0.0f) << "the first scrub event only anchors";
}

TEST_F (BarWindow, GainScrubStepsSnapsAndFineDrags)
{
    struct Case { int modifiers; float pixelsUp; float expectedDb; };
    const Case cases[] = {
        { 0, 8.0f, 1.0f },                             // 8 px per dB
        { ModifierKeys::shiftModifier, 80.0f, 1.0f },  // Shift: a tenth as fast
        { 0, 25.0f, 3.0f },                            // 3.125 snaps to the whole dB
        { 0, 26.0f, 3.25f },                           // 0.25 from a whole dB: no snap
        { 0, 2.0f, 0.0f },                             // within 0.35 of 0 dB
        { 0, 3.0f, 0.38f },                            // 0.375: neither
        { ModifierKeys::shiftModifier, 16.0f, 0.2f },  // fine drags never snap
        { 0, -24.0f, -3.0f },
    };

    for (const auto& c : cases)
    {
        set (2, "gain", 0.0f);
        // The first move crosses the 4 px threshold and sets the anchor, so only the travel beyond
        // it counts. With 8 px the pointer ends 12 px above the press, yet the gain is 8 / 8 = 1
        // dB, not 1.5.
        const auto anchor = up (gainText(), 4.0f);
        mouse.drag (gainText(), { anchor, up (anchor, c.pixelsUp) }, c.modifiers);
        // The tolerance covers rounding to hundredths: 3 px gives 0.375, listed as 0.38.
        EXPECT_NEAR (plain (2, "gain"), c.expectedDb, 0.011f) << c.pixelsUp << " px, modifiers " << c.modifiers;
        EXPECT_FALSE (bar->gainCell.label.scrubGestureOpen);
        EXPECT_FALSE (bar->gainCell.label.isBeingEdited());
    }

    EXPECT_EQ (undoManager().getCurrentTransactionName(), "Change gain");
}

TEST_F (BarWindow, CtrlClickResetsAndCtrlShiftClickDoesNot)
{
    set (2, "gain", 5.0f);
    mouse.click (gainText(), ModifierKeys::ctrlModifier | ModifierKeys::shiftModifier);
    EXPECT_FLOAT_EQ (plain (2, "gain"), 5.0f);
    // Discards any editor the first click left open, so that the Ctrl-click lands on the label
    // itself.
    bar->gainCell.label.abortTextEntry();

    mouse.click (gainText(), ModifierKeys::ctrlModifier);
    EXPECT_FLOAT_EQ (plain (2, "gain"), 0.0f);
    EXPECT_FALSE (bar->gainCell.label.isBeingEdited()) << "a reset click neither scrubs nor opens the editor";
}

TEST_F (BarWindow, AnInvalidDraftIsMarkedUntilEscapeAndSurvivesFocusLoss)
{
    set (2, "gain", 4.0f);
    auto& label = bar->gainCell.label;

    mouse.click (gainText());
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText ("loud", true);
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    kittest::pumpFor (30); // the editor reports Return by a posted message
    // Return on text that is no number keeps the editor open and marks it, so the draft can be
    // corrected.
    ASSERT_TRUE (label.isBeingEdited());
    EXPECT_TRUE (label.invalid);
    EXPECT_EQ (editor->findColour (juce::TextEditor::focusedOutlineColourId), juce::Colour (0xffff806a));

    editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    kittest::pumpFor (30);
    EXPECT_FALSE (label.isBeingEdited());
    EXPECT_FALSE (label.invalid);

    mouse.click (gainText());
    // Each opening creates a new text editor, so the pointer from the previous entry must not be
    // used again.
    editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText ("loud", true);
    // Clicking elsewhere takes the focus away. The draft is dropped and the gain stays at 4 dB,
    // but unlike Escape this keeps the invalid mark.
    mouse.click ({ 40.0f, 118.0f }); // bare plate below SOLO
    EXPECT_FALSE (label.isBeingEdited());
    EXPECT_TRUE (label.invalid) << "the mark stays on the label";
    EXPECT_FLOAT_EQ (plain (2, "gain"), 4.0f);

    mouse.click (gainText());
    editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_FALSE (label.invalid) << "a new entry clears the mark";
    editor->setText ("-6", true);
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    kittest::pumpFor (30); // the editor reports Return by a posted message
    EXPECT_FLOAT_EQ (plain (2, "gain"), -6.0f);
}

// Switching bands in mid-drag has to close the gesture on the old band's parameter, since a host
// expects every begin to be matched by exactly one end.
TEST_F (BarWindow, AKnobHeldDuringShowBandEndsItsGestureWithTheValueReached)
{
    GestureRecorder recorder { param (2, "gain") };
    mouse.event (gainKnob(), 0, 400);
    mouse.event (gainKnob(), ModifierKeys::leftButtonModifier);
    mouse.event (up (gainKnob(), 20.0f), ModifierKeys::leftButtonModifier);
    mouse.event (up (gainKnob(), 40.0f), ModifierKeys::leftButtonModifier);
    // The value is read back rather than calculated, because the test is about keeping whatever
    // the drag reached, not about the knob's speed.
    const float reached = plain (2, "gain");
    EXPECT_GT (reached, 0.5f);
    EXPECT_TRUE (bar->isInteracting());

    bar->showBand (3);
    EXPECT_EQ (recorder.count (Kind::begin), 1);
    EXPECT_EQ (recorder.count (Kind::end), 1);
    EXPECT_FLOAT_EQ (plain (2, "gain"), reached);

    mouse.event (up (gainKnob(), 40.0f), 0);
    EXPECT_EQ (recorder.count (Kind::end), 1) << "the late release ends nothing twice";
}

TEST_F (BarWindow, ADisabledCellIgnoresDragWheelKeysAndClicks)
{
    bar->showTab (1); // Dyn is off: the dynamics cells are greyed
    auto& label = bar->thresholdCell.label;
    ASSERT_FALSE (label.isEnabled());
    GestureRecorder thresholdGestures { param (2, "dynThresh") };
    const float before = plain (2, "dynThresh");
    // Label bounds can be used as window points because SetUp places the bar at 0, 0.
    const auto at = label.getBounds().getCentre().toFloat();

    mouse.drag (at, { up (at, 4.0f), up (at, 40.0f), up (at, 80.0f) });
    EXPECT_FALSE (label.scrubbing);
    for (int i = 0; i < 4; ++i)
        mouse.wheel (at, 0.25f);
    // Returning false tells JUCE that the key was not used, so it can pass on to other components.
    EXPECT_FALSE (label.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    mouse.click (at);
    kittest::pumpFor (30);

    EXPECT_FLOAT_EQ (plain (2, "dynThresh"), before);
    EXPECT_EQ (thresholdGestures.count (Kind::begin), 0);
    EXPECT_FALSE (label.isBeingEdited()) << "a click opens no editor on a disabled cell";
    // Pending edits are flushed before the history is checked, so a change still waiting to be
    // recorded cannot be missed.
    flushUndo();
    EXPECT_FALSE (undoManager().canUndo());
}

TEST_F (BarWindow, NoScrubOutlivesItsRelease)
{
    // A scrub of 8 px raises the gain by 1 dB inside its gesture.
    set (2, "gain", 2.0f);
    const auto anchor = up (gainText(), 4.0f);
    mouse.drag (gainText(), { anchor, up (anchor, 8.0f) });
    EXPECT_NEAR (plain (2, "gain"), 3.0f, 0.01f);
    EXPECT_FALSE (bar->gainCell.label.scrubbing);

    // A later press on the cell while it is disabled, the cell enabled again during the press: the drag
    // moves nothing (it used to go on with the old scrub, without a gesture or an undo step).
    flushUndo();
    // The first scrub left an undo step. Clearing it makes the canUndo check at the end speak for
    // the second press alone.
    undoManager().clearUndoHistory();
    GestureRecorder gainGestures { param (2, "gain") };
    auto& label = bar->gainCell.label;
    label.setEnabled (false);
    mouse.event (gainText(), 0, 400);
    mouse.event (gainText(), ModifierKeys::leftButtonModifier);
    label.setEnabled (true);
    // Both moves are past the 4 px threshold. If this press did scrub, 6 px would set the anchor
    // and the further 12 px would add 1.5 dB, taking the gain from 3 to 4.5.
    mouse.event (up (gainText(), 6.0f), ModifierKeys::leftButtonModifier);
    mouse.event (up (gainText(), 18.0f), ModifierKeys::leftButtonModifier);
    mouse.event (up (gainText(), 18.0f), 0);

    EXPECT_NEAR (plain (2, "gain"), 3.0f, 0.01f);
    EXPECT_EQ (gainGestures.count (Kind::value), 0);
    EXPECT_FALSE (label.isBeingEdited());
    flushUndo();
    EXPECT_FALSE (undoManager().canUndo());
}

TEST_F (BarWindow, OnScreenAMissingPictureIsRequestedOnceAndAPlaceholderDrawn)
{
    // The window has painted the bar already; paint it twice more.
    auto snapshot = bar->createComponentSnapshot (bar->getLocalBounds());
    bar->repaint();
    kittest::pumpFor (50);
    snapshot = bar->createComponentSnapshot (bar->getLocalBounds());

    ASSERT_FALSE (art.pictureCalls.empty());
    for (const auto& call : art.pictureCalls)
        EXPECT_FALSE (call.mayBake) << "never baked while on screen: " << call.key;

    std::map<juce::String, int> perKey;
    for (const auto& key : art.knobRequests)
        ++perKey[key];
    // Three different knob pictures are requested, each once, although the bar has been painted
    // several times.
    EXPECT_EQ (perKey.size(), 3u);
    for (const auto& [key, count] : perKey)
        EXPECT_EQ (count, 1) << key;

    EXPECT_EQ (snapshot.getPixelAt (208, 70), juce::Colour (0xff181a1e)) << "the placeholder disc in the deck's mean colour";
    // Requests are compared by position: the second one belongs to the gain cell, and its area is
    // that cell's glow area. A change in the order in which cells ask for pictures would fail
    // here.
    EXPECT_EQ (art.requestAreas[1], bar->getGlowArea (bar->gainCell));
}

TEST_F (BarWindow, GripDoubleClickRestoresAndCutCornersPassThrough)
{
    mouse.doubleClick ({ 200.0f, 10.0f });
    EXPECT_EQ (restores, 1);
    // Only the strip at the top acts as the grip: y 10 restores, while y 20 leaves the count at 1.
    mouse.doubleClick ({ 200.0f, 20.0f });
    EXPECT_EQ (restores, 1);

    const int before = below.presses;
    mouse.click ({ 2.0f, 3.0f });
    EXPECT_EQ (below.presses, before + 1) << "2 + 3 < 8: the click reaches what lies below";
    // 6 + 6 = 12 is not below 8, so this point belongs to the bar and the count below stays put.
    mouse.click ({ 6.0f, 6.0f });
    EXPECT_EQ (below.presses, before + 1);
}

TEST_F (BarWindow, ADoubleClickOnAValueResetsItWithoutLeavingAnEditor)
{
    // JUCE sends the second press to the editor that the first click's release opened.
    struct Case { ravek::ui::ControlBar::Cell* cell; const char* key; float value; };
    const Case cases[] = { { &bar->freqCell, "freq", 2500.0f }, { &bar->gainCell, "gain", -4.0f }, { &bar->widthCell, "q", 3.0f } };

    for (const auto& c : cases)
    {
        set (2, c.key, c.value);
        kittest::pumpFor (100); // the bar's refresh puts the value on the label
        flushUndo();
        // Setting the start value may itself be undoable. Emptying the history leaves the reset as
        // the only step that can be found afterwards.
        undoManager().clearUndoHistory();
        const auto at = c.cell->label.getBounds().getCentre().toFloat();
        // The default is stored normalised from 0 to 1 and is converted to plain units for the
        // comparison.
        const float initial = param (2, c.key).convertFrom0to1 (param (2, c.key).getDefaultValue());

        mouse.doubleClick (at);

        EXPECT_FALSE (c.cell->label.isBeingEdited()) << c.key;
        // The tolerance scales with the expected value, so the gain, which resets to 0, has to
        // match exactly.
        EXPECT_NEAR (plain (2, c.key), initial, std::abs (initial) * 1.0e-4f) << c.key;
        flushUndo();
        ASSERT_TRUE (undoManager().canUndo()) << c.key;
        undoManager().undo();
        EXPECT_NEAR (plain (2, c.key), c.value, std::abs (c.value) * 1.0e-4f) << c.key << ": one undo step brings it back";
        EXPECT_FALSE (undoManager().canUndo()) << c.key << ": and it is the only one";
    }
}

TEST_F (BarWindow, AClickOpensTheValueWhollySelectedSoTypingReplacesIt)
{
    set (2, "gain", -4.0f);
    kittest::pumpFor (100);
    auto& label = bar->gainCell.label;

    mouse.click (gainText());
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    const auto text = editor->getText();
    EXPECT_EQ (editor->getHighlightedRegion(), juce::Range<int> (0, text.length())) << text;

    // Real keys through the X server, into the focused editor.
    for (const auto* key : { "minus", "6", "Return" })
        x::key (key);
    // The keys arrive through the X server asynchronously, so messages are pumped until Return has
    // closed the editor. A timeout shows up in the next check.
    kittest::pumpUntil ([&label] { return ! label.isBeingEdited(); }, 2000);
    EXPECT_FALSE (label.isBeingEdited());
    EXPECT_FALSE (label.invalid);
    EXPECT_FLOAT_EQ (plain (2, "gain"), -6.0f);
}

TEST_F (BarWindow, ADoubleClickInsideAnOpenEditorSelectsAWordAndResetsNothing)
{
    set (2, "gain", -4.0f);
    kittest::pumpFor (100);
    auto& label = bar->gainCell.label;

    mouse.click (gainText());
    ASSERT_TRUE (label.isBeingEdited());
    // The editor is already open here, so both presses belong to it. In the reset test above, the
    // first press still lands on the label.
    mouse.doubleClick (gainText()); // its first press comes 440 ms after the click that opened the editor

    EXPECT_TRUE (label.isBeingEdited()) << "the editor's own double-click is the editor's";
    EXPECT_FLOAT_EQ (plain (2, "gain"), -4.0f);
}
