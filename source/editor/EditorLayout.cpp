/*
 * Computes window division, restored size and plate position from its arguments alone, keeping no
 * state between calls. PanelMetrics::at supplies the scaled margins to both placeBandPanel and
 * pinBandPanel, which must agree on the free space: one turns pin fractions into a position, the
 * other turns a dragged position into fractions.
 */
#include "editor/EditorLayout.h"

#include "editor/UiStateProperties.h"
#include "family/NumberText.h"

#include <cmath>

namespace ravek::ui
{
namespace
{
constexpr float plateMargin = 12.0f;
constexpr float plateDesignWidth = 416.0f;
constexpr float plateDesignHeight = 128.0f;
constexpr float plateBottomGap = 18.0f;
} // namespace

EditorLayout computeEditorLayout (int width, int height)
{
    EditorLayout l;
    // The tighter side decides: 1800 x 1080 gives 1.5, while 2400 x 1400 gives 1.94 and is clamped
    // to 1.75.
    l.scale = juce::jlimit (layout::minScale, layout::maxScale,
                            std::min ((float) height / (float) layout::designHeight,
                                      (float) width / (float) layout::designWidth));
    // Capped at the window height so that the content height cannot go negative.
    const int toolbarHeight = std::min (juce::roundToInt ((float) layout::toolbarDesignHeight * l.scale), height);
    l.toolbar = { 0, 0, width, toolbarHeight };
    l.content = { 0, toolbarHeight, width, height - toolbarHeight };
    return l;
}

RestoredSize restoreWindowSize (const std::function<int (const juce::Identifier&, int)>& readInt)
{
    RestoredSize size;
    // The default of -1 tells a missing side from a stored one; the reads below fall back to the
    // design size.
    size.hasStoredSize = readInt (uistate::uiWidth, -1) > 0 && readInt (uistate::uiHeight, -1) > 0;
    size.width = readInt (uistate::uiWidth, layout::designWidth);
    size.height = readInt (uistate::uiHeight, layout::designHeight);

    // A stored 960 x 560 at revision 0 becomes 1200 x 720, and hasStoredSize stays true. The
    // revision is only read here, so the caller has to store the new one.
    if (readInt (uistate::compactViewRevision, 0) < layout::currentCompactViewRevision
        && size.width <= layout::compactWidth && size.height <= layout::compactHeight)
    {
        size.width = layout::designWidth;
        size.height = layout::designHeight;
    }

    return size;
}

PanelMetrics PanelMetrics::at (float scale, int contentWidth)
{
    PanelMetrics m;
    m.margin = juce::roundToInt (plateMargin * scale);
    m.width = std::min (juce::roundToInt (plateDesignWidth * scale), contentWidth - 2 * m.margin);
    m.height = juce::roundToInt (plateDesignHeight * scale);
    m.gap = juce::roundToInt (plateBottomGap * scale);
    return m;
}

PanelPlacement placeBandPanel (const PanelPlacementInput& in)
{
    PanelPlacement out;

    if (in.band < 0)
    {
        out.action = PanelPlacement::Action::hide;
        return out;
    }

    const auto& content = in.content;
    // Returns the default action, keep, without asking for visibility.
    if (content.getWidth() < layout::minPlacementContent || content.getHeight() < layout::minPlacementContent)
        return out;

    out.makeVisible = true;

    if (in.interacting && content.contains (in.current))
        return out;

    const auto m = PanelMetrics::at (in.scale, content.getWidth());
    const int minX = content.getX() + m.margin, minY = content.getY() + m.margin;
    const int freeW = std::max (0, content.getWidth() - 2 * m.margin) - m.width;
    const int maxX = minX + freeW;
    // Unlike freeW, this still includes the plate's height, which is subtracted where y is
    // computed.
    const int freeH = std::max (0, std::max (0, content.getHeight() - 2 * m.margin) - m.gap);
    const auto clampX = [&] (int x) { return x < minX ? minX : std::min (x, maxX); };

    // The node's x is relative to the graph, so graphX is added before centring: a node at 600
    // puts a 416 wide plate at 392.
    int x = clampX (juce::roundToInt ((float) in.graphX + in.nodeX.value_or (0.0f) - (float) m.width * 0.5f));

    // Same band and content: keep the current x, clamped again, instead of following the node.
    if (in.band == in.lastPlacedBand && content == in.lastPlacedContent)
        x = clampX (in.current.getX());

    int y;

    if (in.pinned)
    {
        // The pin overrides both choices of x above. For content (0, 44, 1200, 676) at scale 1,
        // fractions 0.5 and 1 give x = 12 + 380 = 392 and y = 56 + 506 = 562.
        x = minX + juce::roundToInt ((float) std::max (0, freeW) * in.pinX);
        y = minY + juce::roundToInt ((float) std::max (0, freeH - m.height) * in.pinY);
    }
    else
    {
        y = minY + freeH - m.height;
    }

    out.action = PanelPlacement::Action::place;
    out.bounds = { x, y, m.width, m.height };
    return out;
}

PanelPin pinBandPanel (juce::Rectangle<int> content, float scale, juce::Point<int> plateSize, juce::Point<int> proposed)
{
    const auto m = PanelMetrics::at (scale, content.getWidth());
    const int minX = content.getX() + m.margin, minY = content.getY() + m.margin;
    const int freeW = std::max (0, std::max (0, content.getWidth() - 2 * m.margin) - plateSize.x);
    const int freeH = std::max (0, std::max (0, std::max (0, content.getHeight() - 2 * m.margin) - m.gap) - plateSize.y);

    PanelPin pin;
    pin.topLeft = { juce::jlimit (minX, minX + freeW, proposed.x), juce::jlimit (minY, minY + freeH, proposed.y) };
    // With no free space the fraction is undefined, so the default pin is used and division by
    // zero avoided.
    pin.x = freeW > 0 ? (float) (pin.topLeft.x - minX) / (float) freeW : 0.5f;
    pin.y = freeH > 0 ? (float) (pin.topLeft.y - minY) / (float) freeH : 1.0f;
    return pin;
}

float readPanelFraction (const juce::var& stored, float fallback)
{
    if (stored.isVoid() || stored.isUndefined())
        return fallback;

    const auto value = (float) kestrin::family::readNumber (stored);
    // Finiteness is tested first because a NaN would pass through jlimit unchanged.
    return std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : fallback;
}
} // namespace ravek::ui
