// The learn engine: lifecycle, the event ring, the pump, gestures, bindings, learning and applying.
#include "midi/MidiLearn.h"
#include "midi/MidiLearnIds.h"

#include <algorithm>

namespace kestrin::midi
{
namespace
{
// The ID is turned into an integer so that it fits an atomic; 0 stands for "no thread" in
// applyingThread and tickThread.
uint64_t currentThreadTag() noexcept
{
    return (uint64_t) (uintptr_t) juce::Thread::getCurrentThreadId();
}
} // namespace

//==============================================================================
MidiLearn::Gesture::Gesture (MidiLearn& o, juce::RangedAudioParameter& p) : owner (o), parameter (p)
{
    parameter.addListener (this);
}

MidiLearn::Gesture::~Gesture()
{
    parameter.removeListener (this);
}

void MidiLearn::Gesture::parameterGestureChanged (int, bool gestureIsStarting)
{
    // beginChangeGesture and endChangeGesture in applyValue call this listener synchronously on
    // the applying thread. Without the tag test the engine would take its own move for a user's
    // and block itself. A gesture from another thread at that moment still counts as the user's.
    if (applyingThread.load() == currentThreadTag())
        return; // the engine's own gesture

    if (gestureIsStarting)
        held.store (true);

    // The stamp is the counter's new value. With the counter at 5, a queued event carries 5 and
    // the gesture leaves 6, so that event is older; one queued afterwards carries 6 and is not. On
    // a gesture's end the stamp is written before held drops, so a reader that finds held false
    // already sees a stamp that outdates the moves made meanwhile.
    stamp.store (owner.gestureCounter.fetch_add (1) + 1);

    if (! gestureIsStarting)
        held.store (false);
}

// Forgets half-received 14-bit pairs and the value waiting for flushPending. The latches stay, so
// a button still held down after a user gesture is not counted as a new press.
void MidiLearn::Binding::clearReceived() noexcept
{
    std::fill (std::begin (coarse), std::end (coarse), uint8_t (0));
    std::fill (std::begin (fine), std::end (fine), uint8_t (0));
    std::fill (std::begin (received), std::end (received), uint8_t (0));
    pending = false;
}

//==============================================================================
void MidiLearn::DeviceInput::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    owner.queueMessage (message.getRawData(), message.getRawDataSize());
}

void MidiLearn::queueMessage (const uint8_t* data, int size) noexcept
{
    // Bit 0 of the word is the armed flag. The whole word travels with the event, so handleEvent
    // can drop whatever was queued under an earlier generation.
    const auto word = generation.load (std::memory_order_acquire);
    if ((word & 1u) == 0)
        return;

    // Status 0xB0 to 0xBF is a control change with the channel in the low nibble: 0xB2 is stored
    // as channel 3.
    if (data == nullptr || size < 3 || (data[0] & 0xF0) != 0xB0)
        return;

    // Unsigned free-running counters: their difference stays right across the 2^32 wrap.
    const auto w = writeIndex.load (std::memory_order_relaxed);
    // When the ring is full the new event is dropped; the callback neither waits nor overwrites an
    // entry the pump has yet to read.
    if (w - readIndex.load (std::memory_order_acquire) >= (uint32_t) eventRingSize)
        return;

    // The mask replaces a modulo and works only while eventRingSize is a power of two.
    events[w & (eventRingSize - 1)] = { word, (uint8_t) ((data[0] & 0x0F) + 1), (uint8_t) (data[1] & 0x7F),
                                        (uint8_t) (data[2] & 0x7F), gestureCounter.load() };
    // The release store publishes the entry written above; it pairs with the acquire load in
    // drainEvents, so the index must move last.
    writeIndex.store (w + 1, std::memory_order_release);
}

// The unsigned difference keeps the order across the counter's wrap: event 5 against gesture 6
// gives 0xFFFFFFFF, which is older; 6 against 6 gives 0, which is not; 0xFFFFFFFF against 0 is
// again older. It holds while the two are less than 2^31 apart.
bool MidiLearn::isOlderThanGesture (uint32_t eventStamp, uint32_t gestureStamp) noexcept
{
    return eventStamp - gestureStamp >= 0x80000000u;
}

//==============================================================================
MidiLearn::Pump::~Pump()
{
    // Stopped here, while the mutex and the other members still exist, and not only in the base
    // class destructor.
    stopTimer();
}

void MidiLearn::Pump::timerCallback()
{
    MidiLearn* engine = nullptr;
    {
        const std::lock_guard<std::mutex> guard (mutex);
        engine = owner.load();

        // A nested message loop inside a callout of this tick lands here again: let it pass.
        if (engine == nullptr || ticking)
            return;

        ticking = true;
        // Lets shutdown tell a call from inside this tick, which must not wait for the tick's end,
        // from a call on another thread, which must.
        tickThread = currentThreadTag();
    }

    engine->runTick (*this);

    {
        // The pump is still alive here even if the tick shut the engine down, because shutdown
        // then leaves the deletion to a later message. The engine itself must not be touched any
        // more.
        const std::lock_guard<std::mutex> guard (mutex);
        ticking = false;
        tickThread = 0;
    }
    idle.notify_all();
}

void MidiLearn::Pump::watchDeviceList()
{
    // A repeated call leaves the running tick count alone, so frequent callers cannot keep
    // postponing the poll.
    if (std::exchange (watching, true))
        return;

    ticksSincePoll = 0;
}

//==============================================================================
MidiLearn::MidiLearn (juce::AudioProcessorValueTreeState* tree, juce::CriticalSection* processorLock, juce::String key,
                      std::unique_ptr<MidiInputBackend> inputBackend)
    : apvts (*tree),
      stateLock (*processorLock),
      productKey (std::move (key)),
      backend (inputBackend != nullptr ? std::move (inputBackend) : MidiInputBackend::createSystemBackend()),
      pump (std::make_unique<Pump> (*this))
{
}

MidiLearn::~MidiLearn()
{
    shutdown();
}

void MidiLearn::start()
{
    attachGestures();

    // Without a message manager no timer can run; the listeners are attached all the same, and
    // ticks can be driven through getPump.
    if (pump != nullptr && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        pump->startTimer (pumpIntervalMs);
}

void MidiLearn::attachGestures()
{
    // The list doubles as the "already attached" mark, which lets start, storeMapping and
    // rebuildBindings all call this. After shutdown nothing may be attached again, as the
    // listeners would refer to a stopped engine.
    if (! gestures.empty() || isShutDown())
        return;

    for (auto* parameter : apvts.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            gestures.push_back (std::make_unique<Gesture> (*this, *ranged));
}

bool MidiLearn::isRunning() const noexcept
{
    return pump != nullptr;
}

void MidiLearn::setInputBackend (std::unique_ptr<MidiInputBackend> newBackend)
{
    if (newBackend == nullptr)
        return;

    closeDevice();
    // With the request emptied, the next tick finds that the device named by the state differs
    // from it and opens that device through the new backend.
    requestedDevice = {};
    backend = std::move (newBackend);
}

void MidiLearn::shutdown()
{
    if (pump == nullptr)
        return;

    auto* p = pump.get();
    bool insideTick = false;
    {
        // Under this mutex either the tick has ended or it is our own caller, and no new one can
        // start: once owner is null, timerCallback returns at once.
        std::unique_lock<std::mutex> guard (p->mutex);
        insideTick = p->ticking && p->tickThread == currentThreadTag();

        // A tick on another thread finishes first; one that called us from a callout cannot.
        if (! insideTick)
            p->idle.wait (guard, [p] { return ! p->ticking; });

        p->owner.store (nullptr);
        stopped.store (true);
        // Zero has the armed bit clear, so queueMessage turns everything away, and no queued event
        // can match it, since each was stamped with an odd word.
        generation.store (0);
    }

    closeDevice();
    bindings.clear(); // they point at the gestures
    gestures.clear();

    // Emptying the member is what makes a second shutdown return early and isRunning report false.
    auto doomed = std::move (pump);
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr || (mm->isThisTheMessageThread() && ! insideTick))
        return; // deleted here; its destructor stops the timer

    // Off the message thread, or inside a tick, timerCallback may still have to use the pump's
    // mutex on its way out, so the deletion is posted to run after it.
    auto* raw = doomed.release();
    if (! juce::MessageManager::callAsync ([raw] { delete raw; }))
        raw->stopTimer(); // left behind, stopped: deleting it now could pull it from under a running tick
}

void MidiLearn::startGeneration (bool armed)
{
    if (isShutDown())
    {
        generation.store (0);
        return;
    }

    // Steps of two keep bit 0 free for the armed flag: 4 becomes 6, stored as 7 when armed. On
    // wrapping to 0 the counter skips to 2, because 0 is the word of a stopped engine.
    generationCounter += 2;
    if (generationCounter == 0)
        generationCounter = 2;

    generation.store (generationCounter | (armed ? 1u : 0u), std::memory_order_release);
}

void MidiLearn::stateReplaced()
{
    const juce::ScopedLock sl (stateLock);
    stateReplacements.fetch_add (1);
    // Disarmed until the next rebuildBindings, so that no control change meant for the old state
    // reaches the new one.
    startGeneration (false);
    defaultConsidered = true;
}

//==============================================================================
void MidiLearn::runTick (Pump& p)
{
    // Each look at the system's list opens the sequencer: only a device that is wanted has a reason
    // for it, to open once it is plugged in or to notice it unplugged. "Off" asks for none.
    if (p.watching && deviceMode == 1 && requestedDevice.isNotEmpty())
        pollDeviceList (p);

    // Done before the state lock is taken, since opening a device must happen without it. A change
    // found by the poll above is handled in this same tick.
    if (std::exchange (p.rescanRequested, false))
    {
        rescanDevices();
        if (isShutDown())
            return;
    }

    juce::String wanted;
    {
        // Only tried, so the message thread does not stall behind another holder of the lock. The
        // events stay in the ring for the next tick.
        const juce::ScopedTryLock stl (stateLock);
        if (! stl.isLocked())
            return;

        applyDefaultIfUnset();
        if (isShutDown())
            return;

        // Must come before the drain, so that events meet the bindings of the live tree and those
        // of an outdated generation are dropped.
        rebuildBindings();

        // While the state names another device than the one requested, the queued events may come
        // from the old one. They are left in the ring, and the end of this tick requests the right
        // device.
        const auto deviceSettled = deviceMode != 1 || getDeviceIdentifier (cachedTree) == requestedDevice;
        if (deviceSettled)
        {
            undoOpenedThisTick = false;
            movedThisTick.clear();
            const auto replacementsBefore = stateReplacements.load();

            drainEvents();
            if (isShutDown())
                return;

            // Runs after the whole drain, so a 14-bit parameter moves at most once per tick and
            // with both halves up to date.
            flushPending();
            if (isShutDown())
                return;

            // Record the moves now, inside their own undo step, not whenever the tree next flushes. A
            // state replaced by a callout took the history with it: the tree's flush records the rest.
            if (std::exchange (undoOpenedThisTick, false) && replacementsBefore == stateReplacements.load())
                recordControllerMoves();

            for (auto* g : movedThisTick)
                g->movedThisTick = false;
            movedThisTick.clear();

            if (isShutDown())
                return;
        }

        // Read from the live state again instead of cachedTree, because the callouts above may
        // have replaced it.
        wanted = getDeviceIdentifier (apvts.state.getChildWithName (ids::controller));
    }

    if (deviceMode == 1 && wanted != requestedDevice)
        openDevice (wanted);
}

void MidiLearn::pollDeviceList (Pump& p)
{
    // 50 ticks of 10 ms make one look about every half second.
    if (++p.ticksSincePoll < devicePollTicks)
        return;

    p.ticksSincePoll = 0;
    if (backend->getAvailableDevices() != devices)
        p.rescanRequested = true;
}

void MidiLearn::drainEvents()
{
    numRuns = 0;
    runArrivals = 0;

    // At most one ring's worth per tick, so a steady stream of controller data cannot hold the
    // message thread in this loop.
    for (int n = 0; n < eventRingSize; ++n)
    {
        const auto r = readIndex.load (std::memory_order_relaxed);
        if (r == writeIndex.load (std::memory_order_acquire))
            break;

        // The entry is copied before readIndex moves on, because from then on the MIDI thread may
        // overwrite the slot.
        const auto event = events[r & (eventRingSize - 1)];
        readIndex.store (r + 1, std::memory_order_release);

        handleEvent (event);
        if (isShutDown())
            return;
    }

    applyRuns();
}

void MidiLearn::noteRun (const Event& event)
{
    // One slot per channel and controller: channel 1, CC 7 is slot 7; channel 2, CC 7 is slot 135;
    // the highest is 2047.
    const auto slot = (event.channel - 1) * 128 + event.controller;
    auto& run = runs[slot];
    const auto pressed = event.value >= 64;

    if (! run.used)
    {
        run = { event, 0, 0, pressed, true };
        runSlots[numRuns++] = (uint16_t) slot;
    }
    else
    {
        // Only a rise from below 64 counts. The values 0, 127, 127, 0, 127 leave firstPressed
        // false and laterPresses at 2.
        if (pressed && run.last.value < 64)
            ++run.laterPresses;
        run.last = event;
    }

    // Renewed with each value, so the order is that of the last arrivals: after A, B, A,
    // controller B is applied before A.
    run.order = runArrivals++;
}

void MidiLearn::applyRuns()
{
    // In the order in which each controller's last value arrived.
    std::sort (runSlots, runSlots + numRuns, [this] (uint16_t a, uint16_t b) { return runs[a].order < runs[b].order; });

    // All marks are cleared before anything is applied, because the loop below can return early
    // and a leftover mark would keep its slot out of runSlots in the next tick.
    for (int n = 0; n < numRuns; ++n)
        runs[runSlots[n]].used = false;

    for (int n = 0; n < numRuns; ++n)
    {
        const auto& run = runs[runSlots[n]];
        if (run.last.generation != generation.load())
            continue; // a new generation (the bindings may be new too) drops the rest

        // Goes by index and stops on false, since a callout may rebuild the vector and leave
        // iterators or references dangling.
        for (size_t i = 0; i < bindings.size(); ++i)
            if (! applyRun (i, run))
                break;

        if (isShutDown())
            return;
    }
}

void MidiLearn::flushPending()
{
    for (size_t i = 0; i < bindings.size(); ++i)
    {
        auto& b = bindings[i];
        if (! b.pending || b.gesture == nullptr)
            continue;

        // Taken out of the binding before the callout, after which b may no longer exist. If a
        // tick moves a pair from 64/127 to 65/0, only 8320 is applied, not the passing 8447 of the
        // new coarse with the old fine half.
        b.pending = false;
        const auto value = b.pendingValue;
        const auto event = b.pendingEvent;

        // false: the generation moved, so the bindings may have been rebuilt under us.
        if (! applyValue (*b.parameter, *b.gesture, value, event))
            return;
    }
}

void MidiLearn::handleEvent (const Event& event)
{
    if (event.generation != generation.load())
        return;

    if (isReservedController (event.controller))
    {
        // Learning stays on, so the user can go on to move a controller that can be bound.
        if (learnTarget.isNotEmpty())
            status = reservedControllerText;
        return;
    }

    if (learnTarget.isNotEmpty())
    {
        // The event that teaches the mapping is used up here and does not move the parameter as
        // well.
        learnFrom (event);
        return;
    }

    noteRun (event);
}

void MidiLearn::learnFrom (const Event& event)
{
    // Cleared before storing, because the rebuild inside storeMapping looks at learnTarget to
    // decide whether to stay armed.
    const auto target = std::exchange (learnTarget, {});

    Mapping m;
    m.parameter = target;
    m.cc = event.controller;
    m.channel = event.channel;

    const auto result = storeMapping (m);

    if (result == StoreResult::stored)
        status = "Bound: CC " + juce::String (event.controller) + ", channel " + juce::String (event.channel);
    else if (result == StoreResult::full)
        status = mappingNotStoredText;
    else if (status == listeningText)
        status = nothingReceivedText; // learning has ended either way
}

// Applies one run to one binding. True means go on with the next binding, also when this one did
// not match; false means the bindings may have changed and the caller must stop using them.
bool MidiLearn::applyRun (size_t bindingIndex, const Run& run)
{
    const auto& event = run.last;
    auto& b = bindings[bindingIndex];
    const auto& m = b.mapping;

    if (m.channel != 0 && m.channel != event.channel)
        return true;

    const auto isCoarse = event.controller == m.cc;
    // The lower half arrives 32 controllers above the upper one: with cc 1 it is controller 33.
    const auto isFine = m.highResolution && event.controller == m.cc + 32;
    if ((! isCoarse && ! isFine) || b.gesture == nullptr)
        return true;

    auto& gesture = *b.gesture;
    const auto gestureStamp = gesture.stamp.load();

    // A user gesture since this binding last looked restarts 14-bit pairing.
    if (gestureStamp != b.epoch)
    {
        b.clearReceived();
        b.epoch = gestureStamp;
    }

    const auto i = (size_t) (event.channel - 1);
    const auto pressed = (uint8_t) (event.value >= 64 ? 1 : 0);

    if (gesture.held.load() || isOlderThanGesture (event.stamp, gestureStamp))
    {
        // The latch follows the button even while MIDI is held off, so a press made during a user
        // gesture does not flip the parameter afterwards.
        if (m.toggle)
            b.latched[i] = pressed;
        return true;
    }

    float v = 0.0f;
    if (m.highResolution)
    {
        if (isCoarse)
        {
            b.coarse[i] = event.value;
            b.received[i] |= 1;
        }
        else
        {
            b.fine[i] = event.value;
            b.received[i] |= 2;
        }

        // Both halves must have arrived since the last restart; otherwise a new coarse value would
        // be joined to a stale or zero fine one.
        if (b.received[i] != 3)
            return true;

        // 127 * 128 + 127 is 16383, so the full pair gives exactly 1.
        v = (float) (b.coarse[i] * 128 + b.fine[i]) / 16383.0f;
    }
    else
    {
        v = (float) event.value / 127.0f;
    }

    float target = 0.0f;
    if (m.toggle)
    {
        // Each press after a release flips, so an even number of them in one tick leaves it as it was.
        const auto presses = (run.firstPressed && b.latched[i] == 0 ? 1 : 0) + run.laterPresses;
        b.latched[i] = pressed;
        if (presses % 2 == 0)
            return true;

        target = b.parameter->getValue() >= 0.5f ? 0.0f : 1.0f;
    }
    else
    {
        // A min above max reverses the direction: with 0.8 and 0.2, controller value 0 gives 0.8
        // and 127 gives 0.2.
        target = m.min + (m.max - m.min) * v;
    }

    if (m.highResolution)
    {
        // Later values in the same tick overwrite this one; flushPending applies what is left.
        b.pendingValue = target;
        b.pendingEvent = event;
        b.pending = true;
        return true;
    }

    return applyValue (*b.parameter, gesture, target, event);
}

// Moves the parameter inside a change gesture of its own. A value refused because of the user's
// gesture returns true, since the bindings still stand; false is for a new generation or a
// shutdown.
bool MidiLearn::applyValue (juce::RangedAudioParameter& parameter, Gesture& gesture, float target, const Event& event)
{
    const auto stillCurrent = [&]
    {
        return event.generation == generation.load() && ! gesture.held.load()
            && ! isOlderThanGesture (event.stamp, gesture.stamp.load());
    };

    if (gesture.held.load() || isOlderThanGesture (event.stamp, gesture.stamp.load()))
        return true;

    if (event.generation != generation.load())
        return false;

    openUndoTransaction();
    if (isShutDown())
        return false;

    // Every callout below may end in shutdown (which deletes the gesture) or in a new generation.
    // A gesture the host was told of is ended even then: the parameter outlives the shutdown.
    gesture.applyingThread.store (currentThreadTag());
    parameter.beginChangeGesture();
    if (isShutDown())
    {
        parameter.endChangeGesture();
        return false;
    }

    // Asked again because the callouts above may have let the user grab the parameter or replaced
    // the state. The value is then skipped, but the gesture already begun is still ended.
    if (stillCurrent())
    {
        const auto& range = parameter.getNormalisableRange();
        // Snapped in plain units, so stepped parameters land on a legal value: for 0 to 10 in
        // steps of 1, a target of 0.37 becomes 3.7, then 4, and 0.4 is sent.
        const auto plain = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, target)));
        if (! std::exchange (gesture.movedThisTick, true)) // before the callout, which may delete the gesture
            movedThisTick.push_back (&gesture);

        parameter.setValueNotifyingHost (parameter.convertTo0to1 (plain));
        if (isShutDown())
        {
            parameter.endChangeGesture();
            return false;
        }
    }

    parameter.endChangeGesture();
    if (isShutDown())
        return false;

    // Reset once the gesture has ended, or later user gestures on this thread would be ignored as
    // the engine's own.
    gesture.applyingThread.store (0);

    if (event.generation != generation.load())
        return false;

    status = "Receiving: CC " + juce::String (event.controller);
    return true;
}

//==============================================================================
void MidiLearn::rebuildBindings()
{
    const auto tree = apvts.state.getChildWithName (ids::controller);
    const auto replacements = stateReplacements.load();

    // ValueTree equality compares the underlying object, not the content, so a newly installed
    // child counts as a change even when it holds the same mappings.
    if (tree == cachedTree && seenStateReplacements == replacements)
        return;

    // After an edit of the list under the same device, unchanged bindings keep their latches and
    // 14-bit halves. After a state replacement or a device change, those would describe another
    // situation.
    const auto carryOver = tree != cachedTree && seenStateReplacements == replacements
                        && getDeviceIdentifier (tree) == getDeviceIdentifier (cachedTree);
    cachedTree = tree;

    if (seenStateReplacements != replacements)
    {
        learnTarget = {};
        status = nothingReceivedText;
    }
    seenStateReplacements = replacements;

    auto old = std::move (bindings);
    bindings.clear();
    attachGestures();

    for (const auto& m : readMappings (tree))
    {
        if (! isApplicable (m))
            continue;

        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (apvts.getParameter (m.parameter));
        if (parameter == nullptr)
            continue;

        auto same = carryOver ? std::find_if (old.begin(), old.end(), [&m] (const Binding& b) { return b.parameter != nullptr && b.mapping == m; })
                              : old.end();
        if (same != old.end())
        {
            bindings.push_back (*same);
            // The value waiting there belongs to the generation that ends below.
            bindings.back().pending = false;
            same->parameter = nullptr; // taken
            continue;
        }

        Binding b;
        b.mapping = m;
        b.parameter = parameter;

        const auto gesture = std::find_if (gestures.begin(), gestures.end(), [parameter] (const auto& g) { return &g->parameter == parameter; });
        b.gesture = gesture != gestures.end() ? gesture->get() : nullptr;
        bindings.push_back (b);
    }

    // Queued events of the previous bindings expire here. With no binding and no learning the word
    // is disarmed, and the MIDI callback drops its messages at once.
    startGeneration (isArmedWorthy());
}

MidiLearn::StoreResult MidiLearn::storeMapping (const Mapping& mapping)
{
    const juce::ScopedLock sl (stateLock);

    if (! isApplicable (mapping))
        return StoreResult::notApplicable;

    attachGestures();

    auto list = getMappings();
    // Removed before the size test, so replacing a mapping still works in a full list: 512 entries
    // become 511.
    list.erase (std::remove_if (list.begin(), list.end(), [&mapping] (const Mapping& m) { return m.parameter == mapping.parameter; }),
                list.end());

    if (list.size() >= maxMappings)
        return StoreResult::full;

    list.push_back (mapping);

    const auto replacementsBefore = stateReplacements.load();
    const auto tree = toValueTree (list);
    setControllerTree (tree, true);
    rebuildBindings();

    // Installing the tree tells the host, which may replace the state in response. The mapping
    // counts as stored only if no replacement came in and the bindings were built from this very
    // tree.
    return replacementsBefore == stateReplacements.load() && cachedTree == tree ? StoreResult::stored
                                                                                : StoreResult::overtaken;
}

bool MidiLearn::setMapping (const Mapping& mapping)
{
    return storeMapping (mapping) == StoreResult::stored;
}

//==============================================================================
void MidiLearn::beginLearn (const juce::String& parameterId)
{
    const juce::ScopedLock sl (stateLock);

    applyDefaultIfUnset();
    // Must precede setting learnTarget, since a rebuild that finds a replaced state clears it.
    rebuildBindings();

    auto* parameter = apvts.getParameter (parameterId);
    if (parameter == nullptr || ! parameter->isAutomatable() || isShutDown())
        return;

    learnTarget = parameterId;
    status = listeningText;
    // The new generation drops values queued earlier, so only a controller moved from now on is
    // learned. It is armed even without any binding.
    startGeneration (true);
}

void MidiLearn::cancelLearn()
{
    const juce::ScopedLock sl (stateLock);

    learnTarget = {};
    status = nothingReceivedText;
    // Stays armed only if there are bindings to serve; values queued while listening are dropped
    // and not applied to them.
    startGeneration (! bindings.empty());
}
} // namespace kestrin::midi
