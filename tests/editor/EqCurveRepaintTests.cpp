// After a band changes, the graph asks to repaint only part of itself: painting just that area over
// the previous frame must give the frame a whole paint of the new state gives.
#include "editor/CurveFixture.h"
#include "support/ImageDifference.h"

#include <functional>

using namespace ravek::ui;

namespace
{
struct EqCurveRepaint : sarex::test::CurveFixture
{
    float scale = 1.0f;

    /** Twelve bands of every shape spread over the axis, the Bell 6 selected, the shelves 1 and 2 dynamic. */
    void addScene()
    {
        for (int b = 0; b < 12; ++b)
        {
            addBand (b, 30.0f * std::pow (15000.0f / 30.0f, (float) b / 11.0f), b % 2 == 0 ? 6.0f : -4.0f, b % 6, 1.2f);
            set (b, "slope", (float) (b % 5));
            set (b, "channel", 0.0f);
            set (b, "dyn", 0.0f);
        }

        set (2, "gain", 12.0f); // the total runs far above the bands it lifts
        set (1, "dyn", 1.0f);
        set (2, "dyn", 1.0f);
        dynamicGains[1] = -2.0f;
        dynamicGains[2] = -1.0f;
        curve.setSelectedBand (6);
    }

    /** The graph is transparent: the window composes it over the editor's opaque background, and
        so do these frames (a difference in a faint pixel is then what the screen shows). */
    static constexpr juce::uint32 background = 0xff14161c;

    juce::Image blank() const
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) curve.getWidth() * scale),
                           juce::roundToInt ((float) curve.getHeight() * scale), false, juce::SoftwareImageType());
        image.clear (image.getBounds(), juce::Colour (background));
        return image;
    }

    juce::Image paintWhole()
    {
        auto image = blank();
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        curve.paint (g);
        return image;
    }

    /** The previous frame with an area painted again, as the window composes it. */
    juce::Image paintOver (const juce::Image& previous, const juce::RectangleList<int>& area)
    {
        auto image = previous.createCopy();

        for (const auto& r : area)
            image.clear ((r.toFloat() * scale).getSmallestIntegerContainer(), juce::Colour (background));

        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (area);
        curve.paint (g);
        return image;
    }
};

int64_t pixelsOf (const juce::RectangleList<int>& area)
{
    int64_t pixels = 0;

    for (const auto& r : area)
        pixels += (int64_t) r.getWidth() * r.getHeight();

    return pixels;
}
} // namespace

TEST_F (EqCurveRepaint, PartialRepaintGivesTheWholePaintOfTheNewState)
{
    struct Case
    {
        const char* name;
        std::function<void (EqCurveRepaint&)> change;
        bool partial; // the change is bounded to part of the graph
    };

    const Case cases[] = {
        { "a Bell's gain", [] (EqCurveRepaint& t) { t.set (0, "gain", 7.5f); }, true },
        { "the selected Bell's gain", [] (EqCurveRepaint& t) { t.set (6, "gain", -6.5f); }, true },
        { "the selected band's frequency", [] (EqCurveRepaint& t) { t.set (6, "freq", 950.0f); }, true },
        { "a High Pass frequency", [] (EqCurveRepaint& t) { t.set (4, "freq", 600.0f); }, true },
        { "a Low Shelf gain", [] (EqCurveRepaint& t) { t.set (1, "dyn", 0.0f), t.set (1, "gain", 3.0f); }, true },
        { "a High Shelf Q", [] (EqCurveRepaint& t) { t.set (8, "q", 2.5f); }, true },
        { "a Notch's frequency, under a shelf", [] (EqCurveRepaint& t) { t.set (3, "freq", 190.0f); }, true },
        { "a dynamic band's live gain", [] (EqCurveRepaint& t) { t.dynamicGains[2] = -1.55f; }, true },
        { "a dynamic band's live gain to nothing", [] (EqCurveRepaint& t) { t.dynamicGains[1] = 0.0f; }, true },
        { "a band switched off", [] (EqCurveRepaint& t) { t.set (7, "on", 0.0f); }, true },
        { "a band at the left edge", [] (EqCurveRepaint& t) { t.set (0, "freq", 10.0f), t.set (0, "gain", 9.0f); }, true },
        { "a band at the right edge", [] (EqCurveRepaint& t) { t.set (11, "freq", 22000.0f); }, true },
        { "a placement", [] (EqCurveRepaint& t) { t.set (9, "channel", 3.0f); }, true },
        { "a band turned on", [] (EqCurveRepaint& t) { t.addBand (14, 3000.0f, 4.0f); }, false },
        { "every band's gain",
          [] (EqCurveRepaint& t) {
              for (int b = 0; b < 12; ++b)
                  t.set (b, "gain", -2.0f);
          },
          false },
        { "the selection", [] (EqCurveRepaint& t) { t.curve.setSelectedBand (9); }, false },
        { "bypass", [] (EqCurveRepaint& t) { sarex::test::setPlain (*t.processor, "bypass", 1.0f); }, false },
        { "proportional Q", [] (EqCurveRepaint& t) { sarex::test::setPlain (*t.processor, "propQ", 1.0f); }, false },
    };

    int largest = 0;

    for (const float s : { 1.0f, 2.0f })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " at scale " + juce::String (s));
            SetUp();
            scale = s;
            addScene();
            set (7, "on", 1.0f);
            sarex::test::setPlain (*processor, "bypass", 0.0f);
            sarex::test::setPlain (*processor, "propQ", 0.0f);
            curve.timerCallback();
            curve.timerCallback(); // an idle tick: after many bands changed the graph traces them then
            const auto before = paintWhole();

            c.change (*this);
            curve.timerCallback();
            const auto area = curve.getRequestedArea(); // a paint clears it
            ASSERT_FALSE (area.isEmpty());

            const int64_t whole = (int64_t) curve.getWidth() * curve.getHeight();
            if (c.partial)
                EXPECT_LT (pixelsOf (area), whole / 2) << "the area proves nothing when it is the whole graph";
            else
                EXPECT_EQ (pixelsOf (area), whole);

            const auto repainted = paintOver (before, area);
            const int difference = sarex::test::largestChannelDifference (repainted, paintWhole());
            EXPECT_LE (difference, 2);
            largest = std::max (largest, difference);

            curve.timerCallback();
            EXPECT_TRUE (curve.getRequestedArea().isEmpty()) << "an unchanged state repaints nothing";
        }

    RecordProperty ("largestChannelDifference", largest);
}

TEST_F (EqCurveRepaint, TheTotalIsRepaintedWhereItRunsFarFromTheMovedBand)
{
    // A shelf lifts the total 12 dB above a Bell: moving the Bell sideways (its fill keeps its
    // alpha) changes the total's pixels well away from the Bell's own.
    addBand (0, 100.0f, 12.0f, 2);
    addBand (1, 2000.0f, 3.0f, 0, 2.0f);
    curve.timerCallback();
    curve.timerCallback();
    const auto before = paintWhole();

    set (1, "freq", 2150.0f);
    curve.timerCallback();
    const auto area = curve.getRequestedArea();
    EXPECT_LT (pixelsOf (area), (int64_t) curve.getWidth() * curve.getHeight() / 4);

    const auto repainted = paintOver (before, area);
    EXPECT_LE (sarex::test::largestChannelDifference (repainted, paintWhole()), 2);
}

TEST_F (EqCurveRepaint, SuccessiveMovesBeforeOnePaintAreCovered)
{
    // Two ticks before the window paints: their areas together cover both moves.
    addScene();
    curve.timerCallback();
    curve.timerCallback();
    const auto before = paintWhole();
    juce::RectangleList<int> both;

    for (const float gain : { 8.0f, 2.0f })
    {
        set (3, "gain", gain);
        curve.timerCallback();
        both.add (curve.getRequestedArea());
    }

    EXPECT_LE (sarex::test::largestChannelDifference (paintOver (before, both), paintWhole()), 2);
}

TEST_F (EqCurveRepaint, PaintThroughAClipDrawsWhatAWholePaintDrawsThere)
{
    addScene();
    const auto whole = paintWhole();

    // JUCE clamps the edges beyond a clip's right side into its last column: the clips reach the
    // right edge, as the graph's requests do.
    for (const auto rect : { juce::Rectangle<int> (0, 0, 40, 400), juce::Rectangle<int> (300, 150, 60, 30),
                             juce::Rectangle<int> (900, 0, 60, 400), juce::Rectangle<int> (0, 195, 960, 10) })
    {
        juce::RectangleList<int> clip (rect);
        clip.addWithoutMerging ({ 959, rect.getY(), 1, 1 });
        auto image = blank();
        {
            juce::Graphics g (image);
            g.reduceClipRegion (clip);
            curve.paint (g);
        }

        juce::Image expected = blank();
        {
            juce::Graphics g (expected);
            g.reduceClipRegion (clip);
            g.drawImageAt (whole, 0, 0);
        }

        EXPECT_LE (sarex::test::largestChannelDifference (image, expected), 2) << rect.toString();
    }
}

TEST_F (EqCurveRepaint, ALiveGainThatMovesBetweenTheRefreshAndThePaintLeavesNothingStale)
{
    // The paint draws the live dynamic gain, which the audio moves after the refresh traced it, and
    // may move back before the next refresh: the frame still ends as a whole paint of the state.
    addScene();
    curve.timerCallback();
    curve.timerCallback();
    auto shown = paintWhole();

    for (const auto& [traced, painted] : { std::pair { -1.6f, -3.5f }, std::pair { -1.6f, -1.6f }, std::pair { -0.4f, 0.0f } })
    {
        dynamicGains[2] = traced;
        curve.timerCallback();
        dynamicGains[2] = painted;
        shown = paintOver (shown, curve.getRequestedArea());
    }

    dynamicGains[2] = -0.4f;
    curve.timerCallback();
    shown = paintOver (shown, curve.getRequestedArea());
    EXPECT_LE (sarex::test::largestChannelDifference (shown, paintWhole()), 2);
}
