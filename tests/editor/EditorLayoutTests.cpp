// The editor's geometry as tables: layout and scale, the size restore, and the plate's placement and pin.
#include "editor/EditorLayout.h"
#include "editor/UiStateProperties.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

using namespace ravek::ui;

// The scale is the smaller of width / 1200 and height / 720, held between 1 and 1.75, and the
// toolbar is 44 times that. At 2400 x 720 the ratios are 2 and 1, so the height decides and the
// scale stays 1.
TEST (EditorLayoutRules, ScaleAndToolbarHeightFollowTheSmallerRatio)
{
    struct Case { int w, h; float scale; int toolbar; };
    const Case cases[] = {
        { 1200, 720, 1.0f, 44 },
        { 2100, 1260, 1.75f, 77 },
        { 2400, 1400, 1.75f, 77 }, // min(1.944, 2) clamped
        { 760, 420, 1.0f, 44 },    // never scaled down
        { 1650, 990, 1.375f, 60 }, // 60.5 rounds to even
        { 2400, 720, 1.0f, 44 },
        { 1200, 30, 1.0f, 30 },    // no taller than the window
    };

    for (const auto& c : cases)
    {
        const auto l = computeEditorLayout (c.w, c.h);
        EXPECT_FLOAT_EQ (l.scale, c.scale) << c.w << "x" << c.h;
        EXPECT_EQ (l.toolbar, juce::Rectangle<int> (0, 0, c.w, c.toolbar)) << c.w << "x" << c.h;
        // Toolbar and content share the window without gap or overlap. In the 1200 x 30 case the
        // toolbar takes all of it and the content has height 0.
        EXPECT_EQ (l.content, juce::Rectangle<int> (0, c.toolbar, c.w, c.h - c.toolbar)) << c.w << "x" << c.h;
    }
}

// A size of at most 960 x 560 without the revision mark is replaced by 1200 x 720; one unit more
// in either direction, or the mark, keeps it. The raw size and the clamped one are checked apart,
// as only the latter is held to 760..2400 by 420..1400.
TEST (EditorLayoutRules, RestoredSizeTakesTheStateAndUpgradesOldCompactSizesOnce)
{
    struct Case
    {
        std::map<juce::String, int> state;
        int width, height, clampedWidth, clampedHeight;
        // True only when both width and height are present and positive. An upgraded old size
        // still counts as stored, although its numbers are replaced.
        bool stored;
    };
    const Case cases[] = {
        { {}, 1200, 720, 1200, 720, false },
        { { { "uiWidth", 960 }, { "uiHeight", 560 } }, 1200, 720, 1200, 720, true },
        { { { "uiWidth", 960 }, { "uiHeight", 560 }, { "compactViewRevision", 1 } }, 960, 560, 960, 560, true },
        { { { "uiWidth", 961 }, { "uiHeight", 560 } }, 961, 560, 961, 560, true },
        { { { "uiWidth", 960 }, { "uiHeight", 561 } }, 960, 561, 960, 561, true },
        { { { "uiWidth", 300 }, { "uiHeight", 300 }, { "compactViewRevision", 1 } }, 300, 300, 760, 420, true },
        { { { "uiWidth", 300 }, { "uiHeight", 300 } }, 1200, 720, 1200, 720, true },
        { { { "uiWidth", 5000 }, { "uiHeight", 3000 } }, 5000, 3000, 2400, 1400, true },
        { { { "uiWidth", 1400 } }, 1400, 720, 1400, 720, false },           // height missing: no stored size
        { { { "uiWidth", 0 }, { "uiHeight", 900 } }, 0, 900, 760, 900, false }, // not a stored size, but clamped
    };

    for (const auto& c : cases)
    {
        std::vector<juce::String> reads;
        // This reader stands in for the saved state: a missing key yields the fallback that
        // restoreWindowSize passes, which is how the defaults 1200 and 720 come out of an empty
        // map.
        const auto restored = restoreWindowSize ([&] (const juce::Identifier& name, int fallback) {
            reads.push_back (name.toString());
            const auto it = c.state.find (name.toString());
            return it != c.state.end() ? it->second : fallback;
        });

        const auto label = juce::String (c.width) + "x" + juce::String (c.height);
        EXPECT_EQ (restored.width, c.width) << label;
        EXPECT_EQ (restored.height, c.height) << label;
        EXPECT_EQ (restored.clampedWidth(), c.clampedWidth) << label;
        EXPECT_EQ (restored.clampedHeight(), c.clampedHeight) << label;
        EXPECT_EQ (restored.hasStoredSize, c.stored) << label;
    }
}

namespace
{
// The base case that the placement tests vary: the smallest window at scale 1, with the node in
// the middle of its width. Fields not set here keep their defaults, so the plate is neither pinned
// nor placed before.
PanelPlacementInput plateAt760x420()
{
    PanelPlacementInput in;
    in.content = computeEditorLayout (760, 420).content;
    in.band = 3;
    in.nodeX = 380.0f;
    return in;
}
} // namespace

TEST (EditorLayoutRules, PlateStandsOnTheBottomOfTheContentUnderItsNode)
{
    auto in = plateAt760x420();
    EXPECT_EQ (in.content, juce::Rectangle<int> (0, 44, 760, 376));

    auto out = placeBandPanel (in);
    ASSERT_EQ (out.action, PanelPlacement::Action::place);
    EXPECT_TRUE (out.makeVisible);
    EXPECT_EQ (out.bounds, juce::Rectangle<int> (172, 262, 416, 128)); // 380 - 208; 44 + 12 + (376 - 24 - 18) - 128

    // The plate is 416 wide and centred on the node, then held between 12 and 760 - 12 - 416 =
    // 332. A node at 740 asks for 532 and gets 332; one at 500 gets 292 unchanged.
    struct Case { float nodeX; int x; };
    for (const auto& c : { Case { 0.0f, 12 }, Case { 100.0f, 12 }, Case { 740.0f, 332 }, Case { 500.0f, 292 } })
    {
        in.nodeX = c.nodeX;
        EXPECT_EQ (placeBandPanel (in).bounds.getX(), c.x) << c.nodeX;
    }

    in.nodeX.reset(); // no selection: as if the node stood at 0
    EXPECT_EQ (placeBandPanel (in).bounds.getX(), 12);

    // At scale 1.75 the metrics scale with it.
    PanelPlacementInput big;
    big.content = computeEditorLayout (2100, 1260).content;
    big.scale = 1.75f;
    big.band = 0;
    big.nodeX = 1050.0f;
    // Width and height are 416 and 128 times 1.75, and x is 1050 - 364. The margin of 12 becomes
    // 21, and the 18 below the plate becomes 31.5, rounded to 32.
    EXPECT_EQ (placeBandPanel (big).bounds, juce::Rectangle<int> (686, 1260 - 21 - 32 - 224, 728, 224));
}

TEST (EditorLayoutRules, PlateHidesKeepsOrStaysStillAsTheRulesSay)
{
    auto in = plateAt760x420();
    // The plate already stands where the base case would put it, so a row that moves it or keeps
    // it does so because of its own change.
    in.current = { 172, 262, 416, 128 };

    // Action and makeVisible are independent: a content under 100 keeps the plate without showing
    // it, while typing keeps its place and still shows it. The x of a row counts only when the
    // action is place.
    struct Case
    {
        const char* name;
        std::function<void (PanelPlacementInput&)> change;
        PanelPlacement::Action action;
        bool visible;
        int x;
    };
    // In a content of 100 x 100 the right limit falls below the left margin, and the left margin
    // wins with 12. For the rows with the node at 600, following it would give 392, clamped to
    // 332; a result of 100 therefore proves that the plate stayed.
    const Case cases[] = {
        { "no band hides", [] (auto& i) { i.band = -1; }, PanelPlacement::Action::hide, false, 0 },
        { "content 99 wide keeps", [] (auto& i) { i.content.setWidth (99); }, PanelPlacement::Action::keep, false, 0 },
        { "content 99 high keeps", [] (auto& i) { i.content.setHeight (99); }, PanelPlacement::Action::keep, false, 0 },
        { "content 100 places", [] (auto& i) { i.content.setSize (100, 100); }, PanelPlacement::Action::place, true, 12 },
        { "typing inside keeps", [] (auto& i) { i.interacting = true; }, PanelPlacement::Action::keep, true, 0 },
        { "typing partly outside moves",
          [] (auto& i) { i.interacting = true; i.current = i.current.withY (380); }, PanelPlacement::Action::place, true, 172 },
        // Hysteresis: the same band in the same content stays where it is while the node moves.
        { "node moved, same band",
          [] (auto& i) { i.lastPlacedBand = 3; i.lastPlacedContent = i.content; i.nodeX = 600.0f; i.current = i.current.withX (100); },
          PanelPlacement::Action::place, true, 100 },
        { "same band, current beyond the right",
          [] (auto& i) { i.lastPlacedBand = 3; i.lastPlacedContent = i.content; i.current = i.current.withX (500); },
          PanelPlacement::Action::place, true, 332 },
        { "another band jumps",
          [] (auto& i) { i.lastPlacedBand = 2; i.lastPlacedContent = i.content; i.nodeX = 600.0f; i.current = i.current.withX (100); },
          PanelPlacement::Action::place, true, 332 },
        { "content changed jumps",
          [] (auto& i) { i.lastPlacedBand = 3; i.lastPlacedContent = { 0, 44, 800, 376 }; i.nodeX = 300.0f; i.current = i.current.withX (100); },
          PanelPlacement::Action::place, true, 92 },
        { "pinned left top", [] (auto& i) { i.pinned = true; i.pinX = 0.0f; i.pinY = 0.0f; }, PanelPlacement::Action::place, true, 12 },
        { "pinned right", [] (auto& i) { i.pinned = true; i.pinX = 1.0f; i.pinY = 1.0f; }, PanelPlacement::Action::place, true, 332 },
    };

    for (const auto& c : cases)
    {
        // Each row changes its own copy, so no change leaks into the next.
        auto changed = in;
        c.change (changed);
        const auto out = placeBandPanel (changed);
        EXPECT_EQ (out.action, c.action) << c.name;
        EXPECT_EQ (out.makeVisible, c.visible) << c.name;
        if (c.action == PanelPlacement::Action::place)
            EXPECT_EQ (out.bounds.getX(), c.x) << c.name;
    }

    // Pinned: y from the fraction of the free height above the plate.
    auto pinned = in;
    pinned.pinned = true;
    // The fractions apply to the free space inside the margins: 0.5 of the 320 free across gives
    // 12 + 160 = 172. Down the window, 0 is the top margin at 56 and 1 the usual resting place at
    // 262.
    pinned.pinX = 0.5f;
    pinned.pinY = 0.0f;
    EXPECT_EQ (placeBandPanel (pinned).bounds, juce::Rectangle<int> (172, 56, 416, 128));
    pinned.pinY = 1.0f;
    EXPECT_EQ (placeBandPanel (pinned).bounds.getY(), 262);
    pinned.pinY = 0.5f;
    EXPECT_EQ (placeBandPanel (pinned).bounds.getY(), 56 + 103); // 205.5 rounds to even
}

// This is the inverse of the pinned placement: the proposed corner is clamped first, and the
// fractions are taken from the clamped one. For 92, 262 that is (92 - 12) / 320 = 0.25 and (262 -
// 56) / 206 = 1, which placeBandPanel turns back into the same corner.
TEST (EditorLayoutRules, PinClampsToTheMarginsAndStoresFractionsOfTheFreeSpace)
{
    const auto content = computeEditorLayout (760, 420).content;
    const juce::Point<int> plate (416, 128);

    struct Case { juce::Point<int> proposed; juce::Point<int> topLeft; float x, y; };
    const Case cases[] = {
        { { -500, -500 }, { 12, 56 }, 0.0f, 0.0f },
        { { 5000, 5000 }, { 332, 262 }, 1.0f, 1.0f },
        { { 172, 159 }, { 172, 159 }, 0.5f, 0.5f },
        { { 92, 262 }, { 92, 262 }, 0.25f, 1.0f },
    };

    for (const auto& c : cases)
    {
        const auto pin = pinBandPanel (content, 1.0f, plate, c.proposed);
        EXPECT_EQ (pin.topLeft, c.topLeft) << c.proposed.toString();
        EXPECT_FLOAT_EQ (pin.x, c.x) << c.proposed.toString();
        EXPECT_FLOAT_EQ (pin.y, c.y) << c.proposed.toString();
    }

    // A plate that fills the free width exactly: x falls back to 0.5, y still follows the pointer.
    const auto full = pinBandPanel (content, 1.0f, { 736, 128 }, { 400, 56 });
    EXPECT_EQ (full.topLeft, juce::Point<int> (12, 56));
    EXPECT_FLOAT_EQ (full.x, 0.5f);
    EXPECT_FLOAT_EQ (full.y, 0.0f);

    // No free height either: both fall back.
    const auto cramped = pinBandPanel (content, 1.0f, { 736, 400 }, { 400, 300 });
    EXPECT_FLOAT_EQ (cramped.x, 0.5f);
    EXPECT_FLOAT_EQ (cramped.y, 1.0f);
}

// Missing and non-finite values give the fallback, while finite ones are clamped to 0..1, and
// numbers stored as text are read the same way. The finite check applies to the float: 1e300 gives
// 0.5 here, where clamping it as a double would have given 1. The tiny exponent reads as 0, a
// valid fraction, so its fallback of 1 is not used.
TEST (EditorLayoutRules, StoredPinFractionsReadAsFiniteFractions)
{
    struct Case { juce::var stored; float fallback; float expected; };
    const Case cases[] = {
        { juce::var(), 0.5f, 0.5f },
        { juce::var(), 1.0f, 1.0f },
        { std::numeric_limits<double>::quiet_NaN(), 0.5f, 0.5f },
        { std::numeric_limits<double>::infinity(), 1.0f, 1.0f },
        { "nan", 0.5f, 0.5f },
        { -3.0, 0.5f, 0.0f },
        { 7.0, 1.0f, 1.0f },
        { 0.25, 0.5f, 0.25f },
        { "0.75", 0.5f, 0.75f },
        { 1e300, 0.5f, 0.5f }, // beyond float
        { "1e99999999999", 0.5f, 0.5f }, // an exponent beyond int reads as infinite
        { "1e-99999999999", 1.0f, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (readPanelFraction (c.stored, c.fallback), c.expected) << c.stored.toString();
}
