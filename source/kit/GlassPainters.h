#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

// The kit's procedural glass drawing: button and panel bodies, the slider glass art, soft strokes,
// the editor backdrop with its glows, vignette and grain, and the entrance easing curve.
// Everything here is stateless; the slider glass cache lives in GlassLookAndFeel.
namespace varlo4::glass
{
/** How paintBackdrop lays its layers over the base colour. */
struct BackdropStyle
{
    float wash = 0.0f;        ///< alpha of a flat fill of the base colour
    float glow = 0.0f;        ///< strength of the main radial glow
    float shiftedGlow = 0.0f; ///< strength of the hue-shifted glow at the lower left
    float hueShift = 0.0f;    ///< hue offset of that glow, fraction of the colour circle (may be negative)
    float floorShade = 0.0f;  ///< strength of the shade over the lowest 38 %
    float vignette = 0.0f;    ///< strength handed to drawCornerVignette
    float grain = 0.0f;       ///< strength handed to drawGrain
    float glowX = 0.0f;       ///< centre of the main glow and spot, fraction of the width
    float glowY = 0.0f;       ///< ... and of the height
    float spot = 0.0f;        ///< strength of the small glow at that centre
};

/** A lit, accent-coloured button body (toggled-on buttons). */
void drawGlassButton (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour accent, juce::Colour accent2,
                      float cornerRadius, bool down);

/** A dark glass surface (buttons, combo boxes, panels). */
void drawGlassPanel (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius, bool highlighted, bool down);

/** Strokes the arc from -halfAngle to +halfAngle (radians clockwise from 12 o'clock) about centre,
    in colour at alpha clamp(alpha, 0, 1). */
void drawSoftStroke (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour,
                     float halfAngle, float thickness, float alpha);

/** Renders the glass body of a knob or slider thumb of `size` logical pixels (at least 8) at `scale`
    physical pixels per logical pixel, lit for keyColour. The image is square, b + 2 ceil(0.3 b) logical
    pixels on a side for a body diameter b (the margin holds the shadow), centred on the body. */
juce::Image renderSliderGlass (int size, float scale, juce::Colour keyColour);

/** The entrance animation's easing: cubic Bezier with control points (0.16, 1) and (0.3, 1); t is clamped. */
float easeOut (float t);

/** easeOut under the name the product's editor uses. */
inline float easeOutCubic (float t) { return easeOut (t); }

/** Pulls colour toward the hue of a warm (red to yellow) base; bases of other hues leave it unchanged. */
juce::Colour warmTint (juce::Colour base, juce::Colour colour);

/** Darkens the four corners of area; never beyond alpha 0.2 however strong. */
void drawCornerVignette (juce::Graphics& g, juce::Rectangle<float> area, float strength);

/** Overlays a fixed 128 x 128 noise tile at opacity min(strength, 0.012). */
void drawGrain (juce::Graphics& g, juce::Rectangle<float> area, float strength);

/** The editor backdrop: wash, glows, spot, hue-shifted glow and floor shade scaled by intensity (0 to 1),
    then the corner vignette and grain. */
void paintBackdrop (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour base, const BackdropStyle& style,
                    float intensity);

namespace detail
{
/** The grain generator's fixed starting state (48 bits). */
constexpr std::uint64_t grainSeed = 0x2545f4914f6cdd1dull & ((std::uint64_t (1) << 48) - 1);

/** The 128 x 128 grain tile; the same on every call. */
juce::Image makeGrainTile();
} // namespace detail
} // namespace varlo4::glass
