/*
 * Tests the output trim from the inside out: first the static helpers that format, measure and
 * place things, then the pixels a real paint leaves. The layout rests on text widths measured in
 * the family fonts, so the tests derive their expected positions from the same measurements
 * instead of fixed numbers. The painting test sets the meter fields directly and takes its columns
 * from computeLayout.
 */
#include <gtest/gtest.h>

#include "controls/OutTrim.h"
#include "family/ArtStore.h"

#include <cmath>

using ravek::ui::OutTrim;

namespace
{
// U+2212, the typographic minus, built from its code point so the source's encoding does not
// matter.
const juce::String minus = juce::String::charToString ((juce::juce_wchar) 0x2212);

// Resizes the trim and calls paint directly on black, so no window is needed. The trim keeps its
// meter values between calls, and each picture shows the fields as they are at that moment.
juce::Image render (OutTrim& trim, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    trim.setSize (width, height);
    trim.paint (g);
    return image;
}
} // namespace

TEST (OutTrim, ValueTextUsesTheMinusSignAndHidesNegativeZero)
{
    struct Case
    {
        double value;
        juce::String text;
    };
    // The sign follows the rounded value: 0.04 and -0.04 both become an unsigned 0.0, while -0.06
    // rounds to 0.1 and keeps its minus. Not-a-number reads as zero.
    const Case cases[] = {
        { 3.0, "+3.0 dB" },      { -6.0, minus + "6.0 dB" }, { 0.04, "0.0 dB" },  { -0.04, "0.0 dB" },
        { -0.06, minus + "0.1 dB" }, { 0.0, "0.0 dB" },      { 24.0, "+24.0 dB" }, { -24.0, minus + "24.0 dB" },
        { std::nan (""), "0.0 dB" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (OutTrim::formatValue (c.value), c.text) << c.value;

    EXPECT_FALSE (OutTrim::formatValue (-6.0).containsChar ('-')) << "never the ASCII hyphen";
}

TEST (OutTrim, ConstructionSetsTheSliderUp)
{
    OutTrim trim;
    EXPECT_EQ (trim.getName(), "Out");
    EXPECT_EQ (trim.getTitle(), "Out");
    EXPECT_EQ (trim.getSliderStyle(), juce::Slider::LinearBar);
    EXPECT_EQ (trim.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_TRUE (trim.getVelocityBasedMode());
    EXPECT_DOUBLE_EQ (trim.getVelocitySensitivity(), 0.8);
    EXPECT_EQ (trim.getVelocityThreshold(), 1);
    EXPECT_DOUBLE_EQ (trim.getVelocityOffset(), 0.05);
    EXPECT_TRUE (trim.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (trim.getDoubleClickReturnValue(), 0.0);
    EXPECT_FALSE (trim.getWantsKeyboardFocus());
    EXPECT_EQ (trim.findColour (juce::Slider::trackColourId), juce::Colours::transparentBlack);
    EXPECT_TRUE (trim.getTooltip().startsWith (juce::String::fromUTF8 ("OUT \xe2\x80\x94 output trim")));
    // Both start below the meter's lower end of -60 dB, so a new trim draws neither level nor hold
    // marker.
    EXPECT_FLOAT_EQ (trim.meterPeakDb, -100.0f);
    EXPECT_FLOAT_EQ (trim.meterHoldDb, -100.0f);
}

TEST (OutTrim, WidestValueIsMeasuredInTheFamilyFont)
{
    auto* store = kestrin::family::art::Store::getInstance();
    ASSERT_NE (store, nullptr);
    const auto number = store->getFont (13.0f, true), unit = store->getFont (10.0f, false);
    // With a substitute typeface the widths below would be measured in the wrong font, so the test
    // stops here.
    ASSERT_EQ (number.getTypefaceName(), "Archivo") << "the family fonts are registered";

    float widest = 0.0f;
    // Goes through the 481 values from -24.0 to +24.0 in whole tenths, which avoids the drift of
    // adding 0.1 repeatedly. Number and unit are measured in their own fonts with a gap of 3
    // between them.
    for (int tenths = -240; tenths <= 240; tenths += 1)
    {
        const auto text = OutTrim::formatValue (tenths / 10.0);
        widest = std::max (widest, std::ceil (kestrin::family::textWidth (number, text.upToFirstOccurrenceOf (" ", false, false))
                                              + kestrin::family::textWidth (unit, "dB") + 3.0f));
    }

    EXPECT_FLOAT_EQ (OutTrim::getMaxValueWidth(), widest);
    EXPECT_FLOAT_EQ (OutTrim::getMaxValueWidth(), widest) << "reused";
    EXPECT_FLOAT_EQ (OutTrim::getLabelWidth(), kestrin::family::textWidth (store->getFont (13.0f, false), "Out"));
}

TEST (OutTrim, NarrowTrimShowsTheValueAloneCentred)
{
    for (const float scale : { 1.0f, 1.5f })
    {
        // The full content is value, label and a gap of 6, rounded up before scaling. The label is
        // still shown slightly below that: with a full width of 100 it is there at 99.5 and gone
        // at 98.5.
        const auto full = std::ceil (OutTrim::getMaxValueWidth() + OutTrim::getLabelWidth() + 6.0f) * scale;
        const auto fitsFrom = std::floor (full) - 0.5f;

        const auto wide = OutTrim::computeLayout (fitsFrom, scale);
        EXPECT_TRUE (wide.labelShown) << scale;
        EXPECT_FLOAT_EQ (wide.contentWidth, full);
        EXPECT_FLOAT_EQ (wide.valueX, wide.contentX + std::round ((OutTrim::getLabelWidth() + 6.0f) * scale));

        const auto narrowWidth = fitsFrom - 1.0f;
        const auto narrow = OutTrim::computeLayout (narrowWidth, scale);
        EXPECT_FALSE (narrow.labelShown) << scale;
        // Without the label the value is scaled first and then rounded up, the other way round
        // from the full width above.
        EXPECT_FLOAT_EQ (narrow.contentWidth, std::ceil (OutTrim::getMaxValueWidth() * scale));
        EXPECT_FLOAT_EQ (narrow.contentX, std::round ((narrowWidth - narrow.contentWidth) / 2.0f));
        EXPECT_FLOAT_EQ (narrow.valueX, narrow.contentX);
    }
}

TEST (OutTrim, HoldMarkerThresholds)
{
    OutTrim::Layout layout;
    layout.contentX = 10.0f;
    layout.contentWidth = 60.0f;

    struct Case
    {
        float holdDb;
        bool shown, atTop;
        juce::Rectangle<float> bounds;
    };
    // The line is 60 wide for 60 dB, so each dB is one pixel: -59 gives 10 + 1 = 11 and -30 gives
    // 40. -0.11 would land at 69.89 and is held at 69, the last pixel. From -0.1 up the marker
    // grows by one pixel above and below.
    const Case cases[] = {
        { -100.0f, false, false, {} },
        { -60.0f, false, false, {} },
        { -59.0f, true, false, { 11.0f, 25.0f, 1.0f, 2.0f } },
        { -30.0f, true, false, { 40.0f, 25.0f, 1.0f, 2.0f } },
        { -0.11f, true, false, { 69.0f, 25.0f, 1.0f, 2.0f } },
        { -0.1f, true, true, { 69.0f, 24.0f, 1.0f, 4.0f } },
        { 0.0f, true, true, { 69.0f, 24.0f, 1.0f, 4.0f } },
        { 6.0f, true, true, { 69.0f, 24.0f, 1.0f, 4.0f } }, // kept inside the line
    };

    for (const auto& c : cases)
    {
        const auto marker = OutTrim::computeHoldMarker (layout, 25.0f, 2.0f, c.holdDb, 1.0f);
        EXPECT_EQ (marker.shown, c.shown) << c.holdDb;
        EXPECT_EQ (marker.atTop, c.atTop) << c.holdDb;
        if (c.shown)
            EXPECT_EQ (marker.bounds, c.bounds) << c.holdDb;
    }

    EXPECT_FALSE (OutTrim::computeHoldMarker (layout, 25.0f, 2.0f, std::nanf (""), 1.0f).shown);
}

TEST (OutTrim, MeterLineDrawsLevelsAndHoldAtTheirPixels)
{
    OutTrim trim;
    trim.setRange (-24.0, 24.0);
    constexpr int width = 140, height = 30;
    const auto layout = OutTrim::computeLayout ((float) width, 1.0f);
    // The first and last pixel columns of the meter line. Its top row is 25: half the height of
    // 30, plus 10.
    const int x0 = (int) layout.contentX, right = (int) (layout.contentX + layout.contentWidth) - 1;
    const int lineY = (int) std::round (height / 2.0f + 10.0f);

    const auto trackOnly = render (trim, width, height).getPixelAt (x0, lineY);
    EXPECT_EQ (trackOnly, juce::Colours::black.overlaidWith (OutTrim::meterTrack));

    // 0.1 of 60 dB is under a quarter of a pixel even across all 140 columns, so the track must
    // look untouched.
    trim.meterPeakDb = -59.9f; // narrower than half a pixel
    EXPECT_EQ (render (trim, width, height).getPixelAt (x0, lineY), trackOnly);

    trim.meterPeakDb = trim.meterRmsDb = -30.0f;
    const auto half = render (trim, width, height);
    EXPECT_NE (half.getPixelAt (x0 + 2, lineY), trackOnly);
    EXPECT_EQ (half.getPixelAt (right - 2, lineY), trackOnly) << "the line ends at the level";
    EXPECT_EQ (half.getPixelAt (x0 + 2, lineY - 1), juce::Colours::black) << "nothing above the line";

    // Puts the levels back to silence, so the pixel read next can come only from the hold marker.
    trim.meterPeakDb = trim.meterRmsDb = -100.0f;
    trim.meterHoldDb = 0.0f;
    const auto held = render (trim, width, height);
    const auto accentPixel = held.getPixelAt (right, lineY - 1);
    EXPECT_GT (accentPixel.getRed(), 200) << "the marker at the top turns accent and rises one pixel";
    EXPECT_LT (accentPixel.getBlue(), 100);
}
