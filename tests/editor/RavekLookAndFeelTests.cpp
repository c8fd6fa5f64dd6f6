// The product look-and-feel: its colour table, scaled fonts and corners, and offscreen renders of the
// drawing it changes.
#include "editor/RavekLookAndFeel.h"
#include "kit/GlassPainters.h"
#include "support/ArtTestSupport.h"

#include <gtest/gtest.h>

using ravek::ui::RavekLookAndFeel;
using sarex::test::samePixels;

namespace
{
// A software image keeps its pixels in plain memory on every platform, so getPixelAt and
// whole-image comparisons see what was drawn. It starts cleared to transparent, so alpha above 0
// means something was painted.
juce::Image blank (int w, int h) { return { juce::Image::ARGB, w, h, true, juce::SoftwareImageType() }; }

/** Colours equal within the rounding of premultiplied pixels. */
bool nearColour (juce::Colour a, juce::Colour b, bool withAlpha = true)
{
    // An ARGB image stores colour multiplied by alpha, which loses precision: 39 at alpha 128 is
    // stored as 19 or 20 and reads back as about 38 or 40. Hence a tolerance of 2 per channel.
    const auto near = [] (int x, int y) { return std::abs (x - y) <= 2; };
    return near (a.getRed(), b.getRed()) && near (a.getGreen(), b.getGreen()) && near (a.getBlue(), b.getBlue())
        && (! withAlpha || near (a.getAlpha(), b.getAlpha()));
}

/** A toggle rendered through the look-and-feel. */
juce::Image renderToggle (RavekLookAndFeel& lf, bool on, bool inactive)
{
    juce::ToggleButton button ("DYN");
    button.setSize (80, 28);
    button.setToggleState (on, juce::dontSendNotification);
    // The flag travels as a component property, because drawToggleButton has no parameter for it.
    // It is set in both cases, so false is tested as a value and not as a missing property.
    button.getProperties().set (RavekLookAndFeel::inactiveToggleProperty, inactive);
    auto image = blank (80, 28);
    juce::Graphics g (image);
    lf.drawToggleButton (g, button, false, false);
    return image;
}

juce::Image renderMenuItem (RavekLookAndFeel& lf, bool active, bool highlighted, bool ticked = false)
{
    auto image = blank (200, 24);
    juce::Graphics g (image);
    // The booleans are separator, active, highlighted, ticked and submenu, in that order. The null
    // icon and text colour leave the item to the look-and-feel's own colours.
    lf.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, active, highlighted, ticked, false, "Show tooltips", {}, nullptr, nullptr);
    return image;
}
} // namespace

TEST (RavekLookAndFeel, ColourIdsComeFromTheProductPalette)
{
    // Declared before the look-and-feel so that it is destroyed after it: JUCE's GUI state must
    // outlive the fonts and colours in use.
    juce::ScopedJuceInitialiser_GUI gui;
    RavekLookAndFeel lf;

    struct Case { int id; juce::uint32 argb; const char* name; };
    // The values are written out as literal ARGB instead of being read from the palette, so an
    // accidental palette change fails here. Text box outline and background are fully transparent.
    const Case cases[] = {
        { juce::Slider::textBoxTextColourId, 0xfff2f5f8, "slider text" },
        { juce::Slider::textBoxOutlineColourId, 0x00000000, "slider outline" },
        { juce::Slider::textBoxBackgroundColourId, 0x00000000, "slider background" },
        { juce::Slider::rotarySliderFillColourId, 0xffff4a2b, "rotary fill" },
        { juce::Slider::rotarySliderOutlineColourId, 0xff1b1f26, "rotary outline" },
        { juce::ComboBox::backgroundColourId, 0xff1b1f26, "combo background" },
        { juce::ComboBox::textColourId, 0xfff2f5f8, "combo text" },
        { juce::ComboBox::outlineColourId, 0xff272c35, "combo outline" },
        { juce::ComboBox::arrowColourId, 0xff79818c, "combo arrow" },
        { juce::ComboBox::focusedOutlineColourId, 0xffff4a2b, "combo focus" },
        { juce::PopupMenu::backgroundColourId, 0xff14161c, "menu background" },
        { juce::PopupMenu::textColourId, 0xffc4cad3, "menu text" },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x29ff4a2b, "menu highlight" },
        { juce::PopupMenu::highlightedTextColourId, 0xfff2f5f8, "menu highlighted text" },
        { juce::ToggleButton::textColourId, 0xff79818c, "toggle text" },
        { juce::TextButton::textColourOnId, 0xff0b0d11, "button text on" },
        { juce::TextButton::textColourOffId, 0xff79818c, "button text off" },
        { juce::TextButton::buttonColourId, 0xff1b1f26, "button" },
        { juce::TextButton::buttonOnColourId, 0xffff4a2b, "button on" },
        // Kept from the kit.
        { juce::ResizableWindow::backgroundColourId, 0xff050608, "window" },
        { juce::TextEditor::backgroundColourId, 0xff1b1f26, "text editor" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (lf.findColour (c.id).getARGB(), c.argb) << c.name;

    EXPECT_EQ (lf.getAccentColour().getARGB(), 0xffff4a2bu);
    EXPECT_EQ (lf.getSecondAccentColour().getARGB(), 0xffff7861u);
}

TEST (RavekLookAndFeel, FontsAndCornersFollowTheUiScale)
{
    juce::ScopedJuceInitialiser_GUI gui;
    RavekLookAndFeel lf;
    lf.setUiScale (1.5f);

    juce::TextButton text ("SAVE");
    // At scale 1.5 the expected height is 10.5 x 1.5 = 15.75. Kerning is a proportion of the font
    // height, so 0.08 is expected unscaled.
    const auto buttonFont = lf.getTextButtonFont (text, 30);
    EXPECT_FLOAT_EQ (buttonFont.getHeight(), 15.75f);
    EXPECT_TRUE (buttonFont.isBold());
    EXPECT_FLOAT_EQ (buttonFont.getExtraKerningFactor(), 0.08f);

    struct Case { int boxHeight; float fontHeight; };
    // The heights fit half the box height up to a cap of 12 x 1.5 = 18: a 24 pixel box gives 12, a
    // 40 pixel box would give 20 and is held at 18.
    for (const auto& c : { Case { 24, 12.0f }, Case { 40, 18.0f }, Case { 60, 18.0f } })
    {
        juce::ComboBox box;
        box.setSize (120, c.boxHeight);
        EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getHeight(), c.fontHeight) << c.boxHeight;
    }

    // A tall button's plate is the kit's panel with the corner capped at 8 x 1.5.
    juce::TextButton tall ("X");
    tall.setSize (60, 60);
    // Each Graphics lives in its own block and is gone before the images are compared.
    auto plate = blank (60, 60), expected = blank (60, 60);
    {
        juce::Graphics g (plate);
        lf.drawButtonBackground (g, tall, {}, false, false);
    }
    {
        juce::Graphics g (expected);
        // The half-pixel inset puts a 60 pixel button's plate at 0.5 to 59.5, so its outline falls
        // on pixel centres.
        varlo4::glass::drawGlassPanel (g, { 0.5f, 0.5f, 59.0f, 59.0f }, 12.0f, false, false);
    }
    EXPECT_TRUE (samePixels (plate, expected));

    // A zero scale is raised to 0.05, which keeps sizes derived from it above zero.
    lf.setUiScale (0.0f);
    EXPECT_FLOAT_EQ (lf.getUiScale(), 0.05f);
}

TEST (RavekLookAndFeel, AnInactiveToggleIsDrawnExactlyLikeAnOffToggle)
{
    juce::ScopedJuceInitialiser_GUI gui;
    RavekLookAndFeel lf;

    const auto inactiveOn = renderToggle (lf, true, true);
    EXPECT_TRUE (samePixels (inactiveOn, renderToggle (lf, false, false)));
    // Guards the check above: if on and off looked alike, the inactive comparison would pass
    // without proving anything.
    EXPECT_FALSE (samePixels (inactiveOn, renderToggle (lf, true, false)));
}

TEST (RavekLookAndFeel, MenuItemsShowHighlightOnlyWhenActiveAndTicksOnlyAsBoldText)
{
    juce::ScopedJuceInitialiser_GUI gui;
    RavekLookAndFeel lf;

    // A disabled item draws no highlight.
    EXPECT_TRUE (samePixels (renderMenuItem (lf, false, true), renderMenuItem (lf, false, false)));

    // An active highlighted item has the accent plate: the pixel at its left inside the rounded fill.
    const auto lit = renderMenuItem (lf, true, true);
    const auto plain = renderMenuItem (lf, true, false);
    EXPECT_EQ (plain.getPixelAt (6, 12).getAlpha(), 0);
    const auto fill = lit.getPixelAt (6, 12);
    EXPECT_GT (fill.getAlpha(), 0);
    // The accent ff4a2b has far more red than blue. Comparing the two channels identifies it
    // without fixing the plate's exact opacity.
    EXPECT_GT (fill.getRed(), fill.getBlue());

    // A ticked item differs from an unticked one only in its text: no tick glyph at the left edge.
    const auto ticked = renderMenuItem (lf, true, false, true);
    EXPECT_FALSE (samePixels (ticked, plain));
    // The item is not highlighted, so no plate covers these 12 columns and any alpha here would
    // come from a tick.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ (ticked.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;

    // A separator is one line of the edge colour at half alpha.
    auto separator = blank (200, 9);
    {
        juce::Graphics g (separator);
        lf.drawPopupMenuItem (g, { 0, 0, 200, 9 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    }
    // In a 9 pixel high item the line sits on the middle row, 4. Row 3 must stay clear, so the
    // line does not blur upwards, and column 7 must too, so it stops short of the left edge.
    EXPECT_TRUE (nearColour (separator.getPixelAt (100, 4), juce::Colour (0x80272c35)));
    EXPECT_EQ (separator.getPixelAt (100, 3).getAlpha(), 0);
    EXPECT_EQ (separator.getPixelAt (7, 4).getAlpha(), 0);
}

TEST (RavekLookAndFeel, CornerResizerDrawsThreeDiagonalGripLines)
{
    juce::ScopedJuceInitialiser_GUI gui;
    RavekLookAndFeel lf;

    struct Case { bool over; juce::uint32 colour; };
    for (const auto& c : { Case { false, 0xe6272c35 }, Case { true, 0xd979818c } })
    {
        auto image = blank (20, 20);
        {
            juce::Graphics g (image);
            lf.drawCornerResizer (g, 20, 20, c.over, false);
        }

        // Lines i = 1, 2, 3 run along x + y = 40 - (4i + 6): pixel centres with x + y + 1 on them.
        for (const auto& on : { juce::Point<int> (14, 15), juce::Point<int> (12, 13), juce::Point<int> (10, 11) })
        {
            // For i = 1 the sum is 40 - 10 = 30, and pixel (14, 15) has its centre at 14.5 + 15.5
            // = 30.
            const auto pixel = image.getPixelAt (on.x, on.y);
            EXPECT_GT (pixel.getAlpha(), 0) << on.toString();
            // Alpha is left out because an antialiased diagonal covers a pixel only partly, which
            // lowers its alpha but not its colour.
            EXPECT_TRUE (nearColour (pixel, juce::Colour (c.colour), false)) << on.toString();
        }

        // Pixel (13, 14) sums to 28, midway between the lines at 30 and 26, and (11, 12) to 24,
        // midway between 26 and 22. A thicker or shifted line would reach them.
        for (const auto& off : { juce::Point<int> (13, 14), juce::Point<int> (11, 12), juce::Point<int> (2, 2) })
            EXPECT_EQ (image.getPixelAt (off.x, off.y).getAlpha(), 0) << off.toString();
    }
}
