/*
 * Derives shades from the theme's colours: warmth picks the tint hold, the alert shade goes
 * through withBrightness, and label inks step along a ladder.
 */
#include "family/Theme.h"

namespace kestrin::family
{
float Theme::tintHoldFor() const
{
    const auto hueDegrees = accent.getHue() * 360.0f;
    const auto warm = accent.getSaturation() > 0.3f && (hueDegrees <= 70.0f || hueDegrees >= 290.0f);
    return warm ? lampTintHold : 1.0f;
}

juce::Colour Theme::alertShade (bool hovered) const
{
    // Sets the HSV brightness outright, whatever the alert colour's own.
    return withBrightness (alert.withRotatedHue (alertHueShift / 360.0f), hovered ? alertHoverBrightness : 1.0f, alertDesaturation);
}

juce::Colour Theme::textShade (int restStep, int hotStep, bool hot, bool down) const
{
    // Down wins over hot and sits one step below the hot ink, or below the rest ink when the two
    // are neighbours: 2 and 3 give 1, 1 and 3 give 2.
    const auto step = down ? (hotStep == restStep + 1 ? restStep : hotStep) - 1 : (hot ? hotStep : restStep);
    if (step <= 0)
        return muted;
    switch (step)
    {
        case 1: return textSecondary.interpolatedWith (muted, 0.5f);
        case 2: return textSecondary;
        case 3: return text.interpolatedWith (textSecondary, 0.5f);
        case 4: return text;
        default: return juce::Colour (0xffffffff);
    }
}

juce::Colour withBrightness (juce::Colour c, float brightness, float desaturation)
{
    return juce::Colour::fromHSV (c.getHue(), (1.0f - desaturation) * c.getSaturation(), juce::jlimit (0.0f, 1.0f, brightness), 1.0f);
}
} // namespace kestrin::family
