/*
 * Feeds randomly damaged state chunks to one processor and checks after each load that its
 * parameters and trees are still usable. makeSeedChunks builds two valid chunks, Mutator damages a
 * copy of one of them per iteration, and findBadParameter judges the live values afterwards. The
 * target is not recreated between iterations, so damage that slips through one load carries into
 * the next. The random seed is fixed, so equal seed chunks give the same run of mutations.
 */
#include <gtest/gtest.h>

#include "processor/StateTestSupport.h"

#include <cmath>
#include <string>
#include <vector>

using namespace statetest;

namespace
{
constexpr int fuzzIterations = 2000;
constexpr int64_t fuzzSeed = 0x5a12e7;

// Several entries parse as a double but do not fit a float: 1e39 and 1e308 overflow to infinity,
// 1e-320 drops to zero, while 3.4028235e38 is the largest finite float.
const char* const nastyValues[] = { "nan", "-nan", "NaN", "inf", "-inf", "Infinity", "1e39", "-1e39", "1e308",
                                    "1e-320", "", "abc", "0x1p3", "  7  ", "1,5", "99999999999999999999",
                                    "-0", "3.4028235e38", "-3.5e38", "1e", "--1", "0.5" };

const char* const nastyTags[] = { "parameters", "PARAMETERS", "SAREXEQ", "sarexeq", "SLOT_A", "SLOT_B",
                                  "PARAM", "Param", "Controller", "X" };

std::string bytesOf (const juce::MemoryBlock& block)
{
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

juce::MemoryBlock blockOf (const std::string& bytes)
{
    return { bytes.data(), bytes.size() };
}

/** Re-frames text bytes with a correct length field and terminating zero. */
std::string frameBytes (const std::string& text)
{
    std::string out (8, '\0');
    const uint32_t magic = 0x21324356, length = (uint32_t) text.size();
    for (int i = 0; i < 4; ++i)
    {
        // Low byte first: the magic is stored as 56 43 32 21.
        out[(size_t) i] = (char) (magic >> (8 * i));
        out[(size_t) (4 + i)] = (char) (length >> (8 * i));
    }
    return out + text + '\0';
}

std::vector<size_t> findAll (const std::string& text, const std::string& what)
{
    std::vector<size_t> found;
    for (auto pos = text.find (what); pos != std::string::npos; pos = text.find (what, pos + 1))
        found.push_back (pos);
    return found;
}

class Mutator
{
public:
    explicit Mutator (int64_t seed) : random (seed) {}

    // Needs an intact framed chunk of at least 9 bytes, since the text edit strips the 8 header
    // bytes and the closing zero: a 100-byte chunk yields 91 bytes of text. Draws 3 and 4 both
    // edit text, so two in five mutations keep a valid frame and get past the header checks.
    std::string mutate (const std::string& chunk)
    {
        switch (random.nextInt (5))
        {
            case 0:  return flipBytes (chunk);
            case 1:  return cut (chunk);
            case 2:  return setLengthField (chunk, (uint32_t) random.nextInt());
            default: return frameBytes (editText (chunk.substr (8, chunk.size() - 9)));
        }
    }

private:
    std::string flipBytes (std::string chunk)
    {
        // The XOR mask is 1 to 255, never 0, so each hit alters its byte, though two hits on one
        // position can cancel out.
        for (int n = 1 + random.nextInt (16); --n >= 0;)
            chunk[(size_t) random.nextInt ((int) chunk.size())] ^= (char) (1 + random.nextInt (255));
        return chunk;
    }

    std::string cut (const std::string& chunk)
    {
        auto cutChunk = chunk.substr (0, (size_t) random.nextInt ((int) chunk.size() + 1));
        // Half of the longer cuts get a matching length, so the loader sees truncated XML instead
        // of a length mismatch. A 50-byte cut claims 41 bytes of text.
        if (cutChunk.size() > 9 && random.nextBool())
            cutChunk = setLengthField (cutChunk, (uint32_t) cutChunk.size() - 9);
        return cutChunk;
    }

    static std::string setLengthField (std::string chunk, uint32_t length)
    {
        // A cut may end inside the header, so only the length bytes that exist are written.
        for (size_t i = 0; i < 4 && 4 + i < chunk.size(); ++i)
            chunk[4 + i] = (char) (length >> (8 * i));
        return chunk;
    }

    std::string editText (std::string text)
    {
        // One to four edits pile up, each working on the result of the last, so every helper must
        // cope with text that is empty or already broken.
        for (int n = 1 + random.nextInt (4); --n >= 0;)
        {
            switch (random.nextInt (6))
            {
                case 0:  replaceQuoted (text, "value=\"", pick (nastyValues)); break;
                case 1:  replaceQuoted (text, "=\"", randomText()); break;
                case 2:  renameTag (text); break;
                case 3:  eraseSpan (text); break;
                case 4:  duplicateSpan (text); break;
                default: insertBytes (text); break;
            }
        }
        return text;
    }

    template <size_t N>
    const char* pick (const char* const (&list)[N])
    {
        return list[random.nextInt ((int) N)];
    }

    std::string randomText()
    {
        static const char alphabet[] = "0123456789.-+eE naif\"<>&;/x";
        std::string s;
        // Up to seven characters, possibly none. The alphabet includes quotes and markup, which
        // can end the attribute early or break the XML.
        for (int n = random.nextInt (8); --n >= 0;)
            s += alphabet[random.nextInt ((int) sizeof (alphabet) - 1)];
        return s;
    }

    void replaceQuoted (std::string& text, const std::string& opener, const std::string& replacement)
    {
        const auto found = findAll (text, opener);
        if (found.empty())
            return;

        const auto start = found[(size_t) random.nextInt ((int) found.size())] + opener.size();
        const auto end = text.find ('"', start);
        if (end != std::string::npos)
            text.replace (start, end - start, replacement);
    }

    void renameTag (std::string& text)
    {
        const auto found = findAll (text, "<");
        if (found.empty())
            return;

        auto start = found[(size_t) random.nextInt ((int) found.size())] + 1;
        // The slash of a closing tag is kept. Just one tag is renamed, so a self-closing element
        // stays well formed while a pair no longer matches.
        if (start < text.size() && text[start] == '/')
            ++start;
        const auto end = text.find_first_of (" />", start);
        if (end != std::string::npos)
            text.replace (start, end - start, pick (nastyTags));
    }

    void eraseSpan (std::string& text)
    {
        if (text.empty())
            return;
        const auto start = (size_t) random.nextInt ((int) text.size());
        text.erase (start, (size_t) random.nextInt (200));
    }

    void duplicateSpan (std::string& text)
    {
        if (text.empty())
            return;
        const auto start = (size_t) random.nextInt ((int) text.size());
        // The copy lands directly before the original, and substr stops at the end of the text, so
        // up to 299 bytes are doubled.
        text.insert (start, text.substr (start, (size_t) random.nextInt (300)));
    }

    void insertBytes (std::string& text)
    {
        static const char awkward[] = { '\xc3', '\xff', '\xf0', '\x80', '\0', '<', '"', '&' };
        const auto at = (size_t) random.nextInt ((int) text.size() + 1);
        // A brace-initialised array has no hidden terminator, so all of sizeof is usable here,
        // unlike the string alphabet in randomText.
        text.insert (at, 1, awkward[random.nextInt ((int) sizeof (awkward))]);
    }

    // All choices draw from this one generator, so adding or removing a draw changes every later
    // mutation.
    juce::Random random;
};

/** Empty when every parameter is finite and inside its range, else a description of the first that is not. */
juce::String findBadParameter (RavekAudioProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        const auto raw = p.apvts.getRawParameterValue (ranged->paramID)->load();
        const auto& range = ranged->getNormalisableRange();
        const auto normalised = ranged->getValue();

        // NaN fails every comparison, so the raw value needs isfinite, and the normalised check is
        // written as a negated "inside" test to catch NaN too.
        if (! std::isfinite (raw) || raw < range.start || raw > range.end || ! (normalised >= 0.0f && normalised <= 1.0f))
            return ranged->paramID + " = " + juce::String (raw);
    }

    return {};
}

std::vector<std::string> makeSeedChunks()
{
    auto p = makeProcessor();
    setPlain (*p, "band1_dyn", 1.0f);
    setPlain (*p, "band1_dynThresh", -30.0f);
    setPlain (*p, "band2_gain", 6.5f);
    p->storeSlot (1);
    setPlain (*p, "band3_freq", 5000.0f);
    p->setStateProperty ("anaFreeze", true);
    p->setStateProperty ("uiWidth", 1100);

    // Gives the state a child of another type, so mutations also start from a tree with more than
    // parameters in it.
    juce::ValueTree controller ("Controller");
    controller.setProperty ("device", "x", nullptr);
    p->apvts.state.appendChild (controller, nullptr);

    const auto current = bytesOf (saveChunk (*p));
    // Bypasses getStateInformation and frames the parameter tree alone, giving the loader a second
    // starting form.
    const auto older = bytesOf (frame (*p->apvts.copyState().createXml()));
    return { current, older };
}
} // namespace

TEST (StateFuzz, MutatedChunksNeverLeaveABadState)
{
    const auto seeds = makeSeedChunks();
    Mutator mutator (fuzzSeed);
    auto target = makeProcessor();

    int loadsThatChangedState = 0;
    auto before = saveChunk (*target);

    for (int i = 0; i < fuzzIterations; ++i)
    {
        const auto& seed = seeds[(size_t) i % seeds.size()];
        const auto mutated = mutator.mutate (seed);

        loadChunk (*target, blockOf (mutated));
        const auto after = saveChunk (*target);
        loadsThatChangedState += before == after ? 0 : 1;
        before = after;

        const auto bad = findBadParameter (*target);
        // ASSERT ends the test at the first bad state, because later iterations would build on it.
        ASSERT_TRUE (bad.isEmpty()) << "iteration " << i << ": " << bad;
        ASSERT_TRUE (target->apvts.state.hasType (ravek::ids::parameters)) << "iteration " << i;
        ASSERT_TRUE (target->slotA.hasType (ravek::ids::parameters)) << "iteration " << i;
        ASSERT_TRUE (target->slotB.hasType (ravek::ids::parameters)) << "iteration " << i;

        // Whatever was loaded saves as a chunk that loads back to itself.
        if (i % 25 == 0)
        {
            loadChunk (*target, after);
            ASSERT_TRUE (saveChunk (*target) == after) << "iteration " << i;
        }

        // The slots get the same treatment when they go live.
        if (i % 50 == 0)
        {
            target->recallSlot (0);
            target->recallSlot (1);
            ASSERT_TRUE (findBadParameter (*target).isEmpty()) << "iteration " << i;
        }
    }

    // The mutations must reach the loader, not only its first checks.
    EXPECT_GT (loadsThatChangedState, fuzzIterations / 10);
}
