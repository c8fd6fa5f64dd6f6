#include "controls/ArtAccess.h"

#include "family/ArtStore.h"

namespace ravek::ui
{
namespace art = kestrin::family::art;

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

bool usesHighDensityMaster (int pixelWidth, int frameWidth, bool hasX36)
{
    return frameWidth > 0 && hasX36 && (double) pixelWidth / (double) frameWidth > 2.001;
}

namespace
{
juce::String deckKey (const juce::String& set, int w, int h)
{
    return set + "|deck|" + juce::String (w) + "x" + juce::String (h);
}

/** The store as the controls use it. Knob pictures come from the family's knob renderer; until a
    renderer is linked in, no picture is ever ready and the painters draw their placeholders. */
class StoreArtAccess final : public ArtAccess
{
public:
    const art::KnobSpec* findKnob (const juce::String& setName, int knobSize) override
    {
        if (auto* set = findSet (setName))
        {
            const auto it = set->contract.knobs.find (knobSize);
            return it != set->contract.knobs.end() ? &it->second : nullptr;
        }
        return nullptr;
    }

    juce::Image knobPicture (const KnobRequest&, bool) override { return {}; }
    void requestKnob (const KnobRequest&, juce::Component&, juce::Rectangle<int>) override {}
    void prepareKnob (const KnobRequest&) override {}

    juce::Image deck (const juce::String& setName, int width, int height, bool mayBake, bool& deferred) override
    {
        deferred = false;
        auto* store = art::Store::getInstance();
        auto* set = findSet (setName);

        if (store == nullptr || set == nullptr || set->contract.deck.isEmpty() || width < 2 || height < 2)
            return {};

        {
            const juce::ScopedLock sl (store->getLock());
            if (auto cached = store->deckCache.get (deckKey (setName, width, height)); cached.isValid())
                return cached;
        }

        if (! mayBake)
        {
            deferred = true;
            return {};
        }

        return bakeDeckNow (*store, *set, width, height);
    }

    void requestDeck (const juce::String& setName, int width, int height, juce::Component& client) override
    {
        const auto key = deckKey (setName, width, height);
        if (! pending.addIfNotAlreadyThere (key))
            return;

        juce::Component::SafePointer<juce::Component> target (&client);

        // Baked on a later message so that no paint ever waits for it.
        juce::MessageManager::callAsync ([this, key, setName, width, height, target]
        {
            pending.removeString (key);
            bool deferred = false;
            deck (setName, width, height, true, deferred);

            if (target != nullptr)
                target->repaint();
        });
    }

    void prepareDeck (const juce::String& setName, int width, int height) override
    {
        if (auto* set = findSet (setName); set != nullptr && set->contract.deck.isNotEmpty() && set->contract.frame.x > 0)
            loadMaster (*set, width);

        if (auto* store = art::Store::getInstance())
        {
            const juce::ScopedLock sl (store->getLock());
            if (store->deckCache.contains (deckKey (setName, width, height)))
                return;
        }

        const auto key = "prepare|" + setName + "|" + juce::String (width) + "x" + juce::String (height);
        if (! pending.addIfNotAlreadyThere (key))
            return;

        juce::MessageManager::callAsync ([this, key, setName, width, height]
        {
            pending.removeString (key);
            bool deferred = false;
            deck (setName, width, height, true, deferred);
        });
    }

    juce::Colour meanColour (const juce::String& setName) override
    {
        auto* set = findSet (setName);
        return set != nullptr ? juce::Colour (set->contract.mean) : juce::Colour();
    }

    juce::Image imageForContext (juce::Graphics&, const juce::Image& image) override { return image; }

    float displayScale (const juce::Component& component) override
    {
        float scale = juce::Desktop::getInstance().getGlobalScaleFactor() * juce::Component::getApproximateScaleFactorForComponent (&component);

        if (auto* peer = component.getPeer())
            scale *= (float) peer->getPlatformScaleFactor();
        else if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            scale *= (float) display->scale;

        return std::max (1.0f, scale);
    }

private:
    static const art::ArtSet* findSet (const juce::String& name)
    {
        auto* store = art::Store::getInstance();
        return store != nullptr ? store->findSet (name) : nullptr;
    }

    static juce::String masterFile (const art::ArtSet& set, const juce::String& name, bool x36, juce::String& found)
    {
        for (auto* ext : { ".png", ".jpg" })
        {
            const auto file = name + (x36 ? "_x36" : "_x2") + ext;
            int size = 0;
            if (art::Store::findResource (set, file, size) != nullptr && size > 0)
                return found = file;
        }
        return found = {};
    }

    static juce::Image loadMaster (const art::ArtSet& set, int pixelWidth)
    {
        juce::String high, low;
        masterFile (set, set.contract.deck, true, high);
        masterFile (set, set.contract.deck, false, low);
        const auto file = usesHighDensityMaster (pixelWidth, set.contract.frame.x, high.isNotEmpty()) ? high : low;

        if (file.isEmpty())
            return {};

        auto* store = art::Store::getInstance();
        const auto key = set.name + "|master|" + file;
        {
            const juce::ScopedLock sl (store->getLock());
            if (auto cached = store->decodedCache.get (key); cached.isValid())
                return cached;
        }

        int size = 0;
        const auto* data = art::Store::findResource (set, file, size);
        auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size).convertedToFormat (juce::Image::ARGB);

        const juce::ScopedLock sl (store->getLock());
        store->decodedCache.put (key, image);
        return image;
    }

    static juce::Image bakeDeckNow (art::Store& store, const art::ArtSet& set, int width, int height)
    {
        const auto master = loadMaster (set, width);
        if (! master.isValid())
            return {};

        auto baked = master.rescaled (width, height, juce::Graphics::highResamplingQuality);
        const juce::ScopedLock sl (store.getLock());
        store.deckCache.put (deckKey (set.name, width, height), baked);
        return baked;
    }

    juce::StringArray pending;
};
} // namespace

ArtAccess& ArtAccess::getDefault()
{
    static StoreArtAccess access;
    return access;
}
} // namespace ravek::ui
