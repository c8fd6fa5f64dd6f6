#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kestrin::family::art::detail
{
/** True when the bytes start like a PNG file (the first four bytes of the signature). */
bool looksLikePng (const void* data, size_t size) noexcept;

/** Decodes PNG bytes into a premultiplied ARGB software image, or a null image when they are not a valid
    PNG. JUCE 7.0.5's own PNG reader, built against the system libpng, returns from its error handler
    instead of jumping out and so crashes on damaged data; this goes through libpng's simplified reader. */
juce::Image decodePng (const void* data, size_t size);
} // namespace kestrin::family::art::detail
