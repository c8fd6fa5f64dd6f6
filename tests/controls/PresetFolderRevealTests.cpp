#include <gtest/gtest.h>

#include "controls/PresetFolderReveal.h"

#include <cstdlib>

namespace
{
/** A fake "xdg-open" first on PATH that writes the arguments it got, one a line. */
struct FakeOpener : ::testing::Test
{
    juce::TemporaryFile scratch { "reveal" };
    juce::File root = scratch.getFile();
    juce::File bin = root.getChildFile ("bin");
    juce::File record = root.getChildFile ("arguments.txt");
    juce::String savedPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});

    void SetUp() override
    {
        // Creates root as well: createDirectory makes missing parents, and the temporary name is
        // not a folder yet.
        ASSERT_TRUE (bin.createDirectory());
        const auto opener = bin.getChildFile ("xdg-open");
        // The record is written under a .part name and then renamed, so a waiting test cannot read
        // half of it. The explicit "\n" matters because JUCE writes "\r\n" by default, which would
        // break the #! line.
        ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$SAREX_REVEAL_RECORD.part\"\n"
                                             "mv \"$SAREX_REVEAL_RECORD.part\" \"$SAREX_REVEAL_RECORD\"\n",
                                             false, false, "\n"));
        ASSERT_TRUE (opener.setExecutePermission (true));
        setenv ("PATH", (bin.getFullPathName() + ":" + savedPath).toRawUTF8(), 1);
        setenv ("SAREX_REVEAL_RECORD", record.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        setenv ("PATH", savedPath.toRawUTF8(), 1);
        unsetenv ("SAREX_REVEAL_RECORD");
        root.deleteRecursively();
    }

    /** Waits for the opener's record; the opener runs detached, so there is no exit to wait for. */
    juce::StringArray waitForRecord()
    {
        // Gives up after 500 sleeps of 20 ms, about ten seconds. The list is then empty and the
        // caller's size check fails.
        for (int i = 0; i < 500 && ! record.existsAsFile(); ++i)
            juce::Thread::sleep (20);
        juce::StringArray lines;
        lines.addLines (record.loadFileAsString());
        lines.removeEmptyStrings (false);
        return lines;
    }
};
} // namespace

TEST_F (FakeOpener, FolderPathIsOneArgumentAndNeverAShellCommand)
{
    // If a shell parsed this name, the substitutions would create files in the working directory,
    // and splitting at the spaces would raise the count above 1.
    const auto folder = root.getChildFile ("it's \"$(touch pwned)\" `touch pwned2`; here");
    ASSERT_TRUE (folder.createDirectory());

    ASSERT_TRUE (ravek::ui::revealFolder (folder));
    const auto lines = waitForRecord();
    ASSERT_EQ (lines.size(), 2) << lines.joinIntoString ("|");
    EXPECT_EQ (lines[0], "1");
    EXPECT_EQ (lines[1], folder.getFullPathName());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned2").exists());
}

TEST_F (FakeOpener, OnlyFoldersAreRevealed)
{
    const auto file = root.getChildFile ("plain.txt");
    ASSERT_TRUE (file.replaceWithText ("x"));
    EXPECT_FALSE (ravek::ui::revealFolder (file));
    EXPECT_FALSE (ravek::ui::revealFolder (root.getChildFile ("missing")));
    // An opener started by mistake would run detached, so its record could arrive late; this gives
    // it a moment.
    juce::Thread::sleep (50);
    EXPECT_FALSE (record.exists());
}
