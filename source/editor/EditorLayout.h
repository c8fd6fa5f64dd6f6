#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

// The editor's geometry as pure functions of sizes: the toolbar strip and content area with the UI
// scale, the window size restored from the processor's state, and where the band control plate goes.
namespace ravek::ui
{
/** The editor's division of a window of w x h. */
struct EditorLayout
{
    juce::Rectangle<int> toolbar;  ///< (0, 0, w, toolbarHeight)
    juce::Rectangle<int> content;  ///< (0, toolbarHeight, w, h - toolbarHeight)
    float scale = 1.0f;            ///< min(h / 720, w / 1200) clamped to 1..1.75: never scaled down
};

namespace layout
{
inline constexpr int designWidth = 1200;
inline constexpr int designHeight = 720;
inline constexpr int toolbarDesignHeight = 44;
inline constexpr float minScale = 1.0f;
inline constexpr float maxScale = 1.75f;

inline constexpr int minWidth = 760;
inline constexpr int minHeight = 420;
inline constexpr int maxWidth = 2400;
inline constexpr int maxHeight = 1400;

/** Sizes at or below this were stored by editors before the compact view existed; they open at the
    design size once. */
inline constexpr int compactWidth = 960;
inline constexpr int compactHeight = 560;
inline constexpr int currentCompactViewRevision = 1;

/** Content narrower or lower than this keeps the plate where it is. */
inline constexpr int minPlacementContent = 100;
} // namespace layout

EditorLayout computeEditorLayout (int width, int height);

/** The window size the editor opens at, from its state properties. */
struct RestoredSize
{
    int width = layout::designWidth;
    int height = layout::designHeight;
    bool hasStoredSize = false; ///< the state had both sides above 0: it wins over the per-user size

    /** The size within the resize limits. */
    int clampedWidth() const noexcept { return juce::jlimit (layout::minWidth, layout::maxWidth, width); }
    int clampedHeight() const noexcept { return juce::jlimit (layout::minHeight, layout::maxHeight, height); }
};

/** Reads "uiWidth", "uiHeight" and "compactViewRevision" through readInt (name, default): a size of at
    most 960 x 560 stored before revision 1 opens at the design size. */
RestoredSize restoreWindowSize (const std::function<int (const juce::Identifier&, int)>& readInt);

/** The control plate's metrics at a scale for a content area of that width. */
struct PanelMetrics
{
    int margin = 12;   ///< kept free around the content area
    int width = 416;
    int height = 128;
    int gap = 18;      ///< above the bottom margin

    static PanelMetrics at (float scale, int contentWidth);
};

/** What the placement knows of the plate, the graph and its own last placement. */
struct PanelPlacementInput
{
    juce::Rectangle<int> content;
    float scale = 1.0f;
    int band = -1;                        ///< the plate's band; -1 hides it
    juce::Rectangle<int> current;         ///< the plate's bounds now
    bool interacting = false;             ///< the user works in the plate
    std::optional<float> nodeX;           ///< the selected node's x in graph coordinates, if any
    int graphX = 0;
    int lastPlacedBand = -1;
    juce::Rectangle<int> lastPlacedContent;
    bool pinned = false;
    float pinX = 0.5f, pinY = 1.0f;       ///< fractions 0..1 of the free width and height
};

/** The result: hide, leave alone (but visible), or place at bounds. */
struct PanelPlacement
{
    enum class Action { hide, keep, place };
    Action action = Action::keep;
    bool makeVisible = false;
    juce::Rectangle<int> bounds;
};

/** Under the selected node at the bottom of the content area, or at the pinned fractions. Once placed
    for a band and a content area it stays put while the node moves (hysteresis), and it never moves
    under the user's hands while it lies wholly inside the content. */
PanelPlacement placeBandPanel (const PanelPlacementInput& in);

/** A drag of the plate to a proposed top-left corner, clamped into the free space, and the fractions
    of the free space it leaves the pin at. */
struct PanelPin
{
    juce::Point<int> topLeft;
    float x = 0.5f, y = 1.0f;
};

PanelPin pinBandPanel (juce::Rectangle<int> content, float scale, juce::Point<int> plateSize, juce::Point<int> proposed);

/** A stored pin fraction: fallback for a missing or non-finite value, else clamped to 0..1. */
float readPanelFraction (const juce::var& stored, float fallback);
} // namespace ravek::ui
