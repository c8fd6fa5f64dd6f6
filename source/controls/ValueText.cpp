/*
 * Turns band values into text and typed text back into numbers. Formatters clean the value first
 * (six significant digits for frequencies, a dead zone for decibels) and then print it through a
 * shared fixed-point helper. Parsers strip their units and pass the rest to parseWithSuffix, which
 * decides what counts as a number; frequencies try a note name before that. Slopes travel as an
 * index 0..4, so the tables here must stay in the same order. Nothing is kept between calls.
 */
#include "controls/ValueText.h"

#include "family/NumberText.h"
#include "processor/ParameterLayout.h"

#include <cmath>

namespace ravek::text
{
namespace
{
/** Fixed notation; a value that would print as a negative zero prints as 0. */
juce::String fixed (double value, int decimals)
{
    // Half a unit of the last printed place: with one decimal the limit is 0.05, so -0.04 prints
    // as "0.0" and not "-0.0".
    if (std::abs (value) < 0.5 * std::pow (10.0, -decimals))
        value = 0.0;

    return juce::String (value, decimals);
}

/** roundToInt with NaN read as 0 (JUCE's rounding trick gives garbage for it). */
int roundedIndex (double value)
{
    return std::isfinite (value) ? juce::roundToInt (value) : 0;
}

/** Magnitudes below the one-decimal dead zone read as exactly 0. */
double deadZoned (double value)
{
    return std::abs (value) < 0.05 ? 0.0 : value;
}

/** A frequency read back through the parameter's single-precision range, rounded to six significant
    digits (below a float's precision): typed 1000 Hz comes back as 999.99994 and would otherwise read
    "1000 Hz" and edit as "1000.000". */
double roundedFrequency (double hertz)
{
    // log10 has no finite result for zero, negatives or non-finite input, so these pass through
    // unchanged.
    if (! (hertz > 0.0) || ! std::isfinite (hertz))
        return hertz;

    // The unit is the sixth significant digit: 999.99994 has floor (log10) = 2, so the unit is
    // 0.001 and the result 1000; for 12345.678 it is 0.1, giving 12345.7.
    const double unit = std::pow (10.0, std::floor (std::log10 (hertz)) - 5.0);
    return std::round (hertz / unit) * unit;
}

juce::String dropEnd (const juce::String& text, int count)
{
    return text.dropLastCharacters (count).trimEnd();
}

/** Semitone within the octave of a note letter, or -1. */
int semitoneOf (juce::juce_wchar letter)
{
    switch (letter)
    {
        case 'C': return 0;
        case 'D': return 2;
        case 'E': return 4;
        case 'F': return 5;
        case 'G': return 7;
        case 'A': return 9;
        case 'B': return 11;
        default:  return -1;
    }
}

/** The frequency of a note name such as "A4", "Bb4", "C-1" or "F#11", or NaN. */
double noteNameToFrequency (const juce::String& typed)
{
    const auto t = typed.trim().toUpperCase();
    const int length = t.length();

    if (length < 2)
        return std::nan ("");

    int semitone = semitoneOf (t[0]);

    // Typed numbers leave here, since they start with a digit, sign or point; NaN tells
    // textToFrequency to read them as a number.
    if (semitone < 0)
        return std::nan ("");

    int nameLength = 1;

    if (t[1] == '#')
    {
        ++semitone;
        nameLength = 2;
    }
    else if (t[1] == 'B' && length >= 3)
    {
        // Upper-casing has turned a flat sign into 'B'. The length test keeps an octave digit
        // behind it: "Bb4" is a flat, while "B4" never gets here. Cb gives -1, which the note
        // formula carries into the octave below (Cb4 = B3).
        --semitone;
        nameLength = 2;
    }

    auto octaveText = t.substring (nameLength);
    const bool negative = octaveText.startsWithChar ('-');

    if (negative)
        octaveText = octaveText.substring (1);

    // At most two digits, so the integer conversion cannot overflow.
    if (octaveText.isEmpty() || octaveText.length() > 2 || ! octaveText.containsOnly ("0123456789"))
        return std::nan ("");

    const int octave = (negative ? -1 : 1) * octaveText.getIntValue();

    if (octave < -1 || octave > 11)
        return std::nan ("");

    const int note = 12 * (octave + 1) + semitone;

    // The octave test alone is not enough: Cb-1 would be note -1 and G11 note 151. The top note
    // accepted is F#11 = 150, about 47.4 kHz.
    if (note < 0 || note > 150)
        return std::nan ("");

    // Equal temperament around A4: 12 * (4 + 1) + 9 = 69, which gives exactly 440 Hz.
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}
} // namespace

//==============================================================================
juce::String frequencyToDisplayText (double hertz)
{
    hertz = roundedFrequency (hertz);

    if (hertz >= 1000.0)
        return fixed (hertz / 1000.0, hertz >= 10000.0 ? 1 : 2) + " kHz";

    // The branch is chosen on the unrounded value, so 999.7 prints as "1000 Hz" and 99.96 as
    // "100.0 Hz".
    if (hertz >= 100.0)
        return juce::String (juce::roundToInt (hertz)) + " Hz";

    return fixed (hertz, 1) + " Hz";
}

juce::String frequencyToText (double hertz)
{
    hertz = roundedFrequency (hertz);

    // Three decimals of a kilohertz resolve 1 Hz: 12345.6 becomes "12.346k", which textToFrequency
    // reads as 12346 Hz.
    if (hertz >= 1000.0)
        return fixed (hertz / 1000.0, 3) + "k";

    return fixed (hertz, 3);
}

juce::String decibelsToText (double decibels)
{
    // The dead zone has to come before the sign test, or 0.04 would print as "+0.0 dB".
    const double value = deadZoned (decibels);
    return (value > 0.0 ? "+" : "") + fixed (value, 1) + " dB";
}

juce::String gainToText (double decibels)
{
    return decibelsToText (decibels);
}

juce::String oneDecimalText (double value)
{
    return fixed (deadZoned (value), 1);
}

juce::String qToText (double q)
{
    return fixed (q, 2);
}

juce::String slopeToText (double slopeIndex)
{
    // Indexed by slope, in the same order as the table in textToSlope.
    static const char* const numbers[] = { "12", "24", "48", "72", "96" };
    return numbers[juce::jlimit (0, 4, roundedIndex (slopeIndex))];
}

juce::String millisecondsToText (double milliseconds)
{
    if (milliseconds >= 100.0)
        return juce::String (juce::roundToInt (milliseconds)) + " ms";

    return fixed (milliseconds, 1) + " ms";
}

juce::String slopeToDisplayText (double slopeIndex)
{
    const auto& choices = params::getSlopeChoices();
    return choices[juce::jlimit (0, choices.size() - 1, roundedIndex (slopeIndex))];
}

//==============================================================================
double parseWithSuffix (const juce::String& text, double fallback, const juce::String& suffix)
{
    auto t = text.trim().toLowerCase();

    if (suffix.isNotEmpty() && t.endsWith (suffix))
        t = dropEnd (t, suffix.length());

    if (t.isEmpty())
        return fallback;

    // JUCE's own number reader takes "nan", "inf" and exponents: only plain decimals pass.
    bool sawDigit = false, sawPoint = false;

    for (int i = 0; i < t.length(); ++i)
    {
        const auto c = t[i];

        if (c >= '0' && c <= '9')
            sawDigit = true;
        else if (c == '.' && ! sawPoint)
            sawPoint = true;
        else if (! ((c == '+' || c == '-') && i == 0))
            return fallback;
    }

    // Catches a lone sign or point, such as "-" or "+.", which the character loop lets through.
    if (! sawDigit)
        return fallback;

    const double value = kestrin::family::readNumber (t);
    return std::isfinite (value) ? value : fallback;
}

double textToFrequency (const juce::String& text, double previous)
{
    const double note = noteNameToFrequency (text);

    if (! std::isnan (note))
        return note;

    auto t = text.trim().toLowerCase();
    double factor = 1.0;

    if (t.endsWith ("hz"))
        t = dropEnd (t, 2);

    // "hz" is already gone, so "2.5 kHz", "2.5k" and "2.5 k" all arrive here ending in 'k' and
    // give 2500.
    if (t.isNotEmpty() && t.getLastCharacter() == 'k')
    {
        t = dropEnd (t, 1);
        factor = 1000.0;
    }

    // The -1 fallback stays negative after scaling, so failed parses, zero and negatives all end
    // in previous. The finite test is for a huge number that overflows when multiplied by 1000.
    const double value = parseWithSuffix (t, -1.0, {}) * factor;
    return value > 0.0 && std::isfinite (value) ? value : previous;
}

double textToDecibels (const juce::String& text, double previous)
{
    return parseWithSuffix (text, previous, "db");
}

double textToPositive (const juce::String& text, double previous)
{
    const double value = parseWithSuffix (text, previous, {});
    return value > 0.0 ? value : previous;
}

double textToSlope (const juce::String& text, double previous)
{
    const double value = parseWithSuffix (text, -1.0, "db/oct");

    // The lower bound also catches the -1 of a failed parse; the upper one keeps the value well
    // within int for roundToInt.
    if (value < 0.0 || value > 10000.0)
        return previous;

    static constexpr int slopes[] = { 12, 24, 48, 72, 96 };
    const int typed = juce::roundToInt (value);
    int best = 0;

    // Strictly nearer only, so that a tie keeps the lower slope.
    for (int i = 1; i < 5; ++i)
        if (std::abs (slopes[i] - typed) < std::abs (slopes[best] - typed))
            best = i;

    // An index, not decibels: "60" is 12 away from both 48 and 72 and gives 2, the index of 48.
    return best;
}

double textToMilliseconds (const juce::String& text, double previous)
{
    auto t = text.trim().toLowerCase();
    double factor = 1.0;

    // "ms" must be tested before "s", which it also ends with; otherwise "10 ms" would leave "10
    // m" and be refused.
    if (t.endsWith ("ms"))
    {
        t = dropEnd (t, 2);
    }
    else if (t.endsWith ("s"))
    {
        t = dropEnd (t, 1);
        factor = 1000.0;
    }

    const double value = parseWithSuffix (t, -1.0, {}) * factor;
    return std::isfinite (value) && value > 0.0 ? value : previous;
}
} // namespace ravek::text
