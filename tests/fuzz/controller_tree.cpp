// A "Controller" tree (MIDI mappings and device) as a state chunk or the default mapping carries it,
// read by MIDI learn and installed in a running engine.
#include "fuzz/FuzzTarget.h"
#include "midi/MidiTestSupport.h"
#include "processor/BoundedXml.h"

SAREX_FUZZ_TARGET (controller_tree)
{
    const auto chunk = sarex::fuzz::framedChunk (data, size);
    const auto xml = ravek::xml::parseBinaryChunk (chunk.getData(), (int) chunk.getSize());
    if (xml == nullptr)
        return;

    using kestrin::midi::MidiLearn;
    const auto tree = juce::ValueTree::fromXml (*xml);
    const auto mappings = MidiLearn::readMappings (tree);
    SAREX_FUZZ_CHECK (MidiLearn::readMappings (MidiLearn::toValueTree (mappings)) == mappings);
    MidiLearn::getDeviceIdentifier (tree);

    if (! MidiLearn::isValidTree (tree))
        return;

    miditest::LearnProcessor processor;
    {
        const juce::ScopedLock sl (processor.stateLock);
        processor.learn.setControllerTree (tree, false);
        processor.learn.rebuildBindings();
    }

    for (int cc = 0; cc < 128; cc += 7)
        processor.send (1 + cc % 16, cc, (cc * 5) % 128);
    processor.tick();
}
