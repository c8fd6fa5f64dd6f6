#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

namespace kestrin::family::art
{
/** The process-wide art and font store. It counts open editors and live processors; while any
    processor lives it keeps its art, and when both counts reach 0 it releases all cached art. */
class Store : public juce::DeletedAtShutdown
{
public:
    ~Store() override;

    /** The store, created on the first call. */
    static Store* getInstance();

    /** The store if it exists, else null; never creates it. */
    static Store* getInstanceWithoutCreating() noexcept;

    /** Adds the deltas to the editor and processor counts; a negative delta runs the release rule. */
    static void adjustUsage (int32_t editorsDelta, int32_t processorsDelta);

    /** A processor's counterpart of adjustUsage (0, 1) when it is destroyed. */
    static void releaseUsage();

    /** Current counts, for diagnostics and tests. */
    static int getEditorUses() noexcept;
    static int getProcessorUses() noexcept;

    /** Releases cached art when no editor and no processor remain (message thread). */
    static void drainIfUnused();

private:
    Store() = default;
    static void runReleaseRule();

    JUCE_DECLARE_NON_COPYABLE (Store)
};

/** Counts one live processor for the lifetime of the object. */
struct ProcessorUse
{
    ProcessorUse() { Store::adjustUsage (0, 1); }
    ~ProcessorUse() { Store::releaseUsage(); }

    JUCE_DECLARE_NON_COPYABLE (ProcessorUse)
};
} // namespace kestrin::family::art
