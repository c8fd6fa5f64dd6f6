// The controller sheet's list: filter, order, percent texts, column rules, selection, learn and remove,
// and the footer's status line.
#include "midi/ControllerSheetTestSupport.h"

#include <gtest/gtest.h>

using namespace sheettest;

namespace
{
/** Types into the find box as the user would; the box reports the change through onTextChange. */
void filter (Harness& h, const juce::String& text)
{
    // The false argument suppresses JUCE's own change message, so the direct call below runs the
    // handler once, before the caller reads the rows. The handler must be set by then, because
    // calling an empty std::function throws.
    h.sheet.findBox.setText (text, false);
    h.sheet.findBox.onTextChange();
}
} // namespace

TEST (ControllerSheetList, PercentTexts)
{
    struct Case { float value; const char* text; };
    // The input is a fraction of 1 and the text keeps at most one decimal: 0.125 gives "12.5",
    // 0.3333 gives 33.33 and so "33.3", and 0.25 gives "25" with no trailing ".0". Negative zero
    // must not print a minus sign.
    const Case cases[] = { { 0.0f, "0" }, { 0.25f, "25" }, { 0.125f, "12.5" }, { 1.0f, "100" }, { 0.5f, "50" }, { 0.3333f, "33.3" }, { -0.0f, "0" } };

    for (const auto& c : cases)
        EXPECT_EQ (kestrin::midi::formatPercent (c.value), c.text) << c.value;
}

TEST (ControllerSheetList, AFilterMatchesNameOrIdIgnoringCaseAndSpaces)
{
    Harness h;
    h.open();
    // The unfiltered count comes first, so the two rows expected below prove that the filter
    // removed three.
    EXPECT_EQ (h.rowIds().size(), 5);

    filter (h, "  GAIN  ");
    // "Makeup" matches by its ID only; mapped rows first, then names.
    EXPECT_EQ (h.rowIds(), juce::StringArray ({ "band0_gain", "makeupGain" }));

    filter (h, "nothing like it");
    EXPECT_TRUE (h.sheet.rows.empty());
}

TEST (ControllerSheetList, MappedRowsComeFirstThenNamesIgnoringCaseInAStableOrder)
{
    // The names are out of order on purpose. "c" is mapped and jumps ahead of names that sort
    // before it, while "Same" and "same" compare equal and must stay in the order given here.
    Harness h ({ { "b", "b" }, { "a", "A" }, { "c", "c" }, { "s1", "Same" }, { "s2", "same" }, { "b2", "B2" }, { "b10", "B10" } });
    h.processor.learn.setMapping (miditest::makeMapping ("c", 7));
    h.open();

    // Character by character, ignoring case: "B10" sorts before "B2"; equal names keep their order.
    EXPECT_EQ (h.rowIds(), juce::StringArray ({ "c", "a", "b", "b10", "b2", "s1", "s2" }));
}

TEST (ControllerSheetList, ANarrowListDropsTheRangeColumnThenShrinksTheWords)
{
    // A rangeWidth of 0 means the range column is gone. The cases sit on both sides of each limit,
    // 480 against 479 and 388 against 387, so a limit that is off by one fails.
    struct Case { int width; int rangeWidth; int wordWidth; };
    // At scale 1: the range goes below a find width of 480, the words shrink below 388.
    const Case cases[] = { { 700, 92, 64 }, { 480, 92, 64 }, { 479, 0, 64 }, { 388, 0, 64 }, { 387, 0, 56 } };

    Harness h;
    h.open();
    for (const auto& c : cases)
    {
        // The layout is called directly on the same sheet with only the width changing, so each
        // case must replace the widths left by the one before.
        h.sheet.layoutControlsColumn ({ 0, 0, c.width, 400 }, false, true);
        EXPECT_EQ (h.sheet.rangeWidth, c.rangeWidth) << c.width;
        EXPECT_EQ (h.sheet.learnWidth, c.wordWidth) << c.width;
        EXPECT_EQ (h.sheet.removeWidth, c.wordWidth) << c.width;
        // The columns are placed from the right edge. At width 700 the words start at 700 - 12 -
        // 128 = 560, the range at 468 and the CC column at 364. At 387 the words start at 387 - 12
        // - 112 = 263, the range shares that x because its width is 0, and the CC column starts at
        // 159.
        EXPECT_EQ (h.sheet.wordsX, c.width - 12 - 2 * c.wordWidth) << c.width;
        EXPECT_EQ (h.sheet.rangeX, h.sheet.wordsX - c.rangeWidth);
        EXPECT_EQ (h.sheet.ccX, h.sheet.rangeX - 44 - 60);
    }
}

TEST (ControllerSheetList, ListHeightHoldsWholeRowsAndTheFooterWordsFollowTheMappings)
{
    Harness h;
    h.open();
    // A remainder of zero means that the list's bottom edge never cuts through a row.
    EXPECT_EQ (h.sheet.list.getHeight() % h.sheet.list.getRowHeight(), 0);
    EXPECT_TRUE (h.sheet.saveDefaultWord.getBounds().isEmpty()) << "no mapping, nothing to save";
    EXPECT_FALSE (h.sheet.clearDefaultWord.isVisible());

    h.processor.learn.setMapping (miditest::makeMapping ("output", 7));
    // The mapping was set on the processor, not through the sheet, so the tick gives the sheet its
    // chance to notice the change and lay out the footer again.
    h.tick();
    EXPECT_FALSE (h.sheet.saveDefaultWord.getBounds().isEmpty());
}

TEST (ControllerSheetList, AFilterHidingTheSelectionClearsItForGood)
{
    Harness h;
    h.processor.learn.setMapping (miditest::makeMapping ("band0_gain", 7));
    h.open();
    h.sheet.selectControl ("band0_gain");
    ASSERT_EQ (h.sheet.selectedId, "band0_gain");
    EXPECT_TRUE (h.sheet.applyWord.isEnabled());

    // "freq" does not match the selected control, so its row leaves the list. The selection must
    // go with it, or the edit fields would act on a control the user cannot see.
    filter (h, "freq");
    EXPECT_TRUE (h.sheet.selectedId.isEmpty());
    EXPECT_FALSE (h.sheet.applyWord.isEnabled());
    EXPECT_FALSE (h.sheet.ccField.isEnabled());

    // The empty filter brings the row back, but not its selection. The sheet's selectedId and the
    // list box's own selected rows are separate state, so both are checked.
    filter (h, "");
    EXPECT_TRUE (h.sheet.selectedId.isEmpty());
    EXPECT_EQ (h.sheet.list.getNumSelectedRows(), 0);
}

TEST (ControllerSheetList, DeleteRemovesAMappingAndReturnLearns)
{
    Harness h;
    h.processor.learn.setMapping (miditest::makeMapping ("output", 7));
    h.open();
    ASSERT_EQ (h.rowIds()[0], "output");

    h.sheet.deleteKeyPressed (h.rowIndex ("bypass"));
    EXPECT_EQ (h.processor.learn.getMappings().size(), 1u) << "Delete on an unmapped row does nothing";

    // Row indices are looked up by ID for each call, because removing a mapping sorts the rows
    // again and an index kept from before would point at another control.
    h.sheet.deleteKeyPressed (h.rowIndex ("output"));
    EXPECT_TRUE (h.processor.learn.getMappings().empty());
    EXPECT_EQ (h.processor.learn.status, "Mapping removed");
    EXPECT_FALSE (h.sheet.rows[(size_t) h.rowIndex ("output")].hasMapping);
    EXPECT_EQ (h.rowIds()[0], "band0_freq") << "the row moved into the unmapped group";

    h.sheet.returnKeyPressed (h.rowIndex ("bypass"));
    EXPECT_EQ (h.processor.learn.learnTarget, "bypass");
    EXPECT_EQ (h.sheet.selectedId, "bypass");

    // One index lies below the list and one beyond its end. Neither key may act on them, and the
    // learn target checked after the loop shows that the learning begun on "bypass" was neither
    // cancelled nor moved.
    for (const int invalid : { -1, 99 })
    {
        h.sheet.returnKeyPressed (invalid);
        h.sheet.deleteKeyPressed (invalid);
        EXPECT_EQ (h.sheet.getNameForRow (invalid), "");
    }
    EXPECT_EQ (h.processor.learn.learnTarget, "bypass");
}

TEST (ControllerSheetList, RemovingTheMappingOfTheLearnedControlEndsLearning)
{
    Harness h;
    h.processor.learn.setMapping (miditest::makeMapping ("output", 7));
    h.open();
    h.sheet.learnControl ("output");
    ASSERT_EQ (h.processor.learn.learnTarget, "output");

    // No tick follows, so the removal itself must clear both the processor's learn target and the
    // sheet's synced copy of it.
    h.sheet.removeMapping ("output");
    EXPECT_TRUE (h.processor.learn.learnTarget.isEmpty());
    EXPECT_TRUE (h.sheet.syncedLearnTarget.isEmpty());
}

TEST (ControllerSheetList, RowsCarryTheirEntryAndShowWordsWhenEngaged)
{
    Harness h;
    // A 14-bit pair uses the MIDI rule that controllers 0 to 31 have their fine part 32 numbers
    // higher, which is why the tooltip below names CC 1 with CC 33.
    auto pair = miditest::makeMapping ("band0_gain", 1);
    pair.highResolution = true;
    h.processor.learn.setMapping (pair);
    h.processor.learn.setMapping (miditest::makeMapping ("output", 9));
    h.open();

    // Passing nullptr asks for a new row component, which the caller then owns. Later calls pass
    // the same object back and must return it; if one replaced it, this unique_ptr would hold the
    // wrong component.
    std::unique_ptr<juce::Component> made (h.sheet.refreshComponentForRow (0, false, nullptr));
    auto* row = dynamic_cast<ControllerSheet::Row*> (made.get());
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->parameterId, "band0_gain");
    EXPECT_EQ (row->getTooltip(), juce::String::fromUTF8 ("Band 1 Gain \xe2\x80\x94 14-bit: CC 1 coarse with CC 33 fine; select to edit"));
    EXPECT_FALSE (row->separatorBelow) << "another mapped row follows";
    EXPECT_FALSE (row->learnWord.isVisible());

    EXPECT_EQ (h.sheet.refreshComponentForRow (1, true, made.get()), made.get()) << "a row object is reused";
    EXPECT_EQ (row->parameterId, "output");
    EXPECT_TRUE (row->separatorBelow) << "the last mapped row, an unmapped one below";
    EXPECT_TRUE (row->learnWord.isVisible());
    EXPECT_TRUE (row->removeWord.isVisible());
    EXPECT_FALSE (row->cancelWord.isVisible());

    // The reused row last showed a mapped control, so everything belonging to that mapping,
    // including the Remove word, must be reset for the unmapped entry.
    h.sheet.refreshComponentForRow (2, true, made.get());
    EXPECT_FALSE (row->hasMapping);
    EXPECT_FALSE (row->removeWord.isVisible());
    EXPECT_FALSE (row->removeWord.isEnabled());
    EXPECT_EQ (row->getTooltip(), juce::String::fromUTF8 ("Band 1 Freq \xe2\x80\x94 choose Learn, then move a hardware control"));

    h.processor.learn.beginLearn ("band0_freq");
    h.tick();
    // The row is refreshed as not selected, yet Cancel shows: learning alone is enough to engage
    // it, and Cancel takes the place of Learn.
    h.sheet.refreshComponentForRow (h.rowIndex ("band0_freq"), false, made.get());
    EXPECT_TRUE (row->learning);
    EXPECT_TRUE (row->waitingForDevice) << "no MIDI input chosen";
    EXPECT_FALSE (row->learnWord.isVisible());
    EXPECT_TRUE (row->cancelWord.isVisible());

    // An index past the end must hand back the component it was given, so its ownership stays with
    // the caller.
    EXPECT_EQ (h.sheet.refreshComponentForRow (99, false, made.get()), made.get());
}

TEST (ControllerSheetList, TheStatusLineFollowsMappingsDevicesAndNotes)
{
    struct Case
    {
        const char* what;
        bool mapping, inputs, chosen;
        juce::String note;
        juce::String text;
        bool dot, live;
    };
    const auto hint = ControllerSheet::hintText;
    // The cases differ in what wins: a note beats "Nothing received", a device that is present but
    // not chosen beats the idle hint, and a mapping without any input leaves the line empty.
    const Case cases[] = {
        { "idle, nothing mapped", false, false, false, {}, hint, false, false },
        { "nothing mapped, inputs but none chosen", false, true, false, {}, "Device off. Choose a device to learn from it.", true, false },
        { "mapped, input chosen", true, true, true, {}, "Nothing received", true, false },
        { "mapped, no input at all", true, false, false, {}, {}, false, false },
        { "mapped, inputs but none chosen", true, true, false, {}, "Device off. Choose a device to learn from it.", true, false },
        { "a note wins", true, true, true, "Saved as the default for new instances.", "Saved as the default for new instances.", true, false },
    };

    // Each case gets its own harness, so mappings, devices and notes do not carry over.
    for (const auto& c : cases)
    {
        Harness h;
        if (c.mapping)
            h.processor.learn.setMapping (miditest::makeMapping ("output", 7));
        if (c.inputs)
            h.processor.devices->add ("Keys", "k-1");
        h.open();
        if (c.chosen)
        {
            // The choice is followed by pumping because it may complete through the message loop.
            // The status is written only afterwards and then synced by the tick.
            h.sheet.chooseDevice ("k-1");
            pumpUntil ([&h] { return h.sheet.chosenDevice == "k-1"; });
            h.processor.learn.status = kestrin::midi::MidiLearn::nothingReceivedText;
            h.tick();
        }
        h.sheet.note = c.note;

        const auto line = h.sheet.footerStatus();
        EXPECT_EQ (line.text, c.text) << c.what;
        if (line.text.isNotEmpty())
        {
            EXPECT_EQ (line.dot, c.dot) << c.what;
            EXPECT_EQ (line.live, c.live) << c.what;
        }
    }
}

TEST (ControllerSheetList, LearningSaysWhatToDoAndTheRowSpeaksInsteadOfTheFooter)
{
    Harness h;
    h.open();
    // No input was added, so learning cannot start receiving and the text asks for a device. The
    // footer stays empty while statusText still holds the sentence.
    h.sheet.learnControl ("output");
    EXPECT_EQ (h.sheet.statusText(), "Choose a device to begin learning.");
    EXPECT_TRUE (h.sheet.footerStatus().text.isEmpty());

    h.sheet.cancelLearnClicked();
    EXPECT_TRUE (h.processor.learn.learnTarget.isEmpty());
    EXPECT_TRUE (h.sheet.syncedLearnTarget.isEmpty());
}

TEST (ControllerSheetList, AnEmptyListSaysWhy)
{
    // The explicit empty vector gives a harness with no controls, unlike the default one, which
    // lists five.
    Harness h (std::vector<Spec> {});
    h.open();
    EXPECT_TRUE (h.sheet.rows.empty());
    // Painting must cope with no rows and no selection.
    juce::Image image (juce::Image::ARGB, 1200, 720, true);
    juce::Graphics g (image);
    // This paints the editor and its children into the image without a window. No pixel is
    // checked; the test only needs the painting to finish.
    h.editor.paintEntireComponent (g, false);
}
