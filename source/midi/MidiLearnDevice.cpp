// The one MIDI input the live state names: opening, closing, rescanning and the name fallback.
#include "midi/MidiLearn.h"

namespace kestrin::midi
{
void MidiLearn::scanDevices()
{
    if (pump != nullptr)
        pump->watchDeviceList();

    devices = backend->getAvailableDevices();

    for (const auto& info : devices)
        knownDeviceNames[info.identifier] = info.name;
}

bool MidiLearn::isDeviceAvailable (const juce::String& identifier) const
{
    return std::any_of (devices.begin(), devices.end(), [&identifier] (const juce::MidiDeviceInfo& info) { return info.identifier == identifier; });
}

juce::String MidiLearn::resolveDevice (const juce::String& identifier, const juce::String& fallbackName) const
{
    if (identifier.isEmpty())
        return identifier;

    // ALSA numbers clients as they come: after a restart or a replug the same input may carry another
    // identifier, and the saved one may belong to another input. The name decides when it is known.
    auto name = fallbackName;
    if (name.isEmpty())
    {
        const auto known = knownDeviceNames.find (identifier);
        if (known != knownDeviceNames.end())
            name = known->second;
    }

    const auto listedAs = [this] (const juce::String& id, const juce::String& n)
    {
        return std::any_of (devices.begin(), devices.end(), [&] (const juce::MidiDeviceInfo& info)
                            { return info.identifier == id && (n.isEmpty() || info.name == n); });
    };

    if (listedAs (identifier, name))
        return identifier;

    for (const auto& info : devices)
        if (name.isNotEmpty() && info.name == name)
            return info.identifier;

    return isDeviceAvailable (identifier) ? identifier : juce::String();
}

void MidiLearn::openDevice (const juce::String& identifier)
{
    if (deviceMode != 1 || isShutDown())
        return;

    closeDevice();

    {
        const juce::ScopedLock sl (stateLock);

        for (auto& b : bindings)
        {
            b.clearReceived();
            std::fill (std::begin (b.latched), std::end (b.latched), uint8_t (0));
        }

        startGeneration (isArmedWorthy());
    }

    requestedDevice = identifier;
    if (identifier.isEmpty())
        return;

    scanDevices();

    const auto target = resolveDevice (identifier, getDeviceFromState() == identifier ? getDeviceNameFromState() : juce::String());
    if (target.isNotEmpty())
        input = backend->openDevice (target, deviceInput);

    if (input != nullptr)
    {
        openedDevice = target;
        input->start();
        status = nothingReceivedText;
    }
    else
    {
        status = deviceUnavailableText;
    }
}

void MidiLearn::closeDevice()
{
    if (input != nullptr)
    {
        // Stopped before it goes, so that no callback runs into a half-destroyed input.
        input->stop();
        input.reset();
    }

    openedDevice = {};
}

void MidiLearn::rescanDevices()
{
    if (deviceMode != 1 || isShutDown())
        return;

    scanDevices();

    const auto wanted = getDeviceFromState();

    if (wanted != requestedDevice)
        openDevice (wanted);
    else if (input != nullptr && ! isDeviceAvailable (openedDevice))
        openDevice (wanted);
    else if (input == nullptr && wanted.isNotEmpty() && resolveDevice (wanted, getDeviceNameFromState()).isNotEmpty())
        openDevice (wanted);
}
} // namespace kestrin::midi
