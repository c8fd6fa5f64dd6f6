// The analyser repaints only where its traces move. A frame painted over the last one within the
// areas a tick invalidates must equal the whole frame painted anew, over a backdrop as in the editor.
#include "editor/AnalyzerTestSupport.h"
#include "support/ImageDifference.h"
#include "support/RepaintCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace analyzertest;

namespace
{
using sarex::test::largestChannelDifference;

constexpr int width = 900;
constexpr int height = 420;

/** An opaque backdrop with detail in both directions, standing in for the editor's. */
juce::Image makeBackdrop()
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0b0d11), 0.0f, 0.0f, juce::Colour (0xff22303c),
                                             (float) width, (float) height, false));
    g.fillAll();
    g.setColour (juce::Colour (0x40a0b0c0));

    for (int x = 0; x < width; x += 37)
        g.fillRect (x, 0, 1, height);

    return image;
}

class SpectrumAnalyzerRepaint : public SpectrumAnalyzerTest
{
protected:
    void SetUp() override
    {
        // The base class creates the analyser, so it must run first. Installing the recorder after
        // setBounds keeps the resize out of its record.
        SpectrumAnalyzerTest::SetUp();
        analyzer->setBounds (0, 0, width, height);
        recorder = &sarex::test::RepaintCounter::install (*analyzer);
    }

    /** Paints the backdrop and the traces into image, within clip when one is given. */
    void paintOver (juce::Image& image, const juce::RectangleList<int>* clip) const
    {
        juce::Graphics g (image);

        // reduceClipRegion returns false when no pixel is left to paint, as after a tick that
        // invalidated nothing; the image then stays as it was.
        if (clip != nullptr && ! g.reduceClipRegion (*clip))
            return;

        // The analyser is not opaque, so the backdrop must wipe the old traces inside the clip
        // before new ones are drawn, or antialiased edges would build up from frame to frame.
        g.drawImageAt (backdrop, 0, 0);
        analyzer->paint (g);
    }

    juce::Image wholeFrame() const
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        paintOver (image, nullptr);
        return image;
    }

    sarex::test::RepaintCounter* recorder = nullptr;
    juce::Image backdrop = makeBackdrop();
    juce::Random random { 7 };
};
} // namespace

TEST_F (SpectrumAnalyzerRepaint, FramesRepaintedWhereTracesMoveEqualWholeFrames)
{
    struct Case
    {
        bool showPre, showBoth;
        int tilt, range;
    };

    // The first case is the default view. One analyser serves all three cases, so each later one
    // starts from whatever traces the previous one left.
    for (const auto& c : { Case { false, false, 2, 1 }, Case { true, true, 0, 0 }, Case { false, true, 3, 2 } })
    {
        analyzer->setShowPre (c.showPre);
        analyzer->setShowBoth (c.showBoth);
        analyzer->setTiltIndex (c.tilt);
        analyzer->setRangeIndex (c.range);
        auto shown = wholeFrame();
        int partialFrames = 0; // frames painted only where something was invalidated

        for (int frame = 0; frame < 40; ++frame)
        {
            // Loud, quiet, then silence so that the traces rise, fall and settle.
            const float amplitude = frame < 15 ? 0.05f + 0.5f * random.nextFloat() : (frame < 25 ? 0.002f : 0.0f);
            // A push is 768 samples and the window 8192, so noise leaves it gradually: the 15
            // silent frames bring 11520 zeros, and the window is fully silent from the eleventh.
            feedNoise (random, amplitude);
            recorder->clear();
            tick();

            if (recorder->everything)
                shown = wholeFrame();
            else
                paintOver (shown, &recorder->areas);
            // A whole repaint passes the comparison trivially, so the patched frames are counted
            // to prove that partial painting was exercised.
            partialFrames += ! recorder->everything && ! recorder->areas.isEmpty() ? 1 : 0;

            EXPECT_LE (largestChannelDifference (shown, wholeFrame()), 2)
                << "frame " << frame << " pre " << c.showPre << " both " << c.showBoth;
        }

        EXPECT_GT (partialFrames, 0) << "every frame was a whole repaint, pre " << c.showPre << " both " << c.showBoth;
    }
}

TEST_F (SpectrumAnalyzerRepaint, ATraceMovingAroundOneFrequencyRepaintsOnlyThere)
{
    const int n = analyzer->getFftSize();
    const auto tone = [n] (float amplitude)
    {
        std::vector<float> x ((size_t) n);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / 48000.0);
        return x;
    };

    push (*output, tone (0.5f));
    push (*input, tone (0.5f));
    settle();

    push (*output, tone (0.05f));
    push (*input, tone (0.05f));
    recorder->clear();
    tick();

    ASSERT_FALSE (recorder->everything);
    ASSERT_FALSE (recorder->areas.isEmpty());

    // Besides the last column over the same rows, which keeps a clip reaching the right edge.
    auto areas = recorder->areas;
    const juce::Rectangle<int> lastColumn (width - 1, 0, 1, height);
    areas.subtract (lastColumn);
    const auto bounds = areas.getBounds();
    const auto xOf = [this] (double hertz) { return analyzer->getPointPositions()[(size_t) pointOf (hertz)]; };
    EXPECT_GT ((float) bounds.getX(), xOf (100.0));
    EXPECT_LT ((float) bounds.getRight(), xOf (10000.0));
    auto column = recorder->areas;
    column.clipTo (lastColumn);
    EXPECT_EQ (column.getBounds(), lastColumn.withY (bounds.getY()).withHeight (bounds.getHeight()));
}

TEST_F (SpectrumAnalyzerRepaint, SilenceKeepsFollowingTheTiltAndTheRate)
{
    // Silent windows skip the transform; a new tilt or rate must still give new bin levels.
    for (int i = 0; i < 3; ++i)
    {
        push (*output, std::vector<float> (768, 0.0f));
        tick();
    }

    const int k = 100;
    const auto levelAt = [this, k] { return post().binLevels[(size_t) k]; };
    // Bin 100 is at 585.9 Hz, 0.771 octaves below the 1 kHz pivot: 4.5 dB per octave puts it 3.47
    // dB under the bin floor. At 96 kHz it moves to 1171.9 Hz and the offset turns positive.
    const double hertz = k * 48000.0 / analyzer->getFftSize();
    EXPECT_FLOAT_EQ (levelAt(), SpectrumAnalyzer::binFloorDb + (float) (std::log2 (hertz / 1000.0) * 4.5));

    analyzer->setTiltIndex (3);
    push (*output, std::vector<float> (768, 0.0f));
    tick();
    EXPECT_FLOAT_EQ (levelAt(), SpectrumAnalyzer::binFloorDb + (float) (std::log2 (hertz / 1000.0) * 6.0));

    analyzer->sampleRate = 96000.0;
    push (*output, std::vector<float> (768, 0.0f));
    tick();
    EXPECT_FLOAT_EQ (levelAt(), SpectrumAnalyzer::binFloorDb + (float) (std::log2 (2.0 * hertz / 1000.0) * 6.0));
}

TEST_F (SpectrumAnalyzerRepaint, ACoveredAreaIsNotRepaintedAndTheRestStillMatches)
{
    // Something opaque above covers part of the traces: what shows around it must still be current.
    const juce::Rectangle<int> covered { 60, 260, 320, 160 };
    analyzer->getCoveredArea = [covered] { return covered; };
    // Pixels under the cover go stale in shown, so both pictures are blacked out there before
    // comparing. A copied juce::Image shares its pixels, so this paints into shown itself too.
    const auto withCover = [covered] (juce::Image image)
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);
        g.fillRect (covered);
        return image;
    };

    auto shown = wholeFrame();
    int framesBesideTheCover = 0;

    for (int frame = 0; frame < 30; ++frame)
    {
        // The 10 silent frames bring 7680 zeros, fewer than the window's 8192, so some noise stays
        // in it to the end.
        feedNoise (random, frame < 20 ? 0.02f + 0.5f * random.nextFloat() : 0.0f);
        recorder->clear();
        tick();
        ASSERT_FALSE (recorder->everything);
        EXPECT_FALSE (recorder->areas.intersects (covered)) << "frame " << frame;
        // Growing the rectangle by 4 pixels catches areas that stop right at its edge, where the
        // cover was cut out of a moving trace.
        framesBesideTheCover += recorder->areas.intersects (covered.expanded (4)) ? 1 : 0;
        paintOver (shown, &recorder->areas);
        EXPECT_LE (largestChannelDifference (withCover (shown), withCover (wholeFrame())), 2) << "frame " << frame;
    }

    EXPECT_GT (framesBesideTheCover, 0) << "the traces never moved near the covered area";
}
