#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <map>
#include <vector>

namespace kestrin::family::art
{
/** The header's pits, in design pixels. */
struct HeaderSpec
{
    float h = 48.0f;
    std::vector<juce::Point<float>> pits;
};

/** The head key's masters and the stretchable geometry of its face. */
struct HeadKeySpec
{
    juce::Point<int> size;
    juce::Rectangle<float> cell;
    float edge = 1.1f;
    std::array<int, 2> ends { 16, 16 };
    juce::String body, hover;
};

/** One density's knob master: body side, sprite cell and per-frame cell positions, in master pixels. */
struct KnobMaster
{
    int size = 0;
    int cellWidth = 0, cellHeight = 0;
    int cols = 1;
    std::vector<juce::Point<int>> at;
};

/** A knob size of a set: its masters (index 0 "x2", 1 "x36") and geometry as fractions of its frame. */
struct KnobSpec
{
    int px = 0;
    int frames = 0;
    float frame = 0.0f;
    juce::String body, cap, light;
    std::array<KnobMaster, 2> masters;
    juce::Point<float> centre { 0.5f, 0.5f };
    float radius = 1.0f / 3.0f;
    juce::uint32 mean = 0xff181a1e;
    juce::String dimBody, dimCap;
};

/** A named crop of the deck, one rectangle per density in that master's pixels. */
struct DeckCrop
{
    juce::Rectangle<int> x2, x36;
};

struct DeckLight
{
    juce::String file;
    juce::Rectangle<int> rect;
};

/** A named region of the deck, as product panels describe their controls. */
struct DeckRegion
{
    juce::String type;
    juce::Rectangle<int> rect;
    juce::StringArray states;
    std::vector<DeckLight> lights;
    std::vector<juce::Rectangle<float>> keys;
    std::vector<float> seats;
    float seatY = 0.0f;
    juce::Point<float> cap, centre;
    float r = 0.0f;
};

/** The lamp's masters and its lens. */
struct LampSpec
{
    juce::Point<int> size;
    juce::Point<float> centre;
    float r = 3.6f;
    juce::String body, light;
};

/** The parsed "contract.json" of an art set. */
struct Contract
{
    bool hasLamp = false, hasHeader = false, hasHeadKey = false;
    HeaderSpec header;
    HeadKeySpec headKey;
    std::map<int, KnobSpec> knobs;
    std::map<juce::String, DeckRegion> regions;
    std::map<juce::String, DeckCrop> crops;
    LampSpec lamp;
    juce::Point<int> frame;
    juce::String deck;
    /** The deck's mean colour; 0 until known. Written once by the deck bake under the store's lock. */
    juce::uint32 mean = 0;
};

/** Fills the contract from the JSON text; whatever is missing, malformed or of the wrong type keeps its default. */
void parseContractText (const juce::String& json, Contract& contract);
} // namespace kestrin::family::art
