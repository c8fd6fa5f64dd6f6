/*
 * Checks the solver that places the header's caps, separators, preset name and options key, in
 * design units before any scaling. Most tests take the product or toolbar configuration, change
 * one aspect, run detail::solveHeader and compare the layout with hand-worked numbers. That layout
 * then goes, with the same configuration, to detail::capBounds or detail::menuAnchor, which turn
 * it into pixel rectangles. Caps are placed from the options key leftwards, so a change of one
 * width shifts the expected numbers of what lies left of it.
 */
#include "controls/Toolbar.h"
#include "family/HeaderLayout.h"
#include "support/HeaderFixture.h"

#include <gtest/gtest.h>

using namespace kestrin::family;
using sarex::test::cap;
using sarex::test::productHeaderConfig;

namespace
{
// Changes the design width alone: the caps keep their widths, so the lost units come out of the
// room for the preset name.
HeaderConfig narrowed (float designWidth)
{
    auto config = productHeaderConfig();
    config.metrics = config.metrics.withDesignWidth (designWidth);
    return config;
}
} // namespace

TEST (HeaderLayout, ProductCapsRunRightToLeftWithSeparators)
{
    const auto config = productHeaderConfig();
    // Counts the layouts tried. One means the first attempt fitted and no compaction was started.
    int solves = 0;
    const auto layout = detail::solveHeader (config, nullptr, &solves);
    EXPECT_EQ (solves, 1);
    ASSERT_EQ (layout.slots.size(), 7u);

    // Options key at 1046 less the 8 gap: groups end at 1038; separated groups keep 12 on each side.
    const float centres[] = { 612, 710, 744, 800, 844, 933, 1020 };
    // Slot 6 ends at 1038 with its centre at 1020, so it starts at 1002; 12 further left is the
    // separator at 990, and 12 more is 978, where slot 5 ends. Slot 5 is 90 wide, which gives
    // centre 933, left edge 888 and the next separator at 876.
    for (size_t i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ (layout.slots[i].centre, centres[i]) << layout.slots[i].label;
    EXPECT_FLOAT_EQ (layout.slots[6].right, 1038);
    // Listed from right to left. The last one, 540, stands left of the leftmost group, whose slot
    // starts at 552; the caps' extent then ends another 12 on, at 528.
    EXPECT_EQ (layout.separators, (std::vector<float> { 990, 876, 770, 684, 540 }));
    EXPECT_FLOAT_EQ (layout.capsLeft, 528);
    EXPECT_FLOAT_EQ (layout.presetStart, 174); // round (150 + 24)
    EXPECT_FLOAT_EQ (layout.arrowRoom, config.metrics.arrowSpace);
    EXPECT_FLOAT_EQ (layout.presetNameWidth, 300);
    EXPECT_TRUE (layout.fits);
    EXPECT_FALSE (layout.arrowsHidden);
    EXPECT_FLOAT_EQ (layout.optionsArea.getX(), 1046);
}

TEST (HeaderLayout, GroupsAreOrderedByIdAndPackedOrLooseModesPlaceThem)
{
    auto config = productHeaderConfig();
    // The last number is the group id. Slots keep the order of the configuration whatever their
    // place on screen, so slots[1] is Y, the cap with id -3.
    config.caps = { cap ("X", 0, 30, 5), cap ("Y", 0, 30, -3) };
    const auto separated = detail::solveHeader (config, nullptr);
    EXPECT_LT (separated.slots[1].centre, separated.slots[0].centre) << "listed last, smallest id: leftmost";

    config.caps.clear();
    // Without caps the extent still keeps 24 units before the groups' right end, the same 24 as
    // between slot 0 and capsLeft above (552 - 528).
    const auto none = detail::solveHeader (config, nullptr);
    EXPECT_FLOAT_EQ (none.capsLeft, 1038 - 24);
    EXPECT_TRUE (none.separators.empty());

    // Packed: caps 14 apart from the right inset, hit areas meet halfway, 4 more at the group's ends.
    config.groupMode = 2;
    config.caps = { cap ("P", 0, 20, 0, true), cap ("Q", 0, 30, 0, true) }; // slots keep their given widths
    // Q covers 1004 to 1034 and P 970 to 990. Their hit areas share the edge 997, the middle of
    // the 14 unit gap, so no point between the caps is dead or belongs to both. The extent ends 32
    // left of P, at 938.
    const auto packed = detail::solveHeader (config, nullptr);
    const auto q = packed.slots[1], p = packed.slots[0];
    EXPECT_FLOAT_EQ (q.centre, 1038 - 4 - 15);
    EXPECT_FLOAT_EQ (p.centre, 1038 - 4 - 30 - 14 - 10);
    EXPECT_FLOAT_EQ (q.right, q.centre + 15 + 4);
    EXPECT_FLOAT_EQ (p.left, p.centre - 10 - 4);
    EXPECT_FLOAT_EQ (p.right, q.left);
    EXPECT_FLOAT_EQ (packed.capsLeft, p.centre - 10 - 32);
    EXPECT_TRUE (packed.separators.empty());

    config.groupMode = 0;
    config.caps = { cap ("L", 0, 20, 0) };
    const auto loose = detail::solveHeader (config, nullptr);
    // The two 30s cancel: a single cap has no neighbour to be spaced from, which leaves 1038 - 20
    // - 24 = 994.
    EXPECT_FLOAT_EQ (loose.capsLeft, 1038 - 20 - 30 + 30 - 24);
}

TEST (HeaderLayout, NarrowWidthsHideTheArrowsThenSqueezeTheHostSlotsAsLittleAsPossible)
{
    // The name box is designWidth - 746 wide less the arrow room, which is the toolbar's.
    const auto room = productHeaderConfig().metrics.arrowSpace;
    // The number of solves tells the paths apart: 1 when the first layout fits, 2 when hiding the
    // arrows is enough, 44 when a partial squeeze has to be found and 4 when even the largest one
    // fails.
    struct Case { float designWidth; bool arrowsHidden; float squeeze; bool fits; int solves; };
    // The 746 is the 174 before the preset area plus the 572 from the caps' left end to the right
    // edge (1100 - 528). The name needs 64: at width 800 it gets 54, is 10 short, and both slots
    // give 5. At 780 it is 30 short, so 15 each. At 600 it is 210 short, and 40 from each slot
    // gives back at most 80.
    const Case cases[] = {
        { 1100, false, 0, true, 1 },
        { 810 + room, false, 0, true, 1 }, // name box 64 exactly
        { 804 + room, true, 0, true, 2 },  // 58 with arrows, 58 + room without
        { 800, true, 5, true, 44 },  // each unit of squeeze narrows both slots: 2 x 5 = 10 more
        { 780, true, 15, true, 44 },
        { 600, true, 40, false, 4 }, // even the full squeeze does not fit
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.designWidth);
        const auto config = narrowed (c.designWidth);
        int solves = 0;
        const auto layout = detail::solveHeader (config, nullptr, &solves);
        EXPECT_EQ (layout.arrowsHidden, c.arrowsHidden);
        EXPECT_NEAR (layout.squeeze, c.squeeze, 1e-3);
        EXPECT_EQ (layout.fits, c.fits);
        EXPECT_EQ (solves, c.solves);
        EXPECT_FLOAT_EQ (layout.arrowRoom, c.arrowsHidden ? 0.0f : room);

        if (c.squeeze > 0 && c.fits)
        {
            // Solves again from the same base with the arrows hidden: the squeeze found must fit
            // and one smaller by 0.001 must not, which proves it minimal and not merely
            // sufficient.
            const auto base = detail::baseLayout (config, nullptr);
            EXPECT_TRUE (detail::solveLayout (config, base, { true, layout.squeeze }).fits);
            EXPECT_FALSE (detail::solveLayout (config, base, { true, layout.squeeze - 1e-3f }).fits) << "the smallest squeeze";
        }

        // Never narrower than a slot's minimum width.
        EXPECT_GE (detail::capBounds (config, layout, 0, 1.0f, 0).getWidth(), 80);
        // The full squeeze of 40 takes slot 0 from 120 to exactly 80, but would take slot 5 from
        // 90 to 50, so the minimum of 60 has to hold it there.
        EXPECT_GE (detail::capBounds (config, layout, 5, 1.0f, 0).getWidth(), 60);
    }

    // With compaction off, a header that is too narrow is reported through fits alone and the
    // arrows stay.
    auto noCompaction = narrowed (800);
    noCompaction.compactStages = false;
    const auto plain = detail::solveHeader (noCompaction, nullptr);
    EXPECT_FALSE (plain.fits);
    EXPECT_FALSE (plain.arrowsHidden);
}

TEST (HeaderLayout, HostSlotBoundsAndBadIndices)
{
    const auto config = productHeaderConfig();
    const auto layout = detail::solveHeader (config, nullptr);
    EXPECT_EQ (detail::capBounds (config, layout, 0, 1.0f, 0), juce::Rectangle<int> (552, 10, 120, 28));
    // The scale applies first and the last argument is then added to y in pixels: 10 x 2 + 3 = 23.
    // The left edge is 933 - 45 = 888 units.
    EXPECT_EQ (detail::capBounds (config, layout, 5, 2.0f, 3), juce::Rectangle<int> (2 * 888, 23, 180, 56));
    // 1 and 6 are existing slots but not host slots, so they give an empty rectangle just like the
    // indices outside the list.
    for (int index : { -1, 1, 6, 7, 1000 })
        EXPECT_TRUE (detail::capBounds (config, layout, index, 1.0f, 0).isEmpty()) << index;
}

TEST (HeaderLayout, MenuAnchorCoversTheNameWhereItIsDrawn)
{
    // The toolbar's own configuration, at its design width, narrower, and narrow enough to hide the arrows.
    for (float width : { ravek::ui::Toolbar::designWidth, 1000.0f, 800.0f, 760.0f })
    {
        SCOPED_TRACE (width);
        auto config = ravek::ui::Toolbar::makeHeaderConfig();
        config.metrics = config.metrics.withDesignWidth (width);
        const auto layout = detail::solveHeader (config, nullptr);
        EXPECT_EQ (layout.arrowsHidden, width < 780.0f);
        // A fractional scale, so that the anchor has to round to whole pixels without losing any
        // of the padding.
        const auto scale = 1.5f;
        const auto anchor = detail::menuAnchor (config, layout, scale, 0);
        const auto nameLeft = (layout.presetStart + layout.arrowRoom) * scale;
        const auto nameRight = nameLeft + layout.presetNameWidth * scale;
        const auto pad = config.metrics.softFeather + config.metrics.softPadX + 2;
        EXPECT_LE ((float) anchor.getX(), nameLeft - pad * scale) << "padding of feather + pad + 2 before the name";
        // 3 rather than 2 leaves one pixel for rounding outwards.
        EXPECT_GE ((float) anchor.getX(), nameLeft - pad * scale - 3) << "and no more than the 2 pixels of margin";
        EXPECT_GE ((float) anchor.getRight(), nameRight + pad * scale);
        EXPECT_LE ((float) anchor.getY(), (layout.offsetY + config.metrics.textY - pad) * scale);
        EXPECT_GE ((float) anchor.getBottom(), (layout.offsetY + config.metrics.textY + config.metrics.textHeight + pad) * scale);
    }

    auto none = productHeaderConfig();
    // With the preset caps off there is no name to cover, so the anchor is empty.
    none.showPresetCaps = false;
    EXPECT_TRUE (detail::menuAnchor (none, detail::solveHeader (none, nullptr), 1.0f, 0).isEmpty());

    const auto config = productHeaderConfig();
    const auto layout = detail::solveHeader (config, nullptr);
    const auto room = (int) config.metrics.arrowSpace;
    // The width is the name's 300 plus 15 (13 + 2) on both sides. The y of -3 shows that the
    // padding may reach above the header's top edge and is not clipped.
    EXPECT_EQ (detail::menuAnchor (config, layout, 1.0f, 0), juce::Rectangle<int> (174 + room - 13 - 2, -3, 330, 54));
}

TEST (HeaderLayout, ToolbarMenuAnchorAtScaleOneAndCompact)
{
    // The name is drawn 28 units after the previous arrow, or at it once the arrows are hidden; the
    // anchor pads it by 13 (feather 3 + pad 8 + 2) and 2 pixels more. A name change repaints it, so
    // it must not start right of the name: a fixed offset of 36 would leave 8 and 36 units unpainted.
    struct Case
    {
        float width;
        bool arrowsHidden;
        float presetStart, nameX;
        juce::Rectangle<int> anchor;
    };
    // At the design width the anchor starts at 225 - 15 = 210. At 760 it starts at 197 - 15 = 182,
    // and its 140 less 30 of padding leaves 110 for the name.
    const Case cases[] = {
        { ravek::ui::Toolbar::designWidth, false, 197, 225, { 210, -5, 330, 54 } },
        { 760.0f, true, 197, 197, { 182, -5, 140, 54 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        auto config = ravek::ui::Toolbar::makeHeaderConfig();
        config.metrics = config.metrics.withDesignWidth (c.width);
        const auto layout = detail::solveHeader (config, nullptr);
        // The numbers below hold for one arrow state only, so a wrong state ends the test here.
        ASSERT_EQ (layout.arrowsHidden, c.arrowsHidden);
        EXPECT_FLOAT_EQ (layout.presetStart, c.presetStart);
        EXPECT_FLOAT_EQ (layout.presetStart + layout.arrowRoom, c.nameX);

        const auto anchor = detail::menuAnchor (config, layout, 1.0f, 0);
        EXPECT_EQ (anchor, c.anchor);
        EXPECT_EQ ((float) anchor.getX(), c.nameX - 13 - 2);
        EXPECT_GE ((float) anchor.getRight(), c.nameX + layout.presetNameWidth + 13 + 2);
    }
}

TEST (HeaderLayout, SubtitleAndDefaultBrand)
{
    auto config = productHeaderConfig();
    // Zero makes the solver measure the brand text itself. The expected value is measured too,
    // since it depends on the font.
    config.brandWidth = 0;
    config.subtitle = "Dynamic EQ";
    const auto wide = detail::solveHeader (config, nullptr);
    const auto brand = detail::measure ("Sarex EQ", 12, true, 0.16f) + 144;
    EXPECT_FLOAT_EQ (wide.subtitleX, (float) juce::roundToInt (brand + 9.5f));
    EXPECT_TRUE (wide.subtitleShown);
    EXPECT_GE (wide.presetStart, 322.0f);

    auto tight = config;
    tight.metrics = tight.metrics.withDesignWidth (800);
    const auto hidden = detail::solveHeader (tight, nullptr);
    EXPECT_FALSE (hidden.subtitleShown) << "not enough room for the preset name beside the subtitle";
    EXPECT_LE (hidden.presetStart, 322.0f);

    // The options key keeps its distance from the right edge, 54 units (1046 at 1100, 846 at 900),
    // while 322 is the same preset anchor the subtitle checks above use at other widths.
    const auto m = HeaderMetrics().withDesignWidth (900);
    EXPECT_FLOAT_EQ (m.optionsX, 846);
    EXPECT_FLOAT_EQ (m.optionsCentreX, 868);
    EXPECT_FLOAT_EQ (m.presetAnchorX, 322);
}
