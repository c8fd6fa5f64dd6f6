#pragma once

#include "kit/EditorSize.h"
#include "midi/ControllerWord.h"
#include "midi/MidiLearn.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <utility>
#include <vector>

namespace kestrin::midi
{
/** The value times 100 with one decimal, a trailing ".0" removed (0.125 gives "12.5", 1 gives "100"). */
juce::String formatPercent (float value);

/** The overlay over the editor in which the user maps hardware controllers to parameters, chooses the
    MIDI input and picks a window size. A backdrop with a centred panel: a header with the title and
    "Close", and a scrolling body with the control list, the mapping fields, the input and the window
    sizes; two columns where there is room, one otherwise.

    It reads MIDI learn by polling (100 ms while shown); MIDI learn never calls it. Any callout (engine,
    focus, rebuilt words) may delete the sheet, so each step after one checks a SafePointer first.
    Message thread only. */
class ControllerSheet : public juce::Component,
                        public juce::SettableTooltipClient,
                        public juce::ListBoxModel,
                        public juce::Timer,
                        private juce::FocusChangeListener
{
public:
    /** One automatable parameter the list offers. */
    struct Control
    {
        juce::String parameterId;
        juce::String name; ///< at most 128 characters
    };

    /** One list row after filtering and sorting. */
    struct RowEntry
    {
        juce::String parameterId;
        juce::String name;
        bool hasMapping = false;
        MidiLearn::Mapping mapping = noMapping();
    };

    /** Holds every body child and paints the body through its sheet. */
    class Body : public juce::Component
    {
    public:
        explicit Body (ControllerSheet& s) : sheet (s) {}
        void paint (juce::Graphics& g) override;
        void focusOfChildComponentChanged (FocusChangeType) override;

        ControllerSheet& sheet;
    };

    /** The component of one list row; the list makes, reuses and deletes them. */
    class Row : public juce::Component,
                public juce::SettableTooltipClient
    {
    public:
        explicit Row (ControllerSheet& sheet);

        void mouseEnter (const juce::MouseEvent&) override { hoverChanged(); }
        void mouseExit (const juce::MouseEvent&) override { hoverChanged(); }
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics& g) override;
        void resized() override;

        /** Shows Learn and Remove while engaged, Cancel while learning. */
        void updateWords();

        ControllerSheet* owner;
        juce::String parameterId;
        juce::String name;
        bool hasMapping = false;
        MidiLearn::Mapping mapping = noMapping();
        bool selected = false;
        bool learning = false;
        bool waitingForDevice = false;
        bool separatorBelow = false;
        ControllerWord learnWord { "Learn", juce::CharPointer_UTF8 ("LEARN \xe2\x80\x94 move a hardware control to bind the next CC to this parameter") };
        ControllerWord removeWord { "Remove", juce::CharPointer_UTF8 ("REMOVE \xe2\x80\x94 remove this mapping; the parameter stays at its current value") };
        ControllerWord cancelWord { "Cancel", juce::CharPointer_UTF8 ("CANCEL \xe2\x80\x94 stop listening for a controller") };

    private:
        void hoverChanged();
        bool isEngaged() const;
    };

    /** Builds everything, hidden. The theme is the owner's, moved in. */
    ControllerSheet (MidiLearn& engine, juce::AudioProcessorEditor& editor, varlo4::ui::EditorSize& editorSize, Theme theme);
    ~ControllerSheet() override;

    /** Every ranged, automatable parameter of the processor, in its order, with names of at most 128
        characters. */
    static std::vector<Control> collectControls (juce::AudioProcessor& processor);

    /** Shows the sheet over the editor with these controls: covers the editor, rescans, refreshes from
        the engine, offers the sizes, and takes the keyboard focus with the timer running. */
    void open (std::vector<Control> controlsToList);

    /** Stops the timer, cancels learning, hides the sheet and gives the focus back to the editor. */
    void close();

    /** The refresh from the engine; force also rebuilds the rows and reselects. */
    void syncFromLearn (bool force);

    /** Scrolls the body (and the device list) so that a focused child is visible. */
    void keepInView (juce::Component* component);

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool) override { return true; }
    void resized() override;
    void parentSizeChanged() override;

    int getNumRows() override { return (int) rows.size(); }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool isSelected, juce::Component* existing) override;
    juce::String getNameForRow (int row) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void deleteKeyPressed (int lastRowSelected) override;
    void returnKeyPressed (int lastRowSelected) override;

    void timerCallback() override;

    //==============================================================================
    // List (rows, selection, learn, remove, status)
    void rebuildRows();
    const MidiLearn::Mapping* findMapping (const juce::String& parameterId) const;
    void selectControl (const juce::String& parameterId);
    void learnControl (const juce::String& parameterId);
    void removeMapping (const juce::String& parameterId);
    void cancelLearnClicked();
    juce::String statusText() const;

    /** What the footer's status line shows: the text (empty = nothing), whether a dot precedes it and
        whether the dot and text are live. */
    struct StatusLine
    {
        juce::String text;
        bool dot = false;
        bool live = false;
    };
    StatusLine footerStatus() const;
    void layoutControlsColumn (juce::Rectangle<int> area, bool inset, bool withFind);

    // Mapping fields
    void setUpTextBox (juce::TextEditor& box, const juce::String& title, const juce::String& helpText);
    void setFieldsEnabled (bool enabled);
    bool updateRangeEnabled();
    void syncModeWords();
    int layoutMappingSection (int x, int y, int width);
    void applyFields();
    static bool isNumber (const juce::String& text);
    juce::String detailHint() const;
    void toggleClicked();
    void saveDefault();
    void clearDefault();
    /** Why the mapping would be refused, naming the field; empty when every field is usable. */
    static juce::String refusalText (const MidiLearn::Mapping& mapping);

    // Input and window size
    void rebuildDeviceButtons();
    void makeDeviceWord (const juce::String& name, const juce::String& identifier,
                         std::vector<std::unique_ptr<ControllerWord>>& newWords);
    void chooseDevice (const juce::String& identifier);
    void postedSync();
    void rescanClicked();
    int layoutInputSection (int x, int y, int width, int maxRows);
    void buildWindowSizeSection();
    int windowSizeRows (int width) const;
    int layoutWindowSizeSection (int x, int y, int width);
    void chooseWindowSize (int percent);
    void refreshWindowSizeNote();

    // Layout and painting
    int layoutStacked (int width);
    void paintBody (juce::Graphics& g);
    void drawSectionCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area) const;

    /** round(n s) at the current scale. */
    int scaled (float n) const noexcept { return juce::roundToInt (n * theme.scale); }

    static MidiLearn::Mapping noMapping();

    //==============================================================================
    static constexpr int timerIntervalMs = 100;
    static constexpr int sizePercents[] = { 75, 100, 125, 135, 150, 160 };
    static constexpr int findBoxFromControls = 9;

    static inline const juce::String enterNumberText { "Enter a number in each field." };
    static inline const juce::String deviceOffText { "Device off." };
    static inline const juce::String hintText { "Pick a control, then Learn. Or right-click a control on the plugin." };
    static inline const juce::String mappingUpdatedText { "Mapping updated." };
    static inline const juce::String unusableControllerText { juce::CharPointer_UTF8 ("Not a usable CC. 14-bit needs 0\xe2\x80\x93" "31;\n"
                                                                                    "6, 38, 96\xe2\x80\x93" "101 and 120\xe2\x80\x93" "127 are reserved.") };

    MidiLearn& midiLearn;
    juce::AudioProcessorEditor& editor;
    varlo4::ui::EditorSize& editorSize;
    std::vector<Control> controls;
    std::vector<MidiLearn::Mapping> mappings;
    std::vector<RowEntry> rows;
    juce::String selectedId;
    juce::String syncedLearnTarget;
    juce::String syncedStatus;
    juce::String note;
    juce::String applyMessage;
    juce::String chosenDevice;
    juce::String sizeNote;

    juce::Rectangle<int> panelArea, titleArea;
    juce::Rectangle<int> footerTextArea, listCaptionArea, footerArea;
    juce::Rectangle<int> sizeCaptionArea, sizeNoteArea, percentArea, inputCaptionArea, noDeviceArea;
    juce::Rectangle<int> fieldsArea, hintArea, mappingCaptionArea, controlNameArea;

    int32_t columnPad = 0, nameWidth = 0, ccX = 0, channelX = 0, rangeX = 0, rangeWidth = 0, wordsX = 0,
            learnWidth = 0, removeWidth = 0;

    Theme theme;
    int32_t dividerX = -1;
    bool wide = false;
    bool hasDefault = false;
    bool laidOut = false;

    Body body { *this };
    juce::Viewport bodyViewport;
    ControllerWord closeWord { "Close", juce::CharPointer_UTF8 ("CLOSE \xe2\x80\x94 return to the plugin; Esc or click outside also closes") };
    ControllerWord cancelLearnWord { "Cancel learn", juce::CharPointer_UTF8 ("CANCEL LEARN \xe2\x80\x94 stop listening for a new controller assignment") };
    ControllerWord rescanWord { "Rescan", juce::CharPointer_UTF8 ("RESCAN \xe2\x80\x94 find MIDI devices connected to this computer") };
    ControllerWord highResWord { "14", juce::CharPointer_UTF8 ("14-BIT \xe2\x80\x94 a pair of CCs for fine control: this CC carries the coarse value and CC+32 the fine one (shown in the list as 1+33)") };
    ControllerWord sevenBitWord { "7", juce::CharPointer_UTF8 ("7-BIT \xe2\x80\x94 one ordinary CC, 128 steps; what most knobs and faders send") };
    ControllerWord followWord { "Follow", juce::CharPointer_UTF8 ("FOLLOW \xe2\x80\x94 the control follows the button: on while held or above the middle, off below") };
    juce::Rectangle<int> bitsLabelArea, buttonLabelArea;
    ControllerWord toggleWord { "Toggle", juce::CharPointer_UTF8 ("TOGGLE \xe2\x80\x94 each 7-bit button press switches Off/On; release does not switch; range is unused and kept for toggle-off mode") };
    ControllerWord applyWord { "Apply", juce::CharPointer_UTF8 ("APPLY \xe2\x80\x94 save these mapping settings in this session") };
    ControllerWord saveDefaultWord { "Save as default for new instances", juce::CharPointer_UTF8 ("DEFAULT \xe2\x80\x94 copy these mappings for new instances on this machine") };
    ControllerWord clearDefaultWord { "Clear default", juce::CharPointer_UTF8 ("CLEAR DEFAULT \xe2\x80\x94 new instances start without mappings; this session is unchanged") };
    std::vector<std::pair<int32_t, std::unique_ptr<ControllerWord>>> sizeWords;
    juce::Component deviceRow;
    juce::Viewport deviceViewport;
    std::vector<std::unique_ptr<ControllerWord>> deviceWords;
    juce::Array<juce::MidiDeviceInfo> devices;
    bool devicesValid = false;
    juce::TextEditor findBox, ccField, channelField, rangeStartField, rangeEndField;
    juce::ListBox list { "Controller mappings", this };

private:
    void globalFocusChanged (juce::Component* focused) override;
    void styleScrollBar (juce::ScrollBar& bar);
    void styleTextBoxes (bool withFonts);
    void placeDeviceWords();
    juce::TextEditor* const fields[4] { &ccField, &channelField, &rangeStartField, &rangeEndField };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerSheet)
};
} // namespace kestrin::midi
