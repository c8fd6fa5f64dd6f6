#pragma once

#include "processor/BandParams.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace ravek::ui
{
/** The editor's table of raw parameter value pointers, shared by the graph, the control bar and the
    toolbar. Each pointer is the parameter's plain value (dB, Hz, choice index, 0/1), or null when the
    tree has no such parameter. Built once; owns nothing; valid while the processor's tree lives.
    Readers address the globals by their place here, which is not the processor's own order. */
struct ParameterRefs
{
    /** Fills every pointer from the tree. */
    explicit ParameterRefs (juce::AudioProcessorValueTreeState& tree);

    BandParams bands[numBands];
    std::atomic<float>* bypass = nullptr;
    std::atomic<float>* output = nullptr;
    std::atomic<float>* quality = nullptr;
    std::atomic<float>* propQ = nullptr;
    std::atomic<float>* autoGain = nullptr;
    std::atomic<float>* monoOn = nullptr;
    std::atomic<float>* monoFreq = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ParameterRefs)
};

/** The plain value behind a pointer, or fallback when the parameter is missing. */
inline float readValue (const std::atomic<float>* value, float fallback = 0.0f) noexcept
{
    return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
}
} // namespace ravek::ui
