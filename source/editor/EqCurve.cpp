// The response graph's model: axis maps, snapshots, the 16 ms change detection and the parameter
// writes that every interaction shares.
#include "editor/EqCurve.h"

#include "editor/BandValueBubble.h"
#include "processor/ParameterLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace ravek::ui
{
namespace
{
// About 3.477 decades, from 10 Hz to 30000 Hz. The 1.0 is log10 of minFrequency, and the axis maps
// and the frequency table below repeat it, so a different lower limit has to change in all of them
// together.
const double logSpan = std::log10 (curve::maxFrequency) - 1.0;

// The order of bandParameters' columns.
constexpr const char* resolvedKeys[] = { "freq", "gain", "q", "dynRange" };
// Indices into resolvedKeys, and so into the second dimension of bandParameters: reordering the
// keys must move these too.
constexpr int freqColumn = 0, gainColumn = 1;

// Drops the fraction towards zero, so 2.9 reads as 2. NaN and infinity read as 0, because
// converting them to int is undefined.
int truncated (const std::atomic<float>* value) noexcept
{
    const float v = readValue (value);
    return std::isfinite (v) ? (int) v : 0;
}

// A null pointer reads as off, and so does a value of exactly 0.5.
bool switchOn (const std::atomic<float>* value) noexcept
{
    return value != nullptr && value->load (std::memory_order_relaxed) > 0.5f;
}

// JUCE rasterises at 1/256 of a pixel: a line that moves less draws the same pixels, give or take
// one level of antialiasing.
constexpr float lineTolerance = 1.0f / 256.0f;
// A change is bounded per run of this many columns, then runs are joined while that is cheap.
constexpr int blockColumns = 16;
// What one more rectangle in a repaint costs, in pixels painted (the paint draws every band's
// paths once more for it).
constexpr int rectangleCost = 4096;
// A ceiling on the rectangles left by mergeAreas: above it, pairs are joined even when the join
// costs more than rectangleCost.
constexpr int maxRectangles = 6;
// Above this share of the graph a partial repaint saves nothing.
constexpr double wholeShare = 0.6;
// With more bands changing at once (every dynamic band working) their areas join into most of
// the graph anyway: repaint all of it and leave the drawn state to be traced when fewer change.
constexpr int mostChangedBands = 8;

int64_t areaOf (juce::Rectangle<int> r) noexcept
{
    return (int64_t) r.getWidth() * r.getHeight();
}

/** The pixels that joining two rectangles into their bounding box adds to what both cover. */
int64_t joinCost (juce::Rectangle<int> a, juce::Rectangle<int> b) noexcept
{
    // The overlap is counted in both areas, so it is added back once. Two 10 x 10 squares with a
    // gap of 5 between them have a 25 x 10 union: 250 - 100 - 100 + 0 = 50 extra pixels.
    return areaOf (a.getUnion (b)) - areaOf (a) - areaOf (b) + areaOf (a.getIntersection (b));
}

/** Adds rectangles covering the columns where a drawn line (nullptr: none) and its fill (alpha
    byte, 0 for none) can draw differently before and after, with `reach` pixels of stroke around them. */
void addCurveChange (const float* before, int fillBefore, const float* after, int fillAfter, int n, float zeroY,
                     int reach, std::vector<juce::Rectangle<int>>& areas)
{
    if (before == nullptr && after == nullptr)
        return;

    // The fill's pixels change by about its depth in pixels times the change of its alpha byte.
    const auto fillChange = (float) std::abs (fillBefore - fillAfter);
    // The vector may already hold rectangles of other curves. The joining at the end starts here
    // and leaves those alone.
    const auto firstNew = areas.size();
    int blockStart = -1, x0 = 0, x1 = 0;
    float low = 0.0f, high = 0.0f;

    // Closes the open run as one rectangle. The right edge is exclusive, hence x1 + 1. A
    // blockStart of -1 means no run is open, which makes the last call harmless when no column
    // changed.
    auto flush = [&] {
        if (blockStart >= 0)
            areas.push_back (juce::Rectangle<int>::leftTopRightBottom (x0 - reach, (int) std::floor (low) - reach,
                                                                       x1 + 1 + reach, (int) std::ceil (high) + reach));
        blockStart = -1;
    };

    for (int i = 0; i < n; ++i)
    {
        // A line that appears or disappears counts as moved in every column.
        const bool lineMoved = before == nullptr || after == nullptr || std::abs (before[i] - after[i]) > lineTolerance;
        bool fillChanged = false;

        if (fillChange > 0.0f)
        {
            const float depth = std::max (before != nullptr ? std::abs (before[i] - zeroY) : 0.0f,
                                          after != nullptr ? std::abs (after[i] - zeroY) : 0.0f);
            // Half a pixel-step is the threshold: with an alpha change of 2, columns where the
            // fill is less than 0.25 pixels deep are skipped.
            fillChanged = depth * fillChange >= 0.5f;
        }

        if (! lineMoved && ! fillChanged)
            continue;

        // The segments to both neighbours pass through this column's pixels.
        float lo = fillChanged ? zeroY : std::numeric_limits<float>::max();
        // With an unchanged alpha the fill differs only between the old and the new line, so the
        // zero line joins the extent only when the alpha changed. Otherwise both extremes start
        // inverted and the first point sets them.
        float hi = fillChanged ? zeroY : std::numeric_limits<float>::lowest();

        for (int j = std::max (0, i - 1); j <= std::min (n - 1, i + 1); ++j)
            for (const float* line : { before, after })
                if (line != nullptr)
                {
                    lo = std::min (lo, line[j]);
                    hi = std::max (hi, line[j]);
                }

        // Unchanged columns do not end a run, only distance from its start does. Changes at
        // columns 3, 10 and 20 give one run for 3 and 10, and a second from 20, since 20 - 3 is at
        // least 16.
        if (blockStart < 0 || i - blockStart >= blockColumns)
        {
            flush();
            blockStart = x0 = i;
            low = lo;
            high = hi;
        }
        else
        {
            low = std::min (low, lo);
            high = std::max (high, hi);
        }

        x1 = i;
    }

    flush();

    // Neighbouring blocks of one line join while a rectangle costs more than the pixels it spares.
    size_t kept = firstNew;

    // Compacts in place: kept is the last finished rectangle and never passes k, so no unread
    // entry is overwritten. Each block is compared only with the rectangle just before it, which
    // suffices because the blocks run left to right.
    for (size_t k = firstNew + 1; k < areas.size(); ++k)
    {
        const auto joined = areas[kept].getUnion (areas[k]);

        if (joinCost (areas[kept], areas[k]) < rectangleCost)
            areas[kept] = joined;
        else
            areas[++kept] = areas[k];
    }

    // Without this test a call that added nothing would grow the vector by one empty rectangle.
    if (areas.size() > firstNew)
        areas.resize (kept + 1);
}

/** Joins the pair that costs least until at most maxRectangles remain and no join would be cheaper
    than a rectangle. */
void mergeAreas (std::vector<juce::Rectangle<int>>& areas)
{
    // Greedy: each round searches all pairs and joins the cheapest, so the work grows quickly with
    // the number of areas. The caller keeps that number down by limiting how many bands may change
    // and by joining each line's blocks first.
    while (areas.size() > 1)
    {
        size_t bestA = 0, bestB = 0;
        int64_t best = std::numeric_limits<int64_t>::max();

        for (size_t a = 0; a < areas.size(); ++a)
            for (size_t b = a + 1; b < areas.size(); ++b)
            {
                const int64_t extra = joinCost (areas[a], areas[b]);

                if (extra < best)
                {
                    best = extra;
                    bestA = a;
                    bestB = b;
                }
            }

        // Both conditions must hold to stop. Eight distant areas are still joined down to six, and
        // six areas go on joining while some pair costs less than a rectangle.
        if (best >= rectangleCost && areas.size() <= (size_t) maxRectangles)
            break;

        areas[bestA] = areas[bestA].getUnion (areas[bestB]);
        // bestB is always the higher index, so erasing it leaves the joined rectangle at bestA in
        // place.
        areas.erase (areas.begin() + (std::ptrdiff_t) bestB);
    }
}
} // namespace

// timerCallback takes inequality as the sign that a band must be redrawn, so a new field that
// affects the drawing has to be compared here as well. Floats are compared exactly, and only the
// dynamic gain is quantised beforehand.
bool BandSnapshot::operator== (const BandSnapshot& o) const noexcept
{
    return active == o.active && on == o.on && type == o.type && frequency == o.frequency && gain == o.gain
        && q == o.q && slope == o.slope && placement == o.placement && dynamic == o.dynamic
        && dynamicGain == o.dynamicGain;
}

//==============================================================================
namespace curve
{
    float scaleForWidth (float width) noexcept
    {
        return juce::jlimit (1.0f, 1.75f, width / 960.0f);
    }

    double xForFrequency (double hertz, double width) noexcept
    {
        // 1000 Hz at a width of 1000 gives (3 - 1) / 3.477 x 1000, about 575. Zero hertz would
        // give minus infinity, so band points pass through clampFrequency first.
        return (std::log10 (hertz) - 1.0) / logSpan * width;
    }

    double frequencyForX (double x, double width) noexcept
    {
        // Inverse of xForFrequency, without a clamp: an x outside 0..width gives a frequency
        // outside the axis.
        return std::pow (10.0, 1.0 + x / width * logSpan);
    }

    double yForGain (double decibels, double range, double top, double height) noexcept
    {
        // With a range of 18 and a height of 400 from top 0, +18 dB lands at 0, +9 at 100 and 0 dB
        // at 200. Gains beyond the range fall outside the graph, and getNodePosition pulls the
        // nodes back in.
        return (0.5 - decibels / range * 0.5) * height + top;
    }

    double gainForY (double y, double range, double top, double height) noexcept
    {
        return (0.5 - (y - top) / height) * 2.0 * range;
    }

    double limitFrequency (double hertz, double rate) noexcept
    {
        // Written as a negated comparison so that NaN takes this branch too; a plain "less than"
        // would let it through.
        if (! (hertz >= minFrequency))
            return minFrequency;

        // At 48000 Hz the ceiling is 22800 Hz, at 44100 Hz it is 20947.5 Hz.
        return std::min (hertz, rate * 0.5 * 0.95);
    }

    // Ranges above 6 and up to 12 get two steps to the edge, all others three: 6 gives 2, 12 gives
    // 6, 18 gives 6, 24 gives 8.
    float labelStep (float range) noexcept
    {
        if (range <= 6.0f)
            return range / 3.0f;

        return range <= 12.0f ? range / 2.0f : range / 3.0f;
    }

    juce::String noteName (double hertz)
    {
        static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        // Fractional MIDI note number, with A4 = 440 Hz = 69. For 450 Hz it is about 69.39, which
        // rounds to note 69 with 39 cents left over, so the text is "A4 +39". Zero hertz gives
        // minus infinity and a negative one NaN, both caught below.
        const double m = std::log2 (hertz / 440.0) * 12.0 + 69.0;

        if (! std::isfinite (m))
            return {};

        const double note = std::round (m);
        const int cents = (int) std::round ((m - note) * 100.0);

        // Must come before the conversion to int: a negative note would index names with a
        // negative remainder.
        if (note < 0.0 || note > 127.0)
            return {};

        const int n = (int) note;
        juce::String text = juce::String (names[n % 12]) + juce::String (n / 12 - 1);

        if (cents > 0)
            text << " +" << cents;
        else if (cents < 0)
            text << " " << cents;

        return text;
    }

    std::vector<double> makeFrequencyTable (double width)
    {
        std::vector<double> table;

        if (width > 1.0)
        {
            // A width of 1000 gives 1001 entries, one of 800.5 gives 802, the last lying past the
            // edge. traceAll repeats this formula to tell whether the table fits the current
            // width, so the two must stay alike.
            const auto n = (size_t) std::ceil (width) + 1;
            table.resize (n);

            for (size_t i = 0; i < n; ++i)
                table[i] = std::pow (10.0, (double) i / width * logSpan + 1.0);
        }

        return table;
    }

    int gainRows (float range, int limit, float (&rows)[7]) noexcept
    {
        const float step = labelStep (range);
        int count = 0;

        // Capping the limit at 3 bounds the count to 7, the size of the array.
        for (int n = std::min (limit, 3); n >= -std::min (limit, 3); --n)
        {
            const float v = (float) n * step;

            // The small margin keeps the outermost rows when three times a divided step rounds
            // slightly above the range. For range 12 and limit 3 the step is 6, so +18 and -18 are
            // skipped and five rows remain.
            if (std::abs (v) <= range + 0.01f)
                rows[count++] = v;
        }

        return count;
    }

    juce::String gainLabelText (float v, float range)
    {
        const auto text = range <= 6.0f ? juce::String (v, 1) : juce::String ((int) v);
        return v > 0.0f ? "+" + text : text;
    }

    float fillAlpha (int type, float liveGain, bool selected) noexcept
    {
        // Bells and shelves fill in proportion to their gain, levelling off at 10 dB: 5 dB gives
        // 0.12, or 0.156 when selected, and 0 dB gives no fill. The other types have a fixed 0.11.
        const float alpha = type >= 0 && type <= 2 ? std::min (std::abs (liveGain), 10.0f) * 0.24f / 10.0f : 0.11f;
        return selected ? alpha * 1.3f : alpha;
    }

    juce::Point<float> readoutOrigin (juce::Point<float> pointer, float boxWidth, float width, float height) noexcept
    {
        float x = pointer.x + 14.0f;

        if (x + boxWidth > width - 4.0f)
            x = pointer.x - boxWidth - 14.0f;

        // The upper limit is raised to at least 4 because jlimit needs ordered limits, which a box
        // wider than the graph would otherwise break.
        x = juce::jlimit (4.0f, std::max (width - boxWidth - 4.0f, 4.0f), x);
        const float y = juce::jlimit (4.0f, std::max (height - 22.0f, 4.0f), pointer.y - 30.0f);
        return { x, y };
    }

    float quantiseDynamicGain (float decibels) noexcept
    {
        // 1.23 dB becomes round (24.6) / 20 = 1.25. Movement within one step leaves the snapshot
        // equal, so it causes no repaint.
        return (float) std::round ((double) decibels * 20.0) / 20.0f;
    }
} // namespace curve

//==============================================================================
const varlo4::ui::Feel EqCurve::gainFeel = [] {
    varlo4::ui::Feel f;
    f.stepMode = varlo4::ui::Feel::gridSteps;
    f.coarseStep = 1.0;
    f.fineStep = 0.1;
    f.origin = 0.0;
    f.fineDragFactor = 0.1;
    f.snapStep = 1.0;
    f.snapTolerance = 0.15;
    f.defaultValue = 0.0;
    f.defaultSnapDistance = 0.35;
    f.hasResetValue = true;
    f.resetValue = 0.0;
    return f;
}();

const varlo4::ui::Feel EqCurve::qFeel = [] {
    varlo4::ui::Feel f;
    f.stepMode = varlo4::ui::Feel::ratioSteps;
    f.coarseStep = 1.12;
    f.fineStep = 1.025;
    f.origin = 1.0;
    f.fineDragFactor = 0.1;
    f.snapStep = 0.0;
    f.snapTolerance = 0.15;
    f.defaultValue = 0.0;
    f.defaultSnapDistance = 0.0;
    f.hasResetValue = true;
    // The same Q that a default BandSnapshot starts with.
    f.resetValue = 0.707;
    return f;
}();

// The tree, the parameter table and the undo guard are held by reference and must outlive this
// component. A rate that is not above zero falls back to 48000.
EqCurve::EqCurve (juce::AudioProcessorValueTreeState& tree, const ParameterRefs& parameterRefs,
                  kestrin::UndoGuard& guard, double rate)
    : apvts (tree), refs (parameterRefs), undoGuard (guard), sampleRate (rate > 0.0 ? rate : 48000.0)
{
    // Resolved once so that drag gestures need no lookup by ID. An entry is null when the tree has
    // no such parameter, which is why the gesture methods test each one.
    for (int band = 0; band < numBands; ++band)
        for (int k = 0; k < 4; ++k)
            bandParameters[band][k] = findBandParameter (band, resolvedKeys[k]);

    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
    setOpaque (false);
    setTooltip (juce::CharPointer_UTF8 ("EQ GRAPH \xe2\x80\x94 double-click empty to add a band; drag a node to move it. "
                                        "Wheel = Q; Alt-click bypasses; right-click for options; press ? for every gesture"));

    // The weak reference turns a callback after destruction into a no-op. The name is read when
    // the callback runs, so wheelTransactionName must be set by then and point to text that is
    // still alive.
    wheelCoalescer.setCallback ([safe = juce::WeakReference<EqCurve> (this)] {
        if (safe != nullptr)
            safe->beginTransaction (safe->wheelTransactionName);
    });

    startTimer (refreshIntervalMs);
}

EqCurve::~EqCurve()
{
    // The timer stops first so that no tick runs during teardown. The drag is closed last, since a
    // host that was told of a gesture's begin must also get its end.
    stopTimer();
    wheelCoalescer.flush();
    endDragGesture();
}

//==============================================================================
void EqCurve::setDisplayRange (float decibels)
{
    const float range = juce::jlimit (1.0f, 60.0f, decibels);

    if (! juce::approximatelyEqual (range, displayRangeDb))
    {
        displayRangeDb = range;
        // The stored traces are pixel rows at the old range. Clearing the flag makes the next tick
        // trace afresh instead of comparing with them.
        drawnValid = false;
        repaint();
    }
}

void EqCurve::setCurveOpacity (float opacity)
{
    const float o = juce::jlimit (0.0f, 1.0f, opacity);

    if (! juce::approximatelyEqual (o, curveOpacity))
    {
        curveOpacity = o;
        // The traced fill alpha includes the opacity, so it is out of date as well.
        drawnValid = false;
        repaint();
    }
}

void EqCurve::setSampleRate (double rate)
{
    if (rate > 0.0 && rate != sampleRate)
    {
        sampleRate = rate;
        drawnValid = false;
        repaint();
    }
}

void EqCurve::setSelectedBand (int band)
{
    const int b = band < 0 ? -1 : std::min (band, numBands - 1);

    if (b != selectedBand)
    {
        selectedBand = b;
        // drawnValid can stay set: the next tick finds the selection different from
        // lastSelectedBand, traces every band and asks for a whole repaint.
        repaint();
    }
}

void EqCurve::endAllGestures()
{
    wheelCoalescer.flush();
    endDragGesture();
    dragBand = -1;
    dragStarted = false;
    dragNeedsTransaction = false;

    if (valueBubble != nullptr && valueBubble->isVisible())
        valueBubble->dismiss();
}

//==============================================================================
bool EqCurve::isBandActive (int band) const noexcept
{
    return band >= 0 && band < numBands && BandParams::isActive (refs.bands, band);
}

bool EqCurve::isBypassed() const noexcept
{
    return switchOn (refs.bypass);
}

bool EqCurve::isPropQOn() const noexcept
{
    return switchOn (refs.propQ);
}

BandSnapshot EqCurve::getBandSnapshot (int band) const
{
    // The index is clamped, not rejected: -1 reads band 0, so callers have to check for "no band"
    // themselves.
    const auto& p = refs.bands[juce::jlimit (0, numBands - 1, band)];
    BandSnapshot s;
    s.active = switchOn (p.active);
    s.on = switchOn (p.on);
    s.type = juce::jlimit (0, 5, truncated (p.type));
    s.frequency = readValue (p.freq);
    s.gain = readValue (p.gain);
    s.q = readValue (p.q);
    s.slope = truncated (p.slope);
    s.placement = juce::jlimit (0, 4, truncated (p.channel));
    s.dynamic = switchOn (p.dyn);
    // The callback is asked only for dynamic bands. For the others the field stays 0, so a moving
    // meter cannot make their snapshots differ.
    s.dynamicGain = s.dynamic && getDynamicGain != nullptr
                        ? curve::quantiseDynamicGain (getDynamicGain (juce::jlimit (0, numBands - 1, band)))
                        : 0.0f;
    return s;
}

double EqCurve::clampFrequency (int band) const
{
    const auto* freq = refs.bands[juce::jlimit (0, numBands - 1, band)].freq;
    // A missing parameter gives 10 Hz, which keeps the logarithm in xForFrequency finite.
    return freq == nullptr ? curve::minFrequency : curve::limitFrequency (freq->load (std::memory_order_relaxed), sampleRate);
}

juce::Point<float> EqCurve::getBandPoint (int band) const
{
    const auto& p = refs.bands[juce::jlimit (0, numBands - 1, band)];
    // Uses the set gain alone, whereas getLivePoint adds the dynamic gain: a band set to +6 dB
    // that is being pulled down by 2.5 dB has its live point at +3.5 dB.
    return { (float) curve::xForFrequency (clampFrequency (band), getWidth()),
             (float) curve::yForGain (readValue (p.gain), displayRangeDb, 0.0, getHeight()) };
}

juce::Point<float> EqCurve::getLivePoint (int band) const
{
    const auto s = getBandSnapshot (band);
    const float live = s.gain + (s.dynamic ? s.dynamicGain : 0.0f);
    return { (float) curve::xForFrequency (clampFrequency (band), getWidth()),
             (float) curve::yForGain (live, displayRangeDb, 0.0, getHeight()) };
}

float EqCurve::nodeRadius (int band) const noexcept
{
    return (band == selectedBand ? 7.5f : 5.5f) * getScale();
}

juce::Point<float> EqCurve::getNodePosition (int band) const
{
    const float m = nodeRadius (band) + 3.0f * getScale();
    auto p = getLivePoint (band);

    // Not jlimit, because in a very small component the lower limit exceeds the upper one; this
    // version then still returns one of the two. At scale 1 the selected node's margin is 7.5 + 3
    // = 10.5 pixels.
    auto limit = [] (float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); };
    return { limit (p.x, m, (float) getWidth() - m), limit (p.y, m, (float) getHeight() - m) };
}

juce::RangedAudioParameter* EqCurve::findBandParameter (int band, const char* key) const
{
    return apvts.getParameter (params::makeBandParamID (band, key));
}

//==============================================================================
void EqCurve::resized()
{
    const auto width = (float) getWidth();

    // The frequency table depends on width alone, so a change of height keeps the responses and
    // only discards the pixel traces.
    if (width != cachedWidth)
    {
        cachedWidth = width;
        frequencies = curve::makeFrequencyTable (width);

        for (int band = 0; band < numBands; ++band)
            for (auto* cache : { &liveResponses[band], &staticResponses[band] })
            {
                // The buffers must match the table's length, as traceTotal reads one value per
                // table entry from each.
                cache->magnitudesDb.assign (frequencies.size(), 0.0f);
                cache->valid = false;
            }
    }

    totalResponse.resize (frequencies.size());
    drawnValid = false;
    endAllGestures();
}

// Each tick compares the current state with the last one, then picks one of three outcomes:
// nothing, a few rectangles, or the whole graph. The last state is updated during the comparison,
// so a change is reported by one tick only and must be acted on in that tick.
void EqCurve::timerCallback()
{
    bool changed[numBands] = {};
    bool any = false;
    int changedBands = 0;
    // Changes that move other bands' colours and numbers, every stroke or the whole look.
    bool whole = ! drawnValid;

    for (int band = 0; band < numBands; ++band)
    {
        const auto s = getBandSnapshot (band);

        // Where a paint drew a state that is neither the traced one nor the current one, only a
        // whole repaint knows which pixels show it.
        if (std::exchange (paintedUntraced[band], false) && s != paintedSnapshots[band])
            any = whole = true;

        if (s != lastSnapshots[band])
        {
            whole = whole || s.active != lastSnapshots[band].active;
            lastSnapshots[band] = s;
            changed[band] = any = true;
            ++changedBands;
        }
    }

    if (const bool bypassed = isBypassed(); bypassed != lastBypassed)
    {
        lastBypassed = bypassed;
        any = whole = true;
    }

    if (const bool propQ = isPropQOn(); propQ != lastPropQ)
    {
        lastPropQ = propQ;
        any = whole = true;
    }

    if (selectedBand != lastSelectedBand)
    {
        lastSelectedBand = selectedBand;
        any = whole = true;
    }

    if (! any)
    {
        // No repaint is needed here. Tracing now gives the next small change something to compare
        // with, for example once a burst of many changing bands has settled.
        if (! drawnValid)
            traceAll();

        return;
    }

    // The hover readout shows the hovered band's values.
    if (pointerInside && hoverBand >= 0 && hoverBand < numBands && changed[hoverBand])
        whole = true;

    const auto bounds = getLocalBounds();

    if (changedBands > mostChangedBands)
    {
        whole = true;
        drawnValid = false;
    }
    else if (whole)
    {
        // Everything is repainted anyway, but the traces must follow so that the next tick can
        // compare with what is then on screen.
        traceAll();
    }
    else
    {
        changedAreas.clear();
        addChangedAreas (changed, changedAreas);

        for (auto& area : changedAreas)
            area = area.getIntersection (bounds);

        mergeAreas (changedAreas);

        for (const auto& area : changedAreas)
            requestedArea.add (area);

        int64_t total = 0;

        // requestedArea also holds what earlier ticks asked for since the last paint, and its
        // rectangles do not overlap, so the sum counts each pixel once. On a 1000 x 400 graph,
        // more than 240000 pixels turns into a whole repaint.
        for (const auto& area : requestedArea)
            total += areaOf (area);

        whole = (double) total > wholeShare * (double) areaOf (bounds);
    }

    if (whole)
    {
        requestedArea = bounds;
        repaintUncovered();
        return;
    }

    for (const auto& area : changedAreas)
        repaint (area);

    repaintLastColumnOfRequested();
}

void EqCurve::repaintPart (juce::Rectangle<int> area)
{
    area = area.getIntersection (getLocalBounds());

    if (area.isEmpty())
        return;

    // Every partial repaint is recorded as well as issued, because planPasses splits a clip only
    // when it equals the requested area.
    requestedArea.add (area);
    repaint (area);
    repaintLastColumnOfRequested();
}

void EqCurve::repaintLastColumnOfRequested()
{
    // JUCE's rasteriser puts every edge beyond a clip's right side into the clip's last column,
    // which then draws a little fainter than in a whole paint, where that is the graph's last
    // column. The graph's last column over the same rows keeps the clip (and each of its paint
    // passes) reaching there.
    if (const auto extent = requestedArea.getBounds(); ! extent.isEmpty())
    {
        const juce::Rectangle<int> edge (getWidth() - 1, extent.getY(), 1, extent.getHeight());
        requestedArea.add (edge);
        repaint (edge);
    }
}

void EqCurve::repaintUncovered()
{
    // Nobody sees what an opaque part above covers. The rest keeps the graph's bounds, so that JUCE
    // clips every path there as in a whole repaint.
    const auto bounds = getLocalBounds();
    juce::RectangleList<int> visible (bounds);

    if (getCoveredArea != nullptr)
        visible.subtract (getCoveredArea());

    // A cover inside the graph leaves the outer bounds as they are. One that spans a whole side
    // shrinks them, and then everything is repainted.
    if (visible.getBounds() != bounds)
    {
        repaint();
        return;
    }

    for (const auto& area : visible)
        repaint (area);
}

void EqCurve::traceDrawnCurve (const float* response, int n, float fillAlpha, DrawnCurve& c)
{
    // Fills columnY and vertices, scratch buffers that every trace overwrites, so the result is
    // copied into c before the next call.
    traceResponse (response, n, getLocalBounds().toFloat(), columnY, vertices);
    c.present = true;
    // The alpha byte the paint fills with, 0 where it draws no fill.
    c.fillAlpha = fillAlpha > 0.006f ? juce::Colours::black.withAlpha (fillAlpha).getAlpha() : 0;
    c.y.resize ((size_t) n);

    // The drawn line is straight between vertices, so the stored rows are interpolated rather than
    // taken from the response. Vertices at columns 10 and 14 with y 100 and 108 give a step of 2
    // and 104 at column 12.
    for (size_t k = 0; k + 1 < vertices.size(); ++k)
    {
        const int a = vertices[k], b = vertices[k + 1];
        const float ya = columnY[(size_t) a], step = (columnY[(size_t) b] - ya) / (float) (b - a);

        for (int i = a; i < b; ++i)
            c.y[(size_t) i] = ya + step * (float) (i - a);
    }

    // Each segment stops before its end vertex, so the last column is set separately. This needs n
    // of at least 1; the callers ensure 2.
    c.y[(size_t) n - 1] = columnY[(size_t) n - 1];
}

void EqCurve::traceBand (int band, const BandSnapshot& s, DrawnBand& into)
{
    // Cleared before the early returns, so an inactive band leaves nothing from its earlier state.
    // A band that is active but switched off keeps its node and marker and has no line.
    into.live.present = into.set.present = false;
    into.node = into.marker = {};
    const int n = (int) frequencies.size();

    if (! s.active)
        return;

    into.node = getNodeBounds (band);
    into.marker = getMarkerBounds (band);

    if (! s.on || n < 2)
        return;

    const float live = s.gain + (s.dynamic ? s.dynamicGain : 0.0f);
    traceDrawnCurve (updateResponse (band, s, false).magnitudesDb.data(), n,
                     curve::fillAlpha (s.type, live, band == selectedBand) * curveOpacity, into.live);

    // As the dynamic gain comes in steps of 0.05 dB, the line at the set gain appears from 0.2 dB
    // on. It has no fill, hence the alpha of 0.
    if (s.dynamic && std::abs (s.dynamicGain) > 0.15f)
        traceDrawnCurve (updateResponse (band, s, true).magnitudesDb.data(), n, 0.0f, into.set);
}

void EqCurve::traceTotal (DrawnCurve& into)
{
    const auto n = frequencies.size();
    std::fill (totalResponse.begin(), totalResponse.end(), 0.0f);

    // Decibels add where magnitudes multiply, so the sum is the response of the bands in series.
    // It relies on live.present, so traceBand must have run for the changed bands first.
    for (int band = 0; band < numBands; ++band)
        if (drawnBands[band].live.present)
        {
            const auto& response = updateResponse (band, lastSnapshots[band], false);

            for (size_t i = 0; i < n; ++i)
                totalResponse[i] += response.magnitudesDb[i];
        }

    into.present = false;

    if (n >= 2 && totalResponse.size() == n)
        traceDrawnCurve (totalResponse.data(), (int) n, 0.0f, into);
}

void EqCurve::traceAll()
{
    for (int band = 0; band < numBands; ++band)
        traceBand (band, lastSnapshots[band], drawnBands[band]);

    traceTotal (drawnTotal);
    // Stays false while the table does not fit the width, such as before the first resize or at a
    // width of 1 or less, and ticks then do not rely on the traces.
    drawnValid = frequencies.size() == (size_t) std::ceil ((double) getWidth()) + 1;
}

void EqCurve::addChangedAreas (const bool (&changed)[numBands], std::vector<juce::Rectangle<int>>& areas)
{
    const int n = (int) frequencies.size();
    // The row where yForGain puts 0 dB, from which the fills are measured.
    const float zeroY = (float) getHeight() * 0.5f;

    auto addCurve = [&] (const DrawnCurve& before, const DrawnCurve& after, int reach) {
        addCurveChange (before.present ? before.y.data() : nullptr, before.present ? before.fillAlpha : 0,
                        after.present ? after.y.data() : nullptr, after.present ? after.fillAlpha : 0, n, zeroY, reach,
                        areas);
    };

    for (int band = 0; band < numBands; ++band)
    {
        if (! changed[band])
            continue;

        // The swap keeps the old state for comparison and hands its buffers back for reuse, which
        // saves allocations on each tick. traceBand then overwrites everything it left in
        // drawnBands.
        std::swap (previousBand, drawnBands[band]);
        traceBand (band, lastSnapshots[band], drawnBands[band]);
        const auto& after = drawnBands[band];
        addCurve (previousBand.live, after.live, bandReach);
        addCurve (previousBand.set, after.set, bandReach);

        // The node's areas are added even when they have not moved, since what is painted inside
        // can change within the same bounds. The marker is added only when its rectangle differs.
        for (const auto& area : { previousBand.node, after.node })
            if (! area.isEmpty())
                areas.push_back (area);

        if (previousBand.marker != after.marker)
            for (const auto& area : { previousBand.marker, after.marker })
                if (! area.isEmpty())
                    areas.push_back (area);
    }

    // After the loop, because the total is summed from the bands' new traces.
    std::swap (previousTotal, drawnTotal);
    traceTotal (drawnTotal);
    addCurve (previousTotal, drawnTotal, totalReach);
}

//==============================================================================
void EqCurve::selectBand (int band)
{
    // Stored before the callback, so a listener that asks for the selection gets the new one.
    // Unlike setSelectedBand this does not clamp: pass -1 or a valid band.
    selectedBand = band;

    if (onBandSelected != nullptr)
        onBandSelected (band);

    repaint();
}

void EqCurve::beginTransaction (const char* name)
{
    undoGuard.beginTransaction (name);
}

// Opens no gesture itself, so a drag can write many values inside one. The value is clamped, then
// snapped to a legal step, and only then normalised, as the host expects 0..1.
void EqCurve::setParameterPlain (juce::RangedAudioParameter* parameter, float plainValue)
{
    if (parameter == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();
    const float clamped = juce::jlimit (range.start, range.end, plainValue);
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (clamped)));
}

// One complete gesture per write. JUCE does not expect gestures of one parameter to nest, so
// frequency and gain must not go through here while beginDragGesture holds them open. The undo
// transaction is the caller's to begin.
void EqCurve::setBandParameter (int band, const char* key, float plainValue)
{
    if (auto* parameter = findBandParameter (band, key))
    {
        parameter->beginChangeGesture();
        setParameterPlain (parameter, plainValue);
        parameter->endChangeGesture();
    }
}

void EqCurve::setBandSwitch (int band, const char* key, bool on)
{
    if (auto* parameter = findBandParameter (band, key))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
        parameter->endChangeGesture();
    }
}

// Opens frequency and gain together, as one drag moves both. The band indexes the table directly
// and must be valid. A gesture still open is ended first, so begins and ends stay paired.
void EqCurve::beginDragGesture (int band)
{
    endDragGesture();
    gestureBand = band;

    for (int column : { freqColumn, gainColumn })
        if (auto* parameter = bandParameters[band][column])
            parameter->beginChangeGesture();

    gestureOpen = true;
}

void EqCurve::endDragGesture()
{
    if (gestureOpen)
    {
        // Cleared before the host is told, so a call that re-enters from a listener cannot end the
        // gesture twice. Calling this with nothing open does no harm, which endAllGestures and the
        // destructor rely on.
        gestureOpen = false;

        if (gestureBand >= 0)
            for (int column : { freqColumn, gainColumn })
                if (auto* parameter = bandParameters[gestureBand][column])
                    parameter->endChangeGesture();
    }

    gestureBand = -1;
}
} // namespace ravek::ui
