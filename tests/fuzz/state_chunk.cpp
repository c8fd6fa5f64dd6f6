// A state chunk as a host hands it back: any bytes. What the processor then saves must load back to
// itself, so a chunk cannot change data on the next save.
#include "fuzz/FuzzTarget.h"
#include "processor/RavekAudioProcessor.h"

SAREX_FUZZ_TARGET (state_chunk)
{
    const auto processor = std::make_unique<RavekAudioProcessor>();
    processor->setStateInformation (data, (int) juce::jmin (size, (size_t) INT_MAX));

    juce::MemoryBlock saved, savedAgain;
    processor->getStateInformation (saved);
    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    processor->getStateInformation (savedAgain);
    SAREX_FUZZ_CHECK (saved == savedAgain);
}
