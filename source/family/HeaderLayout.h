#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace kestrin::family
{
namespace art
{
    struct Contract;
}

/** The header's lengths in design units; x defaults are for a design width of 1100. */
struct HeaderMetrics
{
    float designWidth = 1100, height = 48, labelCentreY = 24;
    float logoX = 16, logoY = 12, logoWidth = 110, logoHeight = 24;
    float dividerX = 128, dividerY = 14, dividerHeight = 20;
    float textY = 12, textHeight = 24;
    float titleX = 144, titleSize = 12, titleKerning = 0.16f;
    float subtitleFixedX = 0, subtitleGap = 9.5f, subtitleSize = 11, subtitleKerning = 0.14f;
    float presetAnchorX = 322, presetGap = 24;
    float arrowSize = 3.5f, arrowStroke = 1.2f;
    float presetNameSize = 14, presetNameMaxWidth = 300;
    float softPadX = 8, softRadius = 5, softFeather = 3;
    float subtitlePresetMinWidth = 160, presetNameMinWidth = 64;
    float capLabelSize = 13, capTop = 10, capHeight = 28;
    float indicatorOffsetY = 11, indicatorWidth = 20, indicatorHeight = 2;
    float groupGapLoose = 30, groupGap = 12, capSpacing = 14, groupGapPacked = 32, edgePad = 4;
    float undoRedoPad = 9, undoRedoGap = 4;
    float optionsGap = 8, optionsCentreX = 1068, optionsCentreY = 24;
    float dotSpacing = 8, dotRadius = 1.7f;
    float optionsX = 1046, optionsY = 8, optionsWidth = 44, optionsHeight = 32;
    float nextArrowOffset = 16, arrowSpace = 16;

    /** A copy for another design width: the right-anchored optionsCentreX and optionsX move with it. */
    HeaderMetrics withDesignWidth (float width) const;
};

/** One product cap of the header. */
struct CapSpec
{
    juce::String label, tooltip;
    float offset = 0, width = 0;
    int32_t group = 0;
    bool hostSlot = false;
    float minWidth = 0;
    float inkInsetLeft = 0, inkInsetRight = 0;
};

/** What a product hands to the header. */
struct HeaderConfig
{
    juce::String title, subtitle;
    std::vector<CapSpec> caps;
    juce::String artSet;
    bool showPresetCaps = true;
    bool showOptionsCap = true;
    HeaderMetrics metrics;
    int32_t groupMode = 1; // 0 loose, 1 separated, 2 packed
    bool showUndoRedo = false;
    float brandWidth = 0;
    std::function<void (juce::Graphics&, float)> brandPainter;
    float minScale = 0;
    bool compactStages = false;
};

namespace detail
{
    /** One laid-out cap, in design units. */
    struct CapSlot
    {
        juce::String label;
        int32_t group = 0;
        float centre = 0, width = 0, left = 0, right = 0;
    };

    /** The solved layout. */
    struct HeaderLayout
    {
        float height = 0, offsetY = 0;
        juce::Point<float> optionsCentre;
        juce::Rectangle<float> optionsArea;
        std::vector<CapSlot> slots;
        std::vector<float> separators;
        float subtitleX = 0, presetStart = 0, presetNameWidth = 0, capsLeft = 0;
        bool subtitleShown = false, fits = true;
        float arrowRoom = 0;
        bool arrowsHidden = false;
        float squeeze = 0;
    };

    struct LayoutOptions
    {
        bool hideArrows = false;
        float squeeze = 0;
    };

    /** Group id of the "Undo" and "Redo" caps: above any product group, so they stand rightmost. */
    constexpr int32_t undoRedoGroup = 1048576;

    /** The layout before solving: heights, options key, one slot per cap (and "Undo", "Redo"). The art
        set's contract is used when it has a header entry. */
    HeaderLayout baseLayout (const HeaderConfig& config, const art::Contract* contract);

    /** One solve of the base layout with the options: groups right to left, the brand and the preset area. */
    HeaderLayout solveLayout (const HeaderConfig& config, const HeaderLayout& base, LayoutOptions options);

    /** The whole layout with its compaction stages (arrows first, then the smallest host-slot squeeze that
        fits). solveCount, when given, receives the number of solves run. */
    HeaderLayout solveHeader (const HeaderConfig& config, const art::Contract* contract, int* solveCount = nullptr);

    /** Pixel bounds of a host slot at the scale; empty for other caps and bad indices. */
    juce::Rectangle<int> capBounds (const HeaderConfig& config, const HeaderLayout& layout, int index, float scale, float pixelShift);

    /** Pixel rectangle around the preset name as it is drawn (after the arrow room); empty without preset caps. */
    juce::Rectangle<int> menuAnchor (const HeaderConfig& config, const HeaderLayout& layout, float scale, float pixelShift);

    /** Width of a text in the family font at scale 1 (semiBold, kerning), as the layout measures it. */
    float measure (const juce::String& text, float size, bool semiBold, float kerning = 0.0f);
} // namespace detail
} // namespace kestrin::family
