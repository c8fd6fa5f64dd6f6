#pragma once

// MIDI learn as the tests drive it: a small processor with a parameter tree and its own engine on a
// fake device backend, the pump ticked by hand and control changes fed straight into the callback.

#include "midi/MidiLearn.h"
#include "support/BareTestProcessor.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace miditest
{
using Mapping = kestrin::midi::MidiLearn::Mapping;

/** The system's inputs as a test sets them; shared between the test and the backend it hands out. */
struct FakeDevices
{
    struct Port : kestrin::midi::MidiInputPort
    {
        Port (FakeDevices& d, juce::String id) : devices (d), identifier (std::move (id)) {}
        ~Port() override { ++devices.destroyed; }
        void start() override { ++devices.started; }
        void stop() override { ++devices.stopped; }

        FakeDevices& devices;
        juce::String identifier;
    };

    juce::Array<juce::MidiDeviceInfo> listed;
    juce::StringArray refuseToOpen;
    juce::StringArray opened; ///< every identifier opened, in order
    int scans = 0, started = 0, stopped = 0, destroyed = 0;
    juce::MidiInputCallback* callback = nullptr;

    void add (const juce::String& name, const juce::String& identifier) { listed.add ({ name, identifier }); }

    void remove (const juce::String& identifier)
    {
        listed.removeIf ([&] (const juce::MidiDeviceInfo& d) { return d.identifier == identifier; });
    }
};

class FakeBackend : public kestrin::midi::MidiInputBackend
{
public:
    explicit FakeBackend (std::shared_ptr<FakeDevices> d) : devices (std::move (d)) {}

    juce::Array<juce::MidiDeviceInfo> getAvailableDevices() override
    {
        ++devices->scans;
        return devices->listed;
    }

    std::unique_ptr<kestrin::midi::MidiInputPort> openDevice (const juce::String& identifier, juce::MidiInputCallback& callback) override
    {
        const auto listed = std::any_of (devices->listed.begin(), devices->listed.end(),
                                         [&] (const juce::MidiDeviceInfo& d) { return d.identifier == identifier; });
        if (! listed || devices->refuseToOpen.contains (identifier))
            return {};

        devices->opened.add (identifier);
        devices->callback = &callback;
        return std::make_unique<FakeDevices::Port> (*devices, identifier);
    }

private:
    std::shared_ptr<FakeDevices> devices;
};

/** A processor with the kinds of parameter MIDI learn treats differently, plus extra plain ones. */
class LearnProcessor : public sarex::test::BareTestProcessor
{
public:
    explicit LearnProcessor (int extraParameters = 0)
        : apvts (*this, &undoManager, "PARAMETERS", makeLayout (extraParameters)),
          devices (std::make_shared<FakeDevices>()),
          learn (&apvts, &stateLock, "Test", std::make_unique<FakeBackend> (devices))
    {
        learn.attachGestures();
    }

    ~LearnProcessor() override { learn.shutdown(); }

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout (int extra)
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "Gain",
                                                                 juce::NormalisableRange<float> (-30.0f, 30.0f), 0.0f));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "freq", 1 }, "Freq",
                                                                 juce::NormalisableRange<float> (10.0f, 30000.0f, 0.0f, 0.3f), 1000.0f));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 }, "Bypass", false));
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "type", 1 }, "Type",
                                                                  juce::StringArray { "Bell", "Low Shelf", "High Shelf", "Notch", "High Pass", "Low Pass" }, 0));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "fixed", 1 }, "Fixed",
                                                                 juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f,
                                                                 juce::AudioParameterFloatAttributes().withAutomatable (false)));
        for (int i = 0; i < extra; ++i)
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "p" + juce::String (i), 1 }, "P" + juce::String (i),
                                                                     juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f));
        return layout;
    }

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *apvts.getParameter (id); }
    float value (const juce::String& id) { return parameter (id).getValue(); }

    /** One pump tick, as the timer would run it. */
    void tick() { learn.getPump()->timerCallback(); }

    /** A control change on a channel 1..16, straight into the input callback. */
    void send (int channel, int controller, int value)
    {
        learn.deviceInput.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (channel, controller, value));
    }

    void send (const juce::MidiMessage& message) { learn.deviceInput.handleIncomingMidiMessage (nullptr, message); }

    /** Stores a mapping under the lock, as the sheet does, and expects it stored. */
    void bind (const Mapping& m) { ASSERT_TRUE (learn.setMapping (m)) << m.parameter; }

    /** Installs a "Controller" tree naming a device, as the sheet's device choice does. */
    void chooseDevice (const juce::String& identifier)
    {
        {
            const juce::ScopedLock sl (stateLock);
            auto tree = apvts.state.getChildWithName ("Controller").createCopy();
            if (! kestrin::midi::MidiLearn::isValidTree (tree))
                tree = kestrin::midi::MidiLearn::toValueTree ({});
            tree.setProperty ("device", identifier, nullptr);
            learn.setControllerTree (tree, false);
            learn.rebuildBindings();
        }
        learn.openDevice (learn.getDeviceFromState());
    }

    juce::UndoManager undoManager;
    juce::CriticalSection stateLock;
    juce::AudioProcessorValueTreeState apvts;
    std::shared_ptr<FakeDevices> devices;
    kestrin::midi::MidiLearn learn;
};

inline Mapping makeMapping (const juce::String& parameter, int cc, int channel = 0)
{
    Mapping m;
    m.parameter = parameter;
    m.cc = cc;
    m.channel = channel;
    return m;
}
} // namespace miditest
