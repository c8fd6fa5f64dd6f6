// The editor's frames while the analyser runs: a frame painted only where a tick invalidated equals
// the whole frame painted anew, and the editor's own backdrop looks as drawn over the window colour.
#include "editor/RavekAudioProcessorEditor.h"
#include "processor/ParameterLayout.h"
#include "support/ProcessorFixture.h"
#include "support/ImageDifference.h"
#include "support/RepaintCounter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using sarex::test::largestChannelDifference;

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
        editor->getAnalyzer().stopTimer();
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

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
    juce::Random random { 11 };
};
} // namespace

TEST_F (EditorFrames, FramesRepaintedWhereTheAnalyserMovedEqualWholeFrames)
{
    auto& recorder = sarex::test::RepaintCounter::install (*editor);
    auto shown = wholeFrame();
    int partialFrames = 0; // frames painted only where something was invalidated

    for (int frame = 0; frame < 30; ++frame)
    {
        feed (frame < 20 ? 0.02f + 0.3f * random.nextFloat() : 0.0f);
        recorder.clear();
        editor->getAnalyzer().timerCallback();
        partialFrames += ! recorder.everything && ! recorder.areas.isEmpty() ? 1 : 0;

        {
            juce::Graphics g (shown);

            if (recorder.everything || g.reduceClipRegion (recorder.areas))
                editor->paintEntireComponent (g, false);
        }

        ASSERT_LE (largestChannelDifference (shown, wholeFrame()), 2) << "frame " << frame;
    }
    EXPECT_GT (partialFrames, 0) << "every frame was a whole repaint: nothing was compared";
}

TEST_F (EditorFrames, BackdropLooksAsDrawnOverTheWindowColour)
{
    // The editor fills only around its opaque backdrop and draws it without blending; the result
    // must be the window colour with the backdrop's layers drawn over it.
    for (const float scale : { 1.0f, 2.0f, 1.3f })
    {
        const auto content = editor->computeLayout().content;
        const int w = juce::roundToInt (1000 * scale), h = juce::roundToInt (640 * scale);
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
            g.drawImageTransformed (layers, juce::AffineTransform::scale (1.0f / scale)
                                                .translated ((float) content.getX(), (float) content.getY()));
        }

        for (int pass = 0; pass < 2; ++pass) // the first paint renders the cache, the second draws from it
        {
            juce::Image drawn (juce::Image::ARGB, w, h, true);
            juce::Graphics g (drawn);
            g.addTransform (juce::AffineTransform::scale (scale));
            editor->paint (g);
            EXPECT_LE (largestChannelDifference (drawn, expected), 2) << "scale " << scale << " pass " << pass;
        }
    }
}
