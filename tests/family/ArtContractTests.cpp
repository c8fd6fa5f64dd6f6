/*
 * Feeds small JSON texts to parseContractText and compares the Contract it fills, field by field,
 * with what should come out. The cases run from text that must leave every default standing,
 * through missing or ill-typed fields inside otherwise readable contracts, to numbers far outside
 * int. Two helpers carry the shared work: one parses into a fresh Contract, the other checks that
 * a Contract still looks untouched. The tests share no state, so their order does not matter.
 */
#include "family/ArtContract.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace kestrin::family::art;

namespace
{
// Starts from a default Contract, so a field the text does not set shows its default in the
// result.
Contract parse (const char* json)
{
    Contract c;
    parseContractText (juce::String::fromUTF8 (json), c);
    return c;
}

// Several defaults are not zero (3.6, 48, 1.1, 16), so a parser that clears a field instead of
// leaving it alone is caught as well as one that reads too much.
void expectDefaults (const Contract& c)
{
    EXPECT_FALSE (c.hasLamp);
    EXPECT_FALSE (c.hasHeader);
    EXPECT_FALSE (c.hasHeadKey);
    EXPECT_TRUE (c.knobs.empty());
    EXPECT_TRUE (c.crops.empty());
    EXPECT_TRUE (c.regions.empty());
    EXPECT_FLOAT_EQ (c.lamp.r, 3.6f);
    EXPECT_FLOAT_EQ (c.header.h, 48.0f);
    EXPECT_FLOAT_EQ (c.headKey.edge, 1.1f);
    EXPECT_EQ (c.headKey.ends[0], 16);
    EXPECT_EQ (c.frame, juce::Point<int>());
    EXPECT_TRUE (c.deck.isEmpty());
    EXPECT_EQ (c.mean, 0u);
}
} // namespace

TEST (ArtContract, UnreadableOrWronglyTypedContractsKeepEveryDefault)
{
    // In the knobs case no entry counts: a has px 0, b has no frames and c is no object, so the
    // map stays empty. The last case shows that one text element spoils a point or a colour whole:
    // 176 does not get through, and neither do 16 and 18.
    const char* const cases[] = {
        "",
        "not json {",
        "{\"knobs\": ",
        "[1, 2, 3]",
        "42",
        "{\"knobs\": 5, \"crops\": [1, 2], \"regions\": \"x\", \"headkey\": [1], \"header\": 3, \"frame\": [464], \"mean\": [1, 2]}",
        "{\"knobs\": {\"a\": {\"px\": 0, \"frames\": 61}, \"b\": {\"px\": 48}, \"c\": 7}}",
        "{\"frame\": [\"464\", 176], \"mean\": [16, \"17\", 18], \"deck\": null}",
    };
    for (auto* json : cases)
    {
        SCOPED_TRACE (json);
        expectDefaults (parse (json));
    }
}

TEST (ArtContract, TextJuceCannotReadSafelyKeepsEveryDefault)
{
    // A good contract left open, with knob 48 and a deck. The cases built on it add one bad part
    // each, so keeping even the good half would put a knob in the map and fail expectDefaults.
    const auto knob = std::string (R"({"knobs":{"48":{"px":48,"frames":61}},"deck":"panel")");
    // Among them are nesting 200000 and 33 arrays deep, an integer of twenty digits, a quote that
    // opens inside an array and never closes, an overlong UTF-8 pair, and a UTF-8 lead byte with
    // nothing after it.
    const std::string cases[] = {
        std::string (200000, '['),
        knob + R"(,"x":)" + std::string (33, '[') + std::string (33, ']') + "}",
        knob + R"(,"":1})",
        knob + R"(,"n":99999999999999999999})",
        knob + R"(,"n":[-"]})",
        knob + ",\"d\":\"\xc1\x84\"}",
        knob + "}\xd1",
    };
    for (const auto& json : cases)
    {
        // Eighty characters keep the 200000 brackets out of a failure message.
        SCOPED_TRACE (json.substr (0, 80));
        Contract c;
        const juce::String text (juce::CharPointer_UTF8 (json.c_str())); // the bytes as they are
        // The malformed bytes must survive the trip into juce::String, or the parser would be
        // tried on other text than the case gives.
        ASSERT_EQ (std::string (text.toRawUTF8()), json);
        parseContractText (text, c);
        expectDefaults (c);
    }

    // The same contract nested within the bound is read.
    const auto within = parse ((knob + R"(,"x":)" + std::string (30, '[') + std::string (30, ']') + "}").c_str());
    // 30 arrays and the object around them make 31 levels, against 34 in the case above.
    EXPECT_EQ (within.knobs.count (48), 1u);
    EXPECT_EQ (within.deck, "panel");
}

TEST (ArtContract, KnobFieldsOutOfRangeOrMissingTakeTheirDefaults)
{
    // The knob is filed under its px, 48, not under its key k.
    const auto c = parse (R"({"knobs": {"k": {"px": 48, "frames": 61, "frame": 72.0,
        "radius": 0, "centre": ["a", 1],
        "masters": {"x2": {"size": 144, "cols": 0, "cell": [49], "at": [[1.5, 2.5], "x", [3, 4]]}}}}})");
    ASSERT_EQ (c.knobs.count (48), 1u);
    const auto& k = c.knobs.at (48);
    EXPECT_FLOAT_EQ (k.radius, 1.0f / 3.0f);
    EXPECT_EQ (k.centre, juce::Point<float> (0.5f, 0.5f));
    EXPECT_EQ (k.mean, 0xff181a1eu);
    EXPECT_TRUE (k.dimBody.isEmpty());
    EXPECT_EQ (k.masters[0].size, 144);
    EXPECT_EQ (k.masters[0].cols, 1);
    // A cell needs both numbers: the lone 49 is dropped, not kept as a width.
    EXPECT_EQ (k.masters[0].cellWidth, 0);
    EXPECT_EQ (k.masters[0].cellHeight, 0);
    // Halves round to even; an element that is no point adds 0, 0.
    const std::vector<juce::Point<int>> at { { 2, 2 }, { 0, 0 }, { 3, 4 } };
    EXPECT_EQ (k.masters[0].at, at);
    // x2 fills masters[0]. With x36 absent, masters[1] has size 0 but cols 1, a value that can
    // still be divided by.
    EXPECT_EQ (k.masters[1].size, 0);
    EXPECT_EQ (k.masters[1].cols, 1);
}

TEST (ArtContract, ColoursClampPerChannelAndLaterKnobsOfOneSizeWin)
{
    const auto c = parse (R"({"mean": [300, -5, 18],
        "knobs": {"a": {"px": 60, "frames": 10, "mean": [1, 2, 3]}, "b": {"px": 60, "frames": 20}}})");
    // 300 clamps to 255 (ff), -5 to 0, and 18 is 12 in hex, all under full alpha.
    EXPECT_EQ (c.mean, 0xffff0012u);
    ASSERT_EQ (c.knobs.size(), 1u);
    EXPECT_EQ (c.knobs.at (60).frames, 20);
    // b replaces a whole: the mean 1, 2, 3 of a is not carried over, and b, which gives none, gets
    // the default colour.
    EXPECT_EQ (c.knobs.at (60).mean, 0xff181a1eu);
}

TEST (ArtContract, LampWithoutRadiusReadsZeroWhileNoLampKeepsTheDefault)
{
    const auto withLamp = parse (R"({"lamp": {"size": [20, 20], "centre": [10.0, 10.0]}})");
    EXPECT_TRUE (withLamp.hasLamp);
    EXPECT_FLOAT_EQ (withLamp.lamp.r, 0.0f);
    EXPECT_EQ (withLamp.lamp.size, juce::Point<int> (20, 20));

    // The presence of the key sets hasLamp, even with null. A value that is no object has no
    // fields to read, so r comes out as 0 and not as its default 3.6.
    for (const auto* json : { R"({"lamp": 5})", R"({"lamp": null})", R"({"lamp": 0})", R"({"lamp": []})" })
    {
        const auto anyValue = parse (json);
        EXPECT_TRUE (anyValue.hasLamp) << json;
        EXPECT_EQ (anyValue.lamp.size, juce::Point<int>()) << json;
        EXPECT_FLOAT_EQ (anyValue.lamp.r, 0.0f) << json;
    }

    const auto none = parse ("{}");
    EXPECT_FALSE (none.hasLamp);
    EXPECT_FLOAT_EQ (none.lamp.r, 3.6f);
}

TEST (ArtContract, HeadKeyHeaderCropsAndRegionsAreRead)
{
    const auto c = parse (R"({
        "headkey": {"size": [204, 27], "cell": [2, 2, 200], "ends": [8, 9], "body": "b", "hover": "h"},
        "header": {"h": 44, "pits": [[1, 2], 3]},
        "crops": {"pit": {"x2": [1, 2, 3, 4], "x36": [1, 2, 3]}},
        "regions": {"r": {"type": "toggle", "rect": [5, 6, 7, 8], "states": ["off", "on"],
                          "lights": [{"file": "l", "rect": [1, 1, 2, 2]}], "keys": [[0, 0, 4, 4], 1], "key": [1, 1, 2, 2],
                          "seats": [1.5, 2.5], "seatY": 3, "cap": [1, 2], "centre": [3], "r": 2.5}}})");
    EXPECT_TRUE (c.hasHeadKey);
    EXPECT_EQ (c.headKey.size, juce::Point<int> (204, 27));
    // Three numbers make no rectangle, so the cell is empty. The edge is missing and reads 0, not
    // its default 1.1, because a headkey is present.
    EXPECT_TRUE (c.headKey.cell.isEmpty());
    EXPECT_FLOAT_EQ (c.headKey.edge, 0.0f);
    EXPECT_EQ (c.headKey.ends[1], 9);

    EXPECT_TRUE (c.hasHeader);
    EXPECT_FLOAT_EQ (c.header.h, 44.0f);
    ASSERT_EQ (c.header.pits.size(), 2u);
    // An element that is no point keeps its place as 0, 0, so the indexes of later ones do not
    // shift.
    EXPECT_EQ (c.header.pits[1], juce::Point<float>());

    ASSERT_EQ (c.crops.count ("pit"), 1u);
    EXPECT_EQ (c.crops.at ("pit").x2, juce::Rectangle<int> (1, 2, 3, 4));
    EXPECT_TRUE (c.crops.at ("pit").x36.isEmpty());

    ASSERT_EQ (c.regions.count ("r"), 1u);
    const auto& r = c.regions.at ("r");
    EXPECT_EQ (r.type, "toggle");
    EXPECT_EQ (r.rect, juce::Rectangle<int> (5, 6, 7, 8));
    EXPECT_EQ (r.states, juce::StringArray ({ "off", "on" }));
    ASSERT_EQ (r.lights.size(), 1u);
    EXPECT_EQ (r.lights[0].rect, juce::Rectangle<int> (1, 1, 2, 2));
    // Two come from keys and one from key, which goes last. The 1 inside keys becomes an empty
    // rectangle.
    ASSERT_EQ (r.keys.size(), 3u);
    EXPECT_TRUE (r.keys[1].isEmpty());
    EXPECT_EQ (r.keys[2], juce::Rectangle<float> (1, 1, 2, 2));
    EXPECT_EQ (r.seats, (std::vector<float> { 1.5f, 2.5f }));
    EXPECT_EQ (r.cap, juce::Point<float> (1, 2));
    EXPECT_EQ (r.centre, juce::Point<float>());
    EXPECT_FLOAT_EQ (r.r, 2.5f);
}

TEST (ArtContract, NumbersBeyondIntClampBeforeTheyAreConverted)
{
    // Converting such a double to int is undefined; the sanitizer build reports it.
    const auto c = parse (R"({"frame": [1e10, -1e10],
                              "crops": {"c": {"x2": [1e10, -1e300, 2147483648, -2147483649], "x36": [1.5e9, 9e99, 7.9, -7.9]}},
                              "regions": {"r": {"rect": [1e10, 0, 0, 1e10]}},
                              "headkey": {"ends": [1e10, -1e10]},
                              "mean": [1e10, -1e10, 300.0],
                              "knobs": {"k": {"px": 1e10, "frames": 3e9, "masters": {"x2": {"size": 1e10, "cols": -1e10,
                                                                                             "cell": [1e10, -1e10], "at": [[1e10, -1e10]]}}}}})");
    constexpr auto most = std::numeric_limits<int>::max();
    constexpr auto least = std::numeric_limits<int>::min();

    EXPECT_EQ (c.frame, juce::Point<int> (most, least));
    // 2147483648 is one above the largest int and -2147483649 one below the smallest, so the edges
    // of the range are tried and not only huge values.
    EXPECT_EQ (c.crops.at ("c").x2, juce::Rectangle<int> (most, least, most, least));
    // Crops cut the fraction toward zero, 7.9 to 7 and -7.9 to -7, unlike the positions in at,
    // which are rounded.
    EXPECT_EQ (c.crops.at ("c").x36, juce::Rectangle<int> (1500000000, most, 7, -7));
    EXPECT_EQ (c.regions.at ("r").rect, juce::Rectangle<int> (most, 0, 0, most));
    EXPECT_EQ (c.headKey.ends[0], most);
    EXPECT_EQ (c.headKey.ends[1], least);
    EXPECT_EQ (c.mean, 0xffff00ffu);

    // px is clamped before it becomes the key, so the knob is found under the largest int.
    ASSERT_EQ (c.knobs.count (most), 1u);
    const auto& knob = c.knobs.at (most);
    EXPECT_EQ (knob.frames, most);
    EXPECT_EQ (knob.masters[0].size, most);
    // cols has its own floor: -1e10 gives 1, not the smallest int.
    EXPECT_EQ (knob.masters[0].cols, 1);
    EXPECT_EQ (knob.masters[0].cellWidth, most);
    EXPECT_EQ (knob.masters[0].cellHeight, least);
    ASSERT_EQ (knob.masters[0].at.size(), 1u);
    EXPECT_EQ (knob.masters[0].at[0], juce::Point<int> (most, least));
}

TEST (ArtContract, NumbersInTextWithExponentsBeyondIntReadAsJuceReads1e400)
{
    // JUCE's text-to-number conversion overflows an int on such an exponent; the sanitizer build reports it.
    const auto c = parse (R"({"knobs": {"k": {"px": "48", "frames": "1e99999999999", "frame": "-1e99999999999"}},
                              "lamp": {"r": "1e-99999999999"}, "header": {"h": "1e99999999999"},
                              "headkey": {"edge": "-1e99999999999"}})");
    constexpr auto inf = std::numeric_limits<float>::infinity();

    // A single field such as px also takes a number written as text, though a point or a colour
    // does not.
    ASSERT_EQ (c.knobs.count (48), 1u);
    EXPECT_EQ (c.knobs.at (48).frames, std::numeric_limits<int>::max());
    // Float fields keep the infinity, while frames clamps it to an int. EXPECT_EQ matters here:
    // EXPECT_FLOAT_EQ would also accept the largest finite float as infinity.
    EXPECT_EQ (c.knobs.at (48).frame, -inf);
    EXPECT_EQ (c.lamp.r, 0.0f);
    EXPECT_EQ (c.header.h, inf);
    EXPECT_EQ (c.headKey.edge, -inf);
}
