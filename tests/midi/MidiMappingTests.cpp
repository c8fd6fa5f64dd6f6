/*
 * Checks how MIDI mappings are stored in and read back from a "Controller" ValueTree, and how a
 * running processor takes such a tree over. The first tests build trees by hand or with
 * toValueTree, often replace a single property, and look at what readMappings, isValidTree and
 * getDeviceIdentifier return; no processor is needed for these. The later ones create a
 * LearnProcessor, whose parameters decide which mappings apply, and go through setMapping,
 * setControllerTree and learning from an incoming control change. Code that touches the state tree
 * directly takes stateLock first. Many cases are table rows, with the row's label or text streamed
 * into the failure message.
 */
#include "midi/MidiTestSupport.h"

#include <limits>

using kestrin::midi::MidiLearn;
using miditest::LearnProcessor;
using miditest::makeMapping;
using miditest::Mapping;

namespace
{
// A void cc leaves the property out altogether, so a test can tell a missing "cc" from one with a
// bad value.
juce::ValueTree mappingChild (const juce::String& parameter, const juce::var& cc)
{
    juce::ValueTree child ("Mapping");
    child.setProperty ("parameter", parameter, nullptr);
    if (! cc.isVoid())
        child.setProperty ("cc", cc, nullptr);
    return child;
}

// Carries one device and one usable mapping, so a tree accepted as valid must give exactly "20-0"
// and one entry, and a rejected one gives neither. A void version leaves the property out.
juce::ValueTree controllerTree (const juce::var& version)
{
    juce::ValueTree tree ("Controller");
    if (! version.isVoid())
        tree.setProperty ("version", version, nullptr);
    tree.setProperty ("device", "20-0", nullptr);
    tree.appendChild (mappingChild ("gain", 7), nullptr);
    return tree;
}

/** The tree as the state chunk stores it: through XML text, so every value comes back as text. */
juce::ValueTree throughXml (const juce::ValueTree& tree)
{
    const auto text = tree.createXml()->toString();
    return juce::ValueTree::fromXml (*juce::parseXML (text));
}
} // namespace

TEST (MidiMappings, OnlyVersionOneTreesYieldMappingsAndADevice)
{
    struct Case { juce::var version; bool valid; };
    // Version 1 counts both as a number and as the text "1", the form it has after a trip through
    // XML. The row with {} holds a void var, which means no version property at all.
    const Case cases[] = { { 1, true }, { "1", true }, { 2, false }, { 0, false }, { {}, false }, { "x", false } };

    for (const auto& c : cases)
    {
        const auto tree = controllerTree (c.version);
        EXPECT_EQ (c.valid, MidiLearn::isValidTree (tree)) << c.version.toString();
        EXPECT_EQ (c.valid ? 1u : 0u, MidiLearn::readMappings (tree).size()) << c.version.toString();
        // The device property is set in each of these trees, so an empty result shows that the
        // version is checked before the device is read.
        EXPECT_EQ (juce::String (c.valid ? "20-0" : ""), MidiLearn::getDeviceIdentifier (tree)) << c.version.toString();
    }

    // The right version is not enough: the type name must match too, and this one differs by a
    // single letter.
    juce::ValueTree otherType ("Controllers");
    otherType.setProperty ("version", 1, nullptr);
    EXPECT_FALSE (MidiLearn::isValidTree (otherType));
}

TEST (MidiMappings, MissingFieldsTakeTheirDefaults)
{
    // An empty list still yields a tree with a valid version, so children can be added by hand and
    // are judged on their own fields.
    auto tree = MidiLearn::toValueTree ({});
    tree.appendChild (mappingChild ("noCc", {}), nullptr);
    tree.appendChild (mappingChild ("bare", 7), nullptr);
    // A child of another type is passed over without spoiling its siblings: three children go in
    // and one mapping comes out.
    tree.appendChild (juce::ValueTree ("Other"), nullptr);

    const auto list = MidiLearn::readMappings (tree);
    ASSERT_EQ (1u, list.size()) << "the child without \"cc\" is skipped";
    EXPECT_EQ (juce::String ("bare"), list[0].parameter);
    EXPECT_EQ (7, list[0].cc);
    EXPECT_EQ (0, list[0].channel) << "any channel";
    EXPECT_EQ (0.0f, list[0].min);
    EXPECT_EQ (1.0f, list[0].max);
    EXPECT_FALSE (list[0].highResolution);
    EXPECT_FALSE (list[0].toggle);
}

TEST (MidiMappings, WriterAndReaderSurviveXmlText)
{
    Mapping a = makeMapping ("gain", 7, 3);
    a.min = 0.25f;
    // Unlike 0.25, 0.8 has no exact binary form. The equality check at the end therefore holds
    // only if the text carries enough digits to give back the same float.
    a.max = 0.8f;
    a.highResolution = true;
    Mapping b = makeMapping ("bypass", 64);
    b.toggle = true;

    const auto written = MidiLearn::toValueTree ({ a, b });
    // The writer is given mappings only, so the device is left for the caller or setControllerTree
    // to add.
    EXPECT_FALSE (written.hasProperty ("device"));

    const auto xml = written.createXml();
    EXPECT_EQ (juce::String ("1"), xml->getStringAttribute ("version"));
    const auto* first = xml->getChildByName ("Mapping");
    EXPECT_EQ (juce::String ("7"), first->getStringAttribute ("cc"));
    EXPECT_EQ (juce::String ("0.25"), first->getStringAttribute ("min"));
    EXPECT_EQ (juce::String ("1"), first->getStringAttribute ("highResolution"));
    // Pins both the names and the order of the stored attributes, since StringArray compares
    // element by element. The parentheses around the expected list keep its commas from splitting
    // the macro's arguments.
    EXPECT_EQ ((juce::StringArray { "parameter", "cc", "channel", "min", "max", "highResolution", "toggle" }),
               [&] { juce::StringArray names; for (int i = 0; i < first->getNumAttributes(); ++i) names.add (first->getAttributeName (i)); return names; }());

    const auto read = MidiLearn::readMappings (throughXml (written));
    ASSERT_EQ (2u, read.size());
    EXPECT_EQ (a, read[0]);
    EXPECT_EQ (b, read[1]);
}

TEST (MidiMappings, UsabilityRules)
{
    // Comparisons with NaN are false, so a check that merely looks for values below 0 or above 1
    // would let it through. It needs rows of its own.
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    struct Case { const char* what; int cc; int channel; float min, max; bool highRes, toggle; bool usable; };
    // In MIDI, controllers 6 and 38 are data entry, 96 to 101 are data increment, decrement and
    // parameter numbers, and 120 to 127 are channel mode messages, so the rows sit on the edges of
    // those groups. A 14-bit controller n has its low part on n + 32: 31 pairs with 63, while 32
    // has no partner. Channel 0 means any, and 1 to 16 name one. Bounds must lie within 0 to 1 but
    // may be reversed or equal.
    const Case cases[] = {
        { "plain", 7, 0, 0.0f, 1.0f, false, false, true },
        { "cc 0", 0, 0, 0.0f, 1.0f, false, false, true },
        { "cc -1", -1, 0, 0.0f, 1.0f, false, false, false },
        { "cc 5", 5, 0, 0.0f, 1.0f, false, false, true },
        { "cc 6 data entry", 6, 0, 0.0f, 1.0f, false, false, false },
        { "cc 38 data entry LSB", 38, 0, 0.0f, 1.0f, false, false, false },
        { "cc 95", 95, 0, 0.0f, 1.0f, false, false, true },
        { "cc 96", 96, 0, 0.0f, 1.0f, false, false, false },
        { "cc 99", 99, 0, 0.0f, 1.0f, false, false, false },
        { "cc 101", 101, 0, 0.0f, 1.0f, false, false, false },
        { "cc 102", 102, 0, 0.0f, 1.0f, false, false, true },
        { "cc 119", 119, 0, 0.0f, 1.0f, false, false, true },
        { "cc 120", 120, 0, 0.0f, 1.0f, false, false, false },
        { "cc 127", 127, 0, 0.0f, 1.0f, false, false, false },
        { "cc 128", 128, 0, 0.0f, 1.0f, false, false, false },
        { "14-bit on 31", 31, 0, 0.0f, 1.0f, true, false, true },
        { "14-bit on 32", 32, 0, 0.0f, 1.0f, true, false, false },
        { "14-bit toggle", 5, 0, 0.0f, 1.0f, true, true, false },
        { "toggle", 5, 0, 0.0f, 1.0f, false, true, true },
        { "channel 16", 7, 16, 0.0f, 1.0f, false, false, true },
        { "channel 17", 7, 17, 0.0f, 1.0f, false, false, false },
        { "channel -1", 7, -1, 0.0f, 1.0f, false, false, false },
        { "reversed", 7, 0, 0.8f, 0.2f, false, false, true },
        { "equal bounds", 7, 0, 0.4f, 0.4f, false, false, true },
        { "NaN min", 7, 0, nan, 1.0f, false, false, false },
        { "NaN max", 7, 0, 0.0f, nan, false, false, false },
        { "inf max", 7, 0, 0.0f, inf, false, false, false },
        { "-inf min", 7, 0, -inf, 1.0f, false, false, false },
        { "max 1.0001", 7, 0, 0.0f, 1.0001f, false, false, false },
        { "min below 0", 7, 0, -0.0001f, 1.0f, false, false, false },
    };

    for (const auto& c : cases)
    {
        Mapping m = makeMapping ("gain", c.cc, c.channel);
        m.min = c.min;
        m.max = c.max;
        m.highResolution = c.highRes;
        m.toggle = c.toggle;
        EXPECT_EQ (c.usable, m.isUsable()) << c.what;
    }

    // Stands outside the table because the rows all use the parameter "gain".
    EXPECT_FALSE (makeMapping ("", 7).isUsable()) << "empty parameter";
}

TEST (MidiMappings, NonFiniteBoundsWrittenAsTextAreDropped)
{
    // "1e3" is a finite number, 1000, but lies above the upper limit of 1, so it is refused along
    // with the non-finite words.
    for (const char* text : { "nan", "inf", "-inf", "1e3" })
    {
        auto tree = MidiLearn::toValueTree ({ makeMapping ("gain", 7) });
        tree.getChild (0).setProperty ("max", text, nullptr);
        // A bad bound costs the whole mapping; it is neither clamped nor replaced by the default
        // of 1.
        EXPECT_TRUE (MidiLearn::readMappings (throughXml (tree)).empty()) << text;
    }
}

TEST (MidiMappings, FirstUsableChildPerParameterWins)
{
    struct Case { const char* what; int firstCc; int expectedCc; };
    // An unusable child does not claim its parameter. With CC 6 first, that child is skipped and
    // the next one for the same ID, CC 11, is taken; with CC 10 first, CC 11 is the repeat that is
    // dropped.
    const Case cases[] = { { "first usable", 10, 10 }, { "first not usable", 6, 11 } };

    for (const auto& c : cases)
    {
        auto tree = MidiLearn::toValueTree ({ makeMapping ("band0_gain", c.firstCc), makeMapping ("band0_gain", 11),
                                              makeMapping ("Band0_gain", 12) });
        const auto list = MidiLearn::readMappings (tree);
        ASSERT_EQ (2u, list.size()) << c.what << ": IDs compare case-sensitively";
        EXPECT_EQ (c.expectedCc, list[0].cc) << c.what;
        EXPECT_EQ (juce::String ("Band0_gain"), list[1].parameter);
    }
}

TEST (MidiMappings, ReadsAtMost512)
{
    std::vector<Mapping> many;
    // 1 + i % 5 stays within 1 to 5 and so avoids CC 6, which is not usable. Were some of these
    // unusable, the count would no longer test the limit alone.
    for (int i = 0; i < 600; ++i)
        many.push_back (makeMapping ("p" + juce::String (i), 1 + i % 5));

    const auto list = MidiLearn::readMappings (MidiLearn::toValueTree (many));
    ASSERT_EQ (512u, list.size());
    // The limit keeps the front of the list: p0 to p511 are read and the last 88 are left out.
    EXPECT_EQ (juce::String ("p511"), list.back().parameter);
}

TEST (MidiMappings, ApplicabilityNeedsAnAutomatableParameterAndABooleanForAToggle)
{
    LearnProcessor p;

    auto toggle = [] (const char* id) { auto m = makeMapping (id, 20); m.toggle = true; return m; };

    struct Case { const char* what; Mapping mapping; bool applicable; };
    const Case cases[] = {
        { "follow a float", makeMapping ("gain", 7), true },
        { "follow a choice", makeMapping ("type", 7), true },
        { "toggle a bool", toggle ("bypass"), true },
        { "toggle a float", toggle ("freq"), false },
        { "not automatable", makeMapping ("fixed", 7), false },
        { "unknown parameter", makeMapping ("nothere", 7), false },
        { "not usable", makeMapping ("gain", 6), false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.applicable, p.learn.isApplicable (c.mapping)) << c.what;
        // setMapping must refuse exactly what isApplicable rejects, so its return value is
        // compared with the same expectation.
        EXPECT_EQ (c.applicable, p.learn.setMapping (c.mapping)) << c.what;
    }

    // What the live list hides is dropped at the next write.
    const juce::ScopedLock sl (p.stateLock);
    // Replaces whatever the loop above stored. The toggle on "freq", a float parameter, goes into
    // the tree as it is but stays out of getMappings, which leaves "gain" alone in the live list.
    p.learn.setControllerTree (MidiLearn::toValueTree ({ toggle ("freq"), makeMapping ("gain", 7) }), true);
    EXPECT_EQ (1u, p.learn.getMappings().size());
    ASSERT_TRUE (p.learn.setMapping (makeMapping ("bypass", 9)));
    // Two children are "gain" and the new "bypass". Had the write kept the hidden "freq" toggle,
    // there would be three.
    EXPECT_EQ (2, p.apvts.state.getChildWithName ("Controller").getNumChildren());
}

namespace
{
// Counts the processor's change notices and records whether the latest one reported non-parameter
// state and nothing else. The flag is overwritten on each call, so it speaks for the last notice,
// while the counter covers all of them.
struct HostDisplayCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        ++changes;
        onlyNonParameterState = details.nonParameterStateChanged && ! details.latencyChanged
                             && ! details.parameterInfoChanged && ! details.programChanged;
    }

    int changes = 0;
    bool onlyNonParameterState = false;
};
} // namespace

TEST (MidiMappings, InstallingATreeKeepsOrReplacesTheDeviceOutsideUndoAndTellsTheHost)
{
    LearnProcessor p;
    HostDisplayCounter host;
    p.addListener (&host);

    const juce::ScopedLock sl (p.stateLock);
    auto withDevice = MidiLearn::toValueTree ({});
    withDevice.setProperty ("device", "20-0", nullptr);
    // With false as the second argument the tree's own device is taken, here "20-0". With true, as
    // in the next call, the device already in the state is carried over into a tree that names
    // none.
    p.learn.setControllerTree (withDevice, false);

    p.learn.setControllerTree (MidiLearn::toValueTree ({ makeMapping ("gain", 7) }), true);
    EXPECT_EQ (juce::String ("20-0"), p.learn.getDeviceFromState()) << "kept";

    p.learn.setControllerTree (MidiLearn::toValueTree ({}), false);
    EXPECT_EQ (juce::String (""), p.learn.getDeviceFromState()) << "the tree's own (none)";

    int controllers = 0;
    // Counts by walking the children, because getChildWithName would return the first match and
    // hide a duplicate. Three installs must leave one tree, so each replaces the one before.
    for (const auto& child : p.apvts.state)
        controllers += child.hasType ("Controller") ? 1 : 0;
    EXPECT_EQ (1, controllers);

    EXPECT_FALSE (p.undoManager.canUndo()) << "mapping changes are not undoable";
    // One notice for each of the three setControllerTree calls. Setting the device on withDevice
    // earlier adds none, as that tree was not yet part of the state.
    EXPECT_EQ (3, host.changes);
    EXPECT_TRUE (host.onlyNonParameterState);
    // host is declared after p and so is destroyed before it; without this call p would be left
    // holding a pointer to a dead listener.
    p.removeListener (&host);
}

TEST (MidiMappings, NumbersAreTakenOnlyAsWholeDecimalsInRange)
{
    // As a chunk or default brings them back: every value is text.
    struct Case { const char* property; const char* text; bool usable; };
    // Whole numbers may have leading zeros but no blanks, plus sign, decimal point, hex prefix or
    // trailing letters. Bounds may also have an exponent. In the row with the long run of zeros
    // the exponent is really 17974000001, too large for an int, and the text is refused although
    // its mantissa is zero. A huge negative exponent is accepted, because the value comes out as
    // 0, which is in range.
    const Case cases[] = {
        { "cc", "7", true },
        { "cc", "007", true },
        { "cc", "4294967303", false }, // 2^32 + 7: wrapped to 7
        { "cc", "-2147483648", false },
        { "cc", "99999999999999999999", false },
        { "cc", "7abc", false },
        { "cc", " 7", false },
        { "cc", "+7", false },
        { "cc", "7.0", false },
        { "cc", "0x7", false },
        { "cc", "", false },
        { "channel", "16", true },
        { "channel", "4294967297", false }, // 2^32 + 1: wrapped to 1
        { "channel", "1 ", false },
        { "min", "0.25", true },
        { "min", "2.5e-1", true },
        { "min", "0", true },
        { "min", "0x1", false }, // read as 0
        { "min", "0.5abc", false },
        { "min", ".", false },
        { "min", "1e", false },
        { "max", "1e400", false },
        { "min", "1e99999999999", false }, // beyond JUCE's int exponent: read as 1e400
        { "max", "-1e99999999999", false },
        { "min", "0.000e0000000000000000000000017974000001", false },
        { "min", "1e-99999999999", true }, // read as 1e-400, that is 0
        { "highResolution", "1", true },
        { "highResolution", "true", true },
        { "highResolution", "2", false },
        { "highResolution", "4294967296", false }, // wrapped to 0
        { "toggle", "0", true },
        { "toggle", "yes", false },
    };

    for (const auto& c : cases)
    {
        // The starting mapping is usable, so the one property replaced below decides whether it is
        // read.
        auto tree = MidiLearn::toValueTree ({ makeMapping ("gain", 7, 3) });
        tree.getChild (0).setProperty (c.property, juce::String (c.text), nullptr);
        const auto list = MidiLearn::readMappings (tree);
        EXPECT_EQ (c.usable ? 1u : 0u, list.size()) << c.property << " \"" << c.text << "\"";
    }

    // Checks the value obtained, which the table above does not: it only shows that a text was
    // accepted. at (0) throws if the mapping was dropped, instead of reading past the end of an
    // empty list.
    const auto read = [] (const char* property, const char* text)
    {
        auto tree = MidiLearn::toValueTree ({ makeMapping ("gain", 7, 3) });
        tree.getChild (0).setProperty (property, juce::String (text), nullptr);
        return MidiLearn::readMappings (tree).at (0);
    };
    EXPECT_EQ (7, read ("cc", "007").cc);
    EXPECT_EQ (0.25f, read ("min", "2.5e-1").min);
    EXPECT_TRUE (read ("highResolution", "true").highResolution);

    struct VersionCase { const char* text; bool valid; };
    // The version follows the same whole-number rule. 4294967297 is 2^32 + 1, which would pass as
    // version 1 if it were cut to 32 bits.
    for (const auto& c : { VersionCase { "1", true }, VersionCase { "4294967297", false }, VersionCase { "1abc", false },
                           VersionCase { "1.0", false } })
    {
        auto tree = controllerTree (juce::String (c.text));
        EXPECT_EQ (c.valid, MidiLearn::isValidTree (tree)) << c.text;
        EXPECT_EQ (juce::String (c.valid ? "20-0" : ""), MidiLearn::getDeviceIdentifier (tree)) << c.text;
    }
}

TEST (MidiMappings, RepeatsAreDroppedAndTheFirst512UsableAreRead)
{
    // A crafted tree: thousands of repeats of the few IDs already read, then more distinct ones.
    std::vector<Mapping> crafted;
    for (int i = 0; i < 500; ++i)
        crafted.push_back (makeMapping ("p" + juce::String (i), 1 + i % 5));
    // These carry CC 9 where the first children had 1 to 5, so a repeat that replaced the original
    // would show up in the CC of p0.
    for (int i = 0; i < 8300; ++i)
        crafted.push_back (makeMapping ("p" + juce::String (i % 500), 9));
    for (int i = 500; i < 600; ++i)
        crafted.push_back (makeMapping ("p" + juce::String (i), 2));

    // Of 8900 children, the first 500 give p0 to p499, the 8300 repeats add nothing and do not use
    // up the limit, and p500 to p511 fill the remaining 12 places.
    const auto list = MidiLearn::readMappings (MidiLearn::toValueTree (crafted));
    ASSERT_EQ (512u, list.size());
    EXPECT_EQ (juce::String ("p0"), list.front().parameter);
    EXPECT_EQ (1, list.front().cc) << "the first child per ID wins";
    EXPECT_EQ (juce::String ("p511"), list.back().parameter);
    EXPECT_EQ (2, list.back().cc);
}

namespace
{
// Counts direct children only, and more than one is possible when trees are appended to the state
// without setControllerTree.
int countControllers (const juce::ValueTree& state)
{
    int n = 0;
    for (const auto& child : state)
        n += child.hasType ("Controller") ? 1 : 0;
    return n;
}
} // namespace

TEST (MidiMappings, AStateWithTwoControllerTreesIsWrittenRightTheFirstTime)
{
    LearnProcessor p;
    {
        const juce::ScopedLock sl (p.stateLock);
        auto first = MidiLearn::toValueTree ({ makeMapping ("gain", 7) });
        first.setProperty ("device", "my-own-device", nullptr);
        // Appended straight to the state, since setControllerTree would replace the first tree and
        // the state would never hold two.
        p.apvts.state.appendChild (first, nullptr);
        p.apvts.state.appendChild (MidiLearn::toValueTree ({ makeMapping ("gain", 9) }), nullptr);
    }
    p.tick();

    // The write must land in the tree that the live list is read from. The first tree's CC 7
    // becomes 20, its device stays, and the second tree with CC 9 goes.
    EXPECT_TRUE (p.learn.setMapping (makeMapping ("gain", 20))) << "written and live at once";
    ASSERT_EQ (1u, p.learn.getMappings().size());
    EXPECT_EQ (20, p.learn.getMappings()[0].cc);
    EXPECT_EQ (juce::String ("my-own-device"), p.learn.getDeviceFromState()) << "the live tree's device stays";
    EXPECT_EQ (1, countControllers (p.apvts.state));

    // Learning is armed first, then the control change enters through the input callback, and the
    // pump tick completes the binding. The new entry follows "gain", hence index 1.
    p.learn.beginLearn ("freq");
    p.send (1, 40, 64);
    p.tick();
    EXPECT_EQ (juce::String ("Bound: CC 40, channel 1"), p.learn.status);
    const auto list = p.learn.getMappings();
    ASSERT_EQ (2u, list.size());
    EXPECT_EQ (40, list[1].cc);
}

TEST (MidiMappings, KeepingOneControllerTreeTakesTheFirstValidOne)
{
    struct Case { const char* what; std::vector<int> versions; const char* keptDevice; };
    // Devices are named after their position, so the one left tells which tree was kept: versions
    // 2 and 1 keep index 1, "d1". If none is valid the first stays, even when it is the only one,
    // so an unknown version is not thrown away here.
    const Case cases[] = {
        { "two valid", { 1, 1 }, "d0" },
        { "invalid first", { 2, 1 }, "d1" },
        { "none valid", { 3, 2 }, "d0" },
        { "one", { 2 }, "d0" },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree state ("PARAMETERS");
        // A child of another type, there to show that sorting out the controller trees leaves the
        // rest of the state in place.
        state.appendChild (juce::ValueTree ("PARAM"), nullptr);
        for (size_t i = 0; i < c.versions.size(); ++i)
        {
            juce::ValueTree controller ("Controller");
            controller.setProperty ("version", c.versions[i], nullptr);
            controller.setProperty ("device", "d" + juce::String ((int) i), nullptr);
            state.appendChild (controller, nullptr);
        }

        // A ValueTree is a handle to shared data and a plain assignment would alias it; createCopy
        // gives the in-place edits below a tree of their own.
        auto kept = state.createCopy();
        MidiLearn::keepOneControllerTree (kept);
        ASSERT_EQ (1, countControllers (kept)) << c.what;
        EXPECT_EQ (juce::String (c.keptDevice), kept.getChildWithName ("Controller").getProperty ("device").toString()) << c.what;
        EXPECT_TRUE (kept.getChildWithName ("PARAM").isValid()) << c.what;

        // Removes the last tree too, whether or not its version is valid.
        MidiLearn::removeControllerTrees (kept);
        EXPECT_EQ (0, countControllers (kept)) << c.what;
    }
}
