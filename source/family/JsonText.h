#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace kestrin::family
{
/** True when the bytes hold one JSON value (RFC 8259 grammar, white space around it only) in
    well-formed UTF-8 (shortest forms, no surrogates, nothing above U+10FFFF) that juce::JSON reads
    without overflow, assertion or deep recursion: objects and arrays nest at most maxDepth deep,
    object keys are not empty, strings hold no \u0000 or surrogate escape, and numbers have an integer
    part of at most 18 digits and an exponent of at most 4. Outside text is checked with this before
    juce::JSON sees it; the scan is iterative and never reads past numBytes. */
bool isReadableJson (const char* data, size_t numBytes, int maxDepth);

/** The same check of a string's UTF-8 bytes. */
bool isReadableJson (const juce::String& text, int maxDepth);
} // namespace kestrin::family
