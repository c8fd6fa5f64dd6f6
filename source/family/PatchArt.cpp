/*
 * Builds pieces of a control deck at a requested size and draws the brand picture. renderPatch
 * picks a master density, finds the rectangle in master pixels, looks in the store's cache and, on
 * a miss, applies lifts and then lights to a copy before resampling it. Three coordinate systems
 * meet here: design units, master pixels (times mx, my) and target pixels (times sx, sy).
 * drawBrandMark is separate: it fits the picture to an area and, on the software renderer, draws
 * from a chain of halved copies built once.
 */
#include "family/PatchArt.h"

#include "family/EmbeddedArt.h"
#include "family/Lanczos.h"

#include <cmath>

namespace kestrin::family::art
{
namespace
{
    // Master pixels per design unit, indexed by the density that useHighDensity returns; cropRect
    // uses the same index.
    constexpr double densities[] = { 2.0, 3.6 };
    constexpr int maxLevels = 8;
    constexpr int minReducibleHeight = 4;

    // Feather in master pixels: the given one when it is more than a pixel, else one pixel.
    double featherPixels (const Lift& lift, double mx)
    {
        return lift.feather > 0.0f && lift.feather * mx > 1.0 ? lift.feather * mx : 1.0;
    }

    // Master pixels a lift can touch. The margin e covers the outer half of the feather plus half
    // a pixel, and has to match the one in applyLift or soft edges would be cut off. For x = 10,
    // width = 20, mx = 2 and no feather, e is 1 and the box runs from 19 to 61.
    juce::Rectangle<int> liftBox (const Lift& lift, double mx, double my)
    {
        const auto e = juce::jmax (featherPixels (lift, mx) * 0.5 + 0.5, 1.0);
        const auto x0 = lift.x * mx - e, y0 = lift.y * my - e;
        const auto left = (int) std::floor (x0), top = (int) std::floor (y0);
        const auto right = (int) std::ceil (x0 + juce::jmax (2.0 * e + lift.width * mx, 0.0));
        const auto bottom = (int) std::ceil (y0 + juce::jmax (2.0 * e + lift.height * my, 0.0));
        return juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom);
    }

    // Whatever changes the picture must be part of the key, or a stale image would be returned.
    // Gain is rounded to thousandths, so 1.2504 and 1.25 share an entry. Feather is added only
    // above 0, because all other values mean the same one-pixel edge.
    juce::String patchKey (const juce::String& setName, const juce::String& patchName, const std::vector<PatchLight>& lights, int width,
                           int height, const std::vector<Lift>& lifts)
    {
        auto key = setName + "|patch|" + patchName + "|" + juce::String (width) + "x" + juce::String (height);
        for (const auto& light : lights)
            key << "|" << light.crop << makeKey (light.look);
        for (const auto& lift : lifts)
        {
            key << "|lift" << juce::String (lift.x) << " " << juce::String (lift.y) << " " << juce::String (lift.width) << " "
                << juce::String (lift.height) << ":" << juce::String (lift.radius) << ":" << juce::roundToInt (lift.gain * 1000.0f);
            if (lift.feather > 0.0f)
                key << ":" << juce::String (lift.feather);
        }
        return key;
    }

    // Scales the linear light of the pixels in a rounded rectangle, in place. Each pixel gets a
    // signed distance to the outline, that becomes a coverage, and the coverage blends the factor
    // between 1 and the gain. The image must have four bytes per pixel with alpha last.
    void applyLift (Store& store, juce::Image& copy, juce::Point<int> copyOrigin, const Lift& lift, double mx, double my)
    {
        const auto w = lift.width * mx, h = lift.height * my;
        // Leaving early at gain 1 also spares the pixels the rounding of a trip through the
        // tables.
        if (lift.gain == 1.0f || w <= 0.0 || h <= 0.0)
            return;

        const auto k = juce::jmax (featherPixels (lift, mx), 1.0);
        const auto e = juce::jmax (k * 0.5 + 0.5, 1.0);
        // The radius is limited to half the shorter side, so hx and hy below cannot become
        // negative.
        const auto r = juce::jlimit (0.0, juce::jmin (w, h) * 0.5, (double) lift.radius * mx);
        const auto cx = lift.x * mx + w * 0.5, cy = lift.y * my + h * 0.5;
        const auto hx = w * 0.5 - r, hy = h * 0.5 - r;

        const auto box = juce::Rectangle<double> (lift.x * mx - e, lift.y * my - e, w + 2.0 * e, h + 2.0 * e).getSmallestIntegerContainer();
        // The box is in master pixels while the copy may start elsewhere, so it is shifted first
        // and then clipped to what the copy holds.
        const auto inCopy = box.translated (-copyOrigin.x, -copyOrigin.y).getIntersection (copy.getBounds());
        const auto* toLinear = store.getSrgbToLinear();
        const auto* toSrgb = store.getLinearToSrgb();

        juce::Image::BitmapData px (copy, juce::Image::BitmapData::readWrite);
        for (int y = inCopy.getY(); y < inCopy.getBottom(); ++y)
            for (int x = inCopy.getX(); x < inCopy.getRight(); ++x)
            {
                const auto mxp = x + copyOrigin.x + 0.5, myp = y + copyOrigin.y + 0.5;
                const auto dx = std::abs (mxp - cx) - hx, dy = std::abs (myp - cy) - hy;
                // Distance to the rounded outline, negative inside: the first term measures
                // outside the inner rectangle, the second inside it, and r moves the result out to
                // the rounded edge.
                const auto d = std::hypot (juce::jmax (dx, 0.0), juce::jmax (dy, 0.0)) + juce::jmin (juce::jmax (dx, dy), 0.0) - r;
                // Coverage is 0.5 on the outline and runs from 1 to 0 across a band k wide. With k
                // = 4, a pixel centre 1 outside gets 0.25.
                const auto coverage = juce::jlimit (0.0, 1.0, 0.5 - d / k);
                auto* p = px.getPixelPointer (x, y);
                const auto alpha = p[3];
                // Skipping alpha 0 also prevents a division by zero below.
                if (coverage <= 0.0 || alpha == 0)
                    continue;
                // A gain of 1.5 at coverage 0.5 gives a factor of 1.25.
                const auto z = (float) ((lift.gain - 1.0) * coverage + 1.0);
                for (int ch = 0; ch < 3; ++ch)
                {
                    // The tables work on straight colour, so alpha is divided out first and
                    // multiplied back afterwards: 64 at alpha 128 becomes 127.
                    const auto c = alpha < 255 ? juce::jmin (255, p[ch] * 255 / alpha) : (int) p[ch];
                    // The index stops at 16383, so light raised beyond the top takes the last
                    // entry instead of reading past it.
                    const int lifted = toSrgb[juce::jlimit (0, 16383, (int) (z * toLinear[c] * 16383.0f + 0.5f))];
                    p[ch] = (juce::uint8) (alpha < 255 ? lifted * alpha / 255 : lifted);
                }
            }
    }
} // namespace

juce::Rectangle<int> cropRect (const ArtSet& set, const juce::String& cropName, int densityIndex)
{
    const auto found = set.contract.crops.find (cropName);
    // An unknown name yields an empty rectangle, which renderPatch leaves out of its area.
    if (found == set.contract.crops.end())
        return {};
    return densityIndex == 1 ? found->second.x36 : found->second.x2;
}

Patch renderPatch (Store& store, const juce::String& setName, const juce::String& patchName, const std::vector<PatchLight>& lights,
                   int width, int height, const std::vector<Lift>& lifts)
{
    const auto* set = store.findSet (setName);
    // The frame is a divisor below, so sizes under 1 are refused here.
    if (set == nullptr || set->contract.frame.x < 1 || set->contract.frame.y < 1)
        return {};
    if (patchName.isEmpty() && lights.empty() && lifts.empty())
        return {};

    const auto& contract = set->contract;
    const auto densityArt = patchName.isNotEmpty() ? patchName : ! lights.empty() ? lights.front().crop : contract.deck;
    const auto d = Store::useHighDensity (*set, densityArt, (double) width / contract.frame.x);
    const auto fw = juce::roundToInt (contract.frame.x * densities[d]), fh = juce::roundToInt (contract.frame.y * densities[d]);
    // Taken from the rounded master size, not from densities: a frame 101 wide at 3.6 gives 364
    // pixels and mx of about 3.604, so lifts line up with the actual picture.
    const auto mx = (double) fw / contract.frame.x, my = (double) fh / contract.frame.y;

    juce::Rectangle<int> area;
    auto unite = [&area] (juce::Rectangle<int> r)
    {
        // An empty rectangle at 0, 0 would otherwise stretch the area to the deck's corner.
        if (! r.isEmpty())
            area = area.isEmpty() ? r : area.getUnion (r);
    };
    // A named patch fixes the area by its own crop; lights and lifts do not enlarge it.
    if (patchName.isNotEmpty())
        area = cropRect (*set, patchName, d);
    else
    {
        for (const auto& light : lights)
            unite (cropRect (*set, light.crop, d));
        for (const auto& lift : lifts)
            unite (liftBox (lift, mx, my));
    }
    if (area.isEmpty())
        return {};

    const auto sx = (double) width / fw, sy = (double) height / fh;
    // Rounded outwards so that partly covered target pixels are included: 19 to 61 at sx = 0.4
    // becomes 7 to 25.
    const auto bounds = juce::Rectangle<int>::leftTopRightBottom ((int) std::floor (area.getX() * sx), (int) std::floor (area.getY() * sy),
                                                                  (int) std::ceil (area.getRight() * sx), (int) std::ceil (area.getBottom() * sy));
    const auto key = patchKey (set->name, patchName, lights, width, height, lifts);
    // Checked before any master is loaded, so a hit costs no image work.
    if (auto hit = store.getCached (store.controlArtCache, key); hit.isValid())
        return { hit, bounds };

    const auto source = store.loadImage (*set, patchName.isNotEmpty() ? patchName : contract.deck, d);
    std::vector<juce::Image> lightImages;
    for (const auto& light : lights)
        lightImages.push_back (store.loadImage (*set, light.crop, d));
    // All images are requested before this test. Returning here caches nothing, so a later call
    // tries again.
    if (bakeDeferred() || ! source.isValid())
        return {};

    juce::Image copy;
    juce::Point<int> copyOrigin;
    if (patchName.isNotEmpty())
    {
        copy = copyRegion (source, source.getBounds());
        copyOrigin = area.getPosition();
    }
    else
    {
        // Room for the resampling filter, which reaches 3 pixels, or 3 / scale when reducing. At a
        // scale of 0.5 it reaches 6 and the margin is 16, so edge pixels are repeated only where
        // the master itself ends.
        const auto m = 2 * (int) std::ceil (juce::jmax (1.0 / juce::jmin (sx, sy), 1.0) * 3.0) + 4;
        const auto region = area.expanded (m).getIntersection (source.getBounds());
        copy = copyRegion (source, region);
        copyOrigin = region.getPosition();
    }
    // applyLift reads alpha from the fourth byte, and resampleImage writes nothing unless the
    // format matches the ARGB output.
    if (copy.getFormat() != juce::Image::ARGB)
        return {};

    // Lifts come before the lights, so a gain does not scale what the lights bring in.
    for (const auto& lift : lifts)
        applyLift (store, copy, copyOrigin, lift, mx, my);
    for (size_t i = 0; i < lights.size(); ++i)
    {
        const auto crop = cropRect (*set, lights[i].crop, d);
        applyLight (lightImages[i], {}, copy, crop.getPosition() - copyOrigin, crop.getWidth(), crop.getHeight(), lights[i].look);
    }

    auto out = makeSoftwareImage (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight());
    // resampleImage changes the area it is given, so it gets a copy and bounds stays as the
    // returned position.
    auto target = bounds;
    resampleImage (copy, copyOrigin, out, bounds.getPosition(), target, sx, sy);
    return { store.getOrPut (store.controlArtCache, key, out), bounds };
}

//==============================================================================
juce::Image brandMark()
{
    // The static local is initialised once, even with several threads calling, and a failed decode
    // is remembered as well.
    static const juce::Image picture = []
    {
        int size = 0;
        const auto* data = brandMarkData (size);
        return data != nullptr ? Store::toSoftwareImage (data, (size_t) size) : juce::Image();
    }();
    return picture;
}

namespace detail
{
    // Halves repeatedly with a 2 x 2 average. A picture 96 high gives 96, 48, 24, 12, 6 and 3: six
    // levels, since 3 is too low to reduce again.
    std::vector<juce::Image> reducedCopies (const juce::Image& image)
    {
        std::vector<juce::Image> levels;
        if (! image.isValid())
            return levels;
        levels.push_back (image);
        while ((int) levels.size() < maxLevels && levels.back().getHeight() >= minReducibleHeight)
        {
            const auto previous = levels.back().convertedToFormat (juce::Image::ARGB);
            const auto w = (previous.getWidth() + 1) / 2, h = (previous.getHeight() + 1) / 2;
            juce::Image next (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
            const juce::Image::BitmapData src (previous, juce::Image::BitmapData::readOnly);
            juce::Image::BitmapData dst (next, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    // For an odd size the last column or row has no partner and still divides by
                    // 4. Two pixels of 200 at the right edge give 100, so the edge fades where the
                    // picture ends and the scale stays exactly 2.
                    int sum[4] = {};
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx)
                            if (2 * x + dx < src.width && 2 * y + dy < src.height) // outside counts as 0
                            {
                                const auto* p = src.getPixelPointer (2 * x + dx, 2 * y + dy);
                                for (int ch = 0; ch < 4; ++ch)
                                    sum[ch] += p[ch];
                            }
                    auto* q = dst.getPixelPointer (x, y);
                    for (int ch = 0; ch < 4; ++ch)
                        q[ch] = (juce::uint8) ((sum[ch] + 2) / 4);
                }
            levels.push_back (next);
        }
        return levels;
    }

    // Starts at the coarsest level and moves finer while that level is too short. A picture 96
    // high with six levels, drawn 30 high, passes 3, 6, 12 and 24 and stops at level 1 with 48.
    // The 0.001 lets a height a rounding error above 48 still use that level.
    int brandLevelFor (float deviceHeight, int pictureHeight, int levels)
    {
        const auto t = deviceHeight - 0.001f;
        auto n = juce::jmax (0, levels - 1);
        while (n > 0 && t > (float) pictureHeight / (float) (1 << n))
            --n;
        return n;
    }
} // namespace detail

void drawBrandMark (juce::Graphics& g, juce::Rectangle<float> area, int justificationFlags)
{
    const auto picture = brandMark();
    if (! picture.isValid() || area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    auto s = area.getHeight() / (float) picture.getHeight();
    // Height sets the scale unless the width would overflow. In a 100 x 48 area, a 394 x 96
    // picture starts at 0.5, is 197 wide and drops to about 0.254.
    if ((float) picture.getWidth() * s > area.getWidth())
        s = area.getWidth() / (float) picture.getWidth();
    const auto dw = (float) picture.getWidth() * s, dh = (float) picture.getHeight() * s;

    const juce::Justification j (justificationFlags);
    // Centring wins over right or bottom when both flags are set; with neither, the picture sits
    // at the left or top.
    const auto x = j.testFlags (juce::Justification::horizontallyCentred) ? area.getX() + (area.getWidth() - dw) * 0.5f
                 : j.testFlags (juce::Justification::right)               ? area.getRight() - dw
                                                                          : area.getX();
    const auto y = j.testFlags (juce::Justification::verticallyCentred) ? area.getY() + (area.getHeight() - dh) * 0.5f
                 : j.testFlags (juce::Justification::bottom)             ? area.getBottom() - dh
                                                                         : area.getY();
    const auto fit = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                         .getTransformToFit (picture.getBounds().toFloat(), { x, y, dw, dh });

    const juce::Graphics::ScopedSaveState save (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    if (dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext()) != nullptr)
    {
        static const auto levels = detail::reducedCopies (picture);
        const auto level = detail::brandLevelFor (g.getInternalContext().getPhysicalPixelScaleFactor() * dh, picture.getHeight(),
                                                  (int) levels.size());
        if (level > 0)
        {
            // Scaling by 2 to the level first restores full-picture coordinates, so the same fit
            // transform serves all levels.
            g.drawImageTransformed (levels[(size_t) level], juce::AffineTransform::scale ((float) (1 << level)).followedBy (fit));
            return;
        }
    }
    if (! g.isClipEmpty())
        g.drawImageTransformed (picture, fit);
}
} // namespace kestrin::family::art
