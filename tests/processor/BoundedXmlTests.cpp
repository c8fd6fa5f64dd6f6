#include <gtest/gtest.h>

#include "processor/BoundedXml.h"
#include "processor/PresetFiles.h"
#include "processor/StateTestSupport.h"

#include <memory>
#include <vector>

namespace
{
/** A document nested far deeper than JUCE's recursive parser survives on a thread's stack. */
juce::String deeplyNested (int levels)
{
    juce::String text;
    text.preallocateBytes ((size_t) levels * 8 + 64);
    text << "<PARAMETERS sarexPresetName=\"Deep\">";
    for (int i = 0; i < levels; ++i)
        text << "<a>";
    for (int i = 0; i < levels; ++i)
        text << "</a>";
    return text + "</PARAMETERS>";
}
} // namespace

TEST (BoundedXml, RefusesDocumentsOverTheTagLimitAndParsesTheRest)
{
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("bounded-xml");
    dir.createDirectory();

    struct Case
    {
        const char* what;
        juce::String text;
        bool parses;
    };
    const Case cases[] = {
        { "nested 100000 deep", deeplyNested (100000), false },
        { "just over the limit", deeplyNested (ravek::xml::maxTags / 2), false },
        { "at the limit", deeplyNested (ravek::xml::maxTags / 2 - 1), true },
        { "a plain document", "<PARAMETERS><PARAM id=\"x\" value=\"1\"/></PARAMETERS>", true },
        { "not XML", "hello", false },
        // JUCE's parser takes these names, then asserts on them: they are not XML.
        { "a tag name beginning with a digit", "<PARAMETERS><1PARAM id=\"x\" value=\"1\"/></PARAMETERS>", false },
        { "an attribute name beginning with a dot", "<PARAMETERS .id=\"x\"/>", false },
        { "a root name beginning with a hyphen", "<-PARAMETERS/>", false },
        { "such names inside values, comments and closing tags", "<PARAMETERS a=\"1x .y -z\"><!-- <9x> --></PARAMETERS>", true },
    };

    for (const auto& c : cases)
    {
        const auto file = dir.getChildFile ("doc.xml");
        ASSERT_TRUE (file.replaceWithText (c.text));
        EXPECT_EQ (ravek::xml::parseFile (file) != nullptr, c.parses) << c.what;

        juce::MemoryBlock chunk;
        const juce::MemoryBlock text (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8() + 1);
        const juce::uint32 header[] = { juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356),
                                        juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.getSize() - 1) };
        chunk.append (header, sizeof (header));
        chunk.append (text.getData(), text.getSize());
        EXPECT_EQ (ravek::xml::parseBinaryChunk (chunk.getData(), (int) chunk.getSize()) != nullptr, c.parses) << c.what;
    }
    dir.deleteRecursively();
}

TEST (BoundedXml, DeeplyNestedStateAndPresetFilesAreRefusedWithoutHarm)
{
    auto processor = statetest::makeProcessor();
    statetest::setPlain (*processor, "band2_gain", 5.0f);
    const auto before = statetest::saveChunk (*processor);

    const auto deep = deeplyNested (100000);
    juce::MemoryBlock chunk;
    const juce::uint32 header[] = { juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356),
                                    juce::ByteOrder::swapIfBigEndian ((juce::uint32) deep.getNumBytesAsUTF8()) };
    chunk.append (header, sizeof (header));
    chunk.append (deep.toRawUTF8(), deep.getNumBytesAsUTF8() + 1);

    statetest::loadChunk (*processor, chunk);
    EXPECT_EQ (statetest::saveChunk (*processor), before);

    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Deep Preset.srx");
    ASSERT_TRUE (file.replaceWithText (deep));
    EXPECT_EQ (ravek::presets::readPresetName (file), "Deep Preset");
    file.deleteFile();
}

namespace
{
juce::MemoryBlock framedBytes (const juce::MemoryBlock& text)
{
    juce::MemoryBlock chunk;
    const juce::uint32 header[] = { juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356),
                                    juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.getSize()) };
    chunk.append (header, sizeof (header));
    chunk.append (text.getData(), text.getSize());
    chunk.append ("", 1);
    return chunk;
}
} // namespace

TEST (BoundedXml, RefusesInvalidUtf8StopsAtAZeroByteAndDropsText)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("bytes.xml");

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        int children;  // -1: refused
        bool asChunk = true; // a byte-order mark belongs to files only
    };

    const auto bytesOf = [] (const char* text, size_t size) { return juce::MemoryBlock (text, size); };
    const char invalid[] = "<PARAMETERS a=\"\xff\"/>";
    const char cutCharacter[] = "<PARAMETERS a=\"\xf0\x9f\"/>";
    const char zeroInside[] = "<PARAMETERS><PARAM/></PARAMETERS>\0<1bad/>";
    const char withText[] = "<PARAMETERS>loose<PARAM id=\"x\"/>text<PARAM id=\"y\">more</PARAM></PARAMETERS>";
    const char utf8[] = "\xef\xbb\xbf<PARAMETERS a=\"\xc3\xa9\"><PARAM/></PARAMETERS>";

    const Case cases[] = {
        { "a byte that is never UTF-8", bytesOf (invalid, sizeof (invalid) - 1), -1 },
        { "a character cut short", bytesOf (cutCharacter, sizeof (cutCharacter) - 1), -1 },
        { "a zero byte ends the text", bytesOf (zeroInside, sizeof (zeroInside) - 1), 1 },
        { "text elements are dropped", bytesOf (withText, sizeof (withText) - 1), 2 },
        { "UTF-8 with a byte-order mark", bytesOf (utf8, sizeof (utf8) - 1), 1, false },
    };

    for (const auto& c : cases)
    {
        const auto chunk = framedBytes (c.bytes);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        std::vector<std::unique_ptr<juce::XmlElement>> parsed;
        parsed.push_back (ravek::xml::parseFile (file));
        if (c.asChunk)
            parsed.push_back (ravek::xml::parseBinaryChunk (chunk.getData(), (int) chunk.getSize()));

        for (const auto& xml : parsed)
        {
            if (c.children < 0)
            {
                EXPECT_EQ (xml, nullptr) << c.what;
                continue;
            }

            ASSERT_NE (xml, nullptr) << c.what;
            EXPECT_EQ (xml->getNumChildElements(), c.children) << c.what;

            for (auto* child : xml->getChildIterator())
            {
                EXPECT_FALSE (child->isTextElement()) << c.what;
                EXPECT_EQ (child->getNumChildElements(), 0) << c.what;
            }
        }
    }

    file.deleteFile();
}
