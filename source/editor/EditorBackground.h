#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ravek::ui
{
/** The backdrop under the analyser and the graph: glass wash, warm glow, the graph's grid, an accent
    line and a glass layer, rendered once into an opaque image at the device's pixel density and drawn
    from it until the content area, the density or the graph's range changes. Message thread only. */
class EditorBackground
{
public:
    /** Paints the grid over (0, 0, w, h) in content coordinates. */
    using GridPainter = std::function<void (juce::Graphics&, juce::Rectangle<float>)>;

    /** Draws the backdrop over content at opacity, rendering it first when the cache is stale. */
    void paint (juce::Graphics& g, juce::Rectangle<int> content, float rangeDb, const GridPainter& grid, float opacity);

    /** Renders into the cache for that area, density and range; drops the image for an empty area. */
    void render (juce::Rectangle<int> content, float pixelScale, float rangeDb, const GridPainter& grid);

    /** True when the cache holds that area at that density and range. */
    bool isCurrent (juce::Rectangle<int> content, float pixelScale, float rangeDb) const noexcept;

    /** True when the cache, drawn at full opacity, covers every pixel of content: it holds that area
        at a whole-number density, so that it lands on the pixel grid. */
    bool coversOpaquely (juce::Rectangle<int> content, float pixelScale) const noexcept;

    const juce::Image& getImage() const noexcept { return image; }
    float getPixelScale() const noexcept { return pixelScale; }
    int getRenders() const noexcept { return renders; }

    /** The physical pixels per logical pixel of g's context, at least 1. */
    static float pixelScaleOf (juce::Graphics& g);

    /** The backdrop's layers over (0, 0, w, h). */
    static void drawBackdrop (juce::Graphics& g, float w, float h, const GridPainter& grid);

    static inline const juce::Colour windowColour { 0xff050608 };
    static inline const juce::Colour baseColour { 0xff0b0d11 };

private:
    juce::Image image;
    juce::Rectangle<int> area;
    float pixelScale = 0.0f;
    float renderedRangeDb = 0.0f;
    int renders = 0;
};
} // namespace ravek::ui
