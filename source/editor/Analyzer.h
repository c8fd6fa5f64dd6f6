#pragma once

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ravek::dsp
{
class AnalyzerFifo;
}

namespace ravek::ui
{
/** The spectrum display behind the response graph. On a 16 ms timer it drains the processor's
    two analyser FIFOs (post = after the equaliser, pre = before it), transforms each source's
    newest N samples, maps the bins onto 279 points spaced 24 to the octave from 10 Hz, smooths
    them with rise and fall ballistics and keeps a falling peak trace. It takes no mouse input,
    never locks and touches the audio thread's state only through the FIFO positions. Everything
    runs on the message thread. */
class SpectrumAnalyzer : public juce::Component,
                         public juce::Timer
{
public:
    static constexpr int numPoints = 279;
    static constexpr int pointsPerOctave = 24;
    static constexpr double lowestPointHz = 10.0;
    /** Frequency at the right edge of the component; the last points lie just beyond it. */
    static constexpr double rightEdgeHz = 30000.0;
    static constexpr int timerIntervalMs = 16;
    /** Frames taken out of one FIFO per tick at most; the rest waits for the next tick. */
    static constexpr int stagingFrames = 32768;
    /** Consecutive empty ticks after which a source counts as stale (about 400 ms). */
    static constexpr int staleIdleTicks = 25;
    static constexpr int maxIdleTicks = 1000000;
    static constexpr float topDb = 6.0f;
    /** Lowest untilted bin level, dB. */
    static constexpr float binFloorDb = -140.0f;
    /** Level and peak moves up to this size (dB) neither repaint nor keep a level from snapping. */
    static constexpr float settleDb = 0.01f;
    /** Fall of the peak trace per tick, dB. */
    static constexpr float peakFallDb = 0.3f;
    /** The tilt's pivot, Hz. */
    static constexpr double tiltPivotHz = 1000.0;
    /** The widest trace stroke (the glow under the main line), px. */
    static constexpr float glowWidth = 3.6f;

    static constexpr std::array<int, 3> fftOrders { 12, 13, 14 };
    static constexpr std::array<float, 3> rangeSpansDb { 60.0f, 90.0f, 120.0f };
    static constexpr std::array<float, 4> tiltsDbPerOctave { 0.0f, 3.0f, 4.5f, 6.0f };
    static constexpr std::array<float, 3> riseRates { 0.3f, 0.5f, 0.8f };
    static constexpr std::array<float, 3> fallRates { 0.07f, 0.16f, 0.34f };

    using Points = std::array<float, numPoints>;
    using CurvePoints = std::array<juce::Point<float>, numPoints>;

    /** One analysed signal: its FIFO, its newest samples and its display traces. */
    struct SourceState
    {
        dsp::AnalyzerFifo* fifo = nullptr; ///< not owned; null means a permanently silent source
        std::vector<float> windowLeft, windowRight; ///< the newest N samples per channel, oldest first
        std::vector<float> binLevels;               ///< tilted level of each FFT bin, dB; entry 0 holds the floor
        Points targets {};                          ///< this tick's level per point, dB
        std::array<uint8_t, numPoints> pointHasBin {};
        Points levels {};                           ///< smoothed level drawn per point, dB
        Points peaks {};                            ///< the peak trace, dB
        bool hasData = false;                       ///< a sample arrived since the last reset
        int32_t idleTicks = 0;                      ///< consecutive ticks without a new sample
        int32_t silentFrames = 0;                   ///< trailing zero samples in both windows, at most N
        bool spectrumCurrent = false;               ///< bin levels hold the windows' spectrum at spectrumTilt and spectrumRate
        bool spectrumSilent = false;                ///< the bin levels were computed from all-zero windows
        int32_t spectrumTilt = -1;
        double spectrumRate = 0.0;
        float spectrumFloor = 0.0f;
        Points drawnLevels {};                      ///< the levels and peaks paint draws: those of the last repaint
        Points drawnPeaks {};
    };

    /** Reads outputFifo as the post source and inputFifo as the pre source (either may be null);
        a rate that is not above 0 is taken as 48000. Starts the 16 ms timer. */
    SpectrumAnalyzer (dsp::AnalyzerFifo* outputFifo, dsp::AnalyzerFifo* inputFifo, double sampleRate);
    ~SpectrumAnalyzer() override;

    /** Shows the pre source as the main trace; repaints only on a change. */
    void setShowPre (bool shouldShowPre);
    /** Draws the other source as a thin line too; repaints only on a change. */
    void setShowBoth (bool shouldShowBoth);
    /** Holds the display still while the FIFOs keep being drained; repaints only on a change. */
    void setFrozen (bool shouldBeFrozen);
    /** Overall trace opacity, clamped to 0..1; repaints only on a change. */
    void setOpacity (float newOpacity);
    /** 0..2 (clamped): floor 60, 90 or 120 dB below the +6 dB top; repaints on a change. */
    void setRangeIndex (int index);
    /** 0..3 (clamped): tilt 0, 3, 4.5 or 6 dB per octave around 1 kHz, from the next spectrum. */
    void setTiltIndex (int index);
    /** 0..2 (clamped): slow, medium or fast ballistics; no repaint. */
    void setSpeedIndex (int index);
    /** 0..2 (clamped): FFT size 4096, 8192 or 16384. A change resets both sources. */
    void setResolutionIndex (int index);

    bool isShowingPre() const noexcept { return showPre; }
    bool isShowingBoth() const noexcept { return showBoth; }
    bool isFrozen() const noexcept { return frozen; }
    float getOpacity() const noexcept { return opacity; }
    int getRangeIndex() const noexcept { return rangeIndex; }
    int getTiltIndex() const noexcept { return tiltIndex; }
    int getSpeedIndex() const noexcept { return speedIndex; }
    int getResolutionIndex() const noexcept { return resolutionIndex; }
    int getFftSize() const noexcept { return fftSize; }
    /** Level drawn at the top edge, dB. */
    float getTopDb() const noexcept { return displayTop; }
    /** Level drawn at the bottom edge, dB: the top less the range's span. */
    float getFloorDb() const noexcept { return displayFloor; }

    /** Point i's frequency, 10 x 2^(i / 24) Hz. */
    double getPointFrequency (int point) const noexcept { return pointFrequencies[(size_t) point]; }
    /** Point i's horizontal position in pixels; empty until the first resized. */
    const std::vector<float>& getPointPositions() const noexcept { return pointX; }

    const SourceState& getPostSource() const noexcept { return post; }
    const SourceState& getPreSource() const noexcept { return pre; }

    /** The display point a frequency falls on: 24 log2 (f / 10) rounded half away from zero, 0..278. */
    static int pointForFrequency (double frequencyHz) noexcept;
    /** Vertical position of a level: the floor on the bottom edge, the top 2 px below the top edge. */
    static float levelToY (float levelDb, float floorDb, float topDb, float height) noexcept;

    /** The rate of the analysed audio; the editor keeps it at the host rate, used from the next tick. */
    double sampleRate = 48000.0;

    /** The part of this component that something above it covers with opaque pixels, in its own
        coordinates (empty for none): moved traces are not repainted there. Asked on every repaint of
        moved traces; the cover repaints what it leaves when it moves, fades or goes. */
    std::function<juce::Rectangle<int>()> getCoveredArea;

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** Drains both FIFOs; unless frozen, computes the spectra, moves the traces and repaints on a change. */
    void timerCallback() override;

private:
    void setFlag (bool& flag, bool value);
    void prepareFft();
    void resetSource (SourceState& source);
    /** True when new samples came. */
    bool pull (SourceState& source) noexcept;
    void computeSpectrum (SourceState& source) noexcept;
    /** True when a level or peak moved by more than settleDb. */
    bool updateDisplay (SourceState& source, bool nothingNew) noexcept;
    /** The spectrum is computed again only when the windows or the tilt or rate changed since. */
    bool needsSpectrum (const SourceState& source) const noexcept;
    /** Makes the drawn traces the current ones and repaints the whole component. */
    void repaintAll();
    /** True while paint draws nothing: no room, no point positions yet, or faded out. */
    bool drawsNothing() const noexcept;
    /** Records the current traces as the ones on screen. */
    void markTracesDrawn() noexcept;
    /** Repaints only the bounds of what moves between the drawn traces and the current ones. */
    void repaintMovedTraces();
    /** Adds to moved the bounds of the trace segments that differ between drawn and current. */
    void addMovedArea (juce::Rectangle<float>& moved, const Points& drawn, const Points& current) const;
    void mapBinsToTargets (SourceState& source) noexcept;
    /** Rebuilds the per-bin tilt and point tables when the size, rate or tilt changed since. */
    void updateBinTables() noexcept;
    /** Gives source the spectrum of other, whose windows it shares sample for sample, when that is current. */
    bool copySpectrumIfSame (SourceState& source, const SourceState& other) noexcept;
    /** Records that source's bin levels hold the spectrum of its windows at the current settings. */
    void markSpectrumCurrent (SourceState& source) const noexcept;

    void paintTrace (juce::Graphics& g, const SourceState& source, bool isMain, bool showsPre, float alpha);
    /** The trace's points in component coordinates. */
    CurvePoints curvePoints (const Points& values, float height) const;
    /** The two control points of segment i (from point i to i + 1) of the trace's curve. */
    static std::pair<juce::Point<float>, juce::Point<float>> controlPoints (const CurvePoints& p, int segment) noexcept;
    /** Sets path to the segments that reach clipX widened by reach, as one piece of the curve; returns
        the points it runs between (first, last), empty if none. */
    static juce::Range<int> buildPiece (juce::Path& path, const CurvePoints& p, juce::Range<float> clipX, float reach);

    int fftOrder = 13;
    int fftSize = 8192;
    int numBins = 4096;
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> window;
    std::vector<std::complex<float>> fftInput, fftOutput;

    /** The bins k in [first, end) all fall on one display point. */
    struct BinRun
    {
        int32_t point = 0, first = 0, end = 0;
    };

    // Functions of size, rate and tilt only, so kept between ticks.
    std::vector<float> binTilts;  ///< tilt added to bin k's level, dB
    std::vector<float> binPowers; ///< scratch: bin k's squared magnitude, clamped
    std::vector<BinRun> binRuns;  ///< the shown bins in ascending order, grouped by point; capacity numBins
    int binTablesSize = 0;
    double binTablesRate = 0.0;
    int binTablesTilt = -1;

    std::vector<float> stagingLeft, stagingRight;
    std::array<double, numPoints> pointFrequencies {};
    std::vector<float> pointX;

    SourceState post, pre;

    bool showPre = false;
    bool showBoth = false;
    bool frozen = false;
    float opacity = 1.0f;
    int rangeIndex = 1;
    int tiltIndex = 2;
    int speedIndex = 1;
    int resolutionIndex = 1;
    float displayTop = topDb;
    float displayFloor = topDb - rangeSpansDb[1];

    juce::Path fillPath, linePath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAnalyzer)
};
} // namespace ravek::ui
