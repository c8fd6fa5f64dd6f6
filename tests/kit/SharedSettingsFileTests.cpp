#include "kit/ProcessFileLock.h"
#include "kit/SharedSettingsFile.h"
#include "kit/SettingsFileProbe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

using varlo4::ui::Size;
using varlo4::ui::detail::ProcessFileLock;
using varlo4::ui::detail::SharedSettingsFile;

namespace
{
// A child run of this test binary acts for the parent test through these variables.
constexpr const char* childRoleVariable = "SAREX_TEST_SETTINGS_CHILD_ROLE"; // "write" or "hold"
constexpr const char* childHomeVariable = "SAREX_TEST_SETTINGS_CHILD_HOME";
constexpr const char* childSyncVariable = "SAREX_TEST_SETTINGS_CHILD_SYNC";
constexpr const char* childTestName = "SharedSettingsFileChild.DISABLED_ActForParent";
constexpr int keysPerProcess = 50;
constexpr int childWaitMs = 20000;

/** Writes "race.<prefix>.<i>" = i one key at a time, retrying a write that met a busy lock. */
int writeRaceKeys (SharedSettingsFile& store, const juce::String& prefix)
{
    auto written = 0;

    for (int i = 0; i < keysPerProcess; ++i)
    {
        for (int attempt = 0; attempt < 50; ++attempt)
        {
            if (store.setValue ("race." + prefix + "." + juce::String (i), i))
            {
                ++written;
                break;
            }
        }
    }

    return written;
}

/** This test binary run again, acting in one of the child roles with the parent's HOME. */
class ChildRun
{
public:
    ChildRun (const juce::String& role, const juce::File& syncFolder)
    {
        const auto self = std::filesystem::read_symlink ("/proc/self/exe").string();
        setenv (childRoleVariable, role.toRawUTF8(), 1);
        setenv (childHomeVariable, std::getenv ("HOME"), 1);
        setenv (childSyncVariable, syncFolder.getFullPathName().toRawUTF8(), 1);

        started = process.start (juce::StringArray { juce::String (self),
                                                     "--gtest_also_run_disabled_tests",
                                                     juce::String ("--gtest_filter=") + childTestName });
        unsetenv (childRoleVariable);
        unsetenv (childHomeVariable);
        unsetenv (childSyncVariable);
    }

    ~ChildRun()
    {
        if (started && process.isRunning())
            process.kill();
    }

    bool hasStarted() const noexcept { return started; }

    /** Waits for the child to end; true when it ended by itself with success. */
    bool finishedWithSuccess()
    {
        if (! started || ! process.waitForProcessToFinish (childWaitMs))
            return false;

        output = process.readAllProcessOutput();
        return process.getExitCode() == 0;
    }

    juce::String output;

private:
    juce::ChildProcess process;
    bool started = false;
};

std::uint64_t referenceHash (const juce::String& text)
{
    std::uint64_t hash = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        hash = hash * 101u + (std::uint64_t) (juce::uint32) p.getAndAdvance();

    return hash;
}

class SharedSettingsFileTest : public ::testing::Test
{
protected:
    void SetUp() override { kittest::removeSettingsFolder(); }
    void TearDown() override { kittest::removeSettingsFolder(); }
};
} // namespace

// Not run on its own: the parent tests start it in a child process.
TEST (SharedSettingsFileChild, DISABLED_ActForParent)
{
    const auto role = juce::SystemStats::getEnvironmentVariable (childRoleVariable, {});

    if (role.isEmpty())
        GTEST_SKIP() << "only runs as a child of the two-process tests";

    setenv ("HOME", juce::SystemStats::getEnvironmentVariable (childHomeVariable, {}).toRawUTF8(), 1);
    const juce::File sync (juce::SystemStats::getEnvironmentVariable (childSyncVariable, {}));

    if (role == "write")
    {
        auto store = SharedSettingsFile::getShared();
        ASSERT_TRUE (sync.getChildFile ("child-ready").create());
        ASSERT_TRUE (kittest::waitForFile (sync.getChildFile ("go"), childWaitMs));
        EXPECT_EQ (writeRaceKeys (*store, "child"), keysPerProcess);
    }
    else if (role == "hold")
    {
        ProcessFileLock lock (SharedSettingsFile::lockNameFor (kittest::settingsFile().getFullPathName()));
        ASSERT_TRUE (lock.enter (5000));
        ASSERT_TRUE (sync.getChildFile ("child-ready").create());
        EXPECT_TRUE (kittest::waitForFile (sync.getChildFile ("release"), childWaitMs));
        lock.exit();
    }
}

TEST_F (SharedSettingsFileTest, HandsOutOneStoreWhileAnyoneHoldsIt)
{
    auto first = SharedSettingsFile::getShared();
    auto second = SharedSettingsFile::getShared();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first, second);

    std::weak_ptr<SharedSettingsFile> watch = first;
    first.reset();
    EXPECT_FALSE (watch.expired()) << "a holder is left";
    second.reset();
    EXPECT_TRUE (watch.expired()) << "the last holder let go";

    EXPECT_NE (SharedSettingsFile::getShared(), nullptr);
}

TEST_F (SharedSettingsFileTest, FileLivesInKestrinAudioFolderOfApplicationData)
{
    auto store = SharedSettingsFile::getShared();
    const auto expected = juce::File ("~/.config/Kestrin Audio/KestrinUI.settings");

    ASSERT_NE (store->getFile(), nullptr);
    EXPECT_EQ (store->getFile()->getFile(), expected);

    ASSERT_TRUE (store->setValue ("showTooltips", false));
    auto xml = juce::parseXML (expected);
    ASSERT_NE (xml, nullptr) << "saved at once, as XML";
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    EXPECT_EQ (kittest::readSettingsOnDisk()["showTooltips"], "0");
}

TEST_F (SharedSettingsFileTest, LockNameIsPrefixAndHexHashOfPath)
{
    struct Case
    {
        juce::String path;
        juce::String name;
    };

    const Case cases[] = {
        { "", "KestrinUI-0" },                                  // hash 0: one zero digit
        { "/a", "KestrinUI-12ec" },                             // 47 * 101 + 97 = 4844
        { juce::String::fromUTF8 ("/\xc3\xbc"), "KestrinUI-1387" }, // code point 252, not UTF-8 bytes
    };

    for (const auto& c : cases)
        EXPECT_EQ (SharedSettingsFile::lockNameFor (c.path), c.name) << c.path;

    // A long path wraps around 64 bits; its hex is unsigned, lower case, without leading zeros.
    const juce::String longPath = "/home/someone/.config/Kestrin Audio/KestrinUI.settings";
    const auto hex = SharedSettingsFile::lockNameFor (longPath).fromFirstOccurrenceOf ("KestrinUI-", false, false);
    EXPECT_EQ ((std::uint64_t) std::strtoull (hex.toRawUTF8(), nullptr, 16), referenceHash (longPath));
    EXPECT_TRUE (hex.containsOnly ("0123456789abcdef"));
    EXPECT_NE (hex[0], '0');

    auto store = SharedSettingsFile::getShared();
    EXPECT_EQ (store->getLockName(), SharedSettingsFile::lockNameFor (kittest::settingsFile().getFullPathName()));
}

TEST_F (SharedSettingsFileTest, GettersGiveDefaultsForMissingKeys)
{
    auto store = SharedSettingsFile::getShared();

    EXPECT_TRUE (store->getBool ("neverWritten"));
    EXPECT_EQ (store->getInt ("neverWritten", 7), 7);
    EXPECT_EQ (store->getTooltipsOffHintCount(), 0);

    const auto size = store->loadEditorSize ("Ravek", { 1200, 720 });
    EXPECT_EQ (size, (Size { 1200, 720 }));
}

TEST_F (SharedSettingsFileTest, WrittenValuesReachTheFileAndTheNextStore)
{
    {
        auto store = SharedSettingsFile::getShared();
        juce::NamedValueSet batch;
        batch.set ("showTooltips", false);
        batch.set ("tooltipsOffHintShown", 3);
        batch.set ("updates.sarex.latest", "3.1.0");
        ASSERT_TRUE (store->writeValues (batch));
        ASSERT_TRUE (store->saveEditorSize ("Ravek", { 1400, 800 }));

        EXPECT_FALSE (store->getBool ("showTooltips"));
        EXPECT_EQ (store->getTooltipsOffHintCount(), 3);
    }

    const auto onDisk = kittest::readSettingsOnDisk();
    EXPECT_EQ (onDisk.at ("showTooltips"), "0");
    EXPECT_EQ (onDisk.at ("tooltipsOffHintShown"), "3");
    EXPECT_EQ (onDisk.at ("updates.sarex.latest"), "3.1.0");
    EXPECT_EQ (onDisk.at ("editor.Ravek.width"), "1400");
    EXPECT_EQ (onDisk.at ("editor.Ravek.height"), "800");

    auto fresh = SharedSettingsFile::getShared();
    EXPECT_FALSE (fresh->getBool ("showTooltips"));
    EXPECT_EQ (fresh->loadEditorSize ("Ravek", { 1, 1 }), (Size { 1400, 800 }));
}

TEST_F (SharedSettingsFileTest, WritesFromAnotherThreadKeepOffEditorAndControllerKeys)
{
    struct Case
    {
        const char* description;
        std::vector<juce::String> keys;
        bool written;
    };

    const Case cases[] = {
        { "editor size", { "editor.Ravek.width" }, false },
        { "MIDI default", { "controller.Ravek.default" }, false },
        { "update answer", { "updates.sarex.latest" }, true },
        { "tooltip switch", { "showTooltips" }, true },
        { "batch mixing both", { "updates.sarex.page", "editor.Ravek.height" }, false },
    };

    auto store = SharedSettingsFile::getShared();

    for (const auto& c : cases)
    {
        kittest::removeSettingsFolder();
        ASSERT_TRUE (store->reload());

        juce::NamedValueSet batch;

        for (const auto& key : c.keys)
            batch.set (juce::Identifier (key), "42");

        bool result = ! c.written;
        std::thread worker ([&] { result = store->writeValues (batch); });
        worker.join();

        EXPECT_EQ (result, c.written) << c.description;

        const auto onDisk = kittest::readSettingsOnDisk();

        for (const auto& key : c.keys)
        {
            EXPECT_EQ (store->getFile()->containsKey (key), c.written) << c.description << ": " << key;
            EXPECT_EQ (onDisk.count (key) == 1, c.written) << c.description << ": " << key;
        }
    }

    // The same keys from the message thread are written.
    EXPECT_TRUE (store->setValue ("editor.Ravek.width", 1300));
    EXPECT_TRUE (store->setValue ("controller.Ravek.default", "<Controller/>"));

    bool reloaded = true;
    std::thread worker ([&] { reloaded = store->reload(); });
    worker.join();
    EXPECT_FALSE (reloaded) << "reload is for the message thread only";
}

TEST_F (SharedSettingsFileTest, FailedSaveKeepsOldValuesAndNoLaterWriteSavesThem)
{
    auto store = SharedSettingsFile::getShared();
    ASSERT_TRUE (store->setValue ("showTooltips", false));
    ASSERT_TRUE (store->setValue ("tooltipsOffHintShown", 2));

    {
        const kittest::ScopedUnwritableSettingsFolder unwritable;

        EXPECT_FALSE (store->setValue ("tooltipsOffHintShown", 5));

        juce::NamedValueSet batch;
        batch.set ("showTooltips", true);
        batch.set ("brandNewKey", 1);
        EXPECT_FALSE (store->writeValues (batch));

        EXPECT_EQ (store->getTooltipsOffHintCount(), 2);
        EXPECT_FALSE (store->getBool ("showTooltips"));
        EXPECT_FALSE (store->getFile()->containsKey ("brandNewKey"));
    }

    ASSERT_TRUE (store->setValue ("checkForUpdates", false));

    const auto onDisk = kittest::readSettingsOnDisk();
    EXPECT_EQ (onDisk.at ("tooltipsOffHintShown"), "2");
    EXPECT_EQ (onDisk.at ("showTooltips"), "0");
    EXPECT_EQ (onDisk.at ("checkForUpdates"), "0");
    EXPECT_EQ (onDisk.count ("brandNewKey"), 0u);
}

TEST_F (SharedSettingsFileTest, UnparsableFileIsSetAsideAndWritesCarryOn)
{
    struct Case
    {
        const char* description;
        const char* content;
    };

    const Case cases[] = {
        { "empty", "" },
        { "not XML", "width=1200\n" },
        { "other root", "<?xml version=\"1.0\"?>\n<OTHER><VALUE name=\"showTooltips\" val=\"0\"/></OTHER>\n" },
        { "cut short", "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"showTo" },
    };

    const auto file = kittest::settingsFile();
    const auto aside = file.getSiblingFile ("KestrinUI.settings.unreadable");

    for (const auto& c : cases)
    {
        kittest::removeSettingsFolder();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        {
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (out.write (c.content, std::strlen (c.content)));
        }

        auto store = SharedSettingsFile::getShared();
        EXPECT_TRUE (store->getBool ("showTooltips")) << c.description;
        EXPECT_TRUE (store->reload()) << c.description;
        EXPECT_TRUE (store->setValue ("showTooltips", false)) << c.description;
        EXPECT_TRUE (store->setValue ("tooltipsOffHintShown", 1)) << c.description << ": the next write too";

        const auto onDisk = kittest::readSettingsOnDisk();
        EXPECT_EQ (onDisk.size(), 2u) << c.description;
        EXPECT_EQ (onDisk.count ("showTooltips"), 1u) << c.description;

        ASSERT_TRUE (aside.existsAsFile()) << c.description;
        EXPECT_EQ (aside.loadFileAsString(), juce::String (c.content)) << c.description << ": kept, not lost";
    }

    // A second bad file goes beside the first rather than over it.
    ASSERT_TRUE (file.replaceWithText ("second bad content"));
    auto store = SharedSettingsFile::getShared();
    EXPECT_TRUE (store->reload());
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*.unreadable"), 2);
}

TEST_F (SharedSettingsFileTest, WriteThatChangesNothingStillSavesWhenTheFileWasSetAside)
{
    struct Case
    {
        const char* description;
        bool reloadFirst;
    };

    const Case cases[] = {
        { "set aside by the write itself", false },
        { "set aside by an earlier reload", true },
    };

    const auto file = kittest::settingsFile();

    for (const auto& c : cases)
    {
        kittest::removeSettingsFolder();
        auto store = SharedSettingsFile::getShared();
        ASSERT_TRUE (store->setValue ("showTooltips", false)) << c.description;
        ASSERT_TRUE (store->setValue ("tooltipsOffHintShown", 2)) << c.description;

        ASSERT_TRUE (file.replaceWithText ("garbage")) << c.description;

        if (c.reloadFirst)
            ASSERT_TRUE (store->reload()) << c.description;

        // The same value as the store already holds: reported as written, so it must be on disk.
        ASSERT_TRUE (store->setValue ("showTooltips", false)) << c.description;

        const auto onDisk = kittest::readSettingsOnDisk();
        ASSERT_EQ (onDisk.count ("showTooltips"), 1u) << c.description;
        EXPECT_EQ (onDisk.at ("showTooltips"), "0") << c.description;
        EXPECT_EQ (onDisk.count ("tooltipsOffHintShown") == 1 ? onDisk.at ("tooltipsOffHintShown").getIntValue() : 0,
                   store->getTooltipsOffHintCount())
            << c.description << ": what the getters return is what the file holds";
    }
}

TEST_F (SharedSettingsFileTest, TwoProcessesWritingAtOnceKeepEveryKey)
{
    const auto sync = juce::File ("~/sync-race");
    ASSERT_TRUE (sync.createDirectory());

    auto store = SharedSettingsFile::getShared();
    ChildRun child ("write", sync);
    ASSERT_TRUE (child.hasStarted());
    ASSERT_TRUE (kittest::waitForFile (sync.getChildFile ("child-ready"), childWaitMs));

    ASSERT_TRUE (sync.getChildFile ("go").create());
    EXPECT_EQ (writeRaceKeys (*store, "parent"), keysPerProcess);
    ASSERT_TRUE (child.finishedWithSuccess()) << child.output;

    const auto onDisk = kittest::readSettingsOnDisk();
    auto found = 0;

    for (const auto* prefix : { "parent", "child" })
    {
        for (int i = 0; i < keysPerProcess; ++i)
        {
            const auto key = "race." + juce::String (prefix) + "." + juce::String (i);
            const auto entry = onDisk.find (key);

            if (entry != onDisk.end() && entry->second == juce::String (i))
                ++found;
            else
                ADD_FAILURE() << key << " is missing";
        }
    }

    EXPECT_EQ (found, 2 * keysPerProcess);
    sync.deleteRecursively();
}

TEST_F (SharedSettingsFileTest, LockHeldByAnotherProcessMakesWritesFailAndLeavesTheFile)
{
    auto store = SharedSettingsFile::getShared();
    ASSERT_TRUE (store->setValue ("tooltipsOffHintShown", 1));

    const auto file = kittest::settingsFile();
    const auto before = file.loadFileAsString();

    const auto sync = juce::File ("~/sync-hold");
    ASSERT_TRUE (sync.createDirectory());
    ChildRun child ("hold", sync);
    ASSERT_TRUE (child.hasStarted());
    ASSERT_TRUE (kittest::waitForFile (sync.getChildFile ("child-ready"), childWaitMs));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto written = store->setValue ("tooltipsOffHintShown", 9);
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_FALSE (written);
    EXPECT_GE (elapsed, 100.0) << "it waits for the lock before giving up";
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (store->getTooltipsOffHintCount(), 1);
    EXPECT_FALSE (store->reload()) << "reload needs the lock too";

    ASSERT_TRUE (sync.getChildFile ("release").create());
    ASSERT_TRUE (child.finishedWithSuccess()) << child.output;

    EXPECT_TRUE (store->setValue ("tooltipsOffHintShown", 9));
    EXPECT_EQ (kittest::readSettingsOnDisk().at ("tooltipsOffHintShown"), "9");
    sync.deleteRecursively();
}

// JUCE's properties reader parses with no bound: a file it could not survive is set aside before it
// reads it, whether the store opens it first or reloads it later, and kept as it was.
namespace
{
void expectDamagedFilesSetAside (const std::vector<std::pair<const char*, juce::String>>& cases)
{
    const auto file = kittest::settingsFile();
    const auto aside = file.getSiblingFile ("KestrinUI.settings.unreadable");

    for (const auto reloadLater : { false, true })
    {
        for (const auto& [description, content] : cases)
        {
            const auto what = juce::String (description) + (reloadLater ? ", reloaded" : ", opened");
            kittest::removeSettingsFolder();
            ASSERT_TRUE (file.getParentDirectory().createDirectory());

            auto store = SharedSettingsFile::getShared();
            if (reloadLater)
            {
                ASSERT_TRUE (store->setValue ("tooltipsOffHintShown", 3));
                ASSERT_NE (store->getFile(), nullptr);
            }

            ASSERT_TRUE (file.replaceWithText (content, false, false, nullptr)) << what;

            if (reloadLater)
            {
                EXPECT_TRUE (store->reload()) << what;
                EXPECT_EQ (store->getTooltipsOffHintCount(), 3) << what << ": what was read before stays";
            }
            else
            {
                ASSERT_NE (store->getFile(), nullptr) << what;
                EXPECT_EQ (store->getTooltipsOffHintCount(), 0) << what << ": the defaults";
            }

            EXPECT_TRUE (store->getBool ("showTooltips")) << what << ": nothing read from the damaged file";
            EXPECT_FALSE (file.exists()) << what;
            ASSERT_TRUE (aside.existsAsFile()) << what;
            EXPECT_EQ (aside.loadFileAsString(), content) << what << ": kept as it was";

            EXPECT_TRUE (store->setValue ("showTooltips", false)) << what;
            EXPECT_EQ (kittest::readSettingsOnDisk().at ("showTooltips"), "0") << what;
            EXPECT_EQ (aside.loadFileAsString(), content) << what << ": never overwritten";
        }
    }
}

juce::String nestedSettings (int depth)
{
    const juce::String text ("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"showTooltips\" val=\"0\"/>");
    return text + juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth)
         + "</PROPERTIES>";
}
} // namespace

TEST_F (SharedSettingsFileTest, FileThatJucesReaderCouldNotSurviveIsSetAsideAndKept)
{
    expectDamagedFilesSetAside ({
        { "100,000 nested tags", nestedSettings (100000) },
        { "nested past the depth the system writes", nestedSettings (100) },
        { "a document type", "<?xml version=\"1.0\"?>\n<!DOCTYPE PROPERTIES [<!ENTITY e \"x\">]>\n"
                             "<PROPERTIES><VALUE name=\"showTooltips\" val=\"0\"/></PROPERTIES>" },
        { "JUCE's binary properties", "PROP\x01" },
        { "a lower-case root", "<?xml version=\"1.0\"?>\n<properties><VALUE name=\"showTooltips\" val=\"0\"/></properties>" },
    });
}

// JUCE's reader never finishes this shape; the bounded XML check refuses an instruction in an element.
TEST_F (SharedSettingsFileTest, ProcessingInstructionThenTextInAnElementIsSetAsideAndKept)
{
    expectDamagedFilesSetAside ({
        { "a processing instruction, then text, in an element",
          "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"showTooltips\" val=\"0\"/><?p?>b</PROPERTIES>" },
    });
}
