#pragma once

#include "family/ArtSet.h"
#include "family/ImageCache.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <map>

namespace kestrin::family::art
{
/** The process-wide art and font store: registered art sets with their contracts, the family typefaces and
    the image caches. It counts open editors and live processors; while any processor lives it keeps its
    art, and when both counts reach 0 it releases all cached art. */
class Store : public juce::DeletedAtShutdown
{
public:
    ~Store() override;

    /** The store, created on the first call; null once the store has been destroyed at shutdown (a late
        caller must not build a second store that nothing would delete). Any thread. */
    static Store* getInstance();

    /** The store if it exists, else null; never creates it. */
    static Store* getInstanceWithoutCreating() noexcept;

    /** Registers a set under its name. The first registration of a name wins; a table without a lookup
        function is ignored. */
    void registerSet (const juce::String& name, const ResourceTable& table);

    /** The set of that name, its contract parsed on the first call; null for an unknown name. */
    const ArtSet* findSet (const juce::String& name);

    /** The bytes of the resource with that file name in the set, or null with size 0. */
    static const char* findResource (const ArtSet& set, const juce::String& fileName, int& size);

    /** Archivo at the height, weight 600 when semiBold, else 400; the default sans-serif (bold for
        semiBold) when the faces are missing. A non-zero extraKerning is applied as a kerning factor. */
    juce::Font getFont (float height, bool semiBold, float extraKerning = 0.0f);

    /** The set's deck mean colour (0 while unknown), read under the lock that the deck bake writes it under. */
    juce::uint32 getDeckMean (const ArtSet& set);

    /** Stores the deck mean unless one is known already. */
    void setDeckMeanIfUnknown (const ArtSet& set, juce::uint32 mean);

    /** Adds the deltas to the editor and processor counts; a negative delta runs the release rule. */
    static void adjustUsage (int32_t editorsDelta, int32_t processorsDelta);

    /** A processor's counterpart of adjustUsage (0, 1) when it is destroyed. */
    static void releaseUsage();

    /** Current counts, for diagnostics and tests. */
    static int getEditorUses() noexcept;
    static int getProcessorUses() noexcept;

    /** Clears all cached art when no editor and no processor remain (message thread only). */
    static void drainIfUnused();

    /** Rendered control art (knobs, bodies, lamps, patches), baked decks and decoded masters. Callers hold
        getLock() around every cache call. */
    ImageCache controlArtCache { 0x3000000 };
    ImageCache deckCache { 0x4000000 };
    ImageCache decodedCache { 0x8000000 };

    /** The store's recursive lock over its sets, caches and queues. */
    juce::CriticalSection& getLock() noexcept { return lock; }

private:
    Store();
    void parseContract (ArtSet& set);
    static void runReleaseRule();
    void clearCachedArt();

    std::map<juce::String, ArtSet> sets;
    juce::Typeface::Ptr typeface400, typeface600;
    bool fontsLoaded = false;
    bool shuttingDown = false;
    juce::CriticalSection lock;

    friend struct StoreUse;
    JUCE_DECLARE_NON_COPYABLE (Store)
};

/** The editor's usage token: counts one open editor for the lifetime of the object. */
struct StoreUse
{
    StoreUse();
    ~StoreUse();

private:
    // A native 1 x 1 image made with the token, so the native image type stays loaded while editors exist.
    juce::Image token;

    JUCE_DECLARE_NON_COPYABLE (StoreUse)
};

/** Counts one live processor for the lifetime of the object. */
struct ProcessorUse
{
    ProcessorUse() { Store::adjustUsage (0, 1); }
    ~ProcessorUse() { Store::releaseUsage(); }

    JUCE_DECLARE_NON_COPYABLE (ProcessorUse)
};
} // namespace kestrin::family::art
