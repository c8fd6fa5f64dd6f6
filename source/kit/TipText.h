#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace varlo4::ui
{
namespace detail
{
/** How a tooltip card looks: colours, fonts and sizes. Copied whole; the product replaces it once.
    Reached as TooltipCardLookAndFeel::Style. */
struct TooltipCardStyle
{
    juce::Colour background { 0xff0f1115 };   ///< card fill
    juce::Colour outline { 0xff2e343d };      ///< card border
    juce::Colour shadow { 0x8c000000 };       ///< rim drawn around the card
    juce::Colour titleColour { 0xffeef1f4 };
    juce::Colour bodyColour { 0xffc5cbd3 };
    juce::Colour detailColour { 0xff9aa1ab }; ///< detail and note text
    float cornerRadius = 4.0f;
    bool uppercaseTitle = true;
    bool boldTitle = true;
    float titleKerning = 0.08f;
    float titleSize = 10.5f;
    float bodySize = 12.5f;
    float detailSize = 11.5f;                 ///< detail and note
    float margin = 6.0f;                      ///< distance kept from the edges of the card's area
    bool sampleBackdrop = true;               ///< tint the card from the colour behind it
    std::function<juce::Font (float height, bool bold)> font; ///< empty: the kit's glass font

    /** The style's font maker when set, else varlo4::glass::makeFont. */
    juce::Font makeFont (float height, bool bold) const;
};
} // namespace detail

/** A tip split into the four paragraphs of a card.

    Plain tips follow the kit's grammar ("TITLE — Lead sentence. Detail\nmore lines"); a structured tip
    starts with U+001F and holds title, body, detail and note separated by U+001E, used as given.
    Message thread only. */
struct TipText
{
    juce::String title;
    juce::String body;   ///< lead sentence, then the further lines of the tip
    juce::String detail; ///< the rest of the first line after the lead sentence
    juce::String note;   ///< an added remark (the off-hint)

    static constexpr juce::juce_wchar structuredMark = 0x1f;
    static constexpr juce::juce_wchar partSeparator = 0x1e;

    /** Splits a plain tip by the kit's grammar. */
    static TipText parse (const juce::String& text);

    /** The structured form read back exactly, anything else parsed. */
    static TipText fromString (const juce::String& text);

    /** The text with its first character upper-cased when that is a lower-case letter. */
    static juce::String capitaliseFirst (const juce::String& text);

    /** Identity of a tip on a component for this process: address in hex, "|", then title or tip. */
    static juce::String seenKey (const juce::Component* component, const juce::String& tip);

    /** All four paragraphs in the style's fonts and colours, wrapped at the width. */
    static juce::TextLayout createLayout (const juce::String& tip, float width, const detail::TooltipCardStyle& style);

    /** Appends one paragraph with the typography rules; an empty text appends nothing. */
    static void appendParagraph (juce::AttributedString& target, bool& started, const juce::String& text,
                                 const juce::Font& font, juce::Colour colour);

    /** The typography rules alone: no-break spaces before units and around " = ", word joiners in
        hyphenated words, and no single-word last line. */
    static juce::String applyTypography (const juce::String& text);

    /** The structured form of the four parts. */
    juce::String toStructured() const;
};
} // namespace varlo4::ui
