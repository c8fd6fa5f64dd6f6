#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace varlo4::ui::detail
{
/** A named lock shared by every process of the same user.

    On POSIX systems it is an exclusive flock() on a file in a folder that only the user can reach
    (see getLockFolder); the folder and the file are opened without following symbolic links and must
    belong to the user. JUCE 7.0.5's InterProcessLock is not used there: it reports success when its
    lock file cannot be opened and keeps the file in a world-writable folder. On Windows the lock is
    JUCE's named mutex.

    Not re-entrant across threads: callers serialise enter and exit (the settings store does so under
    its own lock). Nested enters on one object are counted, as JUCE's lock does. */
class ProcessFileLock
{
public:
    explicit ProcessFileLock (const juce::String& lockName);
    ~ProcessFileLock();

    /** Takes the lock, waiting at most timeoutMs (0 = a single attempt). False when it was not taken,
        also when the lock file cannot be opened safely. */
    bool enter (int timeoutMs);

    /** Releases one enter; the lock is given up when every enter has been matched. */
    void exit();

    /** True while this object holds the lock. */
    bool isLocked() const noexcept;

    /** The name given at construction. */
    const juce::String& getName() const noexcept { return name; }

    /** Where the lock files live: "kestrin-locks" in the user's cache folder (~/.cache), mode 0700. */
    static juce::File getLockFolder();

    /** Enters in its constructor, exits in its destructor if the lock was taken. */
    class ScopedEnter
    {
    public:
        ScopedEnter (ProcessFileLock& lockToEnter, int timeoutMs) : lock (lockToEnter), locked (lock.enter (timeoutMs)) {}
        ~ScopedEnter() { if (locked) lock.exit(); }

        bool isLocked() const noexcept { return locked; }

    private:
        ProcessFileLock& lock;
        const bool locked;

        JUCE_DECLARE_NON_COPYABLE (ScopedEnter)
    };

private:
    struct Pimpl;

    juce::String name;
    std::unique_ptr<Pimpl> pimpl;
    int enterCount = 0;

    JUCE_DECLARE_NON_COPYABLE (ProcessFileLock)
};
} // namespace varlo4::ui::detail
