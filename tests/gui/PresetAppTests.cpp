// The preset area of the running application, driven with xdotool: the menu, a factory load, a step
// to the next preset and a user preset saved under a name typed into the dialog.
#include "controls/Toolbar.h"
#include "editor/ParameterRefs.h"
#include "processor/BoundedXml.h"
#include "processor/FactoryPresets.h"
#include "processor/RavekAudioProcessor.h"
#include "support/ChildApp.h"
#include "support/SavedAppState.h"
#include "support/XDriver.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace x = sarex::test::x;
using sarex::test::isAccent;
using sarex::test::readSavedState;

namespace
{
/** Where the header's caps sit in a 1200 x 44 toolbar, as the application lays it out at scale 1. */
struct CapCentres
{
    juce::Point<int> presets, next;
};

CapCentres capCentres()
{
    auto processor = std::make_unique<RavekAudioProcessor>();
    ravek::ui::ParameterRefs refs (processor->apvts);
    ravek::ui::Toolbar toolbar (*processor, processor->apvts, refs);
    toolbar.setBounds (0, 0, 1200, 44);
    toolbar.resized();
    toolbar.refreshPresetName();
    return { toolbar.getHeader().presetCap->getBounds().getCentre(), toolbar.getHeader().nextCap->getBounds().getCentre() };
}

bool waitFor (const std::function<bool()>& done, int timeoutMs)
{
    for (int waited = 0; ! done() && waited < timeoutMs; waited += 100)
        juce::Thread::sleep (100);
    return done();
}
} // namespace

TEST (PresetApp, LoadStepAndSaveAUserPresetUnderATypedName)
{
    sarex::test::ChildApp app;
    ASSERT_TRUE (app.start()) << app.error;
    ASSERT_TRUE (app.waitForWindow ("Sarex EQ", 60000)) << app.output();
    const auto id = x::findWindow ("Sarex EQ");
    const auto window = x::waitForEditorSizedWindow (id);

    // The toolbar's 44 pixels lie right above the graph, whose flat total line sits 338 pixels down.
    const auto line = x::waitForRowOfMatches (window, isAccent, 500, 30000);
    ASSERT_TRUE (line.has_value()) << "the editor did not appear";
    const juce::Point<int> toolbarOrigin (line->x, line->y - 338 - 44);
    const auto caps = capCentres();

    // JUCE's popup menu is a window of its own named "menu"; keys go to it once it is there.
    const auto chooseFromMenu = [&] (int downs)
    {
        x::moveTo (toolbarOrigin + caps.presets);
        x::click (1);
        if (! waitFor ([] { return x::findWindow ("menu").isNotEmpty(); }, 5000))
            return false;
        for (int i = 0; i < downs; ++i)
            x::key ("Down");
        x::key ("Return");
        return waitFor ([] { return x::findWindow ("menu").isEmpty(); }, 5000);
    };

    ASSERT_TRUE (chooseFromMenu (6)) << "\"Warm\" is the sixth entry under the \"Factory\" header";

    // "Next preset": Telephone.
    x::moveTo (toolbarOrigin + caps.next);
    x::click (1);

    ASSERT_TRUE (chooseFromMenu (10)) << "\"Save current as...\" follows the nine factory presets";

    juce::String dialog;
    ASSERT_TRUE (waitFor ([&] { return (dialog = x::findWindow ("Save preset")).isNotEmpty(); }, 5000)) << "no save dialog";
    const auto box = x::windowGeometry (dialog);

    // Typed characters reach the text box once its window has the X focus and the box has been clicked.
    x::run ({ "xdotool", "windowfocus", dialog });
    x::moveTo ({ box.getCentreX(), box.getY() + 102 });
    x::click (1);
    x::key ("ctrl+a");
    x::run ({ "xdotool", "type", "--delay", "50", "Typed Mix" });
    x::key ("Return");

    const auto folder = app.home.getChildFile (".config/Kestrin/Sarex EQ/Presets");
    const auto saved = folder.getChildFile ("Typed Mix.srx");
    ASSERT_TRUE (waitFor ([&] { return saved.existsAsFile(); }, 10000))
        << folder.findChildFiles (juce::File::findFiles, false).size() << " files in the folder";

    // The preset holds Telephone's bands under its typed name.
    const auto xml = ravek::xml::parseFile (saved);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("sarexPresetName"), "Typed Mix");
    const auto& telephone = ravek::presets::getFactoryPresets()[6];
    ASSERT_EQ (telephone.name, "Telephone");
    auto* freq = xml->getChildByAttribute ("id", "band0_freq");
    ASSERT_NE (freq, nullptr);
    EXPECT_NEAR (freq->getDoubleAttribute ("value"), telephone.bands[0].freq, telephone.bands[0].freq * 1e-4);

    x::moveTo ({ window.getRight() - 20, window.getY() + 16 }); // the window's close button
    x::click (1);
    ASSERT_TRUE (waitFor ([&] { return ! app.isRunning(); }, 10000)) << app.output();

    const auto state = readSavedState (app.home);
    ASSERT_GT (state.getSize(), 0u);
    auto restored = std::make_unique<RavekAudioProcessor>();
    restored->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored->getPresetName(), "Typed Mix");
}

TEST (PresetApp, FilesThatFrozeTheMenuLeaveTheMenuAndTheArrowsWorking)
{
    // Each froze the window for good when the menu read its name: opening a FIFO for reading waits
    // for a writer, and JUCE's XML parser never gets past an instruction followed by text.
    sarex::test::ChildApp app;
    const auto folder = app.home.getChildFile (".config/Kestrin/Sarex EQ/Presets");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_EQ (::mkfifo (folder.getChildFile ("Pipe.srx").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (folder.getChildFile ("Instruction.srx").replaceWithText ("<PARAMETERS><?p?>b</PARAMETERS>"));

    ASSERT_TRUE (app.start()) << app.error;
    ASSERT_TRUE (app.waitForWindow ("Sarex EQ", 60000)) << app.output();
    const auto window = x::waitForEditorSizedWindow (x::findWindow ("Sarex EQ"));
    const auto line = x::waitForRowOfMatches (window, isAccent, 500, 30000);
    ASSERT_TRUE (line.has_value()) << "the editor did not appear";
    const juce::Point<int> toolbarOrigin (line->x, line->y - 338 - 44);
    const auto caps = capCentres();

    // "Next preset" with no current name loads the first factory preset; then the menu opens.
    x::moveTo (toolbarOrigin + caps.next);
    x::click (1);
    x::moveTo (toolbarOrigin + caps.presets);
    x::click (1);
    ASSERT_TRUE (waitFor ([] { return x::findWindow ("menu").isNotEmpty(); }, 10000)) << "the menu did not open";
    x::key ("Escape");
    ASSERT_TRUE (waitFor ([] { return x::findWindow ("menu").isEmpty(); }, 5000));

    x::moveTo ({ window.getRight() - 20, window.getY() + 16 }); // the window's close button
    x::click (1);
    ASSERT_TRUE (waitFor ([&] { return ! app.isRunning(); }, 10000)) << "the window no longer answers";

    const auto state = readSavedState (app.home);
    ASSERT_GT (state.getSize(), 0u);
    auto restored = std::make_unique<RavekAudioProcessor>();
    restored->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored->getPresetName(), ravek::presets::getFactoryPresets()[0].name);
}
