// A preset file as the preset menu loads it. A loaded preset saved and loaded again gives the same
// parameter values, so a file cannot change data on the next save.
#include "fuzz/FuzzTarget.h"
#include "processor/BoundedXml.h"
#include "processor/PresetFiles.h"
#include "processor/RavekAudioProcessor.h"

#include <cmath>
#include <vector>

namespace
{
std::vector<float> parameterValues (RavekAudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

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
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("fuzz-input.srx");
    if (! file.replaceWithData (data, size))
        return;

    const auto processor = std::make_unique<RavekAudioProcessor>();
    if (! loadPresetFile (*processor, file))
        return;

    const auto loaded = parameterValues (*processor);
    if (ravek::presets::savePreset ("Fuzz round trip", processor->apvts.copyState()).isNotEmpty())
        return;

    const auto saved = ravek::presets::getUserPresetFolder().getChildFile ("Fuzz round trip.srx");
    SAREX_FUZZ_CHECK (loadPresetFile (*processor, saved));

    const auto reloaded = parameterValues (*processor);
    for (size_t i = 0; i < loaded.size(); ++i)
        SAREX_FUZZ_CHECK (loaded[i] == reloaded[i] || (std::isnan (loaded[i]) && std::isnan (reloaded[i])));
}
