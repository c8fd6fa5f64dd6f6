#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace ravek::presets
{
/** One band of a factory band list. type, slope and channel index the choice lists. */
struct FactoryBand
{
    float freq;
    float gain;
    float q;
    int32_t type;
    int32_t slope;
    int32_t channel;
};

/** The six default bands; also the band list of the factory preset "Default (6-Band)". */
const std::vector<FactoryBand>& getDefaultBands();

/** A factory preset: the k-th listed band goes to band k, bands beyond the list are made inactive. */
struct FactoryPreset
{
    juce::String name;
    std::vector<FactoryBand> bands;
};

/** Dynamic settings for one band of a factory preset, in the parameters' plain units. */
struct FactoryDynamics
{
    int32_t preset;
    int32_t band;
    float dynThresh;
    float dynRange;
    float dynAttack;
    float dynRelease;
};

/** The nine factory presets, in menu order. */
const std::vector<FactoryPreset>& getFactoryPresets();

/** The dynamic settings that factory presets give their bands. */
const std::vector<FactoryDynamics>& getFactoryDynamics();
} // namespace ravek::presets
