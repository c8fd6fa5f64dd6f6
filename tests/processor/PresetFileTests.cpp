/*
 * Drives preset saving, naming, loading and sorting against real files on disk. A typical test
 * changes parameters on a processor, passes apvts.copyState() to savePreset, parses the written
 * file back with readTree and hands that tree to loadPresetState. An empty string from savePreset
 * or saveAsDefault means success, and any other string is the message for the user. The tests all
 * work in the one folder that getUserPresetFolder() names, and the fixture deletes it before and
 * after each test. They therefore cannot run at the same time under one home folder, and whatever
 * that folder held beforehand is gone.
 */
#include <gtest/gtest.h>

#include "processor/PresetFiles.h"
#include "processor/StateTestSupport.h"

#include <vector>

using namespace statetest;
using namespace ravek::presets;

namespace
{
const juce::Identifier controllerType { "Controller" };

// Gives each test a preset folder that does not exist yet. Tests that write files by hand must
// create it first, while savePreset is expected to do so by itself.
class PresetFileTest : public ::testing::Test
{
protected:
    // Clearing here as well as in TearDown covers a run that was stopped halfway and left files
    // behind, which would upset the tests that count files.
    void SetUp() override { getUserPresetFolder().deleteRecursively(); }
    void TearDown() override { getUserPresetFolder().deleteRecursively(); }

    /** Joined by hand, as getChildFile would resolve a leading "~" against the home folder. */
    static juce::File presetFile (const juce::String& stem)
    {
        // The stem is used exactly as given, so a test passes the stem it expects after cleaning
        // and not the name that was typed: "a/b:c?" is looked up as "abc".
        return juce::File (getUserPresetFolder().getFullPathName() + "/" + stem + ".srx");
    }

    // Gives an invalid tree when the file is absent or does not parse.
    // LoadRefusesTreesThatAreNotParameters uses that to get the tree of a file that was never
    // written.
    static juce::ValueTree readTree (const juce::File& file)
    {
        if (auto xml = juce::XmlDocument::parse (file))
            return juce::ValueTree::fromXml (*xml);
        return {};
    }

    // Replaces an existing child instead of adding a second one, because getChildWithName returns
    // the first match and would keep reporting the old device. The null undo manager keeps this
    // setup out of the undo history that some tests check.
    static void setController (RavekAudioProcessor& p, const juce::String& device)
    {
        auto existing = p.apvts.state.getChildWithName (controllerType);
        if (existing.isValid())
            p.apvts.state.removeChild (existing, nullptr);

        juce::ValueTree controller (controllerType);
        controller.setProperty ("device", device, nullptr);
        p.apvts.state.appendChild (controller, nullptr);
    }

    // Matches every file name and not just ".srx", so a leftover temporary file or a wrongly named
    // preset raises the count too. Subfolders are neither listed nor searched.
    static juce::Array<juce::File> presetFiles()
    {
        return getUserPresetFolder().findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
    }
};
} // namespace

TEST_F (PresetFileTest, FolderIsUnderTheApplicationDataFolder)
{
    // The expected path is spelled out from the home folder, which ties this test to the Linux
    // layout with its ".config" folder.
    const auto expected = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/Kestrin/Sarex EQ/Presets");
    EXPECT_EQ (expected, getUserPresetFolder());
    // Relies on SetUp having removed the folder, and on the call just above having had its chance
    // to bring it back.
    EXPECT_FALSE (getUserPresetFolder().exists()) << "reading never creates it";
    EXPECT_TRUE (ensurePresetFolder());
    EXPECT_TRUE (getUserPresetFolder().isDirectory());
}

TEST_F (PresetFileTest, SavedFileHoldsTheLiveTreeWithoutFreezeAndMappings)
{
    auto p = makeProcessor();
    setPlain (*p, "band0_gain", 3.0f);
    // The freeze property and the controller child are there to be left out of the file. The width
    // and the old preset name are there to be carried over, so the test tells a selective copy
    // from a bare list of parameters.
    p->setStateProperty ("anaFreeze", true);
    p->setStateProperty ("uiWidth", 1000);
    p->setPresetName ("Old");
    setController (*p, "dev-a");

    // The padded name has to come out trimmed in two places, the file stem and the stored label.
    ASSERT_EQ (juce::String(), savePreset ("  My Preset  ", p->apvts.copyState()));

    const auto file = presetFile ("My Preset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (1, presetFiles().size());

    // The raw text is compared before any parsing, since an XML parser would hide the line
    // endings, the indentation and the declaration.
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMETERS "));
    EXPECT_TRUE (text.contains ("\r\n  <PARAM id=\"band0_gain\" value=\"3.0\"/>\r\n"));

    const auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (juce::String ("PARAMETERS"), xml->getTagName());
    EXPECT_FALSE (xml->hasAttribute ("anaFreeze"));
    EXPECT_EQ (nullptr, xml->getChildByName ("Controller"));
    // A count equal to the number of parameters also shows that no child of another type slipped
    // in.
    EXPECT_EQ (ravek::params::numParameters, xml->getNumChildElements());
    EXPECT_EQ (3, xml->getIntAttribute ("sarexVersion"));
    EXPECT_EQ (1000, xml->getIntAttribute ("uiWidth"));
    // The live state's own "presetName" is copied as it stands, here "Old". The label of this file
    // goes into the separate "sarexPresetName", which must be the last attribute.
    EXPECT_EQ (juce::String ("Old"), xml->getStringAttribute ("presetName"));

    const auto lastAttribute = xml->getNumAttributes() - 1;
    EXPECT_EQ (juce::String ("sarexPresetName"), xml->getAttributeName (lastAttribute));
    EXPECT_EQ (juce::String ("My Preset"), xml->getAttributeValue (lastAttribute));

    // The live tree is untouched by saving.
    EXPECT_TRUE (p->apvts.state.hasProperty ("anaFreeze"));
    EXPECT_TRUE (p->apvts.state.getChildWithName (controllerType).isValid());
}

TEST_F (PresetFileTest, PresetsWithTwoControllerChildrenNeverReachTheInstanceMappings)
{
    using kestrin::midi::MidiLearn;
    // Builds the child through MidiLearn itself so that it has the shape the class reads back. The
    // controller number tells the origins apart: 7 belongs to the instance, 9 came from elsewhere.
    const auto controller = [] (const juce::String& device, int cc)
    {
        MidiLearn::Mapping m;
        m.parameter = "band0_gain";
        m.cc = cc;
        auto tree = MidiLearn::toValueTree ({ m });
        tree.setProperty ("device", device, nullptr);
        return tree;
    };
    // Counts by type because getChildWithName would stop at the first match and hide a second
    // child.
    const auto countControllers = [] (const juce::ValueTree& tree)
    {
        int n = 0;
        for (const auto& child : tree)
            n += child.hasType (controllerType) ? 1 : 0;
        return n;
    };

    auto p = makeProcessor();
    {
        // The mapping is set with stateLock held, and the inner block releases the lock before the
        // state is copied and loaded.
        const juce::ScopedLock sl (p->stateLock);
        p->midiLearn.setControllerTree (controller ("my-own-device", 7), false);
    }

    auto preset = p->apvts.copyState();
    // The copy brings the instance's own child along. It is taken out first, so the preset holds
    // two foreign children and a surviving 7 can only come from the live state.
    preset.removeChild (preset.getChildWithName (controllerType), nullptr);
    preset.appendChild (controller ("attacker-device", 9), nullptr);
    preset.appendChild (controller ("attacker-device", 9), nullptr);
    ASSERT_TRUE (p->loadPresetState (preset, "Hostile"));

    EXPECT_EQ (1, countControllers (p->apvts.state));
    EXPECT_EQ (juce::String ("my-own-device"), p->midiLearn.getDeviceFromState());
    ASSERT_EQ (1u, p->midiLearn.getMappings().size());
    EXPECT_EQ (7, p->midiLearn.getMappings()[0].cc);

    // A state holding two, as a caller could hand over, saves neither.
    auto twice = p->apvts.copyState();
    // The copied state already holds the live child, so this makes two. Removing just the first
    // match on saving would leave one in the file, and both counts below must be 0.
    twice.appendChild (controller ("second-device", 9), nullptr);
    ASSERT_EQ (juce::String(), savePreset ("Two", twice));
    EXPECT_EQ (0, countControllers (readTree (presetFile ("Two"))));
    ASSERT_EQ (juce::String(), saveAsDefault (twice));
    EXPECT_EQ (0, countControllers (readTree (getUserPresetFolder().getChildFile (userDefaultFileName))));
}

TEST_F (PresetFileTest, LoadKeepsInstanceStateAndSlotsAndSetsTheName)
{
    // The source differs from a fresh processor in each respect the test looks at. band2_dynSource
    // is set to 1 because a load that reset side-chain sources to 0 would otherwise go unnoticed.
    auto source = makeProcessor();
    setPlain (*source, "band0_gain", 3.0f);
    setPlain (*source, "band2_dynSource", 1.0f);
    source->setStateProperty ("anaFreeze", true);
    setController (*source, "dev-a");
    ASSERT_EQ (juce::String(), savePreset ("Bright", source->apvts.copyState()));

    struct Case
    {
        const char* what;
        juce::var liveFreeze; // void: the live tree has none
    };

    for (const auto& c : { Case { "live freeze off", false }, Case { "no live freeze", {} } })
    {
        auto p = makeProcessor();
        // Slot A gets 1 dB, slot B gets 2 dB and the flag points to B, while the preset holds 3
        // dB. A load that wrote to a slot or moved the flag would therefore show.
        setPlain (*p, "band0_gain", 1.0f);
        p->storeSlot (0);
        setPlain (*p, "band0_gain", 2.0f);
        p->storeSlot (1);
        p->slotIsA = false;
        setController (*p, "dev-b");
        if (! c.liveFreeze.isVoid())
            p->setStateProperty ("anaFreeze", c.liveFreeze);
        // This edit serves two checks: the loaded preset must bring band4_gain back to 0, and the
        // undo step must be gone afterwards.
        makeUndoableEdit (*p, "band4_gain", -3.0f);

        // Text is kept instead of the trees, because a ValueTree is a handle to shared data and
        // would be compared with its own changed self.
        const auto slotsBefore = toXmlText (p->slotA) + toXmlText (p->slotB);
        const auto notices = p->midiLearn.getStateReplacedCount();

        const auto file = presetFile ("Bright");
        ASSERT_TRUE (p->loadPresetState (readTree (file), readPresetName (file))) << c.what;

        EXPECT_EQ (3.0f, rawValue (*p, "band0_gain")) << c.what;
        EXPECT_EQ (0.0f, rawValue (*p, "band4_gain")) << c.what;
        EXPECT_EQ (1.0f, rawValue (*p, "band2_dynSource")) << c.what;
        EXPECT_EQ (juce::String ("Bright"), p->getPresetName()) << c.what;
        EXPECT_EQ (juce::String ("dev-b"), p->apvts.state.getChildWithName (controllerType).getProperty ("device").toString()) << c.what;
        // With no live freeze the property has to stay absent. Adding it with a value of false
        // would fail here.
        EXPECT_EQ (c.liveFreeze.isVoid(), ! p->apvts.state.hasProperty ("anaFreeze")) << c.what;
        if (! c.liveFreeze.isVoid())
            EXPECT_EQ (c.liveFreeze, p->getStateProperty ("anaFreeze", {})) << c.what;

        EXPECT_EQ (slotsBefore, toXmlText (p->slotA) + toXmlText (p->slotB)) << c.what;
        EXPECT_FALSE (p->isSlotALive()) << c.what;
        // One load counts as exactly one replaced state, so a second notice for the same load is a
        // failure.
        EXPECT_EQ (notices + 1, p->midiLearn.getStateReplacedCount()) << c.what;
        EXPECT_FALSE (p->undoManager.canUndo()) << c.what;
    }
}

TEST_F (PresetFileTest, LoadRefusesTreesThatAreNotParameters)
{
    auto p = makeProcessor();
    setPlain (*p, "band0_gain", 4.0f);
    p->setPresetName ("Kept");
    makeUndoableEdit (*p, "band1_gain", 2.0f);

    // The values, the name, the undo step and the notice count are all recorded before the
    // refusals, as a refused tree may change none of them.
    const auto before = toXmlText (p->apvts.copyState());
    const auto notices = p->midiLearn.getStateReplacedCount();

    // Apart from its lower-case type this is a usable tree. If the type were matched without
    // regard to case, band0_gain would go from 4 to 9.
    juce::ValueTree lowerCase ("parameters");
    lowerCase.appendChild (juce::ValueTree ("PARAM").setProperty ("id", "band0_gain", nullptr).setProperty ("value", 9.0, nullptr), nullptr);

    const juce::ValueTree cases[] = { juce::ValueTree(), juce::ValueTree ("SAREXEQ"), lowerCase, readTree (presetFile ("missing")) };

    for (const auto& tree : cases)
    {
        EXPECT_FALSE (p->loadPresetState (tree, "Other")) << tree.getType().toString();
        EXPECT_EQ (before, toXmlText (p->apvts.copyState()));
        EXPECT_EQ (juce::String ("Kept"), p->getPresetName());
        EXPECT_TRUE (p->undoManager.canUndo());
        EXPECT_EQ (notices, p->midiLearn.getStateReplacedCount());
    }
}

TEST_F (PresetFileTest, NonFiniteValuesInAPresetTakeTheParameterDefault)
{
    auto p = makeProcessor();
    setPlain (*p, "band0_gain", 5.0f);
    setPlain (*p, "output", 3.0f);
    setPlain (*p, "band0_freq", 700.0f);

    auto tree = p->apvts.copyState();
    // The values are set as text, the form in which they would arrive from an XML attribute.
    // Saving such a tree must succeed, and the checks look at what the target holds after the
    // whole round trip.
    findParam (tree, "band0_gain").setProperty ("value", "nan", nullptr);
    findParam (tree, "output").setProperty ("value", "inf", nullptr);
    findParam (tree, "band0_freq").setProperty ("value", "-inf", nullptr);
    ASSERT_EQ (juce::String(), savePreset ("Poisoned", tree));

    auto target = makeProcessor();
    // Starting from -7 dB, the expected 0 can be neither a leftover of the target nor the 5 dB set
    // on the source.
    setPlain (*target, "band0_gain", -7.0f);
    ASSERT_TRUE (target->loadPresetState (readTree (presetFile ("Poisoned")), "Poisoned"));

    EXPECT_EQ (0.0f, rawValue (*target, "band0_gain"));
    EXPECT_EQ (0.0f, rawValue (*target, "output"));
    // Compared with the default and not with the range's lower end, which is where clamping "-inf"
    // would land.
    EXPECT_FLOAT_EQ (defaultPlain (*target, "band0_freq"), rawValue (*target, "band0_freq"));
}

TEST_F (PresetFileTest, NamesAreTrimmedCleanedAndAlwaysStayInTheFolder)
{
    // The file stem and the label are separate results of one name. The stem loses what a file
    // name must not hold, while the label keeps everything but the surrounding blanks.
    struct Case
    {
        const char* name;
        const char* error;    // empty: saved
        const char* fileStem; // where it lands, when saved
        const char* label;    // "sarexPresetName" and readPresetName
    };

    const char* noName = "A preset needs a name.";
    const char* noFileName = "A preset name needs letters or digits that a file name can hold.";

    // In "../up" the slash goes and so do the leading dots, leaving "up", while the dot at the end
    // of "Mix." stays. The row with an escape character before ".Mix" fixes an order: if leading
    // dots were stripped before control characters were removed, the stem would come out as ".Mix"
    // and the file would be hidden.
    const Case cases[] = {
        { "", noName, "", "" },
        { "    ", noName, "", "" },
        { "???", noFileName, "", "" },
        { " :/\\* ", noFileName, "", "" },
        { "...", noFileName, "", "" },
        { " Trim me ", "", "Trim me", "Trim me" },
        { "a/b:c?", "", "abc", "a/b:c?" },
        { "~evil", "", "~evil", "~evil" },
        { "~/escape", "", "~escape", "~/escape" },
        { "../up", "", "up", "../up" },
        // A leading dot would hide the file; control characters have no place in a file name.
        { ".Mix", "", "Mix", ".Mix" },
        { "../Mix", "", "Mix", "../Mix" },
        { ". . Mix", "", "Mix", ". . Mix" },
        { "Mix.", "", "Mix.", "Mix." },
        { "Mix\tBus", "", "MixBus", "Mix\tBus" },
        { "\x1b.Mix\x7f", "", "Mix", "\x1b.Mix\x7f" },
        { "Mi\x01x\xc2\x85", "", "Mix", "Mi\x01x\xc2\x85" },
        // Bidirectional embeddings, overrides and isolates would make the name read other than it is.
        { "\xe2\x80\xaaMi\xe2\x80\xacx\xe2\x80\xae.\xe2\x81\xa6srx\xe2\x81\xa8\xe2\x81\xa9", "", "Mix.srx",
          "\xe2\x80\xaaMi\xe2\x80\xacx\xe2\x80\xae.\xe2\x81\xa6srx\xe2\x81\xa8\xe2\x81\xa9" },
        { ". .", noFileName, "", "" },
        { "\x01\x02", noFileName, "", "" },
    };

    auto p = makeProcessor();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    for (const auto& c : cases)
    {
        // Starting each case from an empty folder makes the one file found below the file of that
        // case.
        getUserPresetFolder().deleteRecursively();
        // Some names hold bytes above 127, so they are decoded explicitly as UTF-8. juce::String's
        // plain constructor for char pointers expects ASCII.
        const auto error = savePreset (juce::String::fromUTF8 (c.name), p->apvts.copyState());
        EXPECT_EQ (juce::String (c.error), error) << c.name;

        const auto files = presetFiles();
        if (*c.error != 0)
        {
            EXPECT_EQ (0, files.size()) << c.name;
            continue;
        }

        ASSERT_EQ (1, files.size()) << c.name;
        EXPECT_EQ (presetFile (c.fileStem), files[0]) << c.name;
        EXPECT_EQ (getUserPresetFolder(), files[0].getParentDirectory()) << c.name;
        EXPECT_FALSE (files[0].getFileName().startsWithChar ('.')) << c.name;
        EXPECT_FALSE (files[0].isHidden()) << c.name;
        EXPECT_EQ (juce::String::fromUTF8 (c.label), readPresetName (files[0])) << c.name;
    }

    // The home folder is not cleared between cases, so one check after the loop covers them all.
    // JUCE expands a leading "~" in a path, which is how "~evil" or "~/escape" could end up there.
    EXPECT_FALSE (home.getChildFile ("evil.srx").exists());
    EXPECT_FALSE (home.getChildFile ("escape.srx").exists());
}

TEST_F (PresetFileTest, LongNamesInAnyScriptAreCutToFitTheFileSystem)
{
    // File names hold at most 255 bytes: the stem is cut at a character, the preset keeps its name.
    struct Case { const char* what; juce::juce_wchar c; int count; int kept; };
    // The kept count includes the leading "M" but not ".srx", whose 4 bytes leave 251 for the
    // stem. One more CJK character would need 253 bytes. The last row needs only 122 and stays
    // whole; its character, U+202F, directly follows the bidirectional overrides, so a removal
    // range that is one too wide would drop it.
    const Case cases[] = {
        { "140 u-umlauts", 0xfc, 140, 126 },     // "M", 125 x 2 bytes and ".srx": 255
        { "90 CJK characters", 0x6f22, 90, 84 }, // "M", 83 x 3 bytes and ".srx": 254
        { "64 emoji", 0x1f3b5, 64, 63 },         // "M", 62 x 4 bytes and ".srx": 253
        { "200 letters", 'a', 200, 128 },        // the 128 characters of a legal file name
        { "40 narrow no-break spaces", 0x202f, 40, 42 },
    };

    auto p = makeProcessor();

    for (const auto& c : cases)
    {
        getUserPresetFolder().deleteRecursively();
        // The closing "x" is the first thing a cut removes, so only a name kept in full still ends
        // with it.
        const auto name = "M" + juce::String::repeatedString (juce::String::charToString (c.c), c.count) + "x";
        EXPECT_EQ (savePreset (name, p->apvts.copyState()), "") << c.what;

        const auto files = presetFiles();
        ASSERT_EQ (files.size(), 1) << c.what;
        const auto fileName = files[0].getFileName();
        EXPECT_LE (fileName.getNumBytesAsUTF8(), 255u) << c.what;
        EXPECT_EQ (fileName, name.substring (0, c.kept) + ".srx") << c.what;
        // presetFileFor must predict the shortened file name exactly as savePreset wrote it, or a
        // caller would look for the preset in the wrong place.
        EXPECT_EQ (files[0], presetFileFor (name)) << c.what;
        EXPECT_EQ (readPresetName (files[0]), name) << c.what;
    }
}

TEST_F (PresetFileTest, WritesNeverLeaveThePresetFolder)
{
    // A working folder that no longer exists: anything written outside the preset folder would fail.
    const auto workingBefore = juce::File::getCurrentWorkingDirectory();
    const auto gone = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("gone", "");
    ASSERT_TRUE (gone.createDirectory().wasOk());
    // The folder has to exist to be entered and is deleted only afterwards, which leaves the
    // process in a working folder where no file can be created.
    ASSERT_TRUE (gone.setAsCurrentWorkingDirectory());
    ASSERT_TRUE (gone.deleteRecursively());

    auto p = makeProcessor();
    // Results are stored and checked later, because the working folder belongs to the whole
    // process and is put back before any check runs.
    const auto presetError = savePreset ("~evil", p->apvts.copyState());
    const auto defaultError = saveAsDefault (p->apvts.copyState());
    workingBefore.setAsCurrentWorkingDirectory();

    EXPECT_EQ (juce::String(), presetError);
    EXPECT_EQ (juce::String(), defaultError);
    EXPECT_TRUE (presetFile ("~evil").existsAsFile());
    EXPECT_TRUE (hasUserDefault());

    // Only the two files remain: no temporary file is left behind.
    EXPECT_EQ (2, presetFiles().size());
}

TEST_F (PresetFileTest, SavingAgainReplacesTheFile)
{
    auto p = makeProcessor();
    setPlain (*p, "band0_gain", 1.0f);
    ASSERT_EQ (juce::String(), savePreset ("Same", p->apvts.copyState()));
    setPlain (*p, "band0_gain", -2.5f);
    ASSERT_EQ (juce::String(), savePreset ("Same", p->apvts.copyState()));

    EXPECT_EQ (1, presetFiles().size());
    // One file holding -2.5 shows that the second save took the place of the first, without a
    // numbered copy beside it.
    EXPECT_EQ (-2.5, (double) findParam (readTree (presetFile ("Same")), "band0_gain").getProperty ("value"));
}

TEST_F (PresetFileTest, FailuresComeBackAsMessages)
{
    auto p = makeProcessor();

    EXPECT_EQ (juce::String ("Could not serialise the current state."), savePreset ("Nothing", juce::ValueTree()));

    // A folder that is not empty where the file should go makes the write fail.
    ASSERT_TRUE (presetFile ("Blocked").getChildFile ("inside").create().wasOk());
    // Creating "inside" also created its parent, so a folder now carries the preset's file name.
    // The message must give the full path.
    EXPECT_EQ ("Could not write " + presetFile ("Blocked").getFullPathName(), savePreset ("Blocked", p->apvts.copyState()));

    // A regular file where the folder should be.
    getUserPresetFolder().deleteRecursively();
    ASSERT_TRUE (getUserPresetFolder().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (getUserPresetFolder().create().wasOk());
    EXPECT_EQ (juce::String ("Could not create the presets folder."), savePreset ("X", p->apvts.copyState()));
    getUserPresetFolder().deleteFile();
}

TEST_F (PresetFileTest, DisplayNameFallsBackToTheFileName)
{
    ASSERT_TRUE (ensurePresetFolder());

    struct Case
    {
        const char* what;
        const char* content; // nullptr: no file
        const char* label;
    };

    // The label is taken from the attribute whatever the root tag is. An empty attribute counts
    // the same as none, so a preset is never listed without a name.
    const Case cases[] = {
        { "named", "<PARAMETERS sarexPresetName=\"Shown Name\"/>", "Shown Name" },
        { "empty name", "<PARAMETERS sarexPresetName=\"\"/>", "file stem" },
        { "no name", "<PARAMETERS/>", "file stem" },
        { "other root keeps its name", "<OTHER sarexPresetName=\"Any Root\"/>", "Any Root" },
        { "not XML", "just text", "file stem" },
        { "no file", nullptr, "file stem" },
    };

    for (const auto& c : cases)
    {
        const auto file = presetFile ("file stem");
        // Removes the file of the previous case, without which the row that has no content would
        // read an old label.
        file.deleteFile();
        if (c.content != nullptr)
            ASSERT_TRUE (file.replaceWithText (c.content));

        EXPECT_EQ (juce::String (c.label), readPresetName (file)) << c.what;
    }
}

TEST_F (PresetFileTest, SortOrdersByFileNameIgnoringCase)
{
    const juce::File folder ("/presets");
    const juce::File other ("/elsewhere");

    // One file lies in "/elsewhere", so sorting by full path would move it to the front. The
    // extension does not count either: "A.srx" comes before "a.b.srx", although comparing whole
    // names would put the "b" ahead of the "s".
    juce::Array<juce::File> files { folder.getChildFile ("c.srx"), other.getChildFile ("b.srx"),
                                    folder.getChildFile ("A.srx"), folder.getChildFile ("apple pie.srx"),
                                    folder.getChildFile ("a.b.srx"), folder.getChildFile ("Banana") };
    sortPresets (files.begin(), files.end());

    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getFileName());
    EXPECT_EQ (juce::String ("A.srx a.b.srx apple pie.srx b.srx Banana c.srx"), names.joinIntoString (" "));

    // sortPresets takes iterators, so the same call has to work for a std::vector as for a
    // juce::Array.
    std::vector<juce::File> vector { folder.getChildFile ("b.srx"), folder.getChildFile ("A.srx"), folder.getChildFile ("c.srx") };
    sortPresets (vector.begin(), vector.end());
    EXPECT_EQ (juce::String ("A"), vector[0].getFileNameWithoutExtension());
    EXPECT_EQ (juce::String ("b"), vector[1].getFileNameWithoutExtension());
    EXPECT_EQ (juce::String ("c"), vector[2].getFileNameWithoutExtension());
}

// Every name that reaches the saved state must come back from it: JUCE writes a lone surrogate as a
// character reference, which the state reader refuses, so such a name never enters.
TEST_F (PresetFileTest, NamesThatAreNotStrictUtf8AreRefusedOnSaveAndOnLoad)
{
    struct Case
    {
        const char* what;
        juce::String name;
    };

    const Case cases[] = {
        { "a, LF, ED A2 9B as typed", juce::String (juce::CharPointer_UTF8 ("a\n\xed\xa2\x9b")) },
        { "ED A0 80 inside a name", juce::String (juce::CharPointer_UTF8 ("Warm \xed\xa0\x80 bass")) },
        { "the last surrogate", "Pad " + juce::String::charToString (0xdfff) },
        { "above U+10FFFF", "Pad " + juce::String::charToString (0x110000) },
    };

    auto p = makeProcessor();
    setPlain (*p, "band0_gain", 7.5f);
    // This valid file has two uses: the count must stay at 1 after each refused save, and its tree
    // is fine to load, so the name alone can be the reason for a refused load.
    ASSERT_EQ (juce::String(), savePreset ("Plain", p->apvts.copyState()));
    const auto plainFile = presetFile ("Plain");

    for (const auto& c : cases)
    {
        EXPECT_EQ (savePreset (c.name, p->apvts.copyState()),
                   "A preset name cannot hold an unpaired surrogate or other text that is not valid Unicode.") << c.what;
        EXPECT_EQ (presetFileFor (c.name), juce::File()) << c.what;
        EXPECT_EQ (presetFiles().size(), 1) << c.what << ": nothing written";

        p->setPresetName ("Before");
        EXPECT_FALSE (p->loadPresetState (readTree (plainFile), c.name)) << c.what;
        EXPECT_EQ (p->getPresetName(), "Before") << c.what;

        // The session state saved afterwards loads back whole.
        juce::MemoryBlock saved;
        // A full session save and reload follows each refusal, since a bad name that had entered
        // the state would show up as a chunk that no longer loads.
        p->getStateInformation (saved);
        auto reloaded = makeProcessor();
        reloaded->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_FLOAT_EQ (rawValue (*reloaded, "band0_gain"), 7.5f) << c.what;
        EXPECT_EQ (reloaded->getPresetName(), "Before") << c.what;
    }

    // A line feed alone is text the reader takes back.
    ASSERT_EQ (juce::String(), savePreset ("a\nb", p->apvts.copyState()));
    ASSERT_TRUE (p->loadPresetState (readTree (presetFile ("ab")), readPresetName (presetFile ("ab"))));
    EXPECT_EQ (p->getPresetName(), "a\nb");
}
