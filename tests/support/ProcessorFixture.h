#pragma once

// A processor as the tests drive it: made on the heap (it is too large for a small thread stack)
// and edited by plain parameter values with host notification, as an edit would.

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
} // namespace sarex::test
