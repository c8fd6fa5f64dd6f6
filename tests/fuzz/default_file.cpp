// The default for new instances as a plug-in instance reads and applies it at creation. The instance's
// saved state loads back to the setting it started with, so a default cannot change data on the save.
#include "fuzz/FuzzTarget.h"
#include "fuzz/ParameterValues.h"
#include "processor/PresetFiles.h"

SAREX_FUZZ_TARGET (default_file)
{
    const auto file = ravek::presets::getUserPresetFolder().getChildFile (ravek::presets::userDefaultFileName);
    if (! ravek::presets::ensurePresetFolder() || ! file.replaceWithData (data, size))
        return;

    const auto tree = RavekAudioProcessor::readUserDefaultState (juce::AudioProcessor::wrapperType_VST3);
    file.deleteFile();
    if (! tree.isValid())
        return;

    const auto processor = std::make_unique<RavekAudioProcessor>();
    SAREX_FUZZ_CHECK (processor->applyUserDefaultState (tree));
    SAREX_FUZZ_CHECK (processor->isSlotALive());
    const auto started = sarex::fuzz::parameterValues (*processor);

    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);
    processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
    SAREX_FUZZ_CHECK (sarex::fuzz::haveSameValues (started, sarex::fuzz::parameterValues (*processor)));
}
