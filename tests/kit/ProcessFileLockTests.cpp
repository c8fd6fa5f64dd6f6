/*
 * Takes and releases real file locks in the user's lock folder and checks exclusion, file
 * permissions and the refusal of a folder that has been altered. Each test starts and ends with
 * the folder removed, so the first successful enter has to create it. The tamper test works in two
 * stages: one lock makes a proper folder, a case then changes it, and a second lock must refuse
 * it.
 */
#include "kit/ProcessFileLock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using varlo4::ui::detail::ProcessFileLock;

namespace fs = std::filesystem;

namespace
{
fs::path lockFolder()
{
    return ProcessFileLock::getLockFolder().getFullPathName().toStdString();
}

fs::path home()
{
    return juce::File ("~").getFullPathName().toStdString();
}

// Cleans before each test as well as after it, because a run that was cut short may have left
// files behind. The paths are the same for all these tests, so they cannot run side by side under
// one user.
class ProcessFileLockTest : public ::testing::Test
{
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }

    static void clear()
    {
        // A folder that does not exist is no error here. When the lock folder is a link,
        // remove_all deletes the link and not its target, so "elsewhere" is removed separately.
        std::error_code ignored;
        fs::remove_all (lockFolder(), ignored);
        fs::remove_all (home() / "elsewhere", ignored);
    }
};
} // namespace

TEST_F (ProcessFileLockTest, ExcludesASecondHolderUntilReleased)
{
    // first and second share a name within one process, so the lock must exclude other objects and
    // not just other processes.
    ProcessFileLock first ("KestrinUI-test"), second ("KestrinUI-test"), other ("KestrinUI-other");

    ASSERT_TRUE (first.enter (0));
    EXPECT_TRUE (first.isLocked());
    EXPECT_FALSE (second.enter (0));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (second.enter (60));
    // The bound is a little under the 60 ms asked for, to allow for timer granularity.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 50.0) << "it waits before giving up";

    EXPECT_TRUE (other.enter (0)) << "another name is another lock";

    first.exit();
    EXPECT_FALSE (first.isLocked());
    EXPECT_TRUE (second.enter (0));

    second.exit();
    other.exit();
}

TEST_F (ProcessFileLockTest, LockFolderAndFileArePrivateToTheUser)
{
    ProcessFileLock lock ("KestrinUI-private");
    ASSERT_TRUE (lock.enter (0));

    struct stat folder {}, file {};
    // lstat does not follow links, so the type checks below describe the entry itself and not
    // something it points to.
    ASSERT_EQ (::lstat (lockFolder().c_str(), &folder), 0);
    ASSERT_EQ (::lstat ((lockFolder() / "KestrinUI-private").c_str(), &file), 0);

    EXPECT_TRUE (S_ISDIR (folder.st_mode));
    EXPECT_EQ (folder.st_mode & 0777, 0700u);
    EXPECT_EQ (folder.st_uid, ::geteuid());
    EXPECT_TRUE (S_ISREG (file.st_mode));
    // Checks just the group and other bits, so the owner's may vary: 0600 passes, 0640 does not.
    EXPECT_EQ (file.st_mode & 077, 0u);

    lock.exit();
}

TEST_F (ProcessFileLockTest, RefusesALockFolderOthersCouldTamperWith)
{
    struct Case
    {
        const char* description;
        std::function<void()> tamper;
        bool onlyAsRoot = false;
    };

    const auto folder = lockFolder();
    const auto elsewhere = home() / "elsewhere";

    const Case cases[] = {
        { "a link to another folder", [&] {
              fs::remove_all (folder);
              fs::create_directories (elsewhere);
              fs::permissions (elsewhere, fs::perms::owner_all);
              fs::create_directory_symlink (elsewhere, folder);
          } },
        { "open to everyone", [&] { fs::permissions (folder, fs::perms::all); } },
        { "readable by the group", [&] { fs::permissions (folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec); } },
        { "a regular file", [&] {
              fs::remove_all (folder);
              juce::File (folder.string()).replaceWithText ("x");
          } },
        { "lock file is a link", [&] {
              // The target does not exist. Opening the lock file for creation through this link
              // would make it, which the last check in the loop looks for.
              fs::create_directories (elsewhere);
              fs::create_symlink (elsewhere / "target", folder / "KestrinUI-tamper");
          } },
        { "owned by another user", [&] { ASSERT_EQ (::chown (folder.c_str(), 65534, 65534), 0); }, true },
    };

    for (const auto& c : cases)
    {
        if (c.onlyAsRoot && ::geteuid() != 0)
            continue;

        // Undoes the previous case, whose link, file or permissions would otherwise make the clean
        // start below fail.
        clear();
        {
            // A clean start makes the folder; then it is tampered with.
            ProcessFileLock setUp ("KestrinUI-setup");
            ASSERT_TRUE (setUp.enter (0)) << c.description;
            setUp.exit();
        }

        c.tamper();

        ProcessFileLock lock ("KestrinUI-tamper");
        EXPECT_FALSE (lock.enter (0)) << c.description;
        EXPECT_FALSE (lock.isLocked()) << c.description;
        EXPECT_FALSE (fs::exists (elsewhere / "target")) << c.description << ": nothing made through a link";
    }
}
