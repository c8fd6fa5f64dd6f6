// The options menu and the mono-maker dialog in real windows: the Options cap opens the menu, a
// chosen item reaches its action, the editor's own items run theirs, the A/B caps switch on a
// click, and the dialog reads a typed frequency.
#include <gtest/gtest.h>

#include "controls/Toolbar.h"
#include "editor/ParameterRefs.h"
#include "kit/KitTestProcessor.h"
#include "support/PeerMouse.h"
#include "support/ProcessorFixture.h"

#include <memory>

using ravek::ui::OptionsMenu;
using ravek::ui::Toolbar;

namespace
{
// The toolbar is declared after the processor, the refs and the window, so it is destroyed before
// them; it is built on references to the first two and is a child of the third.
struct OptionsMenuWindowTest : ::testing::Test
{
    std::unique_ptr<RavekAudioProcessor> processor = sarex::test::makeProcessor();
    ravek::ui::ParameterRefs refs { processor->apvts };
    juce::Component window;
    std::unique_ptr<Toolbar> toolbar = std::make_unique<Toolbar> (*processor, processor->apvts, refs);
    int viewChanges = 0;

    OptionsMenu& options() { return toolbar->getOptionsMenu(); }

    void SetUp() override
    {
        // With the timer stopped, what a test sees after a click comes from the click's own
        // handlers and not from a periodic refresh.
        toolbar->stopTimer();
        toolbar->onViewSettingsChanged = [this] { ++viewChanges; };
        window.setBounds (40, 40, 1200, 400);
        window.addAndMakeVisible (*toolbar);
        toolbar->setBounds (0, 0, 1200, 44);
        window.addToDesktop (0);
        window.setVisible (true);
        // Gives the native window time to appear; the mouse events below are sent through its
        // peer.
        kittest::pumpFor (50);
    }

    void TearDown() override
    {
        // Menus and the dialog go first, and the pump then delivers their late completions while
        // the toolbar they belong to still exists. Only after that is the toolbar deleted, and the
        // window last.
        juce::PopupMenu::dismissAllActiveMenus();
        options().monoMakerDialog.reset();
        kittest::pumpFor (50);
        toolbar.reset();
        window.removeFromDesktop();
    }

    // The id must name an existing parameter: for an unknown one the lookup returns null, which is
    // dereferenced here.
    float plain (const char* id) { return processor->apvts.getRawParameterValue (id)->load(); }
    void set (const char* id, float value) { sarex::test::setPlain (*processor, id, value); }

    void click (juce::Component& target)
    {
        sarex::test::PeerMouse mouse (*target.getTopLevelComponent());
        // The mouse works on the top-level window, so the target's centre is converted to that
        // window's coordinates.
        mouse.click (target.getTopLevelComponent()->getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat());
    }

    /** The open menu window, once one is on the desktop. */
    static juce::Component* findMenuWindow()
    {
        // JUCE opens a popup menu as a desktop window of its own, named "menu", so it is found on
        // the desktop and not among the toolbar's children.
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu" && c->isShowing())
                return c;
        return nullptr;
    }

    /** A menu window's item by its text (the title its accessibility handler reports). */
    static juce::Component* findItem (juce::Component& menu, const juce::String& text)
    {
        // Only the direct children of this one window are searched. The title must match exactly,
        // and null means that there is no such item.
        for (auto* child : menu.getChildren())
            if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == text)
                return child;
        return nullptr;
    }

    /** Opens the menu through the Options cap and clicks one of its top-level items. */
    bool chooseThroughTheCap (const juce::String& text)
    {
        click (*toolbar->getHeader().optionsCap);
        if (! kittest::pumpUntil ([] { return findMenuWindow() != nullptr; }, 5000))
            return false;

        auto* menu = findMenuWindow();
        kittest::pumpFor (400); // a menu ignores a release that comes too soon after it opened
        auto* item = findItem (*menu, text);
        if (item == nullptr)
            return false;

        // A menu reads the held button from the current modifiers (its timer polls them), so they
        // carry the button here, unlike PeerMouse's events.
        const auto centre = menu->getLocalPoint (item, item->getLocalBounds().getCentre()).toFloat();
        // Each event is stamped 100 ms after the one before, and the pump after it lasts as long,
        // so the stamps keep pace with real time.
        auto clock = juce::Time::currentTimeMillis();
        const auto send = [menu, centre, &clock] (int modifiers)
        {
            // currentModifiers is shared by the whole process, so a button left set here would
            // look held to every later event.
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys (modifiers);
            menu->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, juce::ModifierKeys (modifiers),
                                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                               clock += 100);
            kittest::pumpFor (100);
        };
        // The move without a button comes first, to put the pointer on the item; the press and the
        // release then choose it.
        send (0);
        send (juce::ModifierKeys::leftButtonModifier);
        send (0);
        juce::ModifierKeys::currentModifiers = {};
        // True only says that the menu has closed. The item's action may arrive later, so callers
        // go on pumping until they see its effect.
        return kittest::pumpUntil ([] { return findMenuWindow() == nullptr; }, 5000);
    }

    // Returns null while no dialog is open as well as when no button has this text.
    juce::Button* dialogButton (const juce::String& text)
    {
        if (auto* dialog = options().monoMakerDialog.get())
            for (auto* child : dialog->getChildren())
                if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
                    return button;
        return nullptr;
    }

    /** Opens the dialog from the menu's "Other..." id, types the text and presses the button; true once it closed. */
    bool typeInDialog (const juce::String& typed, const juce::String& buttonText)
    {
        // Enters where a chosen menu item would, with the item's id, so no menu window is needed.
        options().handleOptionsMenuResult (OptionsMenu::monoOther);
        if (options().monoMakerDialog == nullptr || ! options().monoMakerDialog->isCurrentlyModal())
            return false;
        options().monoMakerDialog->getTextEditor ("hz")->setText (typed);
        auto* button = dialogButton (buttonText);
        if (button == nullptr)
            return false;
        // triggerClick only posts the click, so the dialog closes later, while messages are being
        // pumped.
        button->triggerClick();
        return kittest::pumpUntil ([this] { return options().monoMakerDialog == nullptr; }, 5000);
    }
};
} // namespace

TEST_F (OptionsMenuWindowTest, OptionsCapOpensTheMenuAndAChosenItemActs)
{
    auto& cap = *toolbar->getHeader().optionsCap;
    click (cap);
    ASSERT_TRUE (kittest::pumpUntil ([] { return findMenuWindow() != nullptr; }, 5000));
    // One pixel of slack is allowed for rounding between window and screen coordinates.
    EXPECT_GE (findMenuWindow()->getScreenY(), cap.getScreenBounds().getBottom() - 1) << "opens under the cap";
    EXPECT_NE (findItem (*findMenuWindow(), "Mono below 120 Hz"), nullptr);
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (kittest::pumpUntil ([] { return findMenuWindow() == nullptr; }, 5000));

    ASSERT_TRUE (chooseThroughTheCap ("Auto gain"));
    EXPECT_TRUE (kittest::pumpUntil ([this] { return plain ("autoGain") > 0.5f; }, 5000));

    // The same item switches back off, so each click toggles the parameter instead of setting it
    // to on.
    ASSERT_TRUE (chooseThroughTheCap ("Auto gain"));
    EXPECT_TRUE (kittest::pumpUntil ([this] { return plain ("autoGain") < 0.5f; }, 5000));
    // Auto gain is a parameter and not a view setting, so the view callback must stay silent.
    EXPECT_EQ (viewChanges, 0);
}

TEST_F (OptionsMenuWindowTest, EditorItemRunsItsOwnActionAndNothingOfTheToolbars)
{
    int extra = 0;
    toolbar->addOptionsMenuItems = [&extra] (juce::PopupMenu& menu) { menu.addItem ("Controller...", [&extra] { ++extra; }); };
    // The whole state is kept as text, so a change to any value stored in it would show in the
    // comparison below.
    const auto before = processor->apvts.copyState().createXml()->toString();

    ASSERT_TRUE (chooseThroughTheCap ("Controller..."));
    EXPECT_TRUE (kittest::pumpUntil ([&extra] { return extra == 1; }, 5000));
    // Waits a little longer and counts again, because a second run of the action could arrive
    // after the first was seen.
    kittest::pumpFor (50);
    EXPECT_EQ (extra, 1);
    EXPECT_EQ (processor->apvts.copyState().createXml()->toString(), before);
    EXPECT_EQ (viewChanges, 0);
    EXPECT_EQ (options().monoMakerDialog, nullptr);
}

TEST_F (OptionsMenuWindowTest, ClickingTheBCapSwitchesTheSnapshot)
{
    int replaced = 0;
    toolbar->onStateReplaced = [&replaced] { ++replaced; };

    // Slot A is live at the start, so this click is a real switch and the state is replaced once.
    click (*toolbar->getHeader().productCaps[Toolbar::capB]);
    ASSERT_TRUE (kittest::pumpUntil ([this] { return ! processor->isSlotALive(); }, 5000));
    EXPECT_TRUE (toolbar->getHeader().getCapStates()[Toolbar::capB]);
    EXPECT_FALSE (toolbar->getHeader().getCapStates()[Toolbar::capA]);
    EXPECT_EQ (replaced, 1);

    click (*toolbar->getHeader().productCaps[Toolbar::capB]); // the live cap: nothing
    // Nothing is expected to happen, so there is no condition to wait for; a fixed time lets a
    // wrong second switch arrive.
    kittest::pumpFor (100);
    EXPECT_EQ (replaced, 1);
}

TEST_F (OptionsMenuWindowTest, DialogOffersTheCurrentFrequency)
{
    // The field is filled from the parameter, with its unit: 95 becomes "95 Hz".
    set ("monoFreq", 95.0f);
    options().handleOptionsMenuResult (OptionsMenu::monoOther);

    auto* dialog = options().monoMakerDialog.get();
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->isCurrentlyModal());
    EXPECT_EQ (dialog->getName(), "Mono-maker frequency");
    EXPECT_EQ (dialog->getTextEditor ("hz")->getText(), "95 Hz");
    EXPECT_NE (dialogButton ("Set"), nullptr);
    EXPECT_NE (dialogButton ("Cancel"), nullptr);
}

TEST_F (OptionsMenuWindowTest, TypedFrequenciesAreReadClampedOrRefused)
{
    struct Case
    {
        const char* typed;
        const char* button;
        float expectedHz;
        bool on;
    };
    // Accepted values are clamped to 20 to 500 Hz and switch the mono maker on. Zero and negative
    // numbers are refused, not raised to 20, and a refused entry leaves both parameters alone.
    const Case cases[] = {
        { "1k", "Set", 500.0f, true },       // 1000 Hz, clamped
        { "250", "Set", 250.0f, true },      // switches the mono maker on
        { "60 Hz", "Set", 60.0f, true },
        { "10", "Set", 20.0f, true },        // clamped up
        { "abc", "Set", 95.0f, false },      // unreadable: nothing changes
        { "0", "Set", 95.0f, false },        // not above 0
        { "-40", "Set", 95.0f, false },
        { "", "Set", 95.0f, false },
        { "300", "Cancel", 95.0f, false },
    };

    for (const auto& c : cases)
    {
        // Both are reset for each case, so that 95 Hz and off can only mean that nothing was
        // written, and on can only come from this case.
        set ("monoOn", 0.0f);
        set ("monoFreq", 95.0f);
        // The dialog closes after a refused entry too, so the helper returns true in every case.
        ASSERT_TRUE (typeInDialog (c.typed, c.button)) << c.typed;
        EXPECT_NEAR (plain ("monoFreq"), c.expectedHz, 0.01f) << c.typed;
        EXPECT_FLOAT_EQ (plain ("monoOn"), c.on ? 1.0f : 0.0f) << c.typed;
    }
}

TEST_F (OptionsMenuWindowTest, ReturnSetsAndEscapeCancels)
{
    struct Case
    {
        int key;
        float expectedHz;
    };
    for (const auto& c : { Case { juce::KeyPress::returnKey, 150.0f }, Case { juce::KeyPress::escapeKey, 95.0f } })
    {
        set ("monoFreq", 95.0f);
        options().handleOptionsMenuResult (OptionsMenu::monoOther);
        ASSERT_NE (options().monoMakerDialog, nullptr);
        options().monoMakerDialog->getTextEditor ("hz")->setText ("150");
        // Called through the base class, where keyPressed is public; the virtual call still
        // reaches the alert window's own handling.
        static_cast<juce::Component&> (*options().monoMakerDialog).keyPressed (juce::KeyPress (c.key));
        ASSERT_TRUE (kittest::pumpUntil ([this] { return options().monoMakerDialog == nullptr; }, 5000)) << c.key;
        EXPECT_NEAR (plain ("monoFreq"), c.expectedHz, 0.01f) << c.key;
    }
}

TEST_F (OptionsMenuWindowTest, AReplacedDialogNeverClosesItsSuccessorAndTheToolbarTakesItsLastAlong)
{
    options().showMonoMakerDialog();
    // A SafePointer turns null when its component is deleted, so it can tell a replaced dialog
    // from one that is merely hidden.
    juce::Component::SafePointer<juce::AlertWindow> first (options().monoMakerDialog.get());
    options().showMonoMakerDialog(); // deletes the first, whose completion still arrives with 0
    ASSERT_EQ (first, nullptr);
    // Lets the first dialog's late completion arrive. It must not clear the member, which by now
    // holds the second dialog.
    kittest::pumpFor (100);
    ASSERT_NE (options().monoMakerDialog, nullptr);
    EXPECT_TRUE (options().monoMakerDialog->isCurrentlyModal());

    juce::Component::SafePointer<juce::AlertWindow> second (options().monoMakerDialog.get());
    // Deleting the toolbar must delete the open dialog with it, and the completion that follows
    // finds no toolbar any more.
    toolbar.reset();
    kittest::pumpFor (100);
    EXPECT_EQ (second, nullptr);
    // TearDown calls options(), which dereferences the toolbar.
    toolbar = std::make_unique<Toolbar> (*processor, processor->apvts, refs); // for TearDown
}

TEST_F (OptionsMenuWindowTest, PresetCapOpensThePresetMenuAtTheHeadersMenuAnchor)
{
    // At 1200 the anchor around the preset name is wider and reaches lower than the cap itself.
    auto& header = toolbar->getHeader();
    const auto anchor = header.localAreaToGlobal (header.getMenuAnchor());
    const auto cap = header.presetCap->getScreenBounds();
    // The later checks can only tell the anchor from the cap if the two are clearly apart, so this
    // is asserted before the click.
    ASSERT_GT (anchor.getBottom(), cap.getBottom() + 4);

    click (*header.presetCap);
    ASSERT_TRUE (kittest::pumpUntil ([] { return findMenuWindow() != nullptr; }, 5000));
    // The bounds are copied while the menu is open, because its window is gone after the
    // dismissal.
    const auto menu = findMenuWindow()->getScreenBounds();
    EXPECT_NE (findItem (*findMenuWindow(), "Save current as..."), nullptr);
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (kittest::pumpUntil ([] { return findMenuWindow() == nullptr; }, 5000));

    // The menu's top must lie between 1 pixel above and less than 8 below the anchor's bottom
    // edge, and its left edge must be nearer to the anchor's than to the cap's.
    EXPECT_GE (menu.getY(), anchor.getBottom() - 1) << "under the anchor, not under the cap at " << cap.getBottom();
    EXPECT_LT (menu.getY(), anchor.getBottom() + 8);
    EXPECT_LT (std::abs (menu.getX() - anchor.getX()), std::abs (menu.getX() - cap.getX()));
}
