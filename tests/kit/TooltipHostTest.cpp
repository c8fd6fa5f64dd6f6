// Tooltip hosts of several editors in one process share the switch through the settings file.
#include "kit/SettingsFileProbe.h"
#include "kit/TooltipHost.h"

#include <gtest/gtest.h>

using namespace varlo4::ui;

namespace
{
// A plain component of fixed size is all a host needs as its editor here.
struct Editor : juce::Component
{
    Editor() { setSize (400, 300); }
};

// The hosts share one settings file, so a switch or hint count left by another test would change
// the defaults seen here. Cleaning beforehand as well covers a run that ended before its TearDown.
struct TooltipHostFixture : ::testing::Test
{
    void SetUp() override { kittest::removeSettingsFolder(); }
    void TearDown() override { kittest::removeSettingsFolder(); }
};

// Returns a copy of the first item with this text, so its action can still be called after the
// menu, or even the host, is gone.
juce::PopupMenu::Item itemNamed (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return it.getItem();

    // A missing item comes back unticked and with an empty action, so a check for a tick or an
    // action fails on it.
    return {};
}
} // namespace

TEST_F (TooltipHostFixture, WindowIsAHiddenChildOfTheEditorWithTheFullDelay)
{
    Editor editor;
    TooltipHost host (editor);

    EXPECT_EQ (host.window->getParentComponent(), &editor);
    EXPECT_FALSE (host.window->isVisible());
    EXPECT_EQ (host.window->getRules().delay, 850);
    EXPECT_TRUE (host.window->areTooltipsEnabled()); // "showTooltips" missing means on
    // With no stored count, all three hints remain.
    EXPECT_EQ (host.window->hintsLeft, 3);
}

// The stored number counts hints already shown. It is clamped to 0 to 3 and taken from 3 to give
// the hints left: "2" leaves 1, and showing that one writes "3". The extreme values check that the
// clamp comes first, as 3 minus -2147483648 would overflow an int.
TEST_F (TooltipHostFixture, OffHintCountReadFromTheFileIsClampedToNoneToThree)
{
    struct Case
    {
        const char* stored;
        int hintsLeft;
        const char* writtenAfterOneHint; // null: no hint is shown
    };

    const Case cases[] = {
        { "-2147483648", 3, "1" },
        { "-1", 3, "1" },
        { "0", 3, "1" },
        { "2", 1, "3" },
        { "3", 0, nullptr },
        { "2147483647", 0, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        // SetUp runs once per test and not once per case, so each round clears the file itself.
        kittest::removeSettingsFolder();
        {
            // The inner scope closes this file before the host reads the settings.
            juce::PropertiesFile file (kittest::settingsFile(), varlo4::ui::detail::SharedSettingsFile::makeOptions());
            file.setValue ("tooltipsOffHintShown", c.stored);
            ASSERT_TRUE (file.save());
        }

        Editor editor;
        TooltipHost host (editor);
        EXPECT_EQ (host.window->hintsLeft, c.hintsLeft);
        EXPECT_EQ (host.window->canShowHint(), c.writtenAfterOneHint != nullptr);

        if (c.writtenAfterOneHint != nullptr)
        {
            // Called directly, in place of showing a hint; the new count must be on disk as soon
            // as it returns.
            host.window->onHintShown();
            EXPECT_EQ (kittest::readSettingsOnDisk()["tooltipsOffHintShown"], c.writtenAfterOneHint);
        }
    }
}

// Builds the window without a host, so the lower bound of 100 is shown to belong to the window
// itself.
TEST_F (TooltipHostFixture, CardWindowDelayIsAtLeastOneHundred)
{
    struct Case { int given, expected; };
    for (const auto& c : { Case { 0, 100 }, Case { 100, 100 }, Case { 101, 101 }, Case { 850, 850 } })
    {
        Editor editor;
        TooltipCardWindow window (&editor, c.given);
        EXPECT_EQ (window.getRules().delay, c.expected) << c.given;
    }
}

TEST_F (TooltipHostFixture, SwitchingInOneEditorReachesTheOtherAndIsStored)
{
    Editor first, second;
    TooltipHost a (first), b (second);

    juce::TextButton toggle ("Tips");
    std::vector<bool> heard;
    // attachToggle reports the current state at once, so a caller can set itself up from the
    // callback alone.
    b.attachToggle (toggle, [&] (bool on) { heard.push_back (on); });
    ASSERT_EQ (heard, std::vector<bool> { true });

    // The checks that follow run without a message loop in between: the other host, its toggle and
    // the file are all up to date when this call returns.
    a.setTooltipsEnabled (false);

    EXPECT_FALSE (a.window->areTooltipsEnabled());
    EXPECT_FALSE (b.window->areTooltipsEnabled());
    EXPECT_EQ (kittest::readSettingsOnDisk()["showTooltips"], "0");
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_EQ (toggle.getTooltip(), juce::String (juce::CharPointer_UTF8 ("Tooltips off \xe2\x80\x94 click to turn them on")));
    EXPECT_EQ (heard.back(), false);

    // The toggle's click switches back for both.
    toggle.triggerClick();
    // triggerClick only posts the click, so the message loop must run before its effect can be
    // seen.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (a.window->areTooltipsEnabled());
    EXPECT_TRUE (b.window->areTooltipsEnabled());
    EXPECT_EQ (kittest::readSettingsOnDisk()["showTooltips"], "1");
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_EQ (heard.back(), true);

    // A new editor starts from the stored switch.
    a.setTooltipsEnabled (false);
    Editor third;
    TooltipHost c (third);
    EXPECT_FALSE (c.window->areTooltipsEnabled());
}

TEST_F (TooltipHostFixture, AttachedToggleIsMarkedAndNotToggleable)
{
    Editor editor;
    TooltipHost host (editor);
    juce::TextButton toggle ("Tips");
    // An empty callback is accepted when the caller needs no notice of changes.
    host.attachToggle (toggle, {});

    EXPECT_EQ (toggle.getTitle(), "Tooltips");
    // The button does not flip itself on a click; its toggle state is set by the host to mirror
    // the shared switch.
    EXPECT_FALSE (toggle.isToggleable());
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_EQ (toggle.getTooltip(), juce::String (juce::CharPointer_UTF8 ("Tooltips on \xe2\x80\x94 click to turn them off")));
    EXPECT_EQ (host.window->toggleComponent.getComponent(), &toggle);
}

TEST_F (TooltipHostFixture, OptionsMenuItemsSwitchTooltipsAndUpdateChecks)
{
    Editor editor;
    TooltipHost host (editor);

    juce::PopupMenu menu;
    host.addOptionsMenuItems (menu);

    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    EXPECT_TRUE (it.getItem().isSectionHeader);
    EXPECT_EQ (it.getItem().text, "OPTIONS");

    const auto show = itemNamed (menu, "Show tooltips");
    const auto updates = itemNamed (menu, "Check for updates");
    EXPECT_TRUE (show.isEnabled && show.isTicked);
    EXPECT_TRUE (updates.isEnabled && updates.isTicked); // missing means on

    // Calling the action directly does what choosing the item would, without opening a menu.
    show.action();
    EXPECT_FALSE (host.window->areTooltipsEnabled());
    updates.action();
    EXPECT_EQ (kittest::readSettingsOnDisk()["checkForUpdates"], "0");

    // Ticks are fixed when the items are added, so the menu has to be built again to show the new
    // state.
    juce::PopupMenu again;
    host.addOptionsMenuItems (again);
    EXPECT_FALSE (itemNamed (again, "Show tooltips").isTicked);
    EXPECT_FALSE (itemNamed (again, "Check for updates").isTicked);
}

// A menu can stay open while its editor closes, so the item's action must do nothing once its
// owner is gone.
TEST_F (TooltipHostFixture, ShortcutsItemRunsOnlyWhileTheOwnerExists)
{
    auto editor = std::make_unique<Editor>();
    auto host = std::make_unique<TooltipHost> (*editor);
    auto runs = 0;

    juce::PopupMenu menu;
    host->addShortcutsMenuItem (menu, [&] { ++runs; });
    const auto item = itemNamed (menu, juce::String (juce::CharPointer_UTF8 ("Keyboard shortcuts\xe2\x80\xa6")));
    ASSERT_TRUE (item.action != nullptr);
    EXPECT_TRUE (item.isEnabled);
    EXPECT_FALSE (item.isTicked);

    item.action();
    EXPECT_EQ (runs, 1);

    // The host goes first because it was built on a reference to the editor.
    host.reset();
    editor.reset();
    item.action();
    EXPECT_EQ (runs, 1);
}

TEST_F (TooltipHostFixture, ToggleOutlivingItsHostIgnoresClicks)
{
    Editor editor;
    juce::TextButton toggle ("Tips");
    {
        TooltipHost host (editor);
        host.attachToggle (toggle, {});
    }
    toggle.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    // The key is absent, not merely unchanged: the click wrote nothing, and neither did creating
    // the host or attaching the toggle.
    EXPECT_TRUE (kittest::readSettingsOnDisk().count ("showTooltips") == 0);
}
