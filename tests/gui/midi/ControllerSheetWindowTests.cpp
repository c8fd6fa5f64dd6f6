// The controller sheet over the product's editor in a real window: pointer and key events through the
// window peer, focus, text typed elsewhere, and learning a controller from the fake MIDI input up to the
// saved state.
#include "editor/RavekAudioProcessorEditor.h"
#include "midi/ControllerSheetTestSupport.h"
#include "processor/RavekAudioProcessor.h"
#include "support/WindowFocus.h"

#include <gtest/gtest.h>

namespace
{
using kestrin::midi::ControllerSheet;
using sheettest::pumpUntil;

// Runs the message loop for the full time even when nothing is pending. It suits checks that
// something does not happen; a state that will come is better awaited with pumpUntil, which ends
// on its condition.
void pumpFor (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// Each test gets its own processor, fake inputs and real editor window. Places given to move and
// press are in the editor's coordinates, which are also its peer's because the editor is the
// top-level component.
struct SheetWindow : ::testing::Test
{
    void SetUp() override
    {
        // The test keeps this pointer beside the backend's, so it can add and remove inputs later
        // and reach the callback through which MIDI is fed in. The backend is set before the
        // editor exists, so the sheet starts with the fake inputs.
        devices = std::make_shared<miditest::FakeDevices>();
        devices->add ("Fake Keys", "fake-1");
        processor.midiLearn.setInputBackend (std::make_unique<miditest::FakeBackend> (devices));

        // createEditor hands over a raw pointer to the base type, which the unique_ptr now owns;
        // another editor type would give null and stop at the assertion.
        editor.reset (dynamic_cast<RavekAudioProcessorEditor*> (processor.createEditor()));
        ASSERT_NE (editor, nullptr);
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_TRUE (pumpUntil ([this] { return editor->getPeer() != nullptr && editor->isShowing(); }));
        // The window's focus-in hands the focus to the editor when it is handled; a late one would take it
        // from the sheet.
        ASSERT_TRUE (sarex::test::grabWindowFocus (*editor->getPeer()));
        editor->grabKeyboardFocus();
        ASSERT_TRUE (editor->hasKeyboardFocus (true));
    }

    // GoogleTest calls this even after a failed assertion in SetUp, so the editor may still be
    // null here.
    void TearDown() override
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
        // The editor goes before the processor it was created from. The modifier state is a static
        // of JUCE, so it is cleared lest a button left down reach the next test.
        editor.reset();
        juce::ModifierKeys::currentModifiers = {};
    }

    // Shows the sheet through the editor, then gives posted focus and layout work 20 ms to run
    // before the caller looks at the result.
    ControllerSheet& open()
    {
        editor->showControllerSheet();
        auto* sheet = editor->getControllerSheet();
        EXPECT_NE (sheet, nullptr);
        pumpFor (20);
        return *sheet;
    }

    /** The pointer moves to the place, rests, and presses there once (as xdotool was seen to need). */
    void move (juce::Point<int> at)
    {
        // Hover checks ask the X server where the pointer is, so the pointer itself goes there too.
        juce::Desktop::setMousePosition (editor->localPointToGlobal (at));
        // Every mouse event is stamped 20 ms after the one before, whatever the real time. A whole
        // press therefore takes 60 ms of this clock: 20 for the move, 20 for the button down and
        // 20 for its release.
        clock += 20;
        editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), {},
                                             juce::MouseInputSource::defaultPressure,
                                             juce::MouseInputSource::defaultOrientation, clock);
        pumpFor (10);
    }

    void press (juce::Point<int> at)
    {
        move (at);
        // JUCE tells down from up by the modifiers alone: the first event carries the left button,
        // the second none, which is the release at the same place.
        for (const auto mods : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
        {
            clock += 20;
            editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods,
                                                 juce::MouseInputSource::defaultPressure,
                                                 juce::MouseInputSource::defaultOrientation, clock);
        }
        pumpFor (10);
    }

    // Maps the component's own bounds through all its parents into the editor's coordinates, the
    // ones press and move expect.
    juce::Point<int> centreOf (juce::Component& c) const
    {
        return editor->getLocalArea (&c, c.getLocalBounds()).getCentre();
    }

    // Enters at the peer, so the key goes to the focused component first and then up through its
    // parents, as a real one does.
    void key (const juce::KeyPress& k)
    {
        editor->getPeer()->handleKeyPress (k);
        pumpFor (10);
    }

    // Saves through getStateInformation and turns the binary chunk back into XML text. A chunk
    // that does not parse gives an empty string, so the contains checks fail rather than crash.
    juce::String controllerXml()
    {
        juce::MemoryBlock chunk;
        processor.getStateInformation (chunk);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        return xml != nullptr ? xml->toString() : juce::String();
    }

    // Declared before the editor so that it is also destroyed after it, since members go in
    // reverse order.
    RavekAudioProcessor processor;
    std::shared_ptr<miditest::FakeDevices> devices;
    std::unique_ptr<RavekAudioProcessorEditor> editor;
    juce::int64 clock = juce::Time::currentTimeMillis();
};
} // namespace

TEST_F (SheetWindow, APressOnTheBackdropClosesAndOnThePanelDoesNot)
{
    auto& sheet = open();
    ASSERT_TRUE (sheet.isVisible());
    ASSERT_TRUE (sheet.hasKeyboardFocus (true));
    const auto panel = sheet.panelArea;

    // Both places lie just inside the panel, 4 pixels from its top-left corner and 4 above its
    // bottom edge, so a panel area taken too small would close the sheet here.
    press ({ panel.getX() + 4, panel.getY() + 4 });
    press ({ panel.getX() + 30, panel.getBottom() - 4 });
    EXPECT_TRUE (sheet.isVisible());

    press ({ panel.getX() - 10, panel.getY() + 40 });
    EXPECT_FALSE (sheet.isVisible());
    // With false only the editor itself counts; with true, as for the sheet above, a focused child
    // would do as well.
    EXPECT_TRUE (editor->hasKeyboardFocus (false)) << "focus goes back to the editor";
}

TEST_F (SheetWindow, TabMovesInsideEscapeClosesOtherKeysStay)
{
    auto& sheet = open();
    key (juce::KeyPress (juce::KeyPress::tabKey));
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    ASSERT_NE (focused, nullptr);
    EXPECT_NE (focused, &sheet);
    EXPECT_TRUE (sheet.isParentOf (focused));

    // Tab from a child passes on and stays inside the sheet.
    for (int i = 0; i < 12; ++i)
    {
        key (juce::KeyPress (juce::KeyPress::tabKey));
        auto* next = juce::Component::getCurrentlyFocusedComponent();
        ASSERT_NE (next, nullptr);
        EXPECT_TRUE (sheet.isParentOf (next)) << i;
    }

    // A plain letter that is no shortcut must neither close the sheet nor push the focus out of
    // it.
    key (juce::KeyPress ('b', {}, 'b'));
    EXPECT_TRUE (sheet.isVisible());
    EXPECT_TRUE (sheet.hasKeyboardFocus (true));

    key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (sheet.isVisible());

    // Escape inside a text box closes too.
    open();
    sheet.findBox.grabKeyboardFocus();
    ASSERT_TRUE (sheet.findBox.hasKeyboardFocus (false));
    key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (sheet.isVisible());
}

TEST_F (SheetWindow, FocusReturningToTheEditorBeneathComesBackToTheSheet)
{
    // As after "Learn controller": the menu closes and the window hands the focus back to the control
    // that had it, under the sheet.
    auto& sheet = open();
    editor->grabKeyboardFocus();
    // The focus may come back only after some messages, so it is polled. The closed case below has
    // no event to wait for and gets a fixed 50 ms in which a wrong return would show.
    EXPECT_TRUE (pumpUntil ([&] { return sheet.hasKeyboardFocus (true); }));

    key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (sheet.isVisible());
    editor->grabKeyboardFocus();
    pumpFor (50);
    EXPECT_TRUE (editor->hasKeyboardFocus (false)) << "a closed sheet leaves the focus alone";
}

TEST_F (SheetWindow, AFocusedWordIsUnderlinedInTheMutedColour)
{
    auto& sheet = open();
    sheet.closeWord.grabKeyboardFocus();
    ASSERT_TRUE (sheet.closeWord.hasKeyboardFocus (false));

    // The snapshot draws this word alone, so nothing beside or beneath it can add muted pixels.
    const auto image = sheet.closeWord.createComponentSnapshot (sheet.closeWord.getLocalBounds());
    int muted = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            muted += image.getPixelAt (x, y) == sheet.theme.mutedText ? 1 : 0;
    EXPECT_GE (muted, 2 * 10) << "a 2-pixel line at least 10 pixels long";
}

TEST_F (SheetWindow, OpeningDiscardsAValueTypedButNotConfirmed)
{
    juce::Label field ("field", "1.00");
    // With these defaults a JUCE label commits its text when it loses the focus. Merely moving the
    // focus to the sheet would thus leave "9.99" and one change, so the edit has to be discarded
    // first.
    field.setEditable (true);
    int changes = 0;
    field.onTextChange = [&changes] { ++changes; };
    field.setBounds (20, 60, 120, 24);
    editor->addAndMakeVisible (field);

    field.showEditor();
    ASSERT_NE (field.getCurrentTextEditor(), nullptr);
    field.getCurrentTextEditor()->setText ("9.99", false);
    ASSERT_TRUE (field.getCurrentTextEditor()->hasKeyboardFocus (false));

    auto& sheet = open();
    // The extra time lets a late focus callback arrive, which could still commit the typed value.
    pumpFor (100);
    EXPECT_TRUE (sheet.hasKeyboardFocus (true));
    EXPECT_FALSE (field.isBeingEdited());
    EXPECT_EQ (field.getText(), "1.00");
    EXPECT_EQ (changes, 0);
    editor->removeChildComponent (&field);
}

TEST_F (SheetWindow, RescanKeepsTheWordAndItsFocusOfAnInputThatStays)
{
    auto& sheet = open();
    // "Off" stands at index 0 and the inputs follow, so one fake device makes two words.
    ASSERT_EQ (sheet.deviceWords.size(), 2u);
    auto* keys = sheet.deviceWords[1].get();
    keys->grabKeyboardFocus();
    ASSERT_TRUE (keys->hasKeyboardFocus (false));

    devices->add ("Fake Pads", "fake-2");
    sheet.rescanClicked();
    ASSERT_EQ (sheet.deviceWords.size(), 3u);
    // The same pointer shows that the word was kept, not rebuilt with equal text; a new component
    // would have lost the focus.
    EXPECT_EQ (sheet.deviceWords[1].get(), keys);
    EXPECT_TRUE (keys->hasKeyboardFocus (false));

    // The focused input goes away: the focus moves to "Off".
    devices->remove ("fake-1");
    sheet.rescanClicked();
    // Three words less the removed one leave "Off" and "Fake Pads". The pointer in keys must not
    // be used from here on.
    ASSERT_EQ (sheet.deviceWords.size(), 2u);
    EXPECT_TRUE (sheet.deviceWords[0]->hasKeyboardFocus (false));
}

TEST_F (SheetWindow, LearnControllerOnAControlOpensTheSheetAndSelectsIt)
{
    editor->openControllerSheet ("band0_q");
    auto* sheet = editor->getControllerSheet();
    ASSERT_NE (sheet, nullptr);
    EXPECT_TRUE (sheet->isVisible());
    EXPECT_EQ (processor.midiLearn.learnTarget, "band0_q");
    // The selection is polled because it may follow the learn target by some messages; the sheet's
    // own copy of the target is compared only after that.
    ASSERT_TRUE (pumpUntil ([sheet] { return sheet->selectedId == "band0_q"; }));
    EXPECT_EQ (sheet->syncedLearnTarget, "band0_q");
}

TEST_F (SheetWindow, LearnABindingFromTheDeviceAndFindItInTheSavedState)
{
    auto& sheet = open();

    // The Input section: choose the fake device with the pointer.
    ASSERT_EQ (sheet.deviceWords.size(), 2u);
    press (centreOf (*sheet.deviceWords[1]));
    ASSERT_TRUE (pumpUntil ([&] { return sheet.chosenDevice == "fake-1"; }));
    ASSERT_NE (devices->callback, nullptr) << "the engine opened the input";

    // Find "Band 1 Gain" by typing, then "Learn" on its row: the word shows while the pointer is over it.
    press (centreOf (sheet.findBox));
    ASSERT_TRUE (sheet.findBox.hasKeyboardFocus (false));
    // Each letter goes in as its own key press, so the search runs through the focused box as
    // typing does. Lower case must find "Band 1 Gain" too.
    for (const auto c : juce::String ("band 1 gain"))
        key (juce::KeyPress ((int) c, {}, c));
    ASSERT_EQ (sheet.findBox.getText(), "band 1 gain");
    ASSERT_TRUE (pumpUntil ([&] { return sheet.rows.size() == 1; })) << sheet.rows.size();
    EXPECT_EQ (sheet.rows.front().name, "Band 1 Gain");
    EXPECT_EQ (sheet.rows.front().parameterId, "band0_gain");
    const int index = 0;

    // The list returns null for a row that has no component on screen, which the assertion below
    // catches.
    auto* row = dynamic_cast<ControllerSheet::Row*> (sheet.list.getComponentForRowNumber (index));
    ASSERT_NE (row, nullptr);
    // The hover must come first: a hidden "Learn" word could not take the press.
    move (centreOf (*row));
    ASSERT_TRUE (row->learnWord.isVisible());
    press (centreOf (row->learnWord));
    ASSERT_EQ (processor.midiLearn.learnTarget, "band0_gain");

    // CC 7 on channel 1 from the device's thread side of the callback.
    devices->callback->handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 7, 100));
    // The rows can be rebuilt while messages run, so every poll checks that one exists before
    // front() is called, and that it is still the same parameter.
    ASSERT_TRUE (pumpUntil ([&] {
        return index < (int) sheet.rows.size() && sheet.rows.front().parameterId == "band0_gain" && sheet.rows.front().hasMapping;
    }));
    EXPECT_EQ (sheet.rows.front().mapping.cc, 7);
    EXPECT_EQ (sheet.rows.front().mapping.channel, 1);
    // A finished binding ends learning, so the sheet's copy of the target has to be empty again.
    EXPECT_TRUE (sheet.syncedLearnTarget.isEmpty());
    EXPECT_TRUE (sheet.syncedStatus.startsWith ("Bound")) << sheet.syncedStatus;
    pumpFor (150);
    EXPECT_TRUE (sheettest::saveSnapshot (*editor, "controller-sheet-learned").existsAsFile());

    press (centreOf (sheet.closeWord));
    EXPECT_FALSE (sheet.isVisible());

    open();
    // The sheet is opened a second time to show that the mapping outlasts closing it, before the
    // saved state is examined.
    ASSERT_FALSE (sheet.rows.empty());
    EXPECT_EQ (sheet.rows.front().parameterId, "band0_gain");
    EXPECT_TRUE (sheet.rows.front().hasMapping);

    const auto xml = controllerXml();
    EXPECT_TRUE (xml.contains ("parameter=\"band0_gain\"")) << xml.substring (0, 200);
    EXPECT_TRUE (xml.contains ("cc=\"7\""));
    EXPECT_TRUE (xml.contains ("device=\"fake-1\""));
}
