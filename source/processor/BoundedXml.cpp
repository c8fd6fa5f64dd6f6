#include "processor/BoundedXml.h"

#include "family/Utf8Text.h"
#include "processor/RegularFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace ravek::xml
{
namespace
{
/** The ASCII characters JUCE's parser reads into a name (its locale knows ASCII letters only). */
bool isNameCharacter (char c) noexcept
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

bool isNameStartCharacter (char c) noexcept
{
    return juce::CharacterFunctions::isLetter (c) || c == '_' || c == ':';
}

bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

/** Walks a document the way JUCE's parser reads it, without recursion, and refuses what that parser
    would read wrongly or could not survive: names it takes although XML does not allow them (its
    elements then assert), a repeated attribute (loading reads the first, saving keeps the last), a
    "base64:" attribute, nesting deeper than maxDepth (it recurses once per level), a document type (its
    entities expand into elements behind the nesting count), a processing instruction inside an element
    (it hangs on one followed by text), entities it would misread, and anything it would have to guess
    at. Stricter than the parser where our own documents never go; text after the root is not read. */
class DocumentCheck
{
public:
    DocumentCheck (const char* text, size_t numBytes) noexcept : p (text), last (text + numBytes) {}

    bool isWellFormed()
    {
        if (! skipMarkup() || p == last || *p != '<')
            return false;

        for (int depth = 0;;)
        {
            if (++depth > maxDepth)
                return false;

            switch (readOpeningTag())
            {
                case Tag::bad:   return false;
                case Tag::open:  break;
                case Tag::empty: --depth; break;
            }

            // The content of the innermost open element, up to its closing tag or the next child.
            for (;;)
            {
                if (depth == 0)
                    return true;

                if (p == last)
                    return false;

                if (*p == '&')
                {
                    if (! readEntity())
                        return false;
                }
                else if (*p != '<')
                {
                    ++p;
                }
                else if (startsWith ("</"))
                {
                    // JUCE's parser skips a closing tag without reading its name.
                    if (! skipPast (">"))
                        return false;
                    --depth;
                }
                else if (startsWith ("<![CDATA["))
                {
                    if (! skipPast ("]]>"))
                        return false;
                }
                else if (startsWith ("<!--"))
                {
                    p += 4;
                    if (! skipPast ("-->"))
                        return false;
                }
                else if (startsWith ("<?"))
                {
                    // JUCE's parser skips an instruction before text, then rolls back to it for the
                    // text and skips it again, for ever. Only a document's prolog holds one.
                    return false;
                }
                else
                {
                    break;
                }
            }
        }
    }

private:
    enum class Tag { bad, open, empty };

    Tag readOpeningTag()
    {
        ++p; // '<'
        if (readName().empty())
            return Tag::bad;

        attributes.clear();
        auto result = Tag::bad;

        for (;;)
        {
            skipSpace();

            if (startsWith ("/>"))      { p += 2; result = Tag::empty; break; }
            if (p < last && *p == '>')  { ++p; result = Tag::open; break; }

            const auto name = readName();
            if (name.empty() || isBinaryAttributeName (name))
                return Tag::bad;

            skipSpace();
            if (p == last || *p++ != '=')
                return Tag::bad;

            skipSpace();
            if (! readQuotedValue())
                return Tag::bad;

            attributes.push_back (name);
        }

        std::sort (attributes.begin(), attributes.end());
        return std::adjacent_find (attributes.begin(), attributes.end()) == attributes.end() ? result : Tag::bad;
    }

    /** ValueTree::fromXml decodes a "base64:NAME" attribute into a block of the size its text
        claims, before any check, and stores it as NAME beside a plain NAME. Our trees hold no
        binary values, so such an attribute is never ours. */
    static bool isBinaryAttributeName (std::string_view name) noexcept
    {
        return name.substr (0, 7) == "base64:";
    }

    std::string_view readName()
    {
        if (p == last || ! isNameStartCharacter (*p))
            return {};

        const auto* start = p;
        p = std::find_if_not (p, last, isNameCharacter);
        return { start, (size_t) (p - start) };
    }

    bool readQuotedValue()
    {
        if (p == last || (*p != '"' && *p != '\''))
            return false;

        for (const auto quote = *p++; p < last; )
        {
            if (*p == quote)
            {
                ++p;
                return true;
            }

            if (*p != '&')
                ++p;
            else if (! readEntity())
                return false;
        }

        return false;
    }

    /** The five named entities (JUCE reads them without regard to case) and character references to a
        character other than 0. Any other name JUCE would look up in a document type, or keep as text
        that it then parses as elements. */
    bool readEntity()
    {
        const auto* end = p + std::min<std::ptrdiff_t> (12, last - p);
        const auto* semicolon = std::find (p, end, ';');
        if (semicolon == end)
            return false;

        const juce::String name (juce::CharPointer_UTF8 (p + 1), juce::CharPointer_UTF8 (semicolon));
        p = semicolon + 1;

        for (const auto* named : { "amp", "quot", "apos", "lt", "gt" })
            if (name.equalsIgnoreCase (named))
                return true;

        const auto hex = name.startsWith ("#x") || name.startsWith ("#X");
        const auto digits = name.substring (hex ? 2 : 1);

        if (! name.startsWithChar ('#') || digits.isEmpty() || digits.length() > (hex ? 6 : 7)
            || ! digits.containsOnly (hex ? "0123456789abcdefABCDEF" : "0123456789"))
            return false;

        const auto code = hex ? digits.getHexValue32() : digits.getIntValue();
        return code > 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
    }

    void skipSpace() noexcept
    {
        p = std::find_if_not (p, last, isSpace);
    }

    /** Skips white space, comments and processing instructions, as JUCE does before the root. */
    bool skipMarkup()
    {
        for (;;)
        {
            skipSpace();

            if (startsWith ("<!--"))
            {
                p += 4;
                if (! skipPast ("-->"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                p += 2;
                if (! skipPast ("?>"))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    bool startsWith (std::string_view prefix) const noexcept
    {
        return (size_t) (last - p) >= prefix.size() && std::equal (prefix.begin(), prefix.end(), p);
    }

    /** Moves past the first occurrence of end; false when there is none. */
    bool skipPast (std::string_view end) noexcept
    {
        const auto* found = std::search (p, last, end.begin(), end.end());
        p = found == last ? last : found + end.size();
        return found != last;
    }

    const char* p;
    const char* const last;
    std::vector<std::string_view> attributes;
};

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
        || ! kestrin::text::isStrictUtf8 (text, numBytes)
        || ! DocumentCheck (text, numBytes).isWellFormed())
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
