// Tip grammar, typography and the card's text layout.
#include "kit/TipText.h"

#include <gtest/gtest.h>

using varlo4::ui::TipText;
using Style = varlo4::ui::detail::TooltipCardStyle;

namespace
{
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

const juce::String emDash = utf8 (" \xe2\x80\x94 ");
const juce::String nbsp = utf8 ("\xc2\xa0");
const juce::String joiner = utf8 ("\xe2\x81\xa0");

juce::String structured (std::initializer_list<const char*> parts)
{
    juce::String s = juce::String::charToString (0x1f);
    auto first = true;

    for (auto* p : parts)
    {
        if (! first)
            s += juce::String::charToString (0x1e);
        s += utf8 (p);
        first = false;
    }

    return s;
}
} // namespace

TEST (TipText, ParseSplitsTitleBodyAndDetail)
{
    struct Case { juce::String text, title, body, detail; };
    const auto head47 = juce::String::repeatedString ("A", 47);
    const auto head48 = juce::String::repeatedString ("A", 48);
    const auto line40 = juce::String::repeatedString ("b", 40);
    const auto line41 = juce::String::repeatedString ("b", 41);

    const Case cases[] = {
        { "  GAIN" + emDash + "boosts the band. Range is 24 dB  ", "GAIN", "Boosts the band.", "Range is 24 dB" },
        // the dash title's separator may stand at index 47, not 48
        { head47 + emDash + "body", head47, "Body", "" },
        { head48 + emDash + "body", "", head48 + emDash + "body", "" },
        // a dash after the first line break makes no dash title; the short first line does instead
        { "first line\nHEAD" + emDash + "x", "first line", "HEAD" + emDash + "x", "" },
        // " - " only after a head in capitals with a letter A to Z
        { "EQ - shapes the sound", "EQ", "Shapes the sound", "" },
        { "Eq - shapes the sound", "", "Eq - shapes the sound", "" },
        { "123 - shapes", "", "123 - shapes", "" },
        { "2X - faster", "2X", "Faster", "" },
        // with an em dash present, " - " is not looked at
        { "ABC - def" + emDash + "ghi", "ABC - def", "Ghi", "" },
        // a line title holds up to 40 characters and needs something after it
        { line40 + "\nrest", line40, "Rest", "" },
        { line41 + "\nrest", "", line41 + "\nrest", "" },
        { "Title\n", "", "Title", "" },
        // the lead sentence ends at the first ". " with text after it
        { "Sets gain. more info", "", "Sets gain.", "More info" },
        { "Ends here.", "", "Ends here.", "" },
        { ". starts with a stop", "", ". starts with a stop", "" },
        { "Sets gain.   ", "", "Sets gain.", "" },
        // further lines go into the body, before the detail
        { "T" + emDash + "lead. detail text\nmore line\nlast", "T", "Lead.\nmore line\nlast", "Detail text" },
        // the body's first letter is raised only under a title; non-letters and astral letters stay
        { "lower case body", "", "lower case body", "" },
        { "T" + emDash + "3 dB more", "T", "3 dB more", "" },
        { "T" + emDash + utf8 ("\xf0\x9d\x91\xa5 astral"), "T", utf8 ("\xf0\x9d\x91\xa5 astral"), "" },
        { "T" + emDash + utf8 ("\xc3\xa9t\xc3\xa9"), "T", utf8 ("\xc3\xa9t\xc3\xa9"), "" }, // C locale: ASCII only
    };

    for (const auto& c : cases)
    {
        const auto parts = TipText::parse (c.text);
        EXPECT_EQ (parts.title, c.title) << c.text;
        EXPECT_EQ (parts.body, c.body) << c.text;
        EXPECT_EQ (parts.detail, c.detail) << c.text;
        EXPECT_EQ (parts.note, juce::String()) << c.text;
    }
}

TEST (TipText, CapitaliseFirstRaisesOnlyALowerCaseFirstLetter)
{
    struct Case { juce::String in, out; };
    const Case cases[] = {
        { "", "" }, { "abc", "Abc" }, { "Abc", "Abc" }, { "1abc", "1abc" }, { " abc", " abc" },
        { utf8 ("\xf0\x9d\x91\xa5x"), utf8 ("\xf0\x9d\x91\xa5x") },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TipText::capitaliseFirst (c.in), c.out) << c.in;
}

TEST (TipText, StructuredFormIsReadBackExactly)
{
    struct Case { juce::String text, title, body, detail, note; };
    const Case cases[] = {
        { structured ({ "A", "B" }), "A", "B", "", "" },
        { structured ({ "" }), "", "", "", "" },
        { structured ({ " a ", " b ", " c ", " d " }), " a ", " b ", " c ", " d " },
        { structured ({ "A", "", "C", "D", "E" }), "A", "", "C", "D" },
        { structured ({ "lower", "body. not split" }), "lower", "body. not split", "", "" },
    };

    for (const auto& c : cases)
    {
        const auto parts = TipText::fromString (c.text);
        EXPECT_EQ (parts.title, c.title);
        EXPECT_EQ (parts.body, c.body);
        EXPECT_EQ (parts.detail, c.detail);
        EXPECT_EQ (parts.note, c.note);
    }

    const TipText tip { "T", "B", "D", "N" };
    const auto back = TipText::fromString (tip.toStructured());
    EXPECT_EQ (back.title + back.body + back.detail + back.note, "TBDN");

    // A plain text goes through the grammar.
    EXPECT_EQ (TipText::fromString ("GAIN" + emDash + "x").title, "GAIN");
}

TEST (TipText, SeenKeyIsComponentAndTitle)
{
    juce::Component component;
    const auto hex = juce::String::toHexString ((juce::int64) reinterpret_cast<juce::pointer_sized_int> (&component));
    EXPECT_FALSE (hex.startsWith ("0"));

    EXPECT_EQ (TipText::seenKey (&component, {}), juce::String());
    EXPECT_EQ (TipText::seenKey (&component, "GAIN" + emDash + "boost. 3 dB"), hex + "|GAIN");
    EXPECT_EQ (TipText::seenKey (&component, "GAIN" + emDash + "cut"), hex + "|GAIN"); // body changes keep the key
    EXPECT_EQ (TipText::seenKey (&component, "no title here"), hex + "|no title here");
    EXPECT_EQ (TipText::seenKey (&component, structured ({ "T", "b" })), hex + "|T");
    EXPECT_EQ (TipText::seenKey (nullptr, "x"), "0|x");
}

TEST (TipText, TypographyKeepsUnitsEqualsHyphensAndLastWordsTogether)
{
    struct Case { juce::String in, out; };
    const Case cases[] = {
        { "Boost 12 dB", "Boost 12" + nbsp + "dB" },
        { "at 1 kHz, then", "at 1" + nbsp + "kHz, then" },
        { "(to 5 ms)", "(to 5" + nbsp + "ms)" },
        { "up 3 dB. Next", "up 3" + nbsp + "dB. Next" },
        { "by 3 dB; on", "by 3" + nbsp + "dB; on" },
        { "at 3 s: go", "at 3" + nbsp + "s: go" },
        { "5 DB", "5 DB" },     // units are case-sensitive
        { "5 dBx", "5 dBx" },   // a longer word that begins with a unit
        { "5 sec", "5 sec" },
        { "a dB", "a dB" },     // a space after a letter
        { "SHIFT = fine", "SHIFT" + nbsp + "=" + nbsp + "fine" },
        { "low-pass", "low-" + joiner + "pass" },
        { "-pass", "-pass" },
        { "low-", "low-" },
        { "3-way", "3-way" },
        { "a-3", "a-3" },
        { "one two three", "one two three" },                      // two spaces: kept
        { "one two three four", "one two three" + nbsp + "four" }, // three: the last one binds
        { "a b c d\ne f", "a b c" + nbsp + "d\ne f" },
        { "Q 5 dB band", "Q 5" + nbsp + "dB band" },               // the unit's space no longer counts
    };

    for (const auto& c : cases)
        EXPECT_EQ (TipText::applyTypography (c.in), c.out) << c.in;

    for (const auto* unit : { "%", "dB", "dBFS", "dBTP", "Hz", "kHz", "ms", "s", "LU", "LUFS", "x", "st" })
        EXPECT_EQ (TipText::applyTypography (juce::String ("5 ") + unit), "5" + nbsp + unit) << unit;
}

TEST (TipText, ParagraphsStartOnNewLinesAndEmptyOnesAddNothing)
{
    juce::AttributedString text;
    auto started = false;
    const auto font = juce::Font (12.0f);

    TipText::appendParagraph (text, started, {}, font, juce::Colours::white);
    EXPECT_FALSE (started);
    EXPECT_EQ (text.getText(), juce::String());

    TipText::appendParagraph (text, started, "body", font, juce::Colours::white);
    TipText::appendParagraph (text, started, {}, font, juce::Colours::white);
    TipText::appendParagraph (text, started, "note 2 ms", font, juce::Colours::grey);
    EXPECT_TRUE (started);
    EXPECT_EQ (text.getText(), "body\nnote 2" + nbsp + "ms");
    ASSERT_EQ (text.getNumAttributes(), 2);
    EXPECT_EQ (text.getAttribute (1).colour, juce::Colours::grey);
}

TEST (TipText, LayoutDrawsEachPartInItsStyle)
{
    Style style;
    const auto body = [&] (const juce::String& tip) { return TipText::createLayout (tip, 278.0f, style); };

    // Only a body: it is the first line.
    const auto onlyBody = body (structured ({ "", "Body", "", "" }));
    ASSERT_EQ (onlyBody.getNumLines(), 1);
    EXPECT_EQ (onlyBody.getLine (0).runs[0]->colour, style.bodyColour);

    const auto full = body (structured ({ "gain", "Body", "Detail", "Note" }));
    ASSERT_EQ (full.getNumLines(), 4);
    EXPECT_EQ (full.getLine (0).runs[0]->colour, style.titleColour);
    EXPECT_EQ (full.getLine (1).runs[0]->colour, style.bodyColour);
    EXPECT_EQ (full.getLine (2).runs[0]->colour, style.detailColour);
    EXPECT_EQ (full.getLine (3).runs[0]->colour, style.detailColour);
    EXPECT_TRUE (full.getLine (0).runs[0]->font.isBold());
    EXPECT_FLOAT_EQ (full.getLine (0).runs[0]->font.getHeight(), 10.5f);
    EXPECT_FLOAT_EQ (full.getLine (1).runs[0]->font.getHeight(), 12.5f);
    EXPECT_FLOAT_EQ (full.getLine (2).runs[0]->font.getHeight(), 11.5f);

    // The font function, when set, makes every font.
    int calls = 0;
    style.font = [&] (float h, bool bold) { ++calls; return juce::Font (h * 2.0f, bold ? juce::Font::bold : juce::Font::plain); };
    const auto custom = body (structured ({ "t", "b", "", "" }));
    EXPECT_GE (calls, 2);
    EXPECT_FLOAT_EQ (custom.getLine (1).runs[0]->font.getHeight(), 25.0f);
}

TEST (TipText, LayoutWrapsNeverBetweenANumberAndItsUnit)
{
    Style style;
    const auto tip = structured ({ "", "range 24 dB", "", "" });
    const auto full = TipText::createLayout (tip, 278.0f, style).getWidth();

    // Narrower than the whole line but wider than "range 24": the unit takes its number along.
    for (auto width = full - 1.0f; width > full * 0.5f; width -= 1.0f)
    {
        const auto layout = TipText::createLayout (tip, width, style);
        ASSERT_EQ (layout.getNumLines(), 2) << width;
        EXPECT_EQ (layout.getLine (1).stringRange.getStart(), 6) << width; // "24 dB" on the second line
    }
}

TEST (TipText, WordJoinerDrawsNothing)
{
    Style style;
    const auto plainWidth = TipText::createLayout (structured ({ "", "low", "", "" }), 278.0f, style).getWidth();
    const auto joined = TipText::createLayout (structured ({ "", "low-pass", "", "" }), 278.0f, style);
    // The joiner inserted after the hyphen takes no room.
    const auto font = style.makeFont (style.bodySize, false);
    EXPECT_NEAR (joined.getWidth(), font.getStringWidthFloat ("low-pass"), 0.5f);
    EXPECT_GT (joined.getWidth(), plainWidth);
}
