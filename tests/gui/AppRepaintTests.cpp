// The running application's window after an action equals a whole repaint of the same state: what
// a closed menu covered is painted again, without waiting for the pointer to move.
#include "editor/EqCurve.h"
#include "support/AppSession.h"
#include "support/WholeRepaintComparison.h"

#include <gtest/gtest.h>

namespace x = sarex::test::x;
using ravek::ui::curve::xForFrequency;
using ravek::ui::curve::yForGain;

namespace
{
struct MenuChoice
{
    const char* name;
    juce::Point<int> opener;  // from the graph's top-left
    int button;               // that opens the menu there
    juce::Point<int> item;    // from the opener
};

// Band 3 of the factory default sits at 500 Hz on the 0 dB line.
const juce::Point<int> bandThree { juce::roundToInt (xForFrequency (500, 1200)), juce::roundToInt (yForGain (0, 18, 0, 676)) };

const MenuChoice menuChoices[] {
    { "ShowTooltips", { 1167, -23 }, 1, { 43, 190 } },  // "..." > "Show tooltips"
    { "BypassBand", bandThree, 3, { 45, 114 } },        // the band menu's "Bypass band"
};

void PrintTo (const MenuChoice& choice, std::ostream* out)
{
    *out << choice.name;
}

struct AppMenuRepaint : ::testing::TestWithParam<MenuChoice>
{
};
} // namespace

TEST_P (AppMenuRepaint, AnItemClickedWithTheMouseLeavesNothingOfTheMenu)
{
    const auto& choice = GetParam();
    sarex::test::AppSession session;
    ASSERT_TRUE (session.start()) << session.failure;

    // Away from every control, so that no tooltip card stands over the window.
    x::moveTo (session.window.getBottomRight() + juce::Point<int> (40, 40));

    sarex::test::WholeRepaintComparison comparison (session.windowId);
    const auto before = comparison.compare();
    ASSERT_TRUE (before.isValid()) << before.error;

    const auto opener = session.graphTopLeft + choice.opener;
    x::moveTo (opener);
    x::click (choice.button);
    const auto menuId = x::findWindow ("menu");
    ASSERT_TRUE (menuId.isNotEmpty()) << "no menu opened";
    const auto menuArea = x::windowGeometry (menuId) - session.window.getPosition();
    ASSERT_FALSE (menuArea.getIntersection (before.shown.getBounds()).isEmpty()) << "the menu is not over the window";
    ASSERT_EQ (before.countWithin (menuArea), 0) << "the window was stale before the menu: " << before.describe();

    x::moveTo (opener + choice.item);
    x::click (1);
    ASSERT_TRUE (x::findWindow ("menu").isEmpty()) << "the menu did not close";

    const auto after = comparison.compare();
    ASSERT_TRUE (after.isValid()) << after.error;
    EXPECT_TRUE (after.settled) << after.describe();
    const auto stale = after.countWithin (menuArea);
    if (stale != 0)
        comparison.save (after, juce::String ("app-menu-repaint-") + choice.name);
    EXPECT_EQ (stale, 0) << "of the " << menuArea.getIntersection (after.shown.getBounds()).toString()
                         << " the menu covered; in the whole window " << after.describe();
}

INSTANTIATE_TEST_SUITE_P (Menus, AppMenuRepaint, ::testing::ValuesIn (menuChoices),
                          [] (const auto& info) { return std::string (info.param.name); });
