// Text typed into a value cell or bubble, and the value texts shown for any number.
#include "controls/ValueText.h"
#include "fuzz/FuzzTarget.h"

#include <cstring>

SAREX_FUZZ_TARGET (value_text)
{
    const auto text = sarex::fuzz::textOf (data, size);
    if (! text)
        return;

    using namespace ravek::text;
    for (auto* parse : { textToFrequency, textToDecibels, textToPositive, textToSlope, textToMilliseconds })
        parse (*text, 1.0);
    parseWithSuffix (*text, 1.0, "hz");

    // The first eight bytes as a number, shown by every formatter.
    if (size >= sizeof (double))
    {
        double value;
        std::memcpy (&value, data, sizeof (value));
        for (auto* format : { frequencyToDisplayText, frequencyToText, decibelsToText, gainToText, oneDecimalText,
                              qToText, slopeToText, millisecondsToText, slopeToDisplayText })
            format (value);
    }
}
