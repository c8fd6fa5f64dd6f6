/*
 * Measures, places and paints tooltip cards. getTooltipBounds() finds a wrap width with
 * measureCached(), asks the optional providers for backdrop, anchor and areas to avoid, and passes
 * a PlacementRequest to choosePlacement(), which scores candidate positions. drawTooltip() then
 * lays the text out at the same cached width, so its lines break as they were measured. The cache
 * and the sampled backdrop last across calls until setStyle() resets them.
 */
#include "kit/TooltipCardLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace varlo4::ui
{
namespace
{
constexpr float minWrapWidth = 40.0f;
constexpr float balancedWidthFraction = 0.45f;
constexpr int widenStep = 2;
constexpr int maxHalvings = 9;

constexpr int pointerSquareHalf = 26;
constexpr int pointerKeepOffHalf = 70;
constexpr float pointerKeepOffWeight = 2.5f;
constexpr float clearanceWeight = 4.0f;
// Areas of at least this weight make candidates step around them; lighter ones only add to the
// score. The pointer and clearance areas made here both exceed it.
constexpr float strongAvoidWeight = 1.5f;
constexpr float largeAnchorAreaFraction = 0.12f;
constexpr float largeAnchorHeightFraction = 0.45f;

// Costs are added up and the lowest wins. Before distance and overlaps, the preferred vertical
// side costs 0, the other 0.03, a corner 0.04, the right 0.05 and the left 0.06.
constexpr float offAlignmentCost = 0.01f;
constexpr float wrongSideCost = 0.03f;
constexpr float rightSideCost = 0.05f;
constexpr float leftSideCost = 0.06f;
constexpr float steppedCost = 0.02f;
constexpr float cornerCost = 0.04f;
constexpr float distanceFree = 8.0f;
constexpr float distanceScale = 500.0f;
constexpr float scoreEpsilon = 0.0001f;

constexpr float tintMaxSaturation = 0.45f;
constexpr float tintFillBrightness = 0.075f;
constexpr float tintOutlineBrightness = 0.25f;
constexpr float tintOutlineSaturation = 0.6f;

using Box = juce::Rectangle<float>;

struct Candidate
{
    float x = 0.0f, y = 0.0f, cost = 0.0f;
};

// Boxes that only share an edge don't overlap, and an empty box overlaps nothing.
bool overlapsStrictly (Box a, Box b) noexcept
{
    return a.getWidth() > 0.0f && a.getHeight() > 0.0f && b.getWidth() > 0.0f && b.getHeight() > 0.0f
        && a.getX() < b.getRight() && b.getX() < a.getRight() && a.getY() < b.getBottom() && b.getY() < a.getBottom();
}

Box boxOf (const detail::Avoid& avoid) noexcept
{
    return { avoid.x, avoid.y, avoid.width, avoid.height };
}

int countLines (const juce::String& tip, float width, const TooltipCardLookAndFeel::Style& style)
{
    return TipText::createLayout (tip, width, style).getNumLines();
}
} // namespace

// The cache holds one tip and is matched by text alone, so anything else that affects the width
// has to clear it, as setStyle() does. Each line count below is a full layout, which is why the
// result is kept.
float TooltipCardLookAndFeel::measureCached (const juce::String& tipText)
{
    if (tipText == cachedText)
        return cachedWidth;

    cachedText = tipText;

    const auto natural = TipText::createLayout (tipText, maxWrapWidth, style);
    const auto lines = natural.getNumLines();
    auto width = std::ceil (natural.getWidth()) + 1.0f;

    // Rounding can push a line over at its own width: widen until the line count is back.
    for (;;)
    {
        width = std::min (width, maxWrapWidth);

        // Ends at maxWrapWidth at the latest, where the line count was taken.
        if (width < maxWrapWidth && countLines (tipText, width, style) > lines)
            width += widenStep;
        else
            break;
    }

    auto result = width;

    // A tip of several lines is narrowed as far as its line count allows, which evens out the
    // lines. A single line keeps its natural width.
    if (lines > 1)
    {
        // Tries the narrowest width allowed first: 45% of the current one, but at least 40 pixels.
        auto low = std::max (width * balancedWidthFraction, minWrapWidth);

        if (countLines (tipText, low, style) <= lines)
        {
            result = low;
        }
        else
        {
            // Halves the range while width is known to fit and low is known not to. From 301, low
            // is 135.45 and the first try is 218; if that fits, the next is 176. The search stops
            // within a pixel or after 9 rounds, and width still fits.
            for (int i = 0; i < maxHalvings && width - low > 1.0f; ++i)
            {
                const auto mid = std::floor ((low + width) * 0.5f);

                if (countLines (tipText, mid, style) <= lines)
                    width = mid;
                else
                    low = mid;
            }

            result = width;
        }
    }

    cachedWidth = result;
    return result;
}

void TooltipCardLookAndFeel::setStyle (const Style& newStyle)
{
    // New fonts or sizes make the cached width wrong, and the backdrop is sampled again for the
    // next card.
    style = newStyle;
    cachedText = {};
    backdropKnown = false;
}

// Works on a copy, so the style that was set stays untouched. Only hue and capped saturation come
// from the backdrop; brightness is fixed, so the card stays dark on a bright background. A
// saturation of 0.8 gives 0.45 for the fill and 0.27 for the outline.
TooltipCardLookAndFeel::Style TooltipCardLookAndFeel::getEffectiveStyle() const
{
    auto s = style;

    if (s.sampleBackdrop && backdropKnown)
    {
        const auto hue = backdropColour.getHue();
        const auto saturation = std::min (backdropColour.getSaturation(), tintMaxSaturation);
        s.background = juce::Colour (hue, saturation, tintFillBrightness, (juce::uint8) 255);
        s.outline = juce::Colour (hue, saturation * tintOutlineSaturation, tintOutlineBrightness, (juce::uint8) 255);
    }

    return s;
}

juce::Rectangle<int> TooltipCardLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> position,
                                                               juce::Rectangle<int> parentArea)
{
    // A provider that returns no colour is asked again for the next tip; once it has returned one,
    // that colour is kept until setStyle().
    if (style.sampleBackdrop && ! backdropKnown && backdropProvider)
    {
        const auto colour = backdropProvider();
        backdropKnown = colour.has_value();
        if (colour)
            backdropColour = *colour;
    }

    const auto layout = TipText::createLayout (tipText, measureCached (tipText), style);

    PlacementRequest request;
    // Uses the width of the longest line, not the wrap width, and rounds up to whole pixels so the
    // text isn't squeezed when drawn.
    request.width = (int) std::ceil (layout.getWidth() + 2.0f + 2.0f * horizontalPadding);
    request.height = (int) std::ceil (layout.getHeight() + 2.0f * verticalPadding);
    request.area = parentArea;
    request.margin = style.margin;

    const auto anchor = anchorProvider ? anchorProvider (tipText, position) : std::optional<Anchor>();

    if (avoidProvider)
        request.avoid = avoidProvider (anchor ? anchor->bounds : juce::Rectangle<int>());

    const auto x = position.x, y = position.y;
    // A 52-pixel square around the pointer stands in for the anchor when there is none: at (300,
    // 200) it runs from 274 to 326 and from 174 to 226.
    const auto pointerSquare = juce::Rectangle<int> (x - pointerSquareHalf, y - pointerSquareHalf,
                                                     2 * pointerSquareHalf, 2 * pointerSquareHalf).toFloat();
    auto anchorBox = pointerSquare;

    if (anchor)
    {
        const auto b = anchor->bounds;
        // In a 1000 x 600 parent an anchor is large above 72000 square pixels or when taller than
        // 270. Controls are exempt and keep the card beside them whatever their size.
        const auto isLarge = (float) b.getWidth() * (float) b.getHeight()
                                 > (float) parentArea.getWidth() * largeAnchorAreaFraction * (float) parentArea.getHeight()
                          || (float) b.getHeight() > largeAnchorHeightFraction * (float) parentArea.getHeight();

        if (! anchor->isControl && isLarge)
        {
            // A graph or panel under the pointer: stand near the pointer, not beside the whole panel.
            request.preferBelow = (float) y < (float) b.getY() + (float) b.getHeight() * 0.5f;
            // The anchor stays the pointer square, but the corners of the panel become extra
            // candidates, and a 140-pixel square around the pointer pushes the card further off.
            request.cornerArea = b.toFloat();
            request.avoid.push_back ({ (float) (x - pointerKeepOffHalf), (float) (y - pointerKeepOffHalf),
                                       2.0f * pointerKeepOffHalf, 2.0f * pointerKeepOffHalf, pointerKeepOffWeight });
        }
        else
        {
            anchorBox = b.toFloat();

            if (const auto c = anchor->clearance; c > 0.0f)
            {
                // Bands above and below the anchor, each as high as the clearance. With 20 and an
                // anchor top at 100, the upper one runs from 80 to 100, so a card there steps past
                // it or pays for the overlap.
                request.avoid.push_back ({ anchorBox.getX(), anchorBox.getY() - c, anchorBox.getWidth(), c, clearanceWeight });
                request.avoid.push_back ({ anchorBox.getX(), anchorBox.getBottom(), anchorBox.getWidth(), c, clearanceWeight });
            }
        }
    }
    else
    {
        request.preferBelow = y < parentArea.getY() + parentArea.getHeight() / 2;
    }

    request.anchorX = anchorBox.getX();
    request.anchorY = anchorBox.getY();
    request.anchorWidth = anchorBox.getWidth();
    request.anchorHeight = anchorBox.getHeight();
    return choosePlacement (request);
}

juce::Rectangle<int> TooltipCardLookAndFeel::choosePlacement (const PlacementRequest& request)
{
    const auto w = (float) request.width, h = (float) request.height;
    const Box anchor { request.anchorX, request.anchorY, request.anchorWidth, request.anchorHeight };
    const auto area = request.area.toFloat();

    // At most a quarter of the area on each side, so a small area still leaves half its width and
    // height for the card.
    const auto inset = std::min ({ request.margin, area.getWidth() * 0.25f, area.getHeight() * 0.25f });
    const auto left = area.getX() + inset, top = area.getY() + inset;
    const auto right = left + std::max (0.0f, area.getWidth() - 2.0f * inset);
    const auto bottom = top + std::max (0.0f, area.getHeight() - 2.0f * inset);
    // When the card is larger than the usable region the maximum falls back to the left or top
    // edge, so clamping shows the card's start.
    const auto maxX = std::max (right - w, left), maxY = std::max (bottom - h, top);
    const auto clampX = [&] (float x) { return x < left ? left : std::min (x, maxX); };
    const auto clampY = [&] (float y) { return y < top ? top : std::min (y, maxY); };

    std::vector<Candidate> candidates;
    candidates.reserve (28);

    const auto centredX = anchor.getX() + anchor.getWidth() / 2.0f - w / 2.0f;
    const auto aboveCost = request.preferBelow ? wrongSideCost : 0.0f;
    const auto belowCost = request.preferBelow ? 0.0f : wrongSideCost;

    // Only the position along the anchor's edge is clamped. Clamping the distance from it could
    // push the card over the anchor; a card that doesn't fit there is rejected later.
    for (const auto x : { centredX, anchor.getX(), anchor.getRight() - w })
    {
        // The exact comparison works because the loop holds centredX itself. An alignment that
        // happens to coincide with it costs nothing extra either.
        const auto base = x == centredX ? 0.0f : offAlignmentCost;
        const auto cx = clampX (x);
        candidates.push_back ({ cx, anchor.getY() - anchorGap - h, base + aboveCost });
        candidates.push_back ({ cx, anchor.getBottom() + anchorGap, base + belowCost });
    }

    const auto centredY = anchor.getY() + anchor.getHeight() / 2.0f - h / 2.0f;

    for (const auto y : { centredY, anchor.getY(), anchor.getBottom() - h })
    {
        const auto base = y == centredY ? 0.0f : offAlignmentCost;
        const auto cy = clampY (y);
        candidates.push_back ({ anchor.getRight() + anchorGap, cy, base + rightSideCost });
        candidates.push_back ({ anchor.getX() - anchorGap - w, cy, base + leftSideCost });
    }

    // Step around strong avoid areas that a candidate runs into.
    for (size_t i = 0; i < 12; ++i)
    {
        const auto c = candidates[i];
        const Box box { c.x, c.y, w, h };
        std::optional<Box> blocked;

        for (const auto& avoid : request.avoid)
            if (avoid.weight >= strongAvoidWeight && overlapsStrictly (box, boxOf (avoid)))
                blocked = blocked ? blocked->getUnion (boxOf (avoid)) : boxOf (avoid);

        if (! blocked)
            continue;

        const auto even = i % 2 == 0;

        if (i < 6)
            candidates.push_back ({ c.x, even ? blocked->getY() - anchorGap - h : blocked->getBottom() + anchorGap, c.cost + steppedCost });
        else
            candidates.push_back ({ even ? blocked->getRight() + anchorGap : blocked->getX() - anchorGap - w, c.y, c.cost + steppedCost });
    }

    if (const auto& q = request.cornerArea)
    {
        const auto nearX = q->getX() + anchorGap, nearY = q->getY() + anchorGap;
        // The card's far edge lies one anchorGap inside the corner area; clamping then brings the
        // position into the usable region.
        const auto farX = nearX + std::max (0.0f, q->getWidth() - 2.0f * anchorGap) - w;
        const auto farY = nearY + std::max (0.0f, q->getHeight() - 2.0f * anchorGap) - h;

        for (const auto& [x, y] : { std::pair { nearX, nearY }, { farX, nearY }, { nearX, farY }, { farX, farY } })
            candidates.push_back ({ clampX (x), clampY (y), cornerCost });
    }

    const auto cardArea = std::max (1.0f, w * h);
    auto best = std::numeric_limits<float>::max();
    std::optional<Box> chosen;

    for (const auto& c : candidates)
    {
        const Box box { c.x, c.y, w, h };

        // Leaving the region or covering the anchor rules a candidate out, whatever its cost.
        if (box.getX() < left || box.getY() < top || box.getRight() > right || box.getBottom() > bottom)
            continue;

        if (overlapsStrictly (box, anchor))
            continue;

        auto score = c.cost;

        for (const auto& avoid : request.avoid)
        {
            const auto overlap = box.getIntersection (boxOf (avoid));

            // The overlap is divided by the smaller of the two areas, so covering a small area
            // completely costs its full weight. A 200 x 60 card over all of a 50 x 20 area of
            // weight 1 adds 1, far more than the side costs.
            if (! overlap.isEmpty())
                score += overlap.getWidth() * overlap.getHeight() * avoid.weight
                       / std::max (1.0f, std::min (avoid.width * avoid.height, cardArea));
        }

        const auto gapX = std::max ({ 0.0f, anchor.getX() - box.getRight(), box.getX() - anchor.getRight() });
        const auto gapY = std::max ({ 0.0f, anchor.getY() - box.getBottom(), box.getY() - anchor.getBottom() });
        // The first 8 pixels from the anchor are free, then each pixel adds 1/500: a gap of 58
        // adds 0.1.
        score += std::max (0.0f, std::sqrt (gapX * gapX + gapY * gapY) - distanceFree) / distanceScale;

        // The margin makes near ties go to the earlier candidate, so the order in which they were
        // pushed counts.
        if (score < best - scoreEpsilon)
        {
            best = score;
            chosen = box;
        }
    }

    // Nothing fitted: take the side with more room, below on a tie, and clamp both ways. The card
    // may then cover the anchor.
    if (! chosen)
    {
        const auto roomBelow = bottom - anchor.getBottom();
        const auto roomAbove = anchor.getY() - top;
        const auto y = roomBelow >= roomAbove ? anchor.getBottom() + anchorGap : anchor.getY() - anchorGap - h;
        chosen = Box { clampX (centredX), clampY (y), w, h };
    }

    // Rounds outward, so a fractional position can add a pixel: 10.5 with a width of 100 becomes
    // 10 to 111.
    return chosen->getSmallestIntegerContainer();
}

void TooltipCardLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto s = getEffectiveStyle();
    const auto fw = (float) width, fh = (float) height;

    g.setColour (s.shadow);
    g.fillRoundedRectangle (0.0f, 0.0f, fw, fh, s.cornerRadius + 1.0f);

    // Inset by one pixel so that the shadow colour stays visible as a rim around the card.
    g.setColour (s.background);
    g.fillRoundedRectangle (1.0f, 1.0f, std::max (0.0f, fw - 2.0f), std::max (0.0f, fh - 2.0f), s.cornerRadius);

    g.setColour (s.outline);
    // The stroke is centred 1.5 pixels in and so covers the fill's outermost pixel, not the rim.
    g.drawRoundedRectangle (1.5f, 1.5f, std::max (0.0f, fw - 3.0f), std::max (0.0f, fh - 3.0f), s.cornerRadius, 1.0f);

    // Measured with the plain style but drawn with the tinted one; the tint changes only
    // background and outline, so the line breaks agree.
    TipText::createLayout (text, measureCached (text), s)
        .draw (g, { horizontalPadding, verticalPadding, std::max (0.0f, fw - 2.0f * horizontalPadding),
                    std::max (0.0f, fh - 2.0f * verticalPadding) });
}
} // namespace varlo4::ui
