// The "Save preset" dialog as a real modal alert window: typed names, Save, Cancel and Escape, and
// the question before a save replaces another preset's file.
#include <gtest/gtest.h>

#include "controls/PresetMenuTestSupport.h"
#include "kit/KitTestProcessor.h"
#include "processor/PresetFiles.h"
#include "support/ProcessorFixture.h"

#include <memory>
#include <vector>

using ravek::ui::PresetMenu;
using namespace ravek::presets;

namespace
{
// The menu is built on the processor and the owner, so it is declared after both and destroyed
// before them.
struct PresetDialogTest : ::testing::Test
{
    std::unique_ptr<RavekAudioProcessor> processor = sarex::test::makeProcessor();
    juce::Component owner;
    PresetMenu menu { *processor, owner };
    std::vector<presettest::ShownMessage> shown;
    int nameChanges = 0;

    void SetUp() override
    {
        // The presets are real files that outlast a test, so the folder is deleted before and
        // after each one. Some tests also rely on it not existing at the start.
        getUserPresetFolder().deleteRecursively();
        owner.setBounds (100, 100, 600, 300);
        owner.addToDesktop (0);
        owner.setVisible (true);
        // Alerts and questions are collected in shown instead of waiting for a user; a test
        // answers one by calling its done with the button's result.
        presettest::recordMessages (menu, shown);
        menu.onPresetNameChanged = [this] { ++nameChanges; };
    }

    void TearDown() override
    {
        // The dialog goes first, and the pump lets its completion arrive while menu and owner
        // still exist.
        menu.savePresetDialog.reset();
        kittest::pumpFor (20);
        owner.removeFromDesktop();
        getUserPresetFolder().deleteRecursively();
    }

    juce::Button* dialogButton (const juce::String& text)
    {
        if (menu.savePresetDialog != nullptr)
            for (auto* child : menu.savePresetDialog->getChildren())
                if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
                    return button;
        return nullptr;
    }

    /** Opens the dialog, types the name and presses the button; true once the dialog has gone. */
    bool saveAs (const juce::String& typed, const juce::String& buttonText = "Save")
    {
        // Takes the same way as the menu item. When this returns true, a message raised by the
        // save is already in shown, and a save that needed no question has been written.
        menu.handlePresetMenuResult (PresetMenu::saveCurrent);
        if (menu.savePresetDialog == nullptr || ! menu.savePresetDialog->isCurrentlyModal())
            return false;
        menu.savePresetDialog->getTextEditor ("name")->setText (typed);
        auto* button = dialogButton (buttonText);
        if (button == nullptr)
            return false;
        button->triggerClick();
        return kittest::pumpUntil ([this] { return menu.savePresetDialog == nullptr; }, 5000);
    }

    // The stem is used as given, so a caller passes the name as it ends up on disk: "Mix 1" for
    // "Mix #1".
    static juce::File fileFor (const juce::String& stem) { return juce::File (getUserPresetFolder().getFullPathName() + "/" + stem + ".srx"); }
};
} // namespace

TEST_F (PresetDialogTest, DialogOffersTheCurrentNameAndSavesTheTrimmedOne)
{
    processor->setPresetName ("Warm");
    menu.showSavePresetDialog();
    ASSERT_NE (menu.savePresetDialog, nullptr);
    EXPECT_EQ (menu.savePresetDialog->getName(), "Save preset");
    EXPECT_EQ (menu.savePresetDialog->getTextEditor ("name")->getText(), "Warm");
    EXPECT_NE (dialogButton ("Cancel"), nullptr);
    // Deleting the open dialog saves nothing; saveAs then opens a new one.
    menu.savePresetDialog.reset();

    ASSERT_TRUE (saveAs ("   My Mix  "));
    EXPECT_TRUE (shown.empty());
    EXPECT_TRUE (fileFor ("My Mix").existsAsFile());
    EXPECT_EQ (readPresetName (fileFor ("My Mix")), "My Mix");
    EXPECT_EQ (processor->getPresetName(), "My Mix");
    // One call for one save: setting the name on the processor directly, as above, does not reach
    // this callback.
    EXPECT_EQ (nameChanges, 1);
}

TEST_F (PresetDialogTest, CancelAndEscapeWriteNothing)
{
    processor->setPresetName ("Before");
    ASSERT_TRUE (saveAs ("Never", "Cancel"));

    menu.handlePresetMenuResult (PresetMenu::saveCurrent);
    ASSERT_NE (menu.savePresetDialog, nullptr);
    menu.savePresetDialog->getTextEditor ("name")->setText ("Never either");
    static_cast<juce::Component&> (*menu.savePresetDialog).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (kittest::pumpUntil ([this] { return menu.savePresetDialog == nullptr; }, 5000));

    // Even the folder must be missing, so cancelling does not get as far as preparing a save.
    EXPECT_FALSE (getUserPresetFolder().exists());
    EXPECT_EQ (processor->getPresetName(), "Before");
    EXPECT_EQ (nameChanges, 0);
    EXPECT_TRUE (shown.empty());
}

TEST_F (PresetDialogTest, NameOfOnlySpacesIsRefusedWithAnAlert)
{
    processor->setPresetName ("Before");
    // Trimming leaves an empty name. The dialog still closes, and the refusal is shown as an alert
    // with nothing written.
    ASSERT_TRUE (saveAs ("   "));
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (shown[0].title, "Could not save preset");
    EXPECT_EQ (shown[0].message, "A preset needs a name.");
    EXPECT_EQ (shown[0].buttons, juce::StringArray ("OK"));
    EXPECT_EQ (processor->getPresetName(), "Before");
    EXPECT_FALSE (getUserPresetFolder().exists());
}

TEST_F (PresetDialogTest, ReplacingAnotherPresetsFileIsAskedFirst)
{
    struct Case
    {
        const char* existing;
        const char* typed;
        const char* stem;
    };
    // The two names in each case differ but share a file, since the file name drops characters
    // such as # and /: "Mix #1" and "Mix 1" both end up in "Mix 1".
    const Case cases[] = { { "Mix 1", "Mix #1", "Mix 1" }, { "AB", "A/B", "AB" } };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (saveAs (c.existing));
        ASSERT_EQ (readPresetName (fileFor (c.stem)), c.existing);

        // Cancel keeps the other preset.
        ASSERT_TRUE (saveAs (c.typed));
        ASSERT_EQ (shown.size(), 1u) << c.typed;
        EXPECT_EQ (shown[0].icon, juce::MessageBoxIconType::QuestionIcon);
        EXPECT_EQ (shown[0].title, "Replace preset?");
        EXPECT_TRUE (shown[0].message.contains (c.existing));
        EXPECT_EQ (shown[0].buttons, juce::StringArray ({ "OK", "Cancel" }));
        // 0 is the result for Cancel and 1 the one for OK. The file is untouched until an answer
        // is given.
        shown[0].done (0);
        EXPECT_EQ (readPresetName (fileFor (c.stem)), c.existing);
        EXPECT_EQ (processor->getPresetName(), c.existing);

        // OK replaces it.
        shown.clear();
        ASSERT_TRUE (saveAs (c.typed));
        ASSERT_EQ (shown.size(), 1u);
        shown[0].done (1);
        EXPECT_EQ (readPresetName (fileFor (c.stem)), c.typed);
        EXPECT_EQ (processor->getPresetName(), c.typed);

        // The same name again is saved without a question.
        shown.clear();
        // The name stored in the file now equals the typed one, so this overwrites the preset's
        // own file. shown stays empty, as the next case needs for its count of one.
        ASSERT_TRUE (saveAs (c.typed));
        EXPECT_TRUE (shown.empty());
    }
}

TEST_F (PresetDialogTest, AReplacedDialogNeverClosesItsSuccessor)
{
    menu.showSavePresetDialog();
    juce::Component::SafePointer<juce::AlertWindow> first (menu.savePresetDialog.get());
    menu.showSavePresetDialog(); // deletes the first, whose completion still arrives with 0
    ASSERT_EQ (first, nullptr);
    // Lets the first dialog's completion arrive, which must leave the second dialog open and
    // modal.
    kittest::pumpFor (100);
    ASSERT_NE (menu.savePresetDialog, nullptr);
    EXPECT_TRUE (menu.savePresetDialog->isCurrentlyModal());
}
