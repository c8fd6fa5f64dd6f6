// The analyser draws its traces faster than with JUCE's plain gradient fill and strokes; every pixel
// must stay within 2/255 of what that plain drawing gives, over the editor's backdrop, at scales 1 and 2
// and at an offset as in the editor.
#include "editor/AnalyzerTestSupport.h"
#include "editor/EditorBackground.h"
#include "editor/Palette.h"
#include "support/ImageDifference.h"

#include <gtest/gtest.h>

using namespace analyzertest;

namespace
{
using sarex::test::largestChannelDifference;

// The analyser's size in logical units. With the offset added, render makes images of 913 x 457
// pixels at scale 1 and 1826 x 914 at scale 2.
constexpr int width = 900;
constexpr int height = 420;
const juce::Point<int> origin { 13, 37 };

/** The traces as drawn before: one Catmull-Rom path each, the main one filled with a four-stop gradient
    through JUCE's gradient fill, then stroked. */
struct ReferenceTraces
{
    // Replaces the path with an open curve through the points, x from the analyser and y from
    // levelToY over a height of h. It is left open so that it can be stroked as a line; the fill
    // closes a copy of its own.
    static void buildCurve (juce::Path& path, const SpectrumAnalyzer& a, const SpectrumAnalyzer::Points& values, float h)
    {
        const auto& x = a.getPointPositions();
        std::array<juce::Point<float>, numPoints> p;

        for (size_t i = 0; i < (size_t) numPoints; ++i)
            p[i] = { x[i], SpectrumAnalyzer::levelToY (values[i], a.getFloorDb(), a.getTopDb(), h) };

        // Clamps the index, because the first segment asks for point -1 and the last for point
        // numPoints. The end point then counts twice, which keeps the reads inside the array and
        // lets the curve stop at its end points.
        const auto at = [&p] (int i) { return p[(size_t) juce::jlimit (0, numPoints - 1, i)]; };
        path.clear();
        path.startNewSubPath (p[0]);

        // One cubic Bézier per gap between points. Each control point lies a sixth of the distance
        // between the neighbours on either side away from its own point: with neighbours at y 10
        // and 40 the offset is 30 / 6 = 5.
        for (int i = 0; i < numPoints - 1; ++i)
            path.cubicTo (at (i) + (at (i + 1) - at (i - 1)) / 6.0f, at (i + 1) - (at (i + 2) - at (i)) / 6.0f, at (i + 1));
    }

    static juce::PathStrokeType strokeOf (float w)
    {
        return { w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
    }

    // Draws one source in layers: fill, glow, line, then peaks. The layers are translucent, so
    // their order changes the resulting pixels and has to stay as it is. alpha scales the opacity
    // of each layer.
    static void paintTrace (juce::Graphics& g, const SpectrumAnalyzer& a, const SpectrumAnalyzer::SourceState& source,
                            bool isMain, bool showsPre, float alpha)
    {
        const juce::Colour fillBottom { 0xff1b2a44 }, fillMiddle { 0xff357098 }, glow { 0xff5ab6e6 },
            postLine { 0xffaec6da }, preLine { 0xff7fa8c8 };
        const auto fillUpper = fillMiddle.brighter (0.22f);
        const float h = (float) a.getHeight();
        juce::Path line, fill, peak;
        buildCurve (line, a, source.drawnLevels, h);

        // The trace that is not the main one gets just a thin line, without fill, glow or peaks.
        if (! isMain)
        {
            g.setColour (preLine.withAlpha (0.34f * alpha));
            g.strokePath (line, strokeOf (1.0f));
            return;
        }

        // The same curve again, taken down to the bottom right and bottom left corners and closed.
        // Filling needs this outline, while stroking it would also draw the sides and the bottom
        // edge.
        buildCurve (fill, a, source.drawnLevels, h);
        fill.lineTo (a.getPointPositions().back(), h);
        fill.lineTo (a.getPointPositions().front(), h);
        fill.closeSubPath();

        // Runs upwards from y = h at stop 0 to y = 2 at stop 1. At a height of 420 the stop at 0.4
        // lies at 420 - 0.4 x 418 = 252.8 and the one at 0.74 at about 110.7.
        juce::ColourGradient gradient (fillBottom.withAlpha (0.06f * alpha), 0.0f, h,
                                       ravek::ui::palette::sky.withAlpha (0.32f * alpha), 0.0f, 2.0f, false);
        gradient.addColour (0.4f, fillMiddle.withAlpha (0.14f * alpha));
        gradient.addColour (0.74f, fillUpper.withAlpha (0.22f * alpha));
        g.setGradientFill (gradient);
        g.fillPath (fill);

        g.setColour (glow.withAlpha (0.07f * alpha));
        g.strokePath (line, strokeOf (SpectrumAnalyzer::glowWidth));
        g.setColour ((showsPre ? preLine : postLine).withAlpha (0.52f * alpha));
        g.strokePath (line, strokeOf (1.3f));

        buildCurve (peak, a, source.drawnPeaks, h);
        g.setColour (ravek::ui::palette::ice.withAlpha (0.22f * alpha));
        g.strokePath (peak, strokeOf (1.0f));
    }

    static void paint (juce::Graphics& g, const SpectrumAnalyzer& a)
    {
        const bool pre = a.isShowingPre();
        const float opacity = a.getOpacity();

        // The secondary trace goes first so that the main one lies over it. It shows the source
        // the main trace does not, hence the swapped choice and the negated flag.
        if (a.isShowingBoth())
            paintTrace (g, a, pre ? a.getPostSource() : a.getPreSource(), false, ! pre, opacity);

        // A main trace showing the pre source is dimmed by a quarter: at an opacity of 0.6 it is
        // drawn with 0.6 x 0.75 = 0.45.
        paintTrace (g, a, pre ? a.getPreSource() : a.getPostSource(), true, pre, opacity * (pre ? 0.75f : 1.0f));
    }
};

class SpectrumAnalyzerTracePaint : public SpectrumAnalyzerTest
{
protected:
    void SetUp() override
    {
        SpectrumAnalyzerTest::SetUp();
        // ReferenceTraces takes its height from the component, so these bounds must agree with the
        // area that render sizes and clips to.
        analyzer->setBounds (0, 0, width, height);
    }

    /** The window colour and the editor's backdrop, the traces over them, at scale and at origin. */
    template <typename Painter>
    juce::Image render (float scale, Painter&& paintTraces, juce::Rectangle<int> clip = { 0, 0, width, height }) const
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) (width + origin.x) * scale),
                           juce::roundToInt ((float) (height + origin.y) * scale), true);
        juce::Graphics g (image);
        // The scale is applied before the origin, so the offset is in logical units too: 13, 37
        // becomes 26, 74 pixels at scale 2.
        g.addTransform (juce::AffineTransform::scale (scale));
        g.fillAll (ravek::ui::EditorBackground::windowColour);
        g.setOrigin (origin);
        ravek::ui::EditorBackground::drawBackdrop (g, (float) width, (float) height,
                                                   [] (juce::Graphics& gg, juce::Rectangle<float> area) {
                                                       gg.setColour (juce::Colour (0x30ffffff));
                                                       for (float x = area.getX(); x < area.getRight(); x += 61.0f)
                                                           gg.fillRect (x, area.getY(), 1.0f, area.getHeight());
                                                   });
        // Clips after the backdrop is drawn, so that both images hold the whole backdrop and
        // differ by their traces alone. The clip is in the analyser's coordinates because the
        // origin is already set.
        g.reduceClipRegion (clip);
        paintTraces (g);
        return image;
    }

    // A fixed seed, so that each run feeds the same noise and a failure can be repeated.
    juce::Random random { 11 };
};
} // namespace

TEST_F (SpectrumAnalyzerTracePaint, TracesMatchThePlainDrawingWithinTwoLevels)
{
    struct Case
    {
        bool showPre, showBoth;
        int tilt, range;
        float opacity;
    };

    int largest = 0;

    // The cases share one analyser, so each starts from the levels the one before left behind.
    for (const auto& c : { Case { false, false, 2, 1, 1.0f }, Case { true, true, 0, 0, 1.0f }, Case { false, true, 3, 2, 1.0f },
                           Case { true, false, 1, 1, 0.6f } })
    {
        analyzer->setShowPre (c.showPre);
        analyzer->setShowBoth (c.showBoth);
        analyzer->setTiltIndex (c.tilt);
        analyzer->setRangeIndex (c.range);
        analyzer->setOpacity (c.opacity);

        for (int frame = 0; frame < 30; ++frame)
        {
            // Loud, quiet, then silence, so that the traces rise, fall and settle.
            const float amplitude = frame < 12 ? 0.05f + 0.9f * random.nextFloat() : (frame < 20 ? 0.002f : 0.0f);
            feedNoise (random, amplitude);
            tick();

            // Each frame is fed and ticked, but only every third is drawn: ten frames at two
            // scales in four cases make 80 comparisons.
            if (frame % 3 != 0)
                continue;

            for (const float scale : { 1.0f, 2.0f })
            {
                // Both images are drawn between the same two ticks, so they show the same levels
                // and peaks.
                const auto drawn = render (scale, [this] (juce::Graphics& g) { analyzer->paint (g); });
                const auto expected = render (scale, [this] (juce::Graphics& g) { ReferenceTraces::paint (g, *analyzer); });
                const int difference = largestChannelDifference (drawn, expected);
                largest = std::max (largest, difference);
                EXPECT_LE (difference, 2) << "frame " << frame << " scale " << scale << " pre " << c.showPre
                                          << " both " << c.showBoth << " tilt " << c.tilt << " range " << c.range;
            }
        }
    }

    // Puts the largest difference into the test report, so that drift towards the limit of 2 can
    // be seen while the test still passes.
    RecordProperty ("largestChannelDifference", largest);
}

TEST_F (SpectrumAnalyzerTracePaint, APartialRepaintDrawsWhatTheWholeTracesDrawThere)
{
    // The traces are built only from the segments that reach the repainted area; inside it every pixel
    // stays what the whole traces give there (JUCE clips both alike), at the area's sides too.
    analyzer->setShowBoth (true);

    // Loud noise of changing strength leaves uneven traces, so that a segment missing at a clip's
    // side would show.
    for (int frame = 0; frame < 8; ++frame)
    {
        feedNoise (random, 0.05f + 0.9f * random.nextFloat());
        tick();
    }

    int largest = 0;

    // The left end, an inner area, the right end, a strip three units wide and one a single unit
    // high: the ends have no further points beyond them, and the strips can be narrower than a
    // segment's reach.
    for (const auto clip : { juce::Rectangle<int> (0, 0, 40, height), juce::Rectangle<int> (301, 120, 97, 180),
                             juce::Rectangle<int> (width - 53, 0, 53, height), juce::Rectangle<int> (640, 0, 3, height),
                             juce::Rectangle<int> (455, 200, 150, 1) })
    {
        for (const float scale : { 1.0f, 2.0f })
        {
            const auto drawn = render (scale, [this] (juce::Graphics& g) { analyzer->paint (g); }, clip);
            const auto expected = render (scale, [this] (juce::Graphics& g) { ReferenceTraces::paint (g, *analyzer); }, clip);
            const int difference = largestChannelDifference (drawn, expected);
            largest = std::max (largest, difference);
            EXPECT_LE (difference, 2) << clip.toString() << " scale " << scale;
        }
    }

    RecordProperty ("largestChannelDifference", largest);
}
