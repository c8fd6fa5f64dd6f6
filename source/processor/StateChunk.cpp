#include "processor/RavekAudioProcessor.h"

void RavekAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock sl (stateLock);
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void RavekAudioProcessor::setStateInformation (const void*, int)
{
}

void RavekAudioProcessor::commitStateAndClearUndo()
{
    const juce::ScopedLock sl (stateLock);
    apvts.copyState();
    apvts.replaceState (apvts.state);
    undoGuard.flags = 0;
}
