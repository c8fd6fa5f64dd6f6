#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <functional>

namespace kestrin
{
/** The processor's undo manager and lock, with two availability flags (bit 0 undo, bit 1 redo).
    Every transaction, undo and redo runs under the processor lock so that it never interleaves with
    a state load, an A/B switch or a preset load. Message thread only. */
struct UndoGuard
{
    static constexpr int32_t canUndoFlag = 1;
    static constexpr int32_t canRedoFlag = 2;

    juce::UndoManager* manager = nullptr;
    juce::CriticalSection* lock = nullptr;
    int32_t flags = 0;
    /** Writes parameter changes the tree has not recorded yet into the current transaction. The
        parameter tree records them only when it next flushes, so without this a quick edit would land
        in whichever transaction is current then. Empty: nothing to flush. */
    std::function<void()> flushPendingChanges;

    /** Starts a named transaction: the next recorded change opens it. Changes still pending go into the
        transaction before it first. */
    void beginTransaction (const juce::String& name);

    /** Undoes the last transaction, with the changes still pending in it; false when there was nothing to undo. */
    bool undo();

    /** Redoes the next transaction; false when there was nothing to redo. */
    bool redo();

    /** Records pending parameter changes into the current transaction; call with the lock held. */
    void flushPending();

    /** Recomputes the flags from the undo manager; call with the lock held. */
    void refreshFlags() noexcept;

    /** Recomputes the flags and releases the lock (the exit of undo and redo). */
    void refreshFlagsAndUnlock() noexcept;
};

/** How UI code reaches a processor's undo guard without knowing the processor class. */
struct GuardedUndoOwner
{
    virtual ~GuardedUndoOwner() = default;

    /** The owner's guard. */
    virtual UndoGuard& getUndoGuard() = 0;
};
} // namespace kestrin
