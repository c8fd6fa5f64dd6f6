// The shortcut sheet over a real window: presses and keys through the window peer, and a look at it.
#include "kit/SettingsFileProbe.h"
#include "kit/ShortcutSheet.h"
#include "support/WindowFocus.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace varlo4::ui;

namespace
{
constexpr int pumpLimitMs = 4000;

void pumpFor (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

/** The rows an editor of the family shows. */
ShortcutList exampleList()
{
    // Eleven rows under three headings, enough to overflow the panel at the fixture's window size.
    // The press test needs that, as it aims at the scroll bar.
    ShortcutList list;
    list.setSection ("CONTROLS");
    list.addTextRow ("Drag", "Adjust");
    list.addTextRow ("SHIFT + drag", "Fine adjust, 10x finer");
    list.addTextRow ("Wheel", "Step on the parameter grid");
    list.addTextRow ("ARROWS", "Nudge one grid step; SHIFT = fine");
    list.setSection ("DISPLAY OBJECTS");
    list.addTextRow ("Double-click empty", "Create object; hold to keep dragging it");
    list.addTextRow ("ALT SHIFT + drag", "Lock frequency: vertical only");
    list.addTextRow ("CTRL + drag", "Fine adjust, 0.25x");
    list.addTextRow ("DELETE", "Remove selected object");
    list.setSection ("SAREX EQ");
    // The key rows have empty actions, since these tests only look at the sheet and never run a
    // shortcut.
    list.addKeyRow (juce::KeyPress ('a'), "Toggle A/B", [] {});
    list.addKeyRow (juce::KeyPress ('b'), "Toggle bypass", [] {});
    list.addTextRow ("?", "Open this shortcut sheet");
    return list;
}

// Puts the sheet as a hidden child into a real top-level window and counts the calls of its
// onClose. Input goes to the window's peer, so JUCE picks the component that gets a press and the
// focus decides who gets a key. The sheet is declared after the editor and so is destroyed before
// it.
struct SheetFixture : ::testing::Test
{
    juce::Component editor;
    ShortcutSheet sheet;
    int closes = 0;
    juce::int64 clock = juce::Time::currentTimeMillis();

    void SetUp() override
    {
        editor.setBounds (80, 80, 900, 560);
        editor.addChildComponent (sheet);
        editor.addToDesktop (0);
        editor.setVisible (true);
        ASSERT_TRUE (kittest::pumpUntil ([this] { return editor.getPeer() != nullptr && editor.isShowing(); }, pumpLimitMs));
        ASSERT_TRUE (sarex::test::grabWindowFocus (*editor.getPeer(), pumpLimitMs));

        // Set before the first show(), so no closing goes uncounted.
        sheet.onClose = [this] { ++closes; };
        show();
    }

    void TearDown() override { editor.removeFromDesktop(); }

    /** As the owner shows it: full bounds, rows, visible, in front, focused. */
    void show()
    {
        sheet.setBounds (editor.getLocalBounds());
        sheet.setRows (exampleList().rows);
        sheet.setVisible (true);
        sheet.toFront (true);
        // Must come after setVisible, because JUCE gives the keyboard focus only to a component
        // that is showing.
        sheet.grabKeyboardFocus();
        pumpFor (30);
    }

    // Takes a point in the editor's coordinates. The sheet fills the editor from 0, 0, so points
    // taken from its panel and viewport can be used unchanged.
    void press (juce::Point<int> position)
    {
        const auto at = position.toFloat();
        const auto event = [&] (juce::ModifierKeys mods)
        {
            clock += 20;
            editor.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                                juce::MouseInputSource::defaultPressure,
                                                juce::MouseInputSource::defaultOrientation, clock);
        };
        // A move, a press and a release, each 20 ms after the last; the move first brings the
        // pointer to the place.
        event ({});
        event (juce::ModifierKeys::leftButtonModifier);
        event ({});
        pumpFor (10);
    }
};
} // namespace

TEST_F (SheetFixture, PressesInsideThePanelKeepItOpenAndOutsideCloseIt)
{
    const auto panel = sheet.getPanelBounds();
    // Without a visible bar, the scroll bar case below would press on the list instead and prove
    // nothing.
    ASSERT_TRUE (sheet.getViewport().isVerticalScrollBarShown());

    struct Case { const char* where; juce::Point<int> at; };
    // The points cover each part of the panel that could take the press for itself. The last one
    // lies 1 pixel inside the left edge, at the same height as the press 5 pixels outside it
    // further down, so only the edge separates the two results.
    const Case inside[] = {
        { "heading", { panel.getX() + 40, panel.getY() + 24 } },
        { "footer", { panel.getX() + 40, panel.getBottom() - 20 } },
        { "list", sheet.getViewport().getBounds().getCentre() },
        { "scroll bar", { sheet.getViewport().getRight() - 3, sheet.getViewport().getY() + 20 } },
        { "corner inside", { panel.getX() + 1, panel.getY() + 40 } },
    };

    for (const auto& c : inside)
    {
        press (c.at);
        EXPECT_TRUE (sheet.isVisible()) << c.where;
    }

    EXPECT_EQ (closes, 0);
    press ({ panel.getX() - 5, panel.getY() + 40 });
    EXPECT_FALSE (sheet.isVisible());
    EXPECT_EQ (closes, 1);
}

TEST_F (SheetFixture, EscapeThroughTheWindowClosesIt)
{
    // The peer hands a key to the focused component, so Escape reaches the sheet only if it or a
    // child of it has the focus.
    ASSERT_TRUE (sheet.hasKeyboardFocus (true));
    editor.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (sheet.isVisible());
    EXPECT_EQ (closes, 1);

    show();
    // No row uses x, so this key must leave the sheet open. It also shows that the sheet works
    // again after being closed once.
    editor.getPeer()->handleKeyPress (juce::KeyPress ('x', {}, 'x'));
    EXPECT_TRUE (sheet.isVisible());
}

TEST_F (SheetFixture, FollowsItsParentsSize)
{
    // Only the editor is resized here; the sheet has to notice the change by itself.
    editor.setSize (700, 420);
    EXPECT_EQ (sheet.getBounds(), editor.getLocalBounds());
    EXPECT_EQ (sheet.getPanelBounds().getWidth(), 620);
    EXPECT_EQ (sheet.getPanelBounds().getHeight(), 336); // 80 % of 420: the list scrolls
}

// Run by hand to look at the sheet: keeps it on screen for SAREX_SHEET_SHOW_MS milliseconds.
TEST_F (SheetFixture, DISABLED_ShowForScreenshot)
{
    // Without the variable the sheet stays for 3000 ms. atoi turns text that is not a number into
    // 0, which ends the wait at once.
    const auto ms = std::getenv ("SAREX_SHEET_SHOW_MS") != nullptr ? std::atoi (std::getenv ("SAREX_SHEET_SHOW_MS")) : 3000;
    editor.setSize (1100, 720);
    // Shown again after the resize, so that bounds, rows and focus are set for the larger window.
    show();
    pumpFor (ms);
}
