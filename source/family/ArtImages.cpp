// Masters into images: file choice, decoding, the decoded-image flights, context conversion and drawing.
#include "family/ArtStore.h"

#include "compat/JuceCompat.h"
#include "family/ArtThreadState.h"
#include "family/JpegDecoder.h"
#include "family/PngDecoder.h"

#include <cmath>

namespace kestrin::family::art
{
namespace
{
    // Slightly above 2, so that a scale of 2 with a little rounding error, say 2.0005, still picks
    // the x2 master.
    constexpr double highDensityThreshold = 2.001;
    // 96 MiB of converted images, counted at four bytes a pixel.
    constexpr juce::uint64 conversionBudget = 0x6000000;

    bool isSoftwareRenderer (juce::Graphics& g)
    {
        return dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext()) != nullptr;
    }

    // A PNG wins over a JPEG of the same name: "deck" at index 1 tries deck_x36.png, then
    // deck_x36.jpg. When neither exists the result is null and size is 0.
    const char* findMaster (const ArtSet& set, const juce::String& artName, int densityIndex, int& size)
    {
        const auto base = artName + "_" + Store::densitySuffix (densityIndex);
        if (const auto* png = Store::findResource (set, base + ".png", size))
            return png;
        return Store::findResource (set, base + ".jpg", size);
    }
} // namespace

// Every index other than 1 means "x2". The suffix is part of both the resource file name and the
// decoded cache's key.
const char* Store::densitySuffix (int densityIndex) noexcept
{
    return densityIndex == 1 ? "x36" : "x2";
}

// Looks only for the resource and does not decode it, so a damaged master still counts as present.
bool Store::hasImage (const ArtSet& set, const juce::String& artName, int densityIndex)
{
    int size = 0;
    return findMaster (set, artName, densityIndex, size) != nullptr;
}

int Store::useHighDensity (const ArtSet& set, const juce::String& artName, double density)
{
    return density > highDensityThreshold && hasImage (set, artName, 1) ? 1 : 0;
}

juce::Image Store::toSoftwareImage (const void* data, size_t size)
{
    // PNGs and JPEGs never reach JUCE's readers, which crash on damaged data here.
    auto image = detail::looksLikePng (data, size)    ? detail::decodePng (data, size)
                 : detail::looksLikeJpeg (data, size) ? detail::decodeJpeg (data, size)
                                                      : juce::ImageFileFormat::loadFrom (data, size);
    if (! image.isValid())
        return {};

    image = juce::SoftwareImageType().convert (image);
    // JPEGs and RGB or grey PNGs decode to RGB, and the resampler writes nothing across formats, so every
    // master becomes ARGB here rather than baking blank art that would be cached as valid.
    if (image.getFormat() != juce::Image::ARGB)
        image = image.convertedToFormat (juce::Image::ARGB);
    return image;
}

juce::Image makeSoftwareImage (juce::Image::PixelFormat format, int width, int height)
{
    return juce::Image (format, juce::jmax (1, width), juce::jmax (1, height), true, juce::SoftwareImageType());
}

//==============================================================================
juce::Image Store::runFlight (ImageCache& cache, const juce::String& key, const std::function<juce::Image()>& work,
                              bool recordInMark)
{
    // Each turn ends in a cache hit, a recorded key, or a flight that this thread creates or
    // joins. Only a waiter whose flight was deferred goes round again.
    for (;;)
    {
        std::shared_ptr<Flight> flight;
        bool creator = false;
        {
            // The cache lookup and the flight lookup share one lock, so two threads cannot both
            // become creator for the same key.
            const juce::ScopedLock sl (lock);
            if (auto hit = cache.get (key); hit.isValid())
                return hit;
            // Leaves before a flight is made, so drawing inside a ScopeMark neither decodes nor
            // waits for another thread's decode.
            if (recordInMark && detail::markSlot != nullptr)
            {
                detail::recordMissing (key);
                return {};
            }
            auto& slot = flights[key];
            if (slot == nullptr)
            {
                slot = std::make_shared<Flight>();
                creator = true;
            }
            // This reference keeps the flight alive for its waiters after the creator erases it
            // from the map.
            flight = slot;
        }

        if (creator)
        {
            // The thread's flag is cleared so that afterwards it tells only whether this work
            // deferred. It is then merged with the old value, so an enclosing bake still learns of
            // an earlier deferral.
            const auto before = detail::deferredDecode;
            detail::deferredDecode = false;
            // This function does not hold the lock while the work runs, which lets other threads
            // use the store or join this flight meanwhile.
            auto result = work();
            const auto deferred = detail::deferredDecode;
            detail::deferredDecode = before || deferred;
            {
                const juce::ScopedLock sl (lock);
                // A deferred result was made while a master was still undecoded, so it must not
                // enter the cache, even if it is a valid image.
                if (result.isValid() && ! deferred)
                {
                    cache.put (key, result);
                    result = cache.get (key); // the cached instance, should another have put one
                }
                flight->result = deferred ? juce::Image() : result;
                flight->deferred = deferred;
                // Erased before the signal: a waiter that retries must not find this finished
                // flight again, as its event stays signalled and the loop would spin.
                flights.erase (key);
            }
            flight->done.signal();
            return flight->result;
        }

        flight->done.wait();
        // The result and the flag were written before the signal and do not change afterwards, so
        // they are read without the lock. After a deferral this thread tries again and may become
        // the creator itself.
        if (! flight->deferred)
            return flight->result;
    }
}

// Keeps at most one entry per key and returns true when the queue changed, which tells the caller
// to ask for a drain.
bool Store::queueDecode (const juce::String& key, const char* data, int size, bool idle)
{
    // Caller holds the lock. Urgent entries stay ahead of idle ones; an urgent request promotes an idle one.
    const auto existing = std::find_if (pendingDecodes.begin(), pendingDecodes.end(), [&key] (auto& p) { return p.key == key; });
    if (existing != pendingDecodes.end())
    {
        if (idle || existing->idle == idle)
            return false;
        pendingDecodes.erase (existing);
    }

    if (idle)
    {
        pendingDecodes.push_back ({ key, data, size, true });
        return true;
    }

    // Searched only now, because the erase above invalidates iterators. With urgent a, b and idle
    // c queued, a new urgent d gives a, b, d, c; without idle entries it goes to the end.
    const auto firstIdle = std::find_if (pendingDecodes.begin(), pendingDecodes.end(), [] (auto& p) { return p.idle; });
    pendingDecodes.insert (firstIdle, { key, data, size, false });
    // Only urgent requests count as activity, so idle ones do not push back the quiet period they
    // wait for.
    lastActivityMs = now();
    return true;
}

juce::Image Store::loadImage (const ArtSet& set, const juce::String& artName, int densityIndex)
{
    int size = 0;
    const auto* data = findMaster (set, artName, densityIndex, size);
    if (data == nullptr)
        return {};
    // For example "family|deck_x2"; the set's name keeps masters of the same name in different
    // sets apart.
    const auto key = set.name + "|" + artName + "_" + densitySuffix (densityIndex);

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    // Without a MessageManager there is no thread to hand the decode to, so the calling thread
    // decodes through runFlight below.
    if (mm != nullptr && ! mm->isThisTheMessageThread())
    {
        bool added = false;
        {
            const juce::ScopedLock sl (lock);
            if (auto hit = decodedCache.get (key); hit.isValid())
                return hit;
            // A master that has failed once is not queued again, however often it is asked for.
            if (failedDecodes.count (key) != 0)
                return {};

            // The entry holds the bare pointer and no copy, which works because the bytes belong
            // to an embedded resource table. The wait key is recorded even when the entry was
            // queued before, since this job depends on it either way.
            added = queueDecode (key, data, size, detail::jobScope != nullptr && detail::jobScope->idle);
            if (detail::jobScope != nullptr)
                detail::jobScope->waitKeys.push_back (key);
        }
        // Tells the bake around this call that its art is incomplete, so that runFlight does not
        // cache it.
        detail::deferredDecode = true;
        if (added)
            drainSoon();
        return {};
    }

    return runFlight (decodedCache, key, [data, size] { return toSoftwareImage (data, (size_t) size); }, true);
}

//==============================================================================
juce::Image Store::imageForContext (juce::Graphics& g, const juce::Image& image)
{
    if (! image.isValid() || isSoftwareRenderer (g))
        return image;

    const auto type = compat::preferredTemporaryImageType (g);
    if (type == nullptr || type->getTypeID() == juce::SoftwareImageType().getTypeID())
        return image;

    const juce::ScopedLock sl (lock);
    // The pixel data's address identifies the image. Each entry also holds a reference to its
    // source, so that address cannot be reused by another image while the entry exists.
    const auto* pixels = image.getPixelData();
    for (auto it = conversions.begin(); it != conversions.end(); ++it)
        if (it->source.get() == pixels && it->typeId == type->getTypeID())
        {
            conversions.splice (conversions.begin(), conversions, it);
            return conversions.front().converted;
        }

    // Widened before multiplying, so large images cannot overflow int.
    const auto bytes = (juce::uint64) image.getWidth() * (juce::uint64) image.getHeight() * 4u;
    conversions.push_front ({ image.getPixelData(), type->convert (image), type->getTypeID(), bytes });
    conversionBytes += bytes;
    // Drops the least recently used conversions but keeps the newest even when it alone exceeds
    // the budget. Twelve images of 2000 x 1000 pixels fit at 8,000,000 bytes each; a thirteenth
    // pushes out the oldest.
    while (conversionBytes > conversionBudget && conversions.size() >= 2)
    {
        conversionBytes -= conversions.back().bytes;
        conversions.pop_back();
    }
    return conversions.front().converted;
}

void drawCrisp (juce::Graphics& g, const juce::Image& image, float artScale, float x, float y)
{
    if (! image.isValid())
        return;

    auto* store = Store::getInstanceWithoutCreating();
    // Called only once the clip is known not to be empty, so hidden art costs no conversion.
    // Without a store the image is drawn as it is.
    auto forContext = [&] { return store != nullptr ? store->imageForContext (g, image) : image; };

    const auto physical = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto largest = (float) juce::jmax (image.getWidth(), image.getHeight());
    // The scale error, summed over the longest side, must stay under a hundredth of a pixel. At
    // artScale 2 and 400 pixels, the two scales may differ by less than 0.00005.
    if (isSoftwareRenderer (g) && artScale > 0.0f && std::abs (physical - artScale) * largest < 0.01f * artScale)
    {
        const juce::Graphics::ScopedSaveState save (g);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        // Cancels the context's own scale, so image pixels map one to one to device pixels and the
        // low quality setting copies them without blurring.
        g.addTransform (juce::AffineTransform::scale (1.0f / artScale));
        if (! g.isClipEmpty())
            g.drawImageTransformed (forContext(), juce::AffineTransform::translation (x, y));
        return;
    }

    if (! g.isClipEmpty())
        g.drawImageTransformed (forContext(), juce::AffineTransform::translation (x, y).scaled (1.0f / artScale));
}

float scaleFor (const juce::Component* component)
{
    auto b = 1.0f;
    auto s = 0.0f;
    bool hasPeer = false;
    if (component != nullptr)
    {
        b = juce::Component::getApproximateScaleFactorForComponent (component) * juce::Desktop::getInstance().getGlobalScaleFactor();
        if (auto* peer = component->getPeer())
        {
            s = (float) peer->getPlatformScaleFactor();
            hasPeer = true;
        }
    }
    // With no component, or one that is not on a window yet, the primary display's scale stands in
    // for the peer's.
    if (! hasPeer)
    {
        const auto* main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        s = main != nullptr ? (float) main->scale : 1.0f;
    }
    // A platform scale of 1.5 with a component scale of 1.25 gives 1.875; 1 with 0.5 gives 1, not
    // 0.5.
    return juce::jmax (s * b, 1.0f);
}
} // namespace kestrin::family::art

namespace kestrin::family
{
float textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    // The width limit is so large that the line is not shortened in practice. Below, -1 takes in
    // all glyphs from the first, and true includes whitespace.
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, 1.0e10f, false);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}
} // namespace kestrin::family
