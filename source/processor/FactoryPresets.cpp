#include "processor/FactoryPresets.h"

namespace ravek::presets
{
const std::vector<FactoryBand>& getDefaultBands()
{
    static const std::vector<FactoryBand> bands {
        { 30.0f, 0.0f, 0.707f, 1, 0, 0 },
        { 100.0f, 0.0f, 0.707f, 0, 0, 0 },
        { 500.0f, 0.0f, 0.707f, 0, 0, 0 },
        { 2500.0f, 0.0f, 0.707f, 0, 0, 0 },
        { 8000.0f, 0.0f, 0.707f, 0, 0, 0 },
        { 12000.0f, 0.0f, 0.707f, 2, 0, 0 },
    };
    return bands;
}
} // namespace ravek::presets
