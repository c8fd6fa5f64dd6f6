/*
 * Draws the editor's backdrop from a cached image. paint takes the context's pixel density, asks
 * isCurrent whether the image still matches, and calls render if it doesn't. render runs
 * drawBackdrop into an offscreen image, which paint then scales back to logical size. The content
 * area, density and range form the cache key, so anything else the grid painter depends on doesn't
 * trigger a redraw by itself.
 */
#include "editor/EditorBackground.h"

#include "compat/JuceCompat.h"
#include "kit/GlassColours.h"
#include "kit/GlassPainters.h"

#include <cmath>

namespace ravek::ui
{
namespace
{
const juce::Colour accent = varlo4::glass::Colours::accent;

// Fractions of the width and height, shared by the backdrop style and the radial gradient so that
// both centre on one spot.
constexpr float glowCentreX = 0.55f;
constexpr float glowCentreY = 0.45f;
constexpr float glowRadius = 0.44f;   // of the larger side
constexpr float glassLayer = 0.15f;
constexpr float softShadow = 0.008f;

varlo4::glass::BackdropStyle backdropStyle()
{
    varlo4::glass::BackdropStyle s;
    s.wash = 0.025f;
    s.glow = 0.0f;
    s.shiftedGlow = 0.045f;
    s.hueShift = -0.06f;
    s.floorShade = 0.085f;
    s.vignette = 0.0f;
    s.grain = 0.0f;
    s.glowX = glowCentreX;
    s.glowY = glowCentreY;
    s.spot = 0.11f;
    return s;
}

juce::Colour glowColour()
{
    // Brightness is raised by 1.55 and capped: 0.5 becomes 0.775, while 0.7 would reach 1.085 and
    // stops at 1.
    const auto bright = juce::Colour::fromHSV (accent.getHue(), accent.getSaturation(),
                                               std::min (1.0f, 1.55f * accent.getBrightness()), accent.getFloatAlpha());
    return bright.interpolatedWith (accent.brighter (0.4f), 0.4f);
}
} // namespace

float EditorBackground::pixelScaleOf (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // A non-finite factor falls back to 1, and smaller factors are raised to 1.
    return std::isfinite (scale) ? std::max (1.0f, scale) : 1.0f;
}

bool EditorBackground::isCurrent (juce::Rectangle<int> content, float scale, float rangeDb) const noexcept
{
    // The area includes its position, so moving the content without resizing it also makes the
    // cache stale.
    return image.isValid() && area == content && compat::approximatelyEqual (pixelScale, scale)
        && compat::approximatelyEqual (renderedRangeDb, rangeDb);
}

void EditorBackground::render (juce::Rectangle<int> content, float scale, float rangeDb, const GridPainter& grid)
{
    if (content.getWidth() < 1 || content.getHeight() < 1)
    {
        // The key fields stay as they were; the invalid image alone makes isCurrent return false.
        image = {};
        return;
    }

    area = content;
    pixelScale = scale;
    renderedRangeDb = rangeDb;
    ++renders;

    const auto w = (float) content.getWidth(), h = (float) content.getHeight();
    // Rounding up keeps a partly covered edge: 801 units at 1.25 need 1001.25 pixels and get 1002.
    juce::Image rendered (juce::Image::ARGB, std::max (1, (int) std::ceil (w * scale)),
                          std::max (1, (int) std::ceil (h * scale)), true);
    {
        // The inner scope destroys this context, finishing its drawing, before the image is
        // converted.
        juce::Graphics ig (rendered);
        ig.addTransform (juce::AffineTransform::scale (scale));
        drawBackdrop (ig, w, h, grid);
    }
    // Every layer starts from an opaque fill: without an alpha channel the image is copied, not blended.
    image = rendered.convertedToFormat (juce::Image::RGB);
}

bool EditorBackground::coversOpaquely (juce::Rectangle<int> content, float scale) const noexcept
{
    // A density of 1.25 rounds to 1 and fails the comparison; at 2, content 800 wide needs an
    // image exactly 1600 wide.
    const float whole = std::round (scale);
    return image.isValid() && area == content && compat::approximatelyEqual (pixelScale, scale)
        && compat::approximatelyEqual (whole, scale) && image.getWidth() == content.getWidth() * (int) whole
        && image.getHeight() == content.getHeight() * (int) whole;
}

void EditorBackground::drawBackdrop (juce::Graphics& g, float w, float h, const GridPainter& grid)
{
    const juce::Rectangle<float> all (0.0f, 0.0f, w, h);

    g.setColour (baseColour);
    g.fillRect (all);
    varlo4::glass::paintBackdrop (g, all, accent, backdropStyle(), 1.0f);

    const auto glow = glowColour();
    // The radius follows the larger side: 1200 x 676 gives 528. The stop at 0.8 is already
    // transparent, so the glow ends about 422 from its centre.
    juce::ColourGradient radial (glow.withAlpha ((juce::uint8) 0x26), glowCentreX * w, glowCentreY * h,
                                 glow.withAlpha ((juce::uint8) 0), glowCentreX * w + glowRadius * std::max (w, h),
                                 glowCentreY * h, true);
    radial.addColour (0.18, glow.withAlpha ((juce::uint8) 0x18));
    radial.addColour (0.4, glow.withAlpha ((juce::uint8) 0x0c));
    radial.addColour (0.64, glow.withAlpha ((juce::uint8) 0x04));
    radial.addColour (0.8, glow.withAlpha ((juce::uint8) 0));
    g.setGradientFill (radial);
    g.fillRect (all);

    // The grid lives in the cache: a change of the graph's range invalidates it.
    if (grid)
        grid (g, all);

    // Both ends are transparent; the stops added below peak in the middle.
    juce::ColourGradient line (accent.withAlpha ((juce::uint8) 0), 0.0f, 0.0f, accent.withAlpha ((juce::uint8) 0), w, 0.0f, false);
    for (const auto& [position, alpha] : { std::pair { 0.1, 0x1c }, { 0.3, 0x38 }, { 0.5, 0x45 }, { 0.7, 0x38 }, { 0.9, 0x1c } })
        line.addColour (position, accent.withAlpha ((juce::uint8) alpha));
    g.setGradientFill (line);
    g.fillRect (0.0f, 0.0f, w, 1.0f);

    // These layers come last so that they also cover the grid and the accent line.
    varlo4::glass::drawCornerVignette (g, all, glassLayer);
    varlo4::glass::drawGrain (g, all, softShadow);
}

void EditorBackground::paint (juce::Graphics& g, juce::Rectangle<int> content, float rangeDb, const GridPainter& grid,
                              float opacity)
{
    const auto scale = pixelScaleOf (g);

    if (! isCurrent (content, scale, rangeDb))
        render (content, scale, rangeDb, grid);

    // Checked after rendering, so a fully transparent paint still refreshes the cache.
    if (! image.isValid() || opacity <= 0.0f)
        return;

    g.setOpacity (opacity);
    // The inverse scale turns pixels back into logical units before the shift: 1600 pixels at
    // density 2 cover 800 units.
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / pixelScale)
                                       .translated ((float) content.getX(), (float) content.getY()));
    g.setOpacity (1.0f);
}
} // namespace ravek::ui
