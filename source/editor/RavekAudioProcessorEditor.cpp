/*
 * Builds the editor window, wires its graph, analyser, control bar, plate and toolbar together
 * through callbacks, and keeps them in step with the processor. User actions arrive through those
 * callbacks and change the selection, the solo band or the view settings, while a timer polls the
 * processor for changes made elsewhere. The selection lives in selectedBand and userDeselected,
 * which the callbacks and the timer share. A nested listener observes the top-level window so that
 * drags and edits end when the window goes away. The destructor stops the timer and clears
 * callbacks that reach back into the editor before the members are destroyed.
 */
#include "editor/RavekAudioProcessorEditor.h"

#include "editor/UiStateProperties.h"
#include "family/ArtStore.h"
#include "family/EmbeddedArt.h"
#include "kit/GlassColours.h"
#include "processor/ParameterLayout.h"
#include "processor/RavekAudioProcessor.h"

namespace
{
double initialRateOf (const RavekAudioProcessor& processor)
{
    // A rate of 0 or below means none has been published yet, so the fixed fallback lets the curve
    // be computed before playback is prepared.
    const double rate = processor.processingSampleRate.load (std::memory_order_relaxed);
    return rate > 0.0 ? rate : RavekAudioProcessorEditor::fallbackSampleRate;
}

// The FIFOs carry audio at the host rate, so the analyser starts there when one is known.
double analyzerRateOf (const RavekAudioProcessor& processor, double initialRate)
{
    const double hostRate = processor.getSampleRate();
    return hostRate > 0.0 ? hostRate : initialRate;
}
} // namespace

// Members initialise in declaration order, not in the order written here: parameterRefs must be
// declared before the children that take it, initialSampleRate before the analyser and the curve,
// and controlBar before plate.
RavekAudioProcessorEditor::RavekAudioProcessorEditor (RavekAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      parameterRefs (p.apvts),
      toolbar (p, p.apvts, parameterRefs),
      initialSampleRate (initialRateOf (p)),
      analyzer (&p.outputFifo, &p.inputFifo, analyzerRateOf (p, initialSampleRate)),
      curve (p.apvts, parameterRefs, p.undoGuard, initialSampleRate),
      controlBar (p.apvts, parameterRefs.bands, p.undoGuard),
      plate (controlBar),
      editorSize (*this, "Ravek", { baseWidth, baseHeight }),
      tooltipHost (*this)
{
    // The band panel plate draws from the product's art set.
    if (auto* store = kestrin::family::art::Store::getInstance())
        store->registerSet (ravek::ui::BandPanelPlate::artSetName, kestrin::family::art::panelArtTable());

    setLookAndFeel (&lookAndFeel);
    // The window colour fills whatever the backdrop leaves: nothing behind the editor needs painting.
    setOpaque (true);

    // Read before the revision is stamped below, so the restore sees the state exactly as it was
    // stored. The size itself is applied near the end of the constructor.
    const auto restoredSize = ravek::ui::restoreWindowSize (
        [this] (const juce::Identifier& name, int fallback) { return getStateInt (name, fallback); });
    processor.setStateProperty (ravek::ui::uistate::compactViewRevision, ravek::ui::layout::currentCompactViewRevision);

    addAndMakeVisible (toolbar);
    toolbar.onStateReplaced = [this] { handleStateReplaced(); };
    toolbar.onViewSettingsChanged = [this] { handleViewSettingsChanged(); };
    toolbar.addOptionsMenuItems = [this] (juce::PopupMenu& menu) { addOptionsMenuItems (menu); };

    addAndMakeVisible (analyzer);
    addAndMakeVisible (curve);
    // Added hidden, and between the curve and the control bar: later siblings lie in front, so the
    // plate covers the graph but stays behind the controls.
    addChildComponent (plate);
    addAndMakeVisible (controlBar);

    curve.onBandSelected = [this] (int band) { handleBandSelected (band); };
    controlBar.setSoloBand = [this] (int band) { exchangeSoloBand (band); };
    controlBar.getSoloBand = [this] { return getSoloBand(); };
    controlBar.onLayoutChanged = [this]
    {
        updateBandPanelPlacement();
        repaint();
    };
    controlBar.onPlacementNeeded = [this] { updateBandPanelPlacement(); };
    readPanelPin();
    controlBar.onPlateDragged = [this] (juce::Point<int> topLeft) { storeBandPanelPosition (topLeft); };
    controlBar.onRestoreAutoPlacement = [this] { restoreAutoPanelPlacement(); };
    controlBar.onClose = [this] { handleBandPanelClosed(); };
    analyzer.getCoveredArea = [this] { return areaCoveredOver (analyzer); };
    curve.getCoveredArea = [this] { return areaCoveredOver (curve); };
    plate.onParentAreaRepainted = [this] (juce::Rectangle<int> area) { repaintGraphEdgeBeside (area); };
    curve.onBandRemoved = [this] (int band) { clearSoloIfBand (band); };

    if (tooltipHost.window != nullptr)
        tooltipHost.window->setStyle (makeTooltipStyle());

    // The host owns the switch and calls back at once and whenever any editor of the process switches.
    if (auto& caps = toolbar.getHeader().productCaps; (size_t) ravek::ui::Toolbar::capTips < caps.size()
                                                        && caps[(size_t) ravek::ui::Toolbar::capTips] != nullptr)
        tooltipHost.attachToggle (*caps[(size_t) ravek::ui::Toolbar::capTips], [this] (bool on) { handleTooltipsToggled (on); });

    addControlShortcuts();
    addDisplayShortcuts();
    addProductShortcuts();

    setWantsKeyboardFocus (true);
    curve.getDynamicGain = [this] (int band) { return getLiveDynamicGain (band); };

    // Selecting comes before the timer starts, so the first tick finds selectedBand and
    // userDeselected already settled.
    selectFirstActiveBand();
    applyViewSettings();
    startTimer (timerIntervalMs);
    attachAnalyzerPrePost();

    // The children start hidden, before the window first paints.
    vblank = juce::VBlankAttachment (this, [this] { animationFrame (juce::Time::getMillisecondCounterHiRes() / 1000.0); });
    intro.arm (ravek::ui::IntroAnimation::maxElements);
    advanceIntroAnimation();

    setUpWindowSize (restoredSize);
    plate.requestBake();
    startUpdateCheck();
}

RavekAudioProcessorEditor::~RavekAudioProcessorEditor()
{
    stopTimer();
    // These callbacks capture the editor and measure its children, so a repaint during the
    // teardown must not reach them.
    analyzer.getCoveredArea = nullptr;
    curve.getCoveredArea = nullptr;
    plate.onParentAreaRepainted = nullptr;
    // JUCE requires that no component still uses a look-and-feel when it is destroyed, and this
    // one is a member of the editor.
    setLookAndFeel (nullptr);
    vblank = juce::VBlankAttachment(); // no frame during the teardown
}

varlo4::ui::TooltipCardLookAndFeel::Style RavekAudioProcessorEditor::makeTooltipStyle()
{
    varlo4::ui::TooltipCardLookAndFeel::Style style;
    style.background = juce::Colour (0xff101318);
    style.outline = juce::Colour (0xff343a45);
    // The alpha 0x8c is 140 of 255, a black shadow at about 55 %; the other colours here are
    // opaque.
    style.shadow = juce::Colour (0x8c000000);
    style.titleColour = juce::Colour (0xfff2f5f8);
    style.bodyColour = juce::Colour (0xffc4cad3);
    style.detailColour = juce::Colour (0xff9ea5af);
    style.cornerRadius = 4.0f;
    style.uppercaseTitle = true;
    style.boldTitle = true;
    style.titleKerning = 0.08f;
    style.titleSize = 10.5f;
    style.bodySize = 12.5f;
    style.detailSize = 11.5f;
    style.margin = 12.0f;
    style.sampleBackdrop = false;
    style.font = nullptr;
    return style;
}

void RavekAudioProcessorEditor::visibilityChanged()
{
    rendererChoice.apply (*this);

    // A hide can end the edits here and again in followWindowActivity(), where wasShowing may
    // still be true, so endEditsOfHiddenWindow() has to tolerate being called twice in a row.
    if (! isVisible())
        endEditsOfHiddenWindow();

    followWindowActivity();
}

void RavekAudioProcessorEditor::broughtToFront()
{
    // Reached when the editor is the window itself; inside a window the watch reports it.
    followWindowMapped();
}

void RavekAudioProcessorEditor::parentHierarchyChanged()
{
    rendererChoice.apply (*this);
    // When the editor is itself the top-level component there is nothing else to watch, and its
    // own overrides such as broughtToFront() report the changes.
    windowWatch.watch (getTopLevelComponent() != this ? getTopLevelComponent() : nullptr);
    followWindowActivity();
}

void RavekAudioProcessorEditor::followWindowActivity()
{
    // isShowing() is false while the window is minimised, which JUCE does not report as hiding.
    const auto showing = isShowing();

    // Acts on the change from showing to hidden, not on the hidden state: the timer calls this on
    // every tick, and a window that stays hidden must not end the edits each time.
    if (wasShowing && ! showing)
        endEditsOfHiddenWindow();

    // Stored before the early returns below, or the next call would compare against an outdated
    // state.
    wasShowing = showing;

    // Only while this window is the active one: the editor never pulls the focus from another window.
    auto* peer = getPeer();
    if (! showing || peer == nullptr || ! peer->isFocused() || isCurrentlyBlockedByAnotherModalComponent())
        return;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // Focus already inside the editor stays where it is, for instance in a text field, and so does
    // focus held by a component in another native window. With no focused component, or one
    // elsewhere in this window, the editor takes the focus.
    if (focused == this || isParentOf (focused) || (focused != nullptr && focused->getPeer() != peer))
        return;

    grabKeyboardFocus();
}

void RavekAudioProcessorEditor::followWindowMapped()
{
    // The Linux peer reads the minimised state only when asked. A minimise and its restore that both
    // arrive before any read (a busy message thread, a quick restore) leave every read saying
    // "showing", and the button still held would go on dragging. The window being mapped again is
    // reported in order, before the pointer's next moves: a press still held then began before the
    // window went away. A click that raises the window is still on its way and stays alive.
    if (windowWatch.isHeldByAnEarlierPress())
        endEditsOfHiddenWindow();

    followWindowActivity();
}

void RavekAudioProcessorEditor::endEditsOfHiddenWindow()
{
    curve.endAllGestures();
    controlBar.endPendingEdits();
}

RavekAudioProcessorEditor::WindowWatch::WindowWatch (RavekAudioProcessorEditor& e) : editor (e)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
    juce::Desktop::getInstance().addGlobalMouseListener (this);
}

RavekAudioProcessorEditor::WindowWatch::~WindowWatch()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    watch (nullptr);
}

void RavekAudioProcessorEditor::WindowWatch::mouseDown (const juce::MouseEvent&)
{
    // Remembers the number of the latest press that has reached the listeners, for the comparison
    // in isHeldByAnEarlierPress().
    deliveredPress = juce::Desktop::getInstance().getMouseButtonClickCounter();
}

bool RavekAudioProcessorEditor::WindowWatch::isHeldByAnEarlierPress() const
{
    // JUCE counts a press before it delivers it, and the global listeners hear it last.
    auto& desktop = juce::Desktop::getInstance();
    // Example: press 7 was delivered and is still held, so the counter and deliveredPress are both
    // 7 and the result is true. If a new click is raising the window, the counter is already 8
    // while deliveredPress is still 7, so the result is false and the new press survives.
    return desktop.getNumDraggingMouseSources() > 0 && desktop.getMouseButtonClickCounter() == deliveredPress;
}

void RavekAudioProcessorEditor::WindowWatch::watch (juce::Component* topLevel)
{
    if (watched.getComponent() == topLevel)
        return;

    // Null when nothing was watched or the old window has been deleted; there is then no listener
    // to remove.
    if (auto* old = watched.getComponent())
        old->removeComponentListener (this);

    watched = topLevel;

    if (topLevel != nullptr)
        topLevel->addComponentListener (this);
}

void RavekAudioProcessorEditor::openControllerSheet (const juce::String& parameterId)
{
    // Showing the sheet may end with the editor deleted, so the pointer is checked before any
    // member is touched again.
    juce::Component::SafePointer<RavekAudioProcessorEditor> safe (this);
    showControllerSheet();

    if (safe != nullptr)
        processor.midiLearn.beginLearn (parameterId);
}

//==============================================================================
void RavekAudioProcessorEditor::handleBandSelected (int band)
{
    selectedBand = band;
    // A negative band means the user cleared the selection. The flag keeps timerCallback() from
    // selecting a band again on its next tick.
    userDeselected = band < 0;
    controlBar.showBand (band);
}

void RavekAudioProcessorEditor::exchangeSoloBand (int band)
{
    processor.soloBand.exchange (band);
}

int RavekAudioProcessorEditor::getSoloBand() const noexcept
{
    return processor.soloBand.load();
}

void RavekAudioProcessorEditor::handleBandPanelClosed()
{
    selectedBand = -1;
    userDeselected = true;
    // The close comes from the control bar, so the curve has to be told here; in
    // handleBandSelected() the curve is the source and already knows.
    curve.setSelectedBand (-1);
    controlBar.showBand (-1);
}

void RavekAudioProcessorEditor::clearSoloIfBand (int band)
{
    // Removing a band leaves the solo of any other band alone; -1 stands for no solo.
    if (processor.soloBand.load() == band)
        processor.soloBand.exchange (-1);
}

void RavekAudioProcessorEditor::handleStateReplaced()
{
    storeWindowStateAfterReplacement();
    // This also resets userDeselected, so a selection cleared before the replacement does not
    // carry over to the new state.
    selectFirstActiveBand();
    applyViewSettings();
}

void RavekAudioProcessorEditor::handleViewSettingsChanged()
{
    applyViewSettings();
}

void RavekAudioProcessorEditor::handleTooltipsToggled (bool on)
{
    auto& header = toolbar.getHeader();
    auto states = header.getCapStates();

    // The switch calls back as soon as it is attached, and the header may hold fewer cap states
    // than the index needs. The states are a copy, so the changed set is handed back.
    if ((size_t) ravek::ui::Toolbar::capTips < states.size())
    {
        states[(size_t) ravek::ui::Toolbar::capTips] = on;
        header.setCapStates (states);
    }
}

void RavekAudioProcessorEditor::handleAnalyzerPrePostChanged (float value)
{
    // The parameter arrives as a plain value: 0 shows the signal before processing, 1 does not,
    // and the split is at 0.5.
    analyzer.setShowPre (value < 0.5f);
}

void RavekAudioProcessorEditor::attachAnalyzerPrePost()
{
    auto* parameter = processor.apvts.getParameter ("analyzerPrePost");

    if (parameter == nullptr)
        return;

    prePostAttachment = std::make_unique<juce::ParameterAttachment> (
        *parameter, [this] (float value) { handleAnalyzerPrePostChanged (value); }, nullptr);
    // The attachment reports later changes by itself; this call delivers the current value,
    // without which the analyser would keep its default until the parameter moved.
    prePostAttachment->sendInitialUpdate();
}

float RavekAudioProcessorEditor::getLiveDynamicGain (int band) const noexcept
{
    // The band is clamped into the array, so -1 reads entry 0 and an index past the end reads the
    // last entry.
    return processor.engine.dynamicGainDb[juce::jlimit (0, ravek::numBands - 1, band)].load (std::memory_order_relaxed);
}

//==============================================================================
int RavekAudioProcessorEditor::getStateInt (const juce::Identifier& name, int defaultValue) const
{
    return (int) processor.getStateProperty (name, defaultValue);
}

int RavekAudioProcessorEditor::getStateIndex (const ravek::ui::uistate::IndexProperty& property) const
{
    // The stored number may come from any saved session, so it is clamped before
    // applyViewSettings() uses it as an array index.
    return property.clamp (getStateInt (property.key, property.defaultIndex));
}

bool RavekAudioProcessorEditor::getStateFlag (const juce::Identifier& name) const
{
    return (bool) processor.getStateProperty (name, false);
}

void RavekAudioProcessorEditor::selectFirstActiveBand()
{
    int first = -1;

    // Stops at the lowest active band. A missing parameter counts as inactive, and with no active
    // band first stays -1, which clears the selection in the curve and the control bar.
    for (int band = 0; band < ravek::numBands && first < 0; ++band)
        if (auto* active = processor.apvts.getRawParameterValue (ravek::params::makeBandParamID (band, "active")))
            if (active->load() > 0.5f)
                first = band;

    selectedBand = first;
    // Even when nothing was found this is not the user's choice, so the timer may select the first
    // band that becomes active later.
    userDeselected = false;
    curve.setSelectedBand (first);
    controlBar.showBand (first);
}

void RavekAudioProcessorEditor::applyViewSettings()
{
    namespace uistate = ravek::ui::uistate;
    const float range = uistate::displayRangesDb[getStateIndex (uistate::displayRange)];
    // Compared before the curve takes the new range; afterwards the two would be equal and the
    // grid would not be redrawn.
    const bool rangeChanged = ! juce::approximatelyEqual (range, curve.getDisplayRange());
    curve.setDisplayRange (range);

    // The analyser repaints only what changed.
    analyzer.setRangeIndex (getStateIndex (uistate::analyzerRange));
    analyzer.setTiltIndex (getStateIndex (uistate::analyzerTilt));
    analyzer.setSpeedIndex (getStateIndex (uistate::analyzerSpeed));
    analyzer.setResolutionIndex (getStateIndex (uistate::analyzerResolution));
    analyzer.setShowBoth (getStateFlag (uistate::analyzerShowBoth));
    analyzer.setFrozen (getStateFlag (uistate::analyzerFreeze));

    // The editor's background holds the grid drawn for the old range.
    if (rangeChanged)
    {
        // In the constructor this runs before the window has its size: the local bounds are then
        // empty, and so is the intersection, and no repaint is requested.
        const auto content = computeLayout (getWidth(), getHeight()).content.getIntersection (getLocalBounds());

        if (! content.isEmpty())
            repaint (content);
    }
}

void RavekAudioProcessorEditor::timerCallback()
{
    auto isActive = [this] (int band) {
        auto* active = processor.apvts.getRawParameterValue (ravek::params::makeBandParamID (band, "active"));
        return active != nullptr && active->load() > 0.5f;
    };

    // The selected band was switched off or removed, perhaps by automation or undo. With bands 2
    // and 5 active and 5 selected, switching off 5 moves the selection to 2.
    if (selectedBand >= 0 && ! isActive (selectedBand))
    {
        selectFirstActiveBand();
    }
    else if (selectedBand < 0 && ! userDeselected)
    {
        // Looks for an active band first, since calling selectFirstActiveBand() with none active
        // would push an empty selection to the curve and the control bar on every tick.
        for (int band = 0; band < ravek::numBands; ++band)
        {
            if (isActive (band))
            {
                selectFirstActiveBand();
                break;
            }
        }
    }

    // A solo left on an inactive band would point at a band that is no longer in use, so it is
    // dropped.
    if (const int solo = processor.soloBand.load(); solo >= 0 && ! isActive (solo))
        processor.soloBand.exchange (-1);

    // The curve follows the processing rate and the analyser below follows the host rate, so each
    // keeps its own last value. Rates of 0 or less are ignored and the previous one stays in
    // force.
    if (const double rate = processor.processingSampleRate.load (std::memory_order_relaxed);
        rate > 0.0 && rate != lastGraphRate)
    {
        lastGraphRate = rate;
        curve.setSampleRate (rate);
    }

    if (const double hostRate = processor.getSampleRate(); hostRate > 0.0 && hostRate != lastAnalyzerRate)
    {
        lastAnalyzerRate = hostRate;
        analyzer.sampleRate = hostRate;
    }

    // The Linux peer notices a minimise only at its next configure event: ask it on every tick too.
    followWindowActivity();

    // The message thread does not wait for the lock: while another thread holds it, this tick
    // skips the refresh and a later tick picks up the changes.
    if (processor.stateLock.tryEnter())
    {
        toolbar.refreshSnapshotCap();
        applyViewSettings();
        processor.stateLock.exit();
    }
}
