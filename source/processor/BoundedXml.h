#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** XML parsing for documents from outside (state chunks, preset and default files).
    JUCE's parser recurses once per nesting level, so a document nested a few thousand levels deep
    overflows the stack: one nested deeper than maxDepth is refused before parsing, as is one with more
    tag openings than maxTags (the system's own documents nest a few levels and have a few thousand
    tags at most). Text that is not valid UTF-8 or not well-formed as the parser reads it (a name XML
    does not allow, a repeated or "base64:" attribute, a document type, a processing instruction inside
    an element) is refused too, and text elements (which a value tree cannot hold) are dropped. */
namespace ravek::xml
{
inline constexpr int maxTags = 10000;
inline constexpr int maxDepth = 64;

/** True when the text holds at most maxTags '<' characters. */
bool isWithinTagLimit (const char* text, size_t numBytes) noexcept;

/** The largest file that parseFile reads by default, in bytes (1 MiB). */
inline constexpr juce::int64 maxFileBytes = 1048576;

/** The parsed document, or null when the file is not a regular file (a FIFO or device is never
    opened for reading), holds more than maxBytes, is unreadable, over the tag limit or not
    well-formed XML. */
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, juce::int64 maxBytes = maxFileBytes);

/** The document of a chunk in JUCE's binary XML framing (as AudioProcessor::getXmlFromBinary reads it),
    or null when the framing is wrong, the text is over the limit or not XML. */
std::unique_ptr<juce::XmlElement> parseBinaryChunk (const void* data, int sizeInBytes);

/** The document of a text from outside (a value in a settings file), or null as for parseFile. */
std::unique_ptr<juce::XmlElement> parseText (const juce::String& text);
} // namespace ravek::xml
