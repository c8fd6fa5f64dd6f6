/*
 * Exercises the binary chunk in which the processor saves and restores its whole state, together
 * with the A/B slots that travel in it. A chunk is a magic number, a little-endian length, one
 * line of XML and a closing zero; the root holds the live parameter tree followed by one tree for
 * each slot. Most tests save a chunk from one processor, edit its XML, frame it again and load it
 * into a second processor that was first set to differ, so a matching value can only come from the
 * chunk. An older form, whose root is the parameter tree itself, is loaded too. Later tests call
 * the helpers for completion, migration and value repair directly.
 */
#include <gtest/gtest.h>

#include "processor/ParameterMigration.h"
#include "processor/StateTestSupport.h"

#include <cmath>

using namespace statetest;

namespace
{
const juce::Identifier controllerType { "Controller" };

// Writes a version next to the device, as a controller child is judged by it: further down, a
// child of version 2 is passed over as not valid. An existing child is replaced so that one
// remains.
void setController (RavekAudioProcessor& p, const juce::String& device)
{
    auto existing = p.apvts.state.getChildWithName (controllerType);
    if (existing.isValid())
        p.apvts.state.removeChild (existing, nullptr);

    juce::ValueTree controller (controllerType);
    controller.setProperty ("version", 1, nullptr);
    controller.setProperty ("device", device, nullptr);
    p.apvts.state.appendChild (controller, nullptr);
}

// Gives an empty string when the tree has no controller child, because JUCE answers lookups on an
// invalid tree with a void value.
juce::String controllerDevice (const juce::ValueTree& tree)
{
    return tree.getChildWithName (controllerType).getProperty ("device").toString();
}

// Returns the stored value unconverted. It can be text or a number depending on how the tree was
// made, so callers cast it, or check its type where that matters.
juce::var paramValue (const juce::ValueTree& tree, const juce::String& id)
{
    return findParam (tree, id).getProperty ("value");
}

/** A valid chunk's XML from a fresh processor after edit() ran on it. */
template <typename Edit>
std::unique_ptr<juce::XmlElement> makeChunkXml (Edit&& edit)
{
    // The processor lives only for this call. The returned XML is parsed from the saved bytes and
    // does not depend on it.
    auto source = makeProcessor();
    edit (*source);
    return chunkXml (saveChunk (*source));
}

std::unique_ptr<juce::XmlElement> makeChunkXml()
{
    return makeChunkXml ([] (RavekAudioProcessor&) {});
}

// Compares the end of the id, so "_dynSource" removes that parameter from all bands in one pass.
void removeChildrenWithId (juce::XmlElement& parameters, const juce::String& suffix)
{
    for (auto* child = parameters.getFirstChildElement(); child != nullptr;)
    {
        // The next sibling is read first, because removing the child also deletes it and its link
        // to the rest of the list.
        auto* next = child->getNextElement();
        if (child->getStringAttribute ("id").endsWith (suffix))
            parameters.removeChildElement (child, true);
        child = next;
    }
}

// The element still belongs to its parent. Tests use the pointer to change a value in place or to
// have the parent delete the element.
juce::XmlElement* paramElement (juce::XmlElement& parameters, const juce::String& id)
{
    return parameters.getChildByAttribute ("id", id);
}
} // namespace

TEST (StateChunk, FramingAndRootLayout)
{
    struct Case
    {
        bool slotALive;
        bool legacyTiming;
        const char* rootStart;
    };

    // The older timing is expressed by leaving "dynTiming" out and not by writing 0, as the second
    // row shows. The slot flag is written in both states.
    const Case cases[] = {
        { true, false, "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <SAREXEQ sarexVersion=\"3\" slotIsA=\"1\" dynTiming=\"1\">" },
        { false, true, "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <SAREXEQ sarexVersion=\"3\" slotIsA=\"0\">" },
    };

    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        p->slotIsA = c.slotALive;
        p->legacyDynTiming = c.legacyTiming;

        const auto chunk = saveChunk (*p);
        const auto* bytes = static_cast<const char*> (chunk.getData());
        // Nine bytes are the frame alone: four of magic, four of length and the closing zero. The
        // fixed offsets read below need at least that much.
        ASSERT_GT (chunk.getSize(), 9u);

        EXPECT_EQ (0, std::memcmp (bytes, "VC2!", 4));
        // The same four bytes as a little-endian number, which is the magic number JUCE's own
        // XML-to-binary helper writes.
        EXPECT_EQ (0x21324356u, juce::ByteOrder::littleEndianInt (bytes));
        const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
        // The length covers the text alone, without the 8-byte header and the final zero.
        EXPECT_EQ ((size_t) length, chunk.getSize() - 9);
        EXPECT_EQ (0, bytes[chunk.getSize() - 1]);

        const auto text = juce::String::fromUTF8 (bytes + 8, (int) length);
        EXPECT_TRUE (text.startsWith (c.rootStart)) << text.substring (0, 120);
        // Preset files use line breaks, but here the whole document is a single line, with a space
        // after the declaration.
        EXPECT_FALSE (text.containsAnyOf ("\r\n"));

        const auto xml = juce::parseXML (text);
        ASSERT_NE (xml, nullptr);
        ASSERT_EQ (3, xml->getNumChildElements());
        EXPECT_EQ (juce::String ("PARAMETERS"), xml->getChildElement (0)->getTagName());
        EXPECT_EQ (juce::String ("SLOT_A"), xml->getChildElement (1)->getTagName());
        EXPECT_EQ (juce::String ("SLOT_B"), xml->getChildElement (2)->getTagName());
        EXPECT_EQ (ravek::params::numParameters, xml->getChildElement (0)->getNumChildElements());

        for (int i = 1; i <= 2; ++i)
        {
            const auto* slot = xml->getChildElement (i);
            // A slot element is a bare wrapper. Its settings, attributes included, belong to the
            // tree inside it.
            EXPECT_EQ (0, slot->getNumAttributes());
            ASSERT_EQ (1, slot->getNumChildElements());
            EXPECT_EQ (juce::String ("PARAMETERS"), slot->getChildElement (0)->getTagName());
        }
    }
}

TEST (StateChunk, RoundTripRestoresLiveTreeSlotsAndFlags)
{
    struct Case
    {
        bool slotALive;
        bool legacyTiming;
    };

    for (const auto& c : { Case { true, false }, Case { false, true }, Case { false, false } })
    {
        auto source = makeProcessor();
        // Each storeSlot captures the live state of that moment, so the order matters: slot A gets
        // 4.5 dB, slot B gets -6 dB, and the live tree ends at 2.25 dB. Mixing up any two of them
        // on loading gives a wrong number.
        setPlain (*source, "band0_gain", 4.5f);
        source->storeSlot (0);
        setPlain (*source, "band0_gain", -6.0f);
        setPlain (*source, "band2_freq", 700.0f);
        source->storeSlot (1);
        setPlain (*source, "band0_gain", 2.25f);
        setPlain (*source, "band4_dynSource", 1.0f);
        source->setStateProperty ("uiWidth", 900);
        setController (*source, "dev-1");
        source->slotIsA = c.slotALive;
        source->legacyDynTiming = c.legacyTiming;

        const auto chunk = saveChunk (*source);

        auto target = makeProcessor();
        // band5_q is changed on the target only. The chunk lists every parameter, so loading has
        // to bring it back to 0.707 and drop this undo step.
        makeUndoableEdit (*target, "band5_q", 3.0f);
        ASSERT_TRUE (target->undoManager.canUndo());
        // Both flags start out opposite to the expected result, so a load that ignored them would
        // fail.
        target->slotIsA = ! c.slotALive;
        target->legacyDynTiming = ! c.legacyTiming;
        const auto notices = target->midiLearn.getStateReplacedCount();

        loadChunk (*target, chunk);

        EXPECT_EQ (2.25f, rawValue (*target, "band0_gain"));
        EXPECT_FLOAT_EQ (rawValue (*source, "band2_freq"), rawValue (*target, "band2_freq"));
        EXPECT_EQ (1.0f, rawValue (*target, "band4_dynSource"));
        EXPECT_NEAR (0.707f, rawValue (*target, "band5_q"), 1.0e-6f);
        EXPECT_EQ (juce::var (900), target->getStateProperty ("uiWidth", {}));
        EXPECT_EQ (juce::String ("dev-1"), controllerDevice (target->apvts.state));
        EXPECT_EQ (4.5, (double) paramValue (target->slotA, "band0_gain"));
        EXPECT_EQ (-6.0, (double) paramValue (target->slotB, "band0_gain"));
        EXPECT_EQ (c.slotALive, target->isSlotALive());
        EXPECT_EQ (c.legacyTiming, target->legacyDynTiming.load());
        // The chunk carries three trees, yet loading it counts as one replacement of the live
        // state.
        EXPECT_EQ (notices + 1, target->midiLearn.getStateReplacedCount());

        EXPECT_FALSE (target->undoManager.canUndo());
        EXPECT_FALSE (target->undoManager.canRedo());
        EXPECT_EQ (0, target->undoGuard.flags);

        EXPECT_EQ (toXmlText (source->apvts.copyState()), toXmlText (target->apvts.copyState()));
        EXPECT_EQ (toXmlText (source->slotA), toXmlText (target->slotA));
        EXPECT_EQ (toXmlText (source->slotB), toXmlText (target->slotB));
        // Comparing bytes also covers the order of children and attributes and the way numbers are
        // written, which a comparison of values would miss.
        EXPECT_TRUE (saveChunk (*target) == chunk) << "a loaded chunk saves back byte for byte";
    }
}

TEST (StateChunk, MalformedChunksAreIgnoredWhole)
{
    const auto valid = saveChunk (*makeProcessor());
    const auto validSize = (int) valid.getSize();

    // Copies the valid chunk and overwrites only bytes 4 to 7, lowest byte first. A length of 300
    // is stored as 44, 1, 0, 0.
    const auto withLength = [&valid] (uint32_t length)
    {
        auto block = valid;
        auto* bytes = static_cast<uint8_t*> (block.getData());
        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = (uint8_t) (length >> (8 * i));
        return block;
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock chunk;
    };

    auto wrongMagic = valid;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    // The header still announces the full length here, so the length field points beyond the data
    // that is present.
    juce::MemoryBlock truncatedData (valid.getData(), (size_t) validSize / 2);

    // Cut right after the lead byte of a four-byte character, with no terminating zero.
    auto cutInCharacter = frameText ("<SAREXEQ><PARAMETERS/></SAREXEQ>");
    cutInCharacter.setSize (cutInCharacter.getSize() - 12);
    // This lead byte promises three more bytes. A decoder that went by it without checking the end
    // would read outside the block.
    static_cast<uint8_t*> (cutInCharacter.getData())[cutInCharacter.getSize() - 1] = 0xf0;
    // The opposite of the cut above: all the data is present, but the announced length ends in the
    // middle of the XML.
    auto truncatedLength = withLength ((uint32_t) (validSize - 9) / 2);

    // The rows go from the frame inward: header and length, then text that is not usable XML or
    // has another root, then roots that carry no setting. The rows that name band0_gain use values
    // other than the target's, so a partial load would change the saved chunk.
    const Case cases[] = {
        { "empty", juce::MemoryBlock() },
        { "exactly the 8-byte header", juce::MemoryBlock (valid.getData(), 8) },
        { "length field 0", withLength (0) },
        { "length field with its top bit set", withLength (0x80000000u | (uint32_t) (validSize - 9)) },
        { "wrong magic", wrongMagic },
        { "not XML", frameText ("this is not XML at all") },
        { "another root", frameText ("<OTHER><PARAMETERS><PARAM id=\"band0_gain\" value=\"9\"/></PARAMETERS></OTHER>") },
        { "older form with a lower-case tag", frameText ("<parameters><PARAM id=\"band0_gain\" value=\"9\"/></parameters>") },
        { "XML cut in half", truncatedData },
        { "length field cut in half", truncatedLength },
        { "cut inside a character", cutInCharacter },
        // No setting at all: neither a live tree nor a slot with one.
        { "a current-form root with nothing in it", frameText ("<SAREXEQ/>") },
        { "a current-form root with only unknown children", frameText ("<SAREXEQ slotIsA=\"1\" dynTiming=\"1\"><junk/></SAREXEQ>") },
        { "slots without their trees", frameText ("<SAREXEQ slotIsA=\"1\" dynTiming=\"1\"><SLOT_A/><SLOT_B><X/></SLOT_B></SAREXEQ>") },
        // Loading would read 3 dB and the next save write 18.
        { "a repeated attribute", frameText ("<SAREXEQ><PARAMETERS><PARAM id=\"band0_gain\" value=\"3.0\" value=\"18.0\"/></PARAMETERS></SAREXEQ>") },
        { "nested past the depth limit", frameText ("<SAREXEQ><PARAMETERS>" + juce::String::repeatedString ("<a>", 100)
                                                    + juce::String::repeatedString ("</a>", 100) + "</PARAMETERS></SAREXEQ>") },
    };

    // Everything a load could overwrite is given a value of its own first: the gain, the live
    // slot, the timing, the applied-default flag and an undo step. The slot is stored before it is
    // recalled, so the recall brings back the same 3 dB and only flips the flag.
    auto target = makeProcessor();
    setPlain (*target, "band0_gain", 3.0f);
    target->storeSlot (1);
    target->recallSlot (1);
    target->legacyDynTiming = true;
    target->userDefaultApplied = true;
    makeUndoableEdit (*target, "band1_gain", -2.0f);
    ASSERT_TRUE (target->undoManager.canUndo());

    // Taken after the last edit, and one target goes through all the cases. A chunk that got
    // through would therefore also disturb the rows after it.
    const auto before = saveChunk (*target);
    const auto notices = target->midiLearn.getStateReplacedCount();

    for (const auto& c : cases)
    {
        target->setStateInformation (c.chunk.getData(), (int) c.chunk.getSize());

        EXPECT_TRUE (saveChunk (*target) == before) << c.what;
        EXPECT_TRUE (target->undoManager.canUndo()) << c.what;
        EXPECT_TRUE (target->userDefaultApplied) << c.what;
        EXPECT_EQ (notices, target->midiLearn.getStateReplacedCount()) << c.what;
    }

    // A null pointer must be refused whatever size comes with it.
    target->setStateInformation (nullptr, 100);
    EXPECT_TRUE (saveChunk (*target) == before) << "null data";
}

TEST (StateChunk, OlderFormLoadsMigratedIntoBothSlotsWithOlderTiming)
{
    auto older = makeProcessor();
    setPlain (*older, "band0_gain", 4.0f);
    auto xml = older->apvts.copyState().createXml();
    // Removing these children turns a current tree into one with the older parameter set.
    removeChildrenWithId (*xml, "_dynSource");
    // The count, 320, is written out and not derived from numParameters. A parameter added to the
    // current set would fail here, which asks whoever adds it to decide how older states are to
    // treat it.
    ASSERT_EQ (24 * 13 + 8, xml->getNumChildElements());

    auto target = makeProcessor();
    // Two sources are switched on in the target, because an older state means 0 for all of them
    // and must not leave the live values standing.
    setPlain (*target, "band3_dynSource", 1.0f);
    setPlain (*target, "band7_dynSource", 1.0f);
    target->slotIsA = false;
    makeUndoableEdit (*target, "band1_gain", 1.0f);
    const auto notices = target->midiLearn.getStateReplacedCount();

    // The root of this chunk is the parameter tree itself, with no slots and no flags around it.
    loadChunk (*target, frame (*xml));

    for (int band = 0; band < ravek::numBands; ++band)
        EXPECT_EQ (0.0f, rawValue (*target, ravek::params::makeBandParamID (band, "dynSource"))) << band;

    EXPECT_EQ (4.0f, rawValue (*target, "band0_gain"));
    EXPECT_EQ (0.0f, rawValue (*target, "band1_gain"));
    const auto live = toXmlText (target->apvts.copyState());
    // The older form knows no slots, so both receive the loaded setting, and slot A becomes live
    // although the target stood on B.
    EXPECT_EQ (live, toXmlText (target->slotA));
    EXPECT_EQ (live, toXmlText (target->slotB));
    EXPECT_TRUE (target->isSlotALive());
    EXPECT_TRUE (target->legacyDynTiming.load());
    EXPECT_FALSE (target->undoManager.canUndo());
    EXPECT_EQ (0, target->undoGuard.flags);
    EXPECT_EQ (notices + 1, target->midiLearn.getStateReplacedCount());

    const auto saved = chunkXml (saveChunk (*target));
    ASSERT_NE (saved, nullptr);
    // Saving in the current form still leaves the attribute out, so the older timing outlasts the
    // next save and load.
    EXPECT_FALSE (saved->hasAttribute ("dynTiming"));
}

TEST (StateChunk, DynTimingAttributeSelectsTiming)
{
    struct Case
    {
        const char* what;
        const char* value; // nullptr: attribute absent
        bool legacy;
    };

    // The attribute is read as a whole number and any value but 0 selects the current timing. Text
    // without a number reads as 0 and gives the same result as no attribute.
    const Case cases[] = {
        { "absent", nullptr, true },
        { "0", "0", true },
        { "1", "1", false },
        { "2", "2", false },
        { "not a number", "fast", true },
    };

    for (const auto& c : cases)
    {
        auto xml = makeChunkXml();
        if (c.value == nullptr)
            xml->removeAttribute ("dynTiming");
        else
            xml->setAttribute ("dynTiming", c.value);

        auto target = makeProcessor();
        // Set to the opposite of the expected result, so the flag has to be written in every case,
        // the absent attribute included.
        target->legacyDynTiming = ! c.legacy;
        loadChunk (*target, frame (*xml));

        EXPECT_EQ (c.legacy, target->legacyDynTiming.load()) << c.what;
    }
}

TEST (StateChunk, SlotFlagComesFromTheChunkAndLiveTreeFromItsFirstChild)
{
    struct Case
    {
        const char* what;
        const char* slotIsA; // nullptr: attribute absent
        bool liveBefore;
        bool liveAfter;
    };

    const Case cases[] = {
        { "slot B", "0", true, false },
        { "slot A", "1", false, true },
        { "absent keeps the flag", nullptr, false, false },
        { "absent keeps the flag (A)", nullptr, true, true },
    };

    // The live tree holds 1 dB and slot B holds 5 dB, so it shows which of the two a load takes as
    // the live setting.
    auto xml = makeChunkXml ([] (RavekAudioProcessor& p)
                             {
                                 setPlain (p, "band0_gain", 5.0f);
                                 p.storeSlot (1);
                                 setPlain (p, "band0_gain", 1.0f);
                             });

    for (const auto& c : cases)
    {
        // Each case edits its own copy, as a removed attribute would otherwise still be absent in
        // the next case.
        auto edited = std::make_unique<juce::XmlElement> (*xml);
        if (c.slotIsA == nullptr)
            edited->removeAttribute ("slotIsA");
        else
            edited->setAttribute ("slotIsA", c.slotIsA);

        auto target = makeProcessor();
        target->slotIsA = c.liveBefore;
        loadChunk (*target, frame (*edited));

        EXPECT_EQ (c.liveAfter, target->isSlotALive()) << c.what;
        // Stays 1 even when the flag names slot B. The flag says which slot is active but does not
        // make the load fetch that slot's tree.
        EXPECT_EQ (1.0f, rawValue (*target, "band0_gain")) << c.what;
        EXPECT_EQ (5.0, (double) paramValue (target->slotB, "band0_gain")) << c.what;
    }
}

TEST (StateChunk, RootTagMatchesWithoutCase)
{
    auto xml = makeChunkXml ([] (RavekAudioProcessor& p) { setPlain (p, "band0_gain", 7.0f); });
    // Only the outer tag may differ in case. A lower-case "parameters" root is among the chunks
    // refused whole above.
    xml->setTagName ("sarexeq");

    auto target = makeProcessor();
    target->legacyDynTiming = true;
    loadChunk (*target, frame (*xml));

    EXPECT_EQ (7.0f, rawValue (*target, "band0_gain"));
    // The timing tells the two forms apart: read as the older form, the chunk would have left the
    // older timing on.
    EXPECT_FALSE (target->legacyDynTiming.load());
}

TEST (StateChunk, MissingPartsFallBackToTheLiveTree)
{
    // No "SLOT_A" at all, and a "SLOT_B" without its tree: both become copies of the loaded live tree.
    auto xml = makeChunkXml ([] (RavekAudioProcessor& p)
                             {
                                 setPlain (p, "band0_gain", 5.0f);
                                 p.storeSlot (0);
                                 p.storeSlot (1);
                                 setPlain (p, "band0_gain", 2.0f);
                             });
    // Deletes slot A's element outright, while the next line keeps slot B's and empties it. Both
    // slots held 5 dB, so the 2 dB expected below can only come from the live tree.
    xml->removeChildElement (xml->getChildByName ("SLOT_A"), true);
    xml->getChildByName ("SLOT_B")->deleteAllChildElements();

    auto target = makeProcessor();
    loadChunk (*target, frame (*xml));

    const auto live = toXmlText (target->apvts.copyState());
    EXPECT_EQ (2.0f, rawValue (*target, "band0_gain"));
    EXPECT_EQ (live, toXmlText (target->slotA));
    EXPECT_EQ (live, toXmlText (target->slotB));
}

TEST (StateChunk, ChunkWithoutLiveTreeKeepsItUnlessADefaultWasApplied)
{
    auto xml = makeChunkXml ([] (RavekAudioProcessor& p)
                             {
                                 setPlain (p, "band0_gain", 5.0f);
                                 p.storeSlot (0);
                                 p.storeSlot (1);
                             });
    xml->setAttribute ("slotIsA", "0");
    // getChildByName looks at direct children only, so this removes the live tree and leaves the
    // trees inside the two slots alone.
    xml->removeChildElement (xml->getChildByName ("PARAMETERS"), true);

    for (const bool defaultApplied : { false, true })
    {
        auto target = makeProcessor();
        setPlain (*target, "band0_gain", -3.0f);
        target->setStateProperty ("uiWidth", 800);
        target->userDefaultApplied = defaultApplied;
        const auto notices = target->midiLearn.getStateReplacedCount();

        loadChunk (*target, frame (*xml));

        // The live gain stays in both runs, while the slots and the slot flag are taken from the
        // chunk.
        EXPECT_EQ (-3.0f, rawValue (*target, "band0_gain"));
        EXPECT_EQ (5.0, (double) paramValue (target->slotA, "band0_gain"));
        EXPECT_EQ (5.0, (double) paramValue (target->slotB, "band0_gain"));
        EXPECT_FALSE (target->isSlotALive());
        // Loading uses the flag up, whether or not the chunk had a live tree. A later load is then
        // not treated as the first one after a default.
        EXPECT_FALSE (target->userDefaultApplied);
        EXPECT_EQ (0, target->undoGuard.flags);

        // With a default applied, the live tree is rebuilt listing every parameter.
        EXPECT_EQ (! defaultApplied, target->apvts.state.hasProperty ("uiWidth")) << defaultApplied;
        EXPECT_EQ (juce::var (3), target->getStateProperty ("sarexVersion", {}));
        EXPECT_EQ (ravek::params::numParameters, target->apvts.state.getNumChildren());
        // Without an applied default the live tree is not replaced, so no notice is counted.
        // Rebuilding it counts as one.
        EXPECT_EQ (notices + (defaultApplied ? 1 : 0), target->midiLearn.getStateReplacedCount());
    }
}

TEST (StateChunk, AppliedDefaultFillsParametersTheChunkLacksOnce)
{
    auto xml = makeChunkXml ([] (RavekAudioProcessor& p) { setPlain (p, "band0_gain", 4.0f); });
    auto* live = xml->getChildByName ("PARAMETERS");
    // The two parameters are taken out of the live tree only. The target holds its own values for
    // them, 3.3 and -1.5, as an applied default would.
    live->removeChildElement (paramElement (*live, "band5_gain"), true);
    live->removeChildElement (paramElement (*live, "output"), true);

    auto target = makeProcessor();
    setPlain (*target, "band5_gain", 3.3f);
    setPlain (*target, "output", -1.5f);
    target->userDefaultApplied = true;

    loadChunk (*target, frame (*xml));

    EXPECT_FALSE (target->userDefaultApplied);
    EXPECT_EQ (4.0f, rawValue (*target, "band0_gain"));
    // Looks at the tree and not just at the parameter, because the filled-in value has to be
    // listed there to be part of the next save.
    EXPECT_NEAR (3.3, (double) paramValue (target->apvts.state, "band5_gain"), 1.0e-6);
    EXPECT_NEAR (-1.5, (double) paramValue (target->apvts.state, "output"), 1.0e-6);
    EXPECT_NEAR (3.3f, rawValue (*target, "band5_gain"), 1.0e-6f);
}

TEST (StateChunk, CompleteMissingParamsAppendsSnappedValuesInIdOrder)
{
    auto p = makeProcessor();

    // A normalised position between two 0.01 dB steps: the written value is the legal step.
    auto* gain = p->apvts.getParameter ("band10_gain");
    // The offset is added to the normalised position, which bypasses the snapping that a value set
    // in plain units would get.
    gain->setValueNotifyingHost (gain->convertTo0to1 (1.23f) + 0.00004f);
    // Guards the setup: if the value had landed on the step after all, the snapping check below
    // would prove nothing.
    ASSERT_NE (1.23f, gain->convertFrom0to1 (gain->getValue()));
    EXPECT_FLOAT_EQ (1.23f, RavekAudioProcessor::getSnappedParameterValue (*gain));

    // These two values are legal steps already, so only the third one shows the snapping.
    setPlain (*p, "band2_gain", -4.0f);
    setPlain (*p, "output", 6.0f);

    auto tree = p->apvts.copyState();
    for (const auto* id : { "output", "band2_gain", "band10_gain" })
        tree.removeChild (findParam (tree, id), nullptr);

    const auto completed = p->completeMissingParams (tree);
    ASSERT_EQ (ravek::params::numParameters, completed.getNumChildren());
    EXPECT_EQ (ravek::params::numParameters - 3, tree.getNumChildren()) << "the input is not modified";

    const auto n = completed.getNumChildren();
    // In byte order "band10_gain" precedes "band2_gain", because "1" sorts before "2". An order by
    // band number would swap the two.
    const juce::String expectedOrder[] = { "band10_gain", "band2_gain", "output" }; // byte order
    const double expectedValues[] = { 1.23, -4.0, 6.0 };
    for (int i = 0; i < 3; ++i)
    {
        // The added children come after all existing ones, so the last three positions are the
        // ones to read.
        const auto child = completed.getChild (n - 3 + i);
        EXPECT_EQ (juce::String ("PARAM"), child.getType().toString());
        EXPECT_EQ (expectedOrder[i], child.getProperty ("id").toString());
        EXPECT_NEAR (expectedValues[i], (double) child.getProperty ("value"), 1.0e-6);
    }

    const auto full = p->apvts.copyState();
    // Comparing two ValueTrees with == asks whether they share the same data and not whether they
    // look alike. This therefore shows that no copy is made when nothing needs adding.
    EXPECT_TRUE (p->completeMissingParams (full) == full) << "a complete tree comes back as it is";

    const juce::ValueTree other ("OTHER");
    // A tree of another type is handed back untouched, without any parameters added.
    EXPECT_TRUE (p->completeMissingParams (other) == other);
}

TEST (StateChunk, RecallKeepsLiveFreezeAndMappingsClearsUndoAndFlipsTheFlag)
{
    struct Case
    {
        const char* what;
        juce::var liveFreeze; // void: the live tree has no "anaFreeze"
    };

    for (const auto& c : { Case { "live freeze off", false }, Case { "no live freeze", {} } })
    {
        auto p = makeProcessor();
        setPlain (*p, "band0_gain", 1.0f);
        // Slot A is stored with freeze on and the old device, and both change before A is
        // recalled. Values that came back from the snapshot would therefore be noticed.
        p->setStateProperty ("anaFreeze", true);
        setController (*p, "old-device");

        // Switch to B: the live setting goes into A first.
        p->storeSlot (0);
        p->recallSlot (1);
        EXPECT_FALSE (p->isSlotALive());
        // Slot B was never stored in this test, so it still holds the 0 dB the processor started
        // with.
        EXPECT_EQ (0.0f, rawValue (*p, "band0_gain"));
        EXPECT_EQ (juce::String ("old-device"), controllerDevice (p->apvts.state)) << "the live mappings stay";

        setController (*p, "new-device");
        if (c.liveFreeze.isVoid())
            p->apvts.state.removeProperty ("anaFreeze", nullptr);
        else
            p->setStateProperty ("anaFreeze", c.liveFreeze);

        // An undoable step on B gives the recall something to clear. Its -5 dB must end up in slot
        // B through the storeSlot that precedes the recall.
        makeUndoableEdit (*p, "band0_gain", -5.0f);
        ASSERT_TRUE (p->undoManager.canUndo());
        const auto notices = p->midiLearn.getStateReplacedCount();

        // Switch back to A.
        p->storeSlot (1);
        p->recallSlot (0);

        EXPECT_TRUE (p->isSlotALive()) << c.what;
        EXPECT_EQ (1.0f, rawValue (*p, "band0_gain")) << c.what;
        EXPECT_EQ (-5.0, (double) paramValue (p->slotB, "band0_gain")) << c.what;
        EXPECT_EQ (juce::String ("new-device"), controllerDevice (p->apvts.state)) << c.what;
        EXPECT_EQ (1, p->apvts.state.getChildWithName (controllerType).isValid() ? 1 : 0);
        EXPECT_EQ (c.liveFreeze.isVoid(), ! p->apvts.state.hasProperty ("anaFreeze")) << c.what;
        if (! c.liveFreeze.isVoid())
            EXPECT_EQ (c.liveFreeze, p->getStateProperty ("anaFreeze", {})) << c.what;

        EXPECT_FALSE (p->undoManager.canUndo()) << c.what;
        // With the history empty, undo reports false and must not leave a flag set behind it.
        EXPECT_FALSE (p->undoGuard.undo()) << c.what;
        EXPECT_EQ (0, p->undoGuard.flags) << c.what;
        EXPECT_EQ (notices + 1, p->midiLearn.getStateReplacedCount()) << c.what;

        // Counts the children, since a lookup by type would return the first and hide a second one
        // brought in by the slot.
        int controllers = 0;
        for (const auto& child : p->apvts.state)
            controllers += child.hasType (controllerType) ? 1 : 0;
        EXPECT_EQ (1, controllers) << c.what;
    }
}

namespace
{
// Starts from a well-formed mapping and then overwrites the version, so a child of version 2
// differs from an accepted one in nothing but version, device and controller number.
std::unique_ptr<juce::XmlElement> controllerXml (int version, const juce::String& device, int cc)
{
    kestrin::midi::MidiLearn::Mapping m;
    m.parameter = "band0_gain";
    m.cc = cc;
    auto tree = kestrin::midi::MidiLearn::toValueTree ({ m });
    tree.setProperty ("version", version, nullptr);
    tree.setProperty ("device", device, nullptr);
    return tree.createXml();
}

int countControllers (const juce::ValueTree& tree)
{
    int n = 0;
    for (const auto& child : tree)
        n += child.hasType (controllerType) ? 1 : 0;
    return n;
}
} // namespace

TEST (StateChunk, TwoControllerChildrenInAChunkOrSlotLeaveOneLiveAndWritable)
{
    auto xml = makeChunkXml();
    auto* live = xml->getChildByName ("PARAMETERS");
    // The order is deliberate: an unusable child, then the one expected to win, then another
    // usable one. Taking simply the first or the last would give the wrong device. Each release()
    // hands the element over to its new parent, which deletes it later.
    live->addChildElement (controllerXml (2, "future-device", 5).release()); // not valid here
    live->addChildElement (controllerXml (1, "my-own-device", 7).release());
    live->addChildElement (controllerXml (1, "second-device", 9).release());
    auto* slotB = xml->getChildByName ("SLOT_B")->getChildByName ("PARAMETERS");
    slotB->addChildElement (controllerXml (1, "attacker-device", 9).release());
    slotB->addChildElement (controllerXml (1, "attacker-device", 10).release());

    auto p = makeProcessor();
    loadChunk (*p, frame (*xml));

    EXPECT_EQ (1, countControllers (p->apvts.state)) << "the first valid one";
    EXPECT_EQ (juce::String ("my-own-device"), p->midiLearn.getDeviceFromState());
    ASSERT_EQ (1u, p->midiLearn.getMappings().size());
    EXPECT_EQ (7, p->midiLearn.getMappings()[0].cc);
    // The slot's tree is reduced to one child on loading already, before it is ever recalled.
    EXPECT_EQ (1, countControllers (p->slotB));

    auto m = p->midiLearn.getMappings()[0];
    // The number 20 occurs nowhere in the chunk, so finding it later proves that the write reached
    // the child that is read back.
    m.cc = 20;
    EXPECT_TRUE (p->midiLearn.setMapping (m)) << "the write is the live mapping at once";
    EXPECT_EQ (20, p->midiLearn.getMappings()[0].cc);

    // Slot B carries its own child with other numbers. The recall has to keep the live one,
    // including the change to 20 made a moment ago.
    p->recallSlot (1);
    EXPECT_EQ (1, countControllers (p->apvts.state)) << "the slot's own are dropped";
    EXPECT_EQ (juce::String ("my-own-device"), p->midiLearn.getDeviceFromState());
    ASSERT_EQ (1u, p->midiLearn.getMappings().size());
    EXPECT_EQ (20, p->midiLearn.getMappings()[0].cc);

    const auto saved = chunkXml (saveChunk (*p));
    int savedControllers = 0;
    for (auto* child : saved->getChildByName ("PARAMETERS")->getChildIterator())
        savedControllers += child->hasTagName ("Controller") ? 1 : 0;
    EXPECT_EQ (1, savedControllers);
}

TEST (StateChunk, SnapshotFromAnOlderParameterSetIsMigratedOnRecall)
{
    auto p = makeProcessor();
    setPlain (*p, "band2_dynSource", 1.0f);
    setPlain (*p, "band0_gain", 2.0f);

    auto older = p->apvts.copyState();
    // Takes out the side-chain sources, as a snapshot from an older parameter set would lack them.
    for (int band = 0; band < ravek::numBands; ++band)
        older.removeChild (findParam (older, ravek::params::makeBandParamID (band, "dynSource")), nullptr);
    // The tree is put into the slot directly, since storeSlot would capture the complete live
    // state.
    p->slotB = older;

    p->recallSlot (1);

    // The live value was 1 and the snapshot says nothing about it. The result must be the 0 that
    // migration adds and not what happened to be live.
    EXPECT_EQ (0.0f, rawValue (*p, "band2_dynSource"));
    EXPECT_EQ (2.0f, rawValue (*p, "band0_gain"));
    // The live tree must list the added parameters as children, so that they are part of what is
    // saved next.
    for (int band = 0; band < ravek::numBands; ++band)
        EXPECT_TRUE (findParam (p->apvts.state, ravek::params::makeBandParamID (band, "dynSource")).isValid());
}

TEST (StateChunk, NonFiniteLoadedValuesTakeTheParameterDefault)
{
    // band0_freq: default 30 Hz, range 10 to 30000. Clamping would give an end of the range instead.
    const char* badValues[] = { "nan", "inf", "-inf", "1e39", "-1e39", "NaN", "1e99999999999", "-1e+99999999999" };

    // Names the one tree that gets the bad value. The labels print it as a number from 0, the
    // older form, to 3, slot B.
    enum class Where { olderForm, live, slotA, slotB };
    const Where places[] = { Where::olderForm, Where::live, Where::slotA, Where::slotB };

    const auto base = makeChunkXml ([] (RavekAudioProcessor& p)
                                    {
                                        setPlain (p, "band0_freq", 400.0f);
                                        p.storeSlot (0);
                                        p.storeSlot (1);
                                    });

    // Not all of these say infinity: "1e39" is a finite double but lies beyond the largest float,
    // about 3.4e38, and the last two have exponents that do not fit an int.
    for (const auto* bad : badValues)
    {
        for (const auto where : places)
        {
            const auto label = juce::String (bad) + " at " + juce::String ((int) where);
            std::unique_ptr<juce::XmlElement> xml;

            if (where == Where::olderForm)
            {
                xml = std::make_unique<juce::XmlElement> (*base->getChildByName ("PARAMETERS"));
                paramElement (*xml, "band0_freq")->setAttribute ("value", bad);
            }
            else
            {
                xml = std::make_unique<juce::XmlElement> (*base);
                auto* tree = where == Where::live ? xml->getChildByName ("PARAMETERS")
                                                  : xml->getChildByName (where == Where::slotA ? "SLOT_A" : "SLOT_B")
                                                        ->getChildByName ("PARAMETERS");
                paramElement (*tree, "band0_freq")->setAttribute ("value", bad);
            }

            auto target = makeProcessor();
            // 900 Hz appears in no chunk and is not the default, so a value that was simply left
            // alone would be seen.
            setPlain (*target, "band0_freq", 900.0f);
            loadChunk (*target, frame (*xml));

            const auto freqDefault = defaultPlain (*target, "band0_freq");
            // Read back from the chunk instead of assuming 400, because the stored number is
            // whatever the parameter made of it.
            const auto kept = (float) paramElement (*base->getChildByName ("PARAMETERS"), "band0_freq")->getDoubleAttribute ("value");
            // Only a bad value in the live tree or in the older form, which is nothing but a live
            // tree, affects the live result. A bad slot leaves it as it was saved.
            const auto expectedLive = where == Where::olderForm || where == Where::live ? freqDefault : kept;
            EXPECT_FLOAT_EQ (expectedLive, rawValue (*target, "band0_freq")) << label;

            for (const auto slot : { 0, 1 })
            {
                const auto& tree = slot == 0 ? target->slotA : target->slotB;
                const auto value = (float) paramValue (tree, "band0_freq");
                EXPECT_TRUE (std::isfinite (value)) << label << " slot " << slot;

                // Recalling overwrites the live tree, which is why the live value was checked
                // before this loop.
                target->recallSlot (slot);
                EXPECT_TRUE (std::isfinite (rawValue (*target, "band0_freq"))) << label << " slot " << slot;
                // The older form fills both slots from its single tree, so there both of them end
                // up with the default.
                const auto poisoned = (where == Where::slotA && slot == 0) || (where == Where::slotB && slot == 1)
                                   || where == Where::olderForm;
                EXPECT_FLOAT_EQ (poisoned ? freqDefault : kept, rawValue (*target, "band0_freq")) << label << " slot " << slot;
            }
        }
    }
}

TEST (StateChunk, AValueWithATinyExponentBeyondIntLoadsAsZero)
{
    // Read as 1e-400 is: 0, which band0_freq clamps to the start of its range.
    auto xml = makeChunkXml();
    paramElement (*xml->getChildByName ("PARAMETERS"), "band0_freq")->setAttribute ("value", "1e-99999999999");

    auto target = makeProcessor();
    setPlain (*target, "band0_freq", 900.0f);
    loadChunk (*target, frame (*xml));
    // The result is the range's start of 10 Hz and not the 30 Hz default, because 0 is a finite
    // value and gets clamped like any other.
    EXPECT_EQ (10.0f, rawValue (*target, "band0_freq"));

    const auto saved = saveChunk (*target);
    auto again = makeProcessor();
    loadChunk (*again, saved);
    // Saving, loading and saving again must give identical bytes, so nothing of the odd exponent
    // may remain in the state.
    EXPECT_TRUE (saveChunk (*again) == saved);
}

TEST (StateChunk, ReplaceNonFiniteValuesTouchesOnlyParametersItKnows)
{
    auto p = makeProcessor();
    auto tree = p->apvts.copyState();
    findParam (tree, "output").setProperty ("value", "inf", nullptr);
    // A real NaN stored as a number, next to the text forms, because a tree that never went
    // through XML can hold one.
    findParam (tree, "band3_q").setProperty ("value", std::numeric_limits<double>::quiet_NaN(), nullptr);
    findParam (tree, "band3_gain").setProperty ("value", "12.5", nullptr);
    findParam (tree, "band4_freq").setProperty ("value", "1e99999999999", nullptr);
    findParam (tree, "band5_freq").setProperty ("value", "1e-99999999999", nullptr);
    findParam (tree, "band6_freq").setProperty ("value", "1e-400", nullptr);

    juce::ValueTree unknown ("PARAM");
    unknown.setProperty ("id", "noSuchParameter", nullptr);
    unknown.setProperty ("value", "nan", nullptr);
    tree.appendChild (unknown, nullptr);

    // The five are output, band3_q and the frequencies of bands 4, 5 and 6. The finite band3_gain
    // and the unknown id are not counted.
    EXPECT_EQ (5, ravek::params::replaceNonFiniteValues (tree, p->apvts));
    EXPECT_EQ (0.0, (double) paramValue (tree, "output"));
    EXPECT_NEAR (0.707, (double) paramValue (tree, "band3_q"), 1.0e-6);
    // Still the text "12.5": a good value is not even rewritten as a number.
    EXPECT_EQ (juce::String ("12.5"), paramValue (tree, "band3_gain").toString());
    // The local handle shares its data with the child inside the tree, so it shows what became of
    // that child.
    EXPECT_EQ (juce::String ("nan"), unknown.getProperty ("value").toString());

    // JUCE's reader must never see an exponent beyond int: a large one takes the default, a tiny one is 0.
    EXPECT_FLOAT_EQ (defaultPlain (*p, "band4_freq"), (float) (double) paramValue (tree, "band4_freq"));
    for (const auto* id : { "band5_freq", "band6_freq" })
    {
        // Requires a number and not the old text, so that nothing reads that exponent again later.
        EXPECT_TRUE (paramValue (tree, id).isDouble()) << id;
        EXPECT_EQ (0.0, (double) paramValue (tree, id)) << id;
    }
}

TEST (StateChunk, MigrationAddsOnlyMissingSideChainSources)
{
    auto p = makeProcessor();
    setPlain (*p, "band1_dynSource", 1.0f);
    auto tree = p->apvts.copyState();
    // One source is removed while band1_dynSource keeps its 1, so the test tells adding what is
    // absent from resetting them all.
    tree.removeChild (findParam (tree, "band5_dynSource"), nullptr);

    const auto migrated = ravek::params::migrateParameterState (tree);
    ASSERT_TRUE (migrated.isValid());
    // This == asks for shared data, so the migration must hand out a new tree and leave the
    // caller's without the added child.
    EXPECT_FALSE (migrated == tree) << "a copy, not the same tree";
    EXPECT_EQ (tree.getNumChildren() + 1, migrated.getNumChildren());
    EXPECT_EQ (0.0, (double) paramValue (migrated, "band5_dynSource"));
    EXPECT_EQ (1.0, (double) paramValue (migrated, "band1_dynSource"));

    // An invalid tree, a type in the wrong case and the chunk's outer root all give an invalid
    // result, which callers can test before they use it.
    EXPECT_FALSE (ravek::params::migrateParameterState ({}).isValid());
    EXPECT_FALSE (ravek::params::migrateParameterState (juce::ValueTree ("parameters")).isValid());
    EXPECT_FALSE (ravek::params::migrateParameterState (juce::ValueTree ("SAREXEQ")).isValid());
}

TEST (StateChunk, StatePropertiesAreNotUndoableAndQuietWhenUnchanged)
{
    // Counts the property notifications that reach a listener of the live tree, which a check of
    // the stored value alone would not reveal.
    struct Counter : juce::ValueTree::Listener
    {
        int changes = 0;
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }
    };

    auto p = makeProcessor();
    // The property has not been set yet, so the fallback passed in comes back. Once it is set, the
    // same fallback is ignored.
    EXPECT_EQ (juce::var (42), p->getStateProperty ("uiWidth", 42));

    Counter counter;
    p->apvts.state.addListener (&counter);
    p->setStateProperty ("uiWidth", 1000);
    // Writing the same value a second time must stay silent, so the count below is 1 and not 2.
    p->setStateProperty ("uiWidth", 1000);
    // The counter is declared after the processor and is therefore destroyed first, so it has to
    // leave the listener list before that.
    p->apvts.state.removeListener (&counter);

    EXPECT_EQ (1, counter.changes);
    EXPECT_EQ (juce::var (1000), p->getStateProperty ("uiWidth", 42));
    EXPECT_FALSE (p->undoManager.canUndo());
}

TEST (StateChunk, RecallOfASlotWithoutAParametersTreeChangesNothing)
{
    for (const auto& c : unusableSlots())
    {
        auto p = makeProcessor();
        makeUndoableEdit (*p, "band0_gain", 4.0f);
        // Put in directly, as storeSlot would always capture a complete parameter tree.
        p->slotB = c.slot;
        const auto before = toXmlText (p->apvts.copyState());
        const auto notices = p->midiLearn.getStateReplacedCount();

        // A refused recall reports false and must leave the flag, the live tree, the undo step and
        // the notice count alone.
        EXPECT_FALSE (p->recallSlot (1)) << c.what;
        EXPECT_TRUE (p->isSlotALive()) << c.what;
        EXPECT_EQ (toXmlText (p->apvts.copyState()), before) << c.what;
        EXPECT_TRUE (p->undoManager.canUndo()) << c.what;
        EXPECT_EQ (p->midiLearn.getStateReplacedCount(), notices) << c.what;

        // The other slot still works on the same processor, so the refusal concerns the unusable
        // slot and blocks nothing afterwards.
        EXPECT_TRUE (p->recallSlot (0)) << c.what;
    }
}
