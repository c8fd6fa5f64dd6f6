#pragma once

// What the running application leaves for a test to read back: the processor state that the shell
// saves into its settings file when its window is closed, and the graph's accent line to find it by.

#include <juce_graphics/juce_graphics.h>

namespace sarex::test
{
/** The graph's accent total line, as drawn for the factory default's flat setting. */
inline bool isAccent (juce::Colour c)
{
    return c.getRed() > 200 && c.getGreen() < 120 && c.getBlue() < 100;
}

/** The "filterState" chunk of the shell's settings file under home; empty when there is none. */
inline juce::MemoryBlock readSavedState (const juce::File& home)
{
    const auto xml = juce::XmlDocument::parse (home.getChildFile (".config/Sarex EQ.settings"));
    juce::MemoryBlock state;
    if (xml != nullptr)
        for (auto* value : xml->getChildIterator())
            if (value->getStringAttribute ("name") == "filterState")
                state.fromBase64Encoding (value->getStringAttribute ("val"));
    return state;
}
} // namespace sarex::test
