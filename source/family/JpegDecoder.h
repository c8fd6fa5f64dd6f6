#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kestrin::family::art::detail
{
/** True when the bytes start like a JPEG file (the start-of-image marker JUCE's format detection looks for). */
bool looksLikeJpeg (const void* data, size_t size) noexcept;

/** Decodes JPEG bytes into an opaque ARGB software image, or a null image when they are not a whole,
    undamaged JPEG (libjpeg reported an error or a warning, such as data that ends early). JUCE 7.0.5's
    own JPEG reader, built against the system libjpeg, returns from libjpeg's error handler instead of
    jumping out and so goes on with a broken decoder (a truncated header divides by zero). */
juce::Image decodeJpeg (const void* data, size_t size);
} // namespace kestrin::family::art::detail
