#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace kestrin::midi
{
/** Binds MIDI control changes to parameters and applies them on the message thread.
    The processor drives it: construct, start, stateReplaced after each wholesale state change,
    shutdown before the processor goes. */
class MidiLearn
{
public:
    static constexpr int eventRingSize = 1024;

    /** Keeps the tree, the processor lock and the product key; starts disarmed with nothing open. */
    MidiLearn (juce::AudioProcessorValueTreeState* tree, juce::CriticalSection* processorLock, juce::String productKey);
    ~MidiLearn();

    /** Attaches the gesture listeners and starts the 10 ms pump when a message manager exists. */
    void start();

    /** Adds one change-gesture listener to every ranged parameter, once. */
    void attachGestures();

    /** Stops event intake and disposes of the pump on the message thread; safe to call twice. */
    void shutdown();

    /** Called after the live tree was replaced wholesale: drops queued control changes and
        rebuilds the bindings from the new tree at the next pump tick. */
    void stateReplaced();

    /** How many wholesale replacements were reported. */
    int getStateReplacedCount() const noexcept { return stateReplacedCount.load(); }

    /** The status line shown by the controller sheet. */
    juce::String getStatusText() const { return statusText; }

    /** True while the pump exists (between construction and shutdown). */
    bool isRunning() const noexcept;

private:
    class Pump;
    class GestureListener;

    void pumpTick();

    juce::AudioProcessorValueTreeState* tree;
    juce::CriticalSection* lock;
    juce::String productKey;
    juce::String statusText { "Nothing received" };

    // Event-ring positions sit on their own cache lines: the MIDI thread writes one, the pump the other.
    alignas (64) std::atomic<uint32_t> ringWrite { 0 };
    alignas (64) std::atomic<uint32_t> ringRead { 0 };
    alignas (64) std::atomic<uint32_t> generation { 0 };

    std::atomic<int> stateReplacedCount { 0 };
    bool rebuildPending = false;
    bool defaultConsidered = false;

    std::mutex pumpMutex;
    std::unique_ptr<Pump> pump;
    std::vector<std::unique_ptr<GestureListener>> gestureListeners;

    JUCE_DECLARE_NON_COPYABLE (MidiLearn)
};
} // namespace kestrin::midi
