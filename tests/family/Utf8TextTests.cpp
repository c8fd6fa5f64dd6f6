/*
 * Checks that strict UTF-8 means the same thing everywhere: to isStrictUtf8 on raw bytes and on a
 * juce::String, and to the fuzz, JSON and XML readers that take outside bytes. One table of byte
 * sequences with expected results drives both the direct test and the reader test, so the readers
 * cannot drift from the check unnoticed. The String test has its own table, as its values are
 * built from code points and not decoded from bytes.
 */
#include "family/JsonText.h"
#include "family/Utf8Text.h"
#include "fuzz/FuzzTarget.h"
#include "processor/BoundedXml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kestrin::text::isStrictUtf8;

namespace
{
// Shared by the byte test and the reader test, so a row has to make sense for both.
struct Case
{
    const char* what;
    // Holds its length, which keeps a row with a zero byte whole.
    std::string bytes;
    // The result expected of the readers too, which see the bytes inside a JSON string and an XML
    // attribute. An accepted row must therefore avoid quotes, backslashes, control characters, '<'
    // and '&', or a reader would refuse it for another reason. The zero byte row is skipped there.
    bool strict;
};

// Around every edge of the shortest forms, the surrogates and U+10FFFF.
const std::vector<Case> cases = {
    { "empty", "", true },
    { "ASCII", "Warm bass preset.srx", true },
    { "U+0080, the first two-byte form", "\xc2\x80", true },
    { "U+07FF", "\xdf\xbf", true },
    { "U+0800, the first three-byte form", "\xe0\xa0\x80", true },
    { "U+D7FF, below the surrogates", "\xed\x9f\xbf", true },
    { "U+E000, above the surrogates", "\xee\x80\x80", true },
    { "U+FFFF", "\xef\xbf\xbf", true },
    { "U+10000, the first four-byte form", "\xf0\x90\x80\x80", true },
    { "U+10FFFF, the last code point", "\xf4\x8f\xbf\xbf", true },
    { "mixed scripts", "Gr\xc3\xbc\xc3\x9f \xe2\x80\x94 \xf0\x9f\x8e\x9b", true },
    { "zero byte inside", std::string ("a\0b", 3), true },
    { "C0 80, an overlong zero", "\xc0\x80Warm bass preset.srx", false },
    { "C1 BF, an overlong U+007F", "\xc1\xbf", false },
    { "E0 80 80, an overlong zero", "\xe0\x80\x80", false },
    { "E0 9F BF, an overlong U+07FF", "\xe0\x9f\xbf", false },
    { "F0 80 80 80, an overlong zero", "\xf0\x80\x80\x80", false },
    { "F0 8F BF BF, an overlong U+FFFF", "\xf0\x8f\xbf\xbf", false },
    { "ED A0 80, the first surrogate", "\xed\xa0\x80", false },
    { "ED A2 9B, a lone surrogate", "a\n\xed\xa2\x9b", false },
    { "ED BF BF, the last surrogate", "\xed\xbf\xbf", false },
    { "F4 90 80 80, U+110000", "\xf4\x90\x80\x80", false },
    { "F5, never a lead byte", "\xf5\x80\x80\x80", false },
    { "FF", "\xff", false },
    { "a continuation byte alone", "a\x80", false },
    { "cut after the lead byte", "a\xe2", false },
    { "cut inside a four-byte form", "\xf0\x9f\x8e", false },
    { "a lead byte where a continuation belongs", "\xe2\x80\xe2\x80\x94", false },
};
} // namespace

TEST (Utf8Text, OnlyShortestFormsOfCodePointsUpToU10FFFFWithoutSurrogatesPass)
{
    // The edges come in pairs. E0 9F BF decodes to 0x7FF, which fits the two bytes DF BF, so it is
    // refused, while E0 A0 80 is 0x800 and needs three. Likewise ED 9F BF is U+D7FF and passes,
    // and ED A0 80 is U+D800, the first surrogate.
    for (const auto& c : cases)
    {
        // Exactly sized and not terminated, so a read past the end is caught by AddressSanitizer.
        const std::vector<char> bytes (c.bytes.begin(), c.bytes.end());
        EXPECT_EQ (isStrictUtf8 (bytes.data(), bytes.size()), c.strict) << c.what;
    }
}

TEST (Utf8Text, StringsHoldingALoneSurrogateOrACodePointAboveU10FFFFFail)
{
    struct StringCase
    {
        const char* what;
        juce::String text;
        bool strict;
    };

    // These code points go into a String without passing a decoder, so a check at the byte readers
    // alone would not see them. The rows take the first and last surrogate and the values on both
    // sides of the upper limit.
    const StringCase stringCases[] = {
        { "plain", "Warm bass", true },
        { "U+10FFFF", juce::String::charToString (0x10ffff), true },
        { "U+D800 from a character", "a" + juce::String::charToString (0xd800), false },
        { "U+DFFF from a character", juce::String::charToString (0xdfff) + "b", false },
        { "U+110000 from a character", juce::String::charToString (0x110000), false },
    };

    for (const auto& c : stringCases)
        EXPECT_EQ (isStrictUtf8 (c.text), c.strict) << c.what;
}

// Every reader of outside bytes takes exactly what the check takes: JUCE's own check, which the
// readers used before, lets overlong forms and surrogates through to a String.
TEST (Utf8Text, OutsideTextReadersRefuseWhatIsNotStrictUtf8)
{
    for (const auto& c : cases)
    {
        if (c.bytes.find ('\0') != std::string::npos)
            continue; // a zero ends the text for the XML reader, and JSON has no raw zero

        const auto* data = reinterpret_cast<const uint8_t*> (c.bytes.data());
        EXPECT_EQ (sarex::fuzz::textOf (data, c.bytes.size()).has_value(), c.strict) << c.what;

        // A sequence cut off at the end of a row now meets the closing quote, which is no
        // continuation byte, so it stays malformed inside the wrapping. The single array is well
        // within the depth of 8, which leaves the bytes as the only reason to refuse.
        const auto json = "[\"" + c.bytes + "\"]";
        EXPECT_EQ (kestrin::family::isReadableJson (json.data(), json.size(), 8), c.strict) << c.what;

        const auto document = "<PARAMETERS sarexPresetName=\"" + c.bytes + "\"/>";
        // The XML reader takes a framed binary chunk and not bare text, so the document is framed
        // first; a null result means it was refused.
        const auto chunk = sarex::fuzz::framedChunk (reinterpret_cast<const uint8_t*> (document.data()), document.size());
        EXPECT_EQ (ravek::xml::parseBinaryChunk (chunk.getData(), (int) chunk.getSize()) != nullptr, c.strict) << c.what;
    }
}
