// Offscreen renders of the analyser, probed at the pixels its traces must cover.
#include "editor/AnalyzerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace analyzertest;

namespace
{
constexpr int width = 600;
constexpr int height = 300;
/** A column well inside the flat part of the traces (about 550 Hz). */
constexpr int probeX = 300;

float alphaAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getFloatAlpha();
}

/** The highest alpha of a column's rows y - 1 .. y + 1 (a thin line's coverage splits across rows). */
float lineAlphaNear (const juce::Image& image, int x, float y)
{
    const int row = (int) std::floor (y);
    return std::max ({ alphaAt (image, x, row - 1), alphaAt (image, x, row), alphaAt (image, x, row + 1) });
}

bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

/** The fill's alpha at row y: the gradient runs from 0.06 at the bottom edge through 0.14 at 40 %
    of the way to 2 px below the top. */
float fillAlphaAt (int y)
{
    const float t = ((float) height - ((float) y + 0.5f)) / ((float) height - 2.0f);
    return 0.06f + (0.14f - 0.06f) * t / 0.4f;
}

class SpectrumAnalyzerPaintTest : public SpectrumAnalyzerTest
{
protected:
    void SetUp() override
    {
        SpectrumAnalyzerTest::SetUp();
        analyzer->setBounds (0, 0, width, height);
        analyzer->setTiltIndex (0);
    }

    /** Gives a source a flat spectrum at levelDb and lets its trace settle there. */
    void showFlat (AnalyzerFifo& fifo, double levelDb)
    {
        const int n = analyzer->getFftSize();
        push (fifo, impulse (n, impulseAmplitudeFor (n, levelDb)));
    }

    juce::Image render() const
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        analyzer->paint (g);
        return image;
    }

    float yOf (float levelDb) const
    {
        return SpectrumAnalyzer::levelToY (levelDb, analyzer->getFloorDb(), analyzer->getTopDb(), (float) height);
    }
};
} // namespace

TEST (SpectrumAnalyzerMapping, LevelsMapFromTheBottomEdgeToTwoPixelsBelowTheTop)
{
    struct Case { float level, expectedY; };
    const Case cases[] = { { -84.0f, 300.0f }, { 6.0f, 2.0f }, { -39.0f, 151.0f }, { -200.0f, 300.0f }, { 40.0f, 2.0f } };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (SpectrumAnalyzer::levelToY (c.level, -84.0f, 6.0f, 300.0f), c.expectedY) << c.level;
}

TEST (SpectrumAnalyzerMapping, FrequenciesRoundToTheNearestPoint)
{
    struct Case { double hz; int point; };
    const Case cases[] = { { 10.0, 0 }, { 5.0, 0 }, { 20.0, 24 }, { 1000.0, 159 }, { 1001.95, 160 },
                           { 23994.0, 269 }, { 30000.0, 277 }, { 96000.0, 278 }, { 0.0, 0 } };

    for (const auto& c : cases)
        EXPECT_EQ (SpectrumAnalyzer::pointForFrequency (c.hz), c.point) << c.hz;
}

TEST_F (SpectrumAnalyzerPaintTest, PostTraceFillsBelowItsLineAndLeavesTheSpaceAbove)
{
    showFlat (*output, -20.0);
    settle();
    ASSERT_FLOAT_EQ (post().levels[180], post().targets[180]);

    const auto image = render();
    const float lineY = yOf (post().levels[180]); // 88.1 px

    EXPECT_GT (lineAlphaNear (image, probeX, lineY), 0.5f);            // line 0.52 over glow and fill
    EXPECT_EQ (alphaAt (image, probeX, (int) lineY - 6), 0.0f);         // nothing above the trace
    EXPECT_EQ (alphaAt (image, probeX, 10), 0.0f);

    for (int y : { 150, 200, 250, 290 })
        EXPECT_NEAR (alphaAt (image, probeX, y), fillAlphaAt (y), 2.5f / 255.0f) << "row " << y;

    const auto fill = image.getPixelAt (probeX, 200);
    EXPECT_GT (fill.getBlue(), fill.getRed()); // the trace blues
}

TEST_F (SpectrumAnalyzerPaintTest, PreTraceIsDrawnAtThreeQuartersOpacityInItsOwnBlue)
{
    showFlat (*output, -20.0);
    showFlat (*input, -20.0);
    settle();
    const auto postImage = render();

    analyzer->setShowPre (true);
    const auto preImage = render();

    for (int y : { 150, 200, 250 })
        EXPECT_NEAR (alphaAt (preImage, probeX, y), 0.75f * alphaAt (postImage, probeX, y), 2.5f / 255.0f) << "row " << y;

    // 0xffaec6da for the post line, 0xff7fa8c8 for the pre line: the pre line is less red.
    const int row = (int) yOf (post().levels[180]);
    const auto postLine = postImage.getPixelAt (probeX, row);
    const auto preLine = preImage.getPixelAt (probeX, row);
    EXPECT_GT ((float) postLine.getRed() / postLine.getBlue(), (float) preLine.getRed() / preLine.getBlue() + 0.05f);
}

TEST_F (SpectrumAnalyzerPaintTest, ShowBothAddsTheOtherSourceAsAThinLine)
{
    showFlat (*output, -20.0);
    showFlat (*input, -50.0);
    settle();

    const float preY = yOf (pre().levels[180]); // inside the post trace's fill
    const auto single = render();
    analyzer->setShowBoth (true);
    const auto both = render();

    const float added = lineAlphaNear (both, probeX, preY) - lineAlphaNear (single, probeX, preY);
    EXPECT_GT (added, 0.15f); // 0.34 at full coverage, split over two rows at most
    EXPECT_LT (added, 0.34f);

    // Away from the thin line the two renders agree.
    EXPECT_EQ (both.getPixelAt (probeX, 250), single.getPixelAt (probeX, 250));
}

TEST_F (SpectrumAnalyzerPaintTest, PeakLineStaysAboveAFallingTrace)
{
    analyzer->setSpeedIndex (2);
    showFlat (*output, -20.0);
    settle();
    tick (5 + 10); // stale from the 25th idle tick, then ten ticks of falling

    const float peak = post().peaks[180];
    const float level = post().levels[180];
    EXPECT_NEAR (peak, -20.0f - 10 * 0.3f, 0.01f);
    ASSERT_LT (level, peak - 40.0f);

    const auto image = render();
    const float peakY = yOf (peak);
    const float levelY = yOf (level);

    EXPECT_GT (lineAlphaNear (image, probeX, peakY), 0.1f); // 1 px at 0.22
    EXPECT_LT (lineAlphaNear (image, probeX, peakY), 0.23f);
    EXPECT_EQ (alphaAt (image, probeX, (int) peakY - 5), 0.0f);
    EXPECT_EQ (alphaAt (image, probeX, (int) ((peakY + levelY) / 2.0f)), 0.0f); // no fill above the trace
}

TEST_F (SpectrumAnalyzerPaintTest, DrawsNothingWithoutRoomOpacityOrPositions)
{
    showFlat (*output, -20.0);
    settle();
    ASSERT_FALSE (isBlank (render()));

    struct Case { const char* what; juce::Rectangle<int> bounds; float opacity; };
    const Case cases[] = { { "width 1", { 0, 0, 1, height }, 1.0f },
                           { "height 0", { 0, 0, width, 0 }, 1.0f },
                           { "opacity 0", { 0, 0, width, height }, 0.0f } };

    for (const auto& c : cases)
    {
        analyzer->setBounds (c.bounds);
        analyzer->setOpacity (c.opacity);
        EXPECT_TRUE (isBlank (render())) << c.what;
    }

    // An analyser that was never laid out has no point positions yet.
    make();
    showFlat (*output, -20.0);
    settle();
    EXPECT_TRUE (analyzer->getPointPositions().empty());
    EXPECT_TRUE (isBlank (render()));
}
