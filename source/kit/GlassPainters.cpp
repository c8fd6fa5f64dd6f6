/*
 * Paints the glass surfaces and page backdrops as stacks of translucent fills, and provides the
 * easing curve and warm colour mix that go with them. Each painter works from back to front, so
 * the order of its fills is part of the result: shadow or glow first, then the body, then light
 * and shade clipped to the body, then the rim. The slider glass is rendered into an image of its
 * own, whereas panels, buttons and backdrops go straight to the caller's graphics context. Apart
 * from the grain tile, which is built once and reused, nothing is remembered between calls.
 */
#include "kit/GlassPainters.h"

#include "kit/GlassColours.h"

#include <cmath>

namespace varlo4::glass
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// White with zero alpha, so a gradient from translucent white changes in opacity and not in
// colour. The cast selects withAlpha's byte overload; a plain integer would be ambiguous between
// byte and float.
juce::Colour transparentWhite() { return Colours::white.withAlpha ((juce::uint8) 0); }

juce::ColourGradient verticalGradient (juce::Colour top, float topY, juce::Colour bottom, float bottomY, float x)
{
    return juce::ColourGradient (top, x, topY, bottom, x, bottomY, false);
}

juce::ColourGradient radialGradient (juce::Colour inner, juce::Point<float> centre, juce::Colour outer, float radius)
{
    // JUCE takes a radial gradient's radius from the distance between its two points, so the
    // second is simply moved sideways. Past the radius the outer colour continues, which is why
    // callers that fill larger areas end on a transparent one.
    return juce::ColourGradient (inner, centre, outer, centre.translated (radius, 0.0f), true);
}

juce::Path roundedBody (float x, float y, float w, float h, float r)
{
    juce::Path p;
    p.addRoundedRectangle (x, y, w, h, juce::jmax (0.0f, r));
    return p;
}

void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float thickness)
{
    juce::Path arc;
    // Angles are in radians clockwise from 12 o'clock, so a range around 0 lies at the top and one
    // around pi at the bottom.
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

void drawGlassButton (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour accent, juce::Colour accent2,
                      float cornerRadius, bool down)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto top = y, bottom = y + h, cx = x + w * 0.5f;
    // The radius is limited to half the height, so an oversized value gives a pill.
    const auto r = juce::jmin (h * 0.5f, cornerRadius);
    const auto hasBody = w > 0.0f && h > 0.0f;

    // A pressed button loses its drop shadow, which makes it look pushed into the surface.
    if (! down && hasBody)
    {
        g.setColour (Colours::black.withAlpha (0.22f));
        g.fillRoundedRectangle (x, y + 1.1f, w, h, r);
    }

    // The glow reaches past the body, so a body without height still shows it.
    g.setColour (accent.withAlpha (0.22f));
    g.fillRoundedRectangle (x - 1.8f, y - 1.8f, juce::jmax (0.0f, w + 3.6f), juce::jmax (0.0f, h + 3.6f),
                            juce::jmax (0.0f, r + 1.8f));

    if (! hasBody) // nothing else to draw, and a zero-height gradient has no direction
        return;

    const auto body = roundedBody (x, y, w, h, r);
    // The second accent is at the top and the first at the bottom. Pressing darkens both ends, so
    // the button dims without changing its hues.
    g.setGradientFill (verticalGradient (down ? accent2.darker (0.08f) : accent2.brighter (0.18f), top,
                                         down ? accent.darker (0.25f) : accent.darker (0.15f), bottom, cx));
    g.fillPath (body);

    {
        // The light and shade below are plain rectangles, and the clip gives them the body's
        // rounded corners. The scope closes before the outline, which is drawn unclipped.
        juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (body);

        // The sheen fades out at exactly the height that is filled, so no edge shows. On a button
        // 40 high that is 22 pixels, with the middle stop at about 8.4.
        auto sheen = verticalGradient (Colours::white.withAlpha (down ? 0.18f : 0.42f), top,
                                       transparentWhite(), top + juce::jmax (0.0f, 0.55f * h), cx);
        sheen.addColour (0.38, Colours::white.withAlpha (down ? 0.1f : 0.22f));
        g.setGradientFill (sheen);
        g.fillRect (x, top, w, 0.55f * h);

        g.setGradientFill (verticalGradient (transparentWhite(), bottom - 0.24f * h,
                                             Colours::white.withAlpha ((juce::uint8) 0x2e), bottom, cx));
        g.fillRect (x, bottom - 0.24f * h, w, 0.24f * h);

        // A thin dark line along the bottom, drawn after the reflected light so that it stays
        // crisp. As a byte, 0x73 is an alpha of about 0.45.
        g.setColour (accent.darker (0.55f).withAlpha ((juce::uint8) 0x73));
        g.fillRect (x, bottom - 1.4f, w, 1.4f);

        // The pressed shade lies over the sheen and darkens the upper half, as if the button's top
        // edge cast a shadow into it.
        if (down)
        {
            const auto shade = accent.darker (0.62f);
            auto inner = verticalGradient (shade.withAlpha ((juce::uint8) 0x6b), top,
                                           shade.withAlpha ((juce::uint8) 0), top + juce::jmax (0.0f, 0.48f * h), cx);
            inner.addColour (0.45, shade.withAlpha ((juce::uint8) 0x29));
            g.setGradientFill (inner);
            g.fillRect (x, top, w, 0.48f * h);
        }
    }

    g.setColour (accent2.brighter (0.35f).withAlpha (down ? 0.3f : 0.6f));
    // A 1.1 wide line on a path inset by 0.9 stays wholly within the body. The radius shrinks by
    // the same 0.9 to keep the corners concentric.
    g.drawRoundedRectangle (x + 0.9f, y + 0.9f, juce::jmax (0.0f, w - 1.8f), juce::jmax (0.0f, h - 1.8f),
                            juce::jmax (0.0f, r - 0.9f), 1.1f);
}

void drawGlassPanel (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius, bool highlighted, bool down)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto top = y, bottom = y + h, cx = x + w * 0.5f;
    const auto r = juce::jmin (h * 0.5f, cornerRadius);
    const auto hasBody = w > 0.0f && h > 0.0f;

    juce::Colour topColour, bottomColour;

    if (down)
    {
        // Pressed, the gradient is darkest at the top, so the panel reads as a hollow. The outer
        // shadows belong to the raised state and are skipped.
        topColour = Colours::panel.darker (0.1f);
        bottomColour = Colours::panel.darker (0.02f);
    }
    else
    {
        if (hasBody)
        {
            g.setColour (Colours::black.withAlpha ((juce::uint8) 0x42));
            g.fillRoundedRectangle (x, y + 1.1f, w, h, r);
        }

        // The soft shadow reaches past the body, so a body without height still casts it.
        g.setColour (Colours::black.withAlpha ((juce::uint8) 0x1a));
        // Grown by 0.6 on each side and moved down, this shadow shows mainly below: it ends 2.6
        // pixels under the body's bottom edge.
        g.fillRoundedRectangle (x - 0.6f, y + 1.4f, juce::jmax (0.0f, w + 1.2f), juce::jmax (0.0f, h + 1.2f),
                                juce::jmax (0.0f, r + 0.6f));

        topColour = highlighted ? Colours::raised.brighter (0.07f) : Colours::raised;
        bottomColour = Colours::panel.darker (0.1f);
    }

    if (! hasBody) // nothing else to draw, and a zero-height gradient has no direction
        return;

    const auto body = roundedBody (x, y, w, h, r);

    g.setGradientFill (verticalGradient (topColour, top, bottomColour, bottom, cx));
    g.fillPath (body);

    {
        juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (body);

        if (down)
        {
            // The inner shadow ends at 45 percent of the height, where its fill also stops. The
            // faint light line at the bottom completes the sunken look.
            auto inner = verticalGradient (Colours::black.withAlpha ((juce::uint8) 0x4c), top,
                                           Colours::black.withAlpha ((juce::uint8) 0), top + juce::jmax (0.0f, 0.45f * h), cx);
            inner.addColour (0.45, Colours::black.withAlpha ((juce::uint8) 0x1f));
            g.setGradientFill (inner);
            g.fillRect (x, top, w, 0.45f * h);

            g.setColour (Colours::white.withAlpha ((juce::uint8) 0x0d));
            g.fillRect (x, bottom - 1.2f, w, 1.2f);
        }
        else
        {
            // The light line is shortened by a pixel at each end and sits just under the top rim.
            // Hovering strengthens this line and the sheen below it.
            g.setColour (Colours::white.withAlpha (highlighted ? 0.16f : 0.11f));
            g.fillRect (x + 1.0f, y + 0.8f, juce::jmax (0.0f, w - 2.0f), 1.0f);

            g.setGradientFill (verticalGradient (Colours::white.withAlpha (highlighted ? 0.07f : 0.05f), top,
                                                 transparentWhite(), top + juce::jmax (0.0f, 0.38f * h), cx));
            g.fillRect (x, top, w, 0.38f * h);
        }
    }

    g.setColour (Colours::rim.withAlpha ((juce::uint8) 0xf2));
    // Drawn last and outside the clip, so the rim covers the body's edge: the line is 1 wide and
    // inset by 0.4, so it reaches 0.1 beyond the body.
    g.drawRoundedRectangle (x + 0.4f, y + 0.4f, juce::jmax (0.0f, w - 0.8f), juce::jmax (0.0f, h - 0.8f),
                            juce::jmax (0.0f, r - 0.4f), 1.0f);
}

void drawSoftStroke (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour,
                     float halfAngle, float thickness, float alpha)
{
    g.setColour (colour.withAlpha (juce::jlimit (0.0f, 1.0f, alpha)));
    // The arc is centred on 12 o'clock and extends halfAngle radians to either side, so the stroke
    // covers twice that angle.
    strokeArc (g, centre, radius, -halfAngle, halfAngle, thickness);
}

juce::Image renderSliderGlass (int size, float scale, juce::Colour keyColour)
{
    // A zero, negative or non-finite scale would give an unusable pixel count, so it is treated as
    // 1.
    if (! (std::isfinite (scale) && scale > 0.0f))
        scale = 1.0f;

    // A size of 12 gives a body of 12, a margin of 4 on each side and a full width of 20, or 40
    // pixels at scale 2. Sizes below 8 are rendered as 8. The pixel count is rounded up so that a
    // fractional scale can't cut off the last column.
    const auto b = (float) juce::jmax (8, size); // body diameter
    const auto r = b * 0.5f;
    const auto e = std::ceil (0.3f * b); // shadow margin
    const auto f = b + 2.0f * e;
    const auto pixels = juce::jmax (1, (int) std::ceil (f * scale));

    // The image is created cleared, so everything outside the shadow stays transparent.
    juce::Image image (juce::Image::ARGB, pixels, pixels, true, juce::NativeImageType());
    juce::Graphics g (image);
    // From here on all coordinates are logical; the transform alone turns them into physical
    // pixels.
    g.addTransform (juce::AffineTransform::scale (scale));

    const auto m = f * 0.5f;
    const juce::Point<float> centre (m, m);
    const auto top = m - r;

    // Shadow, offset downward.
    {
        // For a body of 12 the shadow's radius is 9.6 and the body covers roughly its inner 60
        // percent. The stops are therefore crowded towards the outer end, the part that remains
        // visible.
        const auto shadowRadius = 0.9f * e + r;
        const juce::Point<float> shadowCentre (m, m + 0.11f * r);
        auto shadow = radialGradient (Colours::black.withAlpha ((juce::uint8) 0x7a), shadowCentre,
                                      Colours::black.withAlpha ((juce::uint8) 0), shadowRadius);
        shadow.addColour (0.6, Colours::black.withAlpha ((juce::uint8) 0x52));
        shadow.addColour (0.78, Colours::black.withAlpha ((juce::uint8) 0x21));
        shadow.addColour (0.91, Colours::black.withAlpha ((juce::uint8) 0x0a));
        g.setGradientFill (shadow);
        g.fillEllipse (shadowCentre.x - shadowRadius, shadowCentre.y - shadowRadius, 2.0f * shadowRadius, 2.0f * shadowRadius);
    }

    juce::Path body;
    body.addEllipse (m - r, top, b, b);

    // The middle stop, just below the centre, keeps the upper half near the raised colour and
    // leaves most of the darkening to the lower half.
    auto bodyFill = verticalGradient (Colours::raised.brighter (0.1f), top, Colours::panel.darker (0.16f), top + b, m);
    bodyFill.addColour (0.52, Colours::raised.darker (0.03f));
    g.setGradientFill (bodyFill);
    g.fillPath (body);

    {
        juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (body);
        g.setGradientFill (verticalGradient (Colours::white.withAlpha ((juce::uint8) 0x11), top,
                                             transparentWhite(), top + juce::jmax (0.0f, 0.42f * b), m));
        g.fillRect (m - r, top, b, 0.42f * b);
    }

    // The inset is half the line's thickness, so the dark ring's outer edge meets the body's edge:
    // a radius of 20 gives 1.1 and 2.2. On small glass the thickness is held at 1 and the ring
    // spills slightly outwards.
    const auto innerInset = 0.055f * r;
    const auto innerDiameter = juce::jmax (0.0f, b - 0.11f * r);
    g.setColour (Colours::black.withAlpha ((juce::uint8) 0x1a));
    g.drawEllipse (m - r + innerInset, top + innerInset, innerDiameter, innerDiameter, juce::jmax (1.0f, 0.11f * r));

    g.setColour (Colours::rim.withAlpha ((juce::uint8) 0xf2));
    g.drawEllipse (m - r + 0.5f, top + 0.5f, juce::jmax (0.0f, b - 1.0f), juce::jmax (0.0f, b - 1.0f), 1.1f);

    g.setColour (Colours::black.withAlpha ((juce::uint8) 0x57));
    // Darkens the bottom of the rim, opposite the light drawn along the top.
    strokeArc (g, centre, r - 0.8f, pi - 1.15f, pi + 1.15f, 1.2f);

    // Rim light: a pale version of the accent along the top edge.
    float hue, saturation, brightness;
    keyColour.getHSB (hue, saturation, brightness);
    // This is the one place where the accent enters the glass; the rest uses the kit's neutral
    // colours. That is why a coarsely rounded key colour is good enough. Full saturation and
    // brightness become 0.16 and 0.95.
    const juce::Colour rimLight (hue, saturation * 0.16f, juce::jlimit (0.0f, 1.0f, 0.55f + 0.4f * brightness), (juce::uint8) 255);

    struct Stroke { float halfAngle, thickness, alpha; };
    // Three arcs are stacked from long and faint to short and bright, so the light fades towards
    // its ends. At the top, where all three overlap, their combined alpha is about 0.75.
    for (const auto& s : { Stroke { 1.45f, 1.6f, 0.12f }, Stroke { 1.15f, 1.3f, 0.3f }, Stroke { 0.8f, 1.0f, 0.6f } })
        drawSoftStroke (g, centre, r - 1.0f, rimLight, s.halfAngle, s.thickness, s.alpha);

    return image;
}

float easeOut (float t)
{
    // The curve is a cubic Bezier with control points (0.16, 1) and (0.3, 1). The loop finds the
    // parameter s at which x equals t, and the last line evaluates y there. It rises fast and
    // settles slowly: t = 0.5 gives s of about 0.696 and a result of about 0.97. Input outside 0
    // to 1 is clamped.
    const auto x = juce::jlimit (0.0f, 1.0f, t);
    auto s = x;

    // Invert the Bezier's x(s) by Newton's method; x(s) is monotonic with x'(s) >= 0.48 - 0.0021 > 0.
    for (int i = 0; i < 4; ++i)
    {
        const auto xs = ((0.58f * s - 0.06f) * s + 0.48f) * s;
        const auto slope = (1.74f * s - 0.12f) * s + 0.48f;
        s -= (xs - x) / slope;
    }

    // Removes any rounding left by the iteration, so the result can't leave the range 0 to 1.
    s = juce::jlimit (0.0f, 1.0f, s);
    const auto inverse = 1.0f - s;
    return 1.0f - inverse * inverse * inverse;
}

juce::Colour warmTint (juce::Colour base, juce::Colour colour)
{
    float h1, s1, v1, h2, s2, v2;
    base.getHSB (h1, s1, v1);
    colour.getHSB (h2, s2, v2);

    // The base's hue decides how much warmth applies: fully up to 70 degrees, not at all from 100
    // to 320, with linear ramps between. Hues of 85 and 340 degrees both give 0.5. The upper ramp
    // reaches 1 at 360, so there is no jump where the hue wraps round to 0.
    const auto degrees = 360.0f * h1;
    float weight = 0.0f;

    if (degrees <= 70.0f)
        weight = 1.0f;
    else if (degrees < 100.0f)
        weight = 1.0f - (degrees - 70.0f) / 30.0f;
    else if (degrees <= 320.0f)
        weight = 0.0f;
    else
        weight = (degrees - 320.0f) / 40.0f;

    // Weak saturation fades the effect out, because a grey has no meaningful hue. From a
    // saturation of 0.25 the weight counts in full; at 0 the colour is returned unchanged.
    const auto f = juce::jmin (4.0f * s1, 1.0f) * weight;
    if (f <= 0.0f)
        return colour;

    const auto target = juce::jlimit (0.0f, 1.0f, 1.35f * juce::jmax (s1, s2));
    // The result takes the base's hue, the other colour's brightness and a raised saturation, and
    // is opaque. With saturations of 0.6 and 0.4 the target is 0.81, and a factor of 0.5 gives
    // 0.605.
    return juce::Colour (h1, s2 + (target - s2) * f, v2, 1.0f);
}

void drawCornerVignette (juce::Graphics& g, juce::Rectangle<float> area, float strength)
{
    const auto w = area.getWidth(), h = area.getHeight();
    // The negated comparison also rejects a NaN strength, which a plain "strength <= 0" would let
    // through.
    if (w <= 0.0f || h <= 0.0f || ! (strength > 0.0f))
        return;

    const auto k = juce::jmin (0.2f, juce::jmin (1.0f, strength));
    const auto halfDiagonal = std::sqrt (w * w + h * h) * 0.5f;
    // The same 0.4 sets the gradient's end point below, so the filled square just encloses the
    // shaded circle. An area of 600 by 800 has a half diagonal of 500 and a reach of 200. Change
    // both factors together.
    const auto reach = 0.4f * halfDiagonal;
    const auto centre = area.getCentre();

    for (const auto corner : { area.getTopLeft(), area.getTopRight(), area.getBottomLeft(), area.getBottomRight() })
    {
        juce::ColourGradient shade (Colours::black.withAlpha (k), corner,
                                    Colours::black.withAlpha ((juce::uint8) 0), corner + (centre - corner) * 0.4f, true);
        shade.addColour (0.4, Colours::black.withAlpha (0.42f * k));
        shade.addColour (0.7, Colours::black.withAlpha (0.12f * k));
        g.setGradientFill (shade);
        // The intersection keeps each square from shading pixels outside the area.
        g.fillRect (juce::Rectangle<float> (corner.x - reach, corner.y - reach, 2.0f * reach, 2.0f * reach)
                        .getIntersection (area));
    }
}

namespace detail
{
juce::Image makeGrainTile()
{
    constexpr int side = 128;
    constexpr std::uint64_t mask = (std::uint64_t (1) << 48) - 1;

    juce::Image tile (juce::Image::ARGB, side, side, true, juce::SoftwareImageType());
    juce::Image::BitmapData pixels (tile, juce::Image::BitmapData::writeOnly);

    auto state = grainSeed;
    // A 48-bit linear congruential generator with a fixed seed, so every run produces the same
    // tile. The mask discards the bits above 48 after each step.
    const auto next = [&state] { state = (state * 0x5deece66dull + 11u) & mask; return state; };
    // Takes bits 16 to 47 and leaves out the low bits, which are the least random in this kind of
    // generator. The result stays below 1.
    const auto unit = [] (std::uint64_t s) { return juce::jmin (0.9999999, (double) ((s >> 16) & 0xffffffffu) / 4294967296.0); };

    for (int y = 0; y < side; ++y)
    {
        for (int x = 0; x < side; ++x)
        {
            // Each pixel uses three numbers in this order: the first picks black or white, the
            // other two set the alpha. Adding, dropping or reordering a draw changes the whole
            // pattern.
            const auto s1 = next(), s2 = next(), s3 = next();
            // The sum of two uniform numbers clusters around its middle, so alpha runs from 0.25
            // to just under 0.75, with values near 0.5 the most common.
            const auto alpha = 0.25 + 0.25 * (unit (s2) + unit (s3));
            const auto alphaByte = alpha <= 0.0 ? 0 : (alpha >= 1.0 ? 255 : (int) std::lround (alpha * 255.0));
            const auto colour = ((s1 >> 46) & 1u) != 0 ? Colours::white : Colours::black;
            pixels.setPixelColour (x, y, colour.withAlpha ((juce::uint8) alphaByte));
        }
    }

    return tile;
}
} // namespace detail

void drawGrain (juce::Graphics& g, juce::Rectangle<float> area, float strength)
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f || ! (strength > 0.0f))
        return;

    constexpr float maximumOpacity = 0.012f;
    static const juce::Image tile = detail::makeGrainTile(); // fixed, so made once rather than on every paint
    // The pattern is anchored to the area's corner on whole pixels, so it moves with the area and
    // isn't blurred by a fractional offset. Opacity is capped: a strength of 0.5 has the same
    // effect as 0.012.
    g.setTiledImageFill (tile, (int) std::floor (area.getX()), (int) std::floor (area.getY()),
                         juce::jmin (strength, maximumOpacity));
    g.fillRect (area);
}

void paintBackdrop (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour base, const BackdropStyle& style,
                    float intensity)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    if (w <= 0.0f || h <= 0.0f)
        return;

    const auto e = juce::jlimit (0.0f, 1.0f, intensity);
    // Brightness is raised by 55 percent up to full: 0.5 becomes 0.775 and 0.8 becomes 1. The
    // light layers blend from the glow colour made from this near their source to the warmer tint
    // further out.
    const auto bright = base.withBrightness (juce::jmin (1.0f, base.getBrightness() * 1.55f));
    const auto glow = bright.interpolatedWith (base.brighter (0.4f), 0.4f);
    const auto tint = warmTint (base, glow);

    if (e > 0.0f)
    {
        // Scales each layer's opacity by the intensity. The vignette and grain at the end don't
        // use it, so they remain at intensity 0.
        const auto alpha = [e] (float a) { return juce::jlimit (0.0f, 1.0f, a * e); };
        const auto size = juce::jmax (w, h);
        const juce::Point<float> c (x + w * style.glowX, y + h * style.glowY);
        // Drops the alpha but keeps the colour, so gradients fade out in their own hue.
        const auto clear = [] (juce::Colour colour) { return colour.withAlpha ((juce::uint8) 0); };

        if (style.wash > 0.0f)
        {
            g.setColour (base.withAlpha (alpha (style.wash)));
            g.fillRect (area);
        }

        if (style.glow > 0.0f)
        {
            // The glow is already clear at 0.7 of its radius. For an area of 800 by 600 the radius
            // is 680 and the light ends 476 pixels from the centre. The minimum on the third stop
            // keeps the faint tail from exceeding a very weak glow.
            auto grad = radialGradient (glow.withAlpha (alpha (style.glow)), c, clear (tint), 0.85f * size);
            grad.addColour (0.18, glow.interpolatedWith (tint, 0.3f).withAlpha (alpha (0.62f * style.glow)));
            grad.addColour (0.36, glow.interpolatedWith (tint, 0.7f).withAlpha (alpha (0.3f * style.glow)));
            grad.addColour (0.55, tint.withAlpha (alpha (juce::jmin (0.02f, style.glow))));
            grad.addColour (0.7, clear (tint));
            g.setGradientFill (grad);
            g.fillRect (area);
        }

        if (style.spot > 0.0f)
        {
            // A tighter highlight on the same centre as the glow. Nothing shows beyond its radius,
            // so just the enclosing square is filled.
            const auto radius = 0.22f * size;
            auto grad = radialGradient (glow.withAlpha (alpha (style.spot)), c, clear (tint), radius);
            grad.addColour (0.3, glow.interpolatedWith (tint, 0.25f).withAlpha (alpha (0.6f * style.spot)));
            grad.addColour (0.6, glow.interpolatedWith (tint, 0.65f).withAlpha (alpha (0.22f * style.spot)));
            grad.addColour (0.85, tint.withAlpha (alpha (0.06f * style.spot)));
            g.setGradientFill (grad);
            g.fillRect (juce::Rectangle<float> (c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius).getIntersection (area));
        }

        if (style.shiftedGlow > 0.0f)
        {
            const auto shiftedGlow = glow.withRotatedHue (style.hueShift).withAlpha ((juce::uint8) 255);
            const auto shiftedBase = base.withRotatedHue (style.hueShift).withAlpha ((juce::uint8) 255);
            // The tint is worked out again from the rotated base, because the rotation can move a
            // cool hue into the warm range or out of it.
            const auto shiftedTint = warmTint (shiftedBase, shiftedGlow);
            auto grad = radialGradient (shiftedGlow.withAlpha (alpha (style.shiftedGlow)),
                                        { x + 0.24f * w, y + 0.88f * h }, clear (shiftedTint), 0.6f * size);
            grad.addColour (0.3, shiftedGlow.interpolatedWith (shiftedTint, 0.4f).withAlpha (alpha (0.42f * style.shiftedGlow)));
            grad.addColour (0.55, shiftedTint.withAlpha (alpha (juce::jmin (0.015f, style.shiftedGlow))));
            grad.addColour (0.7, clear (shiftedTint));
            g.setGradientFill (grad);
            g.fillRect (area);
        }

        if (style.floorShade > 0.0f)
        {
            const auto bottom = y + h;
            // Covers the bottom 38 percent: with a height of 600 it starts 372 down. It is clear
            // at its upper edge and strongest at the floor, so no seam shows.
            const auto shadeTop = bottom - 0.38f * h;
            const auto cx = x + w * 0.5f;
            auto grad = verticalGradient (clear (tint), shadeTop, glow.withAlpha (alpha (style.floorShade)), bottom, cx);
            grad.addColour (0.3, tint.withAlpha (alpha (0.09f * style.floorShade)));
            grad.addColour (0.55, glow.interpolatedWith (tint, 0.55f).withAlpha (alpha (0.28f * style.floorShade)));
            grad.addColour (0.8, glow.interpolatedWith (tint, 0.2f).withAlpha (alpha (0.62f * style.floorShade)));
            g.setGradientFill (grad);
            g.fillRect (x, shadeTop, w, bottom - shadeTop);
        }
    }

    // These two come last so that the corners darken all the light layers and the grain lies over
    // everything. Each returns by itself when its strength is zero or less.
    drawCornerVignette (g, area, style.vignette);
    drawGrain (g, area, style.grain);
}
} // namespace varlo4::glass
