#pragma once

#include "kit/TipText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

namespace varlo4::ui
{
namespace detail
{
/** An area a tooltip card should not cover, in the card window's parent coordinates. */
struct Avoid
{
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    float weight = 1.0f; ///< cost of covering it; 1.5 or more also makes the placement step around it
};
} // namespace detail

/** The tooltip card window's look-and-feel: sizes a card with a balanced wrap width, places it next to
    what it explains (never over it, away from other controls and the pointer, inside the area) and
    paints it, optionally tinted from the colour behind it. Message thread only. */
class TooltipCardLookAndFeel : public juce::LookAndFeel_V4
{
public:
    using Style = detail::TooltipCardStyle;

    /** What a card stands next to. */
    struct Anchor
    {
        juce::Rectangle<int> bounds; ///< in the card window's parent coordinates
        bool isControl = false;      ///< a slider, button or combo box
        float clearance = 0.0f;      ///< band above and below that should stay free (20 for sliders)
    };

    /** The input of the placement search. */
    struct PlacementRequest
    {
        int width = 0, height = 0;   ///< card size
        float anchorX = 0.0f, anchorY = 0.0f, anchorWidth = 0.0f, anchorHeight = 0.0f;
        juce::Rectangle<int> area;
        bool preferBelow = false;
        std::vector<detail::Avoid> avoid;
        std::optional<juce::Rectangle<float>> cornerArea;
        float margin = 6.0f;
    };

    static constexpr float maxWrapWidth = 278.0f;
    static constexpr float horizontalPadding = 11.0f; ///< each side
    static constexpr float verticalPadding = 8.0f;    ///< top and bottom
    static constexpr float anchorGap = 8.0f;

    Style style;
    std::function<std::optional<Anchor> (const juce::String& tip, juce::Point<int> position)> anchorProvider;
    std::function<std::vector<detail::Avoid> (juce::Rectangle<int> anchor)> avoidProvider;
    std::function<std::optional<juce::Colour>()> backdropProvider;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> position,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    /** The balanced wrap width of a tip, cached for the last text measured. */
    float measureCached (const juce::String& tipText);

    /** Replaces the style and forgets the measured width and the sampled backdrop. */
    void setStyle (const Style& newStyle);

    /** The style drawn with: the backdrop tint applied when it is asked for and known. */
    Style getEffectiveStyle() const;

    /** The card's place for a request: the cheapest fitting candidate, never over the anchor while one fits. */
    static juce::Rectangle<int> choosePlacement (const PlacementRequest& request);

private:
    juce::String cachedText;
    float cachedWidth = 0.0f;
    juce::Colour backdropColour;
    bool backdropKnown = false;
};
} // namespace varlo4::ui
