#pragma once

#include "family/KnobArt.h"

#include <vector>

namespace kestrin::family::art
{
/** One light of a patch: a crop of the deck (also the name of its light image) and its look. */
struct PatchLight
{
    juce::String crop;
    LightLook look;
};

/** A rounded rectangle of the deck (design units) whose pixels are brightened or darkened in linear light. */
struct Lift
{
    float x = 0, y = 0, width = 0, height = 0;
    float radius = 0;
    float gain = 1;    // factor on linear light at full coverage; 1 changes nothing
    float feather = 0; // soft edge width; one master pixel when 0 or less
};

/** A piece of the deck at target size and where it goes (target pixels of a width x height deck). */
struct Patch
{
    juce::Image image;
    juce::Rectangle<int> bounds;
};

/** A rectangle of the set's deck (or its named patch picture) resampled to a deck of width x height pixels,
    lit and lifted; empty when the set has no deck frame, nothing is asked for, or masters are not ready. */
Patch renderPatch (Store& store, const juce::String& setName, const juce::String& patchName, const std::vector<PatchLight>& lights,
                   int width, int height, const std::vector<Lift>& lifts);

/** The crop's rectangle at the density, or an empty rectangle. */
juce::Rectangle<int> cropRect (const ArtSet& set, const juce::String& cropName, int densityIndex);

/** The family's brand picture (394 x 96, ARGB), decoded once; null when the embedded data does not decode. */
juce::Image brandMark();

/** Draws the brand picture fitted into the area and placed by the justification flags; on the software
    renderer through pre-reduced copies, so high-quality resampling never shrinks by more than 2. */
void drawBrandMark (juce::Graphics& g, juce::Rectangle<float> area, int justificationFlags);

namespace detail
{
    /** The reduced copies of an image: level 0 is the image, each next level half as large (rounded up), at
        most 8, none made from a level under 4 pixels high. */
    std::vector<juce::Image> reducedCopies (const juce::Image& image);

    /** The level to draw for a device height: the coarsest still at least as tall, moving finer. */
    int brandLevelFor (float deviceHeight, int pictureHeight, int levels);
} // namespace detail
} // namespace kestrin::family::art
