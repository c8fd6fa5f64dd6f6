/*
 * Groups parameter steps into one host change gesture, with everything that must outlive the owner
 * kept in a shared State. nudge works out the new value, opens the gesture if needed, renews the
 * activity time and sets the value. Timer, flush, target change and destruction all end the
 * gesture through stopAndFinish. While busy is above 0, an end is only recorded in
 * finishRequested, and finishGesture carries it out once the running call returns.
 */
#include "kit/GestureCoalescer.h"

#include <cmath>

namespace varlo4::ui
{
namespace
{
using State = GestureCoalescer::State;

int nowMs() { return (int) juce::Time::getMillisecondCounter(); }

/** Marks a call into parameter or callback code. */
class BusyScope
{
public:
    explicit BusyScope (State& s) : state (s) { ++state.busy; }
    ~BusyScope() { --state.busy; }

private:
    State& state;
    JUCE_DECLARE_NON_COPYABLE (BusyScope)
};

void finishGesture (State& s);

// Clears the open state before calling the parameter, so a nested end finds no gesture to close
// twice. It ends gestureParameter, not target, because setParameter has already replaced target by
// then.
void closeGesture (State& s)
{
    s.gestureOpen = false;
    auto* parameter = s.gestureParameter;
    s.gestureParameter = nullptr;

    if (parameter != nullptr)
    {
        const BusyScope busy (s);
        parameter->endChangeGesture();
    }

    // A flush or new target asked for by an end listener must not stay pending: with nothing left to
    // end it would refuse every later step.
    finishGesture (s);
}

void finishGesture (State& s)
{
    if (! s.finishRequested || s.busy > 0)
        return;

    s.finishRequested = false;

    if (s.gestureOpen)
        closeGesture (s);
}

void stopAndFinish (State& s)
{
    s.stopTimer();
    // Counted even when no gesture is open, so nudge can tell that an end was requested during its
    // callback after finishRequested has been cleared again.
    ++s.generation;
    s.finishRequested = true;

    if (s.busy > 0)
        return; // the running call ends it when it returns

    finishGesture (s);
}

void markActivity (State& s)
{
    // Activity neither opens a gesture nor postpones an end already asked for.
    if (! (s.enabled && s.gestureOpen && ! s.finishRequested))
        return;

    s.lastActivityMs = nowMs();

    if (! s.isTimerRunning())
        s.startTimer (GestureCoalescer::timerIntervalMs);
}
} // namespace

GestureCoalescer::State::~State()
{
    stopTimer();
}

void GestureCoalescer::State::timerCallback()
{
    // An end listener may destroy the coalescer; this reference keeps the state alive until the
    // callback returns.
    const auto keepAlive = shared_from_this();

    if ((int) ((juce::uint32) nowMs() - (juce::uint32) lastActivityMs) >= gapMs)
        stopAndFinish (*this);
}

GestureCoalescer::GestureCoalescer() : state (std::make_shared<State>()) {}

GestureCoalescer::~GestureCoalescer()
{
    const auto s = state;
    // Disabled first, so no listener can start a new step. If a nudge is still running, its own
    // reference keeps the state alive and it ends the gesture on its way out.
    s->enabled = false;
    stopAndFinish (*s);
}

void GestureCoalescer::setParameter (juce::RangedAudioParameter* parameter)
{
    const auto s = state;

    if (parameter == s->target)
        return;

    // The previous parameter must still exist here, as its open gesture is ended through the
    // stored pointer.
    s->target = parameter;
    stopAndFinish (*s);
}

void GestureCoalescer::setCallback (std::function<void()> onGestureBegin)
{
    state->onGestureBegin = std::move (onGestureBegin);
}

void GestureCoalescer::keepAlive()
{
    const auto s = state;
    markActivity (*s);
}

void GestureCoalescer::flush()
{
    const auto s = state;
    stopAndFinish (*s);
}

void GestureCoalescer::nudge (int steps, const Feel& feel, bool fine)
{
    const auto s = state; // the owner (and this coalescer) may be destroyed by the code called below
    auto* target = s->target;

    if (target == nullptr || steps == 0 || ! s->enabled || s->busy > 0)
        return;

    const auto range = target->getNormalisableRange();
    auto value = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, target->getValue())));
    const auto direction = steps > 0 ? 1 : -1;

    for (int i = 0; i < std::abs (steps); ++i)
    {
        if (feel.stepMode != Feel::fractionSteps)
        {
            value = (float) feel::stepValue (value, direction, feel, fine, range.start, range.end);
            continue;
        }

        // Fraction steps move through the parameter's normalised space.
        const auto stepSize = fine ? feel.fineStep : feel.coarseStep;
        if (stepSize <= 0.0)
            break;

        const auto p = range.convertTo0to1 (range.snapToLegalValue (value));
        value = range.snapToLegalValue (range.convertFrom0to1 ((float) feel::stepProportion (p, direction, stepSize)));
    }

    // The value is worked out before any gesture opens, so a non-finite result leaves the host
    // untouched.
    if (! std::isfinite (value))
        return;

    const auto normalised = range.convertTo0to1 (range.snapToLegalValue (value));
    const auto stillWanted = [&] { return s->enabled && s->target == target && s->busy == 0 && ! s->finishRequested; };

    if (! stillWanted())
        return;

    if (! s->gestureOpen)
    {
        if (s->onGestureBegin != nullptr)
        {
            const auto generationBefore = s->generation;
            auto callback = s->onGestureBegin;
            {
                const BusyScope busy (*s);
                callback();
            }
            finishGesture (*s);

            // The generation catches what the other tests miss: a callback that switches the
            // target from A to B and back to A leaves target unchanged, yet this step is dropped.
            if (! s->enabled || s->target != target || s->finishRequested || s->generation != generationBefore)
                return;
        }

        s->gestureParameter = target;
        // Marked open before the call, so a flush from a begin listener ends the gesture right
        // after it, and the step returns without setting a value.
        s->gestureOpen = true;
        {
            const BusyScope busy (*s);
            target->beginChangeGesture();
        }
        finishGesture (*s);

        if (! s->enabled || ! s->gestureOpen || s->gestureParameter != target || s->target != target)
            return;
    }

    markActivity (*s);

    if (s->gestureParameter == target)
    {
        {
            const BusyScope busy (*s);
            target->setValueNotifyingHost (normalised);
        }

        finishGesture (*s); // an end asked for during the call happens now
    }
}
} // namespace varlo4::ui
