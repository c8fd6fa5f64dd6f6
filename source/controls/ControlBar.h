#pragma once

#include "controls/ArtAccess.h"
#include "controls/CompactChoice.h"
#include "kit/FeelSlider.h"
#include "kit/GestureCoalescer.h"
#include "processor/BandParams.h"
#include "processor/UndoGuard.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace ravek::ui
{
class RepaintWatch;

/** The floating plate that edits the band selected in the response graph: a top row (title, ON, the EQ
    and DYN tabs, Close) over two tabs of value cells, the shape and placement selectors, SOLO and DYN.
    It reads the band through the parameter table, edits it only through the parameter objects inside
    change gestures, and polls every 66 ms for changes made elsewhere. Message thread only. */
class ControlBar : public juce::Component,
                   public juce::SettableTooltipClient,
                   private juce::Timer
{
public:
    class CoordinatedSlider;

    /** The knob of a cell: an invisible feel slider that the bar paints. */
    class CoordinatedSlider : public varlo4::ui::FeelSlider
    {
    public:
        CoordinatedSlider();

        /** Repaints the cell's knob area (installed by the cell). */
        std::function<void()> onVisualChange;

        /** Ends a drag this slider's own press started, at the last drag position, keeping the value. */
        void finishDrag();

        bool isOwnDragActive() const noexcept { return ownDrag; }
        /** True while a drag or a held wheel or key gesture has its change notification open. */
        bool isDragNotificationOpen() const noexcept { return dragNotifications > 0; }

        void startedDragging() override;
        void stoppedDragging() override;

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        bool hitTest (int x, int y) override;
        void paint (juce::Graphics&) override {}
        void focusGained (FocusChangeType) override { visualChange(); }
        void focusLost (FocusChangeType) override { visualChange(); }

    private:
        void visualChange();

        bool ownDrag = false;
        int dragNotifications = 0;
        std::optional<juce::MouseEvent> lastMouseEvent;
    };

    /** The click-to-type value text of a cell, with scrubbing, wheel and arrow steps and a reset click. */
    class ValueLabel : public juce::Label
    {
    public:
        ValueLabel();
        ~ValueLabel() override;

        CoordinatedSlider* knob = nullptr;
        juce::RangedAudioParameter* parameter = nullptr;
        kestrin::UndoGuard* undoGuard = nullptr;
        juce::String undoName;
        float scale = 1.0f;
        std::function<void()> onClick;
        std::function<bool (const juce::String&)> draftValidator;
        bool invalid = false;
        varlo4::ui::Feel feel;
        double pixelsPerUnit = 0.0;
        varlo4::ui::GestureCoalescer coalescer;
        bool scrubbing = false;
        bool scrubGestureOpen = false;
        bool hovered = false;
        bool clickConsumed = false;
        float lastDragY = 0.0f;
        double scrubValue = 0.0;
        double scrubProportion = 0.0;
        varlo4::ui::WheelAccumulator wheel;

        /** Closes an open editor discarding its text, clears the mark and ends every gesture in progress. */
        void abortTextEntry();

        /** Shows or clears the invalid-entry mark (red outline and "!"). */
        void setInvalid (bool shouldBeInvalid);

        /** Steps the parameter through the coalescer (as an arrow key does). */
        void stepBy (int steps, bool fine);

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
        void paint (juce::Graphics&) override;
        void paintOverChildren (juce::Graphics&) override;
        bool keyPressed (const juce::KeyPress&) override;
        void focusGained (FocusChangeType) override { repaint(); }
        void focusLost (FocusChangeType) override;
        void textEditorTextChanged (juce::TextEditor&) override;
        void textEditorReturnKeyPressed (juce::TextEditor&) override;
        void textEditorEscapeKeyPressed (juce::TextEditor&) override;
        void textEditorFocusLost (juce::TextEditor&) override;
        void inputAttemptWhenModal() override;
        void editorShown (juce::TextEditor*) override;

        static constexpr int scrubThresholdPx = 4;
        static constexpr double proportionalScrubPx = 300.0;

    private:
        /** The editor's presses reach the label too (it listens to the editor's mouse): JUCE sends the
            second press of a double-click to the editor that the first click opened. */
        bool isOwnEvent (const juce::MouseEvent& e) const noexcept { return e.eventComponent == this; }
        void resetToDefault();
        void endScrubGesture();
        void prepareForEdit();
        /** Ends the knob's held and dragged gestures (the coalesced one stays open). */
        void endKnobGestures();
        void leaveEditor();
        bool draftAcceptable();

        /** The open editor was opened by a click and no press has landed in it since. */
        bool editorOpenedByClick = false;
    };

    /** A toggle whose face is painted by the bar. */
    class FaceButton : public juce::ToggleButton
    {
    public:
        std::function<void (juce::Graphics&, FaceButton&, bool highlighted, bool down)> painter;
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    };

    class ShapeSelector : public CompactChoice { public: using CompactChoice::CompactChoice; };
    class ChannelSelector : public CompactChoice { public: using CompactChoice::CompactChoice; };

    /** One value cell: caption, knob, value text, its text functions and its binding. */
    struct Cell
    {
        Cell();

        juce::String caption;
        juce::Rectangle<int> captionArea;
        int knobSize = 60;
        ValueLabel label;
        CoordinatedSlider slider;
        juce::Image knobArt;
        juce::String knobArtKey;
        std::function<juce::String (double)> displayText, editText;
        std::function<double (const juce::String&, double)> parse;
        juce::String draft;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

        /** Puts the display text of the knob's value on the label unless it is being edited. */
        void refreshText();
        /** True for the unchanged draft or a text that parses to a finite value. */
        bool isDraftValid (const juce::String& text) const;
        /** Prepares the opened editor: ends gestures, puts in the draft and selects it. */
        void beginTextEntry();
        /** Applies a confirmed text inside one named transaction when it changes the value. */
        void commitText();
        /** Ends the knob's held gesture and drag and the label's gestures and text entry. */
        void endEdits();

        JUCE_DECLARE_NON_COPYABLE (Cell)
    };

    ControlBar (juce::AudioProcessorValueTreeState& tree, const BandParams* bandTable, kestrin::UndoGuard& undo);
    ~ControlBar() override;

    std::function<void()> onLayoutChanged;
    std::function<void()> onClose;
    std::function<void()> onPlacementNeeded;
    std::function<void (juce::Point<int>)> onPlateDragged;
    std::function<void()> onRestoreAutoPlacement;
    std::function<void (int)> setSoloBand;
    std::function<int()> getSoloBand;

    /** Binds the bar to band 0..23, or hides it for -1. Ends every edit in progress first. */
    void showBand (int newBand);
    /** Ends every edit in progress; unconfirmed typed drafts are lost, dragged values stay. */
    void endPendingEdits();
    /** Sets the layout scale (at least 0.05) and lays out again when it changed. */
    void setScale (float newScale);
    float getScale() const noexcept { return uiScale; }

    static int getPreferredWidth (float scale) { return juce::roundToInt (designWidth * scale); }
    static int getPreferredHeight (float scale) { return juce::roundToInt (designHeight * scale); }

    /** True while the user is working in the bar (typing, pressing, holding a gesture). */
    bool isInteracting() const;

    int getBand() const noexcept { return band; }
    int getTab() const noexcept { return tab; }
    /** Switches between the EQ (0) and DYN (1) tab, ending edits first and remembering it for the band. */
    void showTab (int newTab);

    int getDisplayIndex() const;
    bool supportsDynamics() const;
    bool usesSlope() const;
    bool isBandOff() const;
    void beginUndoTransaction (const juce::String& name);

    CellColours getCellColours (const Cell& cell) const;
    juce::Rectangle<int> getGlowArea (const Cell& cell) const;

    /** Where the knob pictures come from (the process-wide store unless a test sets another). */
    void setArtAccess (ArtAccess* access) { art = access != nullptr ? access : &ArtAccess::getDefault(); }

    void paintCell (juce::Graphics& g, Cell& cell);
    void paintRangeRing (juce::Graphics& g);
    void prepareKnobArt();

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    static constexpr float designWidth = 416.0f;
    static constexpr float designHeight = 128.0f;
    static constexpr int timerIntervalMs = 66;
    static constexpr const char* rangeRingProperty = "sarexRangeRing";
    static constexpr const char* inactiveToggleProperty = "kestrinInactiveToggle";
    static inline const juce::String artSetName { "family" };
    static inline const juce::Colour offGrey { 0xff5e6268 };

    // Members in the order the design gives them.
    juce::AudioProcessorValueTreeState& apvts;
    const BandParams* bandParams;
    kestrin::UndoGuard* undoGuard;
    int32_t band = -1;
    int32_t displayIndex = -1;
    bool slopeMode = false;
    bool dynamicsOn = false;
    juce::uint8 tab = 0;
    bool bandOn = true;
    bool plateDragActive = false;
    juce::Point<int> dragStartScreen, dragStartPosition;
    std::array<juce::uint8, numBands> tabMemory {};
    float uiScale = 1.0f;
    juce::Rectangle<int> titleArea;
    FaceButton onButton, soloButton, dynButton, eqTabButton, dynTabButton, closeButton;
    Cell freqCell, gainCell, widthCell, thresholdCell, rangeCell, attackCell, releaseCell;
    std::unique_ptr<ShapeSelector> shapeSelector;
    std::unique_ptr<ChannelSelector> channelSelector;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> onAttachment, dynAttachment;
    std::unique_ptr<RepaintWatch> repaintWatch;

    /** The seven cells in their order (frequency first). */
    std::array<Cell*, 7> cells() noexcept;
    std::array<const Cell*, 7> cells() const noexcept;

private:
    void initFaceButton (FaceButton& button, std::function<juce::String (bool)> caption);
    void initTabButton (FaceButton& button, const juce::String& caption);
    void initCell (Cell& cell, const juce::String& name, const juce::String& caption, const juce::String& undo);
    void initCells();
    void initSelectors();
    void bindCell (Cell& cell, const juce::String& key);
    void bindWidthCell();
    void bindDynamicsCell (Cell& cell, const juce::String& key);
    void setControlsVisible (bool visible);
    void layoutControls();
    void placeCell (Cell& cell, int centreX, int knobY, int knobSize, int captionY, int valueY, int valueWidth, bool visible);
    void applyEnablement();
    void paintFace (juce::Graphics& g, FaceButton& button, bool highlighted, const juce::String& caption, int lamp, bool on);
    void paintTabFace (juce::Graphics& g, FaceButton& button, bool highlighted, const juce::String& caption);
    void paintCloseFace (juce::Graphics& g, FaceButton& button, bool highlighted, bool down);
    void handleDynClick();
    void selectShape (int index);
    void selectPlacement (int index);
    void setChoice (const juce::String& key, int index);
    std::atomic<float>* bandValue (std::atomic<float>* BandParams::*member) const;
    float readBand (std::atomic<float>* BandParams::*member) const;
    int scaled (float designUnits) const { return juce::roundToInt (designUnits * uiScale); }
    juce::Rectangle<int> scaled (float x, float y, float w, float h) const { return { scaled (x), scaled (y), scaled (w), scaled (h) }; }

    ArtAccess* art = &ArtAccess::getDefault();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlBar)
};
} // namespace ravek::ui
