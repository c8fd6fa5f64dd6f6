#pragma once

#include "dsp/BandResponseCache.h"
#include "editor/ParameterRefs.h"
#include "kit/Feel.h"
#include "kit/GestureCoalescer.h"
#include "processor/UndoGuard.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace ravek::ui
{
class BandValueBubble;

/** One band as the graph draws it. */
struct BandSnapshot
{
    bool active = false;
    bool on = true;
    int32_t type = 0;     ///< 0 Bell, 1 Low Shelf, 2 High Shelf, 3 Notch, 4 High Pass, 5 Low Pass
    double frequency = 1000.0;
    float gain = 0.0f;
    float q = 0.707f;
    int32_t slope = 0;     ///< choice index, truncated, not clamped
    int32_t placement = 0; ///< 0 Stereo, 1 Left, 2 Right, 3 Mid, 4 Side
    bool dynamic = false;
    float dynamicGain = 0.0f; ///< live dynamic gain, dB, quantised to 0.05 dB

    bool operator== (const BandSnapshot& other) const noexcept;
    bool operator!= (const BandSnapshot& other) const noexcept { return ! (*this == other); }
};

/** The graph's axis maps and small rules, as pure functions. */
namespace curve
{
    inline constexpr double minFrequency = 10.0;
    inline constexpr double maxFrequency = 30000.0;

    /** Design units to pixels: width / 960 clamped to 1..1.75. */
    float scaleForWidth (float width) noexcept;
    /** Logarithmic frequency axis from 10 Hz at x = 0 to 30000 Hz at x = width. */
    double xForFrequency (double hertz, double width) noexcept;
    double frequencyForX (double x, double width) noexcept;
    /** Linear gain axis: +range at top, -range at top + height. */
    double yForGain (double decibels, double range, double top, double height) noexcept;
    double gainForY (double y, double range, double top, double height) noexcept;
    /** Below 10 Hz (or NaN) gives 10; otherwise at most 0.95 x Nyquist. */
    double limitFrequency (double hertz, double sampleRate) noexcept;
    /** The gain-axis label step for a display range. */
    float labelStep (float range) noexcept;
    /** "A4", "A4 +39", "D#-1 +49"; empty outside MIDI notes 0..127. */
    juce::String noteName (double hertz);
    /** One frequency per pixel column, 0..ceil(width) inclusive; empty at width 1 or less. */
    std::vector<double> makeFrequencyTable (double width);
    /** The dB values of the label (limit 2) or grid (limit 3) rows, top to bottom: n x step for n
        from limit down to -limit, skipping those beyond the range; returns how many. */
    int gainRows (float range, int limit, float (&rows)[7]) noexcept;
    /** "+6", "0", "-6" (whole dB) or "+1.0", "0.0", "-1.0" for ranges up to 6 dB. */
    juce::String gainLabelText (float decibels, float range);
    /** A band's fill alpha before the overall opacity. */
    float fillAlpha (int type, float liveGain, bool selected) noexcept;
    /** Top-left of the hover readout box: right of the pointer, or left of it near the right edge. */
    juce::Point<float> readoutOrigin (juce::Point<float> pointer, float boxWidth, float width, float height) noexcept;
    /** Round half away from zero to a multiple of 0.05 dB. */
    float quantiseDynamicGain (float decibels) noexcept;
} // namespace curve

/** The interactive frequency-response graph: one curve per active band and their total, the band
    nodes, axis labels and a hover readout; moves, adds, removes and edits bands with the mouse, the
    wheel and the keyboard. It owns no band state: values are read through the parameter table and
    written through the parameter tree with host notification inside named undo transactions.
    A 16 ms timer compares band snapshots and repaints only on change, and after a band moves only
    the area whose pixels can differ. Message thread only. */
class EqCurve : public juce::Component,
                public juce::SettableTooltipClient,
                public juce::Timer
{
public:
    EqCurve (juce::AudioProcessorValueTreeState& apvts, const ParameterRefs& refs, kestrin::UndoGuard& undoGuard,
             double sampleRate);
    ~EqCurve() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void timerCallback() override;

    //==============================================================================
    /** Told the band the graph itself selected (-1 for none), after it stored it. */
    std::function<void (int)> onBandSelected;
    /** Told a band the graph has just removed. */
    std::function<void (int)> onBandRemoved;
    /** The live dynamic gain of a band in dB. */
    std::function<float (int)> getDynamicGain;
    /** The part of this component that something above it covers with opaque pixels, in its own
        coordinates (empty for none): the refresh's whole repaints leave it out. The cover repaints
        what it leaves when it moves, fades or goes. */
    std::function<juce::Rectangle<int>()> getCoveredArea;

    /** Half-span of the gain axis, clamped to 1..60 dB; repaints on change. */
    void setDisplayRange (float decibels);
    /** Overall opacity 0..1; repaints on change. */
    void setCurveOpacity (float opacity);
    /** Rate used to limit frequencies below Nyquist; ignored unless above 0. */
    void setSampleRate (double rate);
    /** Mirrors a selection made elsewhere (clamped to -1..23); does not call onBandSelected. */
    void setSelectedBand (int band);
    /** The band's node centre in local coordinates. */
    juce::Point<float> getNodePosition (int band) const;
    /** Closes wheel and drag gestures at once and dismisses the value bubble. */
    void endAllGestures();
    /** The grid lines for an area (the editor draws them into its background). */
    void paintGrid (juce::Graphics& g, juce::Rectangle<float> area) const;
    /** dB labels, frequency labels and "Hz" for an area. */
    void paintAxisLabels (juce::Graphics& g, juce::Rectangle<float> area) const;

    float getDisplayRange() const noexcept { return displayRangeDb; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getSelectedBand() const noexcept { return selectedBand; }
    float getCurveOpacity() const noexcept { return curveOpacity; }
    float getScale() const noexcept { return curve::scaleForWidth ((float) getWidth()); }
    BandValueBubble* getValueBubble() const noexcept { return valueBubble.get(); }
    /** The area the refresh ticks asked to repaint since the last paint: empty when nothing changed,
        the local bounds when everything can differ. */
    const juce::RectangleList<int>& getRequestedArea() const noexcept { return requestedArea; }

    //==============================================================================
    // Band operations shared by the mouse, the keyboard and the menu.
    BandSnapshot getBandSnapshot (int band) const;
    double clampFrequency (int band) const;
    juce::Point<float> getBandPoint (int band) const;
    juce::Point<float> getLivePoint (int band) const;
    juce::RangedAudioParameter* findBandParameter (int band, const char* key) const;
    int findBandAt (juce::Point<float> position) const;
    void selectBand (int band);
    void beginTransaction (const char* name);
    void setBandParameter (int band, const char* key, float plainValue);
    void setBandSwitch (int band, const char* key, bool on);
    void beginDragGesture (int band);
    void endDragGesture();
    void nudgeSelectedBand (int frequencySteps, int gainSteps, juce::ModifierKeys mods);
    void showValueBubble (int band);
    void showBandMenu (int band, juce::Point<float> position);
    /** Builds the band menu for a band (-1: empty space) as showBandMenu shows it. */
    juce::PopupMenu buildBandMenu (int band);
    /** Runs a band menu item for the band and press position of its right-click. */
    void handleBandMenuResult (int id, int band, juce::Point<float> position);
    int addBandAt (juce::Point<float> position, bool dynamic);
    void removeBand (int band);
    void toggleBand (int band);
    void resetBand (int band);

    /** Menu item ids. */
    enum MenuIds
    {
        shapeBase = 100,
        slopeBase = 200,
        placementBase = 300,
        toggleId = 400,
        dynamicId = 401,
        removeId = 402,
        resetId = 403,
        addId = 404,
        undoId = 405,
        redoId = 406,
        sourceInternalId = 500,
        sourceExternalId = 501
    };

    static const varlo4::ui::Feel gainFeel;
    static const varlo4::ui::Feel qFeel;
    static constexpr int refreshIntervalMs = 16;

private:
    /** How far the pixels of a band line (at most 1.7 wide) and of the total (9 wide glow) reach
        beyond their vertices, antialiasing and joins included. */
    static constexpr int bandReach = 3, totalReach = 7;

    /** The press steps; false when the press stopped early (bubble dismissed, menu shown). */
    bool handlePress (const juce::MouseEvent& e);
    void handleDoubleClick (const juce::MouseEvent& e);
    void setParameterPlain (juce::RangedAudioParameter* parameter, float plainValue);
    bool isBandActive (int band) const noexcept;
    bool isBypassed() const noexcept;
    bool isPropQOn() const noexcept;
    float nodeRadius (int band) const noexcept;
    void paintNode (juce::Graphics& g, int band);
    void paintHoverReadout (juce::Graphics& g);

    /** The hover readout's texts, their widths and its box, for the pointer's place and band. */
    struct HoverReadout
    {
        juce::String text, note;
        float textWidth = 0.0f, noteWidth = 0.0f;
        juce::Rectangle<float> box;
    };

    HoverReadout layOutHoverReadout();
    juce::String getTagText (const BandSnapshot& snapshot) const;
    juce::Rectangle<float> getTagBounds (int band, juce::Point<float> node, const juce::String& tag) const;
    juce::Rectangle<float> getLabelBounds (juce::Point<float> node, juce::Rectangle<float> tag, bool hasTag) const;
    /** One drawn response line: its pixel y at every column (straight between its vertices) and the
        alpha byte of the fill below it (0 without one). */
    struct DrawnCurve
    {
        std::vector<float> y;
        bool present = false;
        int fillAlpha = 0;
    };

    struct DrawnBand
    {
        DrawnCurve live, set;
        juce::Rectangle<int> node, marker;
    };

    /** The band's response at its live gain (or its set gain), recomputed when its inputs changed. */
    const dsp::BandResponseCache& updateResponse (int band, const BandSnapshot& s, bool atSetGain);
    /** The pixel rows of a response in an area, and the columns the drawn line has vertices at. */
    void traceResponse (const float* response, int n, juce::Rectangle<float> area, std::vector<float>& y,
                        std::vector<int>& at) const;
    /** A response as the paint draws it: pixel y per column and the columns with a vertex. */
    struct Trace
    {
        std::vector<float> y;
        std::vector<int> at;
    };

    /** Column ranges (inclusive) that a paint pass builds its paths over. */
    struct Columns
    {
        int count = 0;
        int from[2] = {}, to[2] = {};
    };

    struct FrameBand
    {
        bool drawn = false, withSetLine = false, selected = false;
        juce::Colour colour;
        float fillAlpha = 0.0f;
        Trace live, set;
    };

    struct PaintPass
    {
        juce::Rectangle<int> area;
        juce::RectangleList<int> clip;
        Columns columns;
    };

    /** The line and fill over the vertices about the columns whose drawing meets the clip; false
        when nothing of them does. */
    bool buildResponsePath (juce::Graphics& g, juce::Path* line, juce::Path* fill, const Trace& trace,
                            const Columns& columns, int reach, juce::Rectangle<float> area) const;
    /** Responses, totals and traces of every band for this paint. */
    void prepareCurves (juce::Rectangle<float> area);
    void drawCurves (juce::Graphics& g, juce::Rectangle<float> area, const Columns& columns);
    void paintContent (juce::Graphics& g, const Columns& columns);
    /** Splits a clip that is exactly the requested area into one pass per rectangle, each taking rows
        of the graph's last column so that its clip reaches the right edge; false for one pass. */
    bool planPasses (juce::Graphics& g);
    /** The response line as drawn, per column, into `curve`; `fillAlpha` as the paint fills with. */
    void traceDrawnCurve (const float* response, int n, float fillAlpha, DrawnCurve& curve);
    /** What a band draws in its state `s` (its live response brought up to date). */
    void traceBand (int band, const BandSnapshot& s, DrawnBand& into);
    /** Everything a node paints can reach: halo, body, number, tag and the selected label. */
    juce::Rectangle<int> getNodeBounds (int band) const;
    /** The selected band's vertical marker (empty for any other band). */
    juce::Rectangle<int> getMarkerBounds (int band) const;
    /** Stores what the changed bands and the total draw now and adds to `areas` where their pixels
        can differ from what was drawn before. */
    void addChangedAreas (const bool (&changed)[numBands], std::vector<juce::Rectangle<int>>& areas);
    void traceTotal (DrawnCurve& into);
    void traceAll();
    /** Repaints all of the graph but what getCoveredArea covers. */
    void repaintUncovered();
    /** Repaints a part of the graph as the refresh does: the area joins the requested one, whose rows
        of the last column are repainted too. */
    void repaintPart (juce::Rectangle<int> area);
    void repaintLastColumnOfRequested();
    float effectiveQ (int type, float gain, float q, bool propQ) const noexcept;

    juce::AudioProcessorValueTreeState& apvts;
    const ParameterRefs& refs;
    kestrin::UndoGuard& undoGuard;
    double sampleRate;
    float displayRangeDb = 18.0f;
    int32_t selectedBand = -1;
    int32_t dragBand = -1;
    int32_t hoverBand = -1;
    int32_t gestureBand = -1;
    bool gestureOpen = false;
    float curveOpacity = 1.0f;
    juce::Point<float> dragOffset, dragPosition, lastDragPointer;
    bool dragStarted = false;
    bool dragNeedsTransaction = false;
    varlo4::ui::WheelAccumulator wheelAccumulator;
    varlo4::ui::GestureCoalescer wheelCoalescer;
    const char* wheelTransactionName = "";
    juce::RangedAudioParameter* bandParameters[numBands][4] = {};
    std::unique_ptr<BandValueBubble> valueBubble;
    juce::Point<float> pointerPosition;
    bool pointerInside = false;
    BandSnapshot lastSnapshots[numBands];
    /** A band that a paint drew in another state than the last refresh traced (its live dynamic gain
        moved in between), with that state. */
    bool paintedUntraced[numBands] = {};
    BandSnapshot paintedSnapshots[numBands];
    int32_t lastSelectedBand = -2;
    bool lastBypassed = false;
    juce::Path totalLine, totalFill, bandLine, bandFill, staticLine;
    float cachedWidth = -1.0f;
    std::vector<double> frequencies;
    dsp::BandResponseCache liveResponses[numBands];
    dsp::BandResponseCache staticResponses[numBands];
    std::vector<float> totalResponse;
    std::vector<float> columnY;
    std::vector<int> vertices;
    FrameBand frameBands[numBands];
    Trace frameTotal;
    bool frameBypassed = false;
    std::vector<PaintPass> passes;
    size_t passCount = 0;
    juce::RectangleList<int> planLists[3];
    std::vector<int> rowOwners;
    DrawnBand drawnBands[numBands];
    DrawnBand previousBand;
    DrawnCurve drawnTotal, previousTotal;
    std::vector<juce::Rectangle<int>> changedAreas;
    bool drawnValid = false;
    bool lastPropQ = false;
    juce::RectangleList<int> requestedArea;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EqCurve)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqCurve)
};
} // namespace ravek::ui
