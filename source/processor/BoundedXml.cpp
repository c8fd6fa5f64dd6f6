#include "processor/BoundedXml.h"
#include "processor/RegularFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstring>

namespace ravek::xml
{
namespace
{
/** The characters JUCE's parser reads into a tag or attribute name (its locale knows ASCII only). */
bool isNameCharacter (char c) noexcept
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

bool isNameStartCharacter (char c) noexcept
{
    return juce::CharacterFunctions::isLetter (c) || c == '_' || c == ':';
}

/** Moves p past the first occurrence of end, or to the end of the text. */
const char* skipPast (const char* p, const char* last, const char* end) noexcept
{
    const auto length = std::strlen (end);
    const auto* found = std::search (p, last, end, end + length);
    return found == last ? last : found + length;
}

/** JUCE's parser takes a name beginning with a digit, '-' or '.', which XML does not allow; the element
    it then makes asserts in debug builds. Such a document is not well-formed, so it is refused here. */
bool hasOnlyWellFormedNames (const char* text, size_t numBytes) noexcept
{
    const auto* p = text;
    const auto* last = text + numBytes;
    const auto startsWith = [&] (const char* prefix)
    { return (size_t) (last - p) >= std::strlen (prefix) && std::equal (prefix, prefix + std::strlen (prefix), p); };

    while (p < last && *p != 0)
    {
        p = std::find (p, last, '<');
        if (p == last)
            return true;

        if (startsWith ("<!--"))            { p = skipPast (p, last, "-->"); continue; }
        if (startsWith ("<![CDATA["))       { p = skipPast (p, last, "]]>"); continue; }
        if (startsWith ("<?"))              { p = skipPast (p, last, "?>"); continue; }
        if (startsWith ("<!") || startsWith ("</")) { p = skipPast (p, last, ">"); continue; }

        // An opening tag: its name, then attribute names and quoted values up to the closing '>'.
        for (++p; p < last && *p != '>';)
        {
            const auto c = *p;

            if (c == '"' || c == '\'')
            {
                p = std::find (p + 1, last, c);
                p += p < last ? 1 : 0;
            }
            else if (isNameCharacter (c))
            {
                if (! isNameStartCharacter (c))
                    return false;

                p = std::find_if_not (p, last, isNameCharacter);
            }
            else
            {
                ++p;
            }
        }
    }

    return true;
}

/** A value tree has no text, and ValueTree::fromXml asserts on a text element: drop them, as a release
    build of JUCE would skip them. */
void removeTextElements (juce::XmlElement& element)
{
    for (auto* child = element.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();

        if (child->isTextElement())
            element.removeChildElement (child, true);
        else
            removeTextElements (*child);

        child = next;
    }
}

/** Parses text from outside after the checks that keep JUCE's parser safe and its debug checks quiet. */
std::unique_ptr<juce::XmlElement> parseCheckedText (const char* text, size_t numBytes)
{
    // The parser stops at a zero byte; the text ends there.
    numBytes = (size_t) (std::find (text, text + numBytes, '\0') - text);

    if (! isWithinTagLimit (text, numBytes)
        || ! juce::CharPointer_UTF8::isValidString (text, (int) numBytes)
        || ! hasOnlyWellFormedNames (text, numBytes))
        return {};

    auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) numBytes));

    if (xml != nullptr)
        removeTextElements (*xml);

    return xml;
}
} // namespace

bool isWithinTagLimit (const char* text, size_t numBytes) noexcept
{
    return std::count (text, text + numBytes, '<') <= maxTags;
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, juce::int64 maxBytes)
{
    juce::MemoryBlock bytes;
    if (! ravek::files::readRegularFile (file, maxBytes, bytes))
        return {};

    const auto* data = static_cast<const unsigned char*> (bytes.getData());
    const auto size = bytes.getSize();

    // Text with a UTF-16 byte-order mark is decoded as XmlDocument would; anything else must be UTF-8.
    if (size >= 2 && ((data[0] == 0xff && data[1] == 0xfe) || (data[0] == 0xfe && data[1] == 0xff)))
    {
        const auto text = juce::String::createStringFromData (data, (int) size);
        return parseCheckedText (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    const auto bomBytes = (size >= 3 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf) ? 3u : 0u;
    return parseCheckedText (reinterpret_cast<const char*> (data) + bomBytes, size - bomBytes);
}

std::unique_ptr<juce::XmlElement> parseBinaryChunk (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return {};

    const auto stringLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (stringLength <= 0)
        return {};

    // The text as AudioProcessor::getXmlFromBinary takes it: the length field, cut to the data there is.
    const auto* text = static_cast<const char*> (data) + 8;
    return parseCheckedText (text, (size_t) std::min (sizeInBytes - 8, stringLength));
}

std::unique_ptr<juce::XmlElement> parseText (const juce::String& text)
{
    return parseCheckedText (text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace ravek::xml
