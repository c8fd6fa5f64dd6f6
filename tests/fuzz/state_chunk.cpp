// A state chunk as a host hands it back: any bytes. What the processor then saves must load back to
// itself, so a chunk cannot change data on the next save.
//
// One processor serves every input, as making one is slow under the sanitizers. Loading a new instance's
// own chunk sets its whole state, whatever the processor held before: each input starts from there, and
// a processor that still saves that chunk has nothing to round-trip that was not checked.
#include "fuzz/FuzzTarget.h"
#include "processor/RavekAudioProcessor.h"

namespace
{
juce::MemoryBlock saveState (RavekAudioProcessor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    return chunk;
}

void loadState (RavekAudioProcessor& processor, const juce::MemoryBlock& chunk)
{
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
}

struct Instance
{
    Instance()
    {
        // The round trip of the new instance's chunk, which every input that leaves it alone relies on.
        loadState (*processor, fresh);
        SAREX_FUZZ_CHECK (saveState (*processor) == fresh);
    }

    const std::unique_ptr<RavekAudioProcessor> processor = std::make_unique<RavekAudioProcessor>();
    const juce::MemoryBlock fresh = saveState (*processor);
};
} // namespace

SAREX_FUZZ_TARGET (state_chunk)
{
    auto& instance = sarex::fuzz::keptAcrossInputs<Instance>();
    auto& processor = *instance.processor;

    processor.setStateInformation (data, (int) juce::jmin (size, (size_t) INT_MAX));
    const auto saved = saveState (processor);
    if (saved == instance.fresh)
        return;

    // What was saved loads by itself: from the new instance's state, so a refused load shows.
    loadState (processor, instance.fresh);
    loadState (processor, saved);
    SAREX_FUZZ_CHECK (saveState (processor) == saved);

    // Back to the new instance for the next input.
    loadState (processor, instance.fresh);
    SAREX_FUZZ_CHECK (saveState (processor) == instance.fresh);
}
