#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kestrin::family::art::detail
{
/** The running bake job's scope on this thread. */
struct JobScope
{
    bool idle = false;
    std::vector<juce::String> waitKeys;
};

// Per thread, so that marks and deferrals of paint code and of the two bake threads never mix.
inline thread_local juce::String* markSlot = nullptr;
inline thread_local JobScope* jobScope = nullptr;
inline thread_local bool deferredDecode = false;

/** Records the key in the innermost mark unless it holds one already. */
inline void recordMissing (const juce::String& key)
{
    if (markSlot != nullptr && markSlot->isEmpty())
        *markSlot = key;
}
} // namespace kestrin::family::art::detail
