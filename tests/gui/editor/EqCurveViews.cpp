// Hand-run views of the response graph for looking at, not checks:
//   tools/with-xvfb.sh build/tests/sarex_gui_tests --gtest_also_run_disabled_tests --gtest_filter='EqCurveViews.*'
// writes PNGs into $SAREX_VIEW_DIR (default: the temporary folder).
#include "editor/CurveFixture.h"

#include "kit/GlassColours.h"

using namespace ravek::ui;

namespace
{
// Draws the curve into an image without a window or mouse, using the bands set up by each view.
// These views check nothing; they leave pictures to compare by eye.
struct EqCurveViews : sarex::test::CurveFixture
{
    void save (const juce::String& name)
    {
        juce::Image image (juce::Image::ARGB, curve.getWidth(), curve.getHeight(), true);
        {
            // The inner scope ends the Graphics object, and with it any pending drawing, before
            // the image is encoded.
            juce::Graphics g (image);
            g.fillAll (varlo4::glass::Colours::ink);
            // The grid is painted by its own call, before the curve, so that the curve ends up on
            // top of it.
            curve.paintGrid (g, curve.getLocalBounds().toFloat());
            curve.paint (g);
        }
        const auto folder = juce::SystemStats::getEnvironmentVariable ("SAREX_VIEW_DIR",
                                                                       juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName());
        const auto file = juce::File (folder).getChildFile (name + ".png");
        // A JUCE file stream opens an existing file at its end. Without the deletion, a second run
        // would append the new picture to the old one.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
};
} // namespace

TEST_F (EqCurveViews, DISABLED_DynamicBandMoving)
{
    curve.setBounds (0, 0, 1200, 676);
    addBand (0, 80.0f, 3.0f, 1);
    addBand (1, 3500.0f, 2.0f, 0, 1.4f);
    addBand (2, 12000.0f, 0.0f, 5);
    set (2, "slope", 2.0f);
    set (1, "dyn", 1.0f);
    set (1, "channel", 3.0f);
    curve.setSelectedBand (1);

    // Shows band 1 at rest and at two amounts of live gain change. The file name holds the amount
    // times ten, which avoids a decimal point: 0, 30 and 75.
    for (float live : { 0.0f, -3.0f, -7.5f })
    {
        dynamicGains[1] = live;
        save ("graph-dynamic-" + juce::String (juce::roundToInt (-live * 10)));
    }
}

TEST_F (EqCurveViews, DISABLED_EveryShapeWithTagsAndOffBands)
{
    curve.setBounds (0, 0, 1200, 676);
    const float hertz[] = { 30, 120, 400, 1200, 4000, 15000 };
    for (int type = 0; type < 6; ++type)
    {
        // The band index doubles as the type, so each of the types 0 to 5 appears once. Even ones
        // are raised by 6 dB and odd ones lowered by 5, which keeps neighbours apart.
        addBand (type, hertz[type], type % 2 == 0 ? 6.0f : -5.0f, type, 1.0f);
        // The channels run 0, 1, 2, 3, 4 and then 0 again for the last band.
        set (type, "channel", (float) (type % 5));
        set (type, "dyn", type == 0 || type == 3 ? 1.0f : 0.0f);
    }
    set (2, "on", 0.0f);
    dynamicGains[0] = -2.0f;
    curve.setSelectedBand (4);
    save ("graph-shapes");

    // Set after the first picture is saved, so that the two files differ in the bypass alone.
    sarex::test::setPlain (*processor, "bypass", 1.0f);
    save ("graph-bypassed");
}
