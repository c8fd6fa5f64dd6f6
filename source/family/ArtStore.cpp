/*
 * Builds one shared store on demand, then serves art sets, fonts and cached images from it under a
 * single re-entrant lock. Callers reach it through getInstance, which registers the "family" set
 * before publishing the pointer; contracts and typefaces are loaded on first use. The usage counts
 * live outside the store, so tokens can change them whether or not it exists. A falling count
 * leads through runReleaseRule to drainIfUnused on the message thread, which empties the caches
 * but keeps sets, contracts and typefaces. Destruction stops background work first and then blocks
 * re-creation.
 */
#include "family/ArtStore.h"

#include "family/EmbeddedArt.h"
#include "kit/FallbackTypeface.h"

#include <cmath>
#include <cstring>

namespace kestrin::family::art
{
namespace
{
    // Plain globals so that counting works before the store exists.
    std::atomic<int> editorUses { 0 };
    std::atomic<int> processorUses { 0 };

    // Read without the creation lock on the fast path, so it must be atomic.
    std::atomic<Store*> instance { nullptr };
    // Set once the store is gone: a late getInstance (a posted drain, a bake thread) must not make another.
    std::atomic<bool> destroyed { false };

    // A function-local static is built on first call, so the lock is usable even from code that
    // runs during static initialisation.
    juce::CriticalSection& creationLock()
    {
        static juce::CriticalSection l;
        return l;
    }
} // namespace

Store::Store() : linearToSrgb (new juce::uint8[16384])
{
    // IEC 61966-2-1 transfer functions.
    for (int i = 0; i < 256; ++i)
    {
        // Byte 10 gives 0.0392 and takes the linear branch (about 0.003035); byte 11 gives 0.0431
        // and takes the power branch.
        const auto c = i / 255.0;
        srgbToLinear[i] = (float) (c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4));
    }
    for (int j = 0; j < 16384; ++j)
    {
        // Near black one index step is about 0.2 of a byte, so 14 bits keep dark values apart:
        // byte 10 is linear 0.003035, index 50, which maps back to 10.055 and rounds to 10.
        const auto c = j / 16383.0;
        const auto v = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow (c, 1.0 / 2.4) - 0.055;
        linearToSrgb[(size_t) j] = (juce::uint8) juce::jlimit (0, 255, (int) std::nearbyint (v * 255.0));
    }
}

Store::~Store()
{
    {
        const juce::ScopedLock sl (lock);
        shuttingDown = true;
        // Requests that have not started are dropped along with their in-flight keys, so only jobs
        // already handed to the pool remain to wait for.
        for (auto& request : queuedRequests)
            inFlight.erase (request.key);
        queuedRequests.clear();
    }

    if (pool != nullptr)
    {
        // Called with the store lock released, since a running job that needs the lock could not
        // finish otherwise. Jobs are not interrupted; the wait lasts at most 30 seconds.
        pool->removeAllJobs (false, 30000);
        pool.reset();
    }
    drainTimer.stopTimer();

    // Taken only after the store lock is released: getInstance nests them the other way round,
    // creation lock first and then the store lock inside registerSet.
    const juce::ScopedLock sl (creationLock());
    destroyed = true;
    instance = nullptr;
}

Store* Store::getInstance()
{
    if (auto* s = instance.load (std::memory_order_acquire))
        return s;

    const juce::ScopedLock sl (creationLock());
    // Checked again because another thread may have created the store while this one waited for
    // the lock.
    if (auto* s = instance.load (std::memory_order_acquire))
        return s;
    if (destroyed)
        return nullptr;

    auto* store = new Store();
    store->registerSet ("family", familyArtTable());
    // Published last with release order, so a thread on the lock-free path that sees the pointer
    // also sees the tables and the registered set.
    instance.store (store, std::memory_order_release);
    return store;
}

Store* Store::getInstanceWithoutCreating() noexcept
{
    return instance.load (std::memory_order_acquire);
}

//==============================================================================
void Store::registerSet (const juce::String& name, const ResourceTable& table)
{
    if (table.getNamedResource == nullptr)
        return;

    const juce::ScopedLock sl (lock);
    // Indexing creates an empty entry for a new name. Its null lookup function marks it as
    // unregistered, which works because tables without one are refused above.
    auto& entry = sets[name];
    if (entry.table.getNamedResource != nullptr)
        return;

    entry.name = name;
    entry.table = table;
    entry.parsed = false;
}

const ArtSet* Store::findSet (const juce::String& name)
{
    const juce::ScopedLock sl (lock);
    const auto found = sets.find (name);
    if (found == sets.end())
        return nullptr;

    // Parsing happens under the lock, so two first callers cannot both do it. The returned pointer
    // stays valid as more sets are added, because map insertions do not move existing entries.
    if (! found->second.parsed)
        parseContract (found->second);
    return &found->second;
}

// The two name arrays run in parallel: the index matched in fileNames selects the resource name to
// look up. The comparison is exact, including case, and size stays 0 on each path that returns
// null.
const char* Store::findResource (const ArtSet& set, const juce::String& fileName, int& size)
{
    size = 0;
    const auto* wanted = fileName.toRawUTF8();
    for (int i = 0; i < set.table.count; ++i)
        if (set.table.fileNames[i] != nullptr && std::strcmp (set.table.fileNames[i], wanted) == 0)
        {
            int found = 0;
            const auto* data = set.table.getNamedResource (set.table.names[i], found);
            if (data == nullptr)
                return nullptr;
            size = found;
            return data;
        }
    return nullptr;
}

void Store::parseContract (ArtSet& set)
{
    // Marked first, so that a contract is read once whatever its outcome.
    set.parsed = true;

    int size = 0;
    const auto* data = findResource (set, "contract.json", size);
    if (data == nullptr)
        return;

    parseContractText (juce::String::fromUTF8 (data, size), set.contract);
}

//==============================================================================
juce::Font Store::getFont (float height, bool semiBold, float extraKerning)
{
    juce::Typeface::Ptr face;
    {
        // findSet takes the same lock again, which works because a JUCE CriticalSection is
        // re-entrant.
        const juce::ScopedLock sl (lock);
        if (! fontsLoaded)
        {
            // Set before loading, so a missing or unusable face is not retried on later calls;
            // that weight then keeps using the default font.
            fontsLoaded = true;
            if (auto* set = findSet ("family"))
            {
                auto load = [set] (const char* fileName)
                {
                    int size = 0;
                    const auto* data = findResource (*set, fileName, size);
                    return data != nullptr ? varlo4::glass::createFallbackTypeface (data, (size_t) size) : juce::Typeface::Ptr();
                };
                typeface400 = load ("Archivo-400.ttf");
                typeface600 = load ("Archivo-600.ttf");
            }
        }
        face = semiBold ? typeface600 : typeface400;
    }

    // JUCE 7.0.5 has no FontOptions: a font of a typeface is Font (typeface) at the wanted height.
    auto font = face != nullptr ? juce::Font (face).withHeight (height)
                                : juce::Font (height, semiBold ? juce::Font::bold : juce::Font::plain);
    if (extraKerning != 0.0f) // NaN counts as not 0
        return font.withExtraKerningFactor (extraKerning);
    return font;
}

juce::Image Store::getCached (ImageCache& cache, const juce::String& key)
{
    const juce::ScopedLock sl (lock);
    return cache.get (key);
}

juce::Image Store::getOrPut (ImageCache& cache, const juce::String& key, const juce::Image& image)
{
    const juce::ScopedLock sl (lock);
    // Lookup and insertion share one lock hold, so when two threads render the same key, the later
    // one gets the first image and its own is dropped.
    if (auto hit = cache.get (key); hit.isValid())
        return hit;
    cache.put (key, image);
    return image;
}

juce::uint32 Store::getDeckMean (const ArtSet& set)
{
    const juce::ScopedLock sl (lock);
    return set.contract.mean;
}

void Store::setDeckMeanIfUnknown (const ArtSet& set, juce::uint32 mean)
{
    const juce::ScopedLock sl (lock);
    // Zero doubles as the "unknown" mark, so the first non-zero mean stays. The cast is needed
    // because sets are handed out as const, while the entries in the map are not.
    if (set.contract.mean == 0)
        const_cast<ArtSet&> (set).contract.mean = mean;
}

//==============================================================================
void Store::adjustUsage (int32_t editorsDelta, int32_t processorsDelta)
{
    editorUses.fetch_add (editorsDelta);
    processorUses.fetch_add (processorsDelta);

    // Runs after both counts have changed, so a call with (1, -1) on counts 0 and 1 ends at 1 and
    // 0 and releases nothing.
    if (editorsDelta < 0 || processorsDelta < 0)
        runReleaseRule();
}

void Store::releaseUsage()
{
    processorUses.fetch_sub (1);
    runReleaseRule();
}

int Store::getEditorUses() noexcept { return editorUses.load(); }
int Store::getProcessorUses() noexcept { return processorUses.load(); }

void Store::runReleaseRule()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr)
        return; // no message loop: a release off the message thread is never run
    // A posted check reads the counts when it runs, so an editor opened in the meantime keeps the
    // art.
    if (mm->isThisTheMessageThread())
        drainIfUnused();
    else
        juce::MessageManager::callAsync ([] { drainIfUnused(); });
}

void Store::drainIfUnused()
{
    // Looked up when it runs, never captured: a posted drain may outlive the store.
    auto* store = getInstanceWithoutCreating();
    if (store == nullptr || editorUses.load() != 0 || processorUses.load() != 0)
        return;

    store->clearCachedArt();
}

void Store::clearCachedArt()
{
    const juce::ScopedLock sl (lock);
    controlArtCache.clear();
    deckCache.clear();
    decodedCache.clear();
    conversions.clear();
    conversionBytes = 0;
    deckKeysBySet.clear();
    // Queued idle work goes too; running and parked bakes and pending decodes stay.
    for (auto& request : queuedRequests)
        inFlight.erase (request.key);
    // The keys had to leave inFlight too, or a later request for the same art would be taken as
    // already under way.
    queuedRequests.clear();
}

//==============================================================================
StoreUse::StoreUse()
    : token (juce::Image::ARGB, 1, 1, false, juce::NativeImageType())
{
    editorUses.fetch_add (1);
}

StoreUse::~StoreUse()
{
    // The token image is a member, so it is destroyed only after this body, once the release rule
    // has run or been posted.
    editorUses.fetch_sub (1);
    Store::runReleaseRule();
}
} // namespace kestrin::family::art
