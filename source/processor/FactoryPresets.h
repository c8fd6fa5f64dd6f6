#pragma once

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
} // namespace ravek::presets
