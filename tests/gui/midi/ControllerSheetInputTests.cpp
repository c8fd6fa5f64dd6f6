// The controller sheet's MIDI input choice and window sizes, on the fake device backend.
#include "midi/ControllerSheetTestSupport.h"

#include <gtest/gtest.h>

using namespace sheettest;

namespace
{
// Checks how the sheet offers MIDI inputs and window sizes, with a fake device list in place of
// real hardware. The input tests add or remove devices on the fake, then open, click or rescan,
// and compare the sheet's words with the state tree and the devices opened. This helper returns
// the words' texts in the order shown, where "Off" comes first and the inputs follow. The size
// tests use an editor whose base is 1200 x 720 and check which percentages are offered, which one
// is lit and how the words wrap.
juce::StringArray deviceNames (const ControllerSheet& sheet)
{
    juce::StringArray names;
    for (const auto& w : sheet.deviceWords)
        names.add (w->getButtonText());
    return names;
}
} // namespace

TEST (ControllerSheetInput, WithoutInputsOnlyOffShowsAndSaysSo)
{
    Harness h;
    h.open();

    EXPECT_EQ (deviceNames (h.sheet), juce::StringArray ({ "Off" }));
    EXPECT_TRUE (h.sheet.deviceWords.front()->getToggleState());
    // Each word carries its device identifier as a property; the empty one stands for no input.
    EXPECT_EQ (h.sheet.deviceWords.front()->getProperties()["kestrin.controller.device"].toString(), "");
    EXPECT_GT (h.sheet.noDeviceArea.getHeight(), 0) << "No MIDI device connected.";
}

TEST (ControllerSheetInput, ChoosingAnInputWritesTheLiveTreeAndOpensIt)
{
    Harness h;
    h.processor.devices->add ("Keys", "k-1");
    h.processor.devices->add ("Pads", "p-1");
    h.open();
    ASSERT_EQ (deviceNames (h.sheet), juce::StringArray ({ "Off", "Keys", "Pads" }));
    EXPECT_EQ (h.sheet.noDeviceArea.getHeight(), 0);

    // Index 0 is "Off", so index 2 is the second device added. The tree and the open device are
    // checked straight after the click, while the sheet's own chosenDevice is given time on the
    // message loop to follow.
    ASSERT_TRUE (click (*h.sheet.deviceWords[2]));
    EXPECT_EQ (h.controllerDevice(), "p-1");
    EXPECT_EQ (h.processor.devices->opened, juce::StringArray ({ "p-1" }));
    ASSERT_TRUE (pumpUntil ([&h] { return h.sheet.chosenDevice == "p-1"; }));
    EXPECT_TRUE (h.sheet.deviceWords[2]->getToggleState());
    EXPECT_FALSE (h.sheet.deviceWords[0]->getToggleState());
    EXPECT_EQ (h.sheet.syncedStatus, h.processor.learn.status);

    const auto status = h.processor.learn.status;
    ASSERT_TRUE (click (*h.sheet.deviceWords[0]));
    EXPECT_EQ (h.controllerDevice(), "");
    // A property that is missing also reads as an empty string, so this check tells a stored "Off"
    // from no choice at all.
    EXPECT_TRUE (h.processor.apvts.state.getChildWithName ("Controller").hasProperty ("device"));
    EXPECT_EQ (h.processor.learn.status, status) << "Off leaves the status";
    ASSERT_TRUE (pumpUntil ([&h] { return h.sheet.chosenDevice.isEmpty(); }));
    EXPECT_TRUE (h.sheet.deviceWords[0]->getToggleState());
}

TEST (ControllerSheetInput, ChoosingKeepsTheMappingsAndReplacesAnInvalidTree)
{
    Harness h;
    h.processor.devices->add ("Keys", "k-1");
    h.processor.learn.setMapping (miditest::makeMapping ("output", 7));
    h.open();
    h.sheet.chooseDevice ("k-1");
    EXPECT_EQ (h.processor.learn.getMappings().size(), 1u);

    {
        // The tree is a handle to shared data, so setting the property changes the live state. The
        // block ends before chooseDevice() runs so that the lock is free again by then.
        const juce::ScopedLock sl (h.processor.stateLock);
        auto tree = h.processor.apvts.state.getChildWithName ("Controller");
        tree.setProperty ("version", 2, nullptr);
    }
    h.sheet.chooseDevice ("k-1");
    // Fetched anew, since the choice above puts a fresh tree in place of the one with version 2.
    // The mapping went with the old tree.
    const auto tree = h.processor.apvts.state.getChildWithName ("Controller");
    EXPECT_EQ ((int) tree.getProperty ("version"), 1);
    EXPECT_EQ (tree.getNumChildren(), 0) << "a fresh tree holds only the version and the device";
    EXPECT_EQ (h.controllerDevice(), "k-1");
}

TEST (ControllerSheetInput, RescanAddsNewInputsAndKeepsTheWordsOfThoseThatStay)
{
    Harness h;
    h.processor.devices->add ("Keys", "k-1");
    h.open();
    // Plain pointers, kept to compare identity after the first rescan. They are not used once the
    // device is removed, as its word may be gone by then.
    auto* keys = h.sheet.deviceWords[1].get();
    auto* off = h.sheet.deviceWords[0].get();

    h.processor.devices->add ("Pads", "p-1");
    // The name changes while the identifier stays "k-1", so keeping the word shows that inputs are
    // matched by identifier and not by name.
    h.processor.devices->listed.getReference (0).name = "Keys (renamed)";
    h.sheet.rescanClicked();

    ASSERT_EQ (deviceNames (h.sheet), juce::StringArray ({ "Off", "Keys (renamed)", "Pads" }));
    EXPECT_EQ (h.sheet.deviceWords[0].get(), off);
    EXPECT_EQ (h.sheet.deviceWords[1].get(), keys) << "the input that stays keeps its word";

    h.processor.devices->remove ("k-1");
    h.sheet.rescanClicked();
    EXPECT_EQ (deviceNames (h.sheet), juce::StringArray ({ "Off", "Pads" }));
}

TEST (ControllerSheetInput, TheDeviceListScrollsWhenItHasMoreWordsThanRows)
{
    Harness h (standardSpecs(), productScales());
    for (int i = 0; i < 3; ++i)
        h.processor.devices->add ("Input " + juce::String (i), "i-" + juce::String (i));
    h.editor.setSize (760, 420);
    h.open();
    ASSERT_FALSE (h.sheet.wide);

    // Three inputs and "Off" make four words, but this call allows two rows. The viewport is then
    // 2 x 28 = 56 pixels high, while the row inside it needs 4 x 28 = 112 and scrolls.
    h.sheet.layoutInputSection (0, 0, 300, 2);
    EXPECT_EQ (h.sheet.deviceViewport.getHeight(), 2 * 28);
    h.sheet.resized();
    EXPECT_EQ (h.sheet.deviceRow.getHeight(), 4 * 28);
}

TEST (ControllerSheetSizes, SixSizesForTheBaseAndTheirWords)
{
    Harness h { standardSpecs(), {}, Harness::Place::offScreen };
    h.open();

    ASSERT_EQ (h.sheet.sizeWords.size(), 6u);
    const int expected[] = { 75, 100, 125, 135, 150, 160 };
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ (h.sheet.sizeWords[i].first, expected[i]);
        EXPECT_EQ (h.sheet.sizeWords[i].second->getButtonText(), juce::String (expected[i]) + "%");
        // The caption holds the bare number, because a single % sign is placed separately after
        // the first row.
        EXPECT_EQ (h.sheet.sizeWords[i].second->caption, juce::String (expected[i]));
    }

    // 1200 x 720 is 100 %: that word is on.
    EXPECT_TRUE (h.sheet.sizeWords[1].second->getToggleState());
    // 1210 / 1200 is about 100.8 %, which matches no offered size, so no word may stay lit.
    h.editor.setSize (1210, 720);
    h.sheet.refreshWindowSizeNote();
    for (const auto& entry : h.sheet.sizeWords)
        EXPECT_FALSE (entry.second->getToggleState()) << entry.first;
}

TEST (ControllerSheetSizes, LimitsThatWouldChangeASizeHideIt)
{
    Harness h { standardSpecs(), {}, Harness::Place::offScreen };
    // Set before opening, so that the words are built with these limits in place. At 150 % the
    // editor is 1800 x 1080, which still fits under 1900 x 1100.
    h.editor.setResizeLimits (1000, 600, 1900, 1100);
    h.open();

    // 75 % (900 x 540) is under the minimum, 160 % (1920 x 1152) over the maximum.
    std::vector<int> offered;
    for (const auto& entry : h.sheet.sizeWords)
        offered.push_back (entry.first);
    EXPECT_EQ (offered, (std::vector<int> { 100, 125, 135, 150 }));
}

TEST (ControllerSheetSizes, ChoosingASizeResizesTheEditor)
{
    Harness h { standardSpecs(), {}, Harness::Place::offScreen };
    h.open();
    // 1200 x 1.25 = 1500 and 720 x 1.25 = 900. The word for 125 is at index 2.
    h.sheet.chooseWindowSize (125);
    EXPECT_EQ (h.editor.getWidth(), 1500);
    EXPECT_EQ (h.editor.getHeight(), 900);
    EXPECT_EQ (h.sheet.getBounds(), h.editor.getLocalBounds()) << "the sheet keeps covering the editor";
    EXPECT_TRUE (h.sheet.sizeWords[2].second->getToggleState());
    EXPECT_TRUE (h.sheet.sizeNote.isEmpty());

    // The status is set by hand and the timer callback called directly, so the copy is tested
    // without waiting for a real tick.
    h.editor.size.setStatus (varlo4::ui::EditorSize::fittedText);
    h.sheet.timerCallback();
    EXPECT_EQ (h.sheet.sizeNote, varlo4::ui::EditorSize::fittedText) << "the keeper's note is copied each tick";
}

TEST (ControllerSheetSizes, SixWordsInANarrowColumnWrapIntoTwoRowsOfThree)
{
    Harness h { standardSpecs(), {}, Harness::Place::offScreen };
    h.open();
    EXPECT_EQ (h.sheet.windowSizeRows (1000), 1);
    EXPECT_EQ (h.sheet.windowSizeRows (120), 2);

    h.sheet.layoutWindowSizeSection (0, 0, 120);
    const auto& words = h.sheet.sizeWords;
    EXPECT_EQ (words[0].second->getY(), words[2].second->getY());
    EXPECT_GT (words[3].second->getY(), words[2].second->getY());
    EXPECT_EQ (words[3].second->getY(), words[5].second->getY());
    // The sign sits 6 pixels after the third word, which ends the first row, and not after the
    // last word.
    EXPECT_EQ (h.sheet.percentArea.getX(), words[2].second->getRight() + 6) << "the % follows the first row";
}
