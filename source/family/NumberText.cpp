#include "family/NumberText.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace kestrin::family
{
namespace
{
// The digits JUCE keeps of a mantissa; the integer digits beyond them only scale it.
constexpr int64_t keptDigits = 18;
constexpr int64_t largestScale = std::numeric_limits<double>::max_exponent10 + 1;
constexpr int64_t smallestScale = std::numeric_limits<double>::min_exponent10 - 1;
// Any exponent past this is out of range whatever the length of the text: no overflow below it.
constexpr int64_t exponentCap = (int64_t) 1 << 40;

/** The reading of a number whose scale is outside [smallestScale, largestScale], following the scan
    of juce::CharacterFunctions::readDoubleValue; nothing when JUCE reads the text soundly. */
std::optional<double> readingBeyondRange (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const auto negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    int64_t integerDigits = 0; // after leading zeros
    bool anyDigit = false;

    for (; p.isDigit(); ++p)
    {
        anyDigit = true;
        if (integerDigits > 0 || *p != '0')
            ++integerDigits;
    }

    if (*p == '.')
        for (++p; p.isDigit(); ++p)
            anyDigit = true;

    if (! anyDigit)
        return {}; // JUCE reads 0, "nan" or "inf" before any exponent

    int64_t exponent = 0;

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        const auto negativeExponent = *p == '-';

        if (*p == '-' || *p == '+')
            ++p;

        for (; p.isDigit(); ++p)
            exponent = std::min (exponentCap, exponent * 10 + (int64_t) (*p - '0'));

        if (negativeExponent)
            exponent = -exponent;
    }

    const auto scale = std::max ((int64_t) 0, integerDigits - keptDigits) + exponent;

    if (scale > largestScale)
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();

    if (scale < smallestScale)
        return negative ? -0.0 : 0.0;

    return {};
}
} // namespace

double readNumber (const juce::String& text)
{
    if (const auto beyond = readingBeyondRange (text))
        return *beyond;

    return text.getDoubleValue();
}

double readNumber (const juce::var& value)
{
    return value.isString() ? readNumber (value.toString()) : (double) value;
}

bool isNumberBeyondRange (const juce::String& text)
{
    return readingBeyondRange (text).has_value();
}
} // namespace kestrin::family
