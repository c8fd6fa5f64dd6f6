/*
 * Checks the bypass switch's toggling, layout, label colours and painting. Layout and colour are
 * tested through static functions without a component, while the click and paint tests use a real
 * switch.
 */
#include <gtest/gtest.h>

#include "controls/BypassSwitch.h"
#include "family/Theme.h"

#include <cmath>

using ravek::ui::BypassSwitch;

TEST (BypassSwitch, ConstructionMakesAToggleWithItsOwnTooltip)
{
    BypassSwitch bypass;
    EXPECT_EQ (bypass.getName(), "Bypass");
    EXPECT_EQ (bypass.getTitle(), "Bypass");
    EXPECT_TRUE (bypass.getClickingTogglesState());
    EXPECT_EQ (bypass.getTooltip(), juce::String::fromUTF8 ("BYPASS \xe2\x80\x94 bypasses the whole EQ; click-free crossfade"));

    EXPECT_FALSE (bypass.getToggleState());
    bypass.triggerClick();
    // triggerClick only posts a message, so the loop must run before the new state can be read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (bypass.getToggleState());
}

TEST (BypassSwitch, NarrowSwitchShowsTheLampAloneCentred)
{
    const auto lb = BypassSwitch::getLabelWidth();
    EXPECT_GT (lb, 30.0f);

    for (const float scale : { 1.0f, 2.0f })
    {
        // The narrowest width tried with a label, half a pixel short of the whole content. A label
        // 31 wide at scale 1 gives ceil(46.1) = 47, so 46.5.
        const auto fitsFrom = std::floor (std::ceil (lb + 15.1f) * scale) - 0.5f;
        const auto wide = BypassSwitch::computeLayout (fitsFrom, scale);
        EXPECT_TRUE (wide.labelShown);
        EXPECT_FLOAT_EQ (wide.boxX, std::round ((fitsFrom - std::ceil (lb + 15.1f) * scale) / 2.0f));
        EXPECT_FLOAT_EQ (wide.labelX, std::round (wide.lampX + 10.0f * scale));

        // At scale 1 the lamp box starts at round((24 - 10.2) / 2) = 7 and the lamp centre is at
        // 12.1.
        const auto narrow = BypassSwitch::computeLayout (24.0f * scale, scale);
        EXPECT_FALSE (narrow.labelShown);
        EXPECT_FLOAT_EQ (narrow.boxX, std::round ((24.0f * scale - 10.2f * scale) / 2.0f));
        EXPECT_FLOAT_EQ (narrow.lampX, narrow.boxX + 5.1f * scale);
    }
}

TEST (BypassSwitch, LabelColourFollowsState)
{
    const kestrin::family::Theme theme;
    const auto red = theme.alert.withRotatedHue (6.0f / 360.0f);

    struct Case
    {
        bool on, highlighted, down;
        juce::Colour expected;
    };
    // When off, pressing gives the midpoint of the idle and hover colours. When on, hovering
    // changes nothing and pressing lowers the brightness to 0.9.
    const Case cases[] = {
        { false, false, false, juce::Colour (0xff79818c) },
        { false, true, false, juce::Colour (0xffc4cad3) },
        { false, true, true, juce::Colour (0xff79818c).interpolatedWith (juce::Colour (0xffc4cad3), 0.5f) },
        { true, false, false, juce::Colour::fromHSV (red.getHue(), red.getSaturation() * 0.89f, 1.0f, 1.0f) },
        { true, true, false, juce::Colour::fromHSV (red.getHue(), red.getSaturation() * 0.89f, 1.0f, 1.0f) },
        { true, true, true, juce::Colour::fromHSV (red.getHue(), red.getSaturation() * 0.89f, 0.9f, 1.0f) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (BypassSwitch::labelColour (c.on, c.highlighted, c.down), c.expected) << c.on << c.highlighted << c.down;
}

TEST (BypassSwitch, NarrowPaintDrawsOnlyInsideTheLampBox)
{
    BypassSwitch bypass;
    bypass.setToggleState (true, juce::dontSendNotification);
    bypass.setSize (40, 30);

    // Cleared to transparent, so a non-zero alpha marks a painted pixel.
    juce::Image image (juce::Image::ARGB, 40, 30, true);
    {
        juce::Graphics g (image);
        bypass.paintButton (g, false, false);
    }

    // The box starts at round(14.9) = 15 and, with 6 pixels of margin each side, only columns 9 to
    // 31 may be painted.
    const auto layout = BypassSwitch::computeLayout (40.0f, 1.0f);
    ASSERT_FALSE (layout.labelShown);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            if (x < (int) layout.boxX - 6 || x > (int) (layout.boxX + 10.2f) + 6)
                EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
}
