// Card size, placement search and painting of the tooltip card look-and-feel.
#include "kit/TooltipCardLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace varlo4::ui;
using Request = TooltipCardLookAndFeel::PlacementRequest;

namespace
{
// The leading 0x1f marks the structured form, so the text skips the tip grammar. The 0x1e
// separators then give an empty title, the body, an empty detail and an empty note. The tests thus
// measure one paragraph in the body font, whatever punctuation the text has.
juce::String structured (const char* body)
{
    return juce::String::charToString (0x1f) + "\x1e" + juce::String (juce::CharPointer_UTF8 (body)) + "\x1e\x1e";
}

const auto shortTip = structured ("Short tip");
// Must wrap onto exactly two lines at width 278; the narrowing test asserts that first, because a
// one-line tip would never reach the search.
const auto longTip = structured ("A tip long enough to wrap onto two lines of the card at the widest wrap width there is");

// Leaves preferBelow, avoid and cornerArea at their defaults; a test that needs them sets them on
// the returned request.
Request request (int w, int h, juce::Rectangle<float> anchor, juce::Rectangle<int> area)
{
    Request r;
    r.width = w;
    r.height = h;
    r.anchorX = anchor.getX();
    r.anchorY = anchor.getY();
    r.anchorWidth = anchor.getWidth();
    r.anchorHeight = anchor.getHeight();
    r.area = area;
    return r;
}

// Counts lines after wrapping, so the result depends on the style's fonts as well as on the width.
int lines (const juce::String& tip, float width, const TooltipCardLookAndFeel::Style& style)
{
    return TipText::createLayout (tip, width, style).getNumLines();
}

// Works out the expected card size apart from getTooltipBounds: the text is laid out at its cached
// wrap width, then 24 pixels are added across and 16 down, and both sums are rounded up. A text
// 50.3 wide gives 74.3, so a card 75 wide.
juce::Point<int> cardSize (TooltipCardLookAndFeel& lf, const juce::String& tip)
{
    const auto layout = TipText::createLayout (tip, lf.measureCached (tip), lf.style);
    return { (int) std::ceil (layout.getWidth() + 24.0f), (int) std::ceil (layout.getHeight() + 16.0f) };
}
} // namespace

TEST (TooltipCardLookAndFeel, OneLineTipGetsItsNaturalWidthPlusOne)
{
    TooltipCardLookAndFeel lf;
    const auto natural = TipText::createLayout (shortTip, 278.0f, lf.style).getWidth();
    // Rounding up and adding one leaves slack, so the line cannot wrap when it is laid out again
    // at the width it measured. A natural width of 50.3 becomes 52.
    EXPECT_FLOAT_EQ (lf.measureCached (shortTip), std::ceil (natural) + 1.0f);
}

// A wrapped tip is narrowed as far as it goes without gaining a line, which evens out its lines.
// The test pins both ends: same count at the chosen width, more lines one pixel below it.
TEST (TooltipCardLookAndFeel, LongTipGetsTheNarrowestWidthKeepingItsLineCount)
{
    TooltipCardLookAndFeel lf;
    const auto n = lines (longTip, 278.0f, lf.style);
    ASSERT_EQ (n, 2);

    const auto natural = std::ceil (TipText::createLayout (longTip, 278.0f, lf.style).getWidth()) + 1.0f;
    const auto width = lf.measureCached (longTip);
    // Floor of the search: 45 percent of the natural width, with that width capped at 278, but at
    // least 40. A natural width of 278 gives 125.1.
    const auto lowest = std::max (40.0f, std::min (natural, 278.0f) * 0.45f);

    EXPECT_LT (width, natural);
    EXPECT_GE (width, lowest);
    EXPECT_EQ (lines (longTip, width, lf.style), n);
    EXPECT_GT (lines (longTip, width - 1.0f, lf.style), n); // the search ends within one pixel

    // Cached: the same text asks no layout, a new style measures again.
    EXPECT_FLOAT_EQ (lf.measureCached (longTip), width);
    // The change goes through setStyle and not straight into lf.style, because setStyle is what
    // discards the cached widths. With a body size of 20 the old width would no longer suit the
    // text.
    auto bigger = lf.style;
    bigger.bodySize = 20.0f;
    lf.setStyle (bigger);
    EXPECT_NE (lf.measureCached (longTip), width);
}

// With no anchorProvider set, the anchor is a box reaching 26 pixels from the pointer on each
// side, and the card keeps a gap of 8 from it. The half of the area that holds the pointer picks
// the side, so the card opens towards the larger space.
TEST (TooltipCardLookAndFeel, WithoutProvidersTheCardGoesAroundThePointer)
{
    struct Case { int pointerY; bool below; };
    const Case cases[] = {
        { 100, true },   // upper half
        { 299, true },
        { 300, false },  // the exact half (integer halving) counts as the lower half
        { 500, false },
    };

    for (const auto& c : cases)
    {
        TooltipCardLookAndFeel lf;
        const auto size = cardSize (lf, shortTip);
        // The odd height makes the halving visible: 601 / 2 is 300 in integers, so 299 is still
        // the upper half and 300 is not.
        const auto bounds = lf.getTooltipBounds (shortTip, { 400, c.pointerY }, { 0, 0, 800, 601 });

        // The smallest integer box around the centred card: one pixel wider for an odd width.
        const auto left = 400.0f - (float) size.x / 2.0f;
        // With a card 75 wide, left is 362.5: the box runs from 362 to 438 and is 76 wide.
        EXPECT_EQ (bounds.getX(), (int) std::floor (left));
        EXPECT_EQ (bounds.getRight(), (int) std::ceil (left + (float) size.x));
        EXPECT_EQ (bounds.getHeight(), size.y);
        // For a pointer at 100 the card's top is 100 + 26 + 8 = 134; for one at 500 its bottom is
        // 500 - 26 - 8 = 466.
        EXPECT_EQ (bounds.getY(), c.below ? c.pointerY + 26 + 8 : c.pointerY - 26 - 8 - size.y) << c.pointerY;
    }
}

// Without avoid areas the order alone decides: above, below, right, left, with preferBelow
// swapping the first two. In the first case the anchor's centre is 400, so x is 350, and y is 300
// - 8 - 100 = 192. In the last, the right side would end at 808, past the inset edge at 794, so
// the card goes left to 660 - 8 - 100 = 552.
TEST (TooltipCardLookAndFeel, PlacementFollowsTheCandidateOrder)
{
    struct Case { const char* what; juce::Rectangle<float> anchor; bool preferBelow; juce::Rectangle<int> expected; };
    const juce::Rectangle<int> area { 0, 0, 800, 600 };
    const Case cases[] = {
        { "centred above first", { 380, 300, 40, 20 }, false, { 350, 192, 100, 100 } },
        { "centred below when preferred", { 380, 300, 40, 20 }, true, { 350, 328, 100, 100 } },
        { "below when above does not fit", { 380, 50, 40, 20 }, false, { 350, 78, 100, 100 } },
        { "clamped into the inset", { 0, 300, 40, 20 }, false, { 6, 192, 100, 100 } },
        { "to the right when neither above nor below fits", { 300, 60, 40, 480 }, false, { 348, 250, 100, 100 } },
        { "to the left when the right does not fit", { 660, 60, 40, 480 }, false, { 552, 250, 100, 100 } },
    };

    for (const auto& c : cases)
    {
        // The "clamped" case would be centred at x = 20 - 50 = -30. It is moved to the inset at 6
        // and keeps its place above the anchor, so sliding along the anchor is preferred to
        // changing sides.
        auto r = request (100, 100, c.anchor, area);
        r.preferBelow = c.preferBelow;
        EXPECT_EQ (TooltipCardLookAndFeel::choosePlacement (r), c.expected) << c.what;
    }
}

// Checks the rule over many random layouts: if one side of the anchor has room, the card either
// stays off the anchor or sits where the fallback would put it. Rounds in which no side has room
// assert nothing.
TEST (TooltipCardLookAndFeel, CardNeverCoversItsAnchorWhileACandidateFits)
{
    const juce::Rectangle<int> area { 0, 0, 640, 400 };
    // A fixed seed gives the same layouts on every run, so the round number printed on failure is
    // enough to find the case again.
    juce::Random random (7);

    for (int i = 0; i < 2000; ++i)
    {
        const auto w = 20 + random.nextInt (200), h = 20 + random.nextInt (80);
        // Anchors may stick out past the right and bottom edges of the area, but they are at least
        // 1 by 1, since an empty rectangle would never count as intersecting.
        const juce::Rectangle<float> anchor ((float) random.nextInt (640), (float) random.nextInt (400),
                                             (float) (1 + random.nextInt (300)), (float) (1 + random.nextInt (200)));
        auto r = request (w, h, anchor, area);

        // A few weak avoid areas change costs but never the rule.
        for (int k = 0; k < 3; ++k)
            r.avoid.push_back ({ (float) random.nextInt (640), (float) random.nextInt (400), 60.0f, 30.0f, 1.0f });

        const auto placed = TooltipCardLookAndFeel::choosePlacement (r).toFloat();
        const auto inside = area.toFloat().reduced (6.0f);
        // True if one side has room for the card plus the gap of 8 inside the 6-pixel inset. It
        // looks only along the axis leading away from the anchor; roomAcross covers the card's
        // full size.
        const auto fitsSomewhere = anchor.getY() - 8 - h >= inside.getY() || anchor.getBottom() + 8 + h <= inside.getBottom()
                                || anchor.getRight() + 8 + w <= inside.getRight() || anchor.getX() - 8 - w >= inside.getX();
        const auto roomAcross = (float) w <= inside.getWidth() && (float) h <= inside.getHeight();

        if (fitsSomewhere && roomAcross && ! placed.intersects (anchor))
            continue;

        if (fitsSomewhere && roomAcross)
        {
            // Only the fallback may cover it: centred below or above, on the side with more room.
            const auto below = inside.getBottom() - anchor.getBottom() >= anchor.getY() - inside.getY();
            const auto y = below ? anchor.getBottom() + 8 : anchor.getY() - 8 - (float) h;
            // The inner max keeps the upper limit from dropping below the lower one when the card
            // is taller than the inset area, as jlimit needs its limits in order.
            const auto clampedY = juce::jlimit (inside.getY(), std::max (inside.getY(), inside.getBottom() - (float) h), y);
            // The tolerance of one pixel allows for rounding to the integer rectangle.
            ASSERT_NEAR (placed.getY(), std::floor (clampedY), 1.0f) << i;
        }
    }
}

// The anchor spans the full width, so neither side is free, and a height of 100 leaves too little
// above and below for a card of 60 plus the gap. In the first case there are 194 - 140 = 54 pixels
// below and 40 - 6 = 34 above, so below wins.
TEST (TooltipCardLookAndFeel, WhenNothingFitsTheCardIsCentredOnTheRoomierSide)
{
    const juce::Rectangle<int> area { 0, 0, 400, 200 };
    struct Case { const char* what; juce::Rectangle<float> anchor; int expectedY; };
    const Case cases[] = {
        { "more room below", { 0, 40, 400, 100 }, 134 },  // below at 148, clamped to 194 - 60
        { "more room above", { 0, 60, 400, 100 }, 6 },    // above at -8, clamped to the inset
        { "a tie goes below", { 0, 50, 400, 100 }, 134 },
    };

    for (const auto& c : cases)
    {
        const auto placed = TooltipCardLookAndFeel::choosePlacement (request (100, 60, c.anchor, area));
        EXPECT_EQ (placed.getY(), c.expectedY) << c.what;
        // Centred on the anchor in all cases: 200 - 50.
        EXPECT_EQ (placed.getX(), 150) << c.what;
    }
}

// The inset is 6 or a quarter of the area's shorter side, whichever is less. An area of 40 by 20
// gives 20 / 4 = 5; one of 100 by 100 would give 25, so 6 applies, and its origin of 10, 20 leads
// to 16, 26.
TEST (TooltipCardLookAndFeel, SmallAreaShrinksTheInsetToAQuarter)
{
    struct Case { juce::Rectangle<int> area; int expectedX, expectedY; };
    const Case cases[] = {
        { { 0, 0, 16, 16 }, 4, 4 },
        { { 0, 0, 16, 100 }, 4, 4 },  // one inset for both sides
        { { 0, 0, 40, 20 }, 5, 5 },
        { { 10, 20, 100, 100 }, 16, 26 },
    };

    for (const auto& c : cases)
    {
        // Far bigger than the area: no candidate fits, the fallback clamps to the inset.
        const auto placed = TooltipCardLookAndFeel::choosePlacement (request (200, 200, { 50, 50, 4, 4 }, c.area));
        EXPECT_EQ (placed.getX(), c.expectedX);
        EXPECT_EQ (placed.getY(), c.expectedY);
    }
}

TEST (TooltipCardLookAndFeel, SliderKeepsItsValueTextBandsFree)
{
    const juce::Rectangle<int> slider { 300, 300, 200, 20 };
    const auto anchorWith = [&] (float clearance)
    {
        // Captures by copy, because clearance is a parameter of the outer lambda and is gone by
        // the time the look-and-feel calls the provider.
        return [=] (const juce::String&, juce::Point<int>)
        {
            return std::optional<TooltipCardLookAndFeel::Anchor> ({ slider, true, clearance });
        };
    };

    // A button straight above it, 8 pixels off.
    TooltipCardLookAndFeel button;
    button.anchorProvider = anchorWith (0.0f);
    EXPECT_EQ (button.getTooltipBounds (shortTip, { 400, 310 }, { 0, 0, 800, 600 }).getBottom(), 300 - 8);

    // A slider: the bands cost more than going beside it (right of it: 0.05).
    TooltipCardLookAndFeel lf;
    // A clearance of 20 reserves bands above and below the slider, from y 280 to 340, and the
    // place straight above would cover one of them.
    lf.anchorProvider = anchorWith (20.0f);
    const auto bounds = lf.getTooltipBounds (shortTip, { 400, 310 }, { 0, 0, 800, 600 });
    EXPECT_FALSE (bounds.intersects (slider.expanded (0, 20)));
    EXPECT_EQ (bounds.getX(), 500 + 8);
}

// The anchor's second field decides what happens to a large one. When false, the card goes by a
// square around the pointer, as the anchor itself would leave little room; when true, the whole
// anchor is kept clear.
TEST (TooltipCardLookAndFeel, LargePlainAnchorPlacesTheCardNearThePointerAndOffIt)
{
    TooltipCardLookAndFeel lf;
    lf.anchorProvider = [] (const juce::String&, juce::Point<int>)
    {
        return std::optional<TooltipCardLookAndFeel::Anchor> ({ { 0, 0, 800, 500 }, false, 0.0f });
    };

    // Pointer in the upper half of the graph: below it, stepped 8 pixels past the 140-pixel square.
    const auto bounds = lf.getTooltipBounds (shortTip, { 400, 100 }, { 0, 0, 800, 600 });
    EXPECT_EQ (bounds.getY(), 100 + 70 + 8);
    EXPECT_NEAR (bounds.getCentreX(), 400, 1);

    // A large control (a big slider, say) is still stood next to.
    TooltipCardLookAndFeel control;
    control.anchorProvider = [] (const juce::String&, juce::Point<int>)
    {
        return std::optional<TooltipCardLookAndFeel::Anchor> ({ { 0, 100, 800, 300 }, true, 0.0f });
    };
    const auto beside = control.getTooltipBounds (shortTip, { 400, 200 }, { 0, 0, 800, 600 });
    // The control fills the width, so only above and below remain, and above comes first.
    EXPECT_EQ (beside.getBottom(), 100 - 8);
}

// The two strips leave clear only a block of 60 by 40 in each corner. A corner card stands 8
// pixels in from cornerArea, so it spans x 8 to 68 and overlaps the upright strip by just 8
// pixels, far less than a card beside the anchor. The layout is symmetric, so the result also pins
// the top-left corner over the other three.
TEST (TooltipCardLookAndFeel, CornersOfALargeAnchorAreUsedWhenTheRestIsBlocked)
{
    // The pointer square fills the middle; everything around it is strongly avoided except the corners.
    auto r = request (60, 30, { 180, 130, 40, 40 }, { 0, 0, 400, 300 });
    r.cornerArea = juce::Rectangle<float> (0, 0, 400, 300);
    r.avoid.push_back ({ 60, 0, 280, 300, 50.0f });
    r.avoid.push_back ({ 0, 40, 400, 220, 50.0f });
    EXPECT_EQ (TooltipCardLookAndFeel::choosePlacement (r), juce::Rectangle<int> (8, 8, 60, 30));
}

// The usual places, y 252 above and 328 below, both overlap an avoid area. The card moves beyond
// the upper one and keeps the same gap of 8 from it, which gives 212, still centred on the anchor.
TEST (TooltipCardLookAndFeel, StrongAvoidAreaMakesTheCardStepAroundIt)
{
    auto r = request (100, 40, { 380, 300, 40, 20 }, { 0, 0, 800, 600 });
    r.avoid.push_back ({ 300, 260, 200, 40, 1.5f }); // over the place above the anchor
    r.avoid.push_back ({ 300, 320, 200, 40, 1.5f }); // and below it
    const auto placed = TooltipCardLookAndFeel::choosePlacement (r);
    EXPECT_EQ (placed, juce::Rectangle<int> (350, 260 - 8 - 40, 100, 40));
}

TEST (TooltipCardLookAndFeel, CardIsARoundedBoxWithRimBorderAndFill)
{
    TooltipCardLookAndFeel lf;
    // With sampling off, the colours come straight from the style and can be compared exactly.
    lf.style.sampleBackdrop = false;
    // Cleared to transparent, so the corner pixel shows that nothing was painted there and the rim
    // keeps its own alpha of 0x8c. The inner scope ends the Graphics before pixels are read.
    juce::Image image (juce::Image::ARGB, 200, 60, true);
    {
        juce::Graphics g (image);
        lf.drawTooltip (g, shortTip, 200, 60);
    }

    EXPECT_EQ (image.getPixelAt (100, 0).getARGB(), 0x8c000000u);
    EXPECT_EQ (image.getPixelAt (100, 1).getARGB(), 0xff2e343du);
    EXPECT_EQ (image.getPixelAt (5, 30).getARGB(), 0xff0f1115u);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0); // rounded corner
}

// The tint keeps the backdrop's hue, fixes the brightness and caps the saturation at 0.45: pure
// red falls from 1 to 0.45, while 0.3 passes unchanged.
TEST (TooltipCardLookAndFeel, BackdropTintIsDarkAndAtMostHalfSaturated)
{
    struct Case { juce::Colour backdrop; float saturation; };
    const Case cases[] = {
        { juce::Colour (0xffff0000), 0.45f },
        { juce::Colour::fromHSV (0.6f, 0.3f, 0.9f, 1.0f), 0.3f },
    };

    for (const auto& c : cases)
    {
        TooltipCardLookAndFeel lf;
        int asked = 0;
        lf.backdropProvider = [&] { ++asked; return std::optional<juce::Colour> (c.backdrop); };
        lf.getTooltipBounds (shortTip, { 100, 100 }, { 0, 0, 400, 300 });
        lf.getTooltipBounds (shortTip, { 100, 100 }, { 0, 0, 400, 300 });
        EXPECT_EQ (asked, 1); // known until the next style

        const auto s = lf.getEffectiveStyle();
        EXPECT_NEAR (s.background.getBrightness(), 0.075f, 0.01f);
        // The wide tolerance comes from 8-bit channels: at brightness 0.075 the strongest channel
        // is only about 19, so one step shifts the saturation by about 0.05.
        EXPECT_NEAR (s.background.getSaturation(), c.saturation, 0.06f);
        EXPECT_NEAR (s.outline.getBrightness(), 0.25f, 0.01f);
        EXPECT_NEAR (s.outline.getSaturation(), c.saturation * 0.6f, 0.03f);
        EXPECT_NEAR (s.background.getHue(), c.backdrop.getHue(), 0.02f);

        // setStyle drops the sampled tint, so the effective style is the plain one again.
        lf.setStyle (lf.style);
        EXPECT_EQ (lf.getEffectiveStyle().background, lf.style.background);
    }

    // Without sampling asked for, the provider is never called.
    TooltipCardLookAndFeel plain;
    plain.style.sampleBackdrop = false;
    bool called = false;
    plain.backdropProvider = [&] { called = true; return std::optional<juce::Colour> (juce::Colours::red); };
    plain.getTooltipBounds (shortTip, { 100, 100 }, { 0, 0, 400, 300 });
    EXPECT_FALSE (called);
}
