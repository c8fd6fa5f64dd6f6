#include "family/updates/UpdateReply.h"

#include <gtest/gtest.h>

using namespace kestrin::updates;

TEST (UpdateReply, ThisBuildReportsItsOwnPlatform)
{
   #if JUCE_LINUX
    EXPECT_EQ (platformName(), "linux");
   #elif JUCE_WINDOWS
    EXPECT_EQ (platformName(), "win");
   #endif
}

TEST (UpdateReply, FieldsAreTakenFromTheReplyTable)
{
    struct Case
    {
        const char* body;
        const char* platform;
        const char* latest;
        const char* page;
        const char* download;
    };

    const Case cases[] = {
        { R"({"latest":" 3.1.0 ","page":" https://u.example/p ","download":{"linux":"https://u.example/l","win":"https://u.example/w"}})",
          "linux", "3.1.0", "https://u.example/p", "https://u.example/l" },
        { R"({"latest":"","winVersion":"1.5.0","macVersion":"1.6.0","download":{"win":"https://u.example/w"}})",
          "win", "1.5.0", "", "https://u.example/w" },
        { R"({"latest":"","winVersion":"1.5.0","linuxVersion":"1.7.0"})", "linux", "1.7.0", "", "" },
        { R"({"winVersion":"1.5.0","version":"1.2"})", "linux", "1.2", "", "" },
        { R"({"version":2})", "linux", "2", "", "" },
        { R"({"latest":3.25})", "linux", "3.25", "", "" },
        { R"({"latest":"1.0","download":"https://u.example/plain"})", "linux", "1.0", "", "" },
        { R"({"latest":"1.0","download":{"win":"https://u.example/w"}})", "linux", "1.0", "", "" },
        { R"({"latest":{"major":1},"version":"1.1"})", "linux", "1.1", "", "" },
        { R"(["latest","1.0"])", "linux", "", "", "" },
        { R"("1.0")", "linux", "", "", "" },
        { "not json", "linux", "", "", "" },
        { "", "linux", "", "", "" },
    };

    for (const auto& c : cases)
    {
        const auto info = parseResponse (c.body, "sarex", "3.0.0", c.platform);
        EXPECT_EQ (info.productId, "sarex");
        EXPECT_EQ (info.currentVersion, "3.0.0");
        EXPECT_EQ (info.latestVersion, juce::String (c.latest)) << c.body;
        EXPECT_EQ (info.pageUrl, juce::String (c.page)) << c.body;
        EXPECT_EQ (info.downloadUrl, juce::String (c.download)) << c.body;
        EXPECT_EQ (info.checkedAtMs, 0);
    }
}

TEST (UpdateReply, DeepNestingIsRefusedBeforeParsing)
{
    const auto deep = juce::String::repeatedString ("[", 16000);
    EXPECT_TRUE (nestsDeeperThan (deep, maxReplyNesting));
    EXPECT_EQ (parseResponse (deep, "sarex", "3.0.0", "linux").latestVersion, "");

    const auto nested = R"({"latest":"2.0","x":)" + juce::String::repeatedString ("[", maxReplyNesting - 1)
                        + juce::String::repeatedString ("]", maxReplyNesting - 1) + "}";
    EXPECT_FALSE (nestsDeeperThan (nested, maxReplyNesting));
    EXPECT_EQ (parseResponse (nested, "sarex", "3.0.0", "linux").latestVersion, "2.0");

    // Brackets inside strings, escaped quotes included, do not count.
    const auto inStrings = R"({"latest":"2.0","note":"\"[[[[)" + juce::String::repeatedString ("[", 100) + R"("})";
    EXPECT_FALSE (nestsDeeperThan (inStrings, maxReplyNesting));
    EXPECT_EQ (parseResponse (inStrings, "sarex", "3.0.0", "linux").latestVersion, "2.0");
}
