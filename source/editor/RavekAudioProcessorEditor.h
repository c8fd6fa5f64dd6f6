#pragma once

#include "controls/ControlBar.h"
#include "editor/BandPanelPlate.h"
#include "controls/Toolbar.h"
#include "editor/EditorBackground.h"
#include "editor/EditorLayout.h"
#include "editor/EqCurve.h"
#include "editor/IntroAnimation.h"
#include "editor/ParameterRefs.h"
#include "editor/Analyzer.h"
#include "family/ArtStore.h"
#include "kit/ControllerContext.h"
#include "kit/EditorSize.h"
#include "editor/RavekLookAndFeel.h"
#include "kit/QueuedWindowEvents.h"
#include "kit/RendererChoice.h"
#include "kit/ShortcutSheet.h"
#include "kit/TooltipHost.h"
#include "midi/ControllerSheet.h"

#include <juce_audio_processors/juce_audio_processors.h>

class RavekAudioProcessor;

namespace kestrin::updates
{
class Checker;
}

namespace ravek::ui::uistate
{
struct IndexProperty;
}

/** The processor's editor: owns every visible part of the window, builds them in a fixed order,
    hands each the processor services it needs, installs the callbacks through which they report,
    and tears everything down in reverse. Children are added by the parts that build them; the
    callback bodies below are their targets. Message thread only. */
class RavekAudioProcessorEditor : public juce::AudioProcessorEditor,
                                  public varlo4::ui::ControllerContext,
                                  public juce::Timer
{
public:
    explicit RavekAudioProcessorEditor (RavekAudioProcessor& processor);
    ~RavekAudioProcessorEditor() override;

    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void broughtToFront() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void openControllerSheet (const juce::String& parameterId) override;
    void timerCallback() override;

    /** Opens the controller sheet over the editor (the options menu's "Controller..." item): ends open
        gestures, discards text typed but not confirmed, and shows the sheet with focus. */
    void showControllerSheet();
    /** The controller sheet once it was opened; null before. */
    kestrin::midi::ControllerSheet* getControllerSheet() const noexcept { return controllerSheet.get(); }
    /** The theme the controller sheet draws with: the product's colours, metrics and fonts. */
    static kestrin::midi::Theme makeControllerSheetTheme();
    /** The controller sheet's font of a role at a scale. */
    static juce::Font getControllerSheetFont (kestrin::midi::Role role, float scale);

    //==============================================================================
    // Callback bodies installed on the children.

    /** The graph selected a band (-1 for none). */
    void handleBandSelected (int band);
    /** Atomically exchanges the processor's solo band (-1 switches solo off). */
    void exchangeSoloBand (int band);
    /** The processor's solo band. */
    int getSoloBand() const noexcept;
    /** The control plate closed: no selection, and no automatic reselection until a band is chosen. */
    void handleBandPanelClosed();
    /** A band was removed: ends band solo when it was that band. */
    void clearSoloIfBand (int band);
    /** A preset or A/B switch replaced the state. */
    void handleStateReplaced();
    /** The view settings changed (options menu). */
    void handleViewSettingsChanged();
    /** The analyser tap changed: 0 ("Pre") shows the input spectrum as the main trace, 1 ("Post") the output. */
    void handleAnalyzerPrePostChanged (float value);
    /** The tooltip switch as shown: lights the header's "Tips" cap when on, without notification. */
    void handleTooltipsToggled (bool on);
    /** A band's live dynamic gain in dB, as the audio thread last published it. */
    float getLiveDynamicGain (int band) const noexcept;

    /** Selects the lowest active band (or none) and clears the user's deselection. */
    void selectFirstActiveBand();
    /** Hands the view settings kept in the state to the graph and the analyser. */
    void applyViewSettings();

    using Layout = ravek::ui::EditorLayout;

    /** The layout for a window of that size. */
    static Layout computeLayout (int width, int height) { return ravek::ui::computeEditorLayout (width, height); }
    /** The layout for the current size. */
    Layout computeLayout() const { return computeLayout (getWidth(), getHeight()); }

    int getSelectedBand() const noexcept { return selectedBand; }
    bool isUserDeselected() const noexcept { return userDeselected; }
    double getInitialSampleRate() const noexcept { return initialSampleRate; }
    ravek::ui::EqCurve& getCurve() noexcept { return curve; }
    ravek::ui::Toolbar& getToolbar() noexcept { return toolbar; }
    varlo4::ui::TooltipHost& getTooltipHost() noexcept { return tooltipHost; }
    ravek::ui::SpectrumAnalyzer& getAnalyzer() noexcept { return analyzer; }
    ravek::ui::ControlBar& getControlBar() noexcept { return controlBar; }
    ravek::ui::BandPanelPlate& getPanelPlate() noexcept { return plate; }

    /** The product's tooltip card style. */
    static varlo4::ui::TooltipCardLookAndFeel::Style makeTooltipStyle();

    /** Places the control plate under the selected band's node at the bottom of the content area, or
        where the user pinned it; hides it while it shows no band. */
    void updateBandPanelPlacement();
    /** A drag of the plate to a proposed top-left corner: pins it there, as fractions of the free space. */
    void storeBandPanelPosition (juce::Point<int> topLeft);
    /** Unpins the plate: it goes back under its node. */
    void restoreAutoPanelPlacement();
    /** What the control plate hides of the parts beneath it, in the editor's coordinates: the opaque part
        of the deck it draws, once the entrance is over (empty while it fades, moves or has no deck). */
    juce::Rectangle<int> getAreaCoveredByPlate() const;
    /** What the plate covers of a child beneath it, in the child's coordinates. */
    juce::Rectangle<int> areaCoveredOver (const juce::Component& child) const;
    /** Repaints the graph's last column over the rows of an area of the editor being repainted. */
    void repaintGraphEdgeBeside (juce::Rectangle<int> area);
    /** The largest rectangle of fully opaque pixels in an image (all of it without an alpha channel). */
    static juce::Rectangle<int> largestOpaqueRectangle (const juce::Image& image);
    bool isPanelPinned() const noexcept { return panelPinned; }
    juce::Point<float> getPanelPin() const noexcept { return { panelX, panelY }; }

    //==============================================================================
    // Keys, overlays and menu items.

    /** Opens the shortcut sheet over the whole editor, with keyboard focus. */
    void showShortcutSheet();
    /** The shortcut sheet once it was opened; null before. */
    varlo4::ui::ShortcutSheet* getShortcutSheet() const noexcept { return shortcutSheet.get(); }
    /** The rows of the shortcut sheet; those with an action are the editor's key map. */
    const varlo4::ui::ShortcutList& getShortcuts() const noexcept { return shortcuts; }
    /** Makes the other A/B snapshot live. */
    void toggleABSlot();
    /** Flips the "bypass" parameter inside one change gesture. */
    void toggleBypass();
    /** The editor's items at the end of the options menu: tooltips, updates, shortcuts, controller. */
    void addOptionsMenuItems (juce::PopupMenu& menu);

    //==============================================================================
    // Background and entrance animation.

    /** A display frame at t seconds: advances the entrance animation while the editor is showing. */
    void animationFrame (double timeSeconds);
    /** Applies the entrance animation's pose to the children. */
    void advanceIntroAnimation();
    /** Shows the final pose at once, as renders without a window need. */
    void skipIntroAnimation();
    const ravek::ui::IntroAnimation& getIntroAnimation() const noexcept { return intro; }
    const ravek::ui::EditorBackground& getBackground() const noexcept { return background; }
    ravek::ui::RavekLookAndFeel& getProductLookAndFeel() noexcept { return lookAndFeel; }
    const ravek::ui::ParameterRefs& getParameterRefs() const noexcept { return parameterRefs; }

    static constexpr int baseWidth = ravek::ui::layout::designWidth;
    static constexpr int baseHeight = ravek::ui::layout::designHeight;
    static constexpr int toolbarDesignHeight = ravek::ui::layout::toolbarDesignHeight;
    static constexpr int timerIntervalMs = 200;
    static constexpr double fallbackSampleRate = 44100.0;

private:
    int getStateInt (const juce::Identifier& name, int defaultValue) const;
    /** A view index property, clamped to its table. */
    int getStateIndex (const ravek::ui::uistate::IndexProperty& property) const;
    bool getStateFlag (const juce::Identifier& name) const;
    /** Follows "analyzerPrePost" when the tree has it, starting with its current value. */
    void attachAnalyzerPrePost();
    /** Writes the window size into the state. */
    void storeWindowSize();
    /** A replaced state carries the window it was loaded into: the live size, compact-view revision and
        plate pin are written into it, so what the user sees is what is saved. */
    void storeWindowStateAfterReplacement();
    /** Reads the pinned plate position from the state. */
    void readPanelPin();
    /** Resizable within the limits, at the restored size, seeding the per-user size. */
    void setUpWindowSize (const ravek::ui::RestoredSize& restored);
    void addControlShortcuts();
    void addDisplayShortcuts();
    void addProductShortcuts();
    /** Configures the shared update checker and starts a check when one is due. */
    void startUpdateCheck();
    /** Follows the window: ends gestures and discards unconfirmed text when the editor stops showing
        (hidden or minimised), and takes the keyboard focus while its window is active and nothing of it
        has the focus, so the keys work without a click first. */
    void followWindowActivity();
    /** The window was mapped again (or raised): a press held from before it went away ends here. */
    void followWindowMapped();
    /** Ends every gesture and discards unconfirmed typed text: nothing stays open in a hidden window. */
    void endEditsOfHiddenWindow();

    /** Tells the editor when the keyboard focus moves, when its top-level window changes visibility (a
        minimise that the peer reports) and when the window is mapped again or raised; and knows
        whether the press that holds a mouse button down has been delivered. */
    struct WindowWatch : juce::FocusChangeListener, juce::ComponentListener, juce::MouseListener
    {
        explicit WindowWatch (RavekAudioProcessorEditor& e);
        ~WindowWatch() override;
        void globalFocusChanged (juce::Component*) override { editor.followWindowActivity(); }
        void componentVisibilityChanged (juce::Component&) override { editor.followWindowActivity(); }
        void componentBroughtToFront (juce::Component&) override { editor.followWindowMapped(); }
        void componentBeingDeleted (juce::Component&) override { watch (nullptr); }
        /** Every press, after the component it went to (as a global mouse listener). */
        void mouseDown (const juce::MouseEvent&) override;
        /** Listens to that top-level component from now on (null: none). */
        void watch (juce::Component* topLevel);
        /** True when a mouse button is held by a press that reached its component before now (a
            window brought to the front by a click is raised while that click is being delivered). */
        bool isHeldByAnEarlierPress() const;

        RavekAudioProcessorEditor& editor;
        juce::Component::SafePointer<juce::Component> watched;
        int deliveredPress = -1;
    };

    kestrin::family::art::StoreUse storeUse; // first in, last out: the art store counts this editor
    RavekAudioProcessor& processor;
    ravek::ui::RavekLookAndFeel lookAndFeel;
    varlo4::ui::RendererChoice rendererChoice;
    ravek::ui::ParameterRefs parameterRefs;
    ravek::ui::Toolbar toolbar;
    double initialSampleRate;
    ravek::ui::SpectrumAnalyzer analyzer;
    ravek::ui::EqCurve curve;
    ravek::ui::ControlBar controlBar;
    ravek::ui::BandPanelPlate plate;
    varlo4::ui::EditorSize editorSize;
    varlo4::ui::TooltipHost tooltipHost;
    std::unique_ptr<kestrin::midi::ControllerSheet> controllerSheet; // holds editorSize: goes first
    int32_t selectedBand = -1;
    bool userDeselected = false;
    double lastGraphRate = 0.0;
    double lastAnalyzerRate = 0.0;
    std::unique_ptr<juce::ParameterAttachment> prePostAttachment;
    int32_t lastPlacedBand = -1;
    bool panelPinned = false;
    float panelX = 0.5f;
    float panelY = 1.0f;
    juce::Rectangle<int> lastPlacedContent;
    mutable juce::Image scannedDeck; // the deck whose opaque part is coveredDeckArea, in its pixels
    mutable juce::Rectangle<int> coveredDeckArea;
    varlo4::ui::ShortcutList shortcuts;
    std::unique_ptr<varlo4::ui::ShortcutSheet> shortcutSheet;
    std::shared_ptr<kestrin::updates::Checker> updateChecker;
    ravek::ui::EditorBackground background;
    ravek::ui::IntroAnimation intro;
    juce::VBlankAttachment vblank;
    varlo4::ui::QueuedWindowEvents queuedWindowEvents; // what a closed menu uncovered repaints at once
    bool wasShowing = false;
    WindowWatch windowWatch { *this }; // last in, first out: no callback reaches a half-destroyed editor

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RavekAudioProcessorEditor)
};
