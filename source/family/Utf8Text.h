#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** The one check of UTF-8 from outside (files, file names, replies, chunks). JUCE 7's own check
    (CharPointer_UTF8::isValidString) lets overlong forms, surrogates and code points above U+10FFFF
    in, and its String copies such bytes with a wrong length (a heap overrun), so outside bytes pass
    this check before they become a juce::String. */
namespace kestrin::text
{
/** The length of the well-formed UTF-8 sequence at p, which starts with a byte of 0x80 or above and
    ends before end; 0 when it is malformed, overlong, a surrogate, above U+10FFFF or cut off. */
size_t multiByteLength (const unsigned char* p, const unsigned char* end) noexcept;

/** True when the bytes are well-formed UTF-8: shortest forms only, no surrogates, nothing above
    U+10FFFF. Zero bytes count as characters. */
bool isStrictUtf8 (const char* data, size_t numBytes) noexcept;

/** The same check of a zero-terminated text. */
bool isStrictUtf8 (const char* text) noexcept;

/** True when a string's UTF-8 form passes the check: it holds no bytes taken in unchecked, no lone
    surrogate and no code point above U+10FFFF, so that what is written from it reads back. */
bool isStrictUtf8 (const juce::String& text) noexcept;
} // namespace kestrin::text
