// A preset file as the preset menu loads it. A loaded preset saved and loaded again gives the same
// parameter values, so a file cannot change data on the next save.
#include "fuzz/FuzzTarget.h"
#include "fuzz/ParameterValues.h"
#include "processor/BoundedXml.h"
#include "processor/PresetFiles.h"

namespace
{
bool loadPresetFile (RavekAudioProcessor& processor, const juce::File& file)
{
    juce::ValueTree tree;
    if (const auto xml = ravek::xml::parseFile (file))
        tree = juce::ValueTree::fromXml (*xml);
    return processor.loadPresetState (tree, ravek::presets::readPresetName (file));
}
} // namespace

SAREX_FUZZ_TARGET (preset_file)
{
    // Under HOME, which is this process's own: another process never reads this input.
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("fuzz-input.srx");
    if (! file.replaceWithData (data, size))
        return;

    const auto processor = std::make_unique<RavekAudioProcessor>();
    if (! loadPresetFile (*processor, file))
        return;

    const auto loaded = sarex::fuzz::parameterValues (*processor);
    if (ravek::presets::savePreset ("Fuzz round trip", processor->apvts.copyState()).isNotEmpty())
        return;

    const auto saved = ravek::presets::getUserPresetFolder().getChildFile ("Fuzz round trip.srx");
    SAREX_FUZZ_CHECK (loadPresetFile (*processor, saved));
    SAREX_FUZZ_CHECK (sarex::fuzz::haveSameValues (loaded, sarex::fuzz::parameterValues (*processor)));
}
