/*
 * Checks which texts isReadableJson lets through to JUCE's JSON parser: strict JSON in well-formed
 * UTF-8, within a nesting limit, and without the numbers, keys and escapes that JUCE misreads.
 * Tables of accepted and refused texts go through one helper that calls the byte form, and the
 * last test calls the form taking a juce::String. Refusing valid JSON is intended in places, so a
 * refused row is not always a syntax error.
 */
#include "family/JsonText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kestrin::family::isReadableJson;

namespace
{
// The default depth suits the rows that are not about nesting; those that are pass their own
// limit.
bool readable (const std::string& text, int maxDepth = 32)
{
    // Exactly sized and not terminated, so a scan past the end is caught by AddressSanitizer.
    const std::vector<char> bytes (text.begin(), text.end());
    return isReadableJson (bytes.data(), bytes.size(), maxDepth);
}
} // namespace

TEST (JsonText, StrictJsonInWellFormedUtf8IsReadable)
{
    // Some rows sit just inside a limit: 18 digit integers pass, 1e9999 passes although no double
    // can hold it, and an empty string is fine as a value though not as a key.
    const char* const cases[] = {
        R"({"latest":"3.1.0","page":"https://u.example/p","download":{"linux":"x"}})",
        "{\r\n  \"knobs\": {\"48\": {\"px\": 48, \"centre\": [0.5, 0.49168330430984497]}}\r\n}\r\n",
        R"([0, -0, 1.5, -2.25e-3, 1E+10, 999999999999999999, -999999999999999999, 1e9999])",
        R"([true, false, null, "", "a\"b\\c\/d\b\f\n\r\t\u00e9\uFFFF"])",
        "{\"name\":\"Gr\xc3\xbc\xc3\x9f \xe2\x80\x94 \xf0\x9f\x8e\x9b\"}",
        "  {}  ",
        "[]",
        "\"plain\"",
        "42",
    };

    for (auto* text : cases)
        EXPECT_TRUE (readable (text)) << text;
}

TEST (JsonText, TextJuceCannotReadSafelyIsRefused)
{
    struct Case
    {
        const char* why;
        // A std::string because a row may hold a zero byte, where a plain char pointer would end
        // the text.
        std::string text;
    };

    const Case cases[] = {
        { "a UTF-8 sequence cut off by the end", std::string (R"({"latest":"3.1.0"})") + "\xd1" },
        { "a lone lead byte", "\xd1" },
        { "a lead byte inside a string", "[\"\xd1\"]" },
        { "an overlong 'D'", "[\"\xc1\x84\"]" },
        { "an overlong three-byte form", "[\"\xe0\x80\xaf\"]" },
        { "an encoded surrogate", "[\"\xed\xa0\x80\"]" },
        { "a code point above U+10FFFF", "[\"\xf4\x90\x80\x80\"]" },
        { "a stray continuation byte", "[\"\x80\"]" },
        { "a NUL byte", std::string ("[\"a\0b\"]", 6) },
        { "a NUL byte after a backslash", std::string ("[\"a\\") + '\0' + "b\"]" },
        { "a control character in a string", "[\"a\tb\"]" },
        { "an integer JUCE overflows", "[99999999999999999999]" },
        { "the lowest int64", "[-9223372036854775808]" },
        { "a long integer part before a fraction", "[12345678901234567890.5]" },
        { "an exponent JUCE overflows", "[1e32147483648]" },
        { "an empty key", R"({"":1})" },
        { "a minus before a quote", R"([-"])" },
        { "a minus before a quote as latest", R"({"latest":-"})" },
        { "a minus and a space", "[- 1]" },
        { "a leading zero", "[01]" },
        { "a point without digits", "[1.]" },
        { "an exponent without digits", "[1e]" },
        { "a NUL escape", R"(["a\u0000b"])" },
        { "a surrogate escape", R"(["\ud83c\udf9b"])" },
        { "a short unicode escape", R"(["\u12"])" },
        { "an unknown escape", R"(["\x41"])" },
        { "single quotes", "['a']" },
        { "a trailing comma", "[1,]" },
        { "a missing colon", R"({"a" 1})" },
        { "an unquoted key", "{a:1}" },
        { "text after the value", R"({"latest":"3.1.0"} x)" },
        { "two values", "[] []" },
        { "an unclosed array", "[1, 2" },
        { "a mismatched close", "[1}" },
        { "an unclosed string", R"(["abc)" },
        { "a bare word", "latest" },
        { "nothing", "" },
        { "only white space", " \r\n" },
        { "200,000 open brackets", std::string (200000, '[') },
    };

    // Prints the reason and not the text, which may be unprintable or 200,000 characters long.
    for (const auto& c : cases)
        EXPECT_FALSE (readable (c.text)) << c.why;
}

TEST (JsonText, NestingIsBoundedAndStringsDoNotCount)
{
    const auto nested = [] (int depth) { return std::string (depth, '[') + std::string (depth, ']'); };

    // The limit is inclusive: 32 levels pass at 32 and 33 do not.
    EXPECT_TRUE (readable (nested (32), 32));
    EXPECT_FALSE (readable (nested (33), 32));
    // Objects and arrays count alike: object, object, array, object, array makes 5.
    EXPECT_TRUE (readable (R"({"a":{"b":[{"c":[]}]}})", 5));
    EXPECT_FALSE (readable (R"({"a":{"b":[{"c":[]}]}})", 4));
    // The escaped quote does not end the string, so the brackets after it are text and only the
    // outer object counts.
    EXPECT_TRUE (readable (R"({"note":"\"[[[[{{{{"})", 1));
}

TEST (JsonText, StringFormChecksTheSameBytes)
{
    // An accepted text and a refused one show that the String form passes on both results.
    EXPECT_TRUE (isReadableJson (juce::String (R"({"latest":"3.1.0"})"), 32));
    EXPECT_FALSE (isReadableJson (juce::String (R"({"":1})"), 32));
    EXPECT_FALSE (isReadableJson (juce::String(), 32));
}
