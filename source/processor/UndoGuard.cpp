/*
 * Runs undo, redo and new transactions under the processor lock. Each takes the lock, flushes
 * pending parameter changes, calls the undo manager and recomputes the flags before unlocking.
 */
#include "processor/UndoGuard.h"

namespace kestrin
{
namespace
{
    /** Holds the guard's lock and refreshes the flags on the way out, also when the manager throws. */
    struct LockedUndoScope
    {
        explicit LockedUndoScope (UndoGuard& g) : guard (g)
        {
            guard.lock->enter();
            guard.flushPending();
        }
        ~LockedUndoScope() { guard.refreshFlagsAndUnlock(); }

        UndoGuard& guard;
    };
} // namespace

void UndoGuard::beginTransaction (const juce::String& name)
{
    const juce::ScopedLock sl (*lock);
    flushPending();
    manager->beginNewTransaction (name);
    refreshFlags();
}

bool UndoGuard::undo()
{
    const LockedUndoScope scope (*this);
    // The result is computed before the scope's destructor refreshes the flags and unlocks, so the
    // flags already reflect this undo.
    return manager->undo();
}

bool UndoGuard::redo()
{
    const LockedUndoScope scope (*this);
    return manager->redo();
}

void UndoGuard::flushPending()
{
    if (flushPendingChanges)
        flushPendingChanges();
}

void UndoGuard::refreshFlags() noexcept
{
    // Undo alone gives 1, redo alone 2, both 3.
    flags = (manager->canUndo() ? canUndoFlag : 0) | (manager->canRedo() ? canRedoFlag : 0);
}

void UndoGuard::refreshFlagsAndUnlock() noexcept
{
    refreshFlags();
    lock->exit();
}
} // namespace kestrin
