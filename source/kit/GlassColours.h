#pragma once

#include <juce_graphics/juce_graphics.h>

namespace varlo4::glass
{
/** The kit's base colours, shared by the glass look-and-feel, the kit's sheets and painters and the
    product's palette. */
struct Colours
{
    static inline const juce::Colour accent { 0xffff4a2b }; ///< default first accent; backdrop base
    static inline const juce::Colour raised { 0xff242933 }; ///< top of glass panels and slider glass
    static inline const juce::Colour line   { 0xff4e555f }; ///< rotary ticks; sheet lines
    static inline const juce::Colour ink    { 0xff0b0d11 }; ///< dark text on accent surfaces
    static inline const juce::Colour rim    { 0xff272c35 }; ///< glass rims; rotary track
    static inline const juce::Colour muted  { 0xff79818c }; ///< combo arrow; secondary text
    static inline const juce::Colour panel  { 0xff1b1f26 }; ///< panel, field and menu backgrounds
    static inline const juce::Colour text   { 0xfff2f5f8 }; ///< primary text, value text, focus rings
    static inline const juce::Colour white  { 0xffffffff }; ///< highlights and sheens (low alpha)
    static inline const juce::Colour black  { 0xff000000 }; ///< shadows (low alpha)
    static inline const juce::Colour deep   { 0xff14161c }; ///< deepest background (overlay sheets)

    // The same colours under the names the product's widgets use for them.
    static inline const juce::Colour& outline = line;
    static inline const juce::Colour& edge = rim;
    static inline const juce::Colour& well = deep;
};
} // namespace varlo4::glass
