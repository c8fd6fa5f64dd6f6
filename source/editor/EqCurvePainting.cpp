// The response graph's painting: axis labels, band curves and the total, nodes with numbers, tags
// and the selected label, the empty hint, the hover readout, and the grid the editor caches.
#include "editor/EqCurve.h"

#include "controls/ValueText.h"
#include "editor/Palette.h"
#include "kit/GlassFonts.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ravek::ui
{
namespace
{
using Colours = varlo4::glass::Colours;

// A vertical grid line; major ones are drawn at nearly twice the opacity.
struct GridLine
{
    double hertz;
    bool major;
};

constexpr GridLine gridFrequencies[] = { { 10, true },    { 20, false },   { 50, false },   { 100, true },
                                         { 200, false },  { 500, false },  { 1000, true },  { 2000, false },
                                         { 5000, false }, { 10000, true }, { 30000, true } };

struct FrequencyLabel
{
    double hertz;
    const char* text;
};

// Kept apart from the grid table because the two differ: 10 Hz and 30 kHz have a line but no
// label, 20 kHz a label but no line.
constexpr FrequencyLabel frequencyLabels[] = { { 20, "20" },   { 50, "50" },   { 100, "100" }, { 200, "200" },
                                               { 500, "500" }, { 1000, "1k" }, { 2000, "2k" }, { 5000, "5k" },
                                               { 10000, "10k" }, { 20000, "20k" } };

constexpr const char* emptyHint = "Double-click to add a band";
// Upper limit on the separate passes planPasses may plan for one paint.
constexpr int maxPasses = 10;

juce::Font font (float height, bool bold, float kerning = 0.0f)
{
    return kerning != 0.0f ? varlo4::glass::makeFontWithKerning (height, kerning, bold)
                           : varlo4::glass::makeFont (height, bold);
}

/** Left edge of a box of that width centred on x, kept 2 pixels inside the graph. */
float keptInside (float x, float boxWidth, float graphWidth) noexcept
{
    // x is the left edge, already moved by half the box width by the callers. In a graph 400 wide,
    // a 24 wide box asked for at 390 lands at 374, and one at -5 lands at 2.
    if (x < 2.0f)
        return 2.0f;

    return x > graphWidth - boxWidth - 2.0f ? graphWidth - boxWidth - 2.0f : x;
}

// Besides the case of the dynamic tag, this decides whether Q follows the gain and whether the
// hover readout shows a gain, so a change to the range affects all three.
bool canBeDynamic (int type) noexcept
{
    return type >= 0 && type <= 2;
}

/** Whether a text box (glyphs may overhang it a little) meets the clip. */
bool reachesClip (const juce::Graphics& g, juce::Rectangle<float> box)
{
    return g.clipRegionIntersects (box.expanded (4.0f).getSmallestIntegerContainer());
}

} // namespace

//==============================================================================
void EqCurve::paint (juce::Graphics& g)
{
    if (getWidth() > 1 && getHeight() > 1 && curveOpacity > 0.0f)
    {
        // Curves are traced once per paint, before any pass; the passes then only turn the stored
        // traces into paths. Without an active band there is nothing to trace and paintContent
        // shows the hint.
        if (BandParams::countActive (refs.bands, numBands) > 0)
            prepareCurves (getLocalBounds().toFloat());

        if (planPasses (g))
        {
            for (size_t k = 0; k < passCount; ++k)
            {
                // The saved state gives each pass the full clip back. Without it the next
                // reduceClipRegion would intersect with the previous pass's region.
                const juce::Graphics::ScopedSaveState saved (g);
                g.reduceClipRegion (passes[k].clip);
                paintContent (g, passes[k].columns);
            }
        }
        else
        {
            const auto clip = g.getClipBounds();
            Columns columns;
            columns.count = 1;
            // Widened by the reach on both sides, because a stroke centred just outside the clip
            // still colours pixels inside it.
            columns.from[0] = clip.getX() - totalReach;
            columns.to[0] = clip.getRight() + totalReach;
            paintContent (g, columns);
        }
    }

    // The area describes a single paint, so it is dropped even when nothing was drawn; a leftover
    // would steer the next paint's plan.
    requestedArea.clear();
}

// Splits a scattered clip into passes that each build only the curve pieces near their own
// rectangle. On false, paint ignores whatever was filled in so far and draws everything at once.
bool EqCurve::planPasses (juce::Graphics& g)
{
    passCount = 0;

    if (requestedArea.isEmpty())
        return false;

    // Only a clip inside the requested area: anything else is painted in one pass. The lists are
    // members so that a paint allocates nothing once they have grown.
    auto& rest = planLists[0];
    rest.clear();
    // getClipBounds is the bounding box and can cover gaps in the real clip, so the leftovers are
    // tested against the clip itself before they rule the split out.
    rest.add (g.getClipBounds());
    rest.subtract (requestedArea);

    for (const auto& r : rest)
        if (g.clipRegionIntersects (r))
            return false;

    // The rightmost pixel column is handled apart from the rest: inner receives the requested area
    // without it, strip the part inside it. At a width of 400 it is x = 399.
    const juce::Rectangle<int> lastColumn (getWidth() - 1, 0, 1, getHeight());
    auto& inner = planLists[1];
    auto& strip = planLists[2];
    inner.clear();
    strip.clear();

    for (const auto& r : requestedArea)
    {
        inner.addWithoutMerging (r);
        strip.addWithoutMerging (r);
    }

    inner.subtract (lastColumn);
    strip.clipTo (lastColumn);

    // Each pass costs every band's paths again: a clip of many pieces is cheaper in one.
    if (inner.getNumRectangles() < 2 || inner.getNumRectangles() > maxPasses || strip.isEmpty())
        return false;

    for (const auto& r : inner)
    {
        // passes grows but does not shrink, so its entries keep their storage. passCount says how
        // many belong to this paint; later entries are stale.
        if (passCount == passes.size())
            passes.emplace_back();

        auto& pass = passes[passCount++];
        // The original rectangle is kept beside the clip, because the clip gains pieces of the
        // last column below while distances are still measured to the rectangle.
        pass.area = r;
        pass.clip.clear();
        pass.clip.add (r);
        pass.columns.count = 1;
        pass.columns.from[0] = r.getX() - totalReach;
        pass.columns.to[0] = r.getRight() + totalReach;
    }

    // Each pixel of the last column goes to one pass: first one to each pass, within its rows
    // where it can, then the rest to the pass nearest to them.
    constexpr int notInStrip = -2, free = -1;
    // One entry per row of the last column: -2 where it was not requested, -1 where it still needs
    // a pass, otherwise the index of the pass that paints it.
    rowOwners.assign ((size_t) getHeight(), notInStrip);

    for (const auto& piece : strip)
        for (int y = piece.getY(); y < piece.getBottom(); ++y)
            rowOwners[(size_t) y] = free;

    // Rows between y and the rectangle, 0 inside it. For rows 10 to 19, y = 7 gives 3 and y = 20
    // gives 1, as getBottom is one past the last row.
    auto distance = [] (int y, juce::Rectangle<int> r) {
        return y < r.getY() ? r.getY() - y : (y >= r.getBottom() ? y - r.getBottom() + 1 : 0);
    };

    // Each pass claims its nearest free row before the rest are shared out, so no pass ends up
    // without one. The search stops at the first row inside the pass's own range.
    for (size_t k = 0; k < passCount; ++k)
    {
        int best = -1, bestDistance = std::numeric_limits<int>::max();

        for (int y = 0; y < getHeight() && bestDistance > 0; ++y)
            if (rowOwners[(size_t) y] == free && distance (y, passes[k].area) < bestDistance)
            {
                best = y;
                bestDistance = distance (y, passes[k].area);
            }

        // There are fewer requested rows than passes, so fall back to a single pass.
        if (best < 0)
            return false;

        rowOwners[(size_t) best] = (int) k;
    }

    // Remaining rows go to the nearest pass, the earlier one on a tie. A single owner per row
    // matters because translucent colours painted twice would come out too strong.
    for (int y = 0; y < getHeight(); ++y)
        if (rowOwners[(size_t) y] == free)
        {
            int bestDistance = std::numeric_limits<int>::max();

            for (size_t k = 0; k < passCount; ++k)
                if (distance (y, passes[k].area) < bestDistance)
                {
                    bestDistance = distance (y, passes[k].area);
                    rowOwners[(size_t) y] = (int) k;
                }
        }

    // Neighbouring rows with one owner become one rectangle: rows 0 to 4 of one pass and 5 to 9 of
    // another add two rectangles, not ten. The loop advances by setting y to end.
    for (int y = 0; y < getHeight();)
    {
        const int owner = rowOwners[(size_t) y];
        int end = y + 1;

        while (end < getHeight() && rowOwners[(size_t) end] == owner)
            ++end;

        if (owner >= 0)
        {
            auto& pass = passes[(size_t) owner];
            pass.clip.add ({ lastColumn.getX(), y, 1, end - y });
            auto& columns = pass.columns;

            // A pass needs a second column range for the curve's right end, added with its first
            // piece of the strip.
            if (columns.count == 1)
            {
                columns.count = 2;
                columns.from[1] = lastColumn.getX() - totalReach;
                columns.to[1] = lastColumn.getX() + totalReach;

                // Overlapping ranges become one. With a reach of 6 and a width of 400, a pass
                // ending at 390 covers up to 396 and the strip starts at 393, so a single range
                // runs to 405. Doing this again for a later piece gives the same result.
                if (columns.from[1] <= columns.to[0])
                {
                    columns.to[0] = columns.to[1];
                    columns.count = 1;
                }
            }
        }

        y = end;
    }

    return true;
}

// Paints back to front, once per pass, under the clip that paint has set. Whatever is drawn here
// must stay the same from pass to pass, or seams would show between the regions.
void EqCurve::paintContent (juce::Graphics& g, const Columns& columns)
{
    const auto bounds = getLocalBounds().toFloat();
    paintAxisLabels (g, bounds);

    if (BandParams::countActive (refs.bands, numBands) == 0)
    {
        g.setColour (Colours::muted.withAlpha (0.9f * curveOpacity));
        g.setFont (font (14.0f * getScale(), false, 0.03f));
        g.drawText (emptyHint, bounds, juce::Justification::centred, false);
    }
    else
    {
        drawCurves (g, bounds, columns);

        if (isBandActive (selectedBand))
        {
            // A band beyond the visible range keeps its marker at the graph's edge.
            const float x = juce::jlimit (0.0f, (float) getWidth(), getLivePoint (selectedBand).x);
            g.setColour (Colours::white.withAlpha (0.07f * curveOpacity));
            g.fillRect ((float) juce::roundToInt (x) - 0.5f, 0.0f, 1.0f, (float) getHeight());
        }

        // The selected node is left for last so that it lies on top of its neighbours. The others
        // are skipped when their bounds miss the clip, which relies on getNodeBounds covering all
        // that paintNode draws.
        for (int band = 0; band < numBands; ++band)
            if (band != selectedBand && isBandActive (band) && g.clipRegionIntersects (getNodeBounds (band)))
                paintNode (g, band);

        if (isBandActive (selectedBand))
            paintNode (g, selectedBand);
    }

    paintHoverReadout (g);
}

void EqCurve::paintAxisLabels (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const float s = getScale();
    const float w = area.getWidth(), h = area.getHeight();
    const float range = displayRangeDb;

    // The size does not fall below 11 pixels: at scale 1 the minimum applies, at scale 2 the font
    // is 21.
    g.setFont (font (std::max (10.5f * s, 11.0f), false));

    // gainRows fills the array and returns the number used, which must stay within seven here and
    // in paintGrid.
    float rows[7];
    const int count = curve::gainRows (range, 2, rows);

    for (int i = 0; i < count; ++i)
    {
        const float v = rows[i];
        // Rounded as in paintGrid, so a label stays level with its line.
        const int y = juce::roundToInt (curve::yForGain (v, range, area.getY(), h));
        const bool zero = juce::approximatelyEqual (v, 0.0f);
        g.setColour (zero ? palette::textSoft.withAlpha ((juce::uint8) 0xd9).withMultipliedAlpha (curveOpacity)
                          : Colours::muted.withAlpha ((juce::uint8) 0xcc).withMultipliedAlpha (curveOpacity));
        const juce::Rectangle<float> box (area.getX() + w - 50.0f * s, (float) y - 11.0f * s, 34.0f * s, 22.0f * s);

        // Text is costly to draw, so labels that cannot touch the clip are skipped.
        if (reachesClip (g, box))
            g.drawText (curve::gainLabelText (v, range), box, juce::Justification::centredRight, false);
    }

    const auto labelColour = Colours::muted.withAlpha (0.9f * curveOpacity);
    g.setColour (labelColour);
    g.setFont (font (10.5f * s, false, 0.04f));

    for (const auto& label : frequencyLabels)
    {
        const int centre = juce::roundToInt (curve::xForFrequency (label.hertz, w));
        const juce::Rectangle<float> box (area.getX() + (float) centre - 23.0f * s, area.getY() + h - 21.0f * s,
                                          46.0f * s, 16.0f * s);

        if (reachesClip (g, box))
            g.drawText (label.text, box, juce::Justification::centred, false);
    }

    g.setFont (font (9.0f * s, false, 0.06f));
    g.drawText ("Hz", juce::Rectangle<float> (area.getX(), area.getY() + h - 21.0f * s, std::min (w, 28.0f * s),
                                              std::max (16.0f * s, 0.0f)),
                juce::Justification::centred, false);
}

// No curveOpacity is applied here, so the grid does not depend on the fade of the curves. It asks
// gainRows for a different spacing than the labels do, and the 0 dB row is the strongest line.
void EqCurve::paintGrid (juce::Graphics& g, juce::Rectangle<float> area) const
{
    float rows[7];
    const int count = curve::gainRows (displayRangeDb, 3, rows);

    for (int i = 0; i < count; ++i)
    {
        const float v = rows[i];
        const int y = juce::roundToInt (curve::yForGain (v, displayRangeDb, area.getY(), area.getHeight()));
        g.setColour (palette::gridLine.withAlpha (juce::approximatelyEqual (v, 0.0f) ? 0.26f : 0.1f));
        g.fillRect (juce::Rectangle<float> (area.getX(), (float) y, area.getWidth(), 1.0f));
    }

    for (const auto& line : gridFrequencies)
    {
        const int x = juce::roundToInt (area.getX() + curve::xForFrequency (line.hertz, area.getWidth()));
        g.setColour (palette::gridLine.withAlpha (line.major ? 0.2f : 0.11f));
        g.fillRect (juce::Rectangle<float> ((float) x, area.getY(), 1.0f, area.getHeight()));
    }
}

//==============================================================================
float EqCurve::effectiveQ (int type, float gain, float q, bool propQ) const noexcept
{
    // Q grows with the size of the gain, boost or cut alike: at 12 dB a Q of 1 becomes about 1.4.
    // Types outside 0 to 2 keep the Q they were given.
    return propQ && canBeDynamic (type) ? (std::abs (gain) * 0.0333f + 1.0f) * q : q;
}

// Set and live curves have separate caches per band, so tracing one does not overwrite the other.
// The live gain adds the dynamic part: -3 dB set and -4 dB dynamic give -7, which also feeds the
// Q.
const dsp::BandResponseCache& EqCurve::updateResponse (int band, const BandSnapshot& s, bool atSetGain)
{
    const bool propQ = isPropQOn();
    const float gain = atSetGain ? s.gain : s.gain + (s.dynamic ? s.dynamicGain : 0.0f);
    auto& response = atSetGain ? staticResponses[band] : liveResponses[band];
    response.update (frequencies, s.type, s.frequency, gain, effectiveQ (s.type, gain, s.q, propQ), s.slope, sampleRate);
    return response;
}

// Turns dB values into a y for every column and lists in at the columns that serve as vertices.
// The lists are the caller's, so their storage is reused from frame to frame.
void EqCurve::traceResponse (const float* response, int n, juce::Rectangle<float> area, std::vector<float>& y,
                             std::vector<int>& at) const
{
    const float top = area.getY(), height = area.getHeight();
    const float range = displayRangeDb;
    y.resize ((size_t) n);
    at.clear();

    // 0 dB lies at half height: with a range of 12 and a height of 200, +6 dB gives y = 50. Values
    // out of range are held 4 pixels outside the area, so the line runs along beyond the edge.
    for (int i = 0; i < n; ++i)
        y[(size_t) i] = juce::jlimit (top - 4.0f, top + height + 4.0f, (0.5f - response[i] / range * 0.5f) * height + top);

    if (n <= 0)
        return;

    at.push_back (0);

    // One point per pixel column, but a run of columns that stays within a tenth of a pixel of a
    // straight line is one segment: stroking and filling cost follow the number of segments.
    constexpr float tolerance = 0.1f;
    int anchor = 0;
    float anchorY = y[0];
    // The range of slopes from the anchor that pass within the tolerance of each column seen so
    // far; it narrows as the run grows.
    float low = -std::numeric_limits<float>::infinity(), high = std::numeric_limits<float>::infinity();

    for (int i = 1; i < n; ++i)
    {
        const float yi = y[(size_t) i];
        float run = (float) (i - anchor);
        const float slope = (yi - anchorY) / run;

        // The line to this column would miss an earlier one, so the run ends at the previous
        // column, which still fitted. For y = 0, 0, 0, 5 the slope 1.67 exceeds 0.05, column 2
        // becomes a vertex and the list ends as 0, 2, 3.
        if (slope < low || slope > high)
        {
            anchor = i - 1;
            anchorY = y[(size_t) anchor];
            at.push_back (anchor);
            run = 1.0f;
            low = -std::numeric_limits<float>::infinity();
            high = std::numeric_limits<float>::infinity();
        }

        low = std::max (low, (yi - tolerance - anchorY) / run);
        high = std::min (high, (yi + tolerance - anchorY) / run);
    }

    // The end column is added separately, as the loop adds columns before the current one. With a
    // single column, index 0 is already in the list.
    if (n > 1)
        at.push_back (n - 1);
}

// Rebuilds the given paths from a trace, limited to the column ranges and the clip, and returns
// false when there is nothing to draw. Pass a null fill for a line alone. The paths are
// overwritten, so draw them before the next call.
bool EqCurve::buildResponsePath (juce::Graphics& g, juce::Path* line, juce::Path* fill, const Trace& trace,
                                 const Columns& columns, int reach, juce::Rectangle<float> area) const
{
    const auto& y = trace.y;
    const auto& at = trace.at;
    const float left = area.getX();
    const float zeroY = area.getY() + area.getHeight() * 0.5f;
    bool any = false;
    line->clear();

    if (fill != nullptr)
        fill->clear();

    // A path that ends at a vertex beyond the reach of the columns draws the same pixels there as
    // the whole one: one sub-path per column range, and one for ranges that share a segment (two
    // sub-paths over one segment would cover its antialiased edges twice).
    int firsts[2] = {}, lasts[2] = {}, ranges = 0;

    for (int c = 0; c < columns.count; ++c)
    {
        // The last vertex at or left of the range and the first at or right of it, found by binary
        // search in the ascending list. For vertices 0, 40, 90, 200 and columns 50 to 80 this
        // gives the segment from 40 to 90.
        const int from = (int) (std::upper_bound (at.begin(), at.end(), columns.from[c] - (int) left) - at.begin()) - 1;
        const int to = (int) (std::lower_bound (at.begin(), at.end(), columns.to[c] - (int) left) - at.begin());
        const int first = std::max (from, 0), last = std::min (to, (int) at.size() - 1);

        if (first >= last)
            continue;

        // Comparing with the previous range alone is enough as long as the ranges come in from
        // left to right, the order planPasses gives them.
        if (ranges > 0 && first <= lasts[ranges - 1])
        {
            lasts[ranges - 1] = std::max (last, lasts[ranges - 1]);
            continue;
        }

        firsts[ranges] = first;
        lasts[ranges] = last;
        ++ranges;
    }

    for (int c = 0; c < ranges; ++c)
    {
        const int first = firsts[c], last = lasts[c];
        // A fill reaches to the 0 dB line, so its bounds start there; a bare line starts from an
        // empty extent.
        float low = fill != nullptr ? zeroY : std::numeric_limits<float>::max();
        float high = fill != nullptr ? zeroY : std::numeric_limits<float>::lowest();

        for (int k = first; k <= last; ++k)
        {
            low = std::min (low, y[(size_t) at[(size_t) k]]);
            high = std::max (high, y[(size_t) at[(size_t) k]]);
        }

        const float x0 = (float) at[(size_t) first] + left, x1 = (float) at[(size_t) last] + left;

        // The box is grown by the reach, so a piece is dropped only when even its stroke cannot
        // touch the clip.
        if (! g.clipRegionIntersects (juce::Rectangle<float>::leftTopRightBottom (x0, low, x1, high)
                                          .expanded ((float) reach)
                                          .getSmallestIntegerContainer()))
            continue;

        any = true;
        line->startNewSubPath (x0, y[(size_t) at[(size_t) first]]);

        if (fill != nullptr)
        {
            // The fill goes from the 0 dB line up to the curve, follows it and drops back at the
            // last vertex. Both upright sides stand at the ends of the range, not inside it.
            fill->startNewSubPath (x0, zeroY);
            fill->lineTo (x0, y[(size_t) at[(size_t) first]]);
        }

        for (int k = first + 1; k <= last; ++k)
        {
            const int i = at[(size_t) k];
            line->lineTo ((float) i + left, y[(size_t) i]);

            if (fill != nullptr)
                fill->lineTo ((float) i + left, y[(size_t) i]);
        }

        if (fill != nullptr)
        {
            fill->lineTo (x1, zeroY);
            fill->closeSubPath();
        }
    }

    return any;
}

// Fills frameBands and frameTotal for the whole paint. It must run before drawCurves, which reads
// nothing but these.
void EqCurve::prepareCurves (juce::Rectangle<float> area)
{
    const int n = (int) std::ceil (area.getWidth()) + 1;
    // Emptied first, so that after the early return below drawCurves finds no total and draws no
    // curves, not even old ones.
    frameTotal.at.clear();

    for (auto& band : frameBands)
        band.drawn = false;

    // The frequency table needs one entry per column plus one, 401 for a width of 400. If it has
    // another size, its values do not belong to this width.
    if ((int) frequencies.size() != n || (int) totalResponse.size() < n)
        return;

    std::fill (totalResponse.begin(), totalResponse.begin() + n, 0.0f);
    frameBypassed = isBypassed();

    for (int band = 0; band < numBands; ++band)
    {
        const auto s = getBandSnapshot (band);

        // This paint shows values that differ from lastSnapshots, so what was shown is recorded
        // with a flag. It comes before the active test, so a band that was just switched off is
        // recorded too.
        if (s != lastSnapshots[band])
        {
            paintedUntraced[band] = true;
            paintedSnapshots[band] = s;
        }

        if (! (s.active && s.on))
            continue;

        const float live = s.gain + (s.dynamic ? s.dynamicGain : 0.0f);
        const auto& response = updateResponse (band, s, false);

        // The bands act in series, so their dB values add: +6 and -2 make +4. This precedes the
        // bypass test because the total is drawn even when bypassed.
        for (int i = 0; i < n; ++i)
            totalResponse[(size_t) i] += response.magnitudesDb[(size_t) i];

        if (frameBypassed)
            continue;

        auto& frame = frameBands[band];
        frame.drawn = true;
        frame.selected = band == selectedBand;
        frame.colour = getBandColour (refs, band);
        frame.fillAlpha = curve::fillAlpha (s.type, live, frame.selected) * curveOpacity;
        traceResponse (response.magnitudesDb.data(), n, area, frame.live.y, frame.live.at);
        // The curve at the set gain is worth a second line once the dynamics have moved the live
        // one by more than 0.15 dB.
        frame.withSetLine = s.dynamic && std::abs (s.dynamicGain) > 0.15f;

        if (frame.withSetLine)
            traceResponse (updateResponse (band, s, true).magnitudesDb.data(), n, area, frame.set.y, frame.set.at);
    }

    traceResponse (totalResponse.data(), n, area, frameTotal.y, frameTotal.at);
}

void EqCurve::drawCurves (juce::Graphics& g, juce::Rectangle<float> area, const Columns& columns)
{
    if (frameTotal.at.empty())
        return;

    const float top = area.getY();
    const float zeroY = top + area.getHeight() * 0.5f;

    for (const auto& frame : frameBands)
    {
        if (! frame.drawn)
            continue;

        // A nearly invisible fill is neither built nor painted, and the culling box then need not
        // stretch to the 0 dB line.
        const bool filled = frame.fillAlpha > 0.006f;

        if (buildResponsePath (g, &bandLine, filled ? &bandFill : nullptr, frame.live, columns, bandReach, area))
        {
            if (filled)
            {
                g.setColour (frame.colour.withAlpha (frame.fillAlpha));
                g.fillPath (bandFill);
            }

            g.setColour (frame.colour.withAlpha ((frame.selected ? 0.85f : 0.55f) * curveOpacity));
            g.strokePath (bandLine, juce::PathStrokeType (frame.selected ? 1.7f : 1.35f, juce::PathStrokeType::curved,
                                                          juce::PathStrokeType::butt));
        }

        if (frame.withSetLine && buildResponsePath (g, &staticLine, nullptr, frame.set, columns, bandReach, area))
        {
            g.setColour (frame.colour.withAlpha (0.3f * curveOpacity));
            g.strokePath (staticLine, juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
        }
    }

    // When bypassed, prepareCurves has left every band undrawn, and the total appears as a plain
    // soft line without fill or glow.
    if (frameBypassed)
    {
        if (buildResponsePath (g, &totalLine, nullptr, frameTotal, columns, totalReach, area))
        {
            g.setColour (palette::textSoft.withAlpha (0.5f * curveOpacity));
            g.strokePath (totalLine, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        return;
    }

    if (! buildResponsePath (g, &totalLine, &totalFill, frameTotal, columns, totalReach, area))
        return;

    {
        // The gradient is transparent below the 0 dB line: fill only above it.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (area.withBottom (zeroY).getSmallestIntegerContainer());
        g.setGradientFill (juce::ColourGradient (Colours::accent.withAlpha (0.18f * curveOpacity), 0.0f, top,
                                                 Colours::accent.withAlpha (0.0f), 0.0f, zeroY, false));
        g.fillPath (totalFill);
    }

    // Wide faint strokes under a narrow one make the glow. A negative alpha means the accent's own
    // alpha is used. totalReach must cover at least half the widest stroke, 4.5 pixels, or the
    // glow would be cut at the pass edges.
    const struct { float alpha, thickness; } strokes[] = { { 0.06f, 9.0f }, { 0.18f, 5.0f }, { -1.0f, 1.8f } };

    for (const auto& stroke : strokes)
    {
        g.setColour (stroke.alpha < 0.0f ? Colours::accent.withMultipliedAlpha (curveOpacity)
                                         : Colours::accent.withAlpha (stroke.alpha * curveOpacity));
        g.strokePath (totalLine, juce::PathStrokeType (stroke.thickness, juce::PathStrokeType::curved,
                                                       juce::PathStrokeType::rounded));
    }
}

// Must cover all that paintNode draws for the band in its present state: anything outside would be
// missing when paintContent skips the node. Change sizes in both places together.
juce::Rectangle<int> EqCurve::getNodeBounds (int band) const
{
    const auto snapshot = getBandSnapshot (band);
    const auto p = getNodePosition (band);
    const float s = getScale();
    const float halo = (band == selectedBand ? 16.0f : 12.5f) * s; // the largest halo the state can show
    auto bounds = juce::Rectangle<float> (p.x - halo, p.y - halo, 2.0f * halo, 2.0f * halo);
    const auto tag = getTagText (snapshot);
    const auto tagBounds = getTagBounds (band, p, tag);

    if (tag.isNotEmpty())
        bounds = bounds.getUnion (tagBounds);

    if (band == selectedBand)
        bounds = bounds.getUnion (getLabelBounds (p, tagBounds, tag.isNotEmpty()));

    // Antialiased edges and glyphs that overhang their boxes.
    return bounds.expanded (3.0f).getSmallestIntegerContainer();
}

juce::Rectangle<int> EqCurve::getMarkerBounds (int band) const
{
    if (band != selectedBand || ! isBandActive (band))
        return {};

    // Same limit and rounding as the marker in paintContent. For x = 100.3 the line spans 99.5 to
    // 100.5 and touches columns 99 and 100; the bounds take 98 to 101.
    const int column = juce::roundToInt (juce::jlimit (0.0f, (float) getWidth(), getLivePoint (band).x));
    return { column - 2, 0, 4, getHeight() };
}

//==============================================================================
juce::String EqCurve::getTagText (const BandSnapshot& s) const
{
    // Indexed by placement, with out-of-range values held to the ends. Placement 3 on a dynamic
    // band of type 1 gives "MD"; placement 0 without dynamics gives an empty string, and so no
    // tag.
    static const char* const placements[] = { "", "L", "R", "M", "S" };
    juce::String tag = placements[juce::jlimit (0, 4, s.placement)];

    if (s.dynamic)
        tag << (canBeDynamic (s.type) ? "D" : "d");

    return tag;
}

juce::Rectangle<float> EqCurve::getTagBounds (int band, juce::Point<float> p, const juce::String& tag) const
{
    if (tag.isEmpty())
        return {};

    const float s = getScale(), r = nodeRadius (band);
    const float w = 24.0f * s, h = 9.0f * s;
    const float x = keptInside (p.x - 12.0f * s, w, (float) getWidth());
    float y = p.y + r + 3.5f * s;

    // Near the bottom the tag moves above the node. The 12.5 is its height of 9 plus the same 3.5
    // gap it has below.
    if (y + h > (float) getHeight() - s)
        y = p.y - r - 12.5f * s;

    return { x, y, w, h };
}

juce::Rectangle<float> EqCurve::getLabelBounds (juce::Point<float> p, juce::Rectangle<float> tag, bool hasTag) const
{
    const float s = getScale();
    const float w = 96.0f * s, h = 12.0f * s;
    const float x = keptInside (p.x - 48.0f * s, w, (float) getWidth());

    // A tag that has moved above the node pushes the label higher. At scale 1 the label's bottom
    // edge is 11.5 pixels above the node's centre normally and 22.5 with the tag in between.
    const float k = hasTag && p.y > tag.getCentreY() ? 27.0f : 16.0f;
    float y = p.y - (k + 7.5f) * s;

    // With no room at the top the label goes below the node, 22.5 pixels down if a tag is there to
    // clear, otherwise 11.5.
    if (y < 3.0f * s)
        y = p.y + ((hasTag ? 15.0f : 4.0f) + 7.5f) * s;

    return { x, y, w, h };
}

void EqCurve::paintNode (juce::Graphics& g, int band)
{
    const auto snapshot = getBandSnapshot (band);
    const int display = getBandDisplayIndex (refs, band);
    const auto c = getBandColourForIndex (display);
    const auto p = getNodePosition (band);
    const float s = getScale(), r = nodeRadius (band);
    // Dims the number and tag of a band that is switched off.
    const float t = snapshot.on ? 1.0f : 0.42f;
    const bool selected = band == selectedBand;
    const bool hovered = band == hoverBand;
    const float op = curveOpacity;

    // Selection outranks hover. A band that is off has no halo unless it is selected or hovered.
    float haloRadius = 0.0f, haloAlpha = 0.0f;

    if (selected)
        haloRadius = 16.0f * s, haloAlpha = 0.34f;
    else if (hovered)
        haloRadius = 12.5f * s, haloAlpha = 0.24f;
    else if (snapshot.on)
        haloRadius = 10.5f * s, haloAlpha = 0.16f;

    if (haloRadius > 0.0f)
    {
        // A radial gradient that reaches zero alpha exactly at the ellipse's edge, so the halo has
        // no visible rim.
        g.setGradientFill (juce::ColourGradient (c.withAlpha (haloAlpha * op), p.x, p.y, c.withAlpha (0.0f),
                                                 p.x + haloRadius, p.y, true));
        g.fillEllipse (p.x - haloRadius, p.y - haloRadius, 2.0f * haloRadius, 2.0f * haloRadius);
    }

    const juce::Rectangle<float> body (p.x - r, p.y - r, 2.0f * r, 2.0f * r);

    // An off band is a hollow ring, so its number is drawn in the band's colour instead of the ink
    // used on a filled node.
    if (! snapshot.on)
    {
        g.setColour (c.withMultipliedBrightness (0.5f).withAlpha (0.55f * op));
        g.drawEllipse (body, 1.25f * s);
    }
    else
    {
        g.setColour (c.withMultipliedAlpha (op));
        g.fillEllipse (body);

        if (selected)
        {
            g.setColour (Colours::white.withAlpha (0.92f * op));
            g.drawEllipse (body, 1.5f * s);
        }
        else
        {
            g.setColour (c.darker (0.4f).withAlpha (0.6f * op));
            g.drawEllipse (body, 1.25f * s);
        }
    }

    g.setColour ((snapshot.on ? Colours::ink : c).withAlpha (t * op));
    g.setFont (font (8.0f * s, true));
    // The display index counts from 0 and may differ from the band index, so number and colour are
    // both taken from it.
    g.drawText (juce::String (display + 1), body, juce::Justification::centred, false);

    const auto tag = getTagText (snapshot);
    const auto tagBounds = getTagBounds (band, p, tag);

    if (tag.isNotEmpty())
    {
        g.setColour (c.withAlpha ((canBeDynamic (snapshot.type) ? 0.85f : 0.45f) * t * op));
        g.setFont (font (7.5f * s, true));
        g.drawText (tag, tagBounds, juce::Justification::centred, false);
    }

    if (selected)
    {
        g.setColour (palette::accentLight.withAlpha (0.95f * op));
        g.setFont (font (9.5f * s, true, 0.06f));
        g.drawText ("BAND " + juce::String (display + 1), getLabelBounds (p, tagBounds, tag.isNotEmpty()),
                    juce::Justification::centred, false);
    }
}

// Computes text and box without painting. handlePress uses it to find the area to erase, so the
// result must depend on the same pointer position and hovered band as the last paint.
EqCurve::HoverReadout EqCurve::layOutHoverReadout()
{
    HoverReadout r;
    const float px = pointerPosition.x, py = pointerPosition.y;
    const float width = (float) getWidth(), height = (float) getHeight();
    const double fp = juce::jlimit (curve::minFrequency, curve::maxFrequency, curve::frequencyForX (px, width));

    r.text = text::frequencyToDisplayText (fp);
    r.note = curve::noteName (fp);

    if (isBandActive (hoverBand))
    {
        const auto s = getBandSnapshot (hoverBand);
        r.text = text::frequencyToDisplayText (clampFrequency (hoverBand));

        // The gain shown is the live one, including the dynamic part, and is left out for types
        // outside 0 to 2.
        if (canBeDynamic (s.type))
            r.text << "   " << text::gainToText (s.gain + (s.dynamic ? s.dynamicGain : 0.0f));

        r.text << "   Q " << juce::String (s.q, 2);
    }
    else
    {
        // Over empty space the readout gives the gain at the pointer's height instead of a band's
        // values.
        r.text << "   " << text::gainToText (curve::gainForY (py, displayRangeDb, 0.0, height));
    }

    // Measured with the same fonts paintHoverReadout draws with; change both together or the text
    // will not fit its box.
    r.textWidth = font (10.0f, true).getStringWidthFloat (r.text);
    r.noteWidth = r.note.isNotEmpty() ? font (9.0f, false).getStringWidthFloat (r.note) + 8.0f : 0.0f;
    // 8 pixels of padding on each side. Text of 60 and a note of 14 give a noteWidth of 22, which
    // includes the gap, and a box of 98.
    const float boxW = r.textWidth + r.noteWidth + 16.0f, boxH = 18.0f;
    const auto origin = curve::readoutOrigin (pointerPosition, boxW, width, height);
    r.box = { origin.x, origin.y, boxW, boxH };
    return r;
}

void EqCurve::paintHoverReadout (juce::Graphics& g)
{
    // The same opacity limit as in handlePress, which repaints the readout's area just when it
    // could have been visible.
    if (! pointerInside || curveOpacity < 0.99f)
        return;

    const auto readout = layOutHoverReadout();
    const auto& box = readout.box;
    const float x = box.getX(), y = box.getY(), tw = readout.textWidth, nw = readout.noteWidth, boxH = box.getHeight();

    g.setColour (Colours::deep.withAlpha ((juce::uint8) 0xdb));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (Colours::rim.withAlpha ((juce::uint8) 0xcc));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);

    g.setColour (Colours::text);
    g.setFont (font (10.0f, true));
    g.drawText (readout.text, juce::Rectangle<float> (x + 8.0f, y, tw, boxH), juce::Justification::centredLeft, false);

    if (readout.note.isNotEmpty())
    {
        g.setColour (Colours::muted);
        g.setFont (font (9.0f, false));
        // Starts after the padding, the text and the 8 pixel gap. That gap is part of noteWidth,
        // so it is taken off the width again.
        g.drawText (readout.note, juce::Rectangle<float> (x + 16.0f + tw, y, nw - 8.0f, boxH), juce::Justification::centredLeft, false);
    }
}
} // namespace ravek::ui
