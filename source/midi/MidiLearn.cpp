#include "midi/MidiLearn.h"

namespace kestrin::midi
{
class MidiLearn::Pump : public juce::Timer
{
public:
    explicit Pump (MidiLearn* o) : owner (o) {}

    void timerCallback() override
    {
        if (owner != nullptr)
            owner->pumpTick();
    }

    MidiLearn* owner;
};

class MidiLearn::GestureListener : public juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureListener (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureListener() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool) override {}

private:
    juce::AudioProcessorParameter& parameter;
};

MidiLearn::MidiLearn (juce::AudioProcessorValueTreeState* t, juce::CriticalSection* processorLock, juce::String key)
    : tree (t), lock (processorLock), productKey (std::move (key)), pump (std::make_unique<Pump> (this))
{
}

MidiLearn::~MidiLearn()
{
    shutdown();
}

void MidiLearn::start()
{
    attachGestures();

    const std::lock_guard<std::mutex> guard (pumpMutex);
    if (pump != nullptr && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        pump->startTimer (10);
}

void MidiLearn::attachGestures()
{
    if (! gestureListeners.empty() || tree == nullptr)
        return;

    for (auto* parameter : tree->processor.getParameters())
        if (dynamic_cast<juce::RangedAudioParameter*> (parameter) != nullptr)
            gestureListeners.push_back (std::make_unique<GestureListener> (*parameter));
}

void MidiLearn::shutdown()
{
    std::unique_ptr<Pump> doomed;
    {
        const std::lock_guard<std::mutex> guard (pumpMutex);
        if (pump == nullptr)
            return;

        pump->owner = nullptr;
        generation.store (generation.load() & ~1u);
        gestureListeners.clear();
        doomed = std::move (pump);
    }

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->isThisTheMessageThread())
        return; // deleted here, with the timer stopped by its destructor

    auto* raw = doomed.release();
    if (! juce::MessageManager::callAsync ([raw] { delete raw; }))
    {
        raw->stopTimer();
        delete raw;
    }
}

void MidiLearn::stateReplaced()
{
    const juce::ScopedLock sl (*lock);
    stateReplacedCount.fetch_add (1);

    // Move the generation on by 2 with the armed bit clear, skipping 0, so queued events are stale.
    auto next = (generation.load() + 2u) & ~1u;
    if (next == 0)
        next = 2;
    generation.store (next);

    defaultConsidered = true;
    rebuildPending = true;
}

bool MidiLearn::isRunning() const noexcept
{
    return pump != nullptr;
}

void MidiLearn::pumpTick()
{
    if (! lock->tryEnter())
        return;

    rebuildPending = false;
    lock->exit();
}
} // namespace kestrin::midi
