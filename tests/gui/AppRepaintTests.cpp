// The running application's window after an action equals a whole repaint of the same state: what
// a closed menu or dialog covered is painted again, without waiting for the pointer to move.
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

/** Waits up to 5 s for no window of this title to be left on the display. */
bool waitUntilGone (const juce::String& title)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (sarex::test::listWindowTitles().contains (title))
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::Thread::sleep (50);
    }
    return true;
}

/** The window's area that another top-level window (a menu, a dialog) covers, in window coordinates. */
juce::Rectangle<int> areaCoveredBy (const juce::String& title, const sarex::test::AppSession& session)
{
    const auto id = x::findWindow (title);
    return id.isEmpty() ? juce::Rectangle<int>() : x::windowGeometry (id) - session.window.getPosition();
}

/** Compares the settled window with a whole repaint and expects nothing to differ where a closed
    window stood; saves the images for a failure. */
void expectNothingLeftWhere (sarex::test::WholeRepaintComparison& comparison, juce::Rectangle<int> area, const juce::String& what)
{
    const auto after = comparison.compare();
    ASSERT_TRUE (after.isValid()) << after.error;
    EXPECT_TRUE (after.settled) << after.describe();
    const auto stale = after.countWithin (area);
    if (stale != 0)
        comparison.save (after, "app-repaint-" + what);
    EXPECT_EQ (stale, 0) << "of the " << area.getIntersection (after.shown.getBounds()).toString() << " the " << what
                         << " covered; in the whole window " << after.describe();
}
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
    ASSERT_TRUE (session.app.waitForWindow ("menu", 5000)) << "no menu opened";
    const auto menuArea = areaCoveredBy ("menu", session);
    ASSERT_FALSE (menuArea.getIntersection (before.shown.getBounds()).isEmpty()) << "no menu opened over the window";
    ASSERT_EQ (before.countWithin (menuArea), 0) << "the window was stale before the menu: " << before.describe();

    x::moveTo (opener + choice.item);
    x::click (1);
    ASSERT_TRUE (waitUntilGone ("menu")) << "the menu did not close";

    expectNothingLeftWhere (comparison, menuArea, juce::String ("menu-") + choice.name);
}

INSTANTIATE_TEST_SUITE_P (Menus, AppMenuRepaint, ::testing::ValuesIn (menuChoices),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (AppDialogRepaint, ANameTypedIntoTheSaveDialogLeavesNothingOfIt)
{
    sarex::test::AppSession session;
    ASSERT_TRUE (session.start()) << session.failure;
    x::moveTo (session.window.getBottomRight() + juce::Point<int> (40, 40));
    sarex::test::WholeRepaintComparison comparison (session.windowId);

    // The preset name in the header opens the preset menu; "Save current as..." stands under the factory list.
    const auto presetName = session.graphTopLeft + juce::Point<int> (244, -23);
    x::moveTo (presetName);
    x::click (1);
    ASSERT_TRUE (session.app.waitForWindow ("menu", 5000)) << "no preset menu opened";
    x::moveTo (presetName + juce::Point<int> (23, 225));
    x::click (1);

    ASSERT_TRUE (session.app.waitForWindow ("Save preset", 5000)) << "no save dialog opened";
    const auto dialog = x::windowGeometry (x::findWindow ("Save preset"));
    x::moveTo (dialog.getPosition() + juce::Point<int> (172, 110)); // the name field
    x::click (1);
    x::run ({ "xdotool", "type", "--delay", "30", "Stale check" });
    x::key ("Return");
    ASSERT_TRUE (waitUntilGone ("Save preset")) << "the dialog did not close";
    ASSERT_TRUE (x::findWindow ("Could not save preset").isEmpty()) << "the name did not reach the dialog";

    expectNothingLeftWhere (comparison, dialog - session.window.getPosition(), "save-dialog");
}
