#pragma once

#include "kit/Feel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace varlo4::ui
{
/** Turns a burst of discrete edits of one parameter (wheel notches, arrow keys) into one host change
    gesture: the first step begins it, every step sets the value with host notification, and it ends
    after 400 ms without a step, when the target changes, on flush or on destruction.

    Parameter listeners may call back into the coalescer or destroy its owner; such calls never nest a
    begin, set or end inside another, and an end asked for meanwhile happens as soon as the running call
    returns. Message thread only. */
class GestureCoalescer
{
public:
    GestureCoalescer();
    ~GestureCoalescer();

    /** Sets the parameter that steps apply to; a gesture open on the previous one ends. */
    void setParameter (juce::RangedAudioParameter* parameter);

    /** Called once before each new gesture begins (for instance to open an undo transaction). */
    void setCallback (std::function<void()> onGestureBegin);

    /** Applies n steps of feel to the parameter inside the coalesced gesture. */
    void nudge (int steps, const Feel& feel, bool fine);

    /** Counts as activity: an open gesture stays open for another 400 ms. */
    void keepAlive();

    /** Ends an open gesture now. */
    void flush();

    /** True while a coalesced gesture is open. */
    bool isGestureOpen() const noexcept { return state->gestureOpen; }

    static constexpr int timerIntervalMs = 60;
    static constexpr int defaultGapMs = 400;

    /** Shared so that every call can keep it alive while parameter code may destroy the owner. */
    class State : public juce::Timer,
                  public std::enable_shared_from_this<State>
    {
    public:
        ~State() override;
        void timerCallback() override;

        juce::RangedAudioParameter* target = nullptr;           ///< the parameter that steps apply to
        juce::RangedAudioParameter* gestureParameter = nullptr; ///< the parameter whose gesture is open
        std::function<void()> onGestureBegin;
        int gapMs = defaultGapMs;
        int busy = 0;                 ///< depth of calls into parameter code and the callback
        bool enabled = true;          ///< false once the coalescer is being destroyed
        bool gestureOpen = false;
        bool finishRequested = false; ///< an end was asked for while busy
        juce::uint64 generation = 0;  ///< counts stopAndFinish calls
        int lastActivityMs = 0;       ///< millisecond counter at the last step or keep-alive
    };

private:
    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GestureCoalescer)
};
} // namespace varlo4::ui
