/*
 * Checks how an update reply becomes version and link strings, in two stages. readReplyBody turns
 * raw bytes into text or refuses them, and parseResponse turns text into an info record, with an
 * empty latestVersion when there is no usable answer. The tests call each stage directly on tables
 * of literal bodies, so parseResponse also has to refuse bad text that never went through the byte
 * check. They share no state and can run in any order.
 */
#include "family/updates/UpdateReply.h"

#include <gtest/gtest.h>

#include <string>

using namespace kestrin::updates;

// On a platform other than these two, the test expects nothing and passes.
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

    // The rows fix the order of the version keys: a filled "latest", then the key of the asked
    // platform, then "version". In the second row "latest" is empty and the platform is "win", so
    // "winVersion" gives 1.5.0; on "linux" a lone "winVersion" is passed over and "version" gives
    // 1.2. Numbers are taken as text, while an object as "latest" counts as absent. A download
    // link comes only from an object with an entry for the platform.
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
        // Parsing leaves the time of the check at zero.
        EXPECT_EQ (info.checkedAtMs, 0);
    }
}

TEST (UpdateReply, TextJuceCannotReadSafelyOrAVersionThatIsNotDigitsAndDotsIsNoAnswer)
{
    struct Case
    {
        const char* why;
        std::string body;
    };

    // Many rows carry a good "latest" beside the bad part, so an empty result shows that the whole
    // reply is refused. In the "v4" row the bad version ends the search: "version" is not tried,
    // although 4.0 would pass.
    const Case cases[] = {
        { "a UTF-8 sequence cut off by the end", std::string (R"({"latest":"3.1.0"})") + "\xd1" },
        { "an overlong character in a value", "{\"latest\":\"3.1.0\",\"page\":\"\xc1\x84\"}" },
        { "an integer JUCE overflows", R"({"latest":"3.1.0","n":99999999999999999999})" },
        { "the lowest int64", R"({"latest":"3.1.0","n":-9223372036854775808})" },
        { "an exponent JUCE overflows", R"({"latest":"3.1.0","n":1e32147483648})" },
        { "an empty key", R"({"latest":"3.1.0","":1})" },
        { "a minus before a quote", R"({"latest":-"})" },
        { "a negative number", R"({"latest":-14})" },
        { "a version with letters", R"({"latest":"3.1.0-beta"})" },
        { "a version of dots only", R"({"latest":"..."})" },
        { "a letter version that hides a later one", R"({"latest":"v4","version":"4.0"})" },
        { "16,000 open brackets", std::string (16000, '[') },
        { "nesting one level too deep", R"({"latest":"2.0","x":)" + std::string (maxReplyNesting, '[') + std::string (maxReplyNesting, ']') + "}" },
    };

    for (const auto& c : cases)
    {
        // The bytes as they are, malformed ones included (fromUTF8 would assert on them in a debug build).
        const juce::String body (juce::CharPointer_UTF8 (c.body.c_str()));
        // Proves that the malformed bytes reach the parser unchanged; otherwise the next check
        // could pass on repaired text.
        ASSERT_EQ (std::string (body.toRawUTF8()), c.body);
        EXPECT_EQ (parseResponse (body, "sarex", "3.0.0", "linux").latestVersion, "") << c.why;
    }

    // The outer object counts as a level: with maxReplyNesting - 1 arrays inside it the depth is
    // exactly maxReplyNesting, which is still read.
    const auto deepest = R"({"latest":"2.0","x":)" + std::string (maxReplyNesting - 1, '[')
                         + std::string (maxReplyNesting - 1, ']') + "}";
    EXPECT_EQ (parseResponse (juce::String (deepest), "sarex", "3.0.0", "linux").latestVersion, "2.0");
}

TEST (UpdateReply, ABodyIsDecodedOnlyWhenItsBytesPassTheCheck)
{
    struct Case
    {
        const char* why;
        std::string bytes;
        bool decoded;
    };

    // The zero bytes are appended as characters, because a std::string built from a plain literal
    // would end at the first one.
    const Case cases[] = {
        { "a reply", "{\"latest\":\"3.1.0\",\"page\":\"caf\xc3\xa9\"}", true },
        { "a UTF-8 sequence cut off by the end", std::string (R"({"latest":"3.1.0"})") + "\xd1", false },
        { "an overlong character", "{\"latest\":\"\xc1\x84\"}", false },
        { "a zero byte inside", std::string ("{\"latest\":\"3") + '\0' + ".1\"}", false },
        { "a zero byte after a backslash", std::string ("{\"latest\":\"3\\") + '\0' + ".1\"}", false },
        { "no bytes", "", false },
    };

    for (const auto& c : cases)
    {
        const auto body = readReplyBody (c.bytes.data(), c.bytes.size());
        // The flag is compared both ways, so a refused good body fails as well as an accepted bad
        // one.
        ASSERT_EQ (body.has_value(), c.decoded) << c.why;
        if (body)
            EXPECT_EQ (std::string (body->toRawUTF8(), body->getNumBytesAsUTF8()), c.bytes) << c.why;
    }
}
