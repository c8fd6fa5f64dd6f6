// The controller sheet's mapping fields: filling, Apply and its refusals, toggle mode, the default.
#include "midi/ControllerSheetTestSupport.h"

#include "kit/SharedSettingsFile.h"

#include <gtest/gtest.h>

using namespace sheettest;

namespace
{
// Checks the sheet's mapping fields against the mappings held by the processor's learn object.
// Each test gets its own harness, in which the float control band0_gain is mapped and selected and
// bypass is mapped as well. A test then writes the fields or clicks a mode word, calls
// applyFields(), and compares two results: the message the sheet shows and the mapping read back
// through stored(). Reading back from the learn object is what shows whether a refusal really left
// the model alone. The last tests cover the saved default and changes made behind the sheet's
// back.
struct ControllerSheetFields : ::testing::Test
{
    void SetUp() override
    {
        // Both mappings exist before the sheet opens. The minimum of 0.25 differs from the 0 that
        // most refusal cases type, so a wrongly stored range would show.
        auto m = miditest::makeMapping ("band0_gain", 7);
        m.min = 0.25f;
        h.processor.learn.setMapping (m);
        auto s = miditest::makeMapping ("bypass", 64);
        h.processor.learn.setMapping (s);
        h.open();
        h.sheet.selectControl ("band0_gain");
    }

    // Writes the fields without a change notification. setText() also goes around the input
    // filters, so a test can enter text that typing could not produce.
    void type (const juce::String& cc, const juce::String& channel, const juce::String& from, const juce::String& to)
    {
        h.sheet.ccField.setText (cc, false);
        h.sheet.channelField.setText (channel, false);
        h.sheet.rangeStartField.setText (from, false);
        h.sheet.rangeEndField.setText (to, false);
    }

    Mapping stored (const juce::String& id)
    {
        for (const auto& m : h.processor.learn.getMappings())
            if (m.parameter == id)
                return m;
        // An id with no mapping gives a default Mapping, so a missing entry shows up as wrong
        // values in the caller's checks.
        return {};
    }

    Harness h;
};
} // namespace

TEST_F (ControllerSheetFields, SelectingAMappedControlFillsTheFields)
{
    EXPECT_EQ (h.sheet.ccField.getText(), "7");
    EXPECT_EQ (h.sheet.channelField.getText(), "0");
    EXPECT_EQ (h.sheet.rangeStartField.getText(), "25.0");
    EXPECT_EQ (h.sheet.rangeEndField.getText(), "100.0");
    // The 7-bit and Follow words take their state from the other mode words in this call, so it
    // has to come before they are read.
    h.sheet.syncModeWords();
    EXPECT_TRUE (h.sheet.sevenBitWord.getToggleState());
    EXPECT_FALSE (h.sheet.highResWord.getToggleState());
    EXPECT_TRUE (h.sheet.followWord.getToggleState());
    EXPECT_FALSE (h.sheet.mappingCaptionArea.isEmpty());

    // A float parameter offers no toggle mode and no Button row.
    EXPECT_FALSE (h.sheet.toggleWord.isEnabled());
    EXPECT_TRUE (h.sheet.buttonLabelArea.isEmpty());

    h.sheet.selectControl ("bypass");
    EXPECT_TRUE (h.sheet.toggleWord.isEnabled());
    EXPECT_FALSE (h.sheet.buttonLabelArea.isEmpty());

    h.sheet.selectControl ("output");
    EXPECT_FALSE (h.sheet.applyWord.isEnabled()) << "an unmapped control has no fields";
    EXPECT_TRUE (h.sheet.mappingCaptionArea.isEmpty());
}

TEST_F (ControllerSheetFields, ApplyStoresAReversedRange)
{
    // The fields hold percent and the mapping holds fractions: 50 becomes 0.5 and 12.5 becomes
    // 0.125. The start may lie above the end, and the two are stored in that order, not swapped.
    type ("7", "0", "50", "12.5");
    h.sheet.applyFields();

    const auto m = stored ("band0_gain");
    EXPECT_FLOAT_EQ (m.min, 0.5f);
    EXPECT_FLOAT_EQ (m.max, 0.125f);
    EXPECT_FALSE (m.toggle);
    EXPECT_EQ (h.sheet.applyMessage, "Mapping updated.");
    EXPECT_EQ (h.sheet.detailHint(), "Mapping updated.");
    EXPECT_EQ (h.sheet.rangeStartField.getText(), "50.0") << "refilled from the stored mapping";
    EXPECT_EQ (h.sheet.rangeEndField.getText(), "12.5");
}

TEST_F (ControllerSheetFields, TextThatIsNoNumberIsRefusedAndNothingStored)
{
    struct Case { const char *cc, *channel, *from, *to; };
    // Each case spoils one field and leaves the others usable. No start value here would parse to
    // 0.25, so finding 0.25 afterwards proves that nothing was written.
    const Case cases[] = { { "7", "0", "1.2.3", "100" }, { "7", "", "0", "100" }, { "7", "0", ".", "100" }, { "", "0", "0", "100" }, { "7", "0", "0", "" } };

    for (const auto& c : cases)
    {
        type (c.cc, c.channel, c.from, c.to);
        h.sheet.applyFields();
        EXPECT_EQ (h.sheet.applyMessage, "Enter a number in each field.") << c.cc << "/" << c.channel << "/" << c.from << "/" << c.to;
        EXPECT_FLOAT_EQ (stored ("band0_gain").min, 0.25f);
    }

    EXPECT_TRUE (ControllerSheet::isNumber ("12.5"));
    // Leading zeros and a trailing point pass; a sign or an exponent does not.
    EXPECT_TRUE (ControllerSheet::isNumber ("007"));
    EXPECT_TRUE (ControllerSheet::isNumber ("5."));
    EXPECT_FALSE (ControllerSheet::isNumber ("-5"));
    EXPECT_FALSE (ControllerSheet::isNumber ("1e3"));
}

TEST_F (ControllerSheetFields, TheFieldFiltersTakeDigitsOnlyUpToTheirLength)
{
    // insertTextAtCaret() runs the input filter, which setText() does not. Each field is emptied
    // first so that the result is made of the inserted text alone. Unwanted characters go first
    // and the length limit cuts the rest: "12a345" becomes 12345 and then 123, and the start field
    // keeps seven characters, the point included.
    h.sheet.ccField.setText ({}, false);
    h.sheet.ccField.insertTextAtCaret ("12a345");
    EXPECT_EQ (h.sheet.ccField.getText(), "123");
    h.sheet.channelField.setText ({}, false);
    h.sheet.channelField.insertTextAtCaret ("1.77");
    EXPECT_EQ (h.sheet.channelField.getText(), "17");
    h.sheet.rangeStartField.setText ({}, false);
    h.sheet.rangeStartField.insertTextAtCaret ("12.5x%678901");
    EXPECT_EQ (h.sheet.rangeStartField.getText(), "12.5678");
}

TEST_F (ControllerSheetFields, ARefusalNamesTheFieldAndStoresNothing)
{
    const auto controller = ControllerSheet::unusableControllerText;
    struct Case { const char *cc, *channel, *from, *to; bool highRes; juce::String startsWith; };
    // CC 6 and 38 are the two halves of MIDI Data Entry, and 120 starts the channel mode messages.
    // CC 32 fails because of the 14-bit flag, since a 14-bit pair is a CC from 0 to 31 and the one
    // 32 above it. Channel 17 is one past the last, and 100.1 is just over the end of the percent
    // range.
    const Case cases[] = {
        { "38", "0", "0", "100", false, controller },
        { "120", "0", "0", "100", false, controller },
        { "6", "0", "0", "100", false, controller },
        { "32", "0", "0", "100", true, controller },
        { "7", "17", "0", "100", false, "Not a usable channel." },
        { "7", "0", "0", "150", false, "Not a usable range." },
        { "7", "0", "100.1", "100", false, "Not a usable range." },
    };

    for (const auto& c : cases)
    {
        type (c.cc, c.channel, c.from, c.to);
        // Set on each pass, because a refusal does not refill the fields and the flag of the case
        // before would otherwise carry over.
        h.sheet.highResWord.setToggleState (c.highRes, juce::dontSendNotification);
        h.sheet.applyFields();
        EXPECT_TRUE (h.sheet.applyMessage.startsWith (c.startsWith)) << c.cc << "/" << c.channel << "/" << c.to << ": " << h.sheet.applyMessage;

        const auto m = stored ("band0_gain");
        EXPECT_EQ (m.cc, 7);
        EXPECT_EQ (m.channel, 0);
        EXPECT_FLOAT_EQ (m.min, 0.25f);
        EXPECT_FALSE (m.highResolution);
        EXPECT_EQ (h.sheet.ccField.getText(), c.cc) << "the fields keep what was typed";
    }

    // The dash is given as UTF-8 bytes. The literal is split after them because the digits of "31"
    // would otherwise be read as part of the hex escape.
    EXPECT_TRUE (controller.startsWith (juce::String::fromUTF8 ("Not a usable CC. 14-bit needs 0\xe2\x80\x93" "31;\n")));
}

TEST_F (ControllerSheetFields, FourteenBitOnCC31IsStored)
{
    // CC 31 is the highest that 14-bit mode takes; its second half is then CC 63.
    type ("31", "3", "0", "100");
    h.sheet.highResWord.setToggleState (true, juce::dontSendNotification);
    h.sheet.applyFields();

    const auto m = stored ("band0_gain");
    EXPECT_EQ (m.cc, 31);
    EXPECT_EQ (m.channel, 3);
    EXPECT_TRUE (m.highResolution);
    EXPECT_TRUE (h.sheet.highResWord.getToggleState());
}

TEST_F (ControllerSheetFields, ToggleModeDisablesTheRangeAndKeepsTheStoredRange)
{
    h.sheet.selectControl ("bypass");
    // Turned on first so that the click on Toggle has a 14-bit choice to clear.
    h.sheet.highResWord.setToggleState (true, juce::dontSendNotification);
    ASSERT_TRUE (click (h.sheet.toggleWord));

    EXPECT_TRUE (h.sheet.toggleWord.getToggleState());
    EXPECT_FALSE (h.sheet.highResWord.getToggleState()) << "a toggle mapping is always 7-bit";
    EXPECT_FALSE (h.sheet.highResWord.isEnabled());
    EXPECT_FALSE (h.sheet.rangeStartField.isEnabled());
    EXPECT_FALSE (h.sheet.rangeEndField.isEnabled());
    h.sheet.syncModeWords();
    EXPECT_FALSE (h.sheet.sevenBitWord.isEnabled());
    EXPECT_EQ (h.sheet.detailHint(), "Toggle switches Off/On once per press; range is unused.\n7-bit only. Release does not switch.");

    // In follow mode this text would be refused. That Apply succeeds shows the range fields are
    // not read in toggle mode, and the mapping keeps its 0 to 1.
    h.sheet.rangeStartField.setText ("garbage", false);
    h.sheet.rangeEndField.setText ("", false);
    h.sheet.applyFields();
    const auto m = stored ("bypass");
    EXPECT_TRUE (m.toggle);
    EXPECT_FLOAT_EQ (m.min, 0.0f);
    EXPECT_FLOAT_EQ (m.max, 1.0f);
    EXPECT_EQ (h.sheet.applyMessage, "Mapping updated.");

    // "Follow" switches toggle mode off again and gives the range back.
    ASSERT_TRUE (click (h.sheet.followWord));
    EXPECT_FALSE (h.sheet.toggleWord.getToggleState());
    EXPECT_TRUE (h.sheet.rangeStartField.isEnabled());
    EXPECT_TRUE (h.sheet.applyMessage.isEmpty());
}

TEST_F (ControllerSheetFields, SevenAndFourteenAreOnePairOfChoices)
{
    ASSERT_TRUE (click (h.sheet.highResWord));
    EXPECT_TRUE (h.sheet.highResWord.getToggleState());
    h.sheet.syncModeWords();
    EXPECT_FALSE (h.sheet.sevenBitWord.getToggleState());

    ASSERT_TRUE (click (h.sheet.sevenBitWord));
    // The click clears the 14-bit word at once, while the 7-bit word is compared after the sync
    // that derives it.
    EXPECT_FALSE (h.sheet.highResWord.getToggleState());
    h.sheet.syncModeWords();
    EXPECT_TRUE (h.sheet.sevenBitWord.getToggleState());
}

TEST_F (ControllerSheetFields, SavingAndClearingTheDefault)
{
    h.sheet.saveDefault();
    EXPECT_EQ (h.sheet.note, "Saved as the default for new instances.");
    EXPECT_EQ (h.processor.learn.status, "Default saved for new instances");
    EXPECT_TRUE (h.sheet.hasDefault);
    EXPECT_TRUE (h.sheet.clearDefaultWord.isVisible());

    auto settings = varlo4::ui::detail::SharedSettingsFile::getShared();
    const auto text = settings->getFile()->getValue ("controller.SheetTest.default");
    const auto xml = juce::parseXML (text);
    // parseXML() gives null for text that is no XML, so the test stops here before the pointer is
    // used. The two mappings expected below are those from SetUp().
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (kestrin::midi::MidiLearn::readMappings (juce::ValueTree::fromXml (*xml)).size(), 2u);

    h.sheet.clearDefault();
    EXPECT_EQ (h.sheet.note, "New instances start with nothing mapped.");
    EXPECT_EQ (h.processor.learn.status, "Default cleared");
    EXPECT_FALSE (h.sheet.hasDefault);
    EXPECT_FALSE (h.sheet.clearDefaultWord.isVisible());
    EXPECT_EQ (h.processor.learn.getMappings().size(), 2u) << "this session keeps its mappings";
}

TEST_F (ControllerSheetFields, MappingChangesFromElsewhereReselectAndRefill)
{
    auto m = miditest::makeMapping ("band0_gain", 11, 4);
    h.processor.learn.setMapping (m);
    // Nothing tells the sheet about the new mapping directly; the tick is where it notices the
    // change and refills the fields.
    h.tick();

    EXPECT_EQ (h.sheet.selectedId, "band0_gain");
    EXPECT_EQ (h.sheet.ccField.getText(), "11");
    EXPECT_EQ (h.sheet.channelField.getText(), "4");
}
