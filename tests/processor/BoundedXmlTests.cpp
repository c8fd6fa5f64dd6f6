/*
 * Checks which XML texts the two readers in ravek::xml, one for files and one for binary chunks,
 * accept and which they refuse by returning null. The helpers build texts of a chosen depth or tag
 * count and wrap text or raw bytes in the chunk framing, so that one document can go through both
 * readers. Some tests call the readers directly, one of them on a thread with a small stack.
 * Others go through state loading, preset names and the default for new instances, where a refused
 * document must leave the saved state unchanged.
 */
#include <gtest/gtest.h>

#include "processor/BoundedXml.h"
#include "processor/PresetFiles.h"
#include "processor/StateTestSupport.h"

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace
{
/** A document nested far deeper than JUCE's recursive parser survives on a thread's stack. */
juce::String deeplyNested (int levels)
{
    juce::String text;
    // Each level adds 7 characters, 3 to open and 4 to close, and the root's two tags take 48, so
    // 8 per level plus 64 covers the whole text.
    text.preallocateBytes ((size_t) levels * 8 + 64);
    // The attribute's value differs from the file name "Deep Preset" used further down, so a test
    // can tell a name read from the document from one taken from the file.
    text << "<PARAMETERS sarexPresetName=\"Deep\">";
    // The root is a level of its own: 3 levels asked for give a nesting of 4 and 2 * 3 + 2 = 8
    // tags.
    for (int i = 0; i < levels; ++i)
        text << "<a>";
    for (int i = 0; i < levels; ++i)
        text << "</a>";
    return text + "</PARAMETERS>";
}

/** The text in JUCE's binary chunk framing. */
juce::MemoryBlock chunkOf (const juce::String& text)
{
    juce::MemoryBlock chunk;
    // The byte count leaves out the terminating zero, so one is added to copy it along. For
    // "hello" the block holds 6 bytes, the header says 5 and the whole chunk is 8 + 6 = 14 bytes.
    const juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    // Both words are stored little-endian whatever the platform. The second is the length of the
    // text without its terminator.
    const juce::uint32 header[] = { juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356),
                                    juce::ByteOrder::swapIfBigEndian ((juce::uint32) bytes.getSize() - 1) };
    chunk.append (header, sizeof (header));
    chunk.append (bytes.getData(), bytes.getSize());
    return chunk;
}

/** A root holding that many empty children. */
juce::String flat (int children)
{
    juce::String text;
    text << "<PARAMETERS>";
    // An empty element is a single tag, so the text holds two more tags than children: 3 children
    // give 5 tags.
    for (int i = 0; i < children; ++i)
        text << "<a/>";
    return text + "</PARAMETERS>";
}

/** Whether the text parses, checked both as a file and as a chunk; they must agree. */
std::optional<bool> parsesAsFileAndChunk (const juce::String& text)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("bounded-xml.xml");
    // The empty result equals neither true nor false, so a file that could not be written fails
    // the caller's comparison whichever verdict it expects.
    if (! file.replaceWithText (text))
        return {};

    const auto asFile = ravek::xml::parseFile (file) != nullptr;
    file.deleteFile();
    const auto chunk = chunkOf (text);
    const auto asChunk = ravek::xml::parseBinaryChunk (chunk.getData(), (int) chunk.getSize()) != nullptr;
    // Disagreement between the two readers also gives the empty result, so a row cannot pass on
    // the strength of one reader alone.
    return asFile == asChunk ? std::optional<bool> (asFile) : std::nullopt;
}
} // namespace

// Each row holds a text and the verdict that both readers must give. Many refused texts have a
// close relative that parses, which ties the refusal to the one detail that differs.
TEST (BoundedXml, RefusesWhatJucesParserCannotReadSafelyAndParsesTheRest)
{
    struct Case
    {
        // Printed when the row fails, as the text itself may be far too long to show.
        const char* what;
        juce::String text;
        bool parses;
    };

    // Ends with 9991 elements open and not one closing tag. That is fewer tags than the 9998 of
    // the 4998 nested pairs below, but about twice the depth.
    juce::String unclosed ("<PARAMETERS>");
    for (int i = 0; i < 9990; ++i)
        unclosed << "<a>";

    // The limits are tested on both sides. flat (maxTags - 2) has exactly maxTags tags once the
    // root's two are added, and one child more goes over. deeplyNested (maxDepth - 1) reaches
    // exactly maxDepth because the root counts as a level. A change to how tags or levels are
    // counted shows up here first.
    const Case cases[] = {
        { "nested 100000 deep", deeplyNested (100000), false },
        { "a root with children up to the tag limit", flat (ravek::xml::maxTags - 2), true },
        { "a root with children just over the tag limit", flat (ravek::xml::maxTags - 1), false },
        { "nested to the depth limit", deeplyNested (ravek::xml::maxDepth - 1), true },
        { "nested one level deeper", deeplyNested (ravek::xml::maxDepth), false },
        // Within the tag limit, deep enough to exhaust JUCE's recursive parser on a small stack.
        { "4998 nested pairs", deeplyNested (4998), false },
        { "9990 unclosed tags", unclosed, false },
        { "a plain document", "<PARAMETERS><PARAM id=\"x\" value=\"1\"/></PARAMETERS>", true },
        { "not XML", "hello", false },
        // JUCE's parser takes these names, then asserts on them: they are not XML.
        { "a tag name beginning with a digit", "<PARAMETERS><1PARAM id=\"x\" value=\"1\"/></PARAMETERS>", false },
        { "an attribute name beginning with a dot", "<PARAMETERS .id=\"x\"/>", false },
        { "a root name beginning with a hyphen", "<-PARAMETERS/>", false },
        { "a quote outside an attribute value", "<S><A\"<1", false },
        { "a quote where an attribute's name belongs", "<PARAMETERS \"a\"=\"1\"/>", false },
        { "such names inside values, comments and closing tags", "<PARAMETERS a=\"1x .y -z\"><!-- <9x> --></PARAMETERS>", true },
        // Loading reads the first of a repeated attribute and saving keeps the last.
        { "a repeated attribute", "<PARAMETERS><PARAM id=\"band0_gain\" value=\"3.0\" value=\"18.0\"/></PARAMETERS>", false },
        { "a repeated attribute on the root", "<PARAMETERS presetName='a' x=\"1\" presetName=\"b\"/>", false },
        { "attribute names differing in case", "<PARAMETERS value=\"1\" Value=\"2\"/>", true },
        { "an attribute without a quoted value", "<PARAMETERS a=1/>", false },
        // A document type's entities expand into elements that nobody counted.
        { "a document type", "<!DOCTYPE P [<!ENTITY e \"<a><a/></a>\">]><PARAMETERS>&e;</PARAMETERS>", false },
        { "a text entity JUCE would parse as elements", "<PARAMETERS>&<a><a/></a>;</PARAMETERS>", false },
        { "an unknown entity in a value", "<PARAMETERS a=\"&bogus;\"/>", false },
        { "a character reference to 0", "<PARAMETERS a=\"&#0;\"/>", false },
        { "a character reference past Unicode", "<PARAMETERS a=\"&#x110000;\"/>", false },
        { "an unterminated comment", "<PARAMETERS><!-- x </PARAMETERS>", false },
        // JUCE's parser never gets past an instruction followed by text; we write none inside an element.
        { "a processing instruction followed by text", "<a><?p?>b</a>", false },
        { "a processing instruction before a child", "<PARAMETERS><?p?><PARAM id=\"x\"/></PARAMETERS>", false },
        { "a processing instruction after a comment", "<PARAMETERS><!-- c --><?p?>b</PARAMETERS>", false },
        { "an XML declaration inside an element", "<PARAMETERS>\n<?xml version=\"1.0\"?></PARAMETERS>", false },
        // ValueTree::fromXml decodes these into a second property of the same name, sized as it says.
        { "a base64 attribute beside its plain name", "<PARAMETERS><PARAM id=\"band1_freq\" base64:value=\"3.....\" value=\"3000\"/></PARAMETERS>", false },
        { "a base64 attribute with a negative size", "<SAREXEQ base64:x=\"-1.A\"/>", false },
        { "a base64 attribute with a size of 2 GB", "<PARAMETERS base64:x=\"2000000000.A\"/>", false },
        { "a name JUCE does not decode", "<PARAMETERS Base64:x=\"-1.A\" a=\"base64:x\"/>", true },
        { "the entities and markup JUCE writes",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- saved -->\r\n<PARAMETERS a=\"&quot;&amp;&lt;&gt;&apos;&#13;&#10;&#x41;&AMP;\"\r\n"
          "    b='x'><PARAM id=\"x\"/><![CDATA[ <1> ]]><!-- c --></PARAMETERS>trailing <1 text",
          true },
        { "instructions and comments before the root", "<?xml version=\"1.0\"?><!-- a --><?pi x?>\n<PARAMETERS/>", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parsesAsFileAndChunk (c.text), std::optional<bool> (c.parses)) << c.what;
}

TEST (BoundedXml, NestingWithinTheTagLimitIsRefusedBeforeItCanExhaustTheStack)
{
    // JUCE's parser recurses per level: on this stack 4998 levels crash it long before the tag limit.
    struct SmallStack : juce::Thread
    {
        // The second argument is the stack size in bytes, 512 KB. A larger stack would let deep
        // recursion go unnoticed.
        SmallStack() : juce::Thread ("small stack", 512 * 1024) {}

        void run() override
        {
            // The text is built with loops, not recursion, so preparing it costs this small stack
            // very little.
            const auto chunk = chunkOf (deeplyNested (4998));
            // A stack overflow in this call would bring down the whole test process instead of
            // failing one expectation.
            refused = ravek::xml::parseBinaryChunk (chunk.getData(), (int) chunk.getSize()) == nullptr;
        }

        // Starts as false, so a run that never reaches its result cannot pass as a refusal. Atomic
        // because one thread writes it and another reads it.
        std::atomic<bool> refused { false };
    } thread;

    ASSERT_TRUE (thread.startThread());
    // Waits up to 60 seconds. The flag is read only after the thread has ended, when run() has
    // stored its result.
    ASSERT_TRUE (thread.waitForThreadToExit (60000));
    EXPECT_TRUE (thread.refused);
}

TEST (BoundedXml, DeeplyNestedStateAndPresetFilesAreRefusedWithoutHarm)
{
    auto processor = statetest::makeProcessor();
    // Moves one parameter away from its default of 0, so that a load which reset the state would
    // show up as a difference.
    statetest::setPlain (*processor, "band2_gain", 5.0f);
    const auto before = statetest::saveChunk (*processor);

    const auto deep = deeplyNested (100000);
    juce::MemoryBlock chunk;
    // The same framing as chunkOf, written out here: the length without the terminator in the
    // header, then the text with it.
    const juce::uint32 header[] = { juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356),
                                    juce::ByteOrder::swapIfBigEndian ((juce::uint32) deep.getNumBytesAsUTF8()) };
    chunk.append (header, sizeof (header));
    chunk.append (deep.toRawUTF8(), deep.getNumBytesAsUTF8() + 1);

    statetest::loadChunk (*processor, chunk);
    // Compares the complete saved state and not just band2_gain, so a partly applied document
    // would be noticed too.
    EXPECT_EQ (statetest::saveChunk (*processor), before);

    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Deep Preset.srx");
    ASSERT_TRUE (file.replaceWithText (deep));
    // The name is the file's own without its extension, not the "Deep" in the root's attribute,
    // which shows that nothing was taken from the refused document.
    EXPECT_EQ (ravek::presets::readPresetName (file), "Deep Preset");
    file.deleteFile();
}

namespace
{
// Frames raw bytes where chunkOf takes a string. The bytes may be invalid UTF-8 or hold a zero in
// the middle, and a juce::String could not carry them unchanged. The header counts the bytes
// passed in and leaves out the single byte appended after them.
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
        // Counts the root's direct children after parsing, where a text element left in place
        // would count as one.
        int children;  // -1: refused
        bool asChunk = true; // a byte-order mark belongs to files only
    };

    // The size is passed in because a length taken from the text itself would stop at a zero byte.
    // Callers give sizeof - 1, which drops only the literal's own terminator.
    const auto bytesOf = [] (const char* text, size_t size) { return juce::MemoryBlock (text, size); };
    // A hex escape swallows each hex digit that follows it, so the character after the escape has
    // to be something else, here a quote.
    const char invalid[] = "<PARAMETERS a=\"\xff\"/>";
    // The first byte announces a sequence of four, but the closing quote comes after two.
    const char cutCharacter[] = "<PARAMETERS a=\"\xf0\x9f\"/>";
    // The tag after the zero would be refused for its leading digit, so a successful parse with
    // one child shows that reading stopped at the zero.
    const char zeroInside[] = "<PARAMETERS><PARAM/></PARAMETERS>\0<1bad/>";
    // Loose text stands before the first child, between the two and inside the second, to cover
    // the root as well as a nested element.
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
        // One result for a file, and a second from the chunk unless the row opts out. Both must
        // meet the same expectations.
        parsed.push_back (ravek::xml::parseFile (file));
        if (c.asChunk)
            parsed.push_back (ravek::xml::parseBinaryChunk (chunk.getData(), (int) chunk.getSize()));

        for (const auto& xml : parsed)
        {
            if (c.children < 0)
            {
                EXPECT_EQ (xml, nullptr) << c.what;
                // A refused document has no element to look into, so the checks below are skipped.
                continue;
            }

            ASSERT_NE (xml, nullptr) << c.what;
            EXPECT_EQ (xml->getNumChildElements(), c.children) << c.what;

            for (auto* child : xml->getChildIterator())
            {
                EXPECT_FALSE (child->isTextElement()) << c.what;
                // The second PARAM of the text row contains "more", which would count as one child
                // here if it had been kept.
                EXPECT_EQ (child->getNumChildElements(), 0) << c.what;
            }
        }
    }

    file.deleteFile();
}

TEST (BoundedXml, EveryReaderRefusesAnInstructionBeforeTextAndBinaryAttributes)
{
    // Before the check refused them, the first hung every reader, the second loaded one frequency and
    // saved another, and the third aborted on the size it claims.
    const auto documents = [] (const juce::String& root)
    {
        // The same parameter appears once inside a nested PARAMETERS element and once directly
        // under the root, so the check does not depend on where a reader looks for it.
        return std::vector<juce::String> {
            "<" + root + "><?p?>b</" + root + ">",
            "<" + root + "><PARAMETERS><PARAM id=\"band1_freq\" base64:value=\"3.....\" value=\"3000\"/></PARAMETERS></" + root + ">",
            "<" + root + "><PARAM id=\"band1_freq\" base64:value=\"3.....\" value=\"3000\"/></" + root + ">",
            "<" + root + " base64:x=\"-1.A\"/>",
        };
    };

    auto processor = statetest::makeProcessor();
    statetest::setPlain (*processor, "band2_gain", 5.0f);
    const auto before = statetest::saveChunk (*processor);

    // Two roots with four documents each make eight chunks, and each must leave the state as it
    // was.
    for (const auto* root : { "SAREXEQ", "PARAMETERS" })
    {
        for (const auto& text : documents (root))
        {
            statetest::loadChunk (*processor, chunkOf (text));
            EXPECT_EQ (statetest::saveChunk (*processor), before) << "state chunk " << text;
            // Restores the known state, so a document that did change something cannot make the
            // following ones fail as well.
            statetest::loadChunk (*processor, before);
        }
    }

    ASSERT_TRUE (ravek::presets::ensurePresetFolder());
    const auto folder = ravek::presets::getUserPresetFolder();
    const auto preset = folder.getChildFile ("Instruction.srx");
    const auto userDefault = folder.getChildFile (ravek::presets::userDefaultFileName);

    for (const auto& text : documents ("PARAMETERS"))
    {
        ASSERT_TRUE (preset.replaceWithText (text));
        // The fallback is the file name without its extension. The direct parse in the next check
        // confirms that the document itself was refused.
        EXPECT_EQ (ravek::presets::readPresetName (preset), "Instruction") << text;
        EXPECT_EQ (ravek::xml::parseFile (preset), nullptr) << "preset file " << text;

        ASSERT_TRUE (userDefault.replaceWithText (text));
        // An invalid tree is the answer when the file supplies no usable default.
        EXPECT_FALSE (RavekAudioProcessor::readUserDefaultState (juce::AudioProcessor::wrapperType_VST3).isValid())
            << "default for new instances " << text;
    }

    // The bypass switch as a default: it started the instance unbypassed and its saved state reloaded bypassed.
    ASSERT_TRUE (userDefault.replaceWithText ("<PARAMETERS><PARAM id=\"bypass\" base64:value=\"3.....\" value=\"1\"/></PARAMETERS>"));
    EXPECT_FALSE (RavekAudioProcessor::readUserDefaultState (juce::AudioProcessor::wrapperType_VST3).isValid());
    // The counterpart of the document above, differing only in the base64 attribute. Its success
    // proves that the refusal came from that attribute and not from the file's name, place or
    // layout.
    ASSERT_TRUE (userDefault.replaceWithText ("<PARAMETERS><PARAM id=\"bypass\" value=\"1\"/></PARAMETERS>"));
    EXPECT_TRUE (RavekAudioProcessor::readUserDefaultState (juce::AudioProcessor::wrapperType_VST3).isValid()) << "the same without it";

    // Both the preset and the default lie in this folder, so one recursive delete removes them.
    folder.deleteRecursively();
}
