#pragma once

// Holds the name lookup of one host in this process (the headless tests link the interposer in
// preload/SlowLookup.cpp) or in a child started with environmentFor (the application preloads it).

#include <juce_core/juce_core.h>

#include <atomic>
#include <unistd.h>

namespace sarex::test
{
class SlowLookup
{
public:
    /** The lookup of host lasts until release() or limitMs, whichever comes first. */
    explicit SlowLookup (juce::String hostToHold, int limitMs = 90000)
        : host (std::move (hostToHold)),
          limit (limitMs),
          flag (makeFlagFile())
    {
    }

    ~SlowLookup() { release(); }

    /** Holds lookups made by this process from now on. */
    void holdHere() const
    {
        setenv ("SAREX_SLOW_LOOKUP_HOST", host.toRawUTF8(), 1);
        setenv ("SAREX_SLOW_LOOKUP_FILE", flag.getFullPathName().toRawUTF8(), 1);
        setenv ("SAREX_SLOW_LOOKUP_MS", juce::String (limit).toRawUTF8(), 1);
    }

    /** The entries ("NAME=value") that make a child preload the interposer and hold its lookups. */
    juce::StringArray environmentFor (const juce::String& preloadPath) const
    {
        return { "LD_PRELOAD=" + preloadPath,
                 "ASAN_OPTIONS=verify_asan_link_order=0", // a sanitized application preloads it too
                 "SAREX_SLOW_LOOKUP_HOST=" + host,
                 "SAREX_SLOW_LOOKUP_FILE=" + flag.getFullPathName(),
                 "SAREX_SLOW_LOOKUP_MS=" + juce::String (limit) };
    }

    /** Waits, up to timeoutMs, until a lookup of the host has begun. */
    bool waitUntilStarted (int timeoutMs) const
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

        while (! flag.existsAsFile())
        {
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
                return false;

            juce::Thread::sleep (5);
        }

        return true;
    }

    /** True while a lookup that began is still held. */
    bool isHeld() const { return flag.existsAsFile(); }

    /** Ends every held lookup (it fails, as for an unknown name). */
    void release() const { flag.deleteFile(); }

    const juce::String host;

private:
    // The temporary folder is shared by every test process on the machine: a name of this process's own,
    // so that no other process's release or lookup touches it.
    static juce::File makeFlagFile()
    {
        static std::atomic<int> serial { 0 };
        return juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getNonexistentChildFile ("sarex-slow-lookup-" + juce::String ((int) getpid()) + "-" + juce::String (++serial), ".flag", false);
    }

    const int limit;
    const juce::File flag;
};
} // namespace sarex::test
