// The default for new instances as a plug-in instance reads and applies it at creation.
#include "fuzz/FuzzTarget.h"
#include "processor/PresetFiles.h"
#include "processor/RavekAudioProcessor.h"

SAREX_FUZZ_TARGET (default_file)
{
    const auto file = ravek::presets::getUserPresetFolder().getChildFile (ravek::presets::userDefaultFileName);
    // The reader below takes no path, so the input must sit in the user preset folder under the
    // default's own file name.
    if (! ravek::presets::ensurePresetFolder() || ! file.replaceWithData (data, size))
        return;

    const auto tree = RavekAudioProcessor::readUserDefaultState (juce::AudioProcessor::wrapperType_VST3);
    if (! tree.isValid())
        return;

    const auto processor = std::make_unique<RavekAudioProcessor>();
    // A tree the reader returned as valid must also apply, and leave slot A live.
    SAREX_FUZZ_CHECK (processor->applyUserDefaultState (tree));
    SAREX_FUZZ_CHECK (processor->isSlotALive());

    // Nothing compares the state after this reload, so the step can only show crashes, failed
    // assertions or sanitizer reports.
    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);
    processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
    file.deleteFile();
}
