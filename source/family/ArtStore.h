#pragma once

#include "family/ArtSet.h"
#include "family/ImageCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace kestrin::family::art
{
struct LightLook;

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

    //==============================================================================
    // Masters and images

    /** Density suffixes: index 0 "x2" (masters at twice the design size), 1 "x36" (3.6 times). */
    static const char* densitySuffix (int densityIndex) noexcept;

    /** True when the set has the master of that name at that density, as PNG or JPEG. */
    static bool hasImage (const ArtSet& set, const juce::String& artName, int densityIndex);

    /** 1 when the density is above 2.001 and the x36 master exists, else 0. */
    static int useHighDensity (const ArtSet& set, const juce::String& artName, double density);

    /** The decoded master (ARGB), or a null image when it is missing, failed or queued for decoding.
        Off the message thread the decode is queued for the message thread; inside a ScopeMark the key is
        recorded instead of decoding. */
    juce::Image loadImage (const ArtSet& set, const juce::String& artName, int densityIndex);

    /** Decodes PNG or JPEG bytes into an ARGB software image (null on failure). */
    static juce::Image toSoftwareImage (const void* data, size_t size);

    /** The image in the context's preferred image type (unchanged on the software renderer). */
    juce::Image imageForContext (juce::Graphics& g, const juce::Image& image);

    /** sRGB byte to linear light, and linear light (14-bit index) to sRGB byte. */
    const float* getSrgbToLinear() const noexcept { return srgbToLinear; }
    const juce::uint8* getLinearToSrgb() const noexcept { return linearToSrgb.get(); }

    //==============================================================================
    // Knob and lamp contracts

    /** The set of that name if its contract has a knob of exactly px, else "family" if it has, else null. */
    const ArtSet* contractFor (const juce::String& setName, int px);

    /** The set of that name if its contract has a lamp, else "family" if it has, else null. */
    const ArtSet* lampContractFor (const juce::String& setName);

    /** The knob spec that contractFor finds, or null. */
    const KnobSpec* knobSpecFor (const juce::String& setName, int px);

    /** Decodes the body, cap and light masters a knob of that pixel size would use (they stay cached). */
    void preloadKnobImages (const juce::String& setName, int px, int pixelSize, bool dim);

    /** Makes sure a knob image will be ready without blocking a paint: decodes its masters now when this
        thread may, and queues its render on the pool. */
    void prepareKnobs (const juce::String& setName, int px, int frameIndex, const LightLook& look, int pixelSize);

    //==============================================================================
    // Baking

    /** Runs the bake for the key on the pool unless the key is queued, running or parked already. Idle
        bakes wait until nothing else has happened for 100 ms. */
    void requestAsync (const juce::String& key, std::function<void (Store&)> bake, bool idle);

    /** Repaints the component (or the area of it; empty for all of it) when some bake finishes. Message thread. */
    void repaintWhenReady (juce::Component* component, juce::Rectangle<int> area);

    /** True when this thread may decode or bake synchronously: the message thread outside any ScopeMark. */
    static bool canBakeNow();

    /** The set's deck scaled to the size (null when the set has no deck, the size is below 2 or the master
        is still being decoded). At most 3 sizes per set stay cached. */
    juce::Image bakeDeck (const juce::String& setName, int width, int height);

    /** Posts one drainFinished to the message thread unless one is outstanding. */
    void drainSoon();

    /** The message-thread drain: decodes queued masters in an 8 ms slice, restarts parked bakes, starts idle
        work when quiet. Does nothing on other threads. */
    void drainFinished();

    /** The clock of the idle rule and the decode slice (milliseconds); tests replace it. */
    void setClock (std::function<double()> clockMs);

    /** Counts for diagnostics and tests (under the lock). */
    int getPendingDecodeCount();
    int getParkedJobCount();
    int getQueuedRequestCount();
    bool isInFlight (const juce::String& key);
    bool hasFailedDecode (const juce::String& key);

    /** The cache's image under the key, under the lock. */
    juce::Image getCached (ImageCache& cache, const juce::String& key);

    /** Stores the image unless another thread stored one first, and returns the cached instance. */
    juce::Image getOrPut (ImageCache& cache, const juce::String& key, const juce::Image& image);

    /** The store's recursive lock over its sets, caches and queues. */
    juce::CriticalSection& getLock() noexcept { return lock; }

    /** One decode or deck bake in progress, shared by every thread that wants the same key. */
    struct Flight
    {
        juce::WaitableEvent done { true };
        juce::Image result;
        bool deferred = false;
    };

private:
    struct PendingDecode
    {
        juce::String key;
        const char* data = nullptr;
        int size = 0;
        bool idle = false;
    };

    struct QueuedRequest
    {
        juce::String key;
        std::function<void (Store&)> bake;
    };

    struct ParkedJob
    {
        juce::String key;
        std::function<void (Store&)> bake;
        int attempts = 0;
        bool idle = false;
        std::vector<juce::String> waitKeys;
    };

    struct RepaintTarget
    {
        juce::WeakReference<juce::Component> component;
        juce::Rectangle<int> area;
    };

    struct Conversion
    {
        juce::ImagePixelData::Ptr source;
        juce::Image converted;
        int typeId = 0;
        juce::uint64 bytes = 0;
    };

    struct DrainTimer : juce::Timer
    {
        explicit DrainTimer (Store& s) : store (s) {}
        void timerCallback() override { store.drainFinished(); }
        Store& store;
    };

    Store();
    void parseContract (ArtSet& set);
    static void runReleaseRule();
    void clearCachedArt();
    double now() const;

    // Runs the work for a key once however many threads ask; the others wait and retry after a deferral.
    juce::Image runFlight (ImageCache& cache, const juce::String& key, const std::function<juce::Image()>& work,
                           bool recordInMark);
    bool queueDecode (const juce::String& key, const char* data, int size, bool idle);
    void startJob (const juce::String& key, std::function<void (Store&)> bake, int attempts, bool idle);
    void finishJob (const juce::String& key, bool idle);
    void runBakeJob (const juce::String& key, const std::function<void (Store&)>& bake, int attempts, bool idle);
    void repaintWaiting();
    juce::Image decodeForDrain (const PendingDecode& pending);
    static void postToStore (std::function<void (Store&)> fn);

    // Member order as the store's design gives it; `lock` guards everything above it.
    std::map<juce::String, ArtSet> sets;
    float srgbToLinear[256] {};
    std::unique_ptr<juce::uint8[]> linearToSrgb;

public:
    /** Rendered control art (knobs, bodies, lamps, patches), baked decks and decoded masters. Callers hold
        getLock() around every cache call. */
    ImageCache controlArtCache { 0x3000000 };
    ImageCache deckCache { 0x4000000 };
    ImageCache decodedCache { 0x8000000 };

private:
    std::list<Conversion> conversions;
    juce::uint64 conversionBytes = 0;
    juce::Typeface::Ptr typeface400, typeface600;
    bool fontsLoaded = false;
    std::map<juce::String, std::vector<juce::String>> deckKeysBySet;
    std::vector<PendingDecode> pendingDecodes;
    std::vector<ParkedJob> parkedJobs;
    std::vector<QueuedRequest> queuedRequests;
    int activeJobs = 0;
    double lastActivityMs = 0.0;
    std::set<juce::String> failedDecodes;
    std::map<juce::String, std::shared_ptr<Flight>> flights;
    std::set<juce::String> inFlight;
    bool shuttingDown = false;
    std::vector<RepaintTarget> repaintTargets;
    juce::CriticalSection lock;
    DrainTimer drainTimer { *this };
    std::atomic<bool> drainPosted { false };
    std::unique_ptr<juce::ThreadPool> pool;
    std::function<double()> clock;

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

/** A scope around drawing that must not block: inside it, art that is not ready is not decoded or baked;
    the first missing key is recorded here so the caller can request it. */
class ScopeMark
{
public:
    ScopeMark();
    ~ScopeMark();

    /** The first key that was missing inside this scope, or empty. */
    const juce::String& getKey() const noexcept { return key; }

private:
    juce::String key;
    juce::String* previous = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ScopeMark)
};

/** True when this thread must not finish a render now: its innermost ScopeMark holds a key, or a decode was
    queued for the message thread during the current bake. */
bool bakeDeferred();

/** A cleared software image of the format, at least 1 x 1 pixels. */
juce::Image makeSoftwareImage (juce::Image::PixelFormat format, int width, int height);

/** Draws art made at artScale pixels per unit; pixel-exact on the software renderer when the context's
    scale matches. Image pixel (u, v) lands at ((u + x) / artScale, (v + y) / artScale). */
void drawCrisp (juce::Graphics& g, const juce::Image& image, float artScale, float x, float y);

/** The display scale of a component (its transforms, the desktop scale and its peer's or the main
    display's scale), at least 1. */
float scaleFor (const juce::Component* component);

/** A deferred re-bake of a component's art, for components that bake at their size. */
struct Rebake : juce::Timer
{
    explicit Rebake (juce::Component& ownerComponent, int periodMs = 200) : owner (ownerComponent), period (periodMs) {}
    void timerCallback() override;

    juce::Component& owner;
    int period;
    juce::uint32 lastBakeMs = 0;
    juce::Point<int> drawnSize, requestedSize, pendingSize;
    juce::Image lastBaked;
};

/** Counts one live processor for the lifetime of the object. */
struct ProcessorUse
{
    ProcessorUse() { Store::adjustUsage (0, 1); }
    ~ProcessorUse() { Store::releaseUsage(); }

    JUCE_DECLARE_NON_COPYABLE (ProcessorUse)
};
} // namespace kestrin::family::art

namespace kestrin::family
{
/** The width of one line of text in the font, whitespace included (as a GlyphArrangement lays it out). */
float textWidth (const juce::Font& font, const juce::String& text);
} // namespace kestrin::family
