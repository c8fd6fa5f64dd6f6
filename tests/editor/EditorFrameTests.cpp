// The editor's frames while the analyser runs: a frame painted only where a tick invalidated equals
// the whole frame painted anew, and the editor's own backdrop looks as drawn over the window colour.
#include "editor/RavekAudioProcessorEditor.h"
#include "processor/ParameterLayout.h"
#include "support/ProcessorFixture.h"
#include "support/ImageDifference.h"
#include "support/RepaintCounter.h"
#include "support/WholeRepaintComparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace
{
using sarex::test::largestChannelDifference;

// Each test gets its own processor and editor, with the editor off screen and the test driving
// every tick itself. The tests share one scheme: an image called shown is painted over only where
// the recorder noted an invalidation, then compared with wholeFrame(). An area that changed
// without being invalidated therefore stays visible in shown as an old pixel.
class EditorFrames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = sarex::test::makeProcessor();
        sarex::test::setPlain (*processor, ravek::params::makeBandParamID (1, "gain"), 6.0f);
        sarex::test::setPlain (*processor, ravek::params::makeBandParamID (3, "gain"), -4.5f);
        editor = std::make_unique<RavekAudioProcessorEditor> (*processor);
        editor->setSize (1000, 640);
        editor->skipIntroAnimation();
        // With the timer stopped, the analyser advances only when a test calls timerCallback(), so
        // each recorded set of areas belongs to exactly one tick.
        editor->getAnalyzer().stopTimer();
    }

    // The editor was constructed on a reference to the processor, so it has to be destroyed first.
    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    // Renders the editor with all its children into a fresh image, from the current state and
    // without ticking anything. The image has 1000 x 640 times scale pixels while drawing stays in
    // editor units, so scale 2 gives 2000 x 1280.
    juce::Image wholeFrame (float scale = 1.0f) const
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt (1000 * scale), juce::roundToInt (640 * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor->paintEntireComponent (g, false);
        return image;
    }

    /** A tick's worth of noise at amplitude into both analyser FIFOs. */
    void feed (float amplitude)
    {
        juce::AudioBuffer<float> block (2, 768);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

        processor->outputFifo.push (block.getNumSamples(), 2, block);
        processor->inputFifo.push (block.getNumSamples(), 2, block);
    }

    std::unique_ptr<RavekAudioProcessor> processor;
    std::unique_ptr<RavekAudioProcessorEditor> editor;
    // The fixed seed gives the same noise, and so the same trace movements, on every run.
    juce::Random random { 11 };
};
} // namespace

TEST_F (EditorFrames, FramesRepaintedWhereTheAnalyserMovedEqualWholeFrames)
{
    // The plate's clock runs on, so that it draws its deck baked for the scale rather than a stretch.
    juce::uint32 now = 0;
    // Each reading of the clock is 1000 later than the one before, so no real waiting is involved.
    editor->getPanelPlate().clock = [&now] { return now += 1000; };
    auto& recorder = sarex::test::RepaintCounter::install (*editor);

    for (const float scale : { 1.0f, 2.0f })
    {
        // A new base image is needed for each scale, since the frames that follow are painted into
        // it and never restart from a whole one unless the recorder says everything.
        auto shown = wholeFrame (scale);
        const auto covered = editor->getAreaCoveredByPlate();
        ASSERT_FALSE (covered.isEmpty()) << "the plate covers nothing: nothing was checked";
        int partialFrames = 0; // frames painted only where something was invalidated
        int framesBesideThePlate = 0;

        for (int frame = 0; frame < 30; ++frame)
        {
            // Twenty frames of noise at changing levels make the traces jump; the ten silent ones
            // after them let the traces fall.
            feed (frame < 20 ? 0.02f + 0.3f * random.nextFloat() : 0.0f);
            // Clearing between the feed and the tick leaves just this tick's invalidations in the
            // recorder.
            recorder.clear();
            editor->getAnalyzer().timerCallback();
            partialFrames += ! recorder.everything && ! recorder.areas.isEmpty() ? 1 : 0;
            // The four-pixel rim shows that the traces did reach the plate's edge. Without it, the
            // check that nothing under the plate is repainted could pass because nothing moved
            // there.
            framesBesideThePlate += recorder.areas.intersects (covered.expanded (4)) ? 1 : 0;
            EXPECT_FALSE (recorder.areas.intersects (covered))
                << "scale " << scale << " frame " << frame << ": repainted under the plate";

            {
                juce::Graphics g (shown);
                // The transform has to come before the clip: the recorded areas are in editor
                // units, and clipping first would read them as pixels at scale 2.
                g.addTransform (juce::AffineTransform::scale (scale));

                // When everything was invalidated the clip is left alone. Otherwise
                // reduceClipRegion returns false for an empty region, and a tick that invalidated
                // nothing paints nothing.
                if (recorder.everything || g.reduceClipRegion (recorder.areas))
                    editor->paintEntireComponent (g, false);
            }

            // Errors carry over, because shown is the base of the next frame, so the test stops at
            // the first frame that differs. A difference of up to 2 per channel is allowed for
            // rounding in the blending.
            ASSERT_LE (largestChannelDifference (shown, wholeFrame (scale)), 2) << "scale " << scale << " frame " << frame;
        }
        EXPECT_GT (partialFrames, 0) << "every frame was a whole repaint: nothing was compared";
        EXPECT_GT (framesBesideThePlate, 0) << "the traces never moved near the plate";
    }

    // Closed, the plate shows the traces that moved beneath it meanwhile.
    auto shown = wholeFrame();
    // From here the recorder holds only what closing invalidates. The image still contains the
    // plate, so closing must invalidate all that it uncovers, including traces whose movement was
    // left out while they were hidden.
    recorder.clear();
    editor->handleBandPanelClosed();
    ASSERT_FALSE (editor->getPanelPlate().isVisible());
    {
        juce::Graphics g (shown);

        if (recorder.everything || g.reduceClipRegion (recorder.areas))
            editor->paintEntireComponent (g, false);
    }
    EXPECT_LE (largestChannelDifference (shown, wholeFrame()), 2);
}

TEST_F (EditorFrames, WholeGraphRepaintsLeaveOutThePlateAndEqualWholeFrames)
{
    // More than eight bands changing in one tick (every dynamic band working) repaint the whole graph:
    // all of it but what the plate hides.
    juce::uint32 now = 0;
    editor->getPanelPlate().clock = [&now] { return now += 1000; };
    auto& curve = editor->getCurve();

    // Ten bands besides the selected one, whose values the plate shows on its own timer.
    std::vector<int> bands;

    // Skipping the selected band makes the loop run one band further when that band is among the
    // first ten: with band 3 selected it collects 0 to 2 and 4 to 10.
    for (int band = 0; bands.size() < 10; ++band)
        if (band != curve.getSelectedBand())
            bands.push_back (band);

    for (const int band : bands)
        sarex::test::setPlain (*processor, ravek::params::makeBandParamID (band, "active"), 1.0f);

    // This tick takes place before the recorder is installed and before the base image is painted,
    // so switching the bands on is not counted as part of the first frame.
    curve.timerCallback();
    auto& recorder = sarex::test::RepaintCounter::install (*editor);
    auto shown = wholeFrame();
    const auto covered = editor->getAreaCoveredByPlate();
    ASSERT_FALSE (covered.isEmpty()) << "the plate covers nothing: nothing was checked";

    for (int frame = 0; frame < 4; ++frame)
    {
        // Even bands go up and odd ones down, by 2, 3.5, 5 and 6.5 over the four frames. All ten
        // values differ from the frame before, which keeps each tick above the limit of eight.
        for (const int band : bands)
            sarex::test::setPlain (*processor, ravek::params::makeBandParamID (band, "gain"),
                                   (band % 2 == 0 ? 1.0f : -1.0f) * (2.0f + 1.5f * (float) frame));

        recorder.clear();
        curve.timerCallback();
        ASSERT_FALSE (recorder.everything);
        // Cutting out the plate must not shrink the outer bounds, so the areas still have to touch
        // all four sides of the graph. The next check then looks for the hole itself.
        EXPECT_EQ (recorder.areas.getBounds(), curve.getBounds()) << "frame " << frame;
        EXPECT_FALSE (recorder.areas.intersects (covered)) << "frame " << frame << ": repainted under the plate";

        {
            juce::Graphics g (shown);

            if (g.reduceClipRegion (recorder.areas))
                editor->paintEntireComponent (g, false);
        }

        ASSERT_LE (largestChannelDifference (shown, wholeFrame()), 2) << "frame " << frame;
    }
}

// A pixel that lets the background through comes out differently over black and over white, so
// equality of the two drawings proves opacity without reading the plate's alpha.
TEST_F (EditorFrames, PlateDrawsOpaquelyWhereItCoversTheAnalyser)
{
    // Drawn over two different backgrounds, the plate's pixels agree wherever the analyser is told
    // it is covered: whether the deck is baked for the scale or an earlier one is stretched.
    auto& plate = editor->getPanelPlate();

    for (const float scale : { 1.0f, 2.0f, 1.3f })
        for (const juce::uint32 step : { 0u, 1000u })
        {
            juce::uint32 now = 0;
            plate.clock = [&now, step] { return now += step; };
            const int w = juce::roundToInt ((float) editor->getWidth() * scale), h = juce::roundToInt ((float) editor->getHeight() * scale);
            std::array<juce::Image, 2> drawn;

            for (size_t i = 0; i < drawn.size(); ++i)
            {
                drawn[i] = juce::Image (juce::Image::ARGB, w, h, true);
                juce::Graphics g (drawn[i]);
                g.fillAll (i == 0 ? juce::Colours::black : juce::Colours::white);
                g.addTransform (juce::AffineTransform::scale (scale));
                // The plate's paint() draws from its own top left corner, so the origin is moved
                // to where it sits in the editor. As this follows the scale, the position is given
                // in editor units.
                g.setOrigin (plate.getPosition());
                plate.paint (g);
            }

            // Rounding outwards makes the check strict at fractional scales: an edge at 11 lies at
            // 14.3 for scale 1.3, and the partly covered pixel 14 must be opaque too.
            const auto covered = (editor->getAreaCoveredByPlate().toFloat() * scale).getSmallestIntegerContainer();
            ASSERT_FALSE (covered.isEmpty());
            // This keeps the area from passing by being tiny: it may be narrower than the plate by
            // no more than about 8 editor units in total.
            EXPECT_GE (covered.getWidth(), juce::roundToInt ((float) plate.getWidth() * scale) - juce::roundToInt (8 * scale))
                << "the deck is opaque across the plate";

            for (int y = covered.getY(); y < covered.getBottom(); ++y)
                for (int x = covered.getX(); x < covered.getRight(); ++x)
                    if (juce::isPositiveAndBelow (x, w) && juce::isPositiveAndBelow (y, h))
                        ASSERT_EQ (drawn[0].getPixelAt (x, y), drawn[1].getPixelAt (x, y))
                            << "scale " << scale << " step " << step << " at " << x << ", " << y;
        }
}

TEST (OpaqueRectangle, LargestRectangleOfOpaquePixels)
{
    // The expected rectangle is compared with its position, so the transparent case asks for the
    // rectangle at 0, 0 with no size and not just for an empty one.
    struct Case
    {
        const char* name;
        std::function<void (juce::Graphics&)> draw;
        juce::Rectangle<int> expected;
    };

    const std::vector<Case> cases {
        { "transparent", [] (juce::Graphics&) {}, {} },
        { "all opaque", [] (juce::Graphics& g) { g.fillAll (juce::Colours::red); }, { 0, 0, 40, 30 } },
        { "a nearly opaque frame", [] (juce::Graphics& g) {
              // An alpha of 254 does not count as opaque, so only the blue rectangle inside the
              // frame qualifies.
              g.fillAll (juce::Colours::red.withAlpha ((juce::uint8) 254));
              g.setColour (juce::Colours::blue);
              g.fillRect (5, 4, 20, 10);
          }, { 5, 4, 20, 10 } },
        { "a cross: the wider bar wins", [] (juce::Graphics& g) {
              // The area decides: the upright bar has 6 x 30 = 180 pixels and the level one 40 x 5
              // = 200. Their union is no rectangle, so the crossing gains neither of them
              // anything.
              g.setColour (juce::Colours::green);
              g.fillRect (10, 0, 6, 30);
              g.fillRect (0, 12, 40, 5);
          }, { 0, 12, 40, 5 } },
    };

    for (const auto& c : cases)
    {
        juce::Image image (juce::Image::ARGB, 40, 30, true);
        {
            juce::Graphics g (image);
            c.draw (g);
        }
        EXPECT_EQ (RavekAudioProcessorEditor::largestOpaqueRectangle (image), c.expected) << c.name;
    }

    // An image without an alpha channel counts as opaque even where nothing was drawn on it.
    EXPECT_EQ (RavekAudioProcessorEditor::largestOpaqueRectangle (juce::Image (juce::Image::RGB, 7, 3, true)),
               juce::Rectangle<int> (0, 0, 7, 3)) << "no alpha channel: all of it";
}

TEST_F (EditorFrames, BackdropLooksAsDrawnOverTheWindowColour)
{
    // The editor fills only around its opaque backdrop and draws it without blending; the result
    // must be the window colour with the backdrop's layers drawn over it.
    for (const float scale : { 1.0f, 2.0f, 1.3f })
    {
        const auto content = editor->computeLayout().content;
        const int w = juce::roundToInt (1000 * scale), h = juce::roundToInt (640 * scale);
        // Rounding up keeps the last partial row and column: a height of 596 at scale 1.3 is 774.8
        // pixels, which needs 775.
        juce::Image layers (juce::Image::ARGB, (int) std::ceil ((float) content.getWidth() * scale),
                            (int) std::ceil ((float) content.getHeight() * scale), true);
        {
            juce::Graphics g (layers);
            g.addTransform (juce::AffineTransform::scale (scale));
            ravek::ui::EditorBackground::drawBackdrop (g, (float) content.getWidth(), (float) content.getHeight(),
                                                       [this] (juce::Graphics& gg, juce::Rectangle<float> area) {
                                                           editor->getCurve().paintGrid (gg, area);
                                                       });
        }

        juce::Image expected (juce::Image::ARGB, w, h, true);
        {
            juce::Graphics g (expected);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.fillAll (ravek::ui::EditorBackground::windowColour);
            // The inverse scale cancels the one on g, so one pixel of layers covers one pixel of
            // expected and only the offset of the content remains.
            g.drawImageTransformed (layers, juce::AffineTransform::scale (1.0f / scale)
                                                .translated ((float) content.getX(), (float) content.getY()));
        }

        for (int pass = 0; pass < 2; ++pass) // the first paint renders the cache, the second draws from it
        {
            juce::Image drawn (juce::Image::ARGB, w, h, true);
            juce::Graphics g (drawn);
            g.addTransform (juce::AffineTransform::scale (scale));
            // Calling paint() directly leaves out the child components, so just the editor's own
            // background is compared. The image starts transparent, and any pixel the editor fails
            // to fill shows up as a difference.
            editor->paint (g);
            EXPECT_LE (largestChannelDifference (drawn, expected), 2) << "scale " << scale << " pass " << pass;
        }
    }
}

TEST_F (EditorFrames, FramesRepaintedWhereThePlateMovedEqualWholeFrames)
{
    sarex::test::setTwentyFourBells (*processor);

    juce::uint32 now = 0;
    auto& plate = editor->getPanelPlate();
    plate.clock = [&now] { return now += 1000; };
    editor->getCurve().timerCallback();
    auto& bar = editor->getControlBar();
    // The first jump to a stored position happens before the recorder and the base image exist, so
    // the loop below measures only the small steps.
    editor->storeBandPanelPosition ({ 360, 400 });
    auto& recorder = sarex::test::RepaintCounter::install (*editor);
    auto shown = wholeFrame();

    // Steps to the left, diagonally up and back down expose different strips behind the plate. Six
    // of each add up to -42, 0, then -36, -18, then 30, 12.
    for (const auto step : { juce::Point<int> (-7, 0), juce::Point<int> (-6, -3), juce::Point<int> (5, 2) })
        for (int i = 0; i < 6; ++i)
        {
            recorder.clear();
            const auto before = plate.getBoundsInParent();
            editor->storeBandPanelPosition (bar.getPosition() + step);
            // A step swallowed by the clamping at the margins would make the comparison
            // meaningless, so the plate must really have moved.
            ASSERT_NE (plate.getBoundsInParent(), before);
            ASSERT_FALSE (recorder.everything);

            // On screen JUCE repaints a moved child's old and new bounds as well.
            auto areas = recorder.areas;
            // The recorder's own areas do not stand for these two, so they are added to a copy by
            // hand. The old bounds clear the strip the plate left, and the new ones draw it in its
            // new place.
            areas.add (before);
            areas.add (plate.getBoundsInParent());

            {
                juce::Graphics g (shown);

                if (g.reduceClipRegion (areas))
                    editor->paintEntireComponent (g, false);
            }

            const auto whole = wholeFrame();
            ASSERT_LE (largestChannelDifference (shown, whole), 2)
                << "step " << step.toString() << " #" << i << ": " << sarex::test::WholeRepaintComparison::difference (shown, whole, 2).describe();
        }
}
