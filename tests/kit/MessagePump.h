#pragma once

// Bounded runs of the message loop, for the kit's tests that wait for a message to arrive.

#include <juce_events/juce_events.h>

#include <functional>

namespace kittest
{
/** Runs the message loop for about ms milliseconds. */
inline void pumpFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** Runs the message loop until done() or the bound has passed; returns done(). */
inline bool pumpUntil (const std::function<bool()>& done, int boundMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + boundMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        pumpFor (10);
    }
    return true;
}
} // namespace kittest
