// The header's painting: brand, preset area, cap labels and indicators, separators, options, hover art.
#include "family/Header.h"

#include "family/ArtStore.h"
#include "family/TextDrawing.h"

#include <cstring>

namespace kestrin::family
{
namespace
{
    int round (float v) { return juce::roundToInt (v); }

    // Each value is rounded on its own, so the right edge is round (x) + round (w): x 10.4 and w
    // 5.4 end at 15, although their sum is 15.8.
    juce::Rectangle<int> box (float x, float y, float w, float h) { return { round (x), round (y), round (w), round (h) }; }

    // The exact bits as hex, for cache keys: two floats that differ in the last bit give different
    // keys, which rounded decimal text could merge.
    juce::String floatBits (float v)
    {
        juce::uint32 bits = 0;
        std::memcpy (&bits, &v, sizeof (bits));
        return juce::String::toHexString ((int) bits);
    }

    float physicalScale (juce::Graphics& g)
    {
        return juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    }

    // The sign of d sets the direction: 1 points right, -1 left. h is half the height, and ax is
    // the middle between tip and tails, so h 3.5 gives an arrow 3.5 wide and 7 tall.
    void strokeArrow (juce::Graphics& g, float ax, float cy, float h, float d, float thickness)
    {
        juce::Path p;
        p.startNewSubPath (ax - d * h / 2, cy - h);
        p.lineTo (ax + d * h / 2, cy);
        p.lineTo (ax - d * h / 2, cy + h);
        g.strokePath (p, juce::PathStrokeType (thickness));
    }
} // namespace

// A pressed cap counts as hot too, so code that wants hover alone must also test capDown. A null
// cap is neither, which lets callers pass caps that were not created.
bool Header::capHot (const detail::Cap* cap) const
{
    return cap != nullptr && (cap->getState() == juce::Button::buttonOver || cap->getState() == juce::Button::buttonDown);
}

bool Header::capDown (const detail::Cap* cap) const
{
    return cap != nullptr && cap->getState() == juce::Button::buttonDown;
}

void Header::paint (juce::Graphics& g)
{
    const juce::Graphics::ScopedSaveState save (g);
    // Everything painted below moves with this origin. paintLifts has to take the shift out again,
    // because its patch is placed against the whole frame.
    if (pixelShift != 0)
        g.setOrigin (0, round (pixelShift));

    // y0 is in design units, so it is added to a design position before the multiplication by s,
    // not after.
    const auto s = scale, y0 = layout.offsetY;
    paintBrand (g, s, y0);
    if (config.showPresetCaps)
        paintPresetArea (g, s, y0);

    const auto& m = config.metrics;
    for (const auto x : layout.separators)
    {
        // 0x24 is 36 of 255, about the 0.14 used for the brand divider. The cast picks the 0 to
        // 255 overload instead of the 0 to 1 one.
        g.setColour (theme.hairline.withAlpha ((juce::uint8) 0x24));
        // The x is rounded and the width stays 1 at every scale, so the line does not thicken as
        // the header grows; only its height scales.
        g.fillRect (juce::Rectangle<float> ((float) round (x * s), (y0 + m.dividerY) * s, 1.0f, m.dividerHeight * s));
    }
    paintCapLabels (g, s, y0);
    if (config.showOptionsCap)
        paintOptions (g, s);
}

void Header::paintBrand (juce::Graphics& g, float s, float y0)
{
    const auto& m = config.metrics;
    // A width of zero or less selects the built-in mark, divider and title. With a positive width
    // and no painter, no brand is drawn.
    if (config.brandWidth <= 0)
    {
        art::drawBrandMark (g, { m.logoX * s, (y0 + m.logoY) * s, m.logoWidth * s, m.logoHeight * s }, juce::Justification::centredLeft);
        g.setColour (theme.hairline.withAlpha (0.14f));
        g.fillRect (juce::Rectangle<float> ((float) round (m.dividerX * s), (y0 + m.dividerY) * s, 1.0f, m.dividerHeight * s));

        // Measured at scale 1 and scaled afterwards in the box. The box is at least 90 units wide:
        // a title of 70 gets 90, one of 100 gets 106.
        const auto w = detail::measure (config.title, m.titleSize, true, m.titleKerning);
        g.setFont (familyFont (m.titleSize * s, true).withExtraKerningFactor (m.titleKerning));
        g.setColour (theme.text);
        g.drawText (config.title, box (m.titleX * s, (y0 + m.textY) * s, juce::jmax (w + 6, 90.0f) * s, m.textHeight * s),
                    juce::Justification::centredLeft, false);
    }
    else if (config.brandPainter != nullptr)
    {
        // Keeps whatever colour, clip or transform the painter sets from leaking into the subtitle
        // and the later parts.
        const juce::Graphics::ScopedSaveState save (g);
        config.brandPainter (g, s);
    }

    if (layout.subtitleShown)
    {
        const auto w = detail::measure (config.subtitle, m.subtitleSize, false, m.subtitleKerning);
        g.setFont (familyFont (m.subtitleSize * s, false).withExtraKerningFactor (m.subtitleKerning));
        g.setColour (theme.muted);
        g.drawText (config.subtitle, box (layout.subtitleX * s, (y0 + m.textY) * s, (w + 6) * s, m.textHeight * s),
                    juce::Justification::centredLeft, false);
    }
}

void Header::paintPresetArea (juce::Graphics& g, float s, float y0)
{
    const auto& m = config.metrics;
    const auto p = layout.presetStart;
    if (! layout.arrowsHidden)
    {
        const std::pair<detail::Cap*, float> arrows[] = { { previousCap.get(), -1.0f }, { nextCap.get(), 1.0f } };
        for (const auto& [cap, d] : arrows)
        {
            // The sign of d also picks the position. With p 322 and scale 1.5, the arrows are
            // centred at 483 and 507.
            const auto x = d < 0 ? p : p + m.nextArrowOffset;
            // Tested before the hover shades, so a disabled arrow stays muted under the mouse. A
            // missing cap falls through to the idle shade.
            if (cap != nullptr && ! cap->isEnabled())
                g.setColour (theme.muted.withMultipliedAlpha (theme.mutedAlphaScale));
            else
                g.setColour (theme.textShade (0, 4, capHot (cap), capDown (cap)));
            strokeArrow (g, (float) round (x * s), (y0 + m.labelCentreY) * s, m.arrowSize * s, d, m.arrowStroke * s);
        }
    }

    // The hover art goes under the name, so it is painted first, and only while hovering, not
    // while pressed. It follows the shorter of the name and its room: a name of 80 with room for
    // 300 gives 80 + 2 * 8 = 96, starting 8 left of the text. The area stays in design units
    // because paintCapArt scales it.
    const auto nameWidth = detail::measure (presetName, m.presetNameSize, true);
    if (capHot (presetCap.get()) && ! capDown (presetCap.get()))
        paintCapArt (g, { p + layout.arrowRoom - m.softPadX, y0 + m.textY, juce::jmin (layout.presetNameWidth, nameWidth) + 2 * m.softPadX,
                          m.textHeight });

    g.setFont (familyFont (m.presetNameSize * s, true));
    g.setColour (theme.textShade (4, 5, capHot (presetCap.get()), capDown (presetCap.get())));
    g.drawText (presetName, box ((p + layout.arrowRoom) * s, (y0 + m.textY) * s, layout.presetNameWidth * s, m.textHeight * s),
                juce::Justification::centredLeft, true);
}

void Header::paintCapLabels (juce::Graphics& g, float s, float y0)
{
    const auto& m = config.metrics;
    const auto font = familyFont (m.capLabelSize * s, false);
    const auto centreY = (y0 + m.labelCentreY) * s;
    for (size_t i = 0; i < layout.slots.size(); ++i)
    {
        const auto& slot = layout.slots[i];
        const auto cx = (float) round (slot.centre * s);
        // Slots run parallel to config.caps, productCaps and capStates; the slots past the caps
        // belong to undo and redo. Changing the slot order in the layout breaks this indexing.
        if (i < config.caps.size())
        {
            auto* cap = productCaps[i].get();
            if (cap == nullptr)
                continue; // a host slot: the host draws its own control there
            const auto on = capStates[i];
            const auto ink = on ? theme.textShade (4, 5, capHot (cap), capDown (cap)) : theme.textShade (0, 2, capHot (cap), capDown (cap));
            drawCentredText (g, font, ink, slot.label, cx, centreY, s);
            if (on)
            {
                g.setColour (theme.accent);
                // With cx 500, scale 1 and y0 0, the bar covers x 490 to 510 and starts at y 24 +
                // 11 = 35.
                g.fillRect (round (cx - m.indicatorWidth * 0.5f * s), round ((y0 + m.labelCentreY + m.indicatorOffsetY) * s),
                            round (m.indicatorWidth * s), round (m.indicatorHeight * s));
            }
            continue;
        }

        // With five product caps, slot 5 is undo and slot 6 is redo.
        auto* cap = i == config.caps.size() ? undoCap.get() : redoCap.get();
        const auto ink = cap != nullptr && ! cap->isEnabled() ? theme.muted.withMultipliedAlpha (theme.mutedAlphaScale)
                                                                : theme.textShade (0, 2, capHot (cap), capDown (cap));
        drawCentredText (g, font, ink, slot.label, cx, centreY, s);
    }
}

void Header::paintOptions (juce::Graphics& g, float s)
{
    const auto& m = config.metrics;
    const auto* contract = deckContract();
    // Without a deck contract the three dots are drawn here, 8 units apart around the centre. With
    // one, only the hover and press light over the contract's pits is added.
    if (contract == nullptr)
    {
        g.setColour (theme.textShade (2, 4, capHot (optionsCap.get()), capDown (optionsCap.get())));
        for (int k = -1; k <= 1; ++k)
            g.fillEllipse ((layout.optionsCentre.x + (float) k * m.dotSpacing - m.dotRadius) * s, (layout.optionsCentre.y - m.dotRadius) * s,
                           2 * m.dotRadius * s, 2 * m.dotRadius * s);
        return;
    }

    if (! capHot (optionsCap.get()))
        return;
    const auto fw = (float) contract->frame.x;
    // Pits are in frame units, so the design radius is divided by design units per frame unit. For
    // a frame 2200 wide and a design of 1100, 1.95 / 0.5 gives 3.9.
    const auto r = (m.dotRadius + 0.25f) / (m.designWidth / fw);
    const auto gain = capDown (optionsCap.get()) ? theme.pitLiftGains[1] : theme.pitLiftGains[0];
    std::vector<art::Lift> lifts;
    // A square of side 2r with corner radius r is a circle centred on the pit.
    for (const auto& pit : contract->header.pits)
        lifts.push_back ({ pit.x - r, pit.y - r, 2 * r, 2 * r, r, gain, 0.0f });
    paintLifts (g, lifts);
}

// Takes lifts in frame units and renders them for the full component width in physical pixels.
// Without a store or contract it draws nothing.
void Header::paintLifts (juce::Graphics& g, const std::vector<art::Lift>& lifts)
{
    auto* store = art::Store::getInstance();
    const auto* contract = deckContract();
    if (store == nullptr || contract == nullptr)
        return;

    const auto p = physicalScale (g);
    const auto w = (float) getWidth();
    const auto width = round (w * p);
    // The height is rounded in logical units first, then in physical ones. A 2200 by 96 frame at
    // width 1000 and scale 1.5 gives 44, then 66; a single rounding would give 65.
    const auto height = round ((float) round ((float) contract->frame.y * w / (float) contract->frame.x) * p);

    art::Patch patch;
    if (getPeer() != nullptr)
    {
        juce::String missing;
        {
            art::ScopeMark mark;
            patch = art::renderPatch (*store, config.artSet, {}, {}, width, height, lifts);
            // The key must be read while the mark is still in scope. If it is not empty, this
            // paint draws no patch and leaves the work to the request below.
            missing = mark.getKey();
        }
        if (missing.isNotEmpty())
        {
            store->repaintWhenReady (this, {});
            // The job may outlive this paint, so it captures copies of its inputs and not the
            // header itself.
            store->requestAsync (missing, [set = config.artSet, width, height, lifts] (art::Store& st)
            {
                art::renderPatch (st, set, {}, {}, width, height, lifts);
            }, false);
            return;
        }
    }
    else
        patch = art::renderPatch (*store, config.artSet, {}, {}, width, height, lifts);

    // Takes out, in physical pixels, the origin shift made in paint: a shift of 3 at scale 2 is 6
    // pixels.
    art::drawCrisp (g, patch.image, p, (float) patch.bounds.getX(), (float) patch.bounds.getY() - p * pixelShift);
}

void Header::paintCapArt (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto& m = config.metrics;
    const auto s = scale;
    if (const auto* contract = deckContract())
    {
        const auto fw = (float) contract->frame.x;
        const auto k = m.designWidth / fw;
        // The shift is added in frame units, since paintLifts removes it from the patch as a
        // whole. With a frame of 2200, a width of 1100 and a shift of 3, the lift moves down 6.
        paintLifts (g, { { area.getX() / k, area.getY() / k + fw * pixelShift / juce::jmax ((float) getWidth(), 1.0f), area.getWidth() / k,
                           area.getHeight() / k, m.softRadius / k, theme.capArtFactors[0], m.softFeather / k } });
        return;
    }

    auto* store = art::Store::getInstance();
    if (store == nullptr)
        return;
    const auto p = physicalScale (g);
    const auto x = area.getX() * s * p, y = area.getY() * s * p, w = area.getWidth() * s * p, h = area.getHeight() * s * p;
    // From here on lengths are physical pixels. The feather is at least one pixel wide, which also
    // keeps the division by f below valid, and the margin holds its outer half.
    const auto f = juce::jmax (1.0f, p * s * m.softFeather);
    const auto margin = juce::jmax (1.0f, f / 2 + 0.5f);
    const auto drawBox = juce::Rectangle<float> (x - margin, y - margin, juce::jmax (0.0f, w + 2 * margin), juce::jmax (0.0f, h + 2 * margin))
                             .getSmallestIntegerContainer();
    if (drawBox.isEmpty())
        return;

    const auto opacity = theme.capArtFactors[1];
    const auto alpha = opacity <= 0 ? 0 : opacity >= 1 ? 255 : round (opacity * 255.0f);
    const auto colour = juce::Colours::white.withAlpha ((juce::uint8) alpha);
    // The radius stops at half the shorter side, so the straight parts, w / 2 - r and h / 2 - r,
    // do not go negative.
    const auto r = juce::jlimit (0.0f, juce::jmin (w, h) / 2, p * s * m.softRadius);

    // The key must hold every value that changes a pixel. The position is included because its
    // fraction alters the edge coverage; drawBox follows from these values.
    const auto key = "soft|" + floatBits (x) + "|" + floatBits (y) + "|" + floatBits (w) + "|" + floatBits (h) + "|" + floatBits (r) + "|"
                   + floatBits (f) + "|" + juce::String::toHexString ((int) colour.getARGB());
    auto image = store->getCached (store->controlArtCache, key);
    if (! image.isValid())
    {
        image = art::makeSoftwareImage (juce::Image::ARGB, drawBox.getWidth(), drawBox.getHeight());
        juce::Image::BitmapData px (image, juce::Image::BitmapData::writeOnly);
        for (int j = 0; j < drawBox.getHeight(); ++j)
            for (int i = 0; i < drawBox.getWidth(); ++i)
            {
                // Signed distance from the pixel's centre to the rounded outline, negative inside.
                // For w 40, h 20 and r 5, the middle has dx -15 and dy -5, so d is 0 - 5 - 5 =
                // -10, the distance to the nearest edge.
                const auto dx = std::abs ((float) drawBox.getX() + (float) i + 0.5f - (x + w / 2)) - (w / 2 - r);
                const auto dy = std::abs ((float) drawBox.getY() + (float) j + 0.5f - (y + h / 2)) - (h / 2 - r);
                const auto d = std::hypot (juce::jmax (dx, 0.0f), juce::jmax (dy, 0.0f)) + juce::jmin (juce::jmax (dx, dy), 0.0f) - r;
                // The edge ramps across the feather: with f 3, d -1.5 gives 1, d 0 gives 0.5 and d
                // 1.5 gives 0.
                const auto coverage = juce::jlimit (0.0f, 1.0f, 0.5f - d / f);
                if (coverage > 0)
                    px.setPixelColour (i, j, colour.withMultipliedAlpha (coverage));
            }
        image = store->getOrPut (store->controlArtCache, key, image);
    }
    art::drawCrisp (g, image, p, (float) drawBox.getX(), (float) drawBox.getY());
}
} // namespace kestrin::family
