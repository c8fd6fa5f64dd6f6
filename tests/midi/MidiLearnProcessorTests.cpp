// MIDI learn inside the product's processor: the default mapping for new instances, and mappings
// across preset loads, A/B switches and the state chunk.
#include "support/ProcessorFixture.h"

#include "kit/FeelSlider.h"
#include "kit/ProcessFileLock.h"
#include "kit/SharedSettingsFile.h"

using kestrin::midi::MidiLearn;
using sarex::test::makeProcessor;
using varlo4::ui::detail::SharedSettingsFile;

namespace
{
// Leaves the other fields at their defaults, so a test wanting a toggle sets it afterwards. A
// mapping with channel 0 also answers to messages on channel 1, which the state test relies on.
MidiLearn::Mapping mapping (const juce::String& parameter, int cc, int channel = 0)
{
    MidiLearn::Mapping m;
    m.parameter = parameter;
    m.cc = cc;
    m.channel = channel;
    return m;
}

// Calls the pump's timer callback directly, so no message loop has to run and each step happens
// when the test asks for it.
void tick (RavekAudioProcessor& p)
{
    p.midiLearn.getPump()->timerCallback();
}

// Feeds the engine's input callback without any device being open. The message is only taken in
// here; the parameter changes on a later tick().
void send (RavekAudioProcessor& p, int channel, int cc, int value)
{
    p.midiLearn.deviceInput.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (channel, cc, value));
}

// Gives a handle to the live tree, not a copy, and an invalid one when there is none. The lock
// covers the lookup only, so a caller that wants to edit takes a copy first.
juce::ValueTree controllerOf (RavekAudioProcessor& p)
{
    const juce::ScopedLock sl (p.stateLock);
    return p.apvts.state.getChildWithName ("Controller");
}

/** Saves a default as the controller sheet does: the tree's XML in JUCE's default text format. */
bool saveDefault (const juce::ValueTree& tree)
{
    // The settings are shared and the value outlives the test that wrote it, so tests that depend
    // on the default set or clear it first.
    return SharedSettingsFile::getShared()->setValue ("controller.Ravek.default", tree.createXml()->toString());
}

juce::MemoryBlock chunkOf (RavekAudioProcessor& p)
{
    juce::MemoryBlock chunk;
    p.getStateInformation (chunk);
    return chunk;
}
} // namespace

TEST (MidiLearnDefault, SavedMappingsReachAFreshProcessorAfterItsFirstTick)
{
    auto settings = SharedSettingsFile::getShared();
    auto saved = MidiLearn::toValueTree ({ mapping ("band0_gain", 7), mapping ("output", 8, 2) });
    saved.setProperty ("device", "20-0", nullptr); // edited in by hand: never applied
    ASSERT_TRUE (saveDefault (saved));

    auto p = makeProcessor();
    EXPECT_TRUE (p->midiLearn.hasSavedDefault());
    EXPECT_FALSE (controllerOf (*p).isValid()) << "not before the first tick";

    tick (*p);
    const auto tree = controllerOf (*p);
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (2, tree.getNumChildren());
    EXPECT_FALSE (tree.hasProperty ("device"));
    EXPECT_EQ (2u, p->midiLearn.bindings.size());

    // Output is bound to CC 8 on channel 2, so the message has to match both. It shows that the
    // default is in force and not merely written to the state.
    send (*p, 2, 8, 127);
    tick (*p);
    EXPECT_FLOAT_EQ (1.0f, p->apvts.getParameter ("output")->getValue());

    ASSERT_TRUE (settings->setValue (p->midiLearn.defaultSettingsKey(), ""));
    EXPECT_FALSE (p->midiLearn.hasSavedDefault()) << "cleared";
    // A new instance is needed to see the effect, since the first one already took its default.
    auto next = makeProcessor();
    tick (*next);
    EXPECT_FALSE (controllerOf (*next).isValid());
}

TEST (MidiLearnDefault, ARestoredStateGetsNoDefault)
{
    // A usable default is saved first, so the missing tree below can only come from the restore. A
    // restored session without mappings must stay without them, even though the first tick comes
    // after the restore.
    ASSERT_TRUE (saveDefault (MidiLearn::toValueTree ({ mapping ("band0_gain", 7) })));

    auto source = makeProcessor(); // never ticked: its state has no "Controller" child
    const auto chunk = chunkOf (*source);

    auto restored = makeProcessor();
    restored->setStateInformation (chunk.getData(), (int) chunk.getSize());
    tick (*restored);
    EXPECT_FALSE (controllerOf (*restored).isValid());
    EXPECT_TRUE (restored->midiLearn.bindings.empty());
}

TEST (MidiLearnDefault, UnusableDefaultsWriteNothing)
{
    // A toggle does not apply to a frequency, so together with the unknown parameter it leaves a
    // tree with no usable mapping at all.
    auto toggleOnFrequency = mapping ("band0_freq", 9);
    toggleOnFrequency.toggle = true;

    struct Case { const char* what; juce::String text; };
    // The last number is 4294967296 + 7: cut to 32 bits it would become 7, a valid controller, so
    // it has to be refused before any narrowing.
    const Case cases[] = {
        { "only unknown or inapplicable parameters", MidiLearn::toValueTree ({ mapping ("nothere", 7), toggleOnFrequency }).createXml()->toString() },
        { "not XML", "Controller version=1" },
        { "another version", "<Controller version=\"2\"><Mapping parameter=\"output\" cc=\"7\"/></Controller>" },
        { "a wrapped controller number", "<Controller version=\"1\"><Mapping parameter=\"output\" cc=\"4294967303\"/></Controller>" },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (SharedSettingsFile::getShared()->setValue ("controller.Ravek.default", c.text)) << c.what;

        auto p = makeProcessor();
        tick (*p);
        EXPECT_FALSE (controllerOf (*p).isValid()) << c.what;

        // The saved chunk is searched too, so not even an empty tree may be left behind. The text
        // begins after eight bytes, the magic number and length that JUCE writes ahead of the XML.
        const auto chunk = chunkOf (*p);
        EXPECT_FALSE (juce::String::fromUTF8 ((const char*) chunk.getData() + 8, (int) chunk.getSize() - 8).contains ("Controller")) << c.what;
    }
}

TEST (MidiLearnDefault, ADefaultThatIsNotWellFormedXmlAppliesNothing)
{
    // Each put straight into the file on disk, as a hand edit would: JUCE's settings writer parses each
    // value itself (and asserts in debug builds on the first, and hangs on the second).
    const juce::String texts[] = {
        // JUCE's parser takes a name beginning with a digit, which XML does not allow.
        "<Controller version=\"1\"><Mapping 1x=\"\" parameter=\"output\" cc=\"7\"/></Controller>",
        // JUCE's parser never gets past an instruction followed by text.
        "<Controller version=\"1\"><Mapping parameter=\"output\" cc=\"7\"/><?p?>b</Controller>",
        // ValueTree::fromXml allocates the size before the dot.
        "<Controller version=\"1\" base64:x=\"-1.A\"><Mapping parameter=\"output\" cc=\"7\"/></Controller>",
    };

    auto settings = SharedSettingsFile::getShared();

    for (const auto& text : texts)
    {
        // An ordinary text goes through the normal writer first, so the file holds an entry whose
        // value can then be replaced on disk.
        ASSERT_TRUE (settings->setValue ("controller.Ravek.default", "placeholder"));

        const auto path = settings->getFile()->getFile();
        auto xml = juce::parseXML (path);
        ASSERT_NE (nullptr, xml);
        // JUCE's properties file keeps each value in an element with a "name" and a "val"
        // attribute. Writing the document escapes the text, so the file itself stays well-formed
        // whatever the value holds.
        auto* value = xml->getChildByAttribute ("name", "controller.Ravek.default");
        ASSERT_NE (nullptr, value);
        value->setAttribute ("val", text);
        ASSERT_TRUE (xml->writeTo (path));

        auto p = makeProcessor();
        tick (*p);
        // Shows that the processor reloaded the file. Had it used the value still in memory, the
        // checks below would pass without the difficult text ever being looked at.
        EXPECT_EQ (text, settings->getFile()->getValue ("controller.Ravek.default")) << "the text was read";
        EXPECT_FALSE (controllerOf (*p).isValid()) << text;
        EXPECT_TRUE (p->midiLearn.bindings.empty()) << text;
    }
}

TEST (MidiLearnDefault, ABusySettingsLockHoldsTheMessageThreadForItsFullWaitOnlyOnce)
{
    auto settings = SharedSettingsFile::getShared();
    ASSERT_TRUE (saveDefault (MidiLearn::toValueTree ({ mapping ("output", 7) })));

    // Takes the lock the settings use, under the same name and without waiting, to act as another
    // process that is busy with the file.
    varlo4::ui::detail::ProcessFileLock otherProcess (settings->getLockName());
    ASSERT_TRUE (otherProcess.enter (0));
    EXPECT_EQ (SharedSettingsFile::processLockTimeoutMs, MidiLearn::defaultReloadWaitMs());

    auto first = makeProcessor();
    tick (*first);
    EXPECT_TRUE (controllerOf (*first).isValid()) << "read from what the file held when last read";
    // The wait belongs to the class and not to one instance: the first processor's failed attempt
    // brings it down to 0 for those that follow, so many instances do not add up their waits.
    EXPECT_EQ (0, MidiLearn::defaultReloadWaitMs()) << "later instances try the lock once";

    auto second = makeProcessor();
    tick (*second);
    EXPECT_TRUE (controllerOf (*second).isValid());

    otherProcess.exit();
    // Two mappings in place of one tell a fresh read from the text remembered earlier. The wait is
    // still 0, but a free lock needs no waiting.
    ASSERT_TRUE (saveDefault (MidiLearn::toValueTree ({ mapping ("output", 7), mapping ("band0_gain", 8) })));
    auto third = makeProcessor();
    tick (*third);
    EXPECT_EQ (2, controllerOf (*third).getNumChildren()) << "a free lock is still taken at the first try";
}

TEST (MidiLearnDefault, LearningAppliesADueDefaultFirst)
{
    ASSERT_TRUE (saveDefault (MidiLearn::toValueTree ({ mapping ("output", 7) })));
    auto p = makeProcessor();
    // No tick comes first, so beginLearn() itself has to apply the default. The one binding is
    // that of output; band0_gain is only being listened for and has none yet.
    p->midiLearn.beginLearn ("band0_gain");
    EXPECT_EQ (1u, p->midiLearn.bindings.size());
    EXPECT_EQ (MidiLearn::listeningText, p->midiLearn.status);
}

//==============================================================================
TEST (MidiLearnState, MappingsSurvivePresetLoadsABSwitchesAndTheStateChunk)
{
    ASSERT_TRUE (SharedSettingsFile::getShared()->setValue ("controller.Ravek.default", "")); // no default in the way
    auto p = makeProcessor();
    tick (*p);
    ASSERT_TRUE (p->midiLearn.setMapping (mapping ("band0_gain", 7)));
    {
        // controllerOf() takes this lock again, which works because a JUCE critical section can be
        // re-entered by the thread that holds it.
        const juce::ScopedLock sl (p->stateLock);
        // The copy is edited and then handed over whole, so the live tree is not changed piece by
        // piece. The bindings are rebuilt afterwards to follow it.
        auto tree = controllerOf (*p).createCopy();
        tree.setProperty ("device", "20-0", nullptr);
        p->midiLearn.setControllerTree (tree, false);
        p->midiLearn.rebuildBindings();
    }

    // Each call sends a different value, so a result left from the step before cannot pass: 20
    // gives about 0.157, 40 about 0.315 and 60 about 0.472, far more apart than the tolerance of
    // 0.001.
    const auto expectBound = [] (RavekAudioProcessor& target, int value, const char* what)
    {
        tick (target); // settles the device (unavailable here), so the next tick drains
        ASSERT_EQ (1u, target.midiLearn.getMappings().size()) << what;
        EXPECT_EQ (juce::String ("20-0"), target.midiLearn.getDeviceFromState()) << what;
        send (target, 1, 7, value);
        tick (target);
        EXPECT_NEAR ((float) value / 127.0f, target.apvts.getParameter ("band0_gain")->getValue(), 1e-3) << what;
    };

    // The preset carries no mappings of its own, so those in use have to be brought across the
    // load along with the device.
    auto preset = p->apvts.copyState();
    preset.removeChild (preset.getChildWithName ("Controller"), nullptr);
    ASSERT_TRUE (p->loadPresetState (preset, "Plain"));
    expectBound (*p, 20, "after a preset load");

    p->storeSlot (1);
    p->recallSlot (1);
    expectBound (*p, 40, "after an A/B switch");

    const auto chunk = chunkOf (*p);
    // A new processor has only the chunk to get the mapping and the device from, as the saved
    // default was cleared at the start.
    auto restored = makeProcessor();
    restored->setStateInformation (chunk.getData(), (int) chunk.getSize());
    expectBound (*restored, 60, "after a save and restore");
}

TEST (MidiLearnState, LearnControllerOnAFeelSliderInTheEditorStartsLearning)
{
    auto p = makeProcessor();
    // Declared after the processor and so destroyed before it, as an editor must not outlive the
    // processor it belongs to.
    std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditor());

    varlo4::ui::FeelSlider slider;
    varlo4::ui::setControllerParameter (slider, "band3_freq");
    // The slider is given a parameter name but no link to MIDI learn, so it has to be inside the
    // editor before the menu item is built and used.
    editor->addAndMakeVisible (slider);

    juce::PopupMenu menu;
    ASSERT_TRUE (varlo4::ui::addLearnControllerItem (menu, slider));

    // The menu is never shown: its items are walked and the action is called directly, which needs
    // no window or message loop.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Learn controller" && it.getItem().action != nullptr)
            it.getItem().action();

    EXPECT_EQ (juce::String ("band3_freq"), p->midiLearn.learnTarget);
    EXPECT_EQ (MidiLearn::listeningText, p->midiLearn.status);
    // The slider is a local object the editor does not own, so it is taken out before either is
    // destroyed.
    editor->removeChildComponent (&slider);
}
