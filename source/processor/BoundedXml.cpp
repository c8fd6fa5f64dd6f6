#include "processor/BoundedXml.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>

namespace ravek::xml
{
bool isWithinTagLimit (const char* text, size_t numBytes) noexcept
{
    return std::count (text, text + numBytes, '<') <= maxTags;
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file)
{
    // loadFileAsString decodes UTF-8 and UTF-16 with a byte-order mark, as XmlDocument does for files.
    const auto text = file.loadFileAsString();
    if (! isWithinTagLimit (text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return {};

    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> parseBinaryChunk (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return {};

    const auto stringLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (stringLength <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    const auto numBytes = (size_t) std::min (sizeInBytes - 8, stringLength);

    if (! isWithinTagLimit (text, numBytes))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
}
} // namespace ravek::xml
