/*
 * Puts JUCE's MIDI inputs behind the MidiInputBackend and MidiInputPort interfaces: the backend
 * lists and opens devices, and each opened port owns its input until destroyed.
 */
#include "midi/MidiInputBackend.h"

namespace kestrin::midi
{
namespace
{
class SystemPort final : public MidiInputPort
{
public:
    explicit SystemPort (std::unique_ptr<juce::MidiInput> in) : input (std::move (in)) {}

    void start() override { input->start(); }
    void stop() override { input->stop(); }

private:
    std::unique_ptr<juce::MidiInput> input;
};

class SystemBackend final : public MidiInputBackend
{
public:
    juce::Array<juce::MidiDeviceInfo> getAvailableDevices() override
    {
        return juce::MidiInput::getAvailableDevices();
    }

    std::unique_ptr<MidiInputPort> openDevice (const juce::String& identifier, juce::MidiInputCallback& callback) override
    {
        // JUCE keeps the callback's address, so the callback must outlive the port. A device that
        // fails to open yields null.
        if (auto input = juce::MidiInput::openDevice (identifier, &callback))
            return std::make_unique<SystemPort> (std::move (input));

        return {};
    }
};
} // namespace

std::unique_ptr<MidiInputBackend> MidiInputBackend::createSystemBackend()
{
    return std::make_unique<SystemBackend>();
}
} // namespace kestrin::midi
