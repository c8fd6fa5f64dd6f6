/*
 * Puts a ControlBar on the desktop with band 2 shown as an active Bell and checks its layout,
 * click area, text entry, key and knob steps, tabs and undo grouping. Tests write a band's
 * parameter with set, behind the bar's back, or work a cell, then read the other side through
 * plain or the cell's label. Where the bar picks up an outside change on its timer, the test calls
 * timerCallback itself. Tests that undo, or ask what undo would revert, call flushUndo first so
 * that the latest changes are already recorded.
 */
#include "editor/Palette.h"
#include "support/ControlBarFixture.h"

using sarex::test::ControlBarFixture;
using ravek::ui::ControlBar;

namespace
{
struct Bar : ControlBarFixture
{
    void SetUp() override
    {
        // On screen, as in use: a value's text editor takes the keyboard focus.
        bar->addToDesktop (0);
        bar->setVisible (true);

        // The parameters are written before showBand, so the bar opens on a Bell that is active
        // and switched on; the caption "Q" and the dynamics tests start from that state.
        set (2, "type", 0.0f); // Bell
        set (2, "active", 1.0f);
        set (2, "on", 1.0f);
        bar->showBand (2);
    }
};
} // namespace

TEST_F (Bar, PreferredSizeAndLayoutAtScaleTwo)
{
    // Twice the unscaled size of 416 by 128.
    EXPECT_EQ (ControlBar::getPreferredWidth (2.0f), 832);
    EXPECT_EQ (ControlBar::getPreferredHeight (2.0f), 256);

    bar->setBounds (0, 0, 832, 256);
    bar->setScale (2.0f);

    // Bounds are the unscaled ones times 2. The frequency knob and its label share a centre: 186 +
    // 60 = 172 + 74 = 246. The larger gain knob sits on the middle of the bar, 344 + 72 = 416, and
    // both knobs are centred at y = 140.
    EXPECT_EQ (bar->freqCell.slider.getBounds(), juce::Rectangle<int> (186, 80, 120, 120));
    EXPECT_EQ (bar->freqCell.label.getBounds(), juce::Rectangle<int> (172, 208, 148, 44));
    EXPECT_EQ (bar->gainCell.slider.getBounds(), juce::Rectangle<int> (344, 68, 144, 144));
    // knobSize stays in unscaled units: the slider is 144 wide at scale 2, and 144 / 2 = 72.
    EXPECT_EQ (bar->gainCell.knobSize, 72);
    EXPECT_EQ (bar->onButton.getBounds(), juce::Rectangle<int> (124, 12, 88, 44));
    EXPECT_EQ (bar->freqCell.label.scale, 2.0f);
}

TEST_F (Bar, CornerCutsLetClicksThroughAtEveryCorner)
{
    struct Case { float scale; int x, y; bool hits; };
    // The top left points lie on either side of the diagonal x + y = 8 * scale. At scale 1, 4 + 4
    // = 8 hits and 2 + 3 = 5 does not; at scale 2, 8 + 8 = 16 hits and 7 + 8 = 15 does not. The
    // points at x = -1 and x = 416 are just outside the bar, whose pixels run from 0 to 415.
    const Case cases[] = {
        { 1.0f, 2, 3, false },   { 1.0f, 4, 4, true },     { 1.0f, 413, 2, false }, { 1.0f, 408, 0, true },
        { 1.0f, 0, 124, false }, { 1.0f, 8, 127, true },   { 1.0f, 412, 125, false }, { 1.0f, 200, 60, true },
        { 1.0f, -1, 60, false }, { 1.0f, 416, 60, false }, { 2.0f, 7, 8, false },   { 2.0f, 8, 8, true },
        { 2.0f, 831, 255, false },
    };

    for (const auto& c : cases)
    {
        // The cuts depend on both the size and the scale, so both are set again for each point.
        bar->setBounds (0, 0, ControlBar::getPreferredWidth (c.scale), ControlBar::getPreferredHeight (c.scale));
        bar->setScale (c.scale);
        EXPECT_EQ (bar->hitTest (c.x, c.y), c.hits) << "scale " << c.scale << " at " << c.x << ", " << c.y;
    }
}

TEST_F (Bar, TypedFrequenciesAreParsedClampedAndShown)
{
    // shown is the label at rest, with three significant digits; edited is the text the editor
    // opens with, with three decimals and a k from 1000 Hz up. So 75.26 rests as "75.3 Hz" but
    // opens as "75.260". Entries outside 10 Hz to 30 kHz are clamped: "99k" gives 30000 and "1"
    // gives 10.
    struct Case { const char* typed; float hertz; const char* shown; const char* edited; };
    const Case cases[] = {
        { "1k", 1000.0f, "1.00 kHz", "1.000k" },    { "12000", 12000.0f, "12.0 kHz", "12.000k" },
        { "250.4", 250.4f, "250 Hz", "250.400" },   { "75.26", 75.26f, "75.3 Hz", "75.260" },
        { "99k", 30000.0f, "30.0 kHz", "30.000k" }, { "1", 10.0f, "10.0 Hz", "10.000" },
        { "2.5k", 2500.0f, "2.50 kHz", "2.500k" },
    };

    for (const auto& c : cases)
    {
        typeAndReturn (bar->freqCell, c.typed);
        // The tolerance is relative: 3 Hz at 30 kHz, but 0.001 Hz at 10 Hz.
        EXPECT_NEAR (plain (2, "freq"), c.hertz, c.hertz * 1.0e-4f) << c.typed;
        EXPECT_EQ (bar->freqCell.label.getText(), c.shown) << c.typed;
        EXPECT_FALSE (bar->freqCell.label.isBeingEdited());

        // Typing again starts from the value as typed, not from what the float keeps.
        bar->freqCell.label.showEditor();
        ASSERT_NE (bar->freqCell.label.getCurrentTextEditor(), nullptr);
        EXPECT_EQ (bar->freqCell.label.getCurrentTextEditor()->getText(), c.edited) << c.typed;
        // Closes the editor without committing, so the next case types into a label that is not
        // being edited.
        bar->freqCell.label.abortTextEntry();
    }
}

TEST_F (Bar, ConfirmingTheUnchangedDraftOpensNoTransaction)
{
    set (2, "freq", 1234.5f);
    // A named transaction is opened first, so that a later one opened by the label would show up
    // as a different undo description.
    processor->undoGuard.beginTransaction ("Earlier edit");

    bar->freqCell.label.showEditor();
    auto* editor = bar->freqCell.label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // The draft is the text the editor opened with. Return compares against it, so leaving it
    // untouched counts as no edit, even though the text is rounded and could parse to a slightly
    // different float.
    EXPECT_EQ (editor->getText(), bar->freqCell.draft);
    bar->freqCell.label.textEditorReturnKeyPressed (*editor);
    EXPECT_NEAR (plain (2, "freq"), 1234.5f, 0.01f);

    // The next change recorded still lands in the earlier transaction: the confirm opened none.
    set (2, "gain", 2.0f);
    flushUndo();
    EXPECT_EQ (undoManager().getUndoDescription(), "Earlier edit");

    // "2k" differs from the draft, so this Return does open a transaction, named after the
    // parameter.
    typeAndReturn (bar->freqCell, "2k");
    flushUndo();
    EXPECT_EQ (undoManager().getUndoDescription(), "Change frequency");
}

TEST_F (Bar, BellToHighPassTurnsTheWidthCellIntoSlope)
{
    EXPECT_EQ (bar->widthCell.caption, "Q");
    // Slope 0 is the first step, which the label must show as "12 dB/oct" once the cell has
    // switched over.
    set (2, "slope", 0.0f);

    // Calls the selector's callback directly, as if shape 4 had been picked; the cell has to
    // change at once, without a timer tick.
    bar->shapeSelector->onSelect (4);

    EXPECT_EQ (plain (2, "type"), 4.0f);
    EXPECT_TRUE (bar->slopeMode);
    EXPECT_EQ (bar->widthCell.caption, "Slope");
    EXPECT_EQ (bar->widthCell.label.getText(), "12 dB/oct");
    EXPECT_EQ (bar->widthCell.label.undoName, "Change slope");
    // The double-click value has to follow the mode as well: 0.0 is the first slope step, while
    // for Q it is 0.707.
    EXPECT_EQ (bar->widthCell.slider.getDoubleClickReturnValue(), 0.0);

    // A change made elsewhere shows within one tick.
    set (2, "type", 0.0f);
    bar->timerCallback();
    EXPECT_EQ (bar->widthCell.caption, "Q");
    EXPECT_EQ (bar->widthCell.label.undoName, "Change Q");
}

TEST_F (Bar, EveryKnobReturnsToItsOwnDoubleClickValue)
{
    struct Case { ControlBar::Cell* cell; double value; const char* tag; };
    // 0.707f is widened from float because the comparison is exact: the double literal 0.707 is a
    // different number.
    const Case cases[] = {
        { &bar->freqCell, 1000.0, "band2_freq" },        { &bar->gainCell, 0.0, "band2_gain" },
        { &bar->widthCell, (double) 0.707f, "band2_q" }, { &bar->thresholdCell, -24.0, "band2_dynThresh" },
        { &bar->rangeCell, 0.0, "band2_dynRange" },      { &bar->attackCell, 10.0, "band2_dynAttack" },
        { &bar->releaseCell, 120.0, "band2_dynRelease" },
    };

    for (const auto& c : cases)
    {
        EXPECT_TRUE (c.cell->slider.isDoubleClickReturnEnabled()) << c.tag;
        EXPECT_EQ (c.cell->slider.getDoubleClickReturnValue(), c.value) << c.tag;
        EXPECT_EQ (c.cell->slider.getProperties()["kestrin.controller.parameter"].toString(), c.tag);
        // The tag serves twice: whole, it is the property on the slider; cut after its first
        // underscore, it is the parameter's name, so "band2_dynThresh" gives "dynThresh".
        // Addresses are compared, so the label must hold that very parameter object.
        EXPECT_EQ (c.cell->label.parameter, &param (2, juce::String (c.tag).fromFirstOccurrenceOf ("_", false, false).toRawUTF8()));
    }
}

TEST_F (Bar, FrequencyStepsOnTheSemitoneGridOfA440)
{
    // 1000 Hz lies about 14.2 semitones above 440 Hz. Up goes to the next grid line, 15, which is
    // about 1046.5 Hz; adding a whole semitone to 1000 Hz would give about 1059.5 Hz instead.
    set (2, "freq", 1000.0f);
    auto& label = bar->freqCell.label;

    EXPECT_TRUE (label.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_NEAR (plain (2, "freq"), 440.0 * std::pow (2.0, 15.0 / 12.0), 0.05); // C6, the semitone above 1 kHz
    EXPECT_TRUE (label.keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0)));
    // With shift the grid is a tenth of a semitone: from 15.0 down to 14.9, and 14.9 / 12 = 149 /
    // 120, about 1040.5 Hz.
    EXPECT_NEAR (plain (2, "freq"), 440.0 * std::pow (2.0, 149.0 / 120.0), 0.05);
    // A false result means the key was not used, so the combination with ctrl stays free for
    // others to handle.
    EXPECT_FALSE (label.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier, 0)));
    // Key steps leave a gesture open, which is closed here before the fixture goes away.
    label.coalescer.flush();
}

TEST_F (Bar, ArrowStepsInOneBurstAreOneUndoStep)
{
    set (2, "gain", 1.0f);
    // This edit is recorded first, so that an undo reaching too far back would show in the
    // frequency.
    typeAndReturn (bar->freqCell, "500");
    flushUndo();

    auto& label = bar->gainCell.label;
    label.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    label.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_TRUE (label.coalescer.isGestureOpen()) << "the two steps are one coalesced gesture";
    // The gesture has to end before the undo. The two steps took the gain from 1 to 3, and a
    // single undo must bring it back to 1, not to 2.
    label.coalescer.flush();
    flushUndo();
    EXPECT_FLOAT_EQ (plain (2, "gain"), 3.0f);

    EXPECT_TRUE (processor->undoGuard.undo());
    EXPECT_FLOAT_EQ (plain (2, "gain"), 1.0f);
    EXPECT_NEAR (plain (2, "freq"), 500.0f, 0.01f) << "the typed edit before is its own step";
}

TEST_F (Bar, KnobStepsAreTheirOwnUndoStep)
{
    typeAndReturn (bar->freqCell, "500");
    flushUndo();

    bar->gainCell.slider.stepBy (2, false);
    // No mouse release follows stepBy, so the gesture it holds open is ended by hand before the
    // undo history is read.
    bar->gainCell.slider.endHeldGesture();
    flushUndo();
    EXPECT_FLOAT_EQ (plain (2, "gain"), 2.0f);

    EXPECT_TRUE (processor->undoGuard.undo());
    EXPECT_FLOAT_EQ (plain (2, "gain"), 0.0f);
    EXPECT_NEAR (plain (2, "freq"), 500.0f, 0.01f) << "one undo reverts exactly the knob step";
}

TEST_F (Bar, TabIsRememberedPerBand)
{
    bar->showTab (1);
    bar->showBand (5);
    // Band 5 has not been shown before, so it opens on tab 0 although band 2 was left on tab 1.
    EXPECT_EQ (bar->getTab(), 0);
    EXPECT_FALSE (bar->thresholdCell.slider.isVisible());
    bar->showBand (2);
    EXPECT_EQ (bar->getTab(), 1);
    EXPECT_TRUE (bar->thresholdCell.slider.isVisible());
    EXPECT_FALSE (bar->freqCell.slider.isVisible());

    const int before = layoutCalls;
    // -1 means no band: the bar hides and asks for one new layout, yet keeps the remembered tabs.
    bar->showBand (-1);
    EXPECT_FALSE (bar->isVisible());
    EXPECT_EQ (layoutCalls, before + 1);
    bar->showBand (2);
    EXPECT_EQ (bar->getTab(), 1);
}

TEST_F (Bar, DynamicsOnANotchAreShownAsStored)
{
    set (2, "dyn", 1.0f);
    set (2, "type", 3.0f);
    bar->timerCallback();

    EXPECT_TRUE ((bool) bar->dynButton.getProperties()["kestrinInactiveToggle"]);
    EXPECT_EQ (bar->dynButton.getButtonText(), "DYN STORED");
    EXPECT_TRUE (bar->dynButton.getTooltip().startsWith ("Dynamics settings are stored."));
    EXPECT_FALSE (bar->gainCell.slider.isEnabled());
    // The range ring goes away completely, but its label stays visible and disabled, so the stored
    // value can still be read.
    EXPECT_FALSE (bar->rangeCell.slider.isVisible()) << "no ring on a shape without gain";
    EXPECT_TRUE (bar->rangeCell.label.isVisible());
    EXPECT_FALSE (bar->rangeCell.label.isEnabled());

    // Only the type goes back to Bell. The button then reads "DYN ON" because the dyn parameter
    // was never cleared by the notch.
    set (2, "type", 0.0f);
    bar->timerCallback();
    EXPECT_FALSE ((bool) bar->dynButton.getProperties()["kestrinInactiveToggle"]);
    EXPECT_EQ (bar->dynButton.getButtonText(), "DYN ON");
    EXPECT_TRUE (bar->rangeCell.slider.isVisible());
    EXPECT_EQ (bar->rangeCell.label.getBounds(), juce::Rectangle<int> (336, 104, 72, 22));
}

TEST_F (Bar, SoloMovesBetweenBandsWithoutAnUndoTransaction)
{
    processor->undoGuard.beginTransaction ("Earlier edit");
    auto clickSolo = [this] (bool on)
    {
        // As with a real click, the toggle state changes first and onClick follows. Without
        // dontSendNotification the handler could run twice.
        bar->soloButton.setToggleState (on, juce::dontSendNotification);
        bar->soloButton.onClick();
    };

    clickSolo (true);
    // solo holds a single band index, or -1 for none, so soloing band 7 takes the solo away from
    // band 2.
    EXPECT_EQ (solo, 2);
    bar->showBand (7);
    EXPECT_FALSE (bar->soloButton.getToggleState());
    clickSolo (true);
    EXPECT_EQ (solo, 7);
    bar->showBand (2);
    EXPECT_FALSE (bar->soloButton.getToggleState()) << "band 2 is no longer soloed";
    bar->showBand (7);
    EXPECT_TRUE (bar->soloButton.getToggleState());
    clickSolo (false);
    EXPECT_EQ (solo, -1);

    EXPECT_EQ (undoManager().getCurrentTransactionName(), "Earlier edit");
}

TEST_F (Bar, ShowBandDropsATypedDraft)
{
    set (2, "freq", 800.0f);
    bar->freqCell.label.showEditor();
    bar->freqCell.label.getCurrentTextEditor()->setText ("2k", true);

    bar->showBand (3);
    EXPECT_FALSE (bar->freqCell.label.isBeingEdited());
    // Band 2 keeps 800 Hz, so the draft was thrown away rather than committed, and it did not
    // reach band 3, which the label now edits.
    EXPECT_NEAR (plain (2, "freq"), 800.0f, 0.01f);
    EXPECT_EQ (bar->freqCell.label.parameter, &param (3, "freq"));

    bar->freqCell.label.showEditor();
    bar->freqCell.label.getCurrentTextEditor()->setText ("3k", true);
    // endPendingEdits also discards the open draft instead of committing it.
    bar->endPendingEdits();
    EXPECT_FALSE (bar->freqCell.label.isBeingEdited());
    EXPECT_NE (plain (3, "freq"), 3000.0f);
}

TEST_F (Bar, InvalidDraftKeepsTheEditorAndTheParameter)
{
    set (2, "gain", 4.0f);
    auto& label = bar->gainCell.label;
    label.showEditor();
    auto* editor = label.getCurrentTextEditor();
    editor->setText ("loud", true);
    label.textEditorReturnKeyPressed (*editor);

    // Asserted rather than expected, because editor is used again below and is gone once editing
    // has ended.
    ASSERT_TRUE (label.isBeingEdited());
    EXPECT_TRUE (label.invalid);
    EXPECT_EQ (editor->findColour (juce::TextEditor::outlineColourId), juce::Colour (0xffff806a));
    EXPECT_EQ (label.getDescription(), "Invalid value or unit. The parameter is unchanged.");

    label.textEditorEscapeKeyPressed (*editor);
    EXPECT_FALSE (label.isBeingEdited());
    EXPECT_FALSE (label.invalid);
    EXPECT_FLOAT_EQ (plain (2, "gain"), 4.0f);
}

TEST_F (Bar, OnChangedElsewhereOpensToggleBandAndGreysTheCells)
{
    processor->undoGuard.beginTransaction ("Earlier edit");
    set (2, "on", 0.0f);
    // The bar reacts to the parameter change itself, without a tick, by opening a transaction of
    // its own in place of "Earlier edit".
    EXPECT_EQ (undoManager().getCurrentTransactionName(), "Toggle band");
    EXPECT_TRUE (bar->isBandOff());
    EXPECT_EQ (bar->getCellColours (bar->freqCell).accent, juce::Colour (0xff8c9198));
    // The channel selector keeps the band's colour while the band is off; only the cells and the
    // shape selector change theirs.
    EXPECT_EQ (bar->channelSelector->getAccent(), ravek::ui::getBandColourForIndex (bar->getDisplayIndex()));
    EXPECT_EQ (bar->shapeSelector->getAccent(), juce::Colour (0xff5e6268));
}

TEST_F (Bar, TitleCountsActiveBandsBelow)
{
    // All eight bands are written, since SetUp left band 2 active and it would be counted too. Of
    // bands 1, 4 and 7, two lie below band 7, so its index is 2.
    for (int b = 0; b < 8; ++b)
        set (b, "active", b == 1 || b == 4 || b == 7 ? 1.0f : 0.0f);

    bar->showBand (7);
    EXPECT_EQ (bar->getDisplayIndex(), 2) << "shown as Band 3";
}
