/*
 * Draws sliders and buttons through GlassLookAndFeel into off-screen images and reads single
 * pixels back, next to direct checks of the colours, fonts and labels it hands out. Images from
 * blank start transparent, so alpha shows how opaque a control was drawn, while drawRotary paints
 * on an opaque background so that colours can be compared. The sample points repeat the margins
 * and radii of the drawing, such as 12 pixels off the side and 4.5 off the radius, so a change to
 * that geometry has to be made here too.
 */
#include "kit/GlassColours.h"
#include "kit/GlassFonts.h"
#include "kit/GlassLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace varlo4::glass;

namespace
{
// The same grey that the label, combo box and popup menu text get in the first test.
const juce::Colour secondaryText { 0xffc4cad3 };

juce::Image blank (int w, int h) { return juce::Image (juce::Image::ARGB, w, h, true); }

// The plain sum of the three channels, from 0 to 765, which is enough to compare light and dark.
int brightness (juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); }

// The default accent has red 255 and blue 43, a difference of 212. Greys have nearly equal
// channels and fail the last test, and the alpha limit rejects pixels that are almost empty.
bool looksLikeAccent (juce::Colour c) { return c.getAlpha() > 40 && c.getRed() > 150 && c.getRed() - c.getBlue() > 80; }

/** A rotary slider drawn at 4 physical pixels per logical pixel on an opaque background. */
juce::Image drawRotary (GlassLookAndFeel& lf, juce::Slider& slider, int side, float proportion)
{
    // At this scale a line one logical pixel wide covers four image pixels, so a computed sample
    // point falls inside thin ticks and arcs and not on a blurred edge.
    constexpr int scale = 4;
    auto image = juce::Image (juce::Image::ARGB, side * scale, side * scale, true);
    juce::Graphics g (image);
    g.fillAll (Colours::deep);
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    const auto params = slider.getRotaryParameters();
    lf.drawRotarySlider (g, 0, 0, side, side, proportion, params.startAngleRadians, params.endAngleRadians, slider);
    return image;
}

// Takes logical units and a JUCE rotary angle, which runs clockwise from 12 o'clock; hence sine
// for x and minus cosine for y. With centre 50, radius 20 and angle 0 the point is (50, 30), which
// is pixel (200, 120).
juce::Colour sampleAtAngle (const juce::Image& image, float centre, float radius, float angle)
{
    constexpr float scale = 4.0f;
    return image.getPixelAt ((int) ((centre + std::sin (angle) * radius) * scale),
                             (int) ((centre - std::cos (angle) * radius) * scale));
}
} // namespace

TEST (GlassLookAndFeel, ConstructorSetsTheKitColoursAndDefaultAccents)
{
    GlassLookAndFeel lf;

    struct Case { int id; juce::uint32 argb; };
    // The values are written out instead of taken from the kit's constants, so that a change of
    // palette fails here. The top byte is alpha: 0x00 switches a background or outline off.
    const Case cases[] = {
        { juce::ResizableWindow::backgroundColourId, 0xff050608 },
        { juce::Label::textColourId, 0xffc4cad3 },
        { juce::Label::textWhenEditingColourId, 0xfff2f5f8 },
        { juce::Slider::textBoxBackgroundColourId, 0x00000000 },
        { juce::Slider::textBoxOutlineColourId, 0x00000000 },
        { juce::Slider::textBoxTextColourId, 0xfff2f5f8 },
        { juce::TextEditor::backgroundColourId, 0xff1b1f26 },
        { juce::TextEditor::outlineColourId, 0x00000000 },
        { juce::TextEditor::focusedOutlineColourId, 0x00000000 },
        { juce::TextEditor::textColourId, 0xfff2f5f8 },
        { juce::ComboBox::backgroundColourId, 0xff1b1f26 },
        { juce::ComboBox::outlineColourId, 0x00000000 },
        { juce::ComboBox::textColourId, 0xffc4cad3 },
        { juce::ComboBox::arrowColourId, 0xff79818c },
        { juce::PopupMenu::backgroundColourId, 0xff1b1f26 },
        { juce::PopupMenu::textColourId, 0xffc4cad3 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xe6ff4a2b },
        { juce::PopupMenu::highlightedTextColourId, 0xff0b0d11 },
        { juce::TextEditor::highlightColourId, 0x59ff4a2b },
        { juce::CaretComponent::caretColourId, 0xffff4a2b },
    };

    for (const auto& c : cases)
        EXPECT_EQ (lf.findColour (c.id).getARGB(), c.argb) << "colour id 0x" << std::hex << c.id;

    EXPECT_EQ (lf.getAccentColour().getARGB(), 0xffff4a2bu);
    EXPECT_EQ (lf.getSecondAccentColour().getARGB(), 0xffff7861u);
}

TEST (GlassLookAndFeel, SetAccentDerivesHighlightAlphasFromTheFirstAccent)
{
    GlassLookAndFeel lf;
    // Green for the first accent and blue for the second, so that taking the wrong one shows at
    // once in the derived colours. The ink text on a highlighted menu item does not follow the
    // accent.
    lf.setAccent (juce::Colour (0xff20c060), juce::Colour (0xff3070ff));

    EXPECT_EQ (lf.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xe620c060u); // 0.9 -> 230
    EXPECT_EQ (lf.findColour (juce::TextEditor::highlightColourId).getARGB(), 0x5920c060u);           // 0.35 -> 89
    EXPECT_EQ (lf.findColour (juce::CaretComponent::caretColourId).getARGB(), 0xff20c060u);
    EXPECT_EQ (lf.findColour (juce::PopupMenu::highlightedTextColourId), Colours::ink);
    EXPECT_EQ (lf.getSecondAccentColour().getARGB(), 0xff3070ffu);
}

TEST (GlassLookAndFeel, FontsHaveTheKitSizesWeightsAndKerning)
{
    GlassLookAndFeel lf;
    juce::TextButton button ("Go");
    // An 80-pixel button still gets the 10.5 font, so the size is fixed and does not grow with the
    // button as in the stock JUCE look.
    button.setSize (200, 80);
    juce::ComboBox box;

    struct Case { const char* name; juce::Font font; float height; bool bold; float kerning; };
    const Case cases[] = {
        { "text button", lf.getTextButtonFont (button, 80), 10.5f, true, 0.08f },
        { "combo box", lf.getComboBoxFont (box), 10.5f, true, 0.06f },
        { "popup menu", lf.getPopupMenuFont(), 13.0f, false, 0.0f },
        { "makeFont", makeFont (12.0f, false), 12.0f, false, 0.0f },
        { "makeFontWithKerning", makeFontWithKerning (9.0f, 0.1f, true), 9.0f, true, 0.1f },
    };

    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height) << c.name;
        EXPECT_EQ (c.font.isBold(), c.bold) << c.name;
        EXPECT_FLOAT_EQ (c.font.getExtraKerningFactor(), c.kerning) << c.name;
        // Compares with JUCE's placeholder name for the default sans-serif face, so the check does
        // not depend on the fonts installed on the machine.
        EXPECT_EQ (c.font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName()) << c.name;
    }
}

// The font depends on the label's parent: inside a slider it is the bold value font, and a slider
// property switches that to the smaller size. A label without a slider parent keeps what it was
// given, down to the italic style.
TEST (GlassLookAndFeel, SliderValueLabelsUseTheValueFontAndOtherLabelsKeepTheirOwn)
{
    GlassLookAndFeel lf;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    juce::Slider tight (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    tight.getProperties().set ("v4TightValue", true);

    juce::Label valueLabel, tightLabel, plainLabel;
    slider.addAndMakeVisible (valueLabel);
    tight.addAndMakeVisible (tightLabel);
    plainLabel.setFont (juce::Font (17.0f, juce::Font::italic));

    EXPECT_FLOAT_EQ (valueFontHeight (slider), 13.5f);
    EXPECT_FLOAT_EQ (valueFontHeight (tight), 10.5f);
    EXPECT_FLOAT_EQ (lf.getLabelFont (valueLabel).getHeight(), 13.5f);
    EXPECT_TRUE (lf.getLabelFont (valueLabel).isBold());
    EXPECT_FLOAT_EQ (lf.getLabelFont (tightLabel).getHeight(), 10.5f);
    EXPECT_FLOAT_EQ (lf.getLabelFont (plainLabel).getHeight(), 17.0f);
    EXPECT_TRUE (lf.getLabelFont (plainLabel).isItalic());

    // The sliders do not own these labels, which live on the stack, so the parent links are undone
    // by hand.
    slider.removeChildComponent (&valueLabel);
    tight.removeChildComponent (&tightLabel);
}

TEST (GlassLookAndFeel, SliderTextBoxIsCentredAndTransparentUntilEdited)
{
    GlassLookAndFeel lf;
    juce::Slider slider;
    // The function returns a raw pointer that the caller owns, normally the slider; here the
    // unique_ptr takes that part.
    std::unique_ptr<juce::Label> label (lf.createSliderTextBox (slider));

    EXPECT_EQ (label->getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_EQ (label->findColour (juce::Label::textColourId), Colours::text);
    EXPECT_EQ (label->findColour (juce::Label::backgroundColourId).getARGB(), 0u);
    EXPECT_EQ (label->findColour (juce::Label::outlineColourId).getARGB(), 0u);
    // The editing colours are separate ids, so the panel and the accent outline appear just while
    // the editor is open.
    EXPECT_EQ (label->findColour (juce::Label::backgroundWhenEditingColourId), Colours::panel);
    EXPECT_EQ (label->findColour (juce::Label::outlineWhenEditingColourId).getARGB(), 0x99ff4a2bu); // 0.6 -> 153
}

TEST (GlassLookAndFeel, DisabledControlsAreDrawnAtThirtyEightPercentOpacity)
{
    GlassLookAndFeel lf;
    juce::TextButton button ("Go");
    button.setSize (80, 28);

    const auto draw = [&] (bool enabled)
    {
        button.setEnabled (enabled);
        auto image = blank (80, 28);
        juce::Graphics g (image);
        lf.drawButtonBackground (g, button, {}, false, false);
        return image.getPixelAt (40, 20);
    };

    const auto enabled = draw (true);
    const auto disabled = draw (false);
    EXPECT_EQ (enabled.getAlpha(), 255);
    EXPECT_NEAR (disabled.getAlpha(), 97, 2); // 0.38 x 255
    // Fading must change alpha and not the colour. The tolerance is needed because pixels are
    // stored premultiplied: at alpha 97, one stored unit is worth 255 / 97, about 2.6, once
    // converted back.
    EXPECT_NEAR (disabled.getRed(), enabled.getRed(), 3);

    juce::Slider slider;
    const auto drawSlider = [&] (bool isEnabled)
    {
        slider.setEnabled (isEnabled);
        auto image = blank (100, 100);
        juce::Graphics g (image);
        const auto params = slider.getRotaryParameters();
        lf.drawRotarySlider (g, 0, 0, 100, 100, 0.5f, params.startAngleRadians, params.endAngleRadians, slider);
        return image.getPixelAt (50, 50); // centre of the knob glass
    };

    EXPECT_EQ (drawSlider (true).getAlpha(), 255);
    EXPECT_NEAR (drawSlider (false).getAlpha(), 97, 2);
}

TEST (GlassLookAndFeel, RotaryTicksAppearOnlyWhenTheKnobLeavesRoomBetweenGlassAndArc)
{
    // Ticks need arc radius minus glass radius >= 10.5, that is bounds of about 83 pixels or more.
    GlassLookAndFeel lf;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);

    struct Case { int side; bool ticks; };
    // The room is 0.34 of the arc radius. Side 82 gives a radius of 30.5 and 10.37 of room, just
    // under the limit; side 84 gives 31.5 and 10.71, just over it; side 120 is well clear.
    const Case cases[] = { { 82, false }, { 84, true }, { 120, true } };

    for (const auto& c : cases)
    {
        // Proportion 0 keeps the value arc and its end dot at the start angle, away from both
        // sample points near the top.
        const auto image = drawRotary (lf, slider, c.side, 0.0f);
        const auto centre = (float) c.side / 2.0f;
        const auto diameter = (float) c.side - 12.0f;
        const auto arcRadius = diameter / 2.0f - 4.5f;
        const auto glassRadius = 0.66f * arcRadius;
        const auto tickRadius = glassRadius + 2.5f + 1.5f; // inside the tick

        // Tick 10 stands at 12 o'clock; half a tick spacing (7.2 degrees) away there is none.
        const auto onTick = sampleAtAngle (image, centre, tickRadius, 0.0f);
        // The default JUCE sweep is 288 degrees, from 216 to 504, so ticks 14.4 degrees apart make
        // 20 gaps and the tenth stands at 360, straight up.
        const auto between = sampleAtAngle (image, centre, tickRadius, juce::degreesToRadians (7.2f));
        // Both samples lie at the same radius, so shading that depends on the radius cancels out
        // and the tick itself remains.
        const auto difference = brightness (onTick) - brightness (between);

        if (c.ticks)
            EXPECT_GT (difference, 30) << "side " << c.side;
        else
            EXPECT_LT (std::abs (difference), 6) << "side " << c.side;
    }
}

TEST (GlassLookAndFeel, RotaryValueArcShowsOnlyAboveTheSmallestProportion)
{
    GlassLookAndFeel lf;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    const auto params = slider.getRotaryParameters();
    const auto side = 100;
    const auto centre = side / 2.0f;
    const auto arcRadius = (side - 12.0f) / 2.0f - 4.5f;
    // Halfway along the default sweep, which is 12 o'clock. An arc from the start angle covers it
    // once the proportion passes 0.5.
    const auto midAngle = (params.startAngleRadians + params.endAngleRadians) / 2.0f;
    const auto startAngle = params.startAngleRadians;

    struct Case { float proportion; bool arcAtMiddle; };
    // At 0.004 the arc is left out just as at 0, but the end dot is drawn in all three rows.
    const Case cases[] = { { 0.0f, false }, { 0.004f, false }, { 0.75f, true } };

    for (const auto& c : cases)
    {
        const auto image = drawRotary (lf, slider, side, c.proportion);
        EXPECT_EQ (looksLikeAccent (sampleAtAngle (image, centre, arcRadius, midAngle)), c.arcAtMiddle) << c.proportion;
        // The dot sits at the proportion's share of the sweep. At 0.75 that is 216 + 0.75 x 288 =
        // 432 degrees, or 72 degrees past 12 o'clock.
        EXPECT_TRUE (looksLikeAccent (sampleAtAngle (image, centre, arcRadius, startAngle + c.proportion * (params.endAngleRadians - startAngle))))
            << "end dot at " << c.proportion;
    }
}

TEST (GlassLookAndFeel, LinearFillRunsFromTheTrackStartToTheThumb)
{
    GlassLookAndFeel lf;
    juce::Slider slider;

    struct Case { juce::Slider::SliderStyle style; int w, h; float position; juce::Point<int> filled, empty; };
    // The empty points also stay clear of the 20-pixel thumb: with the thumb at 150 it reaches
    // 160, and the sample is at 185. A vertical slider counts downwards, so y 140 is below the
    // thumb at 50 and filled, and y 15 is above it and empty.
    const Case cases[] = {
        // Horizontal: the track runs 4 .. 196; the thumb is at 150; fill is left of it.
        { juce::Slider::LinearHorizontal, 200, 30, 150.0f, { 60, 15 }, { 185, 15 } },
        // Vertical: the track runs 4 .. 196 downwards; fill is from the thumb to the bottom.
        { juce::Slider::LinearVertical, 30, 200, 50.0f, { 15, 140 }, { 15, 15 } },
    };

    for (const auto& c : cases)
    {
        slider.setSliderStyle (c.style);
        auto image = blank (c.w, c.h);
        {
            juce::Graphics g (image);
            // The two zeros are the minimum and maximum thumb positions, which matter to sliders
            // with two or three values and not to these styles.
            lf.drawLinearSlider (g, 0, 0, c.w, c.h, c.position, 0.0f, 0.0f, c.style, slider);
        }
        EXPECT_TRUE (looksLikeAccent (image.getPixelAt (c.filled.x, c.filled.y))) << "style " << (int) c.style;
        EXPECT_FALSE (looksLikeAccent (image.getPixelAt (c.empty.x, c.empty.y))) << "style " << (int) c.style;
    }
}

TEST (GlassLookAndFeel, ButtonTextIsInkOverAnAccentEchoWhenToggledAndGreyOrWhiteOtherwise)
{
    GlassLookAndFeel lf;
    // Wide, heavy letters leave pixels that are fully covered, which the colour checks below
    // depend on.
    juce::TextButton button ("MMMM");
    button.setSize (100, 30);

    const auto drawText = [&] (bool toggled, bool highlighted)
    {
        button.setToggleState (toggled, juce::dontSendNotification);
        auto image = blank (100, 30);
        juce::Graphics g (image);
        lf.drawButtonText (g, button, highlighted, false);
        return image;
    };

    // The most opaque pixel of a single-colour text carries that colour.
    const auto strongest = [] (const juce::Image& image)
    {
        juce::Colour best = juce::Colours::transparentBlack;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                    best = image.getPixelAt (x, y);
        return best;
    };

    const auto expectNear = [] (juce::Colour actual, juce::Colour expected, const char* what)
    {
        EXPECT_NEAR (actual.getRed(), expected.getRed(), 3) << what;
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 3) << what;
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 3) << what;
    };
    expectNear (strongest (drawText (false, false)), secondaryText, "resting text");
    expectNear (strongest (drawText (false, true)), Colours::text, "hovered text");

    const auto toggled = drawText (true, false);
    // JUCE divides the channels by 1.55 here, so the default accent of 255, 74, 43 becomes about
    // 164, 47, 27: still clearly red, and easy to tell from ink.
    const auto echo = lf.getAccentColour().darker (0.55f);
    int inkPixels = 0, echoPixels = 0;

    for (int y = 0; y < toggled.getHeight(); ++y)
    {
        for (int x = 0; x < toggled.getWidth(); ++x)
        {
            const auto p = toggled.getPixelAt (x, y);
            // Ink sums to 11 + 13 + 17 = 41, so the limit is 53. The high alpha picks the solid
            // core of the letters and leaves out the translucent echo.
            if (p.getAlpha() > 200 && brightness (p) < brightness (Colours::ink) + 12)
                ++inkPixels;
            // The alpha ceiling separates the translucent echo from the opaque text above it, and
            // the red checks keep out the faint edges of the ink letters, which are nearly grey.
            if (p.getAlpha() > 0 && p.getAlpha() <= 141 && std::abs (p.getRed() - echo.getRed()) < 8 && p.getRed() > p.getBlue() + 30)
                ++echoPixels;
        }
    }

    EXPECT_GT (inkPixels, 10);
    EXPECT_GT (echoPixels, 3) << "the echo shows below the ink text";
}

TEST (GlassLookAndFeel, SliderGlassIsOpaqueWhateverColourWasSetBeforeIt)
{
    // Images are drawn at the opacity of the current colour, so the thumb and knob glass must not pick up
    // a translucent colour left by the track lip or by the caller.
    GlassLookAndFeel lf;
    juce::Slider slider;

    struct Case { const char* name; float position; };
    // The track starts at 4, so these positions give a fill of zero, one and 96 pixels. They
    // matter because the colour that is current when the thumb is drawn can depend on whether a
    // fill was painted before it.
    const Case cases[] = { { "empty fill", 4.0f }, { "fill of one pixel", 5.0f }, { "half fill", 100.0f } };

    for (const auto& c : cases)
    {
        auto image = blank (200, 30);
        {
            juce::Graphics g (image);
            // Plays the part of a caller that left a translucent colour set. If the glass image
            // picked it up, the alpha would come out near 26 instead of 255.
            g.setColour (juce::Colours::white.withAlpha (0.1f));
            lf.drawLinearSlider (g, 0, 0, 200, 30, c.position, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
        }
        // Inside the 20-pixel thumb body, clear of the grip line and above the opaque track.
        EXPECT_EQ (image.getPixelAt ((int) c.position + 4, 9).getAlpha(), 255) << c.name;
    }

    auto knob = blank (100, 100);
    {
        juce::Graphics g (knob);
        g.setColour (juce::Colours::white.withAlpha (0.1f));
        const auto params = slider.getRotaryParameters();
        lf.drawRotarySlider (g, 0, 0, 100, 100, 0.0f, params.startAngleRadians, params.endAngleRadians, slider);
    }
    // This point is 6 pixels left of and below the centre, about 8.5 away, and so well inside the
    // glass radius of 0.66 x 39.5, about 26.
    EXPECT_EQ (knob.getPixelAt (44, 56).getAlpha(), 255) << "knob glass";
}
