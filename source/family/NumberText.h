#pragma once

#include <juce_core/juce_core.h>

namespace kestrin::family
{
/** The number juce::String::getDoubleValue reads from the start of the text (white space, a sign,
    digits with a fraction and an exponent, or "nan" and "inf"), safe for any text. JUCE's reader
    holds the exponent in an unchecked int and writes the scale of more than 1017 integer digits as
    three digits, so a number whose scale lies beyond double's range is read here by JUCE's own range
    rule instead: ±infinity when large, ±0 when small (1e99999999999 as 1e400, 1e-99999999999 as
    1e-400). Every other text reads exactly as JUCE reads it. */
double readNumber (const juce::String& text);

/** A value as juce::var converts it to double, with a string read by readNumber. */
double readNumber (const juce::var& value);

/** True when the text's number has a scale beyond double's range, which JUCE's reader must not see:
    readNumber gives ±infinity or ±0 for it. */
bool isNumberBeyondRange (const juce::String& text);
} // namespace kestrin::family
