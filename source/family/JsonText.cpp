#include "family/JsonText.h"

#include "family/Utf8Text.h"

#include <cstring>
#include <vector>

namespace kestrin::family
{
namespace
{
// JUCE reads an integer part into an int64 and an exponent into an int, unchecked.
constexpr int maxIntegerDigits = 18;
// Four digits admit e9999 and refuse e10000; leading zeros count as digits too, so e00001 is
// refused.
constexpr int maxExponentDigits = 4;

bool isDigit (unsigned char c) { return c >= '0' && c <= '9'; }

bool isHexDigit (unsigned char c) { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

class Scanner
{
public:
    Scanner (const char* data, size_t numBytes)
        : p (reinterpret_cast<const unsigned char*> (data)), end (p + numBytes)
    {
    }

    bool atEnd() const { return p == end; }
    bool next (unsigned char c) const { return p != end && *p == c; }
    unsigned char peek() const { return *p; }
    void skip() { ++p; }

    void skipSpace()
    {
        while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    }

    /** A string, a number or a literal. */
    bool scalar()
    {
        if (next ('"'))
            return string (false);

        // Reads a byte without an end test, so a byte must be left; isReadableJson checks atEnd()
        // before it calls scalar().
        if (next ('-') || isDigit (*p))
            return number();

        return word ("true") || word ("false") || word ("null");
    }

    /** A non-empty key in double quotes and its colon (JUCE asserts on an empty name). */
    bool key()
    {
        skipSpace();

        if (! next ('"') || ! string (true))
            return false;

        skipSpace();

        if (! next (':'))
            return false;

        skip();
        return true;
    }

private:
    bool word (const char* text)
    {
        const auto length = std::strlen (text);

        if (static_cast<size_t> (end - p) < length || std::memcmp (p, text, length) != 0)
            return false;

        p += length;
        return true;
    }

    bool string (bool mustHaveContent)
    {
        skip();
        size_t characters = 0;

        for (;; ++characters)
        {
            if (atEnd())
                return false;

            const auto c = *p;

            if (c == '"')
            {
                skip();
                return ! mustHaveContent || characters > 0;
            }

            if (c < 0x20)
                return false;

            if (c == '\\')
            {
                if (! escape())
                    return false;
            }
            else if (c < 0x80)
                skip();
            else if (const auto length = kestrin::text::multiByteLength (p, end); length > 0)
                p += length;
            else
                return false;
        }
    }

    bool escape()
    {
        skip();

        if (atEnd())
            return false;

        const auto c = *p;
        skip();

        // strchr finds the terminating zero too: a zero byte is no escape.
        if (c != 0 && std::strchr ("\"\\/bfnrt", c) != nullptr)
            return true;

        if (c != 'u' || end - p < 4)
            return false;

        unsigned value = 0;

        for (int i = 0; i < 4; ++i, ++p)
        {
            if (! isHexDigit (*p))
                return false;

            value = value * 16 + static_cast<unsigned> (juce::CharacterFunctions::getHexDigitValue (*p));
        }

        // JUCE takes \u0000 for the end of the text and stores each half of a pair as its own character.
        return value != 0 && (value < 0xd800 || value > 0xdfff);
    }

    bool number()
    {
        if (next ('-'))
            skip();

        const auto digitsFrom = p;

        // A leading zero stands alone: in 012 the scan stops after the 0, and isReadableJson then
        // fails on the 1, which is neither a comma, a closing bracket nor the end.
        if (next ('0'))
            skip();
        else
            while (p != end && isDigit (*p))
                skip();

        const auto integerDigits = p - digitsFrom;

        if (integerDigits == 0 || integerDigits > maxIntegerDigits)
            return false;

        if (next ('.'))
        {
            skip();
            const auto fractionFrom = p;

            while (p != end && isDigit (*p))
                skip();

            if (p == fractionFrom)
                return false;
        }

        if (next ('e') || next ('E'))
        {
            skip();

            if (next ('+') || next ('-'))
                skip();

            const auto exponentFrom = p;

            while (p != end && isDigit (*p))
                skip();

            const auto exponentDigits = p - exponentFrom;

            if (exponentDigits == 0 || exponentDigits > maxExponentDigits)
                return false;
        }

        return true;
    }

    // Declared before end because members are initialised in this order and end is computed from
    // p.
    const unsigned char* p;
    const unsigned char* const end;
};
} // namespace

bool isReadableJson (const char* data, size_t numBytes, int maxDepth)
{
    if (data == nullptr)
        return false;

    Scanner in (data, numBytes);
    std::vector<unsigned char> open; // '{' or '[' of each container not yet closed

    for (;;)
    {
        in.skipSpace();

        if (in.atEnd())
            return false;

        const auto c = in.peek();
        auto valueDone = true;

        if (c == '{' || c == '[')
        {
            // The test runs before the push, so with maxDepth 1 the text [1] passes and [[1]]
            // fails at its second bracket; 0 admits scalars only.
            if (static_cast<int> (open.size()) >= maxDepth)
                return false;

            in.skip();
            open.push_back (c);
            in.skipSpace();

            if (in.next (c == '{' ? '}' : ']'))
            {
                in.skip();
                open.pop_back();
            }
            else
            {
                // An object's first key is taken here and later ones after their commas, so the
                // next pass of the outer loop starts at a value in both kinds of container.
                if (c == '{' && ! in.key())
                    return false;

                valueDone = false;
            }
        }
        else if (! in.scalar())
            return false;

        // After a value: close what ends here, then a comma leads to the next value.
        while (valueDone)
        {
            in.skipSpace();

            // With nothing open the top-level value is complete and only spaces may follow it, so
            // 1 2 fails here.
            if (open.empty())
                return in.atEnd();

            const auto inObject = open.back() == '{';

            if (in.next (','))
            {
                in.skip();

                if (inObject && ! in.key())
                    return false;

                // A value must follow the comma, so [1,] fails when the outer loop hands the ] to
                // scalar().
                valueDone = false;
            }
            else if (in.next (inObject ? '}' : ']'))
            {
                in.skip();
                open.pop_back();
            }
            else
                return false;
        }
    }
}

bool isReadableJson (const juce::String& text, int maxDepth)
{
    return isReadableJson (text.toRawUTF8(), text.getNumBytesAsUTF8(), maxDepth);
}
} // namespace kestrin::family
