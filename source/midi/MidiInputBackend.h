#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace kestrin::midi
{
/** One open MIDI input: started after opening, stopped before it is destroyed. */
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;

    virtual void start() = 0;
    virtual void stop() = 0;
};

/** What MIDI learn needs of the system's MIDI inputs: the list and opening one of them. Message thread
    only. The system form goes through JUCE's MidiInput (the ALSA sequencer on Linux); tests give a fake. */
class MidiInputBackend
{
public:
    virtual ~MidiInputBackend() = default;

    /** The inputs present now, names and identifiers. */
    virtual juce::Array<juce::MidiDeviceInfo> getAvailableDevices() = 0;

    /** Opens the input with that identifier for the callback; null when it cannot be opened. The
        callback runs on the input's own thread once the port is started. */
    virtual std::unique_ptr<MidiInputPort> openDevice (const juce::String& identifier, juce::MidiInputCallback& callback) = 0;

    /** The backend of JUCE's MidiInput. */
    static std::unique_ptr<MidiInputBackend> createSystemBackend();
};
} // namespace kestrin::midi
