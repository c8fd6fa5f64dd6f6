/*
 * Orders two dotted version texts part by part, digit-only parts by value and others as text, so
 * "1.10" ranks above "1.9".
 */
#include "family/updates/Version.h"

namespace kestrin::updates
{
namespace
{
bool isNumber (const juce::String& part)
{
    return part.isNotEmpty() && part.containsOnly ("0123456789");
}

/** Compares two digit strings as numbers of any length, without overflow. */
int compareNumbers (const juce::String& a, const juce::String& b)
{
    // Length stands for size only without leading zeros: "007" becomes "7", and "0" and "00" both
    // become empty and so equal.
    const auto trimmedA = a.trimCharactersAtStart ("0");
    const auto trimmedB = b.trimCharactersAtStart ("0");

    if (trimmedA.length() != trimmedB.length())
        return trimmedA.length() < trimmedB.length() ? -1 : 1;

    return trimmedA.compare (trimmedB);
}

/** Byte-wise comparison of the UTF-8 forms. */
int compareBytes (const juce::String& a, const juce::String& b)
{
    const auto result = std::strcmp (a.toRawUTF8(), b.toRawUTF8());
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}
} // namespace

bool isNewerVersion (const juce::String& latest, const juce::String& running)
{
    const auto latestParts = juce::StringArray::fromTokens (latest.trim(), ".", "");
    const auto runningParts = juce::StringArray::fromTokens (running.trim(), ".", "");

    // An empty text would otherwise split into no parts and read as 0, making "1.0" newer than
    // nothing.
    if (latest.trim().isEmpty() || running.trim().isEmpty())
        return false;

    const auto count = juce::jmax (latestParts.size(), runningParts.size());

    for (int i = 0; i < count; ++i)
    {
        const auto a = i < latestParts.size() ? latestParts[i].trim() : juce::String ("0");
        const auto b = i < runningParts.size() ? runningParts[i].trim() : juce::String ("0");

        // One part with a non-digit makes both compare as text: "10" against "9b" ranks lower
        // because '1' precedes '9'.
        const auto order = isNumber (a) && isNumber (b) ? compareNumbers (a, b) : compareBytes (a, b);

        if (order != 0)
            return order > 0;
    }

    return false;
}
} // namespace kestrin::updates
