#pragma once

// The parameter values of a processor, for targets whose property compares them across a save and load.
#include "processor/RavekAudioProcessor.h"

#include <cmath>
#include <vector>

namespace sarex::fuzz
{
inline std::vector<float> parameterValues (RavekAudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

/** Equal values, a NaN matching a NaN. */
inline bool haveSameValues (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return false;

    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && ! (std::isnan (a[i]) && std::isnan (b[i])))
            return false;

    return true;
}
} // namespace sarex::fuzz
