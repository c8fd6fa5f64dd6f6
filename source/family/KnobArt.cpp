/*
 * Bakes knob and lamp images from an art set's master images, lights them with a coloured light
 * map and draws lamps and captions with the result. renderKnob and renderLamp work alike: find a
 * set that has the control, look in controlArtCache, load the masters, stop if baking is deferred,
 * and otherwise light, scale and store the image. The prepare functions fill that cache ahead of
 * painting. When drawLamp paints on screen and an image is missing, it asks for a background bake
 * and a repaint. Cached and loaded images are shared, so changes are made on copies.
 */
#include "family/KnobArt.h"

#include "family/Lanczos.h"
#include "family/TextDrawing.h"

#include <cmath>

namespace kestrin::family::art
{
namespace
{
    // Pixels per design unit above which the denser master is used; the small margin keeps an
    // exact 2x on the normal one.
    constexpr double highDensityThreshold = 2.001;

    juce::String knobKind (bool dim) { return dim ? "|knobdim" : "|knob"; }
    juce::String bodyKind (bool dim) { return dim ? "|bodydim" : "|body"; }

    struct KnobArtNames
    {
        juce::String body, cap, light;
        bool dim = false;
    };

    // The dim art is used only when both its body and its cap are named. The returned flag tells
    // what was really chosen, so a dim request that falls back shares its cache entries with the
    // normal knob.
    KnobArtNames namesFor (const KnobSpec& spec, bool dim)
    {
        const auto useDim = dim && spec.dimBody.isNotEmpty() && spec.dimCap.isNotEmpty();
        return { useDim ? spec.dimBody : spec.body, useDim ? spec.dimCap : spec.cap, spec.light, useDim };
    }

    // One index serves the body, cap, light and master geometry, which must match. With frame 64,
    // 128 pixels give 2.0 and stay on 0, while 129 give about 2.016 and take 1 if the body has
    // that image.
    int knobDensity (const ArtSet& set, const KnobSpec& spec, int pixelSize)
    {
        return (double) pixelSize / spec.frame > highDensityThreshold && Store::hasImage (set, spec.body, 1) ? 1 : 0;
    }

    // Premultiplied source-over of the cap cell onto the crop, both 4 bytes per pixel.
    void compositeOver (const juce::Image& source, juce::Rectangle<int> sourceArea, juce::Image& dest, juce::Point<int> at)
    {
        const juce::Image::BitmapData src (source, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData dst (dest, juce::Image::BitmapData::readWrite);
        if (src.pixelStride != 4 || dst.pixelStride != 4)
            return;
        for (int y = 0; y < sourceArea.getHeight(); ++y)
            for (int x = 0; x < sourceArea.getWidth(); ++x)
            {
                const auto sx = sourceArea.getX() + x, sy = sourceArea.getY() + y, dx = at.x + x, dy = at.y + y;
                // Pixels outside either image are skipped, so a cell that overhangs the crop is
                // clipped.
                if (! juce::isPositiveAndBelow (sx, src.width) || ! juce::isPositiveAndBelow (sy, src.height)
                    || ! juce::isPositiveAndBelow (dx, dst.width) || ! juce::isPositiveAndBelow (dy, dst.height))
                    continue;
                const auto* s = src.getPixelPointer (sx, sy);
                if (s[3] == 0)
                    continue;
                auto* d = dst.getPixelPointer (dx, dy);
                // Alpha goes through the same sum as the colours, and 127 rounds the division.
                // With d 200, s 100 and source alpha 128: (200 * 127 + 127) / 255 = 100, plus 100
                // gives 200.
                for (int ch = 0; ch < 4; ++ch)
                    d[ch] = (juce::uint8) juce::jmin (255, (d[ch] * (255 - s[3]) + 127) / 255 + s[ch]);
            }
    }
} // namespace

juce::String makeKey (const LightLook& look)
{
    // Rounding to thousandths lets looks that differ by less share one cached image. White at
    // intensity 0.06 with the other defaults gives |ffffffff:60:0:1000.
    return "|" + juce::String::toHexString ((int) look.colour) + ":" + juce::String (juce::roundToInt (look.intensity * 1000.0f)) + ":"
         + juce::String (juce::roundToInt (look.whiteMix * 1000.0f)) + ":" + juce::String (juce::roundToInt (look.tintHold * 1000.0f));
}

juce::Image copyRegion (const juce::Image& source, juce::Rectangle<int> area)
{
    auto copy = makeSoftwareImage (juce::Image::ARGB, area.getWidth(), area.getHeight());
    if (! source.isValid())
        return copy;
    const juce::Image::BitmapData src (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (copy, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < copy.getHeight(); ++y)
        for (int x = 0; x < copy.getWidth(); ++x)
        {
            // Clamping repeats the edge pixels: column -2 of the area reads source column 0.
            const auto sx = juce::jlimit (0, src.width - 1, area.getX() + x);
            const auto sy = juce::jlimit (0, src.height - 1, area.getY() + y);
            const auto* s = src.getPixelPointer (sx, sy);
            auto* d = dst.getPixelPointer (x, y);
            if (src.pixelStride == 4)
                std::memcpy (d, s, 4);
            else if (src.pixelStride == 3)
            {
                std::memcpy (d, s, 3);
                d[3] = 255;
            }
            else
                d[0] = d[1] = d[2] = d[3] = s[0];
        }
    return copy;
}

void applyLight (const juce::Image& light, juce::Point<int> lightOrigin, juce::Image& destination, juce::Point<int> destOffset,
                 int width, int height, const LightLook& look)
{
    auto* store = Store::getInstance();
    // The lookup tables belong to the store, so without one the destination stays unlit.
    if (look.intensity <= 0.0f || store == nullptr || ! light.isValid() || ! destination.isValid())
        return;
    const juce::Image::BitmapData lightPixels (light, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (destination, juce::Image::BitmapData::readWrite);
    if (lightPixels.pixelStride < 3 || dst.pixelStride != 4)
        return;

    const auto* toLinear = store->getSrgbToLinear();
    const auto* toSrgb = store->getLinearToSrgb();
    // Takes linear 0..1 to a table index of 0..16383. Sums above 1, as when strong light falls on
    // a bright pixel, clamp to the last entry instead of reading past it.
    auto srgb = [toSrgb] (float v) { return toSrgb[juce::jlimit (0, 16383, (int) (v * 16383.0f + 0.5f))]; };

    // Channels in memory order: blue, green, red.
    const juce::Colour colour (look.colour);
    const juce::uint8 bytes[3] = { colour.getBlue(), colour.getGreen(), colour.getRed() };
    const auto whiteMix = juce::jlimit (0.0f, 1.0f, look.whiteMix);
    float lightColour[3], tint[3];
    // At least 1, so a black colour does not divide by zero below.
    const auto m = (float) juce::jmax (1, (int) juce::jmax (bytes[0], bytes[1], bytes[2]));
    for (int ch = 0; ch < 3; ++ch)
    {
        // The mix toward white happens in linear light: whiteMix 0 keeps the colour and 1 gives
        // all three channels the plain intensity.
        lightColour[ch] = ((1.0f - whiteMix) * toLinear[bytes[ch]] + whiteMix) * look.intensity;
        // The colour relative to its brightest channel: bytes 50, 100 and 200 give 0.25, 0.5 and
        // 1, hence a saturation of 0.75 below.
        tint[ch] = (float) bytes[ch] / m;
    }
    const auto saturation = 1.0f - juce::jmin (tint[0], tint[1], tint[2]);
    // The least saturation a re-tinted pixel aims for. A tintHold of 0.4 with saturation 0.75
    // gives 0.6 * 0.75 = 0.45; a tintHold of 1 gives 0.
    const auto floor = (1.0f - juce::jlimit (0.0f, 1.0f, look.tintHold)) * saturation;
    const auto retint = look.tintHold < 1.0f;

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto lx = lightOrigin.x + x, ly = lightOrigin.y + y, dx = destOffset.x + x, dy = destOffset.y + y;
            if (! juce::isPositiveAndBelow (lx, lightPixels.width) || ! juce::isPositiveAndBelow (ly, lightPixels.height)
                || ! juce::isPositiveAndBelow (dx, dst.width) || ! juce::isPositiveAndBelow (dy, dst.height))
                continue;
            // Only the first byte is read, so the light map counts as grey and its own colour and
            // alpha have no effect.
            const auto lightByte = lightPixels.getPixelPointer (lx, ly)[0];
            if (lightByte == 0)
                continue;
            auto* p = dst.getPixelPointer (dx, dy);
            const auto alpha = p[3];
            // Light adds nothing where there is no art, and the division by alpha below needs it
            // above zero.
            if (alpha == 0)
                continue;

            const auto l = toLinear[lightByte];
            int c[3];
            // Measured before the light is added, to weigh the light against the unlit pixel
            // below.
            auto brightest = 0.0f;
            for (int ch = 0; ch < 3; ++ch)
            {
                // The tables work on straight colour, so premultiplying is undone first: 64 at
                // alpha 128 becomes 64 * 255 / 128 = 127. The last loop turns it back into 64.
                c[ch] = alpha < 255 ? juce::jmin (255, p[ch] * 255 / alpha) : p[ch];
                brightest = juce::jmax (brightest, toLinear[c[ch]]);
            }
            for (int ch = 0; ch < 3; ++ch)
                c[ch] = srgb (toLinear[c[ch]] + lightColour[ch] * l);

            // A grey or white colour has no hue to pull toward, and its zero saturation would be a
            // divisor below.
            if (retint && saturation > 0.0f)
            {
                const auto a = look.intensity * l;
                // How far to move toward the tint: light 0.1 on a base of 0.3 gives 0.2 / 0.4 =
                // 0.5, and light as strong as the base gives about 1. The tiny term keeps the
                // divisor above zero.
                const auto t = juce::jmin (1.0f, 2.0f * a / (a + brightest + 0.000001f));
                const auto v = (float) juce::jmax (c[0], c[1], c[2]) / 255.0f;
                if (t > 0.0f && v > 0.0f)
                {
                    const auto pixelSaturation = 1.0f - (float) juce::jmin (c[0], c[1], c[2]) / 255.0f / v;
                    // The pixel keeps its own saturation between the floor and the colour's own,
                    // so it does not end up more vivid than the colour.
                    const auto target = juce::jlimit (0.0f, saturation, juce::jmax (floor, pixelSaturation));
                    for (int ch = 0; ch < 3; ++ch)
                    {
                        // Keeps the pixel's brightest level, since the channel with tint 1 gets
                        // 255 * v. With v 0.8, target half of saturation and tint 0.25 the goal is
                        // 204 * (1 - 0.5 * 0.75) = 127.5.
                        const auto goal = 255.0f * v * (1.0f - (target / saturation) * (1.0f - tint[ch]));
                        c[ch] = juce::jlimit (0, 255, juce::roundToInt ((float) c[ch] + (goal - (float) c[ch]) * t));
                    }
                }
            }

            for (int ch = 0; ch < 3; ++ch)
                p[ch] = (juce::uint8) (alpha < 255 ? (c[ch] * alpha + 127) / 255 : c[ch]);
        }
}

//==============================================================================
const ArtSet* Store::contractFor (const juce::String& setName, int px)
{
    const juce::ScopedLock sl (lock);
    // The named set comes first and "family" is the fallback, tested for this knob size, so one
    // control may use both sets at different sizes.
    for (const auto& name : { setName, juce::String ("family") })
        if (const auto* set = findSet (name); set != nullptr && set->contract.knobs.count (px) != 0)
            return set;
    return nullptr;
}

const ArtSet* Store::lampContractFor (const juce::String& setName)
{
    const juce::ScopedLock sl (lock);
    // Chosen apart from the knobs: a set with knobs but no lamp takes its lamp from "family".
    for (const auto& name : { setName, juce::String ("family") })
        if (const auto* set = findSet (name); set != nullptr && set->contract.hasLamp)
            return set;
    return nullptr;
}

const KnobSpec* Store::knobSpecFor (const juce::String& setName, int px)
{
    const auto* set = contractFor (setName, px);
    // at() finds its entry because contractFor returns only sets that hold px.
    return set != nullptr ? &set->contract.knobs.at (px) : nullptr;
}

void Store::preloadKnobImages (const juce::String& setName, int px, int pixelSize, bool dim)
{
    const auto* set = contractFor (setName, px);
    if (set == nullptr)
        return;
    const auto& spec = set->contract.knobs.at (px);
    const auto names = namesFor (spec, dim);
    // Uses the same name and density choice as renderKnob, so the images loaded here are the ones
    // it will ask for.
    const auto d = knobDensity (*set, spec, pixelSize);
    for (const auto& name : { names.body, names.cap, names.light })
        loadImage (*set, name, d);
}

void Store::prepareKnobs (const juce::String& setName, int px, int frameIndex, const LightLook& look, int pixelSize)
{
    if (pixelSize <= 1)
        return;
    if (canBakeNow())
        preloadKnobImages (setName, px, pixelSize, false);

    // Holds what sets this bake apart; the prefix sets it off from the cache keys, which begin
    // with a set name.
    const auto key = "prepare|" + setName + "|knob|" + juce::String (px) + "|" + juce::String (pixelSize) + "|"
                   + juce::String (frameIndex) + makeKey (look);
    // The values are captured by copy because the job can outlive this call. The returned image is
    // dropped, as renderKnob has already put it in the cache.
    requestAsync (key, [setName, px, frameIndex, look, pixelSize] (Store& s)
    {
        renderKnob (s, setName, px, frameIndex, look, pixelSize, false);
    }, false);
}

//==============================================================================
juce::Image renderKnob (Store& store, const juce::String& setName, int px, int frameIndex, const LightLook& look, int pixelSize, bool dim)
{
    const auto* set = store.contractFor (setName, px);
    if (set == nullptr || pixelSize < 2)
        return {};

    const auto& spec = set->contract.knobs.at (px);
    const auto names = namesFor (spec, dim);
    // An index outside the strip shows its first or last frame, and a frame count of 0 gives frame
    // 0.
    const auto frame = juce::jlimit (0, juce::jmax (0, spec.frames - 1), frameIndex);
    const auto d = knobDensity (*set, spec, pixelSize);
    const auto& master = spec.masters[(size_t) d];

    const auto sizes = "|" + juce::String (px) + "|" + juce::String (pixelSize);
    // Built from the name of the set that was found, so different set names that fall back to the
    // same set share one image.
    const auto key = set->name + knobKind (names.dim) + sizes + "|" + juce::String (frame) + makeKey (look);
    if (auto hit = store.getCached (store.controlArtCache, key); hit.isValid())
        return hit;

    const auto body = store.loadImage (*set, names.body, d);
    const auto cap = store.loadImage (*set, names.cap, d);
    const auto light = store.loadImage (*set, names.light, d);
    // Checked after the three loads and before any drawing. Returning here stores nothing, so a
    // later call can try again.
    if (bakeDeferred() || ! body.isValid() || master.size < 1)
        return {};

    // Output pixels per master pixel: 128 from a master of 512 gives 0.25.
    const auto g = (double) pixelSize / master.size;
    // Without frame or look in the key, the costly scaling of the whole body is done once for all
    // of them.
    const auto bodyKey = set->name + bodyKind (names.dim) + sizes;
    auto scaledBody = store.getCached (store.controlArtCache, bodyKey);
    if (! scaledBody.isValid())
    {
        auto fresh = makeSoftwareImage (juce::Image::ARGB, pixelSize, pixelSize);
        juce::Rectangle<int> area (0, 0, pixelSize, pixelSize);
        resampleImage (body, {}, fresh, {}, area, g, g);
        scaledBody = store.getOrPut (store.controlArtCache, bodyKey, fresh);
    }

    // A deep copy: the cached body is shared by every frame and look and must never be drawn on.
    auto result = scaledBody.createCopy();

    // Without a cap or a position for this frame, the result is the bare body.
    if (cap.isValid() && frame < (int) master.at.size() && master.cellWidth > 0 && master.cellHeight > 0)
    {
        const auto cw = master.cellWidth, ch = master.cellHeight;
        // Cells run row by row: with 8 columns, frame 10 is at column 2, row 1.
        const juce::Rectangle<int> cell ((frame % master.cols) * cw, (frame / master.cols) * ch, cw, ch);
        const auto at = master.at[(size_t) frame];

        // Margin in master pixels around the cap for the reach of the resampling, wider when
        // shrinking: g 0.25 gives 12 + 1 = 13, and g of 1 or more gives 4.
        const auto pad = (int) std::ceil (juce::jmax (1.0 / g, 1.0) * 3.0) + 1;
        // The crop reaches further than the redrawn target, so that target pixels at the rim still
        // find their neighbours in it. With g 0.25 this is 26 + 4 + 1 = 31.
        const auto r = 2 * pad + (int) std::ceil (1.0 / g) + 1;
        const auto cropArea = juce::Rectangle<int> (at.x - r, at.y - r, cw + 2 * r, ch + 2 * r).getIntersection (body.getBounds());
        auto crop = copyRegion (body, cropArea);
        // Normally r on both axes, but less where the body's edge cut the crop: a cap at x 10 with
        // r 31 stays at 10.
        const auto inCrop = at - cropArea.getPosition();
        // The cap goes on first so that the light falls on it. The light strip is read at the same
        // cell, so it must share the cap's grid.
        compositeOver (cap, cell, crop, inCrop);
        applyLight (light, cell.getPosition(), crop, inCrop, cw, ch, look);

        // Rounded outward to whole output pixels: at.x 200, pad 13 and g 0.25 give 46.75, so the
        // target starts at 46.
        const auto x0 = (int) std::floor ((at.x - pad) * g), y0 = (int) std::floor ((at.y - pad) * g);
        const auto x1 = (int) std::ceil ((at.x + cw + pad) * g), y1 = (int) std::ceil ((at.y + ch + pad) * g);
        juce::Rectangle<int> target (x0, y0, x1 - x0, y1 - y0);
        // Only the rectangle around the cap is resampled again. Its scale and origin match those
        // of the whole body, so the patch lines up with the pixels around it.
        resampleImage (crop, cropArea.getPosition(), result, {}, target, g, g);
    }

    return store.getOrPut (store.controlArtCache, key, result);
}

juce::Image renderLamp (Store& store, const juce::String& setName, const LightLook& look, int pixelWidth)
{
    const auto* set = store.lampContractFor (setName);
    if (set == nullptr || pixelWidth < 2)
        return {};

    const auto& lamp = set->contract.lamp;
    const auto designWidth = lamp.size.x < 2 ? 1 : lamp.size.x;
    // Keeps the design's proportions: 40 x 21 at 50 pixels wide gives 26.25, so 26, and at least
    // 1.
    const auto pixelHeight = juce::jmax (1, juce::roundToInt ((double) lamp.size.y * pixelWidth / designWidth));
    // The key holds the look and not the state, so states with equal looks share an image.
    const auto key = set->name + "|lamp|" + juce::String (pixelWidth) + makeKey (look);
    if (auto hit = store.getCached (store.controlArtCache, key); hit.isValid())
        return hit;

    const auto d = (double) pixelWidth / designWidth > highDensityThreshold && Store::hasImage (*set, lamp.body, 1) ? 1 : 0;
    const auto body = store.loadImage (*set, lamp.body, d);
    const auto light = store.loadImage (*set, lamp.light, d);
    // The format is tested because applyLight leaves a destination without 4 bytes per pixel
    // unlit.
    if (bakeDeferred() || ! body.isValid() || body.getFormat() != juce::Image::ARGB)
        return {};

    auto lit = body.createCopy();
    applyLight (light, {}, lit, {}, lit.getWidth(), lit.getHeight(), look);
    auto out = makeSoftwareImage (juce::Image::ARGB, pixelWidth, pixelHeight);
    juce::Rectangle<int> area (0, 0, pixelWidth, pixelHeight);
    // The two axes have their own scales because the height was rounded.
    resampleImage (lit, {}, out, {}, area, (double) pixelWidth / lit.getWidth(), (double) pixelHeight / lit.getHeight());
    return store.getOrPut (store.controlArtCache, key, out);
}

void prepareLamps (float scale, float physicalScale)
{
    const auto size = lampPixelSize (scale, physicalScale);
    auto* store = Store::getInstance();
    // The same lower limit as in renderLamp, which gives no image below 2 pixels.
    if (size <= 1 || store == nullptr)
        return;
    const Theme theme;
    for (int state = 0; state < 4; ++state)
        renderLamp (*store, theme.artSet, lampLookFor (state), size);
}
} // namespace kestrin::family::art

namespace kestrin::family
{
namespace
{
    constexpr float faintLamp = 0.06f;
    // Distances from the left edge before scaling: at scale 1.5 the lamp's centre is 12 in and the
    // text starts at 25.5.
    constexpr float captionLampX = 8.0f, captionTextX = 17.0f, captionTextSize = 13.0f;
    const juce::Colour captionBright { 0xfff2f5f8 }, captionNormal { 0xffc4cad3 };

    bool isSoftwareRenderer (juce::Graphics& g)
    {
        return dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext()) != nullptr;
    }
} // namespace

art::LightLook lampLookFor (int state)
{
    const Theme theme;
    if (state == 3)
        return { theme.alert.getARGB(), theme.lampLevelOn, 0.0f, theme.lampTintHold };
    // The faint level is above zero, so applyLight still tints a lamp in state 0.
    const auto intensity = state == 0 ? faintLamp : state == 1 ? theme.lampLevelDim : theme.lampLevelOn;
    return { theme.accent.getARGB(), intensity, 0.0f, theme.tintHoldFor() };
}

int lampPixelSize (float scale, float physicalScale)
{
    auto* store = art::Store::getInstance();
    const auto* set = store != nullptr ? store->lampContractFor (Theme().artSet) : nullptr;
    // prepareLamps and drawLamp both take their width from here, so equal scales lead to the same
    // cache key. A width of 18 at scale 1.5 and physical scale 2 gives 54.
    return set != nullptr ? juce::roundToInt ((float) set->contract.lamp.size.x * scale * physicalScale) : 0;
}

void drawLamp (juce::Graphics& g, juce::Component& client, int state, float centreX, float centreY, float scale)
{
    const Theme theme;
    auto* store = art::Store::getInstance();
    const auto* set = store != nullptr ? store->lampContractFor (theme.artSet) : nullptr;
    if (set == nullptr)
        return;

    // Held at 1 or more, so a context that shrinks its content still gets a lamp baked at full
    // logical size.
    const auto p = juce::jmax (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);
    const auto pixelWidth = lampPixelSize (scale, p);
    const auto look = lampLookFor (state);

    juce::Image image;
    // A component without a window is drawn straight away, since no later repaint would fill in a
    // missing lamp.
    if (client.getPeer() != nullptr)
    {
        juce::String missing;
        {
            art::ScopeMark mark;
            image = art::renderLamp (*store, theme.artSet, look, pixelWidth);
            // The key must be read while the mark still exists, hence the inner scope.
            missing = mark.getKey();
        }
        if (missing.isNotEmpty())
        {
            // The client is registered before the bake is requested, so a quick bake finds it
            // waiting. This paint draws no lamp.
            store->repaintWhenReady (&client, {});
            // Theme is a local here, so its set name is copied into the job.
            store->requestAsync (missing, [artSet = theme.artSet, look, pixelWidth] (art::Store& s)
            {
                art::renderLamp (s, artSet, look, pixelWidth);
            }, false);
            return;
        }
    }
    else
        image = art::renderLamp (*store, theme.artSet, look, pixelWidth);

    if (! image.isValid())
        return;

    const auto& lamp = set->contract.lamp;
    const auto k = (float) pixelWidth / (float) (lamp.size.x < 2 ? 1 : lamp.size.x);
    // Rounded to whole physical pixels so the lamp stays sharp. With centreX 20, p 2, k 2 and a
    // lamp centre at 9, left is 40 - 18 = 22.
    const auto left = std::round (centreX * p - k * lamp.centre.x);
    const auto top = std::round (centreY * p - k * lamp.centre.y);

    const auto contextScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto largest = (float) juce::jmax (image.getWidth(), image.getHeight());
    // True when the scale error adds up to less than a hundredth of a pixel across the image. With
    // p 2 and 54 pixels, the scales may differ by about 0.00037; a context at 0.5, where p is 1,
    // takes the path below.
    if (isSoftwareRenderer (g) && p * 0.01f > std::abs (contextScale - p) * largest)
    {
        const juce::Graphics::ScopedSaveState save (g);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        // Cancels the context's scale, so image pixels fall on physical pixels and the translation
        // is in whole ones; low quality resampling then loses nothing.
        g.addTransform (juce::AffineTransform::scale (1.0f / p));
        g.drawImageTransformed (image, juce::AffineTransform::translation (left, top));
        return;
    }
    // Here the context keeps its scale, so the position is divided by p: left 22 at p 2 becomes
    // 11.
    if (! g.isClipEmpty())
        g.drawImageTransformed (store->imageForContext (g, image),
                                juce::AffineTransform::scale (1.0f / p).translated (left / p, top / p));
}

void drawCaption (juce::Graphics& g, juce::Component& client, juce::Rectangle<int> area, const juce::String& text, int lampState,
                  bool highlighted, bool selected, float scale)
{
    // Whole-number halving: y 10 and height 21 give 20. Lamp and text share this centre line.
    const auto centreY = (float) (area.getY() + area.getHeight() / 2);
    drawLamp (g, client, lampState, (float) area.getX() + captionLampX * scale, centreY, scale);
    const auto font = familyFont (captionTextSize * scale, false);
    drawText (g, font, text, (float) area.getX() + captionTextX * scale, centredBaseline (font, centreY),
              highlighted || selected ? captionBright : captionNormal);
}
} // namespace kestrin::family
