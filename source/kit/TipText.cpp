/*
 * Splits tooltip text into title, body, detail and note, and sets them as one wrapped layout.
 * createLayout() runs the whole path: fromString() reads a structured tip back or hands a plain
 * one to parse(), and appendParagraph() puts each non-empty part through applyTypography() before
 * adding it. toStructured() writes the form that fromString() reads, so the two must agree on
 * marks and order. No state is kept between calls.
 */
#include "kit/TipText.h"

#include "kit/GlassFonts.h"

#include <cwctype>
#include <vector>

namespace varlo4::ui
{
namespace
{
constexpr juce::juce_wchar noBreakSpace = 0x00a0;
constexpr juce::juce_wchar wordJoiner = 0x2060;
constexpr int longestDashTitle = 47;  // index of the separator, in characters
constexpr int longestLineTitle = 40;
// Tall enough that height doesn't limit the layout; callers count its lines and measure it.
constexpr float layoutMaxHeight = 1.0e7f;
constexpr float layoutLineSpacing = 2.0f;

// The C library's classes in the default locale, for the Basic Multilingual Plane only.
bool inClassRange (juce::juce_wchar c) noexcept { return c <= 0xffff; }
// The range test has to come before the cast: wint_t has 16 bits on Windows, where a larger
// character would be cut down to an unrelated one.
bool isDigit (juce::juce_wchar c) noexcept { return inClassRange (c) && std::iswdigit (static_cast<wint_t> (c)) != 0; }
bool isSpace (juce::juce_wchar c) noexcept { return inClassRange (c) && std::iswspace (static_cast<wint_t> (c)) != 0; }
bool isLetter (juce::juce_wchar c) noexcept { return inClassRange (c) && std::iswalpha (static_cast<wint_t> (c)) != 0; }
bool isLower (juce::juce_wchar c) noexcept { return inClassRange (c) && std::iswlower (static_cast<wint_t> (c)) != 0; }

const juce::StringArray& units()
{
    static const juce::StringArray list { "%", "dB", "dBFS", "dBTP", "Hz", "kHz", "ms", "s", "LU", "LUFS", "x", "st" };
    return list;
}

bool isUnit (const juce::String& word)
{
    for (const auto& unit : units())
        if (word == unit) // case-sensitive: "DB" or "hz" are words, not units
            return true;

    return false;
}

// One element per character, so neighbours can be looked up by index; indexing a UTF-8
// juce::String walks it from the start.
std::vector<juce::juce_wchar> toChars (const juce::String& text)
{
    std::vector<juce::juce_wchar> chars;
    chars.reserve (static_cast<size_t> (text.length()));

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        chars.push_back (p.getAndAdvance());

    return chars;
}

// Takes the characters from begin up to but not including end. The preallocation is only a first
// guess, as a character may need several bytes.
juce::String fromChars (const std::vector<juce::juce_wchar>& chars, size_t begin, size_t end)
{
    juce::String result;
    result.preallocateBytes (end - begin);

    for (auto i = begin; i < end; ++i)
        result += juce::String::charToString (chars[i]);

    return result;
}

// In "Cuts 12 dB, then" the space after 12 becomes a no-break space, while "3 bands" stays as it
// is. The loop starts at 1 because it looks at the character before the space.
juce::String keepNumbersWithUnits (const juce::String& text)
{
    const auto chars = toChars (text);
    std::vector<juce::juce_wchar> out (chars);

    for (size_t i = 1; i < chars.size(); ++i)
    {
        if (chars[i] != ' ' || ! isDigit (chars[i - 1]))
            continue;

        auto end = i + 1;
        while (end < chars.size() && ! isSpace (chars[end]))
            ++end;

        // Trailing punctuation is dropped for the comparison only, so "ms)" and "dB," still match;
        // the text keeps it.
        if (isUnit (fromChars (chars, i + 1, end).trimCharactersAtEnd (".,;:)")))
            out[i] = noBreakSpace;
    }

    return fromChars (out, 0, out.size());
}

juce::String joinHyphenatedWords (const juce::String& text)
{
    const auto chars = toChars (text);
    std::vector<juce::juce_wchar> out;
    out.reserve (chars.size() + 4);

    for (size_t i = 0; i < chars.size(); ++i)
    {
        out.push_back (chars[i]);

        // Letters are required on both sides, so "off-hint" is joined but "-6" and a spaced dash
        // are not.
        if (chars[i] == '-' && i > 0 && i + 1 < chars.size() && isLetter (chars[i - 1]) && isLetter (chars[i + 1]))
            out.push_back (wordJoiner);
    }

    return fromChars (out, 0, out.size());
}

juce::String keepLastTwoWordsTogether (const juce::String& text)
{
    juce::StringArray lines;
    lines.addTokens (text, "\n", "");

    for (auto& line : lines)
    {
        const auto last = line.lastIndexOfChar (' ');

        // Three ordinary spaces mean at least four words on a tidy line; shorter lines are left
        // free to break. "Sets the output level" keeps "output level" together.
        if (last >= 1 && line.retainCharacters (" ").length() >= 3)
            line = line.replaceSection (last, 1, juce::String::charToString (noBreakSpace));
    }

    return lines.joinIntoString ("\n");
}
} // namespace

juce::Font detail::TooltipCardStyle::makeFont (float height, bool bold) const
{
    return font ? font (height, bold) : glass::makeFont (height, bold);
}

// For example, "GAIN — sets the level. Double-click resets\nShift for fine" gives the title
// "GAIN", the body "Sets the level.\nShift for fine" and the detail "Double-click resets".
TipText TipText::parse (const juce::String& text)
{
    TipText parts;
    auto s = text.trim();

    auto dash = s.indexOf (juce::CharPointer_UTF8 (" \xe2\x80\x94 "));

    if (dash < 0)
    {
        // A plain hyphen is common inside sentences, so it separates a title only when the text
        // before it is all capitals with at least one letter A to Z: "GAIN - ..." does, "Low -
        // high" and "12 - 24" don't.
        const auto hyphen = s.indexOf (" - ");

        if (hyphen > 0)
        {
            const auto head = s.substring (0, hyphen);

            if (head.isNotEmpty() && head == head.toUpperCase() && head.containsAnyOf ("ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
                dash = hyphen;
        }
    }

    const auto newline = s.indexOfChar ('\n');

    // The separator must lie on the first line and not too far in; otherwise a short first line
    // followed by more text may still become the title.
    if (dash >= 1 && dash <= longestDashTitle && (newline < 0 || dash < newline))
    {
        parts.title = s.substring (0, dash).trim();
        // Both separators are three characters long, a dash with a space on each side.
        s = s.substring (dash + 3).trim();
    }
    else if (newline > 0)
    {
        const auto first = s.substring (0, newline).trim();
        const auto rest = s.substring (newline + 1).trim();

        if (first.length() <= longestLineTitle && rest.isNotEmpty())
        {
            parts.title = first;
            s = rest;
        }
    }

    const auto lineEnd = s.indexOfChar ('\n');
    const auto line = (lineEnd < 0 ? s : s.substring (0, lineEnd)).trim();
    const auto more = lineEnd < 0 ? juce::String() : s.substring (lineEnd + 1).trim();

    const auto stop = line.indexOf (". ");
    const auto afterStop = stop > 0 ? line.substring (stop + 2).trim() : juce::String();

    // The first line is split only when something follows the full stop, which stays with the
    // body.
    if (afterStop.isNotEmpty())
    {
        parts.body = line.substring (0, stop + 1);
        parts.detail = afterStop;
    }
    else
    {
        parts.body = line;
    }

    if (more.isNotEmpty())
        parts.body << "\n" << more;

    // Text after a title often starts in lower case; a tip without a title keeps its first letter
    // as written.
    if (parts.title.isNotEmpty())
        parts.body = capitaliseFirst (parts.body);

    parts.detail = capitaliseFirst (parts.detail);
    return parts;
}

TipText TipText::fromString (const juce::String& text)
{
    if (text.isEmpty() || text[0] != structuredMark)
        return parse (text);

    juce::StringArray tokens;
    tokens.addTokens (text.substring (1), juce::String::charToString (partSeparator), "");

    // Missing parts become empty and tokens past the fourth are ignored, so the indexing below
    // stays in range.
    while (tokens.size() < 4)
        tokens.add ({});

    return { tokens[0], tokens[1], tokens[2], tokens[3] };
}

juce::String TipText::capitaliseFirst (const juce::String& text)
{
    if (text.isEmpty() || ! isLower (text[0]))
        return text;

    // isLower() accepts only characters up to 0xffff, so the cast loses nothing.
    return juce::String::charToString (static_cast<juce::juce_wchar> (std::towupper (static_cast<wint_t> (text[0]))))
         + text.substring (1);
}

juce::String TipText::seenKey (const juce::Component* component, const juce::String& tip)
{
    if (tip.isEmpty())
        return {};

    // With a title the rest of the tip doesn't count, so a body that changes keeps the same key.
    const auto title = fromString (tip).title;
    return juce::String::toHexString (static_cast<juce::int64> (reinterpret_cast<juce::pointer_sized_int> (component)))
         + "|" + (title.isNotEmpty() ? title : tip);
}

juce::String TipText::toStructured() const
{
    const auto separator = juce::String::charToString (partSeparator);
    // Empty parts are written too, so there are always three separators. A part must not contain
    // U+001E itself, or it would be read back as two.
    return juce::String::charToString (structuredMark) + title + separator + body + separator + detail + separator + note;
}

juce::String TipText::applyTypography (const juce::String& text)
{
    // Units come first because they look for ordinary spaces. The last two words come at the end
    // because spaces already made no-break must not be counted.
    auto result = keepNumbersWithUnits (text);

    const auto nbsp = juce::String::charToString (noBreakSpace);
    result = result.replace (" = ", nbsp + "=" + nbsp);

    return keepLastTwoWordsTogether (joinHyphenatedWords (result));
}

void TipText::appendParagraph (juce::AttributedString& target, bool& started, const juce::String& text,
                               const juce::Font& font, juce::Colour colour)
{
    if (text.isEmpty())
        return;

    auto typeset = applyTypography (text);

    // The flag is shared by the calls for one layout, so an empty title or body leaves no blank
    // line.
    if (started)
        typeset = "\n" + typeset;

    target.append (typeset, font, colour);
    started = true;
}

juce::TextLayout TipText::createLayout (const juce::String& tip, float width, const detail::TooltipCardStyle& style)
{
    const auto parts = fromString (tip);

    juce::AttributedString text;
    text.setLineSpacing (layoutLineSpacing);
    text.setJustification (juce::Justification::topLeft);
    text.setWordWrap (juce::AttributedString::byWord);

    auto started = false;
    const auto titleFont = style.makeFont (style.titleSize, style.boldTitle).withExtraKerningFactor (style.titleKerning);
    appendParagraph (text, started, style.uppercaseTitle ? parts.title.toUpperCase() : parts.title, titleFont, style.titleColour);
    appendParagraph (text, started, parts.body, style.makeFont (style.bodySize, false), style.bodyColour);

    const auto detailFont = style.makeFont (style.detailSize, false);
    appendParagraph (text, started, parts.detail, detailFont, style.detailColour);
    appendParagraph (text, started, parts.note, detailFont, style.detailColour);

    juce::TextLayout layout;
    layout.createLayout (text, width, layoutMaxHeight);
    return layout;
}
} // namespace varlo4::ui
