/*
 * Runs the preset menu against a real processor and real files in the user preset folder, while
 * message boxes, folder opening and the editor's callbacks are recorded in fixture members. A test
 * writes files, builds the menu with items(), passes an id to handlePresetMenuResult() or moves
 * with stepPreset(), then reads the preset name, a gain and the recorded messages. Order matters
 * for user presets: building the menu fills userPresetFiles, and ids from 500 up are positions in
 * that list. The folder is shared state on disk, so it is deleted before and after a test.
 */
#include <gtest/gtest.h>

#include "controls/PresetMenuTestSupport.h"
#include "processor/PresetFiles.h"
#include "support/ProcessorFixture.h"

#include <atomic>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using ravek::ui::PresetMenu;
using namespace ravek::presets;

namespace
{
/** Opens a FIFO's writing end whenever a reader waits on it: that releases a reader blocked in open()
    and records that someone opened the FIFO for reading. */
struct FifoWatch : juce::Thread
{
    explicit FifoWatch (const juce::File& f) : juce::Thread ("FIFO watch"), fifo (f)
    {
        EXPECT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
        // Started in the constructor body, when both members exist and the FIFO has been made:
        // run() uses them from its first pass.
        startThread();
    }

    // The thread must end here. The members are destroyed before the juce::Thread base, so a
    // thread still running then would use a dead file and flag.
    ~FifoWatch() override { stopThread (5000); }

    void run() override
    {
        while (! threadShouldExit())
        {
            // A non-blocking open for writing fails on a FIFO that nobody has open for reading, so
            // a valid descriptor proves that there is a reader. Closing it again gives that reader
            // an end of file instead of an endless wait.
            if (const int fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
            {
                readerSeen = true;
                ::close (fd);
            }
            wait (5);
        }
    }

    const juce::File fifo;
    std::atomic<bool> readerSeen { false };
};

/** A processor of a chosen wrapper type, its preset menu with the desktop seams recorded, and an empty
    preset folder in this process's own HOME. */
struct PresetMenuTest : ::testing::Test
{
    // Read before SetUp() changes the JUCE global, so that TearDown() can put the old value back
    // for other tests.
    juce::AudioProcessor::WrapperType savedWrapper = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    std::unique_ptr<RavekAudioProcessor> processor;
    juce::Component owner;
    // Declared after the processor and the owner it is built on, so it is also destroyed before
    // them.
    std::unique_ptr<PresetMenu> menu;
    std::vector<presettest::ShownMessage> messages;
    juce::Array<juce::File> revealed;
    int nameRefreshes = 0, replacements = 0;

    void SetUp() override { make (juce::AudioProcessor::wrapperType_Standalone); }

    void TearDown() override
    {
        menu.reset();
        processor.reset();
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = savedWrapper;
        // The type stays set for the next processor made on this thread; without this reset a
        // later test's processor would take over this one's format.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        getUserPresetFolder().deleteRecursively();
    }

    // Replaces the processor and menu with a fresh pair for the given format. SetUp() has already
    // made a standalone pair, so a test for another format calls this again; the recorded messages
    // and counters are not cleared.
    void make (juce::AudioProcessor::WrapperType type)
    {
        menu.reset();
        processor.reset();
        // Emptied before the processor is built, so neither its construction nor the menu finds
        // files from an earlier test.
        getUserPresetFolder().deleteRecursively();
        // What a plug-in wrapper of that type sets before it creates its processor.
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = type;
        // AudioProcessor takes its wrapper type in its constructor, so this has to come before
        // makeProcessor().
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        processor = sarex::test::makeProcessor();
        menu = std::make_unique<PresetMenu> (*processor, owner);
        menu->openFolder = [this] (const juce::File& folder) { revealed.add (folder); return true; };
        presettest::recordMessages (*menu, messages);
        menu->onPresetNameChanged = [this] { ++nameRefreshes; };
        menu->onStateReplaced = [this] { ++replacements; };
    }

    // Writes stem.srx holding a single parameter, band0_gain at 5. With an empty attributeName the
    // name attribute is left out and the menu falls back to the file's stem: ("b", "Zeta") is
    // listed as Zeta, ("A", {}) as A.
    static juce::File writeUserPreset (const juce::String& stem, const juce::String& attributeName)
    {
        ensurePresetFolder();
        juce::XmlElement xml ("PARAMETERS");
        if (attributeName.isNotEmpty())
            xml.setAttribute ("sarexPresetName", attributeName);
        auto* param = xml.createNewChildElement ("PARAM");
        param->setAttribute ("id", "band0_gain");
        param->setAttribute ("value", 5.0);
        const auto file = juce::File (getUserPresetFolder().getFullPathName() + "/" + stem + ".srx");
        EXPECT_TRUE (xml.writeTo (file));
        return file;
    }

    struct Item
    {
        int id;
        juce::String text;
        bool enabled, ticked, separator, header;
    };

    // Builds the menu and flattens it into plain copies that outlive it. The build also refreshes
    // menu->userPresetFiles, so some tests call this just for that effect before they choose a
    // user id.
    std::vector<Item> items()
    {
        std::vector<Item> list;
        // Kept in a local because the iterator walks this menu by reference.
        const auto built = menu->buildPresetMenu();
        for (juce::PopupMenu::MenuItemIterator it (built); it.next();)
        {
            const auto& i = it.getItem();
            list.push_back ({ i.itemID, i.text, i.isEnabled, i.isTicked, i.isSeparator, i.isSectionHeader });
        }
        return list;
    }

    // The raw value is in the parameter's own units, not in the normalised 0 to 1 range.
    float gain (int band) { return processor->apvts.getRawParameterValue ("band" + juce::String (band) + "_gain")->load(); }
};
} // namespace

TEST_F (PresetMenuTest, StandaloneMenuListsFactoryPresetsAndEndsWithShowPresetsFolder)
{
    processor->setPresetName ("Warm");
    const auto list = items();

    // One header, nine factory presets, a separator and two actions: 13 items, with the presets at
    // positions 1 to 9.
    ASSERT_EQ (list.size(), 1u + 9u + 1u + 2u);
    EXPECT_TRUE (list[0].header);
    EXPECT_EQ (list[0].text, "Factory");

    const char* names[] = { "Default (6-Band)", "Empty",     "Vocal Presence", "Bass Tighten",    "Bright Master",
                            "Warm",             "Telephone", "Wide Master",    "De-Ess (Dynamic)" };
    for (int i = 0; i < 9; ++i)
    {
        // Factory ids start at 100, so "Warm", the sixth preset, has id 105 and sits at position 6
        // behind the header.
        EXPECT_EQ (list[(size_t) i + 1].id, 100 + i);
        EXPECT_EQ (list[(size_t) i + 1].text, names[i]);
        EXPECT_EQ (list[(size_t) i + 1].ticked, i == 5) << names[i];
    }

    EXPECT_TRUE (list[10].separator);
    EXPECT_EQ (list[11].text, "Save current as...");
    EXPECT_TRUE (list[11].enabled);
    EXPECT_EQ (list.back().id, 2);
    EXPECT_EQ (list.back().text, "Show presets folder");
    EXPECT_FALSE (list.back().enabled) << "no preset folder yet";

    // The enabled state is worked out when the menu is built, so the folder shows up in a new
    // build, not in the list taken above.
    ASSERT_TRUE (ensurePresetFolder());
    EXPECT_TRUE (items().back().enabled);
}

TEST_F (PresetMenuTest, UserPresetsAreListedByNameInFileNameOrder)
{
    writeUserPreset ("b", "Zeta");
    writeUserPreset ("A", {});
    // Lies in the folder but lacks the preset suffix, so it must not add an entry.
    juce::File (getUserPresetFolder().getFullPathName() + "/notes.txt").replaceWithText ("not a preset");

    const auto list = items();
    // The 13 items of a menu without user presets, plus the "User" header and two entries.
    ASSERT_EQ (list.size(), 1u + 9u + 1u + 2u + 1u + 2u);
    EXPECT_TRUE (list[10].header);
    EXPECT_EQ (list[10].text, "User");
    // A user id is 500 plus the position in userPresetFiles, so 501 is b.srx, checked below.
    EXPECT_EQ (list[11].id, 500);
    EXPECT_EQ (list[11].text, "A");
    EXPECT_EQ (list[12].id, 501);
    EXPECT_EQ (list[12].text, "Zeta");
    ASSERT_EQ (menu->userPresetFiles.size(), 2);
    EXPECT_EQ (menu->userPresetFiles[1].getFileName(), "b.srx");
}

TEST_F (PresetMenuTest, SteppingWalksFactoryThenUserPresetsAndWraps)
{
    struct Case
    {
        const char* current;
        int direction;
        bool withUserPreset;
        const char* expected;
    };
    // The entries form a ring of nine factory presets followed by the user's. A name that matches
    // none starts outside the ring: forward lands on the first entry, backward on the last, which
    // is "Mine" when that file exists and "De-Ess (Dynamic)" when it does not.
    const Case cases[] = {
        { "Warm", 1, false, "Telephone" },
        { "Warm", -1, false, "Bright Master" },
        { "De-Ess (Dynamic)", 1, false, "Default (6-Band)" },
        { "Default (6-Band)", -1, false, "De-Ess (Dynamic)" },
        { "Default (6-Band)", -1, true, "Mine" },
        { "De-Ess (Dynamic)", 1, true, "Mine" },
        { "Mine", 1, true, "Default (6-Band)" },
        { "", 1, false, "Default (6-Band)" },
        { "matches nothing", 1, true, "Default (6-Band)" },
        { "matches nothing", -1, true, "Mine" },
        { "matches nothing", -1, false, "De-Ess (Dynamic)" },
    };

    for (const auto& c : cases)
    {
        // Cleared for every row, otherwise "Mine" would still be in the ring for the rows that
        // expect factory presets alone.
        getUserPresetFolder().deleteRecursively();
        if (c.withUserPreset)
            writeUserPreset ("Mine", {});

        processor->setPresetName (c.current);
        menu->stepPreset (c.direction);
        EXPECT_EQ (processor->getPresetName(), c.expected) << c.current << " " << c.direction;
    }
}

TEST_F (PresetMenuTest, UserPresetNamedLikeAFactoryPresetStepsFromTheUserEntry)
{
    writeUserPreset ("Warm copy", "Warm");
    processor->setPresetName ("Warm");

    const auto list = items();
    EXPECT_TRUE (list[6].ticked);
    EXPECT_TRUE (list[11].ticked) << "both entries are ticked";

    // The name matches position 5 (factory) and position 9 (user). The step starts from the later
    // match, so 9 + 1 wraps round ten entries to the first; from the factory match it would have
    // given "Telephone".
    menu->stepPreset (1);
    EXPECT_EQ (processor->getPresetName(), "Default (6-Band)") << "from the user entry, the last one";
}

TEST_F (PresetMenuTest, FactoryLoadIsOneUndoableTransaction)
{
    auto& guard = processor->getUndoGuard();
    guard.beginTransaction ("Move band");
    sarex::test::setPlain (*processor, "band0_gain", 7.0f);
    // Copying the state flushes parameter values into the tree, which records the 7 dB edit under
    // "Move band" before the load opens its own transaction.
    processor->apvts.copyState();

    menu->handlePresetMenuResult (105); // "Warm"
    EXPECT_EQ (processor->getPresetName(), "Warm");
    EXPECT_EQ (nameRefreshes, 1);
    EXPECT_EQ (replacements, 1);
    // Kept for the redo check, so the test needs no knowledge of the preset's gain beyond its not
    // being 7.
    const auto loaded = gain (0);
    EXPECT_NE (loaded, 7.0f);
    EXPECT_EQ (processor->undoManager.getUndoDescription(), "Load preset");
    EXPECT_EQ (guard.flags & kestrin::UndoGuard::canUndoFlag, kestrin::UndoGuard::canUndoFlag);

    ASSERT_TRUE (guard.undo());
    EXPECT_FLOAT_EQ (gain (0), 7.0f) << "one undo reverts the load and nothing more";
    EXPECT_EQ (processor->undoManager.getUndoDescription(), "Move band");

    ASSERT_TRUE (guard.redo());
    EXPECT_FLOAT_EQ (gain (0), loaded);
}

TEST_F (PresetMenuTest, IdsThatNameNothingDoNothing)
{
    processor->setPresetName ("Mine");
    // 0 is what a dismissed popup returns. 500 is in the user range, but no user preset is listed
    // in this test, so it names no file.
    for (const int id : { 0, -3, 5, 6, 99, 500, 731 })
        menu->handlePresetMenuResult (id);
    EXPECT_EQ (processor->getPresetName(), "Mine");
    EXPECT_EQ (replacements, 0);
    EXPECT_TRUE (messages.empty());

    // Id 109 is in the factory range but one past the last preset, 108. Nothing is loaded, yet the
    // replaced callback still runs once.
    menu->handlePresetMenuResult (100 + 9); // past the factory table: the name is shown again all the same
    EXPECT_EQ (processor->getPresetName(), "Mine");
    EXPECT_EQ (replacements, 1);
}

TEST_F (PresetMenuTest, UserPresetLoadsWithItsName)
{
    writeUserPreset ("Mine", "My Curve");
    // Fills userPresetFiles; without a build, id 500 would have no entry to load.
    items();
    menu->handlePresetMenuResult (500);
    // The name attribute wins over the file's stem, "Mine".
    EXPECT_EQ (processor->getPresetName(), "My Curve");
    EXPECT_FLOAT_EQ (gain (0), 5.0f);
    EXPECT_EQ (replacements, 1);
    EXPECT_TRUE (messages.empty());
}

TEST_F (PresetMenuTest, BadUserFileIsReportedAndChangesNothing)
{
    ensurePresetFolder();
    const auto folder = getUserPresetFolder().getFullPathName();
    struct Case
    {
        const char* stem;
        const char* content;
    };
    // A document cut off inside a tag, well-formed XML with the wrong root, and a file with no
    // content. The second carries a preset name, which must not be taken over either.
    const Case cases[] = {
        { "Broken", "<PARAMETERS><PARAM id=" },
        { "Other root", "<SOMETHING sarexPresetName=\"Other\"/>" },
        { "Empty", "" },
    };

    // Neither this gain nor the name "Before" occurs in the files, so any partial load would show.
    sarex::test::setPlain (*processor, "band0_gain", -4.0f);
    processor->setPresetName ("Before");

    for (const auto& c : cases)
    {
        const auto file = juce::File (folder + "/" + c.stem + ".srx");
        file.replaceWithText (c.content);
        messages.clear();

        menu->loadUserPreset (file);
        EXPECT_EQ (processor->getPresetName(), "Before") << c.stem;
        EXPECT_FLOAT_EQ (gain (0), -4.0f) << c.stem;
        EXPECT_EQ (replacements, 0);
        ASSERT_EQ (messages.size(), 1u) << c.stem;
        EXPECT_EQ (messages[0].icon, juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ (messages[0].title, "Could not load preset");
        EXPECT_TRUE (messages[0].message.contains (file.getFileName()));
        EXPECT_EQ (messages[0].buttons, juce::StringArray ("OK"));
    }

    // Deleted between the menu build and the choice.
    writeUserPreset ("Gone", {});
    items();
    // Deleted through the list's own entry: the list keeps its size, so id 500 still leads to a
    // file, which is now missing. That case has a message of its own, different from the one for
    // unreadable content.
    menu->userPresetFiles.getReference (0).deleteFile();
    messages.clear();
    menu->handlePresetMenuResult (500);
    EXPECT_EQ (processor->getPresetName(), "Before");
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_TRUE (messages[0].message.startsWith ("Could not find "));
}

TEST_F (PresetMenuTest, OnlyRegularFilesAreListedAndRead)
{
    const auto regular = writeUserPreset ("A", "Alpha");
    const auto folder = getUserPresetFolder().getFullPathName();
    const juce::File link (folder + "/Link.srx");
    // A link counts as its target, so it gives a second entry with the same name. The folder and
    // the FIFO below also end in .srx and are told apart by file type alone.
    ASSERT_TRUE (regular.createSymbolicLink (link, true));
    ASSERT_TRUE (juce::File (folder + "/Folder.srx").createDirectory().wasOk());
    // Lives to the end of the test, so its thread watches the listing, the two direct reads and
    // the step.
    FifoWatch pipe { juce::File (folder + "/Pipe.srx") };

    std::vector<juce::String> users;
    for (const auto& item : items())
        if (item.id >= PresetMenu::userBase)
            users.push_back (item.text);
    EXPECT_EQ (users, (std::vector<juce::String> { "Alpha", "Alpha" })) << "the file and the link to it";

    // Asked directly, the FIFO reads as a name without content and loads as no preset.
    processor->setPresetName ("Before");
    // With no readable content the name falls back to the stem, without an error.
    EXPECT_EQ (readPresetName (pipe.fifo), "Pipe");
    menu->loadUserPreset (pipe.fifo);
    EXPECT_EQ (processor->getPresetName(), "Before");
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0].title, "Could not load preset");

    // "Before" matches no entry, so a backward step goes to the last one listed, which is a
    // regular file or the link to it.
    menu->stepPreset (-1);
    EXPECT_EQ (processor->getPresetName(), "Alpha");
    EXPECT_FALSE (pipe.readerSeen) << "the FIFO was opened for reading";
}

TEST_F (PresetMenuTest, PresetFilesOverOneMebibyteAreRefusedWithTheWarning)
{
    struct Case { const char* stem; juce::int64 size; bool loads; };
    // The limit is inclusive: exactly 1024 * 1024 bytes still load and one byte more does not.
    const Case cases[] = { { "At the limit", 1048576, true }, { "Over the limit", 1048577, false } };

    for (const auto& c : cases)
    {
        getUserPresetFolder().deleteRecursively();
        auto file = writeUserPreset (c.stem, "Big");
        // Padded to the size with a comment after the root element.
        const auto text = file.loadFileAsString() + "<!--";
        // The text already holds the comment's opening, so the spaces fill what remains after the
        // three characters of "-->". Counting characters as bytes works because the text is plain
        // ASCII, and the null line ending keeps existing line breaks, and so the size, unchanged.
        file.replaceWithText (text + juce::String::repeatedString (" ", (int) (c.size - text.length() - 3)) + "-->", false, false, nullptr);
        // Asserted because the rows differ by one byte: a wrong size would test the wrong side of
        // the limit.
        ASSERT_EQ (file.getSize(), c.size);

        processor->setPresetName ("Before");
        sarex::test::setPlain (*processor, "band0_gain", -4.0f);
        messages.clear();
        // The limit holds for reading the name as well: the larger file is listed under its stem
        // although it contains "Big".
        EXPECT_EQ (readPresetName (file), c.loads ? "Big" : c.stem) << c.stem;
        menu->loadUserPreset (file);

        EXPECT_EQ (processor->getPresetName(), c.loads ? "Big" : "Before") << c.stem;
        EXPECT_FLOAT_EQ (gain (0), c.loads ? 5.0f : -4.0f) << c.stem;
        ASSERT_EQ (messages.size(), c.loads ? 0u : 1u) << c.stem;
        if (! c.loads)
            EXPECT_EQ (messages[0].message, file.getFileName() + " is not a preset that Sarex EQ can read.");
    }
}

TEST_F (PresetMenuTest, StepsGoOnPastUserPresetsThatCannotBeLoaded)
{
    // A file that fails leaves the name on the preset before it: each step still moves on, both ways,
    // and each unreadable file is reported as it is passed.
    writeUserPreset ("Alpha", {});
    auto big = writeUserPreset ("Mid", {});
    // A valid preset that is too large: the spaces alone take up 1 MiB, so the XML around them
    // pushes the file over the limit.
    big.replaceWithText (big.loadFileAsString() + "<!--" + juce::String::repeatedString (" ", 1 << 20) + "-->", false, false, nullptr);
    ASSERT_GT (big.getSize(), 1 << 20);
    ASSERT_TRUE (getUserPresetFolder().getChildFile ("Zulu.srx").replaceWithText ("this is not xml"));

    processor->setPresetName ("Alpha");
    struct Step
    {
        int direction;
        const char* name;
        const char* reported; ///< the file named in the warning, if any
    };
    // The ring ends with Alpha, Mid, Zulu. Forward from Alpha fails on Mid and the name stays
    // Alpha, so the second step has to continue from Mid, not from the name, to reach Zulu; the
    // third wraps to the first factory preset. Backward passes the same two files before Alpha
    // loads, and one more step reaches the last factory preset.
    const Step steps[] = {
        { 1, "Alpha", "Mid.srx" },  { 1, "Alpha", "Zulu.srx" }, { 1, "Default (6-Band)", nullptr },
        { -1, "Default (6-Band)", "Zulu.srx" }, { -1, "Default (6-Band)", "Mid.srx" }, { -1, "Alpha", nullptr },
        { -1, "De-Ess (Dynamic)", nullptr },
    };

    for (const auto& step : steps)
    {
        messages.clear();
        menu->stepPreset (step.direction);
        EXPECT_EQ (processor->getPresetName(), juce::String (step.name)) << step.direction << " to " << step.name;
        // One warning at most for a step: a failed file ends the step instead of making it run on
        // to the next file.
        ASSERT_EQ (messages.size(), step.reported != nullptr ? 1u : 0u) << step.direction << " to " << step.name;
        if (step.reported != nullptr)
            EXPECT_EQ (messages[0].message, juce::String (step.reported) + " is not a preset that Sarex EQ can read.");
    }

    // A choice from the menu after a failed step puts the steps back on the ticked entry.
    processor->setPresetName ("Alpha");
    // Fails on Mid, which leaves the step position one entry ahead of the name shown.
    menu->stepPreset (1);
    ASSERT_EQ (processor->getPresetName(), "Alpha");
    menu->handlePresetMenuResult (PresetMenu::userBase); // Alpha again
    messages.clear();
    // The repeated choice of Alpha moved the position back, so this step meets Mid again; from the
    // old position it would have reported Zulu.
    menu->stepPreset (1);
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0].message, "Mid.srx is not a preset that Sarex EQ can read.");
}

TEST_F (PresetMenuTest, ShowPresetsFolderGoesThroughTheSeam)
{
    ensurePresetFolder();
    // Id 2 is "Show presets folder". The callback set in make() records the folder instead of
    // opening a file manager.
    menu->handlePresetMenuResult (2);
    ASSERT_EQ (revealed.size(), 1);
    EXPECT_EQ (revealed[0], getUserPresetFolder());
}

TEST_F (PresetMenuTest, DefaultItemsAppearOnlyUnderVst3AndAudioUnit)
{
    // A refusal comes back as text for the caller to show, and no default is stored.
    EXPECT_EQ (menu->saveDefaultState(), "New instances do not open on a saved default in this plugin format.");
    EXPECT_FALSE (hasUserDefault());

    for (const auto type : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_AudioUnit })
    {
        make (type);
        auto list = items();
        // The 13 items of the standalone menu, then a separator, a status line and two actions.
        ASSERT_EQ (list.size(), 13u + 4u);
        EXPECT_TRUE (list[13].separator);
        EXPECT_EQ (list[14].id, 5);
        EXPECT_EQ (list[14].text, "New instances open with factory settings");
        // The status line is there to be read: it is disabled in both states and its text tells
        // which one holds.
        EXPECT_FALSE (list[14].enabled);
        EXPECT_EQ (list[15].text, "Use current settings as default");
        EXPECT_EQ (list[16].text, "Clear my default");
        EXPECT_FALSE (list[16].enabled);

        // Id 3 stores the default and id 4 removes it. Success is silent, so a message here would
        // mean a failure.
        menu->handlePresetMenuResult (3);
        EXPECT_TRUE (messages.empty());
        EXPECT_TRUE (hasUserDefault());
        // Built again because a list taken earlier does not follow the change.
        list = items();
        EXPECT_EQ (list[14].text, "New instances open with your default");
        EXPECT_TRUE (list[16].enabled);

        menu->handlePresetMenuResult (4);
        EXPECT_FALSE (hasUserDefault());
        EXPECT_TRUE (messages.empty());
        EXPECT_FALSE (items()[16].enabled);
    }
}

TEST_F (PresetMenuTest, DefaultThatCannotBeWrittenIsReported)
{
    // A standalone menu would refuse because of its format before it came to the folder. make()
    // also deletes the preset folder, so it has to run before the obstacle is put in place.
    make (juce::AudioProcessor::wrapperType_VST3);
    // A file where the folder should be: the folder cannot be made.
    getUserPresetFolder().getParentDirectory().createDirectory();
    // Creating a directory fails where a plain file has the same name, which forces the error
    // without changing any permissions.
    getUserPresetFolder().replaceWithText ("in the way");

    menu->handlePresetMenuResult (3);
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0].title, "Could not save default");
    EXPECT_EQ (messages[0].message, "Could not create the presets folder.");
    getUserPresetFolder().deleteFile();
}

// JUCE's own listing keeps such name bytes raw and overruns its buffers copying them; they are
// skipped before they become a juce::String. The bad files are made and removed with the system's
// calls: JUCE's deleteRecursively lists the folder too.
TEST_F (PresetMenuTest, FileNamesThatAreNotStrictUtf8AreSkipped)
{
    writeUserPreset ("Warm bass preset", {});
    // A valid name with two-byte and four-byte sequences: the strict check must drop malformed
    // names, not everything outside ASCII.
    writeUserPreset (juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f \xf0\x9f\x8e\x9b")), {});

    // A std::string, so that the malformed names joined to it below are passed on as raw bytes and
    // never turn into a juce::String.
    const std::string folder = getUserPresetFolder().getFullPathName().toStdString() + "/";
    const char* const badNames[] = {
        "\xc0\x80Warm bass preset.srx",   // overlong zero
        "\xe0\x80\xafWarm.srx",           // overlong '/'
        "Lone \xed\xa0\x80.srx",          // surrogate
        "Beyond \xf4\x90\x80\x80.srx",    // above U+10FFFF
        "Cut \xe2\x80.srx",               // cut-off sequence
    };
    // A preset that would load, so the name is the one reason these files can be missing from the
    // menu.
    const std::string content = "<PARAMETERS><PARAM id=\"band0_gain\" value=\"5\"/></PARAMETERS>";

    for (const auto* name : badNames)
    {
        const int fd = ::open ((folder + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Stops the test where the file system refuses such names, since the listing would then
        // have nothing to skip.
        ASSERT_GE (fd, 0) << name;
        EXPECT_EQ (::write (fd, content.data(), content.size()), (ssize_t) content.size());
        ::close (fd);
    }

    std::vector<juce::String> users;
    for (const auto& item : items())
        if (item.id >= PresetMenu::userBase)
            users.push_back (item.text);
    EXPECT_EQ (users, (std::vector<juce::String> { juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f \xf0\x9f\x8e\x9b")),
                                                   "Warm bass preset" }));

    ASSERT_EQ (menu->userPresetFiles.size(), 2);
    // The second entry, after the name that starts with "G": the ids still match the files once
    // the skipped names are left out.
    menu->handlePresetMenuResult (PresetMenu::userBase + 1);
    EXPECT_EQ (processor->getPresetName(), "Warm bass preset");
    EXPECT_FLOAT_EQ (gain (0), 5.0f);

    for (const auto* name : badNames)
        EXPECT_EQ (::unlink ((folder + name).c_str()), 0) << name;
}
