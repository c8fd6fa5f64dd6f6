// The editor's layout: the window size from the state, resizing, and where the band control plate goes.
#include "editor/RavekAudioProcessorEditor.h"

#include "editor/UiStateProperties.h"
#include "kit/SharedSettingsFile.h"
#include "processor/RavekAudioProcessor.h"

#include <cmath>
#include <vector>

namespace
{
// Turns the editor's size into bounds for its children, and keeps that size and the band plate's
// pin in the processor's state. A resize hands out the scale, places the graph, then asks
// placeBandPanel where the control bar goes, and stores the new size last. The bar either follows
// the selected node, with lastPlacedBand and lastPlacedContent as memory between calls, or stays
// at the pin in panelX and panelY. The last functions work out which pixels the plate hides, so
// that a repaint beneath can leave them out.
const juce::String editorId { "Ravek" };
/** Logical pixels kept clear inside a deck's opaque edge, where a stretched or off-grid draw blends. */
constexpr int coverEdge = 2;
} // namespace

void RavekAudioProcessorEditor::setUpWindowSize (const ravek::ui::RestoredSize& restored)
{
    namespace layout = ravek::ui::layout;

    setResizable (true, true);
    setResizeLimits (layout::minWidth, layout::minHeight, layout::maxWidth, layout::maxHeight);
    // When this changes the size, JUCE calls resized() before returning, so the children are laid
    // out and the size is stored in the state before the settings are read below.
    setSize (restored.clampedWidth(), restored.clampedHeight());

    // The first editor on a machine seeds the per-user size.
    auto settings = varlo4::ui::detail::SharedSettingsFile::getShared();
    settings->reload();
    // A missing width reads as -1, so a size already saved there is left alone.
    if (settings->getInt ("editor." + editorId + ".width", -1) < 0)
        settings->saveEditorSize (editorId, { getWidth(), getHeight() });

    // A size stored in the state wins over the per-user one.
    if (restored.hasStoredSize)
        editorSize.attach (varlo4::ui::Size { getWidth(), getHeight() });
    else
        editorSize.attach();
}

void RavekAudioProcessorEditor::resized()
{
    const auto layout = computeLayout();
    // The scale goes out before the bounds, so that any layout setBounds triggers already uses it.
    lookAndFeel.setUiScale (layout.scale);
    toolbar.setScale (layout.scale);
    controlBar.setScale (layout.scale);

    toolbar.setBounds (layout.toolbar);
    analyzer.setBounds (layout.content);
    curve.setBounds (layout.content);
    // Must follow curve.setBounds: the placement reads the selected node's position, which depends
    // on the graph's new size.
    updateBandPanelPlacement();
    plate.requestBake();
    storeWindowSize();
}

void RavekAudioProcessorEditor::storeWindowSize()
{
    // An editor without a size must not overwrite a usable stored size with zero.
    if (getWidth() > 0 && getHeight() > 0)
    {
        processor.setStateProperty (ravek::ui::uistate::uiWidth, getWidth());
        processor.setStateProperty (ravek::ui::uistate::uiHeight, getHeight());
    }
}

// Pushes the open window's values into the processor's state instead of reading them back, so the
// state ends up describing the window as it stands.
void RavekAudioProcessorEditor::storeWindowStateAfterReplacement()
{
    namespace uistate = ravek::ui::uistate;
    storeWindowSize();
    processor.setStateProperty (uistate::compactViewRevision, ravek::ui::layout::currentCompactViewRevision);
    processor.setStateProperty (uistate::panelPinned, panelPinned);
    processor.setStateProperty (uistate::panelX, panelX);
    processor.setStateProperty (uistate::panelY, panelY);
}

void RavekAudioProcessorEditor::updateBandPanelPlacement()
{
    ravek::ui::PanelPlacementInput in;
    in.content = computeLayout().content;
    in.scale = computeLayout().scale;
    in.band = controlBar.getBand();
    in.current = controlBar.getBounds();
    in.interacting = in.band >= 0 && controlBar.isInteracting();
    // With no selection nodeX keeps its default. Its value is in the graph's own coordinates, so
    // graphX goes along to relate it to the editor.
    if (const int selected = curve.getSelectedBand(); selected >= 0)
        in.nodeX = curve.getNodePosition (selected).x;
    in.graphX = curve.getX();
    in.lastPlacedBand = lastPlacedBand;
    in.lastPlacedContent = lastPlacedContent;
    in.pinned = panelPinned;
    in.pinX = panelX;
    in.pinY = panelY;

    const auto placement = ravek::ui::placeBandPanel (in);

    if (placement.action == ravek::ui::PanelPlacement::Action::hide)
    {
        controlBar.setVisible (false);
        return;
    }

    if (placement.makeVisible)
        controlBar.setVisible (true);

    // The memory changes only with a real placement, so the next call compares against where the
    // bar was last put. Other answers leave the bounds alone.
    if (placement.action == ravek::ui::PanelPlacement::Action::place)
    {
        lastPlacedBand = in.band;
        lastPlacedContent = in.content;
        controlBar.setBounds (placement.bounds);
    }
}

void RavekAudioProcessorEditor::storeBandPanelPosition (juce::Point<int> topLeft)
{
    const auto layout = computeLayout();
    const auto pin = ravek::ui::pinBandPanel (layout.content, layout.scale,
                                              { controlBar.getWidth(), controlBar.getHeight() }, topLeft);
    panelPinned = true;
    panelX = pin.x;
    panelY = pin.y;

    namespace uistate = ravek::ui::uistate;
    processor.setStateProperty (uistate::panelPinned, true);
    processor.setStateProperty (uistate::panelX, panelX);
    processor.setStateProperty (uistate::panelY, panelY);

    // The bar moves to the position pinBandPanel returned, not the one asked for, so the screen
    // and the stored pin agree.
    controlBar.setTopLeftPosition (pin.topLeft);
}

void RavekAudioProcessorEditor::restoreAutoPanelPlacement()
{
    // Only the flag is cleared; panelX and panelY keep their values here and in the state.
    panelPinned = false;
    lastPlacedBand = -1; // defeats the hysteresis once: the plate jumps back under its node
    processor.setStateProperty (ravek::ui::uistate::panelPinned, false);
    updateBandPanelPlacement();
}

void RavekAudioProcessorEditor::readPanelPin()
{
    namespace uistate = ravek::ui::uistate;
    panelPinned = getStateFlag (uistate::panelPinned);
    panelX = ravek::ui::readPanelFraction (processor.getStateProperty (uistate::panelX, {}), 0.5f);
    panelY = ravek::ui::readPanelFraction (processor.getStateProperty (uistate::panelY, {}), 1.0f);
}

juce::Rectangle<int> RavekAudioProcessorEditor::largestOpaqueRectangle (const juce::Image& image)
{
    // An image without alpha is opaque throughout and an invalid one has empty bounds, so
    // getBounds() answers both.
    if (! image.isValid() || ! image.hasAlphaChannel())
        return image.getBounds();

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    const auto alphaAt = [&data] (int x, int y) -> int
    {
        if (data.pixelFormat == juce::Image::ARGB)
            return reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y))->getAlpha();
        return data.getPixelColour (x, y).getAlpha();
    };

    // Per row, the run of opaque pixels ending there in each column is a histogram; its largest
    // rectangle, over all rows, is the image's.
    std::vector<int> run ((size_t) data.width, 0), open;
    juce::Rectangle<int> best;

    for (int y = 0; y < data.height; ++y)
    {
        for (int x = 0; x < data.width; ++x)
            run[(size_t) x] = alphaAt (x, y) == 255 ? run[(size_t) x] + 1 : 0;

        open.clear();

        // The extra step past the last column has height 0, which closes every run still open.
        for (int x = 0; x <= data.width; ++x)
        {
            const int height = x < data.width ? run[(size_t) x] : 0;

            // The stack holds columns with strictly rising runs. A popped run reaches from just
            // after the column beneath it to x - 1. Runs 2, 3, 1: at x = 2 the 3 closes with width
            // 1, area 3, then the 2 with width 2, area 4.
            while (! open.empty() && run[(size_t) open.back()] >= height)
            {
                const int h = run[(size_t) open.back()];
                open.pop_back();
                const int left = open.empty() ? 0 : open.back() + 1;

                if ((juce::int64) (x - left) * h > (juce::int64) best.getWidth() * best.getHeight())
                    best = { left, y - h + 1, x - left, h };
            }

            open.push_back (x);
        }
    }

    return best;
}

juce::Rectangle<int> RavekAudioProcessorEditor::getAreaCoveredByPlate() const
{
    // The plate draws its last deck stretched over its bounds at the bar's alpha; any change of its
    // bounds, visibility, alpha or deck repaints all of it, so a stale answer is never seen.
    const auto& deck = plate.getRebake().lastBaked;

    // In doubt the answer is empty: claiming too little costs some painting, claiming too much
    // would leave old pixels on screen.
    if (! plate.isVisible() || plate.isTransformed() || controlBar.getAlpha() < 1.0f
        || ! deck.isValid() || plate.getWidth() <= 0 || plate.getHeight() <= 0)
        return {};

    // juce::Image compares by shared pixel data, not by content, so the costly scan runs only when
    // a different deck arrives.
    if (deck != scannedDeck)
    {
        scannedDeck = deck;
        coveredDeckArea = largestOpaqueRectangle (deck);
    }

    if (coveredDeckArea.isEmpty())
        return {};

    // Edges round inwards, so a partly covered pixel does not count. At a scale of 0.5, a left
    // edge of 10 gives 5 + 2 = 7 and a right edge of 101 gives 50 - 2 = 48.
    const double sx = (double) plate.getWidth() / deck.getWidth(), sy = (double) plate.getHeight() / deck.getHeight();
    const auto covered = juce::Rectangle<int>::leftTopRightBottom (
        (int) std::ceil (coveredDeckArea.getX() * sx) + coverEdge, (int) std::ceil (coveredDeckArea.getY() * sy) + coverEdge,
        (int) std::floor (coveredDeckArea.getRight() * sx) - coverEdge, (int) std::floor (coveredDeckArea.getBottom() * sy) - coverEdge);

    if (covered.getWidth() <= 0 || covered.getHeight() <= 0)
        return {};

    return covered + plate.getPosition();
}

// The result is in the child's own coordinates. A transformed child does not map by a plain
// offset, so nothing counts as covered for it.
juce::Rectangle<int> RavekAudioProcessorEditor::areaCoveredOver (const juce::Component& child) const
{
    return child.isTransformed() ? juce::Rectangle<int>() : getAreaCoveredByPlate() - child.getPosition();
}

void RavekAudioProcessorEditor::repaintGraphEdgeBeside (juce::Rectangle<int> area)
{
    // JUCE's rasteriser puts every edge beyond a clip's right side into the clip's last column, which
    // then draws a little fainter; in a whole repaint that is the graph's last column. A repaint that
    // ends inside the graph takes that column over the same rows, so that the graph paints as then.
    for (auto* graph : { static_cast<juce::Component*> (&analyzer), static_cast<juce::Component*> (&curve) })
    {
        const auto bounds = graph->getBoundsInParent();
        const auto rows = area.getIntersection (bounds);

        if (! rows.isEmpty() && rows.getRight() < bounds.getRight())
            graph->repaint (graph->getWidth() - 1, rows.getY() - bounds.getY(), 1, rows.getHeight());
    }
}
