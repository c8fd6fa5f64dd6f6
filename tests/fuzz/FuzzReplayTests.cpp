// Replays every committed seed and regression input of each fuzz target (tests/fuzz/corpus/<target>/)
// as an ordinary test, so the Release and sanitizer runs check them too. A crash or sanitizer report
// fails the test's process; a broken property fails the test with the input's name.
#include <gtest/gtest.h>

#include "fuzz/FuzzTarget.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
std::map<std::string, sarex::fuzz::TargetFunction>& registry()
{
    static std::map<std::string, sarex::fuzz::TargetFunction> targets;
    return targets;
}

const char* const targetNames[] = { "state_chunk", "preset_file", "default_file", "art_contract", "value_text",
                                    "tip_text", "update_reply", "url_policy", "midi_bytes", "controller_tree" };

class FuzzReplay : public ::testing::TestWithParam<const char*>
{
};
} // namespace

sarex::fuzz::Registration::Registration (const char* name, TargetFunction function)
{
    registry()[name] = function;
}

sarex::fuzz::TargetFunction sarex::fuzz::findTarget (const char* name)
{
    const auto found = registry().find (name);
    return found == registry().end() ? nullptr : found->second;
}

namespace
{
std::vector<void (*)()>& releases()
{
    static std::vector<void (*)()> functions;
    return functions;
}
} // namespace

void sarex::fuzz::atEndOfReplay (void (*release)())
{
    releases().push_back (release);
}

void sarex::fuzz::reportFailure (const char* condition, const char* file, int line)
{
    ADD_FAILURE_AT (file, line) << "fuzz check failed: " << condition;
}

TEST_P (FuzzReplay, CommittedInputsRunClean)
{
    const auto* name = GetParam();
    const auto target = sarex::fuzz::findTarget (name);

    // What a target keeps across inputs goes with its corpus, however the replay ends.
    struct ReleaseKept
    {
        ~ReleaseKept()
        {
            for (auto* release : releases())
                release();
            releases().clear();
        }
    } releaseKept;

    ASSERT_NE (target, nullptr) << name << " is not built into the test binary";

    const auto folder = juce::File (SAREX_SOURCE_DIR).getChildFile ("tests/fuzz/corpus").getChildFile (name);
    auto inputs = folder.findChildFiles (juce::File::findFiles, false);
    inputs.sort();
    EXPECT_FALSE (inputs.isEmpty()) << "no committed inputs in " << folder.getFullPathName();

    for (const auto& input : inputs)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (input.loadFileAsData (bytes)) << input.getFullPathName();

        SCOPED_TRACE (input.getFileName().toStdString());
        // The name goes to the output first, so that a crash on this input names it.
        std::fprintf (stderr, "replaying %s/%s\n", name, input.getFileName().toRawUTF8());
        target (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize());
    }
}

INSTANTIATE_TEST_SUITE_P (Corpus, FuzzReplay, ::testing::ValuesIn (targetNames),
                          [] (const ::testing::TestParamInfo<const char*>& info) { return std::string (info.param); });
