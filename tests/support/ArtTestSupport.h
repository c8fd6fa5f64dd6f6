#pragma once

// Helpers of the art tests: comparing images and pumping the message loop for a bounded number of turns.

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

namespace sarex::test
{
/** True when both images have the same size and every pixel's colour is equal. */
inline bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

/** Pumps the message loop in short turns until the condition holds, for at most `rounds` turns. */
template <typename Condition>
bool pumpUntil (Condition&& condition, int rounds = 1000)
{
    for (int i = 0; i < rounds && ! condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return condition();
}
} // namespace sarex::test
