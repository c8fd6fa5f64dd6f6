/*
 * Checks how MIDI learn finds, opens, loses and reopens its input device, almost entirely on a
 * fake device backend. A test names a device either by putting a tree into the state or through
 * chooseDevice(), then runs the engine's ticks by hand, so polling depends on tick counts and not
 * on time. The outcome is read from the fake's counters and from the learn object's status,
 * openedDevice and saved properties. One test goes through the real ALSA sequencer and is skipped
 * where there is none.
 */
#include "midi/MidiTestSupport.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

using kestrin::midi::MidiLearn;
using miditest::LearnProcessor;
using miditest::makeMapping;

namespace
{
/** Puts a "Controller" tree naming a device into the state, as a restored chunk brings it. */
void restoreDevice (LearnProcessor& p, const juce::String& identifier, const juce::String& name = {})
{
    // Held over the whole swap, so code taking the same lock cannot see the state between the
    // removal of the old tree and the arrival of the new one.
    const juce::ScopedLock sl (p.stateLock);
    // The tree also binds gain to CC 7, so a test that restores a device can send that controller
    // without binding it first.
    auto tree = MidiLearn::toValueTree ({ makeMapping ("gain", 7) });
    tree.setProperty ("device", identifier, nullptr);
    // Left out when no name is given, which leaves the identifier as the only thing to match a
    // device by.
    if (name.isNotEmpty())
        tree.setProperty ("deviceName", name, nullptr);
    auto& live = p.apvts.state;
    // With no such child yet, the lookup gives an invalid tree and the removal does nothing.
    // Without the removal a second "Controller" would be added behind the first, and lookups by
    // name would go on finding the old one.
    live.removeChild (live.getChildWithName ("Controller"), nullptr);
    live.appendChild (tree, nullptr);
    p.learn.stateReplaced();
}

// Runs one tick more than a poll period, so a look at the device list falls within the run
// wherever the period stood at the start.
void tickUntilPolled (LearnProcessor& p)
{
    for (int i = 0; i <= MidiLearn::devicePollTicks; ++i)
        p.tick();
}
} // namespace

TEST (MidiLearnDevice, TheNamedDeviceOpensOnTheFirstTick)
{
    LearnProcessor p;
    p.devices->add ("Keys", "20-0");
    restoreDevice (p, "20-0");

    p.tick();
    EXPECT_EQ (juce::StringArray { "20-0" }, p.devices->opened);
    EXPECT_EQ (1, p.devices->started);
    EXPECT_EQ (juce::String ("20-0"), p.learn.openedDevice);
    EXPECT_EQ (MidiLearn::nothingReceivedText, p.learn.status);

    // The first tick only opened the device; this message waits for the next one. Gain is bound to
    // CC 7 by the restored tree, and 127 of 127 gives 1.0.
    p.send (1, 7, 127);
    p.tick();
    EXPECT_EQ (1.0f, p.value ("gain"));
}

TEST (MidiLearnDevice, AnAbsentDeviceIsReportedAndOpensByItselfWhenItAppears)
{
    LearnProcessor p;
    restoreDevice (p, "20-0");

    p.tick();
    EXPECT_EQ (MidiLearn::deviceUnavailableText, p.learn.status);
    EXPECT_EQ (juce::String ("20-0"), p.learn.getDeviceFromState()) << "the state still names it";
    EXPECT_TRUE (p.learn.openedDevice.isEmpty());

    p.devices->add ("Keys", "20-0");
    tickUntilPolled (p);
    EXPECT_EQ (juce::String ("20-0"), p.learn.openedDevice);
    EXPECT_EQ (MidiLearn::nothingReceivedText, p.learn.status);

    // Unplugged: the next look at the list reports it and drops what it queued.
    p.send (1, 7, 127);
    p.devices->remove ("20-0");
    tickUntilPolled (p);
    EXPECT_EQ (MidiLearn::deviceUnavailableText, p.learn.status);
    EXPECT_EQ (1, p.devices->stopped);
    EXPECT_EQ (1, p.devices->destroyed);
}

// Being in the list is not enough: a refused open must end in the same status as a missing device.
TEST (MidiLearnDevice, ADeviceThatIsListedButFailsToOpenIsUnavailable)
{
    LearnProcessor p;
    p.devices->add ("Keys", "20-0");
    p.devices->refuseToOpen.add ("20-0");
    restoreDevice (p, "20-0");
    p.tick();
    EXPECT_EQ (MidiLearn::deviceUnavailableText, p.learn.status);
}

TEST (MidiLearnDevice, AnInputOfTheSameNameStandsInForARenumberedOne)
{
    {
        LearnProcessor p; // after a restart: the saved identifier is gone, the name is kept in the state
        p.devices->add ("Other", "20-0");
        // "Other" now holds the saved identifier 20-0, so matching by identifier alone would open
        // the wrong input. The saved name "Keys" has to win and lead to 24-0, while the state goes
        // on naming 20-0.
        p.devices->add ("Keys", "24-0");
        restoreDevice (p, "20-0", "Keys");
        p.tick();
        EXPECT_EQ (juce::String ("24-0"), p.learn.openedDevice);
        EXPECT_EQ (juce::String ("20-0"), p.learn.getDeviceFromState());
    }
    {
        LearnProcessor p; // a replug while running
        p.devices->add ("Keys", "20-0");
        p.learn.rescanDevices(); // as the sheet does when it is shown
        p.chooseDevice ("20-0");
        ASSERT_EQ (juce::String ("20-0"), p.learn.openedDevice);
        EXPECT_EQ (juce::var ("Keys"), p.apvts.state.getChildWithName ("Controller").getProperty ("deviceName"));

        // The loss is polled before the device returns under its new identifier, so the reopening
        // starts from the unavailable status.
        p.devices->remove ("20-0");
        tickUntilPolled (p);
        ASSERT_EQ (MidiLearn::deviceUnavailableText, p.learn.status);

        p.devices->add ("Keys", "28-0");
        tickUntilPolled (p);
        EXPECT_EQ (juce::String ("28-0"), p.learn.openedDevice);
        EXPECT_EQ (MidiLearn::nothingReceivedText, p.learn.status);
    }
}

TEST (MidiLearnDevice, TheStateKeepsTheNameOfTheChosenDeviceOnly)
{
    LearnProcessor p;
    p.devices->add ("Keys", "20-0");
    p.devices->add ("Pads", "21-0");
    p.learn.rescanDevices();
    // Looks the tree up anew on each call, so it also sees a replaced one. A missing property
    // reads as an empty string here, which is why the check for Off asks hasProperty() instead.
    const auto nameInState = [&p] { return p.apvts.state.getChildWithName ("Controller").getProperty ("deviceName").toString(); };

    p.chooseDevice ("20-0");
    EXPECT_EQ (juce::String ("Keys"), nameInState());
    p.bind (makeMapping ("gain", 7));
    EXPECT_EQ (juce::String ("Keys"), nameInState()) << "kept with the device";

    p.chooseDevice ("21-0");
    EXPECT_EQ (juce::String ("Pads"), nameInState());

    p.chooseDevice ("30-0"); // not listed
    EXPECT_EQ (juce::String(), nameInState());

    p.chooseDevice ({});
    EXPECT_FALSE (p.apvts.state.getChildWithName ("Controller").hasProperty ("deviceName"));
}

TEST (MidiLearnDevice, OffClosesTheInputAndKeepsTheBindings)
{
    LearnProcessor p;
    p.devices->add ("Keys", "20-0");
    p.bind (makeMapping ("gain", 7));
    p.chooseDevice ("20-0");
    ASSERT_EQ (1, p.devices->started);
    // Set by hand to a text that opening a device would not give, so a change of status by Off
    // would show.
    p.learn.status = "Receiving: CC 7";

    p.chooseDevice ({});
    EXPECT_EQ (1, p.devices->stopped);
    EXPECT_EQ (1, p.devices->destroyed);
    EXPECT_TRUE (p.learn.openedDevice.isEmpty());
    EXPECT_EQ (juce::var (""), p.apvts.state.getChildWithName ("Controller").getProperty ("device"));
    EXPECT_EQ (1u, p.learn.bindings.size());
    EXPECT_EQ (juce::String ("Receiving: CC 7"), p.learn.status) << "Off leaves the status";

    p.tick();
    EXPECT_EQ (1, p.devices->opened.size()) << "nothing reopens";
}

// The 127 is never followed by a release, so without the reopening a second 127 would count as the
// same press still held. Clearing the latch makes it a new press, and bypass goes from 1 back to
// 0.
TEST (MidiLearnDevice, ChoosingTheOpenDeviceAgainReopensItAndClearsLatches)
{
    LearnProcessor p;
    p.devices->add ("Keys", "20-0");
    auto m = makeMapping ("bypass", 20);
    m.toggle = true;
    p.bind (m);
    p.chooseDevice ("20-0");

    p.send (1, 20, 127);
    p.tick();
    ASSERT_EQ (1.0f, p.value ("bypass"));

    p.chooseDevice ("20-0");
    // The extra parentheses keep the comma in the braces from splitting the macro's arguments.
    EXPECT_EQ ((juce::StringArray { "20-0", "20-0" }), p.devices->opened);
    EXPECT_EQ (MidiLearn::nothingReceivedText, p.learn.status);

    p.send (1, 20, 127); // the latch was cleared: a press again
    p.tick();
    EXPECT_EQ (0.0f, p.value ("bypass"));
}

TEST (MidiLearnDevice, RescanWithNothingChangedOnlyRefreshesTheList)
{
    LearnProcessor p;
    p.devices->add ("Keys", "20-0");
    p.chooseDevice ("20-0");
    p.devices->add ("Pads", "21-0");

    p.learn.rescanDevices();
    EXPECT_EQ (1, p.devices->opened.size());
    EXPECT_EQ (2, p.learn.devices.size());

    tickUntilPolled (p);
    EXPECT_EQ (1, p.devices->opened.size());
}

// Nothing is chosen by hand here: the tick alone must notice the new name, close the old input
// once and open the other.
TEST (MidiLearnDevice, AStateNamingAnotherDeviceSwitchesOnTheNextTick)
{
    LearnProcessor p;
    p.devices->add ("Keys", "20-0");
    p.devices->add ("Pads", "21-0");
    p.chooseDevice ("20-0");

    restoreDevice (p, "21-0");
    p.tick();
    EXPECT_EQ (juce::String ("21-0"), p.learn.openedDevice);
    EXPECT_EQ (1, p.devices->destroyed);
}

TEST (MidiLearnDevice, ControlChangesFromAnotherThreadArrive)
{
    LearnProcessor p;
    p.devices->add ("Keys", "20-0");
    p.bind (makeMapping ("gain", 7));
    p.chooseDevice ("20-0");
    // Stops the test here if no input was started, before the other thread would call through a
    // null pointer.
    ASSERT_NE (nullptr, p.devices->callback);

    std::thread midiThread ([&p]
    {
        p.devices->callback->handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 7, 127));
    });
    // Joined before the tick, so the message has been handed over by then and the result does not
    // depend on timing.
    midiThread.join();

    p.tick();
    EXPECT_EQ (1.0f, p.value ("gain"));
}

TEST (MidiLearnDevice, AlsaSequencerLoopsAVirtualPortIntoTheEngine)
{
    if (! juce::File ("/dev/snd/seq").exists())
        GTEST_SKIP() << "no ALSA sequencer here (/dev/snd/seq is missing): the loop-back through a virtual port is not run";

    LearnProcessor p;
    p.learn.setInputBackend (kestrin::midi::MidiInputBackend::createSystemBackend());
    // The random number keeps the port apart from others of the same kind on this machine, since
    // it is found again by name alone.
    const auto portName = "Sarex loop " + juce::String (juce::Random::getSystemRandom().nextInt (1000000));
    auto output = juce::MidiOutput::createNewDevice (portName);
    ASSERT_NE (nullptr, output) << "a virtual output port";

    juce::String identifier;
    for (const auto& info : juce::MidiInput::getAvailableDevices())
        if (info.name == portName)
            identifier = info.identifier;
    ASSERT_TRUE (identifier.isNotEmpty());

    p.bind (makeMapping ("gain", 7));
    p.chooseDevice (identifier);
    ASSERT_EQ (identifier, p.learn.openedDevice);

    // Bounded: the sequencer delivers on its own thread.
    for (int attempt = 0; attempt < 200 && p.value ("gain") != 1.0f; ++attempt)
    {
        // Sent on every pass, so one late message does not fail the test. The loop ends once gain
        // is 1.0, or after 200 passes of at least 5 ms, about a second.
        output->sendMessageNow (juce::MidiMessage::controllerEvent (1, 7, 127));
        juce::Thread::sleep (5);
        p.tick();
    }
    EXPECT_EQ (1.0f, p.value ("gain"));
}

TEST (MidiLearnDevice, TheDeviceListIsPolledOnlyWhileADeviceIsWanted)
{
    // Each poll opens the system's sequencer (on a machine without one, ALSA complains each time).
    constexpr int periods = 5;
    // Counts the scans made during the ticks only, leaving out those made by the set-up. Five
    // whole periods without an extra tick give exactly five polls, whatever point of the period
    // they start from.
    const auto pollsOver = [] (LearnProcessor& p)
    {
        const auto before = p.devices->scans;
        for (int i = 0; i < periods * MidiLearn::devicePollTicks; ++i)
            p.tick();
        return p.devices->scans - before;
    };

    // A way to bring a fresh processor into some device situation, and the scans expected over
    // five periods: none without a wanted device, one per period otherwise.
    struct Case
    {
        const char* what;
        std::function<void (LearnProcessor&)> setUp;
        int polls;
    };
    const Case cases[] = {
        { "Off, the sheet shown", [] (LearnProcessor& p) { p.learn.rescanDevices(); }, 0 },
        { "Off after an open device",
          [] (LearnProcessor& p)
          {
              p.learn.rescanDevices();
              p.chooseDevice ("20-0");
              p.chooseDevice ({});
          },
          0 },
        { "wanted, not listed",
          [] (LearnProcessor& p)
          {
              p.learn.rescanDevices();
              p.chooseDevice ("30-0");
          },
          periods },
        { "wanted, failing to open",
          [] (LearnProcessor& p)
          {
              // Refused before the choice, because chooseDevice() may open the device at once.
              p.devices->refuseToOpen.add ("20-0");
              p.chooseDevice ("20-0");
          },
          periods },
        { "open", [] (LearnProcessor& p) { p.chooseDevice ("20-0"); }, periods },
    };

    for (const auto& c : cases)
    {
        LearnProcessor p;
        p.devices->add ("Keys", "20-0");
        c.setUp (p);
        p.tick(); // settles a choice made outside the pump
        EXPECT_EQ (c.polls, pollsOver (p)) << c.what;
    }

    // An open device is still seen to go away, and polls go on until it is back.
    LearnProcessor p;
    p.devices->add ("Keys", "20-0");
    p.chooseDevice ("20-0");
    p.devices->remove ("20-0");
    // The count is not needed here: the call just lets enough ticks pass for a poll to notice the
    // change.
    pollsOver (p);
    EXPECT_EQ (MidiLearn::deviceUnavailableText, p.learn.status);
    EXPECT_EQ (1, p.devices->destroyed);

    p.devices->add ("Keys", "20-0");
    pollsOver (p);
    EXPECT_EQ (juce::String ("20-0"), p.learn.openedDevice);
}
