// The editor's layout: the window size from the state, resizing, and where the band control plate goes.
#include "editor/RavekAudioProcessorEditor.h"

#include "editor/UiStateProperties.h"
#include "kit/SharedSettingsFile.h"
#include "processor/RavekAudioProcessor.h"

namespace
{
const juce::String editorId { "Ravek" };
} // namespace

void RavekAudioProcessorEditor::setUpWindowSize (const ravek::ui::RestoredSize& restored)
{
    namespace layout = ravek::ui::layout;

    setResizable (true, true);
    setResizeLimits (layout::minWidth, layout::minHeight, layout::maxWidth, layout::maxHeight);
    setSize (restored.clampedWidth(), restored.clampedHeight());

    // The first editor on a machine seeds the per-user size.
    auto settings = varlo4::ui::detail::SharedSettingsFile::getShared();
    settings->reload();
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
    lookAndFeel.setUiScale (layout.scale);
    toolbar.setScale (layout.scale);
    controlBar.setScale (layout.scale);

    toolbar.setBounds (layout.toolbar);
    analyzer.setBounds (layout.content);
    curve.setBounds (layout.content);
    updateBandPanelPlacement();
    plate.requestBake();
    storeWindowSize();
}

void RavekAudioProcessorEditor::storeWindowSize()
{
    if (getWidth() > 0 && getHeight() > 0)
    {
        processor.setStateProperty (ravek::ui::uistate::uiWidth, getWidth());
        processor.setStateProperty (ravek::ui::uistate::uiHeight, getHeight());
    }
}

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

    controlBar.setTopLeftPosition (pin.topLeft);
}

void RavekAudioProcessorEditor::restoreAutoPanelPlacement()
{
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
