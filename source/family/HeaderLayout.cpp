/*
 * Computes where everything in the header goes, in design units, without touching a component.
 * baseLayout() sets the vertical offset, the options area and the unplaced slots; solveLayout()
 * then packs the slot groups from the right edge leftwards and gives the brand and preset area
 * what remains. solveHeader() repeats that second step with hidden arrows and narrower host slots
 * until the result fits. capBounds() and menuAnchor() turn a finished layout into pixel
 * rectangles.
 */
#include "family/HeaderLayout.h"

#include "family/ArtContract.h"
#include "family/ArtStore.h"
#include "family/TextDrawing.h"

#include <algorithm>
#include <set>

namespace kestrin::family
{
namespace
{
    // Each round halves the search interval, so 40 rounds narrow it to the limits of float at the
    // cost of 40 solves.
    constexpr int bisectionRounds = 40;
    constexpr float optionsHalfWidthAroundPits = 14, optionsHalfHeightAroundPits = 16;
    constexpr float rightEdgeWithoutOptions = 10;

    int round (float v) { return juce::roundToInt (v); }

    // The set drops duplicates and sorts the ids in ascending order, which decides the order of
    // the groups on screen.
    std::vector<int32_t> groupsOf (const detail::HeaderLayout& layout)
    {
        std::set<int32_t> ids;
        for (const auto& slot : layout.slots)
            ids.insert (slot.group);
        return { ids.begin(), ids.end() };
    }
} // namespace

// Only the options key is tied to the right edge and moves along. Going from 1000 to 800 wide
// takes optionsX from 950 to 750, while all other metrics stay.
HeaderMetrics HeaderMetrics::withDesignWidth (float width) const
{
    auto m = *this;
    const auto shift = width - designWidth;
    m.designWidth = width;
    m.optionsCentreX += shift;
    m.optionsX += shift;
    return m;
}

namespace detail
{
    float measure (const juce::String& text, float size, bool semiBold, float kerning)
    {
        auto font = familyFont (size, semiBold);
        if (kerning != 0.0f)
            font = font.withExtraKerningFactor (kerning);
        return textWidth (font, text);
    }

    HeaderLayout baseLayout (const HeaderConfig& config, const art::Contract* contract)
    {
        const auto& m = config.metrics;
        HeaderLayout layout;
        layout.height = m.height;
        layout.optionsCentre = { m.optionsCentreX, m.optionsCentreY };
        layout.optionsArea = { m.optionsX, m.optionsY, m.optionsWidth, m.optionsHeight };

        if (contract != nullptr && contract->hasHeader)
        {
            const auto h = contract->header.h;
            layout.height = h;
            const auto& pits = contract->header.pits;
            // Without pits the label centre goes to the middle of the header: height 80 and
            // labelCentreY 30 give an offset of 10.
            if (pits.empty())
                layout.offsetY = h / 2 - m.labelCentreY;
            else
            {
                // Scales pit x from the contract's frame to the design width; pit y is used as it
                // is. With a frame 2000 wide and a design width of 1000, pits at 1900 and 1940
                // become 950 and 970. The options centre is then 960, and the area starts at 936
                // and is 48 wide. A frame narrower than 1 uses factor 1 and avoids a division by
                // zero.
                const auto k = contract->frame.x < 1 ? 1.0f : m.designWidth / (float) contract->frame.x;
                auto xmin = pits.front().x * k, xmax = xmin, ySum = 0.0f;
                for (const auto& pit : pits)
                {
                    xmin = juce::jmin (xmin, pit.x * k);
                    xmax = juce::jmax (xmax, pit.x * k);
                    ySum += pit.y;
                }
                const auto ym = ySum / (float) pits.size();
                layout.offsetY = ym - m.labelCentreY;
                layout.optionsCentre = { (xmin + xmax) / 2, ym };
                layout.optionsArea = { xmin - optionsHalfWidthAroundPits, ym - optionsHalfHeightAroundPits,
                                       xmax - xmin + 2 * optionsHalfWidthAroundPits, 2 * optionsHalfHeightAroundPits };
            }
        }

        for (const auto& spec : config.caps)
        {
            CapSlot slot { spec.label, spec.group, spec.offset };
            // For drawn caps the slot width is that of the label, while left and right come from
            // the configured width. The two may differ: one is the visible content, the other the
            // clickable span.
            slot.width = spec.hostSlot ? spec.width : measure (spec.label, m.capLabelSize, false);
            slot.left = spec.offset - spec.width / 2;
            slot.right = juce::jmax (spec.offset + spec.width / 2, slot.left);
            layout.slots.push_back (slot);
        }

        if (config.showUndoRedo)
        {
            // The pair is laid out from 0, since the solver moves the group into place. With a pad
            // of 6, a gap of 4 and "Undo" 30 wide, Undo spans 0 to 42 and Redo starts at 46.
            const auto wu = measure ("Undo", m.capLabelSize, false), wr = measure ("Redo", m.capLabelSize, false);
            CapSlot undo { "Undo", undoRedoGroup, (2 * m.undoRedoPad + wu) / 2, wu, 0, 2 * m.undoRedoPad + wu };
            const auto redoLeft = undo.right + m.undoRedoGap;
            CapSlot redo { "Redo", undoRedoGroup, redoLeft + (2 * m.undoRedoPad + wr) / 2, wr, redoLeft, redoLeft + 2 * m.undoRedoPad + wr };
            layout.slots.push_back (undo);
            layout.slots.push_back (redo);
        }
        return layout;
    }

    HeaderLayout solveLayout (const HeaderConfig& config, const HeaderLayout& base, LayoutOptions options)
    {
        const auto& m = config.metrics;
        auto layout = base;

        // Only host slots with a minimum width give way, each down to its own minimum. A slot of
        // 120 with minimum 80 becomes 90 at squeeze 30 and stays at 80 from squeeze 40 on.
        if (options.squeeze > 0)
            for (size_t i = 0; i < config.caps.size() && i < layout.slots.size(); ++i)
            {
                const auto& spec = config.caps[i];
                if (! spec.hostSlot || spec.minWidth <= 0)
                    continue;
                auto& slot = layout.slots[i];
                slot.width = juce::jmax (spec.width - options.squeeze, spec.minWidth);
                slot.left = spec.offset - slot.width / 2;
                slot.right = juce::jmax (spec.offset + slot.width / 2, slot.left);
            }

        layout.arrowRoom = options.hideArrows ? 0.0f : m.arrowSpace;
        layout.arrowsHidden = options.hideArrows;
        layout.squeeze = options.squeeze;

        // r is the right limit for the next group and moves left as groups are placed.
        auto r = (config.showOptionsCap ? layout.optionsArea.getX() : m.designWidth - rightEdgeWithoutOptions) - m.optionsGap;
        if (config.groupMode == 2)
            r -= m.edgePad;

        const auto groups = groupsOf (layout);
        // Walks the ids from high to low, so the highest group ends up furthest right.
        for (auto g = groups.rbegin(); g != groups.rend(); ++g)
        {
            // These pointers into layout.slots hold because no slot is added during the loop.
            std::vector<CapSlot*> members;
            for (auto& slot : layout.slots)
                if (slot.group == *g)
                    members.push_back (&slot);

            if (config.groupMode == 2)
            {
                // Mode 2 ignores the configured offsets and packs the members by width, last one
                // rightmost. From r = 500 with spacing 10, widths 40 and 30 get the centres 440
                // and 485.
                for (auto it = members.rbegin(); it != members.rend(); ++it)
                {
                    r -= (*it)->width / 2;
                    (*it)->centre = r;
                    r -= (*it)->width / 2 + m.capSpacing;
                }
                for (size_t i = 0; i < members.size(); ++i)
                {
                    // Neighbours share the gap between them, so no dead strip is left. In the
                    // example above the contents end at 460 and start at 470, and both edges meet
                    // at 465. The outer edges get edgePad instead. Centres must all be set before
                    // this, as each edge reads the neighbour's.
                    auto& s = *members[i];
                    const auto ownLeft = s.centre - s.width / 2, ownRight = s.centre + s.width / 2;
                    s.left = i == 0 ? ownLeft - m.edgePad : (ownLeft + members[i - 1]->centre + members[i - 1]->width / 2) / 2;
                    s.right = i + 1 == members.size() ? ownRight + m.edgePad : (ownRight + members[i + 1]->centre - members[i + 1]->width / 2) / 2;
                    s.right = juce::jmax (s.right, s.left);
                }
                // Measured from the first member's content, because r already has one more
                // capSpacing taken off.
                r = members.front()->centre - members.front()->width / 2 - m.groupGapPacked;
                continue;
            }

            auto largestRight = members.front()->right;
            for (auto* s : members)
                largestRight = juce::jmax (largestRight, s->right);
            // The other modes move the group as one block, so the offsets inside it stay as
            // configured. If its largest right is 100 and r is 700, every member moves by 600.
            const auto shift = r - largestRight;
            auto smallestLeft = members.front()->left + shift;
            for (auto* s : members)
            {
                s->centre += shift;
                s->left += shift;
                s->right += shift;
                smallestLeft = juce::jmin (smallestLeft, s->left);
            }
            if (config.groupMode == 1)
            {
                // The separator stands one groupGap left of the group, and the next group ends
                // another groupGap further left.
                layout.separators.push_back (smallestLeft - m.groupGap);
                r = smallestLeft - 2 * m.groupGap;
            }
            else
                r = smallestLeft - m.groupGapLoose;
        }

        // Settles the gap towards the preset area. In mode 0 the last loose gap is exchanged for
        // presetGap: a leftmost edge of 600 with gaps 20 and 30 gives 580, then 570.
        if (groups.empty() && config.groupMode == 1)
            r -= m.presetGap;
        else if (! groups.empty() && config.groupMode == 0)
            r += m.groupGapLoose - m.presetGap;
        layout.capsLeft = r;

        const auto brand = config.brandWidth > 0 ? config.brandWidth : measure (config.title, m.titleSize, true, m.titleKerning) + m.titleX;
        layout.subtitleX = m.subtitleFixedX > 0 ? m.subtitleFixedX : (float) round (brand + m.subtitleGap);
        const auto subtitleEnd = layout.subtitleX + measure (config.subtitle, m.subtitleSize, false, m.subtitleKerning);
        // A fixed brand width leaves no place for the subtitle, and an empty one is not counted.
        const auto subtitleTakesPart = config.brandWidth <= 0 && config.subtitle.isNotEmpty();

        if (! config.showPresetCaps)
        {
            // In mode 0 without groups no gap has been taken off capsLeft yet, so it is added to
            // the brand side here.
            const auto e = groups.empty() && config.groupMode == 0 ? m.presetGap : 0.0f;
            layout.subtitleShown = subtitleTakesPart && subtitleEnd + e <= layout.capsLeft;
            layout.fits = brand + e <= layout.capsLeft;
            return layout;
        }

        float p = m.presetAnchorX;
        layout.subtitleShown = false;
        if (config.brandWidth > 0)
            p = (float) round (brand + m.presetGap);
        else if (subtitleTakesPart)
        {
            // The subtitle may push the preset area right of its anchor; without it, a short brand
            // lets the area move left. With anchor 300 and gap 20, a subtitle ending at 310 gives
            // 330, and a brand of 180 alone gives 200. The subtitle stays only if the preset name
            // keeps subtitlePresetMinWidth.
            const auto withSubtitle = juce::jmax ((float) round (subtitleEnd + m.presetGap), m.presetAnchorX);
            const auto without = juce::jmin ((float) round (m.presetGap + brand), m.presetAnchorX);
            layout.subtitleShown = layout.capsLeft - (withSubtitle + layout.arrowRoom) >= m.subtitlePresetMinWidth;
            p = layout.subtitleShown ? withSubtitle : without;
        }
        layout.presetStart = p;
        layout.presetNameWidth = juce::jmin (layout.capsLeft - (p + layout.arrowRoom), m.presetNameMaxWidth);
        layout.fits = layout.presetNameWidth >= m.presetNameMinWidth;
        return layout;
    }

    // Gives up space in stages: first the full layout, then without arrows, then with narrower
    // host slots. Without compactStages the first result stands, fitting or not, so callers can't
    // rely on fits being true. At most 44 solves are made.
    HeaderLayout solveHeader (const HeaderConfig& config, const art::Contract* contract, int* solveCount)
    {
        int solves = 0;
        const auto base = baseLayout (config, contract);
        auto solve = [&] (LayoutOptions options)
        {
            ++solves;
            return solveLayout (config, base, options);
        };

        LayoutOptions options;
        auto current = solve (options);
        if (config.compactStages && ! current.fits)
        {
            if (config.showPresetCaps)
            {
                options.hideArrows = true;
                current = solve (options);
            }

            // The most that any one slot can give; a larger squeeze changes nothing. Slots of 120
            // with minimum 80 and 100 with minimum 90 give 40.
            auto h = 0.0f;
            for (const auto& spec : config.caps)
                if (spec.hostSlot && spec.minWidth > 0)
                    h = juce::jmax (h, spec.width - spec.minWidth);

            if (! current.fits && h > 0)
            {
                options.squeeze = h;
                if (solve (options).fits)
                {
                    // The smallest squeeze that fits: lo never fits, hi always does.
                    auto lo = 0.0f, hi = h;
                    for (int i = 0; i < bisectionRounds; ++i)
                    {
                        const auto mid = (lo + hi) / 2;
                        options.squeeze = mid;
                        (solve (options).fits ? hi : lo) = mid;
                    }
                    // hi is the last value known to fit. If even the full squeeze fails,
                    // options.squeeze is still h and that layout is returned.
                    options.squeeze = hi;
                }
                // Solved again because the last probe may have used a different squeeze.
                current = solve (options);
            }
        }

        if (solveCount != nullptr)
            *solveCount = solves;
        return current;
    }

    // Answers for host slots only; a drawn cap or a bad index gives an empty rectangle.
    juce::Rectangle<int> capBounds (const HeaderConfig& config, const HeaderLayout& layout, int index, float scale, float pixelShift)
    {
        if (! juce::isPositiveAndBelow (index, (int) config.caps.size()) || index >= (int) layout.slots.size())
            return {};
        const auto& spec = config.caps[(size_t) index];
        if (! spec.hostSlot)
            return {};

        auto w = spec.width;
        // Must match the squeeze formula in solveLayout(), or the host's component would not fill
        // its slot.
        if (spec.minWidth > 0)
            w = juce::jmax (w - layout.squeeze, spec.minWidth);
        const auto& m = config.metrics;
        if (w <= 0 || m.capHeight <= 0)
            return {};
        return { round ((layout.slots[(size_t) index].centre - w / 2) * scale), round (scale * (layout.offsetY + m.capTop) + pixelShift),
                 round (scale * w), round (scale * m.capHeight) };
    }

    // The rectangle surrounds the preset name, padded by the soft key's feather and padding plus 2
    // units.
    juce::Rectangle<int> menuAnchor (const HeaderConfig& config, const HeaderLayout& layout, float scale, float pixelShift)
    {
        if (! config.showPresetCaps)
            return {};
        const auto& m = config.metrics;
        const auto p = m.softFeather + m.softPadX + 2;
        // Where the name is drawn: after the arrow room, which is 0 while the arrows are hidden.
        const auto nameX = layout.presetStart + layout.arrowRoom;
        const auto r = juce::Rectangle<float> ((nameX - p) * scale, (layout.offsetY + m.textY - p) * scale,
                                               (2 * p + layout.presetNameWidth) * scale, (2 * p + m.textHeight) * scale)
                           .getSmallestIntegerContainer();
        // Grows the area by 2 whole pixels per side, whatever the scale: x 100 and width 150
        // become 98 and 154. A negative width ends as 0.
        return { r.getX() - 2, r.getY() + round (pixelShift) - 2, juce::jmax (0, r.getWidth() + 4), juce::jmax (0, r.getHeight() + 4) };
    }
} // namespace detail
} // namespace kestrin::family
