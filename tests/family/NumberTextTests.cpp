#include "family/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using kestrin::family::isNumberBeyondRange;
using kestrin::family::readNumber;

namespace
{
constexpr auto inf = std::numeric_limits<double>::infinity();

/** Equal bit for bit, so that -0 differs from 0 (and NaN equals NaN). */
bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }

juce::String repeated (const char* text, int times) { return juce::String::repeatedString (text, times); }
} // namespace

TEST (NumberText, ScalesBeyondRangeReadByJucesRangeRule)
{
    struct Case { juce::String text; double expected; };
    const Case cases[] = {
        { "1e99999999999", inf },
        { "-1e99999999999", -inf },
        { "1e-99999999999", 0.0 },
        { "-1e-99999999999", -0.0 },
        { "1E+2147483648", inf },
        { "1e4294967296", inf }, // 2^32: wraps to 0 in an int
        { "0e99999999999", inf }, // JUCE's rule looks at the scale alone, as it reads 0e400
        { "  +2.5e000000000000000000000099999999999xyz", inf },
        { "0.000e0000000000000000000000017974000001", inf },
        { "1e" + repeated ("9", 5000), inf },
        { "1e-" + repeated ("9", 5000), 0.0 },
        { "1e400", inf },
        { "1e-400", 0.0 },
        // Integer digits beyond the 18 kept scale the mantissa: beyond 1017 of them JUCE loses the scale.
        { "1" + repeated ("0", 1100), inf },
        { "-1" + repeated ("0", 1100), -inf },
        { "1" + repeated ("0", 400), inf },
        { "1" + repeated ("0", 1100) + "e-1090", 1e10 },
        { "1" + repeated ("0", 1100) + "e-99999999999", 0.0 },
    };

    for (const auto& c : cases)
    {
        const auto label = c.text.substring (0, 60);
        EXPECT_TRUE (sameBits (c.expected, readNumber (c.text))) << label << " read " << readNumber (c.text);
        EXPECT_TRUE (sameBits (c.expected, readNumber (juce::var (c.text)))) << label;
    }

    for (const auto* text : { "1e99999999999", "-1e-99999999999", "1e400", "1e-400", "0e99999999999" })
        EXPECT_TRUE (isNumberBeyondRange (text)) << text;
}

TEST (NumberText, OtherTextReadsExactlyAsJuceReadsIt)
{
    const juce::String texts[] = {
        "0", "-0", "7", "007", "-24", "0.707", "2.5e-1", "1e3", "1E+3", "3.4028234663852886e38",
        "1.7976931348623157e308", "2.2250738585072014e-308", "1e308", "1e-307",
        "12345678901234567890123", "0.12345678901234567890123", "123456789012345678901e-3", " 5 ", "\t-6",
        "+2", ".5", "5.", "1e", "1e+", "-.e5", "-.e99999999999", "e5", "", "abc", "0x10", "1.5f", "7abc", "1-2",
        "1e5e99999999999", "nan", "-inf", "Infinity", "--1", "++1",
        repeated ("0", 2000) + "1.5", // leading zeros do not count
        "0." + repeated ("0", 2000) + "1", // JUCE keeps 18 digits after the point
    };

    for (const auto& text : texts)
    {
        EXPECT_TRUE (sameBits (text.getDoubleValue(), readNumber (text))) << text << " read " << readNumber (text);
        EXPECT_FALSE (isNumberBeyondRange (text)) << text;
    }

    // What the system writes (a tree's numbers, as XML attributes hold them) reads as before.
    for (const auto value : { 0.0, -0.0, 0.1, -24.0, 0.707, 1.0 / 3.0, 3000.0, 1.0e-5, 2.5e-300,
                              1.7976931348623157e308, (double) std::numeric_limits<float>::max(),
                              (double) std::numeric_limits<float>::denorm_min(), 123456789.125 })
    {
        const auto written = juce::var (value).toString();
        EXPECT_TRUE (sameBits (written.getDoubleValue(), readNumber (written))) << written;
        EXPECT_TRUE (sameBits (value, readNumber (juce::var (value)))) << written;
    }

    EXPECT_EQ (12.0, readNumber (juce::var (12)));
    EXPECT_EQ (1.0, readNumber (juce::var (true)));
    EXPECT_EQ (0.0, readNumber (juce::var()));
}
