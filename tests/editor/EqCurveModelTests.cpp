/*
 * Checks the EQ graph's arithmetic and state without painting it. The CurveCoordinates tests call
 * free functions that turn frequency, gain and width into pixels and back. The EqCurveModel tests
 * drive a curve from the fixture: they write band parameters and dynamicGains, call timerCallback
 * by hand where a tick is needed, and look at node positions, snapshots or the number of repaints
 * asked for. Steps within a test build on the state left by earlier ones, so their order matters.
 */
#include "editor/CurveFixture.h"
#include "support/RepaintCounter.h"

#include <cmath>

using namespace ravek::ui;

struct EqCurveModel : sarex::test::CurveFixture
{
};

TEST (CurveCoordinates, ScaleFollowsWidthBetweenOneAndOneAndThreeQuarters)
{
    struct Case { float width, scale; };
    // The scale is width / 960 held between 1 and 1.75: 1200 / 960 gives 1.25, while 800 / 960 =
    // 0.83 is raised to 1.
    for (const auto& c : { Case { 0, 1 }, Case { 800, 1 }, Case { 960, 1 }, Case { 1200, 1.25f }, Case { 1680, 1.75f },
                           Case { 3000, 1.75f } })
        EXPECT_FLOAT_EQ (curve::scaleForWidth (c.width), c.scale) << c.width;
}

TEST (CurveCoordinates, AxisMapsAndTheirInverses)
{
    // The axis is logarithmic over log10 (30000 / 10) = 3.477 decades, so 1000 Hz, two decades up,
    // lands at 2 / 3.477 * 960 = 552.18.
    const double span = std::log10 (30000.0) - 1.0;
    struct Case { double hertz, width, x; };
    for (const auto& c : { Case { 10, 960, 0 }, Case { 30000, 960, 960 }, Case { 1000, 960, 2.0 / span * 960.0 },
                           Case { 100, 800, 1.0 / span * 800.0 } })
    {
        EXPECT_NEAR (curve::xForFrequency (c.hertz, c.width), c.x, 1e-9) << c.hertz;
        // The tolerance scales with the frequency because equal pixel errors are equal ratios in
        // hertz on a logarithmic axis.
        EXPECT_NEAR (curve::frequencyForX (c.x, c.width), c.hertz, 1e-6 * c.hertz) << c.x;
    }
    EXPECT_NEAR (curve::xForFrequency (1000, 960), 552.18, 0.01);

    struct GainCase { double gain, y; };
    // The top edge is +range and the bottom is -range: 9 dB at range 18 gives (18 - 9) / 36 * 400
    // = 100.
    for (const auto& c : { GainCase { 18, 0 }, GainCase { 0, 200 }, GainCase { -18, 400 }, GainCase { 9, 100 } })
    {
        EXPECT_NEAR (curve::yForGain (c.gain, 18, 0, 400), c.y, 1e-9) << c.gain;
        EXPECT_NEAR (curve::gainForY (c.y, 18, 0, 400), c.gain, 1e-9) << c.y;
    }
    // The last two arguments are top and height, not top and bottom: 50 + 400 / 2 = 250.
    EXPECT_NEAR (curve::yForGain (0, 18, 50, 400), 250, 1e-9);
}

TEST (CurveCoordinates, FrequencyLimitsAndTable)
{
    struct Case { double hertz, rate, limited; };
    // The upper limit is the lower of 30000 and 0.475 times the rate: 0.475 * 44100 = 20947.5. NaN
    // has to end at 10, which a clamp made of plain comparisons would not give.
    for (const auto& c : { Case { 5, 48000, 10 }, Case { std::nan (""), 48000, 10 }, Case { 22000, 44100, 20947.5 },
                           Case { 1000, 44100, 1000 }, Case { 30000, 96000, 30000 } })
        EXPECT_NEAR (curve::limitFrequency (c.hertz, c.rate), c.limited, 1e-9) << c.hertz;

    const auto table = curve::makeFrequencyTable (800);
    ASSERT_EQ (table.size(), 801u);
    EXPECT_NEAR (table.front(), 10.0, 1e-9);
    EXPECT_NEAR (table.back(), 30000.0, 1e-6);
    // The middle entry is the geometric mean, about 547.7 Hz, because the entries are evenly
    // spaced in pixels and not in hertz.
    EXPECT_NEAR (table[400], std::sqrt (10.0 * 30000.0), 1e-6);
    EXPECT_EQ (curve::makeFrequencyTable (960.5).size(), 962u);
    EXPECT_TRUE (curve::makeFrequencyTable (1).empty());
    EXPECT_TRUE (curve::makeFrequencyTable (0).empty());
}

TEST (CurveCoordinates, DynamicGainQuantisesToTwentiethsOfADecibel)
{
    struct Case { float in, out; };
    // Rounding is to the nearest 1/20 dB and symmetric about zero: -3.04 * 20 = -60.8 rounds to
    // -61, which is -3.05.
    for (const auto& c : { Case { -3.01f, -3.0f }, Case { -3.02f, -3.0f }, Case { -3.04f, -3.05f }, Case { 0.024f, 0.0f },
                           Case { 0.026f, 0.05f }, Case { -0.026f, -0.05f } })
        EXPECT_FLOAT_EQ (curve::quantiseDynamicGain (c.in), c.out) << c.in;
}

//==============================================================================
TEST_F (EqCurveModel, RangeAndSelectionSettersClampAndNeverReportTheSelection)
{
    curve.setDisplayRange (0.5f);
    EXPECT_EQ (curve.getDisplayRange(), 1.0f);
    curve.setDisplayRange (100.0f);
    EXPECT_EQ (curve.getDisplayRange(), 60.0f);

    // Selections are held between -1, meaning no band, and 23, the last band.
    curve.setSelectedBand (-7);
    EXPECT_EQ (curve.getSelectedBand(), -1);
    curve.setSelectedBand (30);
    EXPECT_EQ (curve.getSelectedBand(), 23);
    EXPECT_TRUE (selections.isEmpty());

    curve.setSampleRate (0.0);
    EXPECT_EQ (curve.getSampleRate(), 48000.0);
    curve.setSampleRate (96000.0);
    EXPECT_EQ (curve.getSampleRate(), 96000.0);
}

TEST_F (EqCurveModel, NodesSitOnTheClampedFrequencyAndStayInsideTheEdges)
{
    curve.setSampleRate (44100.0);
    addBand (0, 22000.0f);
    addBand (1, 10.0f);
    addBand (2, 1000.0f, 18.0f);

    EXPECT_NEAR (curve.getNodePosition (0).x, curve::xForFrequency (20947.5, 960), 1e-3);
    // 10 Hz maps to x = 0, but the node is held 8.5 pixels inside the edge, and 10.5 once
    // selected.
    EXPECT_FLOAT_EQ (curve.getNodePosition (1).x, 8.5f);
    EXPECT_FLOAT_EQ (curve.getNodePosition (2).y, 8.5f);

    curve.setSelectedBand (1);
    EXPECT_FLOAT_EQ (curve.getNodePosition (1).x, 10.5f);
    curve.setSelectedBand (2);
    EXPECT_FLOAT_EQ (curve.getNodePosition (2).y, 10.5f);

    // A dynamic band's node rides on its live gain; its band point stays on the set gain.
    set (2, "gain", 0.0f);
    set (2, "dyn", 1.0f);
    dynamicGains[2] = -9.0f;
    // At range 18, -9 dB sits at (18 + 9) / 36 * 400 = 300, and the set gain of 0 at 200.
    EXPECT_FLOAT_EQ (curve.getLivePoint (2).y, 300.0f);
    EXPECT_FLOAT_EQ (curve.getBandPoint (2).y, 200.0f);
}

TEST_F (EqCurveModel, SampleRateZeroFallsBackToFortyEightKilohertz)
{
    EqCurve other (processor->apvts, refs, processor->undoGuard, 0.0);
    EXPECT_EQ (other.getSampleRate(), 48000.0);
}

TEST_F (EqCurveModel, RefreshRepaintsOnlyOnAChange)
{
    addBand (3, 500.0f);
    set (3, "dyn", 1.0f);
    dynamicGains[3] = -3.0f;

    auto& repaints = sarex::test::RepaintCounter::install (curve);
    // The first tick takes in the band added above, so the steps below start from a state the
    // curve already knows.
    curve.timerCallback();
    EXPECT_EQ (repaints.count, 1);

    struct Step
    {
        const char* what;
        std::function<void()> change;
        bool repaints;
    };

    // Each step starts from the previous one's state. -3.01 and -3.02 still round to -3.0, so
    // nothing changes until -3.04 rounds to -3.05.
    const Step steps[] = {
        { "nothing", [] {}, false },
        { "dynamic gain -3.01", [&] { dynamicGains[3] = -3.01f; }, false },
        { "dynamic gain -3.02", [&] { dynamicGains[3] = -3.02f; }, false },
        { "dynamic gain -3.04", [&] { dynamicGains[3] = -3.04f; }, true },
        { "bypass on", [&] { sarex::test::setPlain (*processor, "bypass", 1.0f); }, true },
        { "bypass stays on", [] {}, false },
        { "selection set from outside", [&] { curve.setSelectedBand (3); }, true },
        { "gain", [&] { set (3, "gain", 2.0f); }, true },
        { "slope of a bell", [&] { set (3, "slope", 2.0f); }, true },
        { "output gain is not drawn", [&] { sarex::test::setPlain (*processor, "output", 3.0f); }, false },
    };

    for (const auto& step : steps)
    {
        step.change();
        // Cleared after the change, so a repaint the change itself asks for, as setSelectedBand
        // can, is left out and the count is the tick's alone.
        repaints.count = 0;
        curve.timerCallback();
        EXPECT_EQ (repaints.count, step.repaints ? 1 : 0) << step.what;
    }

    // The setters repaint at once, and only on a change.
    struct Setter { const char* what; std::function<void()> call; int repaints; };
    // No tick runs here, so the setters must ask for the repaint themselves. Band 3 is still
    // selected from the steps above, which is why selecting it again counts zero.
    const Setter setters[] = {
        { "range 12", [&] { curve.setDisplayRange (12.0f); }, 1 },
        { "range 12 again", [&] { curve.setDisplayRange (12.0f); }, 0 },
        { "opacity 0.5", [&] { curve.setCurveOpacity (0.5f); }, 1 },
        { "opacity 0.5 again", [&] { curve.setCurveOpacity (0.5f); }, 0 },
        { "rate 96000", [&] { curve.setSampleRate (96000.0); }, 1 },
        { "rate 0", [&] { curve.setSampleRate (0.0); }, 0 },
        { "selection 3 again", [&] { curve.setSelectedBand (3); }, 0 },
    };

    for (const auto& setter : setters)
    {
        repaints.count = 0;
        setter.call();
        EXPECT_EQ (repaints.count, setter.repaints) << setter.what;
    }
}

TEST_F (EqCurveModel, SnapshotReadsMissingAndOutOfRangeValuesSafely)
{
    addBand (4, 1000.0f, 0.0f, 5);
    set (4, "channel", 4.0f);
    set (4, "dyn", 1.0f);
    dynamicGains[4] = 1.234f;

    const auto s = curve.getBandSnapshot (4);
    EXPECT_TRUE (s.active);
    EXPECT_EQ (s.type, 5);
    EXPECT_EQ (s.placement, 4);
    // The snapshot holds the rounded live gain: 1.234 * 20 = 24.68 rounds to 25, which is 1.25.
    EXPECT_FLOAT_EQ (s.dynamicGain, 1.25f);

    // An empty callback must read as no dynamic gain instead of being called.
    curve.getDynamicGain = nullptr;
    EXPECT_EQ (curve.getBandSnapshot (4).dynamicGain, 0.0f);
    EXPECT_EQ (curve.getBandSnapshot (99).frequency, curve.getBandSnapshot (23).frequency);
}
