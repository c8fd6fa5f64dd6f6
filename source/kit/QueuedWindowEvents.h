#pragma once

#include <juce_events/juce_events.h>

namespace varlo4::ui
{
/** Dispatches window-system events that wait in the display connection's queue.

    On X11, JUCE hands events to windows only when the connection's socket turns readable. Any call
    that waits for the server (its own XSync when a menu or dialog window is destroyed, a property or
    pointer query from a timer) reads the events that arrived meanwhile into Xlib's queue, where they
    stay until more data comes: the Expose of what a closed menu uncovered, or the pointer's leaving
    the window, until the pointer moves again. This looks at the queue every few milliseconds, which
    costs no round trip, and runs JUCE's own handler when it holds something.

    Elsewhere it does nothing. Message thread only. */
class QueuedWindowEvents final : private juce::Timer
{
public:
    QueuedWindowEvents();
    ~QueuedWindowEvents() override;

    /** Dispatches the events already read from the server; false when none were waiting. */
    static bool dispatchQueued();

    /** How often the queue is looked at: within a display frame. */
    static constexpr int intervalMs = 10;

private:
    void timerCallback() override;
};
} // namespace varlo4::ui
