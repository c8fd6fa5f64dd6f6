/*
 * Looks up the raw value pointer of each band and global parameter once, by ID, so later reads
 * need no string lookup.
 */
#include "editor/ParameterRefs.h"

#include "processor/ParameterLayout.h"

namespace ravek::ui
{
ParameterRefs::ParameterRefs (juce::AudioProcessorValueTreeState& tree)
{
    for (int band = 0; band < numBands; ++band)
        bands[band] = params::makeBandParams (tree, band);

    // An unknown ID leaves a null pointer here, which readValue() answers with its fallback.
    bypass = tree.getRawParameterValue ("bypass");
    output = tree.getRawParameterValue ("output");
    quality = tree.getRawParameterValue ("quality");
    propQ = tree.getRawParameterValue ("propQ");
    autoGain = tree.getRawParameterValue ("autoGain");
    monoOn = tree.getRawParameterValue ("monoOn");
    monoFreq = tree.getRawParameterValue ("monoFreq");
}
} // namespace ravek::ui
