#include <gtest/gtest.h>

#include "processor/BoundedXml.h"
#include "processor/PresetFiles.h"
#include "processor/StateTestSupport.h"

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
