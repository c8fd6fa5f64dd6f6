/*
 * Scans the bytes once from front to back: ASCII bytes pass singly, longer sequences by the length
 * multiByteLength proves, and the first malformed one ends the scan. The other two overloads only
 * supply the byte count.
 */
#include "family/Utf8Text.h"

#include <cstring>

namespace kestrin::text
{
size_t multiByteLength (const unsigned char* p, const unsigned char* end) noexcept
{
    const auto lead = p[0];
    const auto available = static_cast<size_t> (end - p);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf; // allowed range of the second byte

    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        // E0 80 to E0 9F would be overlong forms of code points below U+0800, and ED A0 80 would
        // be the surrogate U+D800.
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;
        // F0 80 to F0 8F would be overlong too, and F4 90 would start at U+110000.
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    }
    else
        return 0;

    // The length test comes first, so that a cut-off sequence is refused before p[1] or the loop
    // reads past end.
    if (available < length || p[1] < low || p[1] > high)
        return 0;

    for (size_t i = 2; i < length; ++i)
        if ((p[i] & 0xc0) != 0x80)
            return 0;

    return length;
}

bool isStrictUtf8 (const char* data, size_t numBytes) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (data);
    const auto* const end = p + numBytes;

    while (p != end)
    {
        if (*p < 0x80)
            ++p;
        else if (const auto length = multiByteLength (p, end); length > 0)
            p += length;
        else
            return false;
    }

    return true;
}

bool isStrictUtf8 (const char* text) noexcept
{
    return text != nullptr && isStrictUtf8 (text, std::strlen (text));
}

bool isStrictUtf8 (const juce::String& text) noexcept
{
    return isStrictUtf8 (text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace kestrin::text
