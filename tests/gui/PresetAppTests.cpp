// The preset area of the running application, driven with xdotool: the menu, a factory load, a step
// to the next preset, a user preset saved under a name typed into the dialog, and one named in other scripts.
#include "controls/Toolbar.h"
#include "family/ArtStore.h"
#include "family/TextDrawing.h"
#include "editor/ParameterRefs.h"
#include "processor/BoundedXml.h"
#include "processor/FactoryPresets.h"
#include "processor/RavekAudioProcessor.h"
#include "support/ChildApp.h"
#include "support/SavedAppState.h"
#include "support/XDriver.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

namespace x = sarex::test::x;
using sarex::test::isAccent;
using sarex::test::readSavedState;

namespace
{
/** Where the header's caps sit in a 1200 x 44 toolbar, as the application lays it out at scale 1. */
struct CapCentres
{
    juce::Point<int> presets, previous, next;
};

CapCentres capCentres()
{
    auto processor = std::make_unique<RavekAudioProcessor>();
    ravek::ui::ParameterRefs refs (processor->apvts);
    ravek::ui::Toolbar toolbar (*processor, processor->apvts, refs);
    toolbar.setBounds (0, 0, 1200, 44);
    toolbar.resized();
    toolbar.refreshPresetName();
    const auto& header = toolbar.getHeader();
    return { header.presetCap->getBounds().getCentre(), header.previousCap->getBounds().getCentre(), header.nextCap->getBounds().getCentre() };
}

bool waitFor (const std::function<bool()>& done, int timeoutMs)
{
    for (int waited = 0; ! done() && waited < timeoutMs; waited += 100)
        juce::Thread::sleep (100);
    return done();
}

juce::File presetFolder (const sarex::test::ChildApp& app) { return app.home.getChildFile (".config/Kestrin/Sarex EQ/Presets"); }

/** The running application's window, where its toolbar lies on the screen and where the toolbar's caps sit. */
struct AppWindow
{
    juce::Rectangle<int> window;
    juce::Point<int> toolbarOrigin;
    CapCentres caps;
};

/** Starts the application and waits for its editor. */
void startApp (sarex::test::ChildApp& app, AppWindow& shown)
{
    ASSERT_TRUE (app.start()) << app.error;
    ASSERT_TRUE (app.waitForWindow ("Sarex EQ", 60000)) << app.output();
    shown.window = x::waitForEditorSizedWindow (x::findWindow ("Sarex EQ"));

    // The toolbar's 44 pixels lie right above the graph, whose flat total line sits 338 pixels down.
    const auto line = x::waitForRowOfMatches (shown.window, isAccent, 500, 30000);
    ASSERT_TRUE (line.has_value()) << "the editor did not appear";
    shown.toolbarOrigin = { line->x, line->y - 338 - 44 };
    shown.caps = capCentres();
}

void press (const AppWindow& shown, juce::Point<int> cap)
{
    x::moveTo (shown.toolbarOrigin + cap);
    x::click (1);
}

/** Opens the preset menu, moves down to an entry and chooses it; false when the menu did not open
    within timeoutMs or did not close. JUCE's popup menu is a window of its own named "menu"; keys go
    to it once it is there. */
bool chooseFromMenu (const AppWindow& shown, int downs, int timeoutMs)
{
    press (shown, shown.caps.presets);
    if (! waitFor ([] { return x::findWindow ("menu").isNotEmpty(); }, timeoutMs))
        return false;
    for (int i = 0; i < downs; ++i)
        x::key ("Down");
    x::key ("Return");
    return waitFor ([] { return x::findWindow ("menu").isEmpty(); }, 5000);
}

/** Closes the window by its close button and waits for the application to exit. */
void closeApp (sarex::test::ChildApp& app, const AppWindow& shown)
{
    x::moveTo ({ shown.window.getRight() - 20, shown.window.getY() + 16 });
    x::click (1);
    ASSERT_TRUE (waitFor ([&] { return ! app.isRunning(); }, 10000)) << "the window no longer answers: " << app.output();
}

/** Closes the application and loads the state it saved on the way out into a new processor. */
void closeAndRestore (sarex::test::ChildApp& app, const AppWindow& shown, std::unique_ptr<RavekAudioProcessor>& restored)
{
    ASSERT_NO_FATAL_FAILURE (closeApp (app, shown));
    const auto state = readSavedState (app.home);
    ASSERT_GT (state.getSize(), 0u);
    restored = std::make_unique<RavekAudioProcessor>();
    restored->setStateInformation (state.getData(), (int) state.getSize());
}

/** The 1200 x 44 toolbar as the application paints it at scale 1 with this preset name, and where the
    name's box lies in it. */
struct ToolbarRender
{
    juce::Image image;
    juce::Rectangle<int> nameBox;
};

ToolbarRender renderToolbar (const juce::String& presetName)
{
    auto processor = std::make_unique<RavekAudioProcessor>();
    processor->setPresetName (presetName);
    ravek::ui::ParameterRefs refs (processor->apvts);
    ravek::ui::Toolbar toolbar (*processor, processor->apvts, refs);
    toolbar.setBounds (0, 0, 1200, 44);
    toolbar.resized();
    toolbar.refreshPresetName();

    ToolbarRender result { juce::Image (juce::Image::RGB, 1200, 44, true), {} };
    juce::Graphics g (result.image);
    toolbar.paintEntireComponent (g, false);

    const auto& header = toolbar.getHeader();
    const auto& layout = header.getLayout();
    result.nameBox = juce::Rectangle<int> (juce::roundToInt (layout.presetStart + layout.arrowRoom), 0, juce::roundToInt (layout.presetNameWidth), 44)
                         .translated (header.getX(), header.getY());
    return result;
}

/** Pixels of an area whose brightness differs by more than a third between the two images. */
int differingInk (const juce::Image& a, juce::Point<int> aOrigin, const juce::Image& b, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += std::abs (a.getPixelAt (aOrigin.x + x, aOrigin.y + y).getBrightness() - b.getPixelAt (x, y).getBrightness()) > 0.33f ? 1 : 0;
    return n;
}
} // namespace

TEST (PresetApp, LoadStepAndSaveAUserPresetUnderATypedName)
{
    sarex::test::ChildApp app;
    AppWindow shown;
    ASSERT_NO_FATAL_FAILURE (startApp (app, shown));

    ASSERT_TRUE (chooseFromMenu (shown, 6, 5000)) << "\"Warm\" is the sixth entry under the \"Factory\" header";

    // "Next preset": Telephone.
    press (shown, shown.caps.next);

    ASSERT_TRUE (chooseFromMenu (shown, 10, 5000)) << "\"Save current as...\" follows the nine factory presets";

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

    const auto folder = presetFolder (app);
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

    std::unique_ptr<RavekAudioProcessor> restored;
    ASSERT_NO_FATAL_FAILURE (closeAndRestore (app, shown, restored));
    EXPECT_EQ (restored->getPresetName(), "Typed Mix");
}

TEST (PresetApp, FilesThatFrozeTheMenuLeaveTheMenuAndTheArrowsWorking)
{
    // Each froze the window for good when the menu read its name: opening a FIFO for reading waits
    // for a writer, and JUCE's XML parser never gets past an instruction followed by text.
    sarex::test::ChildApp app;
    const auto folder = presetFolder (app);
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_EQ (::mkfifo (folder.getChildFile ("Pipe.srx").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (folder.getChildFile ("Instruction.srx").replaceWithText ("<PARAMETERS><?p?>b</PARAMETERS>"));

    AppWindow shown;
    ASSERT_NO_FATAL_FAILURE (startApp (app, shown));

    // "Next preset" with no current name loads the first factory preset; then the menu opens.
    press (shown, shown.caps.next);
    press (shown, shown.caps.presets);
    ASSERT_TRUE (waitFor ([] { return x::findWindow ("menu").isNotEmpty(); }, 10000)) << "the menu did not open";
    x::key ("Escape");
    ASSERT_TRUE (waitFor ([] { return x::findWindow ("menu").isEmpty(); }, 5000));

    std::unique_ptr<RavekAudioProcessor> restored;
    ASSERT_NO_FATAL_FAILURE (closeAndRestore (app, shown, restored));
    EXPECT_EQ (restored->getPresetName(), ravek::presets::getFactoryPresets()[0].name);
}

TEST (PresetApp, TheArrowsStepPastAPresetFileThatCannotBeRead)
{
    // Alpha, then a file that is no preset: each press reported it and stayed on Alpha for good.
    sarex::test::ChildApp app;
    const auto folder = presetFolder (app);
    ASSERT_TRUE (folder.createDirectory().wasOk());
    juce::XmlElement alpha ("PARAMETERS");
    alpha.setAttribute ("sarexPresetName", "Alpha");
    ASSERT_TRUE (alpha.writeTo (folder.getChildFile ("Alpha.srx")));
    ASSERT_TRUE (folder.getChildFile ("Zulu.srx").replaceWithText ("this is not xml"));

    AppWindow shown;
    ASSERT_NO_FATAL_FAILURE (startApp (app, shown));

    const juce::String boxTitle ("Could not load preset");
    juce::String box;
    const auto boxShown = [&] (int timeoutMs) { return waitFor ([&] { return (box = x::findWindow (boxTitle)).isNotEmpty(); }, timeoutMs); };
    const auto dismissBox = [&]
    {
        x::run ({ "xdotool", "windowfocus", box });
        x::key ("Return");
        return waitFor ([&] { return x::findWindow (boxTitle).isEmpty(); }, 5000);
    };

    // Alpha from the menu: below the nine factory presets and the "User" header.
    ASSERT_TRUE (chooseFromMenu (shown, 10, 10000)) << "the menu did not open or did not close";

    press (shown, shown.caps.next);
    ASSERT_TRUE (boxShown (10000)) << "Zulu.srx was not reported";
    ASSERT_TRUE (dismissBox());

    press (shown, shown.caps.next); // past Zulu, round to the first factory preset
    EXPECT_FALSE (boxShown (2000)) << "the next arrow tried Zulu.srx again";
    if (box.isNotEmpty())
        ASSERT_TRUE (dismissBox());

    press (shown, shown.caps.previous);
    ASSERT_TRUE (boxShown (10000)) << "Zulu.srx was not reported on the way back";
    ASSERT_TRUE (dismissBox());

    press (shown, shown.caps.previous); // past Zulu, back to Alpha
    EXPECT_FALSE (boxShown (2000)) << "the previous arrow tried Zulu.srx again";
    if (box.isNotEmpty())
        ASSERT_TRUE (dismissBox());

    std::unique_ptr<RavekAudioProcessor> restored;
    ASSERT_NO_FATAL_FAILURE (closeAndRestore (app, shown, restored));
    EXPECT_EQ (restored->getPresetName(), "Alpha");
}

TEST (PresetApp, APresetNamedInOtherScriptsShowsItsLettersInTheHeaderNotBoxes)
{
    const auto latin = juce::String::fromUTF8 ("Mein Klang \xce\xa9mega \xc3\xbcnd ");
    const auto other = juce::String::fromUTF8 ("\xe6\x97\xa5\xe6\x9c\xac \xd0\x81\xd0\xb6"); // 日本 Ёж
    const auto name = latin + other;

    // The preset is a file in the user folder, as a save writes it: xdotool cannot type these letters.
    sarex::test::ChildApp app;
    const auto folder = presetFolder (app);
    ASSERT_TRUE (folder.createDirectory().wasOk());
    {
        auto processor = std::make_unique<RavekAudioProcessor>();
        auto xml = processor->apvts.copyState().createXml();
        ASSERT_NE (xml, nullptr);
        xml->setAttribute ("sarexPresetName", name);
        ASSERT_TRUE (xml->writeTo (folder.getChildFile (name + ".srx")));
    }

    AppWindow shown;
    ASSERT_NO_FATAL_FAILURE (startApp (app, shown));

    // The user preset follows the nine factory presets in the menu.
    ASSERT_TRUE (chooseFromMenu (shown, 10, 5000)) << "the menu did not open or did not close";
    x::moveTo ({ shown.window.getX() + 600, shown.window.getBottom() - 40 }); // off the header: no hover key behind the name
    juce::Thread::sleep (1000);
    const auto screen = x::captureScreen();

    // What the toolbar shows if these letters were the fonts' missing-glyph boxes: a noncharacter,
    // which no font has, in each of their places.
    juce::String boxed = latin;
    for (auto t = other.getCharPointer(); ! t.isEmpty();)
    {
        const auto c = t.getAndAdvance();
        boxed << (c == ' ' ? juce::String (" ") : juce::String::charToString ((juce::juce_wchar) 0xffff));
    }
    const auto boxes = renderToolbar (boxed);
    const auto drawn = renderToolbar (name);

    const auto latinWidth = juce::roundToInt (kestrin::family::textWidth (kestrin::family::familyFont (ravek::ui::Toolbar::makeHeaderMetrics (1200.0f).presetNameSize, true), latin));
    // The rows of the name's letters: the hover key's outline around the box stays out of the count.
    int top = 44, bottom = 0;
    for (int y = 0; y < 44; ++y)
        for (int x = drawn.nameBox.getX(); x < drawn.nameBox.getRight(); ++x)
            if (drawn.image.getPixelAt (x, y).getBrightness() > 0.5f)
                top = std::min (top, y), bottom = std::max (bottom, y + 1);
    ASSERT_LT (top, bottom) << "the name has ink";
    const auto letters = drawn.nameBox.withY (top).withBottom (bottom);
    const auto latinArea = letters.withWidth (latinWidth - 2);
    const auto otherArea = letters.withTrimmedLeft (latinWidth + 2);
    ASSERT_GT (otherArea.getWidth(), 20);

    // The Latin part lines up with both renders (the toolbar's place, found from the graph's line, may
    // be a pixel off), so the comparison looks at the right pixels.
    const auto toolbarOrigin = shown.toolbarOrigin;
    auto origin = toolbarOrigin;
    int best = std::numeric_limits<int>::max();
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (const auto n = differingInk (screen, toolbarOrigin + juce::Point<int> (dx, dy), boxes.image, latinArea); n < best)
                best = n, origin = toolbarOrigin + juce::Point<int> (dx, dy);
    EXPECT_LT (best, 20);
    EXPECT_LT (differingInk (screen, origin, drawn.image, letters), 20) << "the window shows the name as drawn here";
    EXPECT_GT (differingInk (screen, origin, boxes.image, otherArea), 60) << "the letters are boxes";

    closeApp (app, shown);
}

TEST (PresetApp, AFileNameThatIsNotStrictUtf8LeavesTheMenuWorkingAndIsNotListed)
{
    // JUCE's own listing kept C0 80 raw and overran its buffer: the window aborted on opening the menu.
    sarex::test::ChildApp app;
    const auto folder = presetFolder (app);
    ASSERT_TRUE (folder.createDirectory().wasOk());

    juce::XmlElement preset ("PARAMETERS");
    preset.setAttribute ("sarexPresetName", "Warm bass preset");
    auto* gain = preset.createNewChildElement ("PARAM");
    gain->setAttribute ("id", "band0_gain");
    gain->setAttribute ("value", 7.5);
    ASSERT_TRUE (preset.writeTo (folder.getChildFile ("Warm bass preset.srx")));

    // Made and removed with the system's calls: JUCE's own (the home folder's removal too) would
    // list the name. Removed before the application object goes.
    struct BadFile
    {
        std::string path;
        ~BadFile() { ::unlink (path.c_str()); }
    } bad { folder.getFullPathName().toStdString() + "/\xc0\x80Warm bass preset.srx" };

    const auto text = preset.toString();
    const int fd = ::open (bad.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::write (fd, text.toRawUTF8(), text.getNumBytesAsUTF8()), (ssize_t) text.getNumBytesAsUTF8());
    ::close (fd);

    AppWindow shown;
    ASSERT_NO_FATAL_FAILURE (startApp (app, shown));

    // Nine factory presets and one user preset: the eleventh entry is "Save current as...".
    ASSERT_TRUE (chooseFromMenu (shown, 11, 10000)) << "the menu did not open: " << app.output();
    juce::String dialog;
    ASSERT_TRUE (waitFor ([&] { return (dialog = x::findWindow ("Save preset")).isNotEmpty(); }, 5000))
        << "the eleventh entry is not the save item: more than one user preset is listed";
    x::run ({ "xdotool", "windowfocus", dialog });
    x::key ("Escape");
    ASSERT_TRUE (waitFor ([] { return x::findWindow ("Save preset").isEmpty(); }, 5000));

    ASSERT_TRUE (chooseFromMenu (shown, 10, 10000)) << "\"Warm bass preset\" follows the nine factory presets";

    std::unique_ptr<RavekAudioProcessor> restored;
    ASSERT_NO_FATAL_FAILURE (closeAndRestore (app, shown, restored));
    EXPECT_EQ (restored->getPresetName(), "Warm bass preset");
    EXPECT_FLOAT_EQ (restored->apvts.getRawParameterValue ("band0_gain")->load(), 7.5f);
}
