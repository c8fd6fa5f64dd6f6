#pragma once

#include <juce_core/juce_core.h>

/** Band values as text and typed text back into values. Pure functions: no state, no locale, no
    parameter access. A parser returns its previous value (or fallback) unchanged when the text is
    not acceptable, so a caller that must detect failure passes NaN or -1; parsers never clamp. */
namespace ravek::text
{
//==============================================================================
// Formatters

// Both frequency texts first round the value to six significant digits, so a value that went through
// the parameter's float (999.99994 for 1000) reads as typed.

/** "1.23 kHz", "12.3 kHz", "440 Hz", "50.0 Hz"; the kHz test comes before rounding to the shown digits. */
juce::String frequencyToDisplayText (double hertz);

/** Edit text: "1.000k" from 1000 Hz up, else "440.000". */
juce::String frequencyToText (double hertz);

/** "+3.0 dB", "-12.5 dB", "0.0 dB" (magnitudes below 0.05 read as 0). */
juce::String decibelsToText (double decibels);

/** The same text as decibelsToText (the graph's readout name). */
juce::String gainToText (double decibels);

/** One decimal, no sign for positives, no unit; magnitudes below 0.05 read as 0. */
juce::String oneDecimalText (double value);

/** Two decimals. */
juce::String qToText (double q);

/** "12", "24", "48", "72" or "96" for the rounded, clamped slope index. */
juce::String slopeToText (double slopeIndex);

/** "120 ms" from 100 ms up, else "10.0 ms". */
juce::String millisecondsToText (double milliseconds);

/** "12 dB/oct" .. "96 dB/oct" for the rounded slope index, clamped to the list. */
juce::String slopeToDisplayText (double slopeIndex);

//==============================================================================
// Parsers

/** A plain decimal number (optional leading sign, at most one point, at least one digit), with
    suffix (lower case) stripped when present; fallback for anything else, including exponents,
    "nan" and "inf". */
double parseWithSuffix (const juce::String& text, double fallback, const juce::String& suffix);

/** Hertz above 0 from a note name ("A4", "Bb4", "C-1", "F#11") or a number with optional "k" and
    "hz"; previous otherwise. */
double textToFrequency (const juce::String& text, double previous);

/** Any finite number of decibels, optional "db". */
double textToDecibels (const juce::String& text, double previous);

/** A number above 0 (Q). */
double textToPositive (const juce::String& text, double previous);

/** The slope index 0..4 nearest the typed dB per octave (ties to the lower), optional "db/oct". */
double textToSlope (const juce::String& text, double previous);

/** Milliseconds above 0, from "ms" (or no unit) or "s" (times 1000). */
double textToMilliseconds (const juce::String& text, double previous);
} // namespace ravek::text
