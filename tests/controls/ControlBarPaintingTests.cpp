/*
 * Paints the control bar into an image in memory and judges it in two ways: by the pixels at
 * computed positions, and by the picture keys that the fixture's art object recorded. The tests
 * change band 2 through parameters, then paint, so what they see has gone from parameter to cell
 * to picture key or arc. A cell remembers the key it last asked for, which is why some tests count
 * requests and one clears the keys by hand.
 */
#include "editor/Palette.h"
#include "support/ControlBarFixture.h"

#include <cmath>

using sarex::test::ControlBarFixture;
using ravek::ui::ControlBar;

namespace
{
struct Painting : ControlBarFixture
{
    void SetUp() override
    {
        set (2, "active", 1.0f);
        set (2, "on", 1.0f);
        set (2, "type", 0.0f);
        set (2, "freq", 1000.0f);
        bar->showBand (2);
    }

    /** Paints the bar over black at a device scale (the bar at layout scale 1). */
    juce::Image render (float deviceScale)
    {
        // The image holds device pixels, 832 x 256 at scale 2, while the transform lets the bar
        // keep painting in its own 416 x 128 units.
        juce::Image image (juce::Image::ARGB, juce::roundToInt (416 * deviceScale), juce::roundToInt (128 * deviceScale), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        g.addTransform (juce::AffineTransform::scale (deviceScale));
        bar->paint (g);
        return image;
    }

    /** The pixel on the gain knob's arc radius, delta radians clockwise of 12 o'clock, at device scale 2. */
    static juce::Colour onGainArc (const juce::Image& image, float delta)
    {
        // 36 is half the gain knob's size of 72, and 1.75 puts the point on the arc outside it.
        // The knob's centre is (208, 70), so at delta 0.1 the pixel read is (424, 65).
        const float r = 36.0f + 1.75f;
        return image.getPixelAt (juce::roundToInt (2.0f * (208.0f + r * std::sin (delta))),
                                 juce::roundToInt (2.0f * (70.0f - r * std::cos (delta))));
    }

    std::vector<juce::String> picturesOfSize (int knobSize) const
    {
        std::vector<juce::String> keys;
        for (const auto& call : art.pictureCalls)
            if (call.key.startsWith ("family|" + juce::String (knobSize) + "|"))
                keys.push_back (call.key);
        return keys;
    }

    static bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
               && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }
};
} // namespace

TEST (KnobArtKey, SetSizeFramePixelsThenTheColourKey)
{
    // In the key the pixel size comes before the colour, although the request holds it last.
    // Colour factors are written in thousandths, so 1.3 becomes 1300, and the hex colour loses its
    // leading zeros.
    const ravek::ui::KnobRequest idle { "family", 60, 30, { juce::Colour (0xffe5533a), 1.0f, 0.0f, 1.0f }, 180 };
    EXPECT_EQ (ravek::ui::makeKnobArtKey (idle), "family|60|30|180|ffe5533a:1000:0:1000");

    const ravek::ui::KnobRequest hovered { "family", 72, 0, { juce::Colour (0x0000ff00), 1.3f, 0.0f, 1.0f }, 108 };
    EXPECT_EQ (ravek::ui::makeKnobArtKey (hovered), "family|72|0|108|ff00:1300:0:1000");
}

TEST_F (Painting, PicturesAreAskedForAtDevicePixelsAndTheValuesFrame)
{
    set (2, "gain", 30.0f);
    render (2.0f);

    // Frames run from 0 to 63 along the slider's travel, so a gain of 30 gives 63 and -30 gives 0.
    // A picture is 1.5 times its knob: 60 x 1.5 x 2 is 180 pixels, 72 x 1.5 x 2 is 216.
    const auto frame = juce::roundToInt (63.0 * bar->freqCell.slider.valueToProportionOfLength (bar->freqCell.slider.getValue()));
    const auto colour = ravek::ui::makeColourKey (bar->getCellColours (bar->freqCell));
    ASSERT_EQ (picturesOfSize (60).size(), 2u) << "frequency and Q";
    EXPECT_EQ (picturesOfSize (60)[0], "family|60|" + juce::String (frame) + "|180" + colour);
    EXPECT_EQ (picturesOfSize (72), (std::vector<juce::String> { "family|72|63|216" + colour }));
    for (const auto& call : art.pictureCalls)
        EXPECT_TRUE (call.mayBake) << "off screen the picture is rendered at once";
    EXPECT_TRUE (art.knobRequests.empty());

    // A second paint with nothing changed asks the store for nothing.
    const auto calls = art.pictureCalls.size();
    render (2.0f);
    EXPECT_EQ (art.pictureCalls.size(), calls);

    // Here the bar's own layout scale grows and the graphics context stays at 1, so the bounds are
    // 1.5 times 416 x 128 and no transform is set.
    bar->setBounds (0, 0, 624, 192);
    bar->setScale (1.5f);
    set (2, "gain", -30.0f);
    juce::Image image (juce::Image::ARGB, 624, 192, true);
    juce::Graphics g (image);
    bar->paint (g);
    EXPECT_EQ (picturesOfSize (72).back(), "family|72|0|162" + colour) << "round (1.5 x 108)";
}

TEST_F (Painting, NoGainArcAtExactlyZeroDecibels)
{
    const auto bandColour = ravek::ui::getBandColourForIndex (bar->getDisplayIndex());

    set (2, "gain", 0.0f);
    EXPECT_FALSE (near (onGainArc (render (2.0f), 0.1f), bandColour));

    set (2, "gain", 3.0f);
    const auto image = render (2.0f);
    EXPECT_TRUE (near (onGainArc (image, 0.1f), bandColour)) << onGainArc (image, 0.1f).toDisplayString (true);
    EXPECT_FALSE (near (onGainArc (image, -0.1f), bandColour)) << "the arc starts at the middle";
}

TEST_F (Painting, BandOffAndDisabledCellsUseTheGreys)
{
    set (2, "gain", 3.0f);
    set (2, "on", 0.0f);
    bar->timerCallback();
    EXPECT_TRUE (near (onGainArc (render (2.0f), 0.1f), juce::Colour (0xff5e6268)));

    // A Notch has no gain: the cell is disabled, its arc a faint grey and its picture darkened.
    set (2, "on", 1.0f);
    set (2, "type", 3.0f);
    bar->timerCallback();
    ASSERT_FALSE (bar->gainCell.slider.isEnabled());
    art.knobsReady = true;
    // With its key unchanged a cell would not ask for a picture again, so the keys are cleared to
    // make this paint fetch the ones that are now ready.
    bar->gainCell.knobArtKey.clear();
    bar->freqCell.knobArtKey.clear();
    const auto image = render (2.0f);

    const auto arc = onGainArc (image, 0.1f);
    // The grey is scaled by 0x59 / 255, about 35 %: 94 * 89 / 255 is 32 in integers, so red should
    // lie within 6 of 34.
    EXPECT_NEAR (arc.getRed(), 0x5e * 0x59 / 255 + 2, 6) << arc.toDisplayString (true);
    EXPECT_NEAR (arc.getBlue(), 0x68 * 0x59 / 255 + 2, 6);

    // At scale 2 these are the knob centres: (208, 70) for the disabled gain and (123, 70) for the
    // frequency, which stays lit for comparison.
    const auto dimmed = image.getPixelAt (416, 140);
    const auto lit = image.getPixelAt (246, 140);
    EXPECT_TRUE (near (lit, art.pictureColour)) << lit.toDisplayString (true);
    EXPECT_TRUE (near (dimmed, art.pictureColour.interpolatedWith (juce::Colour (0xff121213), 0xa6 / 255.0f), 4))
        << dimmed.toDisplayString (true);
}

TEST_F (Painting, AKnobSizeTheArtDoesNotListDrawsTheFallback)
{
    bar->freqCell.knobSize = 50;
    set (2, "freq", 5000.0f);
    juce::Image image;
    EXPECT_NO_THROW (image = render (2.0f));
    EXPECT_TRUE (picturesOfSize (50).empty());

    // The track and value arc still show where the knob is.
    const float r = 25.0f + 1.75f;
    // The arc's start, 225 degrees clockwise of 12 o'clock. The sample lies 0.2 radians further
    // on, which the value arc covers at 5000 Hz.
    const auto a0 = 3.926991f;
    const auto onArc = image.getPixelAt (juce::roundToInt (2.0f * (123.0f + r * std::sin (a0 + 0.2f))),
                                         juce::roundToInt (2.0f * (70.0f - r * std::cos (a0 + 0.2f))));
    EXPECT_TRUE (near (onArc, ravek::ui::getBandColourForIndex (bar->getDisplayIndex())));
}

TEST_F (Painting, KnobArtIsPreparedBeforeTheBarIsOnScreen)
{
    art.scale = 2.0f;
    // Drops whatever was prepared earlier, so the three keys counted below come from resized()
    // alone, with no paint in between.
    art.prepared.clear();
    bar->resized();
    ASSERT_EQ (art.prepared.size(), 3u) << "the EQ tab's three knobs";
    EXPECT_TRUE (art.prepared[1].startsWith ("family|72|")) << art.prepared[1];
    EXPECT_TRUE (art.prepared[1].contains ("|216|"));
    EXPECT_GE (art.lampPreparations, 1);
}
