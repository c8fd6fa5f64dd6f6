/*
 * Checks how a saved user default file is written, validated and applied as a processor's starting
 * state. The fixture clears the preset folder, the environment switch and the process-wide wrapper
 * type around each test, because these outlive a single processor. Tests put XML on disk, read it
 * back through readUserDefaultState, which yields an invalid tree on refusal, and pass accepted
 * trees to applyUserDefaultState. Others go through loadUserDefault or the plug-in factory, where
 * the wrapper type must be set before the processor is built.
 */
#include <gtest/gtest.h>

#include "processor/PresetFiles.h"
#include "processor/StateTestSupport.h"

#include <cstdlib>

// JUCE's plug-in entry point, declared here so that tests can build a processor the way a wrapper
// does. The caller owns the returned pointer.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

using namespace statetest;
using namespace ravek::presets;
using Wrapper = juce::AudioProcessor::WrapperType;

namespace
{
const juce::Identifier controllerType { "Controller" };

// Holds the wrapper type found before the test, so that a test may switch it freely without
// affecting later tests in the same process.
class UserDefaultTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Removes a default left by an earlier run; tests rely on starting without one, such as
        // the first hasUserDefault() check.
        getUserPresetFolder().deleteRecursively();
        unsetenv ("KESTRIN_NO_USER_DEFAULT");
        savedWrapper = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    }

    void TearDown() override
    {
        getUserPresetFolder().deleteRecursively();
        // The environment belongs to the process, so a value left set here would switch the
        // default off for the tests that follow.
        unsetenv ("KESTRIN_NO_USER_DEFAULT");
        setWrapper (savedWrapper);
    }

    /** What a plug-in wrapper of that type sets before it creates its processor. */
    static void setWrapper (Wrapper type)
    {
        // Two separate JUCE settings: this one is what PluginHostType reports for the process, the
        // next is what the AudioProcessor constructor takes as its wrapperType. Setting both keeps
        // them in agreement.
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = type;
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    }

    static juce::File defaultFile() { return getUserPresetFolder().getChildFile (userDefaultFileName); }

    // A failed ASSERT leaves just this helper, not the calling test, so the caller goes on and
    // notices the missing file through its own checks.
    static void writeDefault (const juce::String& text)
    {
        ASSERT_TRUE (ensurePresetFolder());
        // No UTF-16, no byte order mark and no line ending conversion: the file holds exactly the
        // UTF-8 bytes of the text, which the size limit cases depend on.
        ASSERT_TRUE (defaultFile().replaceWithText (text, false, false, nullptr));
    }

    // Builds a one-parameter default. smallDefault ("5") gives a PARAMETERS root with sarexVersion
    // 3 and band0_gain at 5; an empty second argument leaves the version out. The value goes in
    // unescaped, so it must not contain quotes or markup.
    static juce::String smallDefault (const juce::String& value, const juce::String& rootAttributes = "sarexVersion=\"3\"")
    {
        return "<PARAMETERS " + rootAttributes + "><PARAM id=\"band0_gain\" value=\"" + value + "\"/></PARAMETERS>";
    }

    /** Builds a processor the way a plug-in wrapper of that type would. */
    static std::unique_ptr<RavekAudioProcessor> makeProcessorAs (Wrapper type)
    {
        setWrapper (type);
        return makeProcessor();
    }

    Wrapper savedWrapper = juce::AudioProcessor::wrapperType_Undefined;
};
} // namespace

TEST_F (UserDefaultTest, SavingWhileBypassedWritesBypassOff)
{
    auto p = makeProcessor();
    setPlain (*p, "bypass", 1.0f);
    setPlain (*p, "band0_gain", 6.0f);
    p->setStateProperty ("anaFreeze", true);
    p->setStateProperty ("sarexPresetName", "Loaded before"); // as a loaded preset file leaves it
    // Stands for a controller mapping in the live tree; the saved file must not carry it.
    p->apvts.state.appendChild (juce::ValueTree (controllerType), nullptr);

    EXPECT_FALSE (hasUserDefault());
    // An empty string means the save succeeded; otherwise the returned text is the error message.
    ASSERT_EQ (juce::String(), saveAsDefault (p->apvts.copyState()));
    EXPECT_TRUE (hasUserDefault());

    const auto xml = juce::XmlDocument::parse (defaultFile());
    ASSERT_NE (xml, nullptr);
    // The fallback of -1 tells a missing value attribute apart from a stored 0.
    EXPECT_EQ (0.0, xml->getChildByAttribute ("id", "bypass")->getDoubleAttribute ("value", -1.0));
    EXPECT_EQ (6.0, xml->getChildByAttribute ("id", "band0_gain")->getDoubleAttribute ("value"));
    EXPECT_FALSE (xml->hasAttribute ("sarexPresetName"));
    EXPECT_FALSE (xml->hasAttribute ("anaFreeze"));
    EXPECT_EQ (nullptr, xml->getChildByName ("Controller"));
    EXPECT_EQ (1.0f, rawValue (*p, "bypass")) << "the live setting stays bypassed";

    // An invalid tree and a tree whose type differs just in letter case are refused with the same
    // message.
    EXPECT_EQ (juce::String ("Could not read the current settings."), saveAsDefault (juce::ValueTree()));
    EXPECT_EQ (juce::String ("Could not read the current settings."), saveAsDefault (juce::ValueTree ("parameters")));

    ASSERT_TRUE (defaultFile().replaceWithText (""));
    EXPECT_FALSE (hasUserDefault()) << "an empty file is no default";
}

TEST_F (UserDefaultTest, ValidationRejectsWholeFilesThatFailAnyCheck)
{
    struct Case
    {
        const char* what;
        juce::String content;
        bool accepted;
    };

    // Head and tail take 46 and 13 characters, so a size of 1048576 gets 1048517 spaces between
    // them. The text is plain ASCII, so characters and bytes count the same.
    const auto atSize = [] (juce::int64 size)
    {
        // A valid default padded with white space inside the root to exactly size bytes.
        const juce::String head = "<PARAMETERS><PARAM id=\"band0_gain\" value=\"2\"/>";
        const juce::String tail = "</PARAMETERS>";
        return head + juce::String::repeatedString (" ", (int) size - head.length() - tail.length()) + tail;
    };

    // Cases sit in pairs around a limit where there is one: 1e39 is finite as a double but too
    // large for a float, whose largest value is the accepted 3.4028234663852886e38, while 1e400
    // overflows the double as well.
    const Case cases[] = {
        { "empty file", "", false },
        { "exactly 1 MiB", atSize (maxUserDefaultBytes), true },
        { "one byte over 1 MiB", atSize (maxUserDefaultBytes + 1), false },
        { "not XML", "not xml", false },
        { "foreign root", "<SAREXEQ><PARAM id=\"band0_gain\" value=\"2\"/></SAREXEQ>", false },
        { "root in lower case", "<parameters><PARAM id=\"band0_gain\" value=\"2\"/></parameters>", false },
        { "version 4", smallDefault ("2", "sarexVersion=\"4\""), false },
        { "version 10 after spaces", smallDefault ("2", "sarexVersion=\" 10\""), false },
        { "version 3", smallDefault ("2", "sarexVersion=\"3\""), true },
        { "version 2", smallDefault ("2", "sarexVersion=\"2\""), true },
        { "no version", smallDefault ("2", ""), true },
        { "version without digits reads 0", smallDefault ("2", "sarexVersion=\"new\""), true },
        { "no PARAM", "<PARAMETERS sarexVersion=\"3\"><OTHER value=\"2\"/></PARAMETERS>", false },
        { "empty value", smallDefault (""), false },
        { "blank value", smallDefault ("  "), false },
        { "missing value", "<PARAMETERS><PARAM id=\"band0_gain\"/></PARAMETERS>", false },
        { "nan", smallDefault ("nan"), false },
        { "inf", smallDefault ("inf"), false },
        { "-inf", smallDefault ("-inf"), false },
        { "beyond a float", smallDefault ("1e39"), false },
        { "beyond a double", smallDefault ("1e400"), false },
        { "exponent beyond an int", smallDefault ("1e99999999999"), false },
        { "negative exponent beyond an int reads 0", smallDefault ("-1e-99999999999"), true },
        { "hex", smallDefault ("0x10"), false },
        { "letter suffix", smallDefault ("1.5f"), false },
        { "no digit", smallDefault ("-.e"), false },
        { "lower-case PARAM is checked too", "<PARAMETERS><param id=\"band0_gain\" value=\"nan\"/></PARAMETERS>", false },
        { "other children are skipped", "<PARAMETERS><PARAM id=\"band0_gain\" value=\"2\"/><NOTE value=\"nan\"/></PARAMETERS>", true },
        { "decimal", smallDefault ("-24"), true },
        { "fraction", smallDefault ("0.707"), true },
        { "exponent", smallDefault ("1e3"), true },
        { "largest float", smallDefault ("3.4028234663852886e38"), true },
        { "surrounding spaces", smallDefault (" 5 "), true },
    };

    for (const auto& c : cases)
    {
        writeDefault (c.content);
        // Proves that the file on disk is the intended content before the result is judged; a
        // failed write would otherwise look like a correct rejection.
        ASSERT_EQ ((juce::int64) c.content.getNumBytesAsUTF8(), defaultFile().getSize()) << c.what;

        const auto tree = RavekAudioProcessor::readUserDefaultState (juce::AudioProcessor::wrapperType_VST3);
        EXPECT_EQ (c.accepted, tree.isValid()) << c.what;

        // Whatever passes the checks is applied.
        if (tree.isValid())
        {
            // A fresh processor for each accepted case, so no value carries over from the one
            // before.
            auto p = makeProcessor();
            EXPECT_TRUE (p->applyUserDefaultState (tree)) << c.what;
            EXPECT_TRUE (std::isfinite (rawValue (*p, "band0_gain"))) << c.what;
        }
    }
}

TEST_F (UserDefaultTest, OnlyVst3AndAudioUnitReadTheDefault)
{
    struct Case
    {
        Wrapper type;
        bool reads;
    };

    const Case cases[] = {
        { juce::AudioProcessor::wrapperType_VST3, true },        { juce::AudioProcessor::wrapperType_AudioUnit, true },
        { juce::AudioProcessor::wrapperType_Standalone, false }, { juce::AudioProcessor::wrapperType_Undefined, false },
        { juce::AudioProcessor::wrapperType_VST, false },        { juce::AudioProcessor::wrapperType_AudioUnitv3, false },
        { juce::AudioProcessor::wrapperType_AAX, false },        { juce::AudioProcessor::wrapperType_Unity, false },
        { juce::AudioProcessor::wrapperType_LV2, false },
    };

    writeDefault (smallDefault ("5"));

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.reads, RavekAudioProcessor::isUserDefaultWrapper (c.type)) << (int) c.type;
        EXPECT_EQ (c.reads, RavekAudioProcessor::readUserDefaultState (c.type).isValid()) << (int) c.type;

        // loadUserDefault() takes no wrapper type, so the type has to be in place before the
        // processor is constructed.
        auto p = makeProcessorAs (c.type);
        p->loadUserDefault();
        // 5 is the file's value and 0 the parameter's own default, so the two outcomes cannot be
        // confused.
        EXPECT_EQ (c.reads ? 5.0f : 0.0f, rawValue (*p, "band0_gain")) << (int) c.type;
        EXPECT_EQ (c.reads, p->userDefaultApplied) << (int) c.type;
    }
}

TEST_F (UserDefaultTest, EnvironmentVariableSwitchesTheDefaultOff)
{
    writeDefault (smallDefault ("5"));

    struct Case
    {
        const char* value; // nullptr: unset
        bool reads;
    };

    // An empty variable counts as unset. Any text in it switches the default off, whatever it
    // says: "no" works like "1".
    for (const auto& c : { Case { nullptr, true }, Case { "", true }, Case { "1", false }, Case { "no", false } })
    {
        // setenv needs a real string, so the null case removes the variable instead.
        if (c.value == nullptr)
            unsetenv ("KESTRIN_NO_USER_DEFAULT");
        else
            setenv ("KESTRIN_NO_USER_DEFAULT", c.value, 1);

        EXPECT_EQ (c.reads, RavekAudioProcessor::readUserDefaultState (juce::AudioProcessor::wrapperType_VST3).isValid())
            << (c.value == nullptr ? "unset" : c.value);
    }
}

TEST_F (UserDefaultTest, FactoryAppliesTheDefaultAsTheWholeStartingState)
{
    // A hand-made default that is bypassed, frozen, has mappings and switches the quality.
    writeDefault ("<PARAMETERS sarexVersion=\"3\" anaFreeze=\"1\" uiWidth=\"1200\">"
                  "<PARAM id=\"band0_gain\" value=\"6\"/><PARAM id=\"bypass\" value=\"1\"/>"
                  "<PARAM id=\"quality\" value=\"2\"/><Controller device=\"dev\"/></PARAMETERS>");

    setWrapper (juce::AudioProcessor::wrapperType_VST3);
    std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
    // Casting to a reference throws if the factory built another type, which fails the test at
    // this point.
    auto& p = dynamic_cast<RavekAudioProcessor&> (*created);

    EXPECT_EQ (6.0f, rawValue (p, "band0_gain"));
    // The file asks for bypass 1, yet a new instance starts with it off; gain and quality are
    // taken as written.
    EXPECT_EQ (0.0f, rawValue (p, "bypass"));
    EXPECT_EQ (2.0f, rawValue (p, "quality"));
    EXPECT_EQ (0.0f, rawValue (p, "band0_dynSource")) << "migrated";
    EXPECT_EQ (juce::var (1200), p.getStateProperty ("uiWidth", {}));
    EXPECT_FALSE (p.apvts.state.hasProperty ("anaFreeze"));
    EXPECT_FALSE (p.apvts.state.getChildWithName (controllerType).isValid());

    EXPECT_TRUE (p.userDefaultApplied);
    EXPECT_TRUE (p.isSlotALive());
    // One snapshot is compared with both slots: the default fills A and B alike, so switching
    // slots on a new instance changes nothing.
    const auto live = toXmlText (p.apvts.copyState());
    EXPECT_EQ (live, toXmlText (p.slotA));
    EXPECT_EQ (live, toXmlText (p.slotB));
    // The default is the starting point and not an edit, so there is no step that could undo it.
    EXPECT_FALSE (p.undoManager.canUndo());
    EXPECT_EQ (0, p.undoGuard.flags);
    EXPECT_EQ (0, p.midiLearn.getStateReplacedCount()) << "MIDI learn applies its own default";
    EXPECT_FALSE (p.isUpdatePending()) << "the latency update of the quality change is dropped";

    // The host's first chunk, lacking a parameter, keeps the default's value for it.
    auto host = makeProcessor();
    auto chunk = chunkXml (saveChunk (*host));
    auto* hostLive = chunk->getChildByName ("PARAMETERS");
    // The chunk comes from an untouched processor, so it holds quality 0 and, after this removal,
    // no band0_gain. Passing true also deletes the removed element.
    hostLive->removeChildElement (hostLive->getChildByAttribute ("id", "band0_gain"), true);
    loadChunk (p, frame (*chunk));

    EXPECT_EQ (6.0f, rawValue (p, "band0_gain"));
    // The chunk's 0 replaces the default's 2, while the gain missing from the chunk stays at 6.
    EXPECT_EQ (0.0f, rawValue (p, "quality"));
    // Loading a host chunk ends the state in which the default counts as applied.
    EXPECT_FALSE (p.userDefaultApplied);
}

TEST_F (UserDefaultTest, StandaloneFactoryIgnoresTheDefault)
{
    writeDefault (smallDefault ("6"));

    setWrapper (juce::AudioProcessor::wrapperType_Standalone);
    std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
    auto& p = dynamic_cast<RavekAudioProcessor&> (*created);

    EXPECT_EQ (0.0f, rawValue (p, "band0_gain"));
    EXPECT_FALSE (p.userDefaultApplied);
}

TEST_F (UserDefaultTest, ApplyRefusesOtherTreesAndMendsNonFiniteValues)
{
    auto p = makeProcessor();
    // A value other than the parameter's default, so that a refused tree which still reset
    // something would show in the comparison.
    setPlain (*p, "band0_gain", 4.0f);
    const auto before = toXmlText (p->apvts.copyState());

    for (const auto& tree : { juce::ValueTree(), juce::ValueTree ("parameters"), juce::ValueTree ("SAREXEQ") })
    {
        EXPECT_FALSE (p->applyUserDefaultState (tree));
        EXPECT_EQ (before, toXmlText (p->apvts.copyState()));
        EXPECT_FALSE (p->userDefaultApplied);
    }

    // A caller that skips the file checks still never loads a non-finite value.
    auto tree = p->apvts.copyState();
    // findParam returns a handle to the same node, so this edits tree itself; copyState() made a
    // separate copy, so the live state is untouched until the apply.
    findParam (tree, "band0_gain").setProperty ("value", "nan", nullptr);
    EXPECT_TRUE (p->applyUserDefaultState (tree));
    // The result is the parameter's default of 0, not the 4 that was live before.
    EXPECT_EQ (0.0f, rawValue (*p, "band0_gain"));
}
