#include "editor/Analyzer.h"

#include "editor/Palette.h"

#include <algorithm>
#include <cmath>

namespace ravek::ui
{
namespace
{
// The analyser's own trace blues, with their alphas before the painter's opacity; the fill's top
// and the peak line use the product's sky and ice.
namespace traceColours
{
    const juce::Colour fillBottom { 0xff1b2a44 };
    const juce::Colour fillMiddle { 0xff357098 };
    const juce::Colour fillUpper = fillMiddle.brighter (0.22f); // 0xff5989aa
    const juce::Colour glow { 0xff5ab6e6 };
    const juce::Colour postLine { 0xffaec6da };
    const juce::Colour preLine { 0xff7fa8c8 };

    constexpr float fillBottomAlpha = 0.06f;
    constexpr float fillMiddleAlpha = 0.14f;
    constexpr float fillUpperAlpha = 0.22f;
    constexpr float fillTopAlpha = 0.32f;
    constexpr float fillMiddleStop = 0.4f;
    constexpr float fillUpperStop = 0.74f;
    constexpr float glowAlpha = 0.07f;
    constexpr float mainLineAlpha = 0.52f;
    constexpr float secondaryLineAlpha = 0.34f;
    constexpr float peakAlpha = 0.22f;
} // namespace traceColours

constexpr float secondaryLineWidth = 1.0f;
constexpr float mainLineWidth = 1.3f;
constexpr float peakLineWidth = 1.0f;
/** The main trace's opacity when it shows the pre source. */
constexpr float preTraceOpacity = 0.75f;
/** The fill gradient's top end, px below the top edge (where the top level is drawn). */
constexpr float gradientTop = 2.0f;

juce::PathStrokeType strokeOf (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

/** The colour whose premultiplied pixel is p. */
juce::Colour colourOfPixel (juce::PixelARGB p)
{
    const auto alpha = (int) p.getAlpha();

    if (alpha == 0 || alpha == 255)
        return juce::Colour (p.getRed(), p.getGreen(), p.getBlue(), (juce::uint8) alpha);

    // The smallest component that premultiplies (c * alpha + 0x7f) >> 8 to the wanted one.
    const auto unpremultiplied = [alpha] (int wanted)
    {
        const int c = (wanted * 256 - 0x7f + alpha - 1) / alpha;
        return (juce::uint8) juce::jlimit (0, 255, c);
    };

    return juce::Colour (unpremultiplied (p.getRed()), unpremultiplied (p.getGreen()), unpremultiplied (p.getBlue()),
                         (juce::uint8) alpha);
}

/** Fills path with a vertical gradient as the software renderer does, but one solid colour per run of
    device rows: the renderer gives each row of a vertical gradient one colour of its lookup table, and
    blends a solid colour several times faster. Only at whole-number scales, where device rows fall on
    whole device pixels of the component; elsewhere the gradient is filled as it is. */
void fillWithVerticalGradient (juce::Graphics& g, const juce::Path& path, const juce::ColourGradient& gradient)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto clip = g.getClipBounds().toFloat().getIntersection (path.getBounds());

    if (clip.isEmpty())
        return;

    // The gradient's ends and lookup table as the renderer maps them to device rows.
    auto p1 = gradient.point1, p2 = gradient.point2;
    auto t = juce::AffineTransform::scale (scale).translated (-0.5f, -0.5f);

    if (t.isOnlyTranslation())
    {
        p1.applyTransform (t);
        p2.applyTransform (t);
        t = {};
    }
    else
    {
        auto p3 = juce::Line<float> (p2, p1).getPointAlongLine (0.0f, 100.0f);
        p1.applyTransform (t);
        p2.applyTransform (t);
        p3.applyTransform (t);
        p2 = juce::Line<float> (p2, p3).findNearestPointTo (p1);
    }

    if (scale < 1.0f || scale != std::floor (scale) || gradient.isRadial || std::abs (p1.x - p2.x) >= 0.001f)
    {
        g.setGradientFill (gradient);
        g.fillPath (path);
        return;
    }

    juce::HeapBlock<juce::PixelARGB> table;
    const int numEntries = gradient.createLookupTable (t, table);
    const int step = juce::roundToInt ((double) ((juce::int64) numEntries << 12) / (double) (p2.y - p1.y));
    const int start = juce::roundToInt (p1.y * (float) step);
    const auto rowPixel = [&] (int row) { return table[juce::jlimit (0, numEntries - 1, (row * step - start) >> 12)]; };

    juce::Graphics::ScopedSaveState saved (g);

    if (! g.reduceClipRegion (path))
        return;

    const int firstRow = (int) std::floor (clip.getY() * scale);
    const int endRow = (int) std::ceil (clip.getBottom() * scale);

    for (int row = firstRow; row < endRow;)
    {
        const auto pixel = rowPixel (row);
        int end = row + 1;

        while (end < endRow && rowPixel (end).getNativeARGB() == pixel.getNativeARGB())
            ++end;

        if (pixel.getAlpha() > 0)
        {
            g.setColour (colourOfPixel (pixel));
            g.fillRect (juce::Rectangle<float> (clip.getX(), (float) row / scale, clip.getWidth(), (float) (end - row) / scale));
        }

        row = end;
    }
}
} // namespace

void SpectrumAnalyzer::paint (juce::Graphics& g)
{
    if (drawsNothing())
        return;

    if (g.getClipBounds().isEmpty())
        return;

    const auto& main = showPre ? pre : post;
    const auto& other = showPre ? post : pre;

    if (showBoth)
        paintTrace (g, other, false, ! showPre, opacity);

    paintTrace (g, main, true, showPre, opacity * (showPre ? preTraceOpacity : 1.0f));
}

void SpectrumAnalyzer::paintTrace (juce::Graphics& g, const SourceState& source, bool isMain, bool showsPre, float alpha)
{
    namespace tc = traceColours;
    const float h = (float) getHeight();
    const auto clipX = g.getClipBounds().toFloat().getHorizontalRange();
    const auto line = curvePoints (source.drawnLevels, h);

    // Only the segments that can draw inside the clip: the widest stroke's reach, with room for a
    // piece's ends (caps, the fill's sides) to lie outside it.
    const auto stroke = [&] (const CurvePoints& p, float width, juce::Colour colour)
    {
        if (! buildPiece (linePath, p, clipX, width + 2.0f).isEmpty())
        {
            g.setColour (colour);
            g.strokePath (linePath, strokeOf (width));
        }
    };

    if (! isMain)
    {
        stroke (line, secondaryLineWidth, tc::preLine.withAlpha (tc::secondaryLineAlpha * alpha));
        return;
    }

    if (const auto segments = buildPiece (fillPath, line, clipX, 2.0f); ! segments.isEmpty())
    {
        fillPath.lineTo (line[(size_t) segments.getEnd()].x, h);
        fillPath.lineTo (line[(size_t) segments.getStart()].x, h);
        fillPath.closeSubPath();

        juce::ColourGradient gradient (tc::fillBottom.withAlpha (tc::fillBottomAlpha * alpha), 0.0f, h,
                                       palette::sky.withAlpha (tc::fillTopAlpha * alpha), 0.0f, gradientTop, false);
        gradient.addColour (tc::fillMiddleStop, tc::fillMiddle.withAlpha (tc::fillMiddleAlpha * alpha));
        gradient.addColour (tc::fillUpperStop, tc::fillUpper.withAlpha (tc::fillUpperAlpha * alpha));
        fillWithVerticalGradient (g, fillPath, gradient);
    }

    stroke (line, glowWidth, tc::glow.withAlpha (tc::glowAlpha * alpha));
    stroke (line, mainLineWidth, (showsPre ? tc::preLine : tc::postLine).withAlpha (tc::mainLineAlpha * alpha));
    stroke (curvePoints (source.drawnPeaks, h), peakLineWidth, palette::ice.withAlpha (tc::peakAlpha * alpha));
}

SpectrumAnalyzer::CurvePoints SpectrumAnalyzer::curvePoints (const Points& values, float height) const
{
    CurvePoints p;

    for (size_t i = 0; i < (size_t) numPoints; ++i)
        p[i] = { pointX[i], levelToY (values[i], displayFloor, displayTop, height) };

    return p;
}

std::pair<juce::Point<float>, juce::Point<float>> SpectrumAnalyzer::controlPoints (const CurvePoints& p, int segment) noexcept
{
    // A Catmull-Rom curve through every point, as cubic segments.
    const auto at = [&p] (int i) { return p[(size_t) juce::jlimit (0, numPoints - 1, i)]; };
    return { at (segment) + (at (segment + 1) - at (segment - 1)) / 6.0f,
             at (segment + 1) - (at (segment + 2) - at (segment)) / 6.0f };
}

juce::Range<int> SpectrumAnalyzer::buildPiece (juce::Path& path, const CurvePoints& p, juce::Range<float> clipX, float reach)
{
    // Segment i runs from point i to i + 1 and lies within the box of its four control points. Strokes
    // and fills of the segments that come within reach of the clip draw the same pixels there as the
    // whole curve's: the outlines are the same around the clip, and JUCE's edge tables give what lies
    // beyond a clip's side the same levels either way.
    const auto wanted = clipX.expanded (reach);
    int first = -1, end = 0;

    for (int i = 0; i < numPoints - 1; ++i)
    {
        const auto [c1, c2] = controlPoints (p, i);
        const auto span = juce::Range<float>::between (p[(size_t) i].x, p[(size_t) i + 1].x)
                              .getUnionWith (juce::Range<float>::between (c1.x, c2.x));

        if (span.getEnd() < wanted.getStart())
            continue;

        if (span.getStart() > wanted.getEnd())
            break;

        if (first < 0)
            first = i;

        end = i + 1;
    }

    path.clear();

    if (first < 0)
        return {};

    path.startNewSubPath (p[(size_t) first]);

    for (int i = first; i < end; ++i)
    {
        const auto [c1, c2] = controlPoints (p, i);
        path.cubicTo (c1, c2, p[(size_t) i + 1]);
    }

    return { first, end };
}
} // namespace ravek::ui
