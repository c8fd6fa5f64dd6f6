#pragma once

#include "midi/MidiInputBackend.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace kestrin::midi
{
/** Binds MIDI control changes from one input device to parameters and applies them on the message
    thread like a user edit. The bindings live in the "Controller" child of the live state tree.

    Threads: the input's callback (DeviceInput) only queues into a lock-free ring; the 10 ms Pump drains
    it on the message thread; gesture listeners run on any thread and touch atomics only. Everything
    else is message-thread code, and whatever touches the live state takes the processor lock.

    The processor drives it: construct, start, stateReplaced after each wholesale state change,
    shutdown before the processor goes. */
class MidiLearn
{
public:
    static constexpr int eventRingSize = 1024;
    static constexpr size_t maxMappings = 512;
    static constexpr int pumpIntervalMs = 10;
    /** Pump ticks between two looks at the system's device list while a device is wanted. */
    static constexpr int devicePollTicks = 50;

    /** One binding of a parameter to a controller, as stored in the "Controller" tree. */
    struct Mapping
    {
        juce::String parameter;
        int32_t cc = -1;        ///< 0..119
        int32_t channel = 0;    ///< 0 = any, else 1..16
        float min = 0.0f;       ///< normalised value at controller value 0
        float max = 1.0f;       ///< normalised value at the full controller value
        bool highResolution = false; ///< cc carries the upper 7 bits, cc + 32 the lower
        bool toggle = false;    ///< each press flips a boolean parameter

        /** Non-empty ID, a controller that is not reserved, a channel, finite bounds in 0..1, and a
            14-bit pair only below 32 and never as a toggle. */
        bool isUsable() const noexcept;

        /** All seven fields equal, bounds compared exactly. */
        bool operator== (const Mapping& other) const noexcept;
        bool operator!= (const Mapping& other) const noexcept { return ! operator== (other); }
    };

    /** One ring entry: a control change as the MIDI thread saw it. */
    struct Event
    {
        uint32_t generation = 0;
        uint8_t channel = 1;
        uint8_t controller = 0;
        uint8_t value = 0;
        uint32_t stamp = 0; ///< gestureCounter on arrival
    };

    /** The values one controller sent on one channel during a tick, reduced to what a binding needs:
        the last value, and for a toggle whether the first was a press and how many presses followed. */
    struct Run
    {
        Event last {};
        uint32_t order = 0; ///< arrival of last within the tick
        uint16_t laterPresses = 0; ///< values of 64 or more that came after one below 64
        bool firstPressed = false;
        bool used = false;
    };

    class Gesture;

    /** The runtime form of one applicable mapping. */
    struct Binding
    {
        Mapping mapping;
        juce::RangedAudioParameter* parameter = nullptr;
        Gesture* gesture = nullptr;
        uint8_t coarse[16] {};
        uint8_t fine[16] {};
        uint8_t received[16] {}; ///< bit 0 coarse arrived, bit 1 fine arrived
        uint8_t latched[16] {};  ///< toggle: last value was 64 or more
        uint32_t epoch = 0;
        bool pending = false;
        float pendingValue = 0.0f;
        Event pendingEvent {};

        void clearReceived() noexcept;
    };

    /** Watches change gestures on one parameter, so that MIDI never moves what the user holds. */
    class Gesture : public juce::AudioProcessorParameter::Listener
    {
    public:
        Gesture (MidiLearn& owner, juce::RangedAudioParameter& parameter);
        ~Gesture() override;

        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

        MidiLearn& owner;
        juce::RangedAudioParameter& parameter;
        std::atomic<bool> held { false };
        std::atomic<uint32_t> stamp { 0 };
        std::atomic<uint64_t> applyingThread { 0 };
        bool movedThisTick = false; ///< the pump moved the parameter in the running tick (message thread)
    };

    /** The callback given to the open input; it queues control changes and nothing else. */
    class DeviceInput : public juce::MidiInputCallback
    {
    public:
        explicit DeviceInput (MidiLearn& o) : owner (o) {}
        void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

        MidiLearn& owner;
    };

    /** The 10 ms message-thread timer. Its mutex guards only the owner and the "tick running" mark:
        the tick itself, with its parameter and host callouts, runs outside it, so a callout may
        re-enter the pump (a nested message loop) or shut the engine down without deadlock. */
    class Pump : public juce::Timer
    {
    public:
        explicit Pump (MidiLearn& o) : owner (&o) {}
        ~Pump() override;

        void timerCallback() override;

        /** Lets the pump poll the system's device list (JUCE 7.0.5 has no change notification); it
            polls only while a device is requested, open or not. */
        void watchDeviceList();

        bool watching = false;
        bool rescanRequested = false;
        int ticksSincePoll = 0;

        std::mutex mutex;
        std::condition_variable idle;
        std::atomic<MidiLearn*> owner;
        bool ticking = false;
        uint64_t tickThread = 0;
    };

    /** Keeps the tree, the processor lock and the product key; starts disarmed with nothing open.
        Without a backend the system's MIDI inputs are used. */
    MidiLearn (juce::AudioProcessorValueTreeState* tree, juce::CriticalSection* processorLock, juce::String productKey,
               std::unique_ptr<MidiInputBackend> backend = nullptr);
    ~MidiLearn();

    //==============================================================================
    // Lifecycle
    /** Attaches the gesture listeners and starts the 10 ms pump when a message manager exists. */
    void start();

    /** Adds one change-gesture listener to every ranged parameter, once. */
    void attachGestures();

    /** Stops event intake, closes the device, drops the gesture listeners and disposes of the pump
        on the message thread; a second call does nothing. Safe from inside a pump tick's callout. */
    void shutdown();

    /** After the live tree was replaced wholesale (any thread): drops queued control changes; the next
        rebuild ends learning and builds every binding afresh. */
    void stateReplaced();

    /** How many wholesale replacements were reported. */
    int getStateReplacedCount() const noexcept { return (int) stateReplacements.load(); }

    /** True while the pump exists (between construction and shutdown). */
    bool isRunning() const noexcept;

    /** The pump, for driving ticks by hand; null after shutdown. */
    Pump* getPump() const noexcept { return pump.get(); }

    /** Replaces the device backend (closing an open input first). Message thread. */
    void setInputBackend (std::unique_ptr<MidiInputBackend> newBackend);

    //==============================================================================
    // Mappings and the "Controller" tree
    /** Usable, and the tree has that automatable parameter, boolean for a toggle. */
    bool isApplicable (const Mapping& mapping) const;

    /** Type "Controller" and "version" 1 (a missing version reads as 0). */
    static bool isValidTree (const juce::ValueTree& tree);

    /** A new "Controller" tree of version 1 holding the mappings in order, without a device. */
    static juce::ValueTree toValueTree (const std::vector<Mapping>& mappings);

    /** The usable mappings of a valid tree, the first per parameter, at most 512. */
    static std::vector<Mapping> readMappings (const juce::ValueTree& tree);

    /** The "device" of a valid tree, else empty. */
    static juce::String getDeviceIdentifier (const juce::ValueTree& tree);

    /** Installs the tree as the live "Controller" child; with keepDevice the current device stays.
        Not undoable; tells the host. Caller holds the state lock. */
    void setControllerTree (juce::ValueTree tree, bool keepDevice);

    /** Removes every "Controller" child of a state tree (no undo manager). */
    static void removeControllerTrees (juce::ValueTree& state);

    /** Leaves a loaded state tree with at most one "Controller" child: the first valid one, else the
        first. Readers take the first child of that type, so a second one would become the live one as
        soon as the first was replaced. */
    static void keepOneControllerTree (juce::ValueTree& state);

    /** The live list: the live tree's mappings that are applicable. Takes the state lock. */
    std::vector<Mapping> getMappings() const;

    /** Adds or replaces the mapping of one parameter; false when it is not applicable, when 512 others
        exist or when a state replacement overtook the write. Takes the state lock. */
    bool setMapping (const Mapping& mapping);

    /** Rebuilds the runtime bindings when the live tree or the replacement count changed. Caller holds
        the state lock. */
    void rebuildBindings();

    //==============================================================================
    // Learning
    /** Starts learning a controller for that parameter; nothing for an unknown or non-automatable one. */
    void beginLearn (const juce::String& parameterId);

    /** Stops learning. */
    void cancelLearn();

    //==============================================================================
    // Input device (message thread)
    /** Opens the input with that identifier (empty = none); call without the state lock held. */
    void openDevice (const juce::String& identifier);

    /** Closes the open input; no callback runs afterwards. */
    void closeDevice();

    /** True when the last scan listed that identifier. */
    bool isDeviceAvailable (const juce::String& identifier) const;

    /** Refreshes the device list and follows the state: opens a wanted device that changed or came
        back, and reports one that went away. */
    void rescanDevices();

    /** The device the live state names. Takes the state lock. */
    juce::String getDeviceFromState() const;

    /** The device the live state names, when the state lock is free at once. */
    bool tryGetDeviceIdentifier (juce::String& identifier) const;

    //==============================================================================
    // Default mapping for new instances
    /** "controller." + product key + ".default". */
    juce::String defaultSettingsKey() const;

    /** Applies the saved default once, to a state that has no "Controller" child. Caller holds the
        state lock. */
    void applyDefaultIfUnset();

    /** True when a default mapping is saved (the file as last read). */
    bool hasSavedDefault() const;

    /** The wait of the next reload of the settings file for the default: the inter-process lock's
        full wait until one reload failed in this process, then a single attempt. */
    static int defaultReloadWaitMs() noexcept;

    //==============================================================================
    // Texts
    static inline const juce::String nothingReceivedText { "Nothing received" };
    static inline const juce::String listeningText { "Listening: move a controller" };
    static inline const juce::String reservedControllerText { "RPN/NRPN and channel-mode commands are not supported; send a CC" };
    static inline const juce::String deviceUnavailableText { "Device unavailable: choose a device or rescan" };
    static inline const juce::String mappingNotStoredText { "Could not store the mapping: the list is full" };
    /** The name of the undo step that a run of controller moves makes. */
    static inline const juce::String undoTransactionName { "MIDI controller" };

    /** True for the controllers never bound: 6, 38, 96 to 101 and 120 and above. */
    static bool isReservedController (int cc) noexcept;

    /** True when an event stamped eventStamp came before the gesture that left gestureStamp. */
    static bool isOlderThanGesture (uint32_t eventStamp, uint32_t gestureStamp) noexcept;

    //==============================================================================
    // Members, as the controller sheet and the processor reach them.
    juce::AudioProcessorValueTreeState& apvts;
    juce::CriticalSection& stateLock;
    int32_t deviceMode = 1;
    juce::String productKey;

    juce::String learnTarget;
    juce::String status { nothingReceivedText };
    std::vector<Binding> bindings;

    juce::Array<juce::MidiDeviceInfo> devices;
    juce::String requestedDevice;
    juce::String openedDevice;
    DeviceInput deviceInput { *this };

private:
    enum class StoreResult { stored, notApplicable, full, overtaken };

    void queueMessage (const uint8_t* data, int size) noexcept;
    void runTick (Pump& pumpThatTicks);
    void pollDeviceList (Pump& pumpThatTicks);
    void drainEvents();
    void flushPending();
    void handleEvent (const Event& event);
    void noteRun (const Event& event);
    void applyRuns();
    void learnFrom (const Event& event);
    bool applyRun (size_t bindingIndex, const Run& run);
    bool applyValue (juce::RangedAudioParameter& parameter, Gesture& gesture, float target, const Event& event);
    void openUndoTransaction();
    void recordControllerMoves();
    StoreResult storeMapping (const Mapping& mapping);
    void startGeneration (bool armed);
    bool isArmedWorthy() const noexcept { return ! bindings.empty() || learnTarget.isNotEmpty(); }
    bool isShutDown() const noexcept { return stopped.load(); }
    juce::String resolveDevice (const juce::String& identifier, const juce::String& fallbackName) const;
    juce::String getDeviceNameFromState() const;
    void scanDevices();

    std::unique_ptr<MidiInputBackend> backend;

    Event events[eventRingSize];

    // A tick applies each controller and channel once, with its last value, however many arrived.
    static constexpr int numRunSlots = 16 * 128;
    Run runs[numRunSlots];
    uint16_t runSlots[numRunSlots] {}; ///< the slots used in this tick, in first arrival
    int numRuns = 0;
    uint32_t runArrivals = 0;

    alignas (64) std::atomic<uint32_t> writeIndex { 0 };
    alignas (64) std::atomic<uint32_t> readIndex { 0 };
    alignas (64) std::atomic<uint32_t> generation { 0 };
    std::atomic<uint32_t> gestureCounter { 0 };
    uint32_t generationCounter = 0;
    std::atomic<uint64_t> stateReplacements { 0 };
    uint64_t seenStateReplacements = 0;
    bool defaultConsidered = false;
    std::atomic<bool> stopped { false };
    bool undoOpenedThisTick = false;
    std::vector<Gesture*> movedThisTick; ///< message thread; capacity kept across ticks

    juce::ValueTree cachedTree;
    std::vector<std::unique_ptr<Gesture>> gestures;
    std::map<juce::String, juce::String> knownDeviceNames;
    std::unique_ptr<MidiInputPort> input;
    std::unique_ptr<Pump> pump;

    JUCE_DECLARE_NON_COPYABLE (MidiLearn)
};
} // namespace kestrin::midi
