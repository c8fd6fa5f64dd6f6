/*
 * Checks the ravek::text functions that turn parameter values into text and typed text back into
 * values. Tables of cases go to two helpers: expectFormats compares the produced string exactly,
 * while expectParses passes the parser a known previous value and checks either the parsed number
 * or that this value came back. Refusal has no error result of its own, so a caller who needs to
 * detect it passes NaN as the previous value. The tests share nothing but constants, so their
 * order doesn't matter.
 */
#include "controls/ValueText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
struct FormatCase
{
    double value;
    const char* text;
};

void expectFormats (const std::function<juce::String (double)>& format, std::initializer_list<FormatCase> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ (format (c.value), juce::String (c.text)) << "value " << c.value;
}

struct ParseCase
{
    const char* typed;
    double expected; // NaN: the previous value comes back
};

// Differs from every expected number in the tables, so a parser that wrongly accepts a text can't
// pass by returning this value by chance. 123.25 is exact in binary, which suits the exact
// comparison.
constexpr double prev = 123.25;

void expectParses (const std::function<double (const juce::String&, double)>& parse,
                   std::initializer_list<ParseCase> cases, double tolerance = 1e-9)
{
    for (const auto& c : cases)
    {
        const double result = parse (c.typed, prev);

        // NaN compares unequal even to itself, so the marker has to be caught here before a
        // numeric comparison.
        if (std::isnan (c.expected))
            EXPECT_EQ (result, prev) << "\"" << c.typed << "\" should be refused";
        else
            EXPECT_NEAR (result, c.expected, tolerance) << "\"" << c.typed << "\"";
    }
}

const double refused = std::nan ("");
} // namespace

TEST (ValueTextFormat, FrequencyDisplaySwitchesToKilohertzBeforeRounding)
{
    // The unit and the number of decimals follow from the value before it is rounded for display:
    // 999.6 is below 1000, so it stays in Hz and shows as "1000 Hz", and 9999.6 keeps the two
    // decimals used below 10 kHz and shows as "10.00 kHz".
    expectFormats (ravek::text::frequencyToDisplayText,
                   { { 1234, "1.23 kHz" }, { 12345, "12.3 kHz" }, { 440, "440 Hz" }, { 999.6, "1000 Hz" },
                     { 9999.6, "10.00 kHz" }, { 1000, "1.00 kHz" }, { 10000, "10.0 kHz" }, { 100, "100 Hz" },
                     { 99.96, "100.0 Hz" }, { 50, "50.0 Hz" }, { 10, "10.0 Hz" }, { 30000, "30.0 kHz" },
                     { -0.04, "0.0 Hz" } });
}

TEST (ValueTextFormat, FrequencyEditTextHasThreeDecimalsAndKiloSuffix)
{
    // Here rounding does count towards the suffix: 999.9996 becomes 1000.000 at three decimals and
    // so reads "1.000k".
    expectFormats (ravek::text::frequencyToText,
                   { { 1000, "1.000k" }, { 12345.6, "12.346k" }, { 440, "440.000" }, { 999.9996, "1.000k" },
                     { 10, "10.000" } });
}

TEST (ValueTextFormat, FrequenciesReadBackThroughAFloatShowAsTyped)
{
    // The parameter keeps a float: typed 1000 Hz comes back as 999.99994. Both texts round it alike.
    struct Case { float stored; const char* shown; const char* edited; };
    // 999.99994f is the float just below 1000. Compared as it stands with the kHz limit it would
    // show as "1000 Hz", the way 999.6 does, so these cases pin down that such a tiny error
    // doesn't change the unit or the decimals.
    const Case cases[] = {
        { 999.99994f, "1.00 kHz", "1.000k" }, { 1000.0001f, "1.00 kHz", "1.000k" }, { 9999.999f, "10.0 kHz", "10.000k" },
        { 99.999992f, "100 Hz", "100.000" },  { 439.99997f, "440 Hz", "440.000" },  { 2499.9998f, "2.50 kHz", "2.500k" },
        { 12345.6f, "12.3 kHz", "12.346k" },  { 10.0f, "10.0 Hz", "10.000" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (ravek::text::frequencyToDisplayText (c.stored), c.shown) << c.stored;
        EXPECT_EQ (ravek::text::frequencyToText (c.stored), c.edited) << c.stored;
    }
}

TEST (ValueTextFormat, DecibelsHaveSignUnitAndNoNegativeZero)
{
    // The braced list needs one element type, so both functions must keep the same signature. The
    // sign goes with the rounded value: -0.04 gives "0.0 dB" without a minus, 0.05 gives "+0.1
    // dB".
    for (auto* format : { &ravek::text::decibelsToText, &ravek::text::gainToText })
        expectFormats (*format, { { 3, "+3.0 dB" }, { -12.5, "-12.5 dB" }, { -0.04, "0.0 dB" }, { 0.04, "0.0 dB" },
                                  { 0.05, "+0.1 dB" }, { -0.05, "-0.1 dB" }, { 0, "0.0 dB" }, { -0.0, "0.0 dB" },
                                  { 30, "+30.0 dB" } });
}

TEST (ValueTextFormat, EditTextsOfGainQSlopeAndTimes)
{
    expectFormats (ravek::text::oneDecimalText, { { -0.04, "0.0" }, { 120, "120.0" }, { -3.26, "-3.3" }, { 0.05, "0.1" } });
    expectFormats (ravek::text::qToText, { { 0.707, "0.71" }, { 40, "40.00" }, { 0.1, "0.10" } });
    // The input is a choice index, not a slope. It is rounded and held to the range 0 to 4: 2.4
    // becomes 2 and gives "48", 7 becomes 4 and gives "96", and NaN falls back to index 0.
    expectFormats (ravek::text::slopeToText, { { 1, "24" }, { 7, "96" }, { -3, "12" }, { 2.4, "48" }, { 0, "12" },
                                               { std::nan (""), "12" } });
    // The decimals depend on the unrounded value here too: 99.96 is below 100, keeps one decimal
    // and gives "100.0 ms".
    expectFormats (ravek::text::millisecondsToText, { { 120, "120 ms" }, { 10, "10.0 ms" }, { 0.5, "0.5 ms" },
                                                      { 99.96, "100.0 ms" }, { 2000, "2000 ms" } });
    expectFormats (ravek::text::slopeToDisplayText, { { 2, "48 dB/oct" }, { -1, "12 dB/oct" }, { 9, "96 dB/oct" },
                                                      { 3.6, "96 dB/oct" } });
}

TEST (ValueTextParse, NumberGrammarRefusesWhatJuceWouldAccept)
{
    // The lambda fixes the suffix argument, because expectParses calls its parser with just the
    // text and the previous value.
    auto plain = [] (const juce::String& t, double p) { return ravek::text::parseWithSuffix (t, p, {}); };
    expectParses (plain, { { "12", 12 }, { "-3.5", -3.5 }, { "+2", 2 }, { " 7 ", 7 }, { ".5", 0.5 }, { "5.", 5 },
                           { "nan", refused }, { "inf", refused }, { "-inf", refused }, { "1e3", refused },
                           { "", refused }, { "   ", refused }, { "-", refused }, { "+", refused }, { ".", refused },
                           { "1.2.3", refused }, { "1-2", refused }, { "4 40", refused }, { "3,5", refused },
                           { "0x10", refused }, { "++1", refused } });

    // More than 1017 integer digits: JUCE's reader loses their scale and reads 1e17.
    EXPECT_TRUE (std::isnan (plain ("1" + juce::String::repeatedString ("0", 1100), std::nan (""))));

    // The suffix matches in either case, and the space before it is dropped.
    EXPECT_EQ (ravek::text::parseWithSuffix ("3 DB", -1, "db"), 3.0);
    EXPECT_EQ (ravek::text::parseWithSuffix ("b", -1, "db"), -1.0); // shorter than the suffix: kept, refused
    // Removing the suffix leaves no number, so the previous value comes back.
    EXPECT_EQ (ravek::text::parseWithSuffix ("db", -1, "db"), -1.0);
    EXPECT_TRUE (std::isnan (ravek::text::parseWithSuffix ("x", std::nan (""), {})));
}

TEST (ValueTextParse, FrequencyTakesUnitsKiloAndNoteNames)
{
    // Notes are equal-tempered with A4 = 440 Hz. C-1 and F#11 are the outermost notes accepted;
    // one semitone further, Cb-1 and G11 are refused. "bb4" is B flat, not a doubled letter. The
    // expected values are rounded to a few decimals, hence the wider tolerance of 1e-3.
    expectParses (ravek::text::textToFrequency,
                  { { "1k", 1000 }, { "1 k", 1000 }, { "1kHz", 1000 }, { "1 KHZ", 1000 }, { "1000 Hz", 1000 },
                    { "2.5k", 2500 }, { "440hz", 440 }, { "440 hz", 440 }, { "A4", 440 }, { "a4", 440 },
                    { "C4", 261.6256 }, { "A#4", 466.1638 }, { "Bb4", 466.1638 }, { "bb4", 466.1638 },
                    { "C-1", 8.1758 }, { "F#11", 47359.286 }, { "B4", 493.8833 },
                    { "G11", refused }, { "Cb-1", refused }, { "A123", refused }, { "H4", refused }, { "A", refused },
                    { "Bb", refused }, { "0", refused }, { "-50", refused }, { "1e3", refused }, { "k", refused },
                    { "nan", refused }, { "inf", refused }, { "", refused }, { "-", refused }, { "A-", refused },
                    { "A4hz", refused } },
                  1e-3);
}

TEST (ValueTextParse, SlopeTakesNearestChoiceWithTiesToTheLower)
{
    // The result is the choice index, not dB per octave. 18 lies midway between 12 and 24 and
    // gives index 0; 36, 60 and 84 are ties too. Large values settle on the last index, yet 20000
    // is refused.
    expectParses (ravek::text::textToSlope,
                  { { "24", 1 }, { "24 dB/oct", 1 }, { "24db/oct", 1 }, { "36", 1 }, { "60", 2 }, { "18", 0 },
                    { "0", 0 }, { "1000", 4 }, { "84", 3 }, { "10000", 4 },
                    { "24 dB", refused }, { "-1", refused }, { "20000", refused }, { "nan", refused }, { "", refused } });
}

TEST (ValueTextParse, MillisecondsTakeMsOrSeconds)
{
    // Seconds are scaled to milliseconds, so "0.5s" gives 500. Zero is refused just as negative
    // times are.
    expectParses (ravek::text::textToMilliseconds,
                  { { "20", 20 }, { "20ms", 20 }, { "20 MS", 20 }, { "0.5s", 500 }, { "0.5 s", 500 },
                    { "2 sec", refused }, { "0", refused }, { "-5", refused }, { "s", refused }, { "ms", refused },
                    { "1e3", refused } });
}

TEST (ValueTextParse, DecibelsAndPositiveNumbers)
{
    // The parser doesn't limit the range: "-500" comes back as -500.
    expectParses (ravek::text::textToDecibels,
                  { { "-3", -3 }, { "+3 dB", 3 }, { "3db", 3 }, { "-0.5 DB", -0.5 }, { "-500", -500 },
                    { "3 dBFS", refused }, { "3,5", refused }, { "inf", refused }, { "", refused } });
    expectParses (ravek::text::textToPositive,
                  { { "0.707", 0.707 }, { "40", 40 }, { "0", refused }, { "-1", refused }, { "2q", refused },
                    { "nan", refused } });
}

TEST (ValueTextParse, NaNPreviousValueSignalsFailure)
{
    EXPECT_TRUE (std::isnan (ravek::text::textToFrequency ("G11", std::nan (""))));
    EXPECT_TRUE (std::isnan (ravek::text::textToPositive ("0", std::nan (""))));
    // The previous value is returned unchecked: -1 comes back although a typed negative frequency
    // would be refused.
    EXPECT_EQ (ravek::text::textToFrequency ("zz", -1.0), -1.0);
}
