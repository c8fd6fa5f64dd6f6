// The header with an art set whose contract has a header entry (the embedded sets have none), and the
// soft hover key without one: headless renders, so patches are made at once.
#include "family/ArtStore.h"
#include "family/Header.h"
#include "support/FixtureArtSet.h"
#include "support/HeaderFixture.h"

#include <gtest/gtest.h>

using namespace kestrin::family;
using namespace sarex::test;

namespace
{
// Serves as the reference for the hover test, which expects the key to be brighter than this
// value.
const juce::Colour deckGrey { 0xff303030 };

/** A set of a grey deck and the given contract; each set needs a slot of its own (a slot keeps its first files). */
template <int Slot>
void registerDeckSet (const char* setName, const char* contract)
{
    art::Store::getInstance()->registerSet (
        setName,
        makeFixtureTable<Slot> ({
            { "contract.json", textOf (contract) },
            { "deck_x2.png", pngOf (solidImage (juce::Image::ARGB, 1100, 48, deckGrey)) },
        }));
}

void registerHeaderSet()
{
    // A 550 x 24 unit deck (half the design width): pits at x 520 and 530, y 12.
    registerDeckSet<6> ("fixture-header", R"({"frame": [550, 24], "deck": "deck", "header": {"h": 40, "pits": [[520, 12], [530, 14]]}})");
}

// The product's configuration with only the art set changed, so differences in the layout come
// from the contract.
HeaderConfig artConfig()
{
    auto config = productHeaderConfig();
    config.artSet = "fixture-header";
    return config;
}

juce::Image render (std::function<void (juce::Graphics&)> draw, int w = 1100, int h = 48)
{
    // The target starts fully transparent, so an alpha of 0 afterwards means that nothing was
    // drawn at that pixel.
    auto image = solidImage (juce::Image::ARGB, w, h, juce::Colours::transparentBlack);
    juce::Graphics g (image);
    draw (g);
    return image;
}
} // namespace

TEST (HeaderArt, ContractHeaderSetsTheHeightOffsetAndOptionsAroundThePits)
{
    registerHeaderSet();
    const auto* set = art::Store::getInstance()->findSet ("fixture-header");
    ASSERT_NE (set, nullptr);
    const auto layout = kestrin::family::detail::solveHeader (artConfig(), &set->contract);
    // The height comes from the contract's "h" and not from the frame, which is 24 high.
    EXPECT_FLOAT_EQ (layout.height, 40);
    // Pits scaled by 1100 / 550 = 2: x 1040 and 1060; mean y 13.
    EXPECT_FLOAT_EQ (layout.offsetY, 13 - 24);
    // Only x is scaled by 2. The y values 12 and 14 are averaged as they stand, which gives 13.
    EXPECT_EQ (layout.optionsCentre, juce::Point<float> (1050, 13));
    // The area is 48 x 32 around that centre: 1050 - 24 = 1026 and 13 - 16 = -3.
    EXPECT_EQ (layout.optionsArea, juce::Rectangle<float> (1026, -3, 48, 32));
    EXPECT_FLOAT_EQ (layout.slots[6].right, 1026 - 8) << "groups end left of the options area";

    Header header (Theme(), artConfig());
    header.setScaleForWidth ({ 0, 0, 1100, 60 }, 1.0f);
    // The bounds offered are 60 high, but the header takes the 40 of its contract.
    EXPECT_EQ (header.getHeight(), 40);
    // Caps normally start at y 10. The offset of 13 - 24 = -11 moves them to -1, so they begin
    // just above the header's top edge.
    EXPECT_EQ (header.getCapBounds (0).getY(), juce::roundToInt (13 - 24 + 10.0f));
}

TEST (HeaderArt, HoverKeyIsALiftedPatchOfTheDeck)
{
    registerHeaderSet();
    Header header (Theme(), artConfig());
    header.setScaleForWidth ({ 0, 0, 1100, 40 }, 1.0f);
    const auto image = render ([&header] (juce::Graphics& g) { header.paintCapArt (g, { 200, 0, 100, 24 }); });
    // Gain 2 over the key's area in deck units (100, 0, 50, 12), lifting the grey deck.
    const auto inside = image.getPixelAt (250, 10), outside = image.getPixelAt (100, 10);
    // The first pixel lies in the middle of the key and must be clearly brighter than the deck.
    // The second is left of it, where the untouched deck would show if the whole image had been
    // drawn.
    EXPECT_GT (inside.getRed(), deckGrey.getRed() + 10);
    EXPECT_EQ (outside.getAlpha(), 0) << "only the patch is drawn";
}

TEST (HeaderArt, SoftKeyWithoutArtSetIsAFaintRoundedKeyRenderedOnce)
{
    Header header (Theme(), productHeaderConfig());
    header.setScaleForWidth ({ 0, 0, 1100, 48 }, 1.0f);
    auto* store = art::Store::getInstance();
    // An earlier test of the process may have drawn the same key: start from a store without cached art.
    art::Store::drainIfUnused();
    const auto before = [store] { const juce::ScopedLock sl (store->getLock()); return store->controlArtCache.size(); }();
    ASSERT_EQ (before, 0u) << "cached art kept by a live editor or processor";
    const auto first = render ([&header] (juce::Graphics& g) { header.paintCapArt (g, { 200, 12, 120, 24 }); });
    const auto after = [store] { const juce::ScopedLock sl (store->getLock()); return store->controlArtCache.size(); }();
    render ([&header] (juce::Graphics& g) { header.paintCapArt (g, { 200, 12, 120, 24 }); });
    const auto again = [store] { const juce::ScopedLock sl (store->getLock()); return store->controlArtCache.size(); }();
    EXPECT_EQ (after, before + 1);
    EXPECT_EQ (again, after);

    // White at 0.055 opacity (alpha 14) inside, a soft edge 3 units wide, nothing outside.
    EXPECT_NEAR (first.getPixelAt (260, 24).getAlpha(), 14, 1);
    EXPECT_EQ (first.getPixelAt (190, 24).getAlpha(), 0);
    EXPECT_LT (first.getPixelAt (200, 13).getAlpha(), 14) << "rounded corner";
}

TEST (HeaderArt, WithoutADeckFrameTheOptionsDotsAndTheSoftKeyAreDrawnAsWithoutAnArtSet)
{
    struct Case { const char* setName; void (*registerSet) (const char*, const char*); const char* contract; };
    for (const auto& c : { Case { "fixture-header-no-width", &registerDeckSet<7>, R"({"frame": [0, 24], "deck": "deck", "header": {"h": 40, "pits": [[520, 12], [530, 14]]}})" },
                           Case { "fixture-header-no-height", &registerDeckSet<8>, R"({"frame": [550, 0.5], "deck": "deck", "header": {"h": 40, "pits": [[520, 12], [530, 14]]}})" } })
    {
        c.registerSet (c.setName, c.contract);
        auto config = productHeaderConfig();
        config.artSet = c.setName;
        Header header (Theme(), config);
        header.setScaleForWidth ({ 0, 0, 1100, 60 }, 1.0f);

        const auto whole = render ([&header] (juce::Graphics& g) { header.paint (g); }, header.getWidth(), header.getHeight());
        const auto dots = header.getLayout().optionsCentre.toInt();
        int ink = 0;
        for (int y = dots.y - 4; y <= dots.y + 4; ++y)
            for (int x = dots.x - 12; x <= dots.x + 12; ++x)
                ink += whole.getPixelAt (x, y).getAlpha() > 40 ? 1 : 0;
        EXPECT_GT (ink, 12) << c.setName << ": three dots at " << dots.x << ", " << dots.y;

        const auto key = render ([&header] (juce::Graphics& g) { header.paintCapArt (g, { 200, 12, 120, 24 }); });
        EXPECT_NEAR (key.getPixelAt (260, 24).getAlpha(), 14, 1) << c.setName << ": the soft key";
    }
}
