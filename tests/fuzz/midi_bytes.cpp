// A MIDI byte stream from an input device, cut into messages as the device layer delivers them,
// into MIDI learn with a few mappings bound and, when the first byte is odd, learning a parameter.
#include "fuzz/FuzzTarget.h"
#include "midi/MidiTestSupport.h"

namespace
{
/** Calls fn with each complete message of the stream, running status included. */
template <typename Fn>
void forEachMessage (const uint8_t* data, size_t size, Fn&& fn)
{
    uint8_t running = 0;

    for (size_t i = 0; i < size;)
    {
        const auto first = data[i];

        if (first == 0xf0)
        {
            const auto* end = std::find (data + i + 1, data + size, (uint8_t) 0xf7);
            if (end == data + size)
                return;
            const auto length = (size_t) (end - (data + i)) + 1;
            fn (juce::MidiMessage (data + i, (int) length));
            i += length;
            running = 0;
            continue;
        }

        const auto status = first >= 0x80 ? first : running;
        const auto start = first >= 0x80 ? i + 1 : i;
        if (status < 0x80 || status == 0xf7)
        {
            ++i;
            continue;
        }

        const auto dataBytes = (size_t) juce::MidiMessage::getMessageLengthFromFirstByte (status) - 1;
        if (start + dataBytes > size)
            return;

        uint8_t message[3] = { status, 0, 0 };
        bool complete = true;
        for (size_t d = 0; d < dataBytes; ++d)
        {
            message[d + 1] = data[start + d];
            complete = complete && message[d + 1] < 0x80;
        }

        if (! complete)
        {
            i = start; // a status byte inside the data: start again there
            running = 0;
            continue;
        }

        fn (juce::MidiMessage (message, (int) dataBytes + 1));
        i = start + dataBytes;
        if (status < 0xf0)
            running = status;
    }
}
} // namespace

SAREX_FUZZ_TARGET (midi_bytes)
{
    if (size == 0)
        return;

    miditest::LearnProcessor processor;
    {
        const juce::ScopedLock sl (processor.stateLock);
        auto fine = miditest::makeMapping ("freq", 1);
        fine.highResolution = true;
        auto toggle = miditest::makeMapping ("bypass", 64, 2);
        toggle.toggle = true;
        for (const auto& mapping : { miditest::makeMapping ("gain", 7), fine, toggle, miditest::makeMapping ("type", 20) })
            processor.learn.setMapping (mapping);
        processor.learn.rebuildBindings();
    }

    if ((data[0] & 1) != 0)
        processor.learn.beginLearn ("gain");

    int sent = 0;
    forEachMessage (data + 1, size - 1, [&] (const juce::MidiMessage& message)
    {
        processor.send (message);
        if (++sent % 16 == 0)
            processor.tick();
    });

    processor.tick();
    processor.tick();

    for (auto* parameter : processor.getParameters())
        SAREX_FUZZ_CHECK (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f);
}
