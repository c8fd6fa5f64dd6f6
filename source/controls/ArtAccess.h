#pragma once

#include "family/ArtContract.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ravek::ui
{
/** The colours a knob picture is baked with: the accent and the emphasis level (idle 1.0, pointer over
    1.3, held 2.2), the low level and the unity level. */
struct CellColours
{
    juce::Colour accent;
    float emphasis = 1.0f;
    float lowLevel = 0.0f;
    float unity = 1.0f;
};

/** One knob picture: the set, the knob's design size, the frame, the colours and the side in pixels. */
struct KnobRequest
{
    juce::String set;
    int knobSize = 0;
    int frame = 0;
    CellColours colours;
    int pixelSize = 0;
};

/** The colour part of a knob art key: "|", the accent's ARGB in lower-case hex, then ":" and 1000 times
    the emphasis, the low level and the unity level, rounded. */
juce::String makeColourKey (const CellColours& colours);

/** The full knob art key: set|size|frame|pixels followed by the colour key. */
juce::String makeKnobArtKey (const KnobRequest& request);

/** What the band controls and the panel plate need of the family art store, behind one seam so that
    painting can be tested with a fake store. Every call is made on the message thread; none of them
    blocks when asked not to bake. */
class ArtAccess
{
public:
    virtual ~ArtAccess() = default;

    /** The knob description of that design size in the set's contract, or null when the contract lists none. */
    virtual const kestrin::family::art::KnobSpec* findKnob (const juce::String& set, int knobSize) = 0;

    /** The knob picture; with mayBake false only a cached one (null when it is not ready). */
    virtual juce::Image knobPicture (const KnobRequest& request, bool mayBake) = 0;

    /** Bakes the picture on the store's pool; the store then repaints the client's area. */
    virtual void requestKnob (const KnobRequest& request, juce::Component& client, juce::Rectangle<int> area) = 0;

    /** Queues the picture's bake ahead of its first paint. */
    virtual void prepareKnob (const KnobRequest& request) = 0;

    /** Bakes the lamp states of the theme for that layout and display scale ahead of use. */
    virtual void prepareLamps (float scale, float displayScale) = 0;

    /** The set's deck baked at that pixel size. With mayBake false an uncached deck is not baked:
        deferred is set and the result is null. */
    virtual juce::Image deck (const juce::String& set, int width, int height, bool mayBake, bool& deferred) = 0;

    /** Bakes the deck on the pool and repaints the whole client when it is ready. */
    virtual void requestDeck (const juce::String& set, int width, int height, juce::Component& client) = 0;

    /** Decodes the deck master that a bake of that pixel width will use (the x36 master above a
        density of 2.001 when the set has it, else x2) and queues the bake ahead of painting. */
    virtual void prepareDeck (const juce::String& set, int width, int height) = 0;

    /** The set's fallback colour (transparent when the set gives none or is unknown). */
    virtual juce::Colour meanColour (const juce::String& set) = 0;

    /** The image as the context wants it (unchanged on the software renderer). */
    virtual juce::Image imageForContext (juce::Graphics& g, const juce::Image& image) = 0;

    /** The display scale of a component, at least 1. */
    virtual float displayScale (const juce::Component& component) = 0;

    /** The process-wide store as an ArtAccess. */
    static ArtAccess& getDefault();
};
} // namespace ravek::ui
