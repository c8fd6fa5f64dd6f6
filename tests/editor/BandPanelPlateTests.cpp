/*
 * Checks the plate that lies behind a control bar: its place and visibility, the pixel size of the
 * art it asks for, and when it bakes a new deck or stretches the old one. A test moves or changes
 * the bar, draws the plate into an image with render, then compares pixels, the requests recorded
 * by the fixture's art object and the plate's rebake state. Time comes from now through the
 * plate's clock, and the rebake timer is fired by hand, so no test waits. The deck density choice
 * is tested on the art store directly, without a plate.
 */
#include "editor/BandPanelPlate.h"
#include "family/EmbeddedArt.h"
#include "support/ControlBarFixture.h"

using sarex::test::ControlBarFixture;
using ravek::ui::BandPanelPlate;

namespace
{
struct Plate : ControlBarFixture
{
    juce::Component parent;
    // Dereferences bar while the fixture is being constructed, so the base must have created the
    // bar by then and not in a SetUp of its own.
    BandPanelPlate plate { *bar };
    juce::uint32 now = 1000;

    // The plate is added before the bar and so lies behind it. It is added hidden, and becomes
    // visible by following the bar once that shows a band and has a size.
    void SetUp() override
    {
        parent.setBounds (0, 0, 1200, 700);
        parent.addChildComponent (plate);
        parent.addAndMakeVisible (*bar);
        plate.setArtAccess (&art);
        plate.clock = [this] { return now; };
        set (2, "active", 1.0f);
        bar->showBand (2);
        bar->setBounds (100, 300, 416, 128);
    }

    juce::Image render (float deviceScale)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) plate.getWidth() * deviceScale),
                           juce::roundToInt ((float) plate.getHeight() * deviceScale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (deviceScale));
        plate.paint (g);
        return image;
    }
};
} // namespace

TEST_F (Plate, FollowsTheBarWithTheArtsMargin)
{
    // A margin of 24 on each side: 100 - 24 = 76, 300 - 24 = 276, 416 + 48 = 464 and 128 + 48 =
    // 176.
    EXPECT_EQ (plate.getBounds(), juce::Rectangle<int> (76, 276, 464, 176));
    EXPECT_TRUE (plate.isVisible());

    bar->setBounds (50, 40, 832, 256);
    // The margin grows with the bar's width: 832 / 416 x 24 = 48, so x is 50 - 48 = 2 and y is 40
    // - 48 = -8.
    EXPECT_EQ (plate.getBounds(), juce::Rectangle<int> (2, -8, 928, 352));

    bar->setBounds (50, 40, 0, 128);
    EXPECT_FALSE (plate.isVisible()) << "hidden at zero width";

    bar->setBounds (50, 40, 416, 128);
    EXPECT_TRUE (plate.isVisible());
    bar->showBand (-1);
    EXPECT_FALSE (plate.isVisible());
    // Both start as true, so the check passes only if the plate clears them and lets clicks
    // through.
    bool self = true, children = true;
    plate.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
}

TEST (PanelArt, DeckDensityFollowsThePixelWidth)
{
    using kestrin::family::art::Store;
    auto* store = Store::getInstance();
    store->registerSet ("sarexpanel", kestrin::family::art::panelArtTable());
    const auto* set = store->findSet ("sarexpanel");
    ASSERT_NE (set, nullptr);
    // The scales below are pixel widths divided by this frame width, so another width would move
    // the cases off the threshold.
    ASSERT_EQ (set->contract.frame.x, 464);

    struct Case { int pixelWidth; int densityIndex; };
    const Case cases[] = { { 928, 0 }, { 1160, 1 }, { 929, 1 }, { 464, 0 } }; // scales 2, 2.5, just above 2.001, 1

    // The cast keeps the fraction: 929 / 464 in whole numbers would be 2, the same as for 928, and
    // the case just above the threshold would be lost.
    for (const auto& c : cases)
        EXPECT_EQ (Store::useHighDensity (*set, set->contract.deck, (double) c.pixelWidth / set->contract.frame.x), c.densityIndex)
            << c.pixelWidth;
}

TEST_F (Plate, RequestBakeAsksForTheDisplaysPixelSize)
{
    struct Case { float displayScale; juce::Point<int> size; };
    for (const auto& c : { Case { 2.0f, { 928, 352 } }, Case { 2.5f, { 1160, 440 } } })
    {
        art.scale = c.displayScale;
        // Emptied for each display scale, so that exactly one request is counted per call: 464 x
        // 176 at 2.5 gives 1160 x 440.
        art.preparedDecks.clear();
        plate.requestBake();
        ASSERT_EQ (art.preparedDecks.size(), 1u);
        EXPECT_EQ (art.preparedDecks[0], c.size);
    }
}

TEST_F (Plate, FirstPaintFillsThenTheArtIsDrawn)
{
    // No deck is ready yet, so the plate paints a plain colour but still asks for the deck at its
    // own size.
    auto first = render (1.0f);
    EXPECT_EQ (first.getPixelAt (10, 10), juce::Colour (0xff101112));
    EXPECT_EQ (art.deckRequests, (std::vector<juce::Point<int>> { { 464, 176 } }));

    art.deckReady = true;
    auto second = render (1.0f);
    EXPECT_EQ (second.getPixelAt (10, 10), art.deckColour);
    EXPECT_EQ (plate.getRebake().drawnSize, juce::Point<int> (464, 176));

    // At twice the density the deck is baked at 928 x 352 and blitted pixel for pixel.
    now += 1000;
    auto dense = render (2.0f);
    EXPECT_EQ (art.deckCalls.back(), juce::Point<int> (928, 352));
    EXPECT_EQ (dense.getPixelAt (900, 340), art.deckColour);
}

TEST_F (Plate, ResizingShowsTheOldImageUntilTheSizeRests)
{
    // JUCE's millisecond counter passes 2^31 after 24.8 days of uptime and wraps after 49.7.
    for (const juce::uint32 start : { 1000u, 0x80000000u + 1000u, 0xfffff000u })
    {
        SCOPED_TRACE (juce::String::toHexString ((juce::int64) start));
        now = start;
        bar->setBounds (100, 300, 416, 128);
        art.deckReady = true;
        render (1.0f);
        const auto calls = art.deckCalls.size();
        EXPECT_EQ (plate.getRebake().drawnSize, juce::Point<int> (464, 176));

        bar->setBounds (100, 300, 500, 154);
        now += 50;
        auto stretched = render (1.0f);
        EXPECT_EQ (art.deckCalls.size(), calls) << "no bake while the size changes";
        // This pixel lies outside the old 464 x 176 deck, so it has the deck's colour only if the
        // old image is stretched to the new size.
        EXPECT_EQ (stretched.getPixelAt (500, 190), art.deckColour);
        EXPECT_TRUE (plate.getRebake().isTimerRunning());

        now += 50;
        render (1.0f);
        EXPECT_EQ (art.deckCalls.size(), calls);

        // Fired by hand, this tells the plate that the size has come to rest; the next paint then
        // bakes exactly once.
        plate.fireRebakeTimer();
        render (1.0f);
        EXPECT_EQ (art.deckCalls.size(), calls + 1);
        EXPECT_EQ (art.deckCalls.back(), juce::Point<int> (558, 212)) << "margin round (500 / 416 x 24) = 29";
        EXPECT_EQ (plate.getRebake().drawnSize, juce::Point<int> (558, 212));
        now += 1000;
    }
}

TEST_F (Plate, AlphaFollowsTheBar)
{
    art.deckReady = true;
    bar->setAlpha (0.5f);
    plate.followBar(); // as the editor's entrance animation calls it
    auto half = render (1.0f);
    // Half of 255 is 127.5; the tolerance leaves room for rounding.
    EXPECT_NEAR (half.getPixelAt (10, 10).getAlpha(), 128, 2);

    bar->setAlpha (0.0f);
    plate.followBar();
    auto none = render (1.0f);
    EXPECT_EQ (none.getPixelAt (10, 10).getAlpha(), 0);
}
