#pragma once

#include "family/ArtStore.h"
#include "family/Theme.h"

namespace kestrin::family::art
{
/** How a light map is coloured; written into cache keys. */
struct LightLook
{
    juce::uint32 colour = 0xffffffff; // only red, green and blue are used
    float intensity = 0.0f;           // 0 or less: no light
    float whiteMix = 0.0f;            // 0..1, toward white before applying
    float tintHold = 1.0f;            // below 1 the lit pixels are re-tinted toward the colour's hue
};

/** The look part of a cache key: "|" + hex colour + ":" + intensity, whiteMix and tintHold in thousandths. */
juce::String makeKey (const LightLook& look);

/** A new ARGB image of the area of the source (coordinates clamped to its edges; RGB gets alpha 255). */
juce::Image copyRegion (const juce::Image& source, juce::Rectangle<int> area);

/** Adds the light map's area (from lightOrigin, width x height) onto the destination at destOffset, in linear
    light with the look's colour, re-tinting lit pixels when the look's tint hold is below 1. */
void applyLight (const juce::Image& light, juce::Point<int> lightOrigin, juce::Image& destination, juce::Point<int> destOffset,
                 int width, int height, const LightLook& look);

/** The knob of that size at that frame and pixel size, from the cache or rendered now (null when the set
    has no such knob, the pixel size is below 2, or the masters are not decoded yet on this thread). */
juce::Image renderKnob (Store& store, const juce::String& setName, int px, int frameIndex, const LightLook& look, int pixelSize, bool dim);

/** The lamp at that pixel width with the look, from the cache or rendered now (null when not possible yet). */
juce::Image renderLamp (Store& store, const juce::String& setName, const LightLook& look, int pixelWidth);

/** Renders the four lamp states at lampPixelSize so later paints find them cached; nothing at 1 pixel or less. */
void prepareLamps (float scale, float physicalScale);
} // namespace kestrin::family::art

namespace kestrin::family
{
/** The lamp look of a state: 0 faint, 1 dim, 2 (and any other but 3) on, 3 the alert colour. */
art::LightLook lampLookFor (int state);

/** The lamp's pixel width at this scale and physical scale; 0 when no set has a lamp. */
int lampPixelSize (float scale, float physicalScale);

/** Draws the lamp of the state centred on the point; on screen it never blocks (a missing lamp is baked and
    the client repainted). */
void drawLamp (juce::Graphics& g, juce::Component& client, int state, float centreX, float centreY, float scale);

/** A lamp followed by a label in the area. */
void drawCaption (juce::Graphics& g, juce::Component& client, juce::Rectangle<int> area, const juce::String& text, int lampState,
                  bool highlighted, bool selected, float scale);
} // namespace kestrin::family
