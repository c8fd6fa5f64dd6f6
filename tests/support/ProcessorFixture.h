#pragma once

// A processor as the tests drive it: made on the heap (it is too large for a small thread stack)
// and edited by plain parameter values with host notification, as an edit would.

#include "processor/BandParams.h"
#include "processor/ParameterLayout.h"
#include "processor/RavekAudioProcessor.h"

#include <gtest/gtest.h>

#include <memory>

namespace sarex::test
{
inline std::unique_ptr<RavekAudioProcessor> makeProcessor()
{
    return std::make_unique<RavekAudioProcessor>();
}

/** Sets a parameter by plain value with host notification. */
inline void setPlain (RavekAudioProcessor& p, const juce::String& id, float plain)
{
    auto* parameter = p.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

/** Makes a band an active Bell with this frequency, gain and Q. */
inline void setBell (RavekAudioProcessor& p, int band, float hertz, float gain, float q)
{
    const auto id = [band] (const char* key) { return ravek::params::makeBandParamID (band, key); };
    setPlain (p, id ("active"), 1.0f);
    setPlain (p, id ("type"), 0.0f);
    setPlain (p, id ("freq"), hertz);
    setPlain (p, id ("gain"), gain);
    setPlain (p, id ("q"), q);
}

/** Every band the same wide Bell, cut deep: the 24 lines and fills lie over one another, so that
    a pixel painted a little off in each layer adds up. */
inline void setTwentyFourBells (RavekAudioProcessor& p)
{
    for (int b = 0; b < ravek::numBands; ++b)
        setBell (p, b, 1000.0f, -16.0f, 0.3f);
}
} // namespace sarex::test
