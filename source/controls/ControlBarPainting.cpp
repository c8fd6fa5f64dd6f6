// The knobs the bar paints: track, knob picture from the family art, dimming, value arc and caption,
// and the dynamic range ring.
#include "controls/ControlBar.h"

#include "family/ArtStore.h"
#include "family/KnobArt.h"
#include "family/TextDrawing.h"
#include "editor/Palette.h"
#include "kit/GlassColours.h"

#include <cmath>

namespace ravek::ui
{
namespace
{
const juce::Colour trackColour { 0xff040506 };
const juce::Colour dimColour { 0xff121213 };

struct KnobGeometry
{
    // Centre in the bar's coordinates, start and end angle in radians, the value as a proportion
    // of the travel, and the angle that belongs to it.
    float mx, my, a0, a1, p, av;
};

// Uses the slider's own proportion mapping, so a skewed range still lines up with the knob's
// travel. With start angle 4, end angle 8 and a proportion of 0.25, the value angle is 5.
KnobGeometry geometryOf (juce::Slider& slider)
{
    const auto b = slider.getBounds().toFloat();
    const auto rotary = slider.getRotaryParameters();
    const float p = (float) slider.valueToProportionOfLength (slider.getValue());
    return { b.getCentreX(), b.getCentreY(), rotary.startAngleRadians, rotary.endAngleRadians, p,
             rotary.startAngleRadians + (rotary.endAngleRadians - rotary.startAngleRadians) * p };
}

// Strokes an open arc with flat ends. Callers that draw a value pass the smaller angle first, so
// the arc runs the short way whichever side of its origin the value is on.
void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to, float thickness,
                juce::PathStrokeType::JointStyle joints)
{
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (thickness, joints, juce::PathStrokeType::butt));
}

// Takes halves away from zero, 2.5 to 3, whereas juce::roundToInt takes them to the even
// neighbour, 2.5 to 2. This keeps picture positions from alternating between the two directions.
int roundHalfAway (float v)
{
    return (int) std::round (v);
}
} // namespace

// Paints from back to front: track, knob picture, value arc, caption. The slider does not draw
// itself here; the bar reads its geometry and state. A range cell acting as a ring is left to
// paintRangeRing().
void ControlBar::paintCell (juce::Graphics& g, Cell& cell)
{
    auto& slider = cell.slider;
    if (! slider.isVisible() || (bool) slider.getProperties()[rangeRingProperty])
        return;

    const float s = uiScale;
    const auto k = geometryOf (slider);
    const bool enabled = slider.isEnabled();
    // The track's centre line runs 1.75 units outside the knob. With a 3-unit stroke, a 72-unit
    // knob has its track between 36.25 and 39.25 units from the centre.
    const float radius = ((float) cell.knobSize * 0.5f + 1.75f) * s;

    g.setColour (trackColour.withAlpha ((juce::uint8) (enabled ? 0xd9 : 0x73)));
    strokeArc (g, k.mx, k.my, radius, k.a0, k.a1, 3.0f * s, juce::PathStrokeType::curved);

    // A size the contract does not list draws no picture rather than failing inside paint.
    if (const auto* spec = art->findKnob (artSetName, cell.knobSize); spec != nullptr && spec->frames > 0)
    {
        const float physical = g.getInternalContext().getPhysicalPixelScaleFactor();
        // Held at 1 or more, so a shrunken context still gets a picture at full logical size.
        const float d = std::max (1.0f, physical);
        const int frames = spec->frames;
        const float side = s * spec->frame;
        const int pixels = juce::roundToInt (side * d);
        // The knob's centre need not be the middle of its frame, so the frame is shifted until the
        // two centres meet. With a centre.y of 0.45 and a side of 100, the frame's middle goes 5
        // below the slider's centre, and the knob itself lands on it.
        const float centreX = k.mx + (0.5f - spec->centre.x) * side;
        const float centreY = k.my + (0.5f - spec->centre.y) * side;
        // Snaps the corner to whole device pixels, so the picture can be copied without being
        // blurred.
        const int x = roundHalfAway ((centreX - side * 0.5f) * d);
        const int y = roundHalfAway ((centreY - side * 0.5f) * d);

        // The value selects one of the frames: with 101 frames, a proportion of 0.5 gives frame
        // 50. The clamp keeps the index valid at both ends.
        KnobRequest request { artSetName, cell.knobSize, juce::jlimit (0, frames - 1, juce::roundToInt ((float) (frames - 1) * k.p)),
                              getCellColours (cell), pixels };
        const auto key = makeKnobArtKey (request);

        // Looks in the store when the wanted picture changed or has not arrived yet. The key is
        // stored even without a picture, so later paints look again but do not place a second
        // request.
        if (key != cell.knobArtKey || ! cell.knobArt.isValid())
        {
            const bool onScreen = getPeer() != nullptr;
            auto picture = art->knobPicture (request, ! onScreen);

            // One request per key: the store repaints the glow area once the bake is done.
            if (! picture.isValid() && onScreen && key != cell.knobArtKey)
                art->requestKnob (request, *this, getGlowArea (cell));

            cell.knobArt = picture;
            cell.knobArtKey = key;
        }

        const auto& picture = cell.knobArt;
        g.setOpacity (1.0f); // images take the current colour's alpha, which is still the track's

        // Until a picture exists, a disc in the knob's mean colour stands at the same centre and
        // with the same radius.
        if (! picture.isValid())
        {
            const float px = (float) x / d + side * spec->centre.x;
            const float py = (float) y / d + side * spec->centre.y;
            const float r = side * spec->radius;
            g.setColour (juce::Colour (spec->mean));
            g.fillEllipse (px - r, py - r, 2.0f * r, 2.0f * r);
        }
        else if (picture.getWidth() == pixels)
        {
            juce::Graphics::ScopedSaveState state (g);
            // Undoes the display scale, so x, y and the picture's own size are all in device
            // pixels.
            g.addTransform (juce::AffineTransform::scale (1.0f / d));

            // True when the remaining scale would stretch the picture by less than a hundredth of
            // a pixel over its whole size. A plain copy at low quality is then exact; otherwise
            // the store supplies an image suited to the context.
            if (std::abs (physical - d) * (float) std::max (pixels, picture.getHeight()) < 0.01f * d)
            {
                g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
                g.drawImageAt (picture, x, y);
            }
            else
            {
                g.drawImageAt (art->imageForContext (g, picture), x, y);
            }

            if (! enabled)
            {
                g.setColour (dimColour.withAlpha ((juce::uint8) 0xa6));
                // With the last argument true, the picture's alpha acts as a mask for the dim
                // colour, so the darkening follows the knob's shape instead of filling a square.
                g.drawImageAt (picture, x, y, true);
            }
        }
        else
        {
            // Baked for an earlier scale: stretched until the new picture arrives.
            g.drawImage (picture, juce::Rectangle<float> ((float) x / d, (float) y / d, (float) pixels / d, (float) pixels / d));
        }
    }

    // Gain and range have their neutral point in the middle, so their arc grows from there to
    // either side. With angles from 4 to 8 and the value at 5, it runs from 5 to 6; the other
    // knobs start at the lower end.
    const bool centred = &cell == &gainCell || &cell == &rangeCell;
    const float origin = centred ? (k.a0 + k.a1) * 0.5f : k.a0;

    // Below 0.004 radians the value counts as resting on its origin, which avoids a stray sliver
    // of an arc.
    if (std::abs (k.av - origin) > 0.004f)
    {
        g.setColour (! enabled ? offGrey.withAlpha ((juce::uint8) 0x59) : isBandOff() ? offGrey : getBandColourForIndex (getDisplayIndex()));
        strokeArc (g, k.mx, k.my, radius, std::min (k.av, origin), std::max (k.av, origin), 2.0f * s, juce::PathStrokeType::curved);
    }

    const auto font = kestrin::family::familyFont (13.0f * s, false);
    const float width = kestrin::family::textWidth (font, cell.caption);
    // Half the difference between ascent and descent moves the baseline below the middle: ascent
    // 12, descent 4 and a centre at 17 give 21. Rounding keeps the text on a whole pixel row.
    const int baseline = juce::roundToInt ((float) (cell.captionArea.getY() + cell.captionArea.getHeight() / 2)
                                           + (font.getAscent() - font.getDescent()) * 0.5f);
    kestrin::family::drawText (g, font, cell.caption, k.mx - width * 0.5f, (float) baseline,
                           enabled ? palette::textSoft : varlo4::glass::Colours::line.withMultipliedBrightness (1.2f));
}

// Draws the range cell as a thin ring with a thumb, under the opposite condition to paintCell().
// The radius of 45.5 units fits the 96-unit box and lies inside the band that the slider's
// hitTest() accepts.
void ControlBar::paintRangeRing (juce::Graphics& g)
{
    auto& slider = rangeCell.slider;
    if (! slider.isVisible() || ! (bool) slider.getProperties()[rangeRingProperty])
        return;

    const float s = uiScale;
    const auto k = geometryOf (slider);
    const float r = 45.5f * s;
    const float middle = (k.a0 + k.a1) * 0.5f;
    const bool enabled = slider.isEnabled();
    const auto ring = isBandOff() ? offGrey : getBandColourForIndex (getDisplayIndex());
    const auto greyed = offGrey.withAlpha ((juce::uint8) 0x59);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (enabled ? 0x1a : 0x0f)));
    strokeArc (g, k.mx, k.my, r, k.a0, k.a1, s, juce::PathStrokeType::mitered);

    g.setColour (enabled ? ring.withAlpha ((juce::uint8) 0x73) : greyed);
    strokeArc (g, k.mx, k.my, r, std::min (k.av, middle), std::max (k.av, middle), s, juce::PathStrokeType::mitered);

    // JUCE measures these angles clockwise from the top, and y grows downwards: angle 0 puts the
    // thumb straight above the centre, a quarter turn puts it on the right.
    const juce::Point<float> thumb { k.mx + std::sin (k.av) * r, k.my - std::cos (k.av) * r };
    g.setColour (enabled ? ring : greyed);
    g.fillEllipse (thumb.x - 1.5f * s, thumb.y - 1.5f * s, 3.0f * s, 3.0f * s);

    if (slider.isMouseOverOrDragging (false) || slider.hasKeyboardFocus (true))
    {
        g.setColour (varlo4::glass::Colours::text.withAlpha ((juce::uint8) 0xcc));
        g.drawEllipse (thumb.x - 3.0f * s, thumb.y - 3.0f * s, 6.0f * s, 6.0f * s, 1.0f);
    }
}

// Prepares pictures for the visible knobs while the bar has no peer. The ring is skipped because
// it has no picture.
void ControlBar::prepareKnobArt()
{
    if (band < 0 || getPeer() != nullptr || getWidth() == 0)
        return;

    const float display = art->displayScale (*this);

    for (auto* cell : cells())
    {
        if (! cell->slider.isVisible() || (bool) cell->slider.getProperties()[rangeRingProperty])
            continue;

        const auto* spec = art->findKnob (artSetName, cell->knobSize);
        if (spec == nullptr || spec->frames <= 0)
            continue;

        const auto k = geometryOf (cell->slider);
        // Frame, colours and pixel size are worked out as in paintCell(), with the display scale
        // in place of the context's. Change the two together, or the prepared picture will not be
        // the one that painting asks for.
        art->prepareKnob ({ artSetName, cell->knobSize, juce::jlimit (0, spec->frames - 1, juce::roundToInt ((float) (spec->frames - 1) * k.p)),
                            getCellColours (*cell), juce::roundToInt (uiScale * spec->frame * display) });
    }

    art->prepareLamps (uiScale, display); // the face buttons' lamps
}
} // namespace ravek::ui
