#include "editor/Analyzer.h"

#include "compat/JuceCompat.h"
#include "dsp/AnalyzerFifo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace ravek::ui
{
namespace
{
template <typename Table>
auto entryFor (const Table& table, int index) noexcept
{
    return table[(size_t) juce::jlimit (0, (int) table.size() - 1, index)];
}

bool movedMoreThanSettle (float before, float after) noexcept
{
    // Written so that a non-finite value before the move counts as a change.
    return ! (std::abs (after - before) <= SpectrumAnalyzer::settleDb);
}

/** log2 of a positive, finite, normal float, to within a few units in its last place. */
float log2OfNormal (float x) noexcept
{
    // x = 2^e m with m in [sqrt(1/2), sqrt(2)); ln m = 2 atanh t with t = (m - 1) / (m + 1), |t| < 0.172.
    constexpr int32_t sqrtHalfBits = 0x3f3504f3;
    int32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    const int32_t e = (bits - sqrtHalfBits) >> 23;
    bits -= (int32_t) ((uint32_t) e << 23);
    float m;
    std::memcpy (&m, &bits, sizeof (m));

    const float t = (m - 1.0f) / (m + 1.0f);
    const float t2 = t * t;
    const float series = 2.0f + t2 * (2.0f / 3.0f + t2 * (2.0f / 5.0f + t2 * (2.0f / 7.0f + t2 * (2.0f / 9.0f))));
    constexpr float log2OfE = 1.44269504f;
    return (float) e + t * series * log2OfE;
}

double squaredMagnitude (std::complex<float> z) noexcept
{
    const double re = z.real(), im = z.imag();
    return re * re + im * im;
}
} // namespace

SpectrumAnalyzer::SpectrumAnalyzer (dsp::AnalyzerFifo* outputFifo, dsp::AnalyzerFifo* inputFifo, double rate)
    : sampleRate (rate > 0.0 ? rate : 48000.0)
{
    setInterceptsMouseClicks (false, false);
    setOpaque (false);

    post.fifo = outputFifo;
    pre.fifo = inputFifo;

    for (int i = 0; i < numPoints; ++i)
        pointFrequencies[(size_t) i] = lowestPointHz * std::pow (2.0, (double) i / pointsPerOctave);

    stagingLeft.assign ((size_t) stagingFrames, 0.0f);
    stagingRight.assign ((size_t) stagingFrames, 0.0f);

    displayTop = topDb;
    displayFloor = topDb - entryFor (rangeSpansDb, rangeIndex);
    prepareFft();
    startTimer (timerIntervalMs);
}

SpectrumAnalyzer::~SpectrumAnalyzer()
{
    stopTimer();
}

//==============================================================================
void SpectrumAnalyzer::setFlag (bool& flag, bool value)
{
    if (flag != value)
    {
        flag = value;
        repaintAll();
    }
}

void SpectrumAnalyzer::setShowPre (bool shouldShowPre) { setFlag (showPre, shouldShowPre); }
void SpectrumAnalyzer::setShowBoth (bool shouldShowBoth) { setFlag (showBoth, shouldShowBoth); }
void SpectrumAnalyzer::setFrozen (bool shouldBeFrozen) { setFlag (frozen, shouldBeFrozen); }

void SpectrumAnalyzer::setOpacity (float newOpacity)
{
    newOpacity = juce::jlimit (0.0f, 1.0f, newOpacity);

    if (compat::approximatelyEqual (newOpacity, opacity))
        return;

    opacity = newOpacity;
    repaintAll();
}

void SpectrumAnalyzer::setRangeIndex (int index)
{
    index = juce::jlimit (0, (int) rangeSpansDb.size() - 1, index);

    if (index == rangeIndex)
        return;

    // The stored levels stay; they are drawn clamped and converge to the new floor.
    rangeIndex = index;
    displayTop = topDb;
    displayFloor = topDb - rangeSpansDb[(size_t) index];
    repaintAll();
}

void SpectrumAnalyzer::setTiltIndex (int index)
{
    index = juce::jlimit (0, (int) tiltsDbPerOctave.size() - 1, index);

    if (index == tiltIndex)
        return;

    tiltIndex = index;
    repaintAll();
}

void SpectrumAnalyzer::setSpeedIndex (int index)
{
    speedIndex = juce::jlimit (0, (int) riseRates.size() - 1, index);
}

void SpectrumAnalyzer::setResolutionIndex (int index)
{
    index = juce::jlimit (0, (int) fftOrders.size() - 1, index);

    if (index == resolutionIndex)
        return;

    const bool wasRunning = isTimerRunning();
    stopTimer();
    resolutionIndex = index;
    prepareFft();

    if (wasRunning)
        startTimer (timerIntervalMs);

    repaintAll();
}

//==============================================================================
int SpectrumAnalyzer::pointForFrequency (double frequencyHz) noexcept
{
    if (! (frequencyHz > 0.0))
        return 0;

    const auto position = std::lround (pointsPerOctave * std::log2 (frequencyHz / lowestPointHz));
    return (int) juce::jlimit (0L, (long) numPoints - 1, position);
}

float SpectrumAnalyzer::levelToY (float levelDb, float floorDb, float topLevelDb, float height) noexcept
{
    const float proportion = juce::jlimit (0.0f, 1.0f, (levelDb - floorDb) / (topLevelDb - floorDb));
    return height - (height - 2.0f) * proportion;
}

//==============================================================================
void SpectrumAnalyzer::prepareFft()
{
    fftOrder = entryFor (fftOrders, resolutionIndex);
    fftSize = 1 << fftOrder;
    numBins = fftSize / 2;
    fft = std::make_unique<juce::dsp::FFT> (fftOrder);

    window.resize ((size_t) fftSize);
    const float denominator = (float) (fftSize - 1);

    for (int i = 0; i < fftSize; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / denominator);

    fftInput.assign ((size_t) fftSize, {});
    fftOutput.assign ((size_t) fftSize, {});
    binTilts.assign ((size_t) numBins, 0.0f);
    binPowers.assign ((size_t) numBins, 0.0f);
    binRuns.clear();
    binRuns.reserve ((size_t) numBins);
    binTablesSize = 0;

    resetSource (post);
    resetSource (pre);
}

void SpectrumAnalyzer::resetSource (SourceState& source)
{
    source.windowLeft.assign ((size_t) fftSize, 0.0f);
    source.windowRight.assign ((size_t) fftSize, 0.0f);
    source.binLevels.assign ((size_t) numBins, displayFloor);
    source.targets.fill (displayFloor);
    source.levels.fill (displayFloor);
    source.peaks.fill (displayFloor);
    source.pointHasBin.fill (0);
    source.drawnLevels = source.levels;
    source.drawnPeaks = source.peaks;
    source.hasData = false;
    source.idleTicks = 0;
    source.silentFrames = 0;
    source.spectrumCurrent = false;
    source.spectrumSilent = false;
}

void SpectrumAnalyzer::resized()
{
    pointX.resize ((size_t) numPoints);

    const double width = std::max (getWidth(), 1);
    const double lowLog = std::log10 (lowestPointHz);
    const double span = std::log10 (rightEdgeHz) - lowLog;

    for (int i = 0; i < numPoints; ++i)
        pointX[(size_t) i] = (float) ((std::log10 (pointFrequencies[(size_t) i]) - lowLog) / span * width);

    // A resize repaints everything: it shows the current traces.
    markTracesDrawn();
}

//==============================================================================
void SpectrumAnalyzer::timerCallback()
{
    // The FIFOs are drained even while frozen, so they never fill up behind a held display.
    const bool postNew = pull (post);
    const bool preNew = pull (pre);

    if (frozen)
        return;

    if (post.hasData && needsSpectrum (post))
        computeSpectrum (post);

    // While the equaliser leaves the signal as it is, both sources hold the same samples.
    if (pre.hasData && needsSpectrum (pre) && ! copySpectrumIfSame (pre, post))
        computeSpectrum (pre);

    const bool postChanged = updateDisplay (post, ! postNew);
    const bool preChanged = updateDisplay (pre, ! preNew);

    if (postChanged || preChanged)
        repaintMovedTraces();
}

bool SpectrumAnalyzer::needsSpectrum (const SourceState& source) const noexcept
{
    if (source.spectrumTilt != tiltIndex || source.spectrumRate != sampleRate || source.spectrumFloor != displayFloor)
        return true;

    // The transform of all-zero windows is all zeros: silence after silence gives the same levels.
    return ! source.spectrumCurrent && ! (source.spectrumSilent && source.silentFrames >= fftSize);
}

void SpectrumAnalyzer::markTracesDrawn() noexcept
{
    for (auto* source : { &post, &pre })
    {
        source->drawnLevels = source->levels;
        source->drawnPeaks = source->peaks;
    }
}

void SpectrumAnalyzer::repaintAll()
{
    markTracesDrawn();
    repaint();
}

bool SpectrumAnalyzer::drawsNothing() const noexcept
{
    return getWidth() <= 1 || getHeight() <= 0 || pointX.size() != (size_t) numPoints || ! (opacity > 0.0f);
}

void SpectrumAnalyzer::addMovedArea (juce::Rectangle<float>& moved, const Points& drawn, const Points& current) const
{
    // Segment i of a trace runs from point i to i + 1 and depends on points i - 1 to i + 2; it lies
    // within the vertical span of its four Bezier control points. Outside the old and new segments'
    // spans (and the widest stroke around them) a column shows the same fill or nothing.
    constexpr float margin = glowWidth * 0.5f + 2.0f;
    const float h = (float) getHeight();
    const auto before = curvePoints (drawn, h);
    const auto after = curvePoints (current, h);

    const auto at = [] (const CurvePoints& p, int i) { return p[(size_t) juce::jlimit (0, numPoints - 1, i)].y; };
    const auto span = [&at] (const CurvePoints& p, int i)
    {
        const auto [c1, c2] = controlPoints (p, i);
        return juce::Range<float>::between (at (p, i), at (p, i + 1)).getUnionWith (juce::Range<float>::between (c1.y, c2.y));
    };

    for (int i = 0; i < numPoints - 1; ++i)
    {
        bool changed = false;

        for (int j = i - 1; j <= i + 2; ++j)
            changed = changed || at (before, j) != at (after, j);

        if (! changed)
            continue;

        const auto vertical = span (before, i).getUnionWith (span (after, i));
        const auto segment = juce::Rectangle<float>::leftTopRightBottom (pointX[(size_t) i], vertical.getStart(),
                                                                           pointX[(size_t) i + 1], vertical.getEnd())
                                 .expanded (margin);
        moved = moved.isEmpty() ? segment : moved.getUnion (segment);
    }
}

void SpectrumAnalyzer::repaintMovedTraces()
{
    bool finite = true;

    for (const auto* source : { &post, &pre })
        for (const auto* points : { &source->levels, &source->peaks, &source->drawnLevels, &source->drawnPeaks })
            for (const float v : *points)
                finite = finite && std::isfinite (v);

    // With nothing drawn (no room, no positions yet, faded out) the whole, empty area is repainted.
    if (drawsNothing() || ! finite)
    {
        repaintAll();
        return;
    }

    // One rectangle: measured, a clip made of several per-column ones costs every layer's drawing
    // more than the smaller area saves.
    juce::Rectangle<float> moved;
    const auto& main = showPre ? pre : post;
    addMovedArea (moved, main.drawnLevels, main.levels);
    addMovedArea (moved, main.drawnPeaks, main.peaks);

    if (showBoth)
    {
        const auto& other = showPre ? post : pre;
        addMovedArea (moved, other.drawnLevels, other.levels);
    }

    markTracesDrawn();

    if (moved.isEmpty())
        return;

    // Where an opaque part above covers the traces nobody sees them: at most four rectangles remain.
    const auto traces = moved.getSmallestIntegerContainer().getIntersection (getLocalBounds());
    juce::RectangleList<int> visible (traces);

    // JUCE's rasteriser draws a clip's last column a little fainter where paths reach beyond it; in
    // a whole repaint that is the last column. Here and in the response graph painted over it, the
    // last column over the same rows keeps the clip reaching there.
    if (! traces.isEmpty() && traces.getRight() < getWidth())
        visible.add ({ getWidth() - 1, traces.getY(), 1, traces.getHeight() });

    if (getCoveredArea != nullptr)
        visible.subtract (getCoveredArea());

    for (const auto& area : visible)
        repaint (area);
}

bool SpectrumAnalyzer::pull (SourceState& source) noexcept
{
    if (source.fifo == nullptr)
        return false;

    // The FIFO copies the samples out before it publishes the new read position.
    const int n = source.fifo->read (stagingLeft.data(), stagingRight.data(), stagingFrames);

    if (n <= 0)
    {
        source.idleTicks = std::min (source.idleTicks + 1, maxIdleTicks);
        return false;
    }

    source.idleTicks = 0;
    source.hasData = true;

    for (auto* staged : { stagingLeft.data(), stagingRight.data() })
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (staged[i]))
                staged[i] = 0.0f;

    const auto append = [this, n] (std::vector<float>& samples, const float* staged)
    {
        auto* dest = samples.data();

        if (n >= fftSize)
        {
            std::memcpy (dest, staged + (n - fftSize), sizeof (float) * (size_t) fftSize);
        }
        else
        {
            std::memmove (dest, dest + n, sizeof (float) * (size_t) (fftSize - n));
            std::memcpy (dest + (fftSize - n), staged, sizeof (float) * (size_t) n);
        }
    };

    append (source.windowLeft, stagingLeft.data());
    append (source.windowRight, stagingRight.data());

    int lastSound = n - 1;

    while (lastSound >= 0 && stagingLeft[(size_t) lastSound] == 0.0f && stagingRight[(size_t) lastSound] == 0.0f)
        --lastSound;

    source.silentFrames = lastSound < 0 ? std::min (source.silentFrames + n, fftSize) : std::min (n - 1 - lastSound, fftSize);
    source.spectrumCurrent = false;
    return true;
}

void SpectrumAnalyzer::updateBinTables() noexcept
{
    if (binTablesSize == fftSize && binTablesRate == sampleRate && binTablesTilt == tiltIndex)
        return;

    binTablesSize = fftSize;
    binTablesRate = sampleRate;
    binTablesTilt = tiltIndex;

    const double tilt = entryFor (tiltsDbPerOctave, tiltIndex);
    const double binHz = sampleRate / fftSize;
    const double nyquist = sampleRate * 0.5;
    binRuns.clear();

    for (int k = 1; k < numBins; ++k)
    {
        const double f = k * binHz;
        binTilts[(size_t) k] = (float) (std::log2 (f / tiltPivotHz) * tilt);

        if (f < lowestPointHz || f > rightEdgeHz || f >= nyquist)
            continue;

        const int p = pointForFrequency (f);

        if (! binRuns.empty() && binRuns.back().point == p && binRuns.back().end == k)
            ++binRuns.back().end;
        else
            binRuns.push_back ({ p, k, k + 1 }); // within the capacity of numBins: no allocation
    }
}

void SpectrumAnalyzer::computeSpectrum (SourceState& source) noexcept
{
    updateBinTables();

    // Both channels share one complex transform, as its real and imaginary parts.
    for (int i = 0; i < fftSize; ++i)
    {
        const float w = window[(size_t) i];
        fftInput[(size_t) i] = { w * source.windowLeft[(size_t) i], w * source.windowRight[(size_t) i] };
    }

    fft->perform (fftInput.data(), fftOutput.data(), false);

    // The louder channel's magnitude is m = max (|X[k] + conj X[N-k]|, |X[k] - conj X[N-k]|) / N and
    // its level 10 log10 m^2: m^2 is clamped to below the lowest level so that the loop that takes
    // the logarithms has no branch. The rare m^2 too large for a float, and non-finite ones, take
    // the float formulation afterwards so they end where it ends.
    const double powerScale = 1.0 / ((double) fftSize * (double) fftSize);
    constexpr double largestPower = 1.0e37;
    constexpr float smallestPower = 1.0e-16f; // -160 dB
    const float decibelsPerLog2 = 10.0f * std::log10 (2.0f);
    bool anyTooLarge = false;

    const auto sumAndDifference = [this] (int k)
    {
        const auto bin = fftOutput[(size_t) k];
        const auto mirror = std::conj (fftOutput[(size_t) (fftSize - k)]);
        return std::make_pair (bin + mirror, bin - mirror);
    };

    const auto powerOf = [&sumAndDifference, powerScale] (int k)
    {
        const auto [sum, difference] = sumAndDifference (k);
        return std::max (squaredMagnitude (sum), squaredMagnitude (difference)) * powerScale;
    };

    for (int k = 1; k < numBins; ++k)
    {
        const double power = powerOf (k);
        const bool fits = power <= largestPower;
        anyTooLarge = anyTooLarge || ! fits;
        binPowers[(size_t) k] = fits ? std::max ((float) power, smallestPower) : 1.0f; // replaced below
    }

    const float* powers = binPowers.data();
    const float* tilts = binTilts.data();
    float* levels = source.binLevels.data();
    const float floorLevel = displayFloor;

    for (int k = 1; k < numBins; ++k)
    {
        // Added after the floor: tilted levels may lie below it.
        const float level = std::max (decibelsPerLog2 * log2OfNormal (powers[k]), binFloorDb) + tilts[k];
        levels[k] = std::abs (level) <= std::numeric_limits<float>::max() ? level : floorLevel;
    }

    for (int k = 1; anyTooLarge && k < numBins; ++k)
    {
        if (powerOf (k) <= largestPower)
            continue;

        const auto [sum, difference] = sumAndDifference (k);
        const float left = std::hypot (sum.real(), sum.imag()) * 0.5f;
        const float right = std::hypot (difference.real(), difference.imag()) * 0.5f;
        const float magnitude = std::max (left, right) * (2.0f / (float) fftSize);
        float level = magnitude <= 0.0f ? binFloorDb : std::max (20.0f * std::log10 (magnitude), binFloorDb);
        level += binTilts[(size_t) k];
        source.binLevels[(size_t) k] = std::isfinite (level) ? level : displayFloor;
    }

    source.binLevels[0] = displayFloor;
    markSpectrumCurrent (source);
}

bool SpectrumAnalyzer::copySpectrumIfSame (SourceState& source, const SourceState& other) noexcept
{
    if (! other.spectrumCurrent || other.spectrumTilt != tiltIndex || other.spectrumRate != sampleRate
        || other.spectrumFloor != displayFloor)
        return false;

    const auto bytes = sizeof (float) * (size_t) fftSize;

    if (std::memcmp (source.windowLeft.data(), other.windowLeft.data(), bytes) != 0
        || std::memcmp (source.windowRight.data(), other.windowRight.data(), bytes) != 0)
        return false;

    std::copy (other.binLevels.begin(), other.binLevels.end(), source.binLevels.begin());
    markSpectrumCurrent (source);
    return true;
}

void SpectrumAnalyzer::markSpectrumCurrent (SourceState& source) const noexcept
{
    source.spectrumCurrent = true;
    source.spectrumSilent = source.silentFrames >= fftSize;
    source.spectrumTilt = tiltIndex;
    source.spectrumRate = sampleRate;
    source.spectrumFloor = displayFloor;
}

void SpectrumAnalyzer::mapBinsToTargets (SourceState& source) noexcept
{
    updateBinTables();

    // Bin levels are always finite, so the order the maxima are taken in does not matter: four at a
    // time keeps the comparisons independent.
    const float* levels = source.binLevels.data();

    for (const auto& run : binRuns)
    {
        std::array<float, 4> loudest;
        loudest.fill (source.targets[(size_t) run.point]);
        int k = run.first;

        for (; k + 4 <= run.end; k += 4)
            for (size_t j = 0; j < 4; ++j)
                loudest[j] = std::max (loudest[j], levels[k + (int) j]);

        for (; k < run.end; ++k)
            loudest[0] = std::max (loudest[0], levels[k]);

        source.targets[(size_t) run.point] = std::max (std::max (loudest[0], loudest[1]), std::max (loudest[2], loudest[3]));
        source.pointHasBin[(size_t) run.point] = 1;
    }

    // Points between two points with bins lie on the straight line between them; points outside
    // the first and last keep the floor.
    int previous = -1;

    for (int p = 0; p < numPoints; ++p)
    {
        if (source.pointHasBin[(size_t) p] == 0)
            continue;

        if (previous >= 0 && p - previous > 1)
        {
            const float from = source.targets[(size_t) previous];
            const float step = (source.targets[(size_t) p] - from) / (float) (p - previous);

            for (int e = previous + 1; e < p; ++e)
                source.targets[(size_t) e] = from + (float) (e - previous) * step;
        }

        previous = p;
    }
}

bool SpectrumAnalyzer::updateDisplay (SourceState& source, bool nothingNew) noexcept
{
    source.targets.fill (displayFloor);
    source.pointHasBin.fill (0);

    const bool stale = nothingNew && source.idleTicks >= staleIdleTicks;

    if (source.hasData && ! stale)
        mapBinsToTargets (source);

    const float rise = entryFor (riseRates, speedIndex);
    const float fall = entryFor (fallRates, speedIndex);
    bool changed = false;

    for (size_t i = 0; i < (size_t) numPoints; ++i)
    {
        const float oldLevel = source.levels[i];
        const float oldPeak = source.peaks[i];
        const float level = std::isfinite (oldLevel) ? oldLevel : displayFloor;
        const float peak = std::isfinite (oldPeak) ? oldPeak : displayFloor;
        const float target = source.targets[i];

        float newLevel = level + (target - level) * (target > level ? rise : fall);

        if (std::abs (target - newLevel) < settleDb)
            newLevel = target;

        const float newPeak = std::max (newLevel, peak - peakFallDb);

        changed = changed || movedMoreThanSettle (oldLevel, newLevel) || movedMoreThanSettle (oldPeak, newPeak);
        source.levels[i] = newLevel;
        source.peaks[i] = newPeak;
    }

    return changed;
}
} // namespace ravek::ui
