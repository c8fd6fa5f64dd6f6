// The card window's show rules as a state machine: times are given, never read from a clock.
#include "kit/TooltipCardWindow.h"

#include <gtest/gtest.h>

using Rules = varlo4::ui::TooltipCardWindow::ShowRules;

namespace
{
const juce::Point<float> here { 100.0f, 100.0f };

/** The rules fed one poll at a time with the pointer resting at `here` unless told otherwise. */
struct RulesDriver
{
    Rules rules;
    juce::uint32 now = 10000;

    RulesDriver() { rules.delay = 850; }

    int at (juce::uint32 time, const juce::String& key, juce::Point<float> position = here, bool button = false)
    {
        now = time;
        return rules.poll (now, position, button, key);
    }

    /** The first time at or after `from` (in 10 ms steps, up to `until`) at which a card is due. */
    int firstDue (juce::uint32 from, juce::uint32 until, const juce::String& key, juce::Point<float> position = here)
    {
        for (auto t = from; t <= until; t += 10)
            if (at (t, key, position) != 0)
                return (int) t;

        return -1;
    }
};
} // namespace

TEST (TooltipShowRules, FirstCardWaitsTheDelayAfterThePointerSettles)
{
    RulesDriver d;
    EXPECT_EQ (d.at (10000, "a|A"), 0);
    EXPECT_EQ (d.firstDue (10010, 12000, "a|A"), 10850);
    EXPECT_EQ (d.rules.shownKind, 1);
    EXPECT_TRUE (d.rules.showing);
}

TEST (TooltipShowRules, MovingMoreThanThreePixelsRestartsTheWait)
{
    struct Case { float move; int due; };
    const Case cases[] = {
        { 3.0f, 10850 },  // within the tolerance: the wait goes on
        { 3.5f, 11250 },  // beyond it at 10400: a new wait from there
    };

    for (const auto& c : cases)
    {
        RulesDriver d;
        d.at (10000, "a|A");
        EXPECT_EQ (d.at (10400, "a|A", here + juce::Point<float> (c.move, 0.0f)), 0);
        EXPECT_EQ (d.firstDue (10410, 12000, "a|A", here + juce::Point<float> (c.move, 0.0f)), c.due) << c.move;
    }
}

TEST (TooltipShowRules, ACardStaysWithinTenPixelsOfWhereItAppeared)
{
    RulesDriver d;
    d.at (10000, "a|A");
    ASSERT_EQ (d.at (10850, "a|A"), 1);

    EXPECT_EQ (d.at (10900, "a|A", here + juce::Point<float> (6.0f, 8.0f)), 1); // exactly 10 away
    EXPECT_TRUE (d.rules.showing);
    EXPECT_EQ (d.at (10950, "a|A", here + juce::Point<float> (6.0f, 8.1f)), 0);
    EXPECT_FALSE (d.rules.showing);
    EXPECT_TRUE (d.rules.hiddenBefore);
    EXPECT_EQ (d.rules.lastHide, 10950u);
}

TEST (TooltipShowRules, NextTipSoonAfterAHideWaitsTheQuickDelay)
{
    struct Case { juce::uint32 moveAt; int due; };
    const Case cases[] = {
        { 11000, 11400 }, // the hide itself: 400 ms, well within the 900 ms after it
        { 11400, 11800 }, // due 800 ms after the hide: still quick
        { 11600, 12450 }, // 400 ms on would be 1000 ms after the hide: the full wait
    };

    for (const auto& c : cases)
    {
        RulesDriver d;
        d.at (10000, "a|A");
        ASSERT_EQ (d.at (10850, "a|A"), 1);
        d.at (11000, {}); // pointer leaves: the card hides
        EXPECT_EQ (d.rules.lastHide, 11000u);
        d.at (c.moveAt, "b|B");
        EXPECT_EQ (d.firstDue (c.moveAt + 10, c.moveAt + 2000, "b|B"), c.due)
            << c.moveAt;
    }
}

TEST (TooltipShowRules, ASeenTipWaitsLongerAndCountsAsSeen)
{
    RulesDriver d;
    d.at (10000, "a|A");
    ASSERT_EQ (d.at (10850, "a|A"), 1);
    d.at (11000, {});
    d.at (13000, "a|A"); // long after the hide: the seen wait, not the quick or first one
    EXPECT_EQ (d.firstDue (13010, 16000, "a|A"), 14800);
    EXPECT_EQ (d.rules.shownKind, 2);
}

TEST (TooltipShowRules, APressSuppressesItsTipUntilThePointerLeavesAndQuietsAllCards)
{
    RulesDriver d;
    d.at (10000, "a|A");
    ASSERT_EQ (d.at (10850, "a|A"), 1);

    EXPECT_EQ (d.at (10900, "a|A", here, true), 0); // press
    EXPECT_FALSE (d.rules.showing);
    EXPECT_EQ (d.rules.suppressedKey, "a|A");
    EXPECT_EQ (d.rules.quietUntil, 10900u + 1200u);

    // Released and resting on the pressed tip: nothing, however long.
    EXPECT_EQ (d.firstDue (10910, 16000, "a|A"), -1);

    // Another tip, but inside the quiet time of a second press: nothing until it ends.
    d.at (16000, "a|A", here, true);
    d.at (16010, "b|B");
    EXPECT_EQ (d.rules.suppressedKey, juce::String());
    EXPECT_EQ (d.firstDue (16020, 18000, "b|B"), 17200);

    // Back on the first tip after leaving it: it shows again (as seen).
    d.at (17300, {});
    d.at (20000, "a|A");
    EXPECT_EQ (d.firstDue (20010, 23000, "a|A"), 21800);
}

TEST (TooltipShowRules, NoCardWhileAButtonIsHeldOverAnyTip)
{
    RulesDriver d;
    d.at (10000, "a|A", here, true);

    for (juce::uint32 t = 10010; t < 14000; t += 10)
        ASSERT_EQ (d.at (t, t < 12000 ? "a|A" : "b|B", here, true), 0) << t;
}

TEST (TooltipShowRules, AfterTheSeenLimitNewTipsKeepCountingAsNew)
{
    RulesDriver d;

    for (int i = 0; i < 1024; ++i)
        d.rules.seen.insert ("k|" + juce::String (i));

    d.at (10000, "new|N");
    EXPECT_EQ (d.firstDue (10010, 12000, "new|N"), 10850);
    EXPECT_EQ (d.rules.seen.size(), 1024u);

    d.at (11000, {});
    d.at (13000, "new|N");
    EXPECT_EQ (d.firstDue (13010, 16000, "new|N"), 13850); // still new: not remembered
    EXPECT_EQ (d.rules.shownKind, 1);
}
