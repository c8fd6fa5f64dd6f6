/*
 * Passes the controls' requests for knob pictures, decks and lamps to the process-wide art store,
 * and builds the text keys under which knob bakes are queued. A painter can ask with mayBake
 * false, get a null image when nothing is ready, and then request a background bake that ends in a
 * repaint. Methods that use the store fetch its pointer afresh, and without a store they return an
 * empty result, hand back the given image or do nothing. The adapter keeps no state of its own.
 */
#include "controls/ArtAccess.h"

#include "family/ArtStore.h"
#include "family/KnobArt.h"

namespace ravek::ui
{
namespace art = kestrin::family::art;

// An accent of ff3366cc with emphasis 1.3, low level 0 and unity 1 gives "|ff3366cc:1300:0:1000".
// Levels that round to the same thousandth share a key, and so share one queued bake.
juce::String makeColourKey (const CellColours& c)
{
    return "|" + juce::String::toHexString ((int) c.accent.getARGB()).toLowerCase() + ":"
           + juce::String (juce::roundToInt (1000.0f * c.emphasis)) + ":" + juce::String (juce::roundToInt (1000.0f * c.lowLevel))
           + ":" + juce::String (juce::roundToInt (1000.0f * c.unity));
}

juce::String makeKnobArtKey (const KnobRequest& r)
{
    return r.set + "|" + juce::String (r.knobSize) + "|" + juce::String (r.frame) + "|" + juce::String (r.pixelSize)
           + makeColourKey (r.colours);
}

namespace
{
art::LightLook lookOf (const CellColours& c)
{
    return { c.accent.getARGB(), c.emphasis, c.lowLevel, c.unity };
}

juce::String sizeText (int w, int h)
{
    return juce::String (w) + "x" + juce::String (h);
}

/** The process-wide family store as the controls use it. */
class StoreArtAccess final : public ArtAccess
{
public:
    const art::KnobSpec* findKnob (const juce::String& setName, int knobSize) override
    {
        auto* store = art::Store::getInstance();
        return store != nullptr ? store->knobSpecFor (setName, knobSize) : nullptr;
    }

    juce::Image knobPicture (const KnobRequest& r, bool mayBake) override
    {
        auto* store = art::Store::getInstance();
        if (store == nullptr)
            return {};

        // Both branches make the same call. What differs is the mark in scope during the second
        // one, so the arguments of the two must stay identical or a cached picture would not be
        // found again.
        if (mayBake)
            return art::renderKnob (*store, r.set, r.knobSize, r.frame, lookOf (r.colours), r.pixelSize, false);

        // Inside the mark nothing is decoded or baked: a missing picture comes back null.
        const art::ScopeMark mark;
        // The mark is a named local so that it lives until renderKnob has returned; a temporary
        // would be gone before the call.
        return art::renderKnob (*store, r.set, r.knobSize, r.frame, lookOf (r.colours), r.pixelSize, false);
    }

    void requestKnob (const KnobRequest& r, juce::Component& client, juce::Rectangle<int> area) override
    {
        auto* store = art::Store::getInstance();
        if (store == nullptr)
            return;

        // The client is registered before the job is queued, so a bake that finishes quickly still
        // finds someone to repaint. The job captures the request by value because the caller's
        // reference may be gone when it runs.
        store->repaintWhenReady (&client, area);
        store->requestAsync ("bar|" + makeKnobArtKey (r), [r] (art::Store& s)
        {
            art::renderKnob (s, r.set, r.knobSize, r.frame, lookOf (r.colours), r.pixelSize, false);
        }, false);
    }

    void prepareKnob (const KnobRequest& r) override
    {
        if (auto* store = art::Store::getInstance())
            store->prepareKnobs (r.set, r.knobSize, r.frame, lookOf (r.colours), r.pixelSize);
    }

    void prepareLamps (float scale, float displayScale) override { art::prepareLamps (scale, displayScale); }

    juce::Image deck (const juce::String& setName, int width, int height, bool mayBake, bool& deferred) override
    {
        deferred = false;
        auto* store = art::Store::getInstance();
        if (store == nullptr)
            return {};

        if (mayBake)
            return store->bakeDeck (setName, width, height);

        const art::ScopeMark mark;
        auto image = store->bakeDeck (setName, width, height);
        // A null image alone does not count as deferred: the mark must also hold a key. This lets
        // the caller tell a bake that was put off from a deck that cannot be had.
        deferred = ! image.isValid() && mark.getKey().isNotEmpty();
        return image;
    }

    void requestDeck (const juce::String& setName, int width, int height, juce::Component& client) override
    {
        auto* store = art::Store::getInstance();
        if (store == nullptr)
            return;

        store->repaintWhenReady (&client, {});
        store->requestAsync (setName + "|deck|" + sizeText (width, height),
                             [setName, width, height] (art::Store& s) { s.bakeDeck (setName, width, height); }, false);
    }

    void prepareDeck (const juce::String& setName, int width, int height) override
    {
        auto* store = art::Store::getInstance();
        if (store == nullptr)
            return;

        // The master is chosen by density, the pixel width over the contract's frame width: 900
        // pixels over a frame of 400 is 2.25. The test on frame.x keeps that division away from
        // zero.
        if (art::Store::canBakeNow())
            if (auto* set = store->findSet (setName); set != nullptr && set->contract.deck.isNotEmpty() && set->contract.frame.x > 0)
                store->loadImage (*set, set->contract.deck,
                                  art::Store::useHighDensity (*set, set->contract.deck, (double) width / set->contract.frame.x));

        store->requestAsync ("prepare|" + setName + "|" + sizeText (width, height),
                             [setName, width, height] (art::Store& s) { s.bakeDeck (setName, width, height); }, false);

        // The key holds the width without the height, because the density that picks a crop's
        // master depends on width alone. The set is looked up again inside the job instead of
        // carrying a pointer across threads.
        store->requestAsync ("prepare|" + setName + "|crops|" + juce::String (width), [setName, width] (art::Store& s)
        {
            if (auto* set = s.findSet (setName); set != nullptr && set->contract.frame.x > 0)
                for (const auto& crop : set->contract.crops)
                    s.loadImage (*set, crop.first, art::Store::useHighDensity (*set, crop.first, (double) width / set->contract.frame.x));
        }, true);
    }

    juce::Colour meanColour (const juce::String& setName) override
    {
        auto* store = art::Store::getInstance();
        auto* set = store != nullptr ? store->findSet (setName) : nullptr;
        // A set can be non-null only when the store was, so the store needs no second test here.
        return set != nullptr ? juce::Colour (store->getDeckMean (*set)) : juce::Colour();
    }

    juce::Image imageForContext (juce::Graphics& g, const juce::Image& image) override
    {
        auto* store = art::Store::getInstance();
        return store != nullptr ? store->imageForContext (g, image) : image;
    }

    float displayScale (const juce::Component& component) override { return art::scaleFor (&component); }
};
} // namespace

// The adapter is built on the first call and shared by later callers.
ArtAccess& ArtAccess::getDefault()
{
    static StoreArtAccess access;
    return access;
}
} // namespace ravek::ui
