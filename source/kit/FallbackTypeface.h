#pragma once

#include <juce_graphics/juce_graphics.h>

namespace varlo4::glass
{
/** The one text layer under every string the product draws or measures: a font whose typeface draws each
    character its own typeface has exactly as before, and each printable character it lacks with a system
    typeface that fontconfig names for that character (loaded once, scaled to the same em size, on the same
    baseline). JUCE 7.0.5 on Linux draws such characters as the font's missing-glyph box.

    Works through juce::Typeface, so Graphics text, GlyphArrangement, TextLayout, TextEditor, Label and
    PopupMenu all draw through it once their font comes from here. A font given another style afterwards
    (boldened, setStyleFlags) is looked up again by JUCE and leaves the layer. Safe from any thread. */
juce::Font withFallback (const juce::Font& font);

/** A typeface read from font file bytes, with the fallback; null when the bytes are no font. */
juce::Typeface::Ptr createFallbackTypeface (const void* fontFileData, size_t fontFileDataSize);
} // namespace varlo4::glass
