#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace kestrin::family
{
/** The family's colours, the art set its renderers draw from and the light and shading factors of the
    procedural art. Every painter builds one with the default constructor. */
struct Theme
{
    juce::Colour accent { 0xffff4a2b };
    juce::Colour alert { 0xffe8323c };
    juce::Colour text { 0xfff2f5f8 };
    juce::Colour textSecondary { 0xffc4cad3 };
    juce::Colour muted { 0xff79818c };
    juce::Colour hairline { 0x14ffffff };
    juce::String artSet { "family" };
    float knobLightWhiteMix = 0.0f;
    float knobLightRest = 1.0f;
    float knobLightHover = 1.3f;
    float knobLightDrag = 2.2f;
    float lampLevelDim = 0.2f;
    float lampLevelOn = 2.2f;
    float lampTintHold = 0.12f;
    float alertHueShift = 6.0f;
    float alertDesaturation = 0.11f;
    float alertHoverBrightness = 0.9f;
    float mutedAlphaScale = 0.74f;
    std::array<float, 2> pitLiftGains { 1.7f, 0.6f };
    std::array<float, 2> capArtFactors { 2.0f, 0.055f };

    /** The accent's tint hold as a lamp colour: lampTintHold when the accent is warm, else 1. */
    float tintHoldFor() const;

    /** The alert colour with its hue moved, dimmed when hovered and slightly desaturated. */
    juce::Colour alertShade (bool hovered) const;

    /** A header label's ink from the ladder muted .. text .. white for the rest, hot and down states. */
    juce::Colour textShade (int restStep, int hotStep, bool hot, bool down) const;
};

/** The opaque colour with c's hue, its saturation scaled by (1 - desaturation) and the HSV brightness given. */
juce::Colour withBrightness (juce::Colour c, float brightness, float desaturation);
} // namespace kestrin::family
