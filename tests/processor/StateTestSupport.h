#pragma once

// Helpers shared by the state, preset and default tests.

#include "processor/ParameterLayout.h"
#include "processor/RavekAudioProcessor.h"
#include "support/ProcessorFixture.h"

#include <cstring>
#include <memory>
#include <vector>

namespace statetest
{
using sarex::test::makeProcessor;
using sarex::test::setPlain;

inline float rawValue (RavekAudioProcessor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

inline float defaultPlain (RavekAudioProcessor& p, const juce::String& id)
{
    auto* parameter = p.apvts.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getDefaultValue());
}

inline juce::MemoryBlock saveChunk (RavekAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void loadChunk (RavekAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

/** The chunk framing of an XML element, as the host stores it. */
inline juce::MemoryBlock frame (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

/** Magic, a length field and the text bytes with a terminating zero; lengthField < 0 means the text's length. */
inline juce::MemoryBlock frameText (const juce::String& text, int64_t lengthField = -1)
{
    const auto utf8 = text.toRawUTF8();
    const auto size = std::strlen (utf8);
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) (lengthField < 0 ? (int64_t) size : lengthField));
        out.write (utf8, size);
        out.writeByte (0);
    }
    return block;
}

inline std::unique_ptr<juce::XmlElement> chunkXml (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

/** The "PARAM" child of a tree with that id, or an invalid tree. */
inline juce::ValueTree findParam (const juce::ValueTree& tree, const juce::String& id)
{
    return tree.getChildWithProperty ("id", id);
}

inline juce::String toXmlText (const juce::ValueTree& tree)
{
    if (auto xml = tree.createXml())
        return xml->toString (juce::XmlElement::TextFormat().singleLine());
    return {};
}

/** Slot contents that hold no "PARAMETERS" tree, which a recall must refuse. */
struct UnusableSlot
{
    const char* what;
    juce::ValueTree slot;
};

inline std::vector<UnusableSlot> unusableSlots()
{
    return { { "no tree", {} }, { "another type", juce::ValueTree ("SLOT_B") } };
}

/** Records a named, undoable edit and flushes it into the history. */
inline void makeUndoableEdit (RavekAudioProcessor& p, const juce::String& id, float plain)
{
    p.undoGuard.beginTransaction ("Edit");
    setPlain (p, id, plain);
    p.apvts.copyState();
    p.undoGuard.refreshFlags();
}
} // namespace statetest
