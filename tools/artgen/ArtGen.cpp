// Draws the family's and the panel's art masters and writes their contracts.
// Usage: sarex_artgen --out <resources folder>   writes every master, contract and the brand mark
//        sarex_artgen --sheet <file.png>          renders a contact sheet of all masters instead
// The output under resources/ is committed; the build never runs this program.
#include <juce_graphics/juce_graphics.h>

#include <png.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr double densities[] = { 2.0, 3.6 };
// Indexed by the density d used throughout: 0 for masters at 2 pixels per design unit, 1 for those
// at 3.6. The same strings end the file names and serve as keys in the contract, so a change here
// renames both.
const char* const suffixes[] = { "x2", "x36" };

// Geometry shared with the contract: centre and radius as fractions of the knob's frame.
constexpr float knobCentreX = 0.5f;
// On the 144 pixel master of the 48 unit knob the centre lies at about (72, 70.8), a little above
// the middle, which leaves more room for the shadow below.
constexpr float knobCentreY = 0.49168330430984497f;
// A frame is 1.5 times the knob's px, so a radius of one third of the frame makes the knob exactly
// px units across: 48 gives a frame of 72 and a radius of 24.
constexpr float knobRadius = 0.3333333134651184f;
// Half of the travel: frames run from -135 to +135 degrees, 270 in all. familyContract writes
// rangeDeg as literal numbers, which have to follow this value.
constexpr float travelDeg = 135.0f;

// The pointer groove runs between these fractions of the knob radius.
constexpr float pointerInner = 0.30f;
// The midpoint of these two fractions, 0.52 of the radius, is where cellPosition centres each
// sprite cell, so changing either one moves the cells and the positions in the contract.
constexpr float pointerOuter = 0.74f;

// One knob size with the layout of its sprite sheets. masterSize is px * 1.5 * density, rounded
// (48 gives 144 and 259). A cell has one size for all frames of a density, so it must hold the
// groove and its widest halo at every angle. The mean colour goes only into the contract and has
// no effect on the drawing.
struct KnobDesign
{
    int px, frames;
    int cells[2][2]; // [density][w, h]
    int cols[2];
    int masterSize[2];
    int knurlCount;
    bool diamond;
    int mean[3];
};

// The frame counts are odd, so that the middle frame points straight up: frame 30 of 61 is at 0
// degrees. The steps between frames are 4.5 degrees for 61 frames, 3.75 for 73 and 3 for 91.
const KnobDesign knobDesigns[] = {
    { 48, 61, { { 49, 49 }, { 84, 85 } }, { 8, 8 }, { 144, 259 }, 36, false, { 24, 26, 30 } },
    { 60, 61, { { 57, 58 }, { 99, 100 } }, { 8, 8 }, { 180, 324 }, 46, true, { 24, 26, 30 } },
    { 72, 73, { { 65, 65 }, { 114, 114 } }, { 9, 9 }, { 216, 389 }, 54, true, { 24, 27, 30 } },
    { 84, 91, { { 71, 70 }, { 124, 126 } }, { 10, 10 }, { 252, 454 }, 64, true, { 24, 27, 30 } },
};

// These four colours appear again as hex strings under "finish" in familyContract; a change to one
// needs the same change there.
const juce::Colour capBase { 0xff52565d };
const juce::Colour cutBase { 0xffb4b8be };
const juce::Colour knurlBase { 0xff474a51 };
const juce::Colour rodBase { 0xff1e2226 };
constexpr float dimFactor = 0.62f;

// Scales the brightness alone, so hue, saturation and alpha stay as they are.
juce::Colour shade (juce::Colour c, float factor)
{
    return c.withMultipliedBrightness (factor);
}

// The image starts cleared, so whatever is not painted stays transparent. The software image type
// is asked for explicitly instead of the platform's native one.
juce::Image makeImage (int w, int h)
{
    return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
}

float frameAngle (int frame, int frames)
{
    const auto t = frames > 1 ? (float) frame / (float) (frames - 1) : 0.5f;
    return juce::degreesToRadians (-travelDeg + 2.0f * travelDeg * t);
}

// Angle 0 is straight up and grows clockwise. As y grows downwards in an image, the cosine is
// subtracted; +90 degrees lands to the right of the centre.
juce::Point<float> polar (juce::Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

//==============================================================================
void drawKnobBody (juce::Graphics& g, int size, const KnobDesign& k, bool dim)
{
    // Painted from back to front, each smaller disc covering the middle of the one before: shadow,
    // skirt, chamfer, cap. The pointer is left out because it comes from the cap sheets. Dimming
    // scales the metal colours only; the shadow and the translucent black and white overlays are
    // the same in both variants.
    const auto s = (float) size;
    const juce::Point<float> c { s * knobCentreX, s * knobCentreY };
    const auto r = s * knobRadius;
    const auto f = dim ? dimFactor : 1.0f;

    // Soft contact shadow, a little below the knob.
    {
        juce::ColourGradient shadow (juce::Colour (0x8c000000), c.x, c.y + r * 0.10f,
                                     juce::Colours::transparentBlack, c.x, c.y + r * 0.10f + r * 1.42f, true);
        // This stop lies about 0.88 r from the shadow's centre, mostly beneath the knob, so what
        // shows around it is the fade from there to nothing. The fade ends at 1.42 r, just inside
        // the ellipse of 1.45 r, which keeps the ellipse from showing an edge.
        shadow.addColour (0.62, juce::Colour (0x66000000));
        g.setGradientFill (shadow);
        g.fillEllipse (c.x - r * 1.45f, c.y + r * 0.10f - r * 1.45f, r * 2.9f, r * 2.9f);
    }

    // Knurled skirt: ridges lit from above.
    const auto skirtInner = r * 0.80f;
    // The dark disc is what remains visible in the gaps between the ridges.
    g.setColour (shade (knurlBase, 0.55f * f));
    g.fillEllipse (c.x - r, c.y - r, r * 2.0f, r * 2.0f);

    // A diamond knurl is two rings of ridges, from r to 0.9 r and from 0.9 r to 0.8 r, with the
    // inner ring turned by half a pitch so that its ridges sit between the outer ones. A straight
    // knurl is one ring over the whole skirt.
    const auto bands = k.diamond ? 2 : 1;
    for (int band = 0; band < bands; ++band)
    {
        const auto outer = r - (r - skirtInner) * (float) band / (float) bands;
        const auto inner = r - (r - skirtInner) * (float) (band + 1) / (float) bands;
        const auto offset = band == 1 ? 0.5f : 0.0f;
        for (int i = 0; i < k.knurlCount; ++i)
        {
            const auto a0 = 2.0f * pi * ((float) i + offset) / (float) k.knurlCount;
            // A ridge takes 0.55 of the pitch and the gap the rest: with 36 ridges the pitch is 10
            // degrees and each ridge 5.5 wide.
            const auto a1 = 2.0f * pi * ((float) i + offset + 0.55f) / (float) k.knurlCount;
            const auto mid = (a0 + a1) * 0.5f;
            const auto light = 0.5f + 0.5f * std::cos (mid); // 1 at the top, 0 at the bottom
            juce::Path ridge;
            ridge.startNewSubPath (polar (c, inner, a0));
            ridge.lineTo (polar (c, outer, a0));
            ridge.lineTo (polar (c, outer, a1));
            ridge.lineTo (polar (c, inner, a1));
            ridge.closeSubPath();
            // The brightness factor runs from 1.47 at the top of the knob to 0.72 at the bottom,
            // still above the 0.55 of the gaps, so the ridges stand out all the way round.
            g.setColour (shade (knurlBase, (0.72f + 0.75f * light) * f));
            g.fillPath (ridge);
        }
    }

    // Skirt edge: darker ring fading toward the bottom.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x30ffffff), c.x, c.y - r,
                                             juce::Colour (0x60000000), c.x, c.y + r, false));
    // An outline is centred on its ellipse; the inset of half a pixel keeps a thin one within the
    // skirt's disc.
    g.drawEllipse (c.x - r + 0.5f, c.y - r + 0.5f, r * 2.0f - 1.0f, r * 2.0f - 1.0f, juce::jmax (1.0f, r * 0.025f));

    // Machined chamfer between skirt and cap.
    const auto chamfer = r * 0.80f;
    g.setGradientFill (juce::ColourGradient (shade (cutBase, 1.05f * f), c.x - chamfer * 0.5f, c.y - chamfer,
                                             shade (cutBase, 0.28f * f), c.x + chamfer * 0.3f, c.y + chamfer, false));
    // The cap covers this disc up to 0.75 r, which leaves a bright ring 0.05 r wide, or 2.4 pixels
    // where r is 48.
    g.fillEllipse (c.x - chamfer, c.y - chamfer, chamfer * 2.0f, chamfer * 2.0f);

    // Cap face: brushed grey, brighter toward the upper left.
    const auto cap = r * 0.75f;
    // A radial gradient centred at the upper left. Its radius is about 1.86 times the cap's, while
    // the farthest point of the cap is 1.75 away, so the darkest colour is approached but not
    // reached at the lower right.
    juce::ColourGradient face (shade (capBase, 1.45f * f), c.x - cap * 0.45f, c.y - cap * 0.6f,
                               shade (capBase, 0.62f * f), c.x + cap * 0.5f, c.y + cap, true);
    face.addColour (0.45, shade (capBase, 1.0f * f));
    g.setGradientFill (face);
    g.fillEllipse (c.x - cap, c.y - cap, cap * 2.0f, cap * 2.0f);

    // Concentric brushing: faint rings.
    for (int i = 1; i < 9; ++i)
    {
        // Eight rings at even spacing, alternately faint black and faint white.
        const auto rr = cap * (float) i / 9.0f;
        g.setColour (juce::Colour ((i % 2) == 0 ? 0x0cffffff : 0x0a000000));
        g.drawEllipse (c.x - rr, c.y - rr, rr * 2.0f, rr * 2.0f, juce::jmax (0.6f, cap * 0.035f));
    }

    // Rim highlight on the cap's upper edge.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x50ffffff), c.x, c.y - cap,
                                             juce::Colours::transparentWhite, c.x, c.y, false));
    g.drawEllipse (c.x - cap, c.y - cap, cap * 2.0f, cap * 2.0f, juce::jmax (0.8f, r * 0.02f));
}

// The pointer groove at an angle, in body coordinates: a dark slot with a lit lower lip.
void drawPointer (juce::Graphics& g, juce::Point<float> c, float r, float angle, bool dim)
{
    // Three strokes along one line, widest first, so that each leaves only its margin of the one
    // below visible. The line ends at 0.30 r and 0.74 r from the knob's centre.
    const auto f = dim ? dimFactor : 1.0f;
    const auto a = polar (c, r * pointerInner, angle);
    const auto b = polar (c, r * pointerOuter, angle);
    const auto w = r * 0.085f;

    juce::Path slot; // an open line: a zero-width segment's reversing corners upset the curved joints
    slot.startNewSubPath (a);
    slot.lineTo (b);
    // The lip is translucent white, so it is dimmed through its alpha where the other strokes use
    // shade(). Being wider than the slot and moved down by 0.35 w, it shows mainly below it.
    g.setColour (juce::Colour (0x40ffffff).withMultipliedAlpha (f));
    g.strokePath (slot, juce::PathStrokeType (w * 1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                  juce::AffineTransform::translation (0.0f, w * 0.35f));
    g.setColour (shade (rodBase, f));
    g.strokePath (slot, juce::PathStrokeType (w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (shade (juce::Colour (0xff8a9099), f));
    g.strokePath (slot, juce::PathStrokeType (w * 0.32f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// The pointer's light: a bright core along the groove with a soft halo, white on black.
void drawPointerLight (juce::Graphics& g, juce::Point<float> c, float r, float angle)
{
    // Expects an opaque black background: translucent white over black becomes a grey level, and
    // that level is what writeGreyPng stores. The line is the same as in drawPointer, so the light
    // falls into the groove.
    const auto a = polar (c, r * pointerInner, angle);
    const auto b = polar (c, r * pointerOuter, angle);
    juce::Path slot; // an open line: a zero-width segment's reversing corners upset the curved joints
    slot.startNewSubPath (a);
    slot.lineTo (b);
    const auto w = r * 0.085f;
    constexpr int steps = 7;
    for (int i = 0; i < steps; ++i)
    {
        // The strokes narrow from 3.2 w to 0.5 w while their alpha rises from 0.10 to 0.25. As
        // they lie on top of each other the light adds up towards the middle, which gives a soft
        // falloff without a blur.
        const auto t = (float) i / (float) (steps - 1); // 0 = widest halo
        g.setColour (juce::Colours::white.withAlpha (0.10f + 0.15f * t));
        g.strokePath (slot, juce::PathStrokeType (w * (3.2f - 2.7f * t), juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded));
    }
    g.setColour (juce::Colours::white);
    g.strokePath (slot, juce::PathStrokeType (w * 0.38f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// Top left corner of a frame's cell within the knob master, with the cell centred on the middle of
// the groove. drawSheet, familyContract and composeKnob all take the position from here; a sprite
// only lands where it was cut if they agree. For the 48 unit knob at x2, frame 0 has its groove
// centred near (54.35, 88.45), and minus half of the 49 pixel cell this rounds to (30, 64).
juce::Point<int> cellPosition (const KnobDesign& k, int d, int frame)
{
    const auto s = (float) k.masterSize[d];
    const juce::Point<float> c { s * knobCentreX, s * knobCentreY };
    const auto r = s * knobRadius;
    const auto mid = polar (c, r * (pointerInner + pointerOuter) * 0.5f, frameAngle (frame, k.frames));
    return { juce::roundToInt (mid.x - (float) k.cells[d][0] * 0.5f), juce::roundToInt (mid.y - (float) k.cells[d][1] * 0.5f) };
}

// Sprite sheet: frames row by row; each cell shows the part of the body around the pointer.
juce::Image drawSheet (const KnobDesign& k, int d, const std::function<void (juce::Graphics&, juce::Point<float>, float, float)>& draw,
                       bool opaqueBlack)
{
    const auto cw = k.cells[d][0], ch = k.cells[d][1], cols = k.cols[d];
    // Rounds up so that a last, partly filled row is kept: 61 frames in 8 columns need 8 rows, and
    // the three spare cells keep the background.
    const auto rows = (k.frames + cols - 1) / cols;
    auto sheet = makeImage (cw * cols, ch * rows);
    juce::Graphics g (sheet);
    if (opaqueBlack)
        g.fillAll (juce::Colours::black);

    const auto s = (float) k.masterSize[d];
    const juce::Point<float> c { s * knobCentreX, s * knobCentreY };
    const auto r = s * knobRadius;
    for (int i = 0; i < k.frames; ++i)
    {
        const auto at = cellPosition (k, d, i);
        const auto x = (i % cols) * cw, y = (i / cols) * ch;
        juce::Graphics::ScopedSaveState save (g);
        // The clip is given in sheet coordinates, so it must come before the origin moves. It
        // keeps a drawing from spilling into neighbouring cells.
        g.reduceClipRegion (x, y, cw, ch);
        // Shifts the whole knob so that the master pixel at the cell's position falls on the
        // cell's corner in the sheet. The callback can then draw in body coordinates for every
        // frame, and the saved state undoes clip and origin before the next one.
        g.setOrigin (x - at.x, y - at.y);
        draw (g, c, r, frameAngle (i, k.frames));
    }
    return sheet;
}

//==============================================================================
void drawLampBody (juce::Graphics& g, float scale)
{
    // Drawn in a square of 20 units, scale being the pixels per unit. The centre at 10 and the
    // lens radius of 3.6 are repeated in familyContract and in drawLampLight, and all three have
    // to match.
    const juce::Point<float> c { 10.0f * scale, 10.0f * scale };
    const auto lens = 3.6f * scale;

    auto circle = [&g, c] (float radius) { g.fillEllipse (c.x - radius, c.y - radius, radius * 2.0f, radius * 2.0f); };

    // The gradient's centre is 0.8 units below the lamp's, while circle() stays centred on the
    // lamp; this makes the shadow fall downwards.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x70000000), c.x, c.y + scale * 0.8f,
                                             juce::Colours::transparentBlack, c.x, c.y + scale * 9.6f, true));
    circle (scale * 9.5f);
    // Dark above and light below, the reverse of a raised part, so the ring round the lens looks
    // sunk into the panel.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0c0d10), c.x, c.y - lens * 1.6f,
                                             juce::Colour (0xff3b4048), c.x, c.y + lens * 1.6f, false));
    circle (lens * 1.55f);
    g.setColour (juce::Colour (0xff15171b));
    circle (lens * 1.18f);
    juce::ColourGradient glass (juce::Colour (0xff4a4d53), c.x - lens * 0.35f, c.y - lens * 0.45f,
                                juce::Colour (0xff1d1f23), c.x + lens * 0.6f, c.y + lens, true);
    g.setGradientFill (glass);
    circle (lens);
    g.setColour (juce::Colour (0x66ffffff));
    g.fillEllipse (c.x - lens * 0.55f, c.y - lens * 0.62f, lens * 0.55f, lens * 0.36f);
}

void drawLampLight (juce::Graphics& g, float scale)
{
    const juce::Point<float> c { 10.0f * scale, 10.0f * scale };
    const auto lens = 3.6f * scale;
    // The glow turns black at 2.1 lens radii, or 7.56 units, well within the 10 units to the
    // nearest edge, so the border of the map adds no light. The stop at 0.48 falls almost on the
    // lens edge; what lies beyond it is the halo.
    juce::ColourGradient glow (juce::Colours::white, c.x, c.y, juce::Colours::black, c.x, c.y + lens * 2.1f, true);
    glow.addColour (0.30, juce::Colour (0xffe8e8e8));
    glow.addColour (0.48, juce::Colour (0xff6a6a6a));
    glow.addColour (0.62, juce::Colour (0xff242424));
    g.setGradientFill (glow);
    g.fillRect (0.0f, 0.0f, 20.0f * scale, 20.0f * scale);
}

//==============================================================================
void drawHeadKey (juce::Graphics& g, float sx, float sy, bool hover)
{
    // The key face fills the contract's cell (2, 2, 200, 23); its ends are 16 units wide.
    const juce::Rectangle<float> cell { 2.0f * sx, 2.0f * sy, 200.0f * sx, 23.0f * sy };
    // sx and sy are pixels per unit and can differ slightly, because the master's width and height
    // are each rounded to whole pixels: 736 / 204 is about 3.61 and 98 / 27 about 3.63. Hover
    // changes colours only, never the geometry, so the two images can be exchanged in place.
    const auto corner = 4.0f * sy;
    const auto edge = 1.1f * sy;

    g.setColour (juce::Colour (0x73000000));
    // The shadow reaches down to 25 + 1.2 + 0.6 = 26.8 units and so just fits the height of 27; a
    // larger offset would be cut off.
    g.fillRoundedRectangle (cell.translated (0.0f, 1.2f * sy).expanded (0.8f * sx, 0.6f * sy), corner + sy);

    g.setGradientFill (juce::ColourGradient (juce::Colour (hover ? 0xff5b616b : 0xff474c55), 0.0f, cell.getY(),
                                             juce::Colour (hover ? 0xff1f2227 : 0xff16181c), 0.0f, cell.getBottom(), false));
    g.fillRoundedRectangle (cell, corner);

    // The margin of 1.1 units leaves the previous gradient visible as a rim. The contract gives
    // the same number as "edge".
    const auto face = cell.reduced (edge);
    juce::ColourGradient top (juce::Colour (hover ? 0xff2f343c : 0xff262a31), 0.0f, face.getY(),
                              juce::Colour (hover ? 0xff23272d : 0xff1b1e23), 0.0f, face.getBottom(), false);
    g.setGradientFill (top);
    g.fillRoundedRectangle (face, corner - edge * 0.5f);

    // A faint sheen across the upper half of the face.
    g.setGradientFill (juce::ColourGradient (juce::Colour (hover ? 0x1cffffff : 0x10ffffff), 0.0f, face.getY(),
                                             juce::Colours::transparentWhite, 0.0f, face.getCentreY(), false));
    g.fillRoundedRectangle (face.withHeight (face.getHeight() * 0.5f), corner - edge * 0.5f);
}

//==============================================================================
void drawPanel (juce::Graphics& g, float sx, float sy)
{
    // Dark deck (mean close to 16, 17, 18) with a recessed panel at (24, 24, 416, 128), corners cut by 8.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff15161a), 0.0f, 0.0f,
                                             juce::Colour (0xff0e0f10), 0.0f, 176.0f * sy, false));
    g.fillRect (0.0f, 0.0f, 464.0f * sx, 176.0f * sy);

    // Fine horizontal brushing of the deck.
    for (int row = 0; row < 176; row += 2)
    {
        // Only even rows get a stripe, and every third stripe is light: rows 0, 6 and 12 are
        // light, rows 2, 4, 8 and 10 dark.
        g.setColour (juce::Colour ((row / 2) % 3 == 0 ? 0x06ffffff : 0x05000000));
        g.fillRect (0.0f, (float) row * sy, 464.0f * sx, sy);
    }

    // Builds a rectangle with its four corners cut at 45 degrees in design units. Arguments are in
    // units and are scaled to pixels point by point, so callers pass the contract's numbers
    // unchanged.
    auto cutRect = [sx, sy] (float x, float y, float w, float h, float cut)
    {
        juce::Path p;
        p.startNewSubPath ((x + cut) * sx, y * sy);
        p.lineTo ((x + w - cut) * sx, y * sy);
        p.lineTo ((x + w) * sx, (y + cut) * sy);
        p.lineTo ((x + w) * sx, (y + h - cut) * sy);
        p.lineTo ((x + w - cut) * sx, (y + h) * sy);
        p.lineTo ((x + cut) * sx, (y + h) * sy);
        p.lineTo (x * sx, (y + h - cut) * sy);
        p.lineTo (x * sx, (y + cut) * sy);
        p.closeSubPath();
        return p;
    };

    // The recess comes from three nearly equal plates whose order matters. The light one ends at y
    // = 153 and the black one at 151.5, which leaves a light lip of 1.5 units at the bottom. The
    // face starts at 25 where the black one starts at 23.5, which leaves a shadow at the top.
    g.setColour (juce::Colour (0x1effffff)); // lower lip catches the light
    g.fillPath (cutRect (24.0f, 25.0f, 416.0f, 128.0f, 8.0f));
    g.setColour (juce::Colour (0xff060607)); // upper inner shadow
    g.fillPath (cutRect (24.0f, 23.5f, 416.0f, 128.0f, 8.0f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0c0d0e), 0.0f, 24.0f * sy,
                                             juce::Colour (0xff131416), 0.0f, 152.0f * sy, false));
    g.fillPath (cutRect (24.5f, 25.0f, 415.0f, 126.5f, 7.6f));
}

//==============================================================================
juce::Font archivo (const juce::File& resources, bool semiBold, float height)
{
    // Reads the typeface from the resources folder itself, so the result does not depend on
    // installed fonts. If the file is absent or cannot be used, the default font takes its place
    // and the drawing goes on with different letter shapes.
    const auto file = resources.getChildFile ("family").getChildFile (semiBold ? "Archivo-600.ttf" : "Archivo-400.ttf");
    juce::MemoryBlock data;
    if (file.loadFileAsData (data))
        if (auto face = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize()))
            return juce::Font (face).withHeight (height);
    return juce::Font (height, semiBold ? juce::Font::bold : juce::Font::plain);
}

juce::Image drawBrandMark (const juce::File& resources)
{
    auto image = makeImage (394, 96);
    juce::Graphics g (image);

    // Emblem: two swept wings of the family's accent meeting at a point.
    const juce::Colour accent { 0xffff4a2b };
    juce::Path wing;
    wing.startNewSubPath (8.0f, 22.0f);
    wing.quadraticTo (40.0f, 30.0f, 52.0f, 74.0f);
    wing.lineTo (40.0f, 74.0f);
    wing.quadraticTo (32.0f, 46.0f, 8.0f, 22.0f);
    wing.closeSubPath();
    g.setColour (accent);
    g.fillPath (wing);
    // Mirrors the wing about x = 46, since x becomes 92 - x: the outer tip moves from 8 to 84, and
    // the feet at 40 and 52 change places, so the wings overlap there. The dot below is centred on
    // the same axis.
    g.fillPath (wing, juce::AffineTransform::scale (-1.0f, 1.0f).translated (92.0f, 0.0f));
    g.setColour (accent.brighter (0.25f));
    g.fillEllipse (40.0f, 78.0f, 12.0f, 12.0f);

    g.setColour (juce::Colour (0xfff2f5f8));
    g.setFont (archivo (resources, true, 58.0f).withExtraKerningFactor (0.06f));
    g.drawText ("KESTRIN", juce::Rectangle<int> (106, 4, 288, 66), juce::Justification::centredLeft, false);
    g.setColour (juce::Colour (0xff9ea5af));
    g.setFont (archivo (resources, false, 19.0f).withExtraKerningFactor (0.55f));
    g.drawText ("AUDIO", juce::Rectangle<int> (108, 66, 286, 26), juce::Justification::centredLeft, false);
    return image;
}

//==============================================================================
bool writeGreyPng (const juce::Image& image, const juce::File& file)
{
    // Light maps are single-channel: the red channel of a white-on-black drawing.
    const juce::Image::BitmapData px (image, juce::Image::BitmapData::readOnly);
    // One byte per pixel without padding, so row y starts at y * width; the write loop below
    // counts on this.
    std::vector<uint8_t> rows ((size_t) (image.getWidth() * image.getHeight()));
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            rows[(size_t) (y * image.getWidth() + x)] = px.getPixelColour (x, y).getRed();

    file.deleteFile();
    auto* fp = std::fopen (file.getFullPathName().toRawUTF8(), "wb");
    if (fp == nullptr)
        return false;
    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto* info = png_create_info_struct (png);
    // libpng reports an error by jumping back to this point with a non-zero value, from any of the
    // calls below. The clean-up therefore stands here once. The pixel buffer is filled before this
    // point, so the jump does not skip its construction and it is released on return.
    if (setjmp (png_jmpbuf (png)))
    {
        png_destroy_write_struct (&png, &info);
        std::fclose (fp);
        return false;
    }
    png_init_io (png, fp);
    png_set_compression_level (png, 9);
    png_set_IHDR (png, info, (png_uint_32) image.getWidth(), (png_uint_32) image.getHeight(), 8, PNG_COLOR_TYPE_GRAY,
                  PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info (png, info);
    for (int y = 0; y < image.getHeight(); ++y)
        png_write_row (png, rows.data() + (size_t) (y * image.getWidth()));
    png_write_end (png, nullptr);
    png_destroy_write_struct (&png, &info);
    // Buffered bytes may only reach the disk on closing, so a full disk can show up here and has
    // to count as a failure.
    return std::fclose (fp) == 0;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // A FileOutputStream on an existing file continues at its end; without the deletion the new
    // image would be appended to the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

//==============================================================================
/** Every master, keyed by file name; the light maps are flagged so that they are written as grey. */
struct Masters
{
    std::map<juce::String, juce::Image> images;
    std::map<juce::String, bool> grey;

    // Fills both maps under the same key, which writeMasters needs, as it looks up the flag with
    // at(). Adding a name a second time replaces the earlier image and flag.
    void add (const juce::String& name, juce::Image image, bool isGrey = false)
    {
        images[name] = std::move (image);
        grey[name] = isGrey;
    }
};

Masters drawFamilyMasters()
{
    // File names are built as base, variant and density, as in knob48_bodydim_x2.png.
    // familyContract lists the same names without density and extension, so the two functions must
    // be changed together. Each density yields 24 images: five for each of the four knobs, two for
    // the lamp and two for the key.
    Masters m;
    for (int d = 0; d < 2; ++d)
    {
        const juce::String sfx = juce::String ("_") + suffixes[d] + ".png";
        for (const auto& k : knobDesigns)
        {
            const auto base = "knob" + juce::String (k.px);
            for (bool dim : { false, true })
            {
                auto body = makeImage (k.masterSize[d], k.masterSize[d]);
                {
                    juce::Graphics g (body);
                    drawKnobBody (g, k.masterSize[d], k, dim);
                }
                m.add (base + (dim ? "_bodydim" : "_body") + sfx, body);
                m.add (base + (dim ? "_capdim" : "_cap") + sfx,
                       drawSheet (k, d, [dim] (juce::Graphics& g, juce::Point<float> c, float r, float a) { drawPointer (g, c, r, a, dim); }, false));
            }
            // There is one light sheet per knob and density, shared by the normal and the dimmed
            // look.
            m.add (base + "_light" + sfx, drawSheet (k, d, drawPointerLight, true), true);
        }

        // The larger lamp is 73 pixels wide, so it is drawn at 73 / 20 = 3.65 pixels per unit
        // instead of 3.6. The scale is taken from the size so that the drawing fills the image.
        const auto lampSize = d == 0 ? 40 : 73;
        auto lampBody = makeImage (lampSize, lampSize);
        auto lampLight = makeImage (lampSize, lampSize);
        {
            juce::Graphics g (lampBody);
            drawLampBody (g, (float) lampSize / 20.0f);
            juce::Graphics gl (lampLight);
            drawLampLight (gl, (float) lampSize / 20.0f);
        }
        m.add ("lamp_body" + sfx, lampBody);
        m.add ("lamp_light" + sfx, lampLight, true);

        const auto keyW = d == 0 ? 408 : 736, keyH = d == 0 ? 54 : 98;
        for (bool hover : { false, true })
        {
            auto key = makeImage (keyW, keyH);
            juce::Graphics g (key);
            drawHeadKey (g, (float) keyW / 204.0f, (float) keyH / 27.0f, hover);
            m.add (juce::String (hover ? "headkey_hover" : "headkey_body") + sfx, key);
        }
    }
    return m;
}

Masters drawPanelMasters()
{
    Masters m;
    // The frame of 464 x 176 units at each density, rounded: 3.6 gives 1670.4 x 633.6 and so 1670
    // x 634. The scales below come from the rounded sizes, so the deck reaches every edge.
    const int sizes[2][2] = { { 928, 352 }, { 1670, 634 } };
    for (int d = 0; d < 2; ++d)
    {
        auto panel = makeImage (sizes[d][0], sizes[d][1]);
        juce::Graphics g (panel);
        drawPanel (g, (float) sizes[d][0] / 464.0f, (float) sizes[d][1] / 176.0f);
        m.add (juce::String ("panel_") + suffixes[d] + ".png", panel);
    }
    return m;
}

//==============================================================================
juce::var array (std::initializer_list<juce::var> items)
{
    juce::Array<juce::var> a;
    for (auto& v : items)
        a.add (v);
    return a;
}

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> items)
{
    // The object is reference counted, and the var returned below becomes its owner. Properties
    // keep the order in which they are set, so the JSON lists them as written in the call.
    auto* o = new juce::DynamicObject();
    for (auto& [key, value] : items)
        o->setProperty (key, value);
    return juce::var (o);
}

juce::String familyContract()
{
    auto* knobs = new juce::DynamicObject();
    for (const auto& k : knobDesigns)
    {
        const auto base = "knob" + juce::String (k.px);
        auto* masters = new juce::DynamicObject();
        for (int d = 0; d < 2; ++d)
        {
            // One [x, y] pair per frame. With it a reader can take cell (i % cols, i / cols) from
            // a sheet and place it on the body at at[i], without repeating the geometry.
            juce::Array<juce::var> at;
            for (int i = 0; i < k.frames; ++i)
            {
                const auto p = cellPosition (k, d, i);
                at.add (array ({ p.x, p.y }));
            }
            masters->setProperty (suffixes[d], object ({ { "size", k.masterSize[d] },
                                                         { "cell", array ({ k.cells[d][0], k.cells[d][1] }) },
                                                         { "cols", k.cols[d] },
                                                         { "at", at } }));
        }

        // Sizes here are in design units; "frame" times a density gives the master size before
        // rounding, 72 * 2 = 144 for the smallest knob. Image names lack the density suffix and
        // the extension. The range and the finish colours are literals that repeat the constants
        // at the top.
        knobs->setProperty (juce::String (k.px),
                            object ({ { "px", k.px },
                                      { "frames", k.frames },
                                      { "frame", k.px * 1.5 },
                                      { "body", base + "_body" },
                                      { "cap", base + "_cap" },
                                      { "light", base + "_light" },
                                      { "rangeDeg", array ({ -135, 135 }) },
                                      { "centre", array ({ (double) knobCentreX, (double) knobCentreY }) },
                                      { "radius", (double) knobRadius },
                                      { "lightUnit", 1.0 },
                                      { "mean", array ({ k.mean[0], k.mean[1], k.mean[2] }) },
                                      { "knurl", object ({ { "count", k.knurlCount }, { "style", k.diamond ? "diamond" : "straight" } }) },
                                      { "finish", object ({ { "capbase", "52565D" }, { "caprough", 0.38 }, { "capaniso", 0.42 },
                                                            { "cutbase", "B4B8BE" }, { "cutrough", 0.17 }, { "cutaniso", 0.5 },
                                                            { "knurlbase", "474A51" }, { "rodbase", "1E2226" }, { "fill", 0.6 } }) },
                                      { "dim", object ({ { "body", base + "_bodydim" }, { "cap", base + "_capdim" },
                                                         { "lowerLight", object ({ { "dim", (double) dimFactor }, { "keydim", 1.0 } }) } }) },
                                      { "masters", juce::var (masters) } }));
    }

    // The lamp and headkey entries restate numbers that drawLampBody, drawHeadKey and
    // drawFamilyMasters hold as literals. Nothing ties them together, so a change to the drawing
    // has to be made here as well.
    const auto contract = object ({
        { "family", 1 },
        { "set", "family" },
        { "masters", object ({ { "x2", 2.0 }, { "x36", 3.6 } }) },
        { "fonts", object ({ { "400", "Archivo-400.ttf" }, { "600", "Archivo-600.ttf" } }) },
        { "knobs", juce::var (knobs) },
        { "lamp", object ({ { "size", array ({ 20, 20 }) }, { "centre", array ({ 10.0, 10.0 }) }, { "r", 3.6 },
                            { "body", "lamp_body" }, { "light", "lamp_light" },
                            { "masters", object ({ { "x2", array ({ 40, 40 }) }, { "x36", array ({ 73, 73 }) } }) } }) },
        { "headkey", object ({ { "size", array ({ 204, 27 }) }, { "cell", array ({ 2.0, 2.0, 200.0, 23.0 }) }, { "edge", 1.1 },
                               { "ends", array ({ 16, 16 }) }, { "body", "headkey_body" }, { "hover", "headkey_hover" },
                               { "masters", object ({ { "x2", array ({ 408, 54 }) }, { "x36", array ({ 736, 98 }) } }) } }) },
    });
    return juce::JSON::toString (contract, false, 8);
}

juce::String panelContract()
{
    // The rectangle, the cut and the frame size repeat the numbers used in drawPanel and
    // drawPanelMasters and have to change along with them.
    const auto contract = object ({ { "family", 1 },
                                    { "set", "sarexpanel" },
                                    { "frame", array ({ 464, 176 }) },
                                    { "deck", "panel" },
                                    { "mean", array ({ 16, 17, 18 }) },
                                    { "masters", object ({ { "x2", 2.0 }, { "x36", 3.6 } }) },
                                    { "panel", object ({ { "rect", array ({ 24, 24, 416, 128 }) }, { "cut", 8.0 } }) } });
    return juce::JSON::toString (contract, false, 8);
}

bool writeText (const juce::String& text, const juce::File& file)
{
    // The contracts are UTF-8 with CRLF line ends.
    const auto crlf = text.replace ("\r\n", "\n").replace ("\n", "\r\n") + "\r\n";
    file.deleteFile();
    // The null argument leaves line ends as they are in the text. They were first reduced to LF
    // and then expanded, so a CRLF already present does not turn into CR CR LF.
    return file.replaceWithText (crlf, false, false, nullptr);
}

bool writeMasters (const Masters& m, const juce::File& folder)
{
    // Writing stops at the first image that fails, in order of name; files written before it stay
    // in the folder.
    folder.createDirectory();
    for (const auto& [name, image] : m.images)
        if (! (m.grey.at (name) ? writeGreyPng (image, folder.getChildFile (name)) : writePng (image, folder.getChildFile (name))))
            return false;
    return true;
}

//==============================================================================
juce::Image composeKnob (const Masters& m, const KnobDesign& k, int d, int frame, juce::Colour light)
{
    const auto base = "knob" + juce::String (k.px);
    const juce::String sfx = juce::String ("_") + suffixes[d] + ".png";
    // JUCE images share their pixels when copied by value. Without a real copy the pointer and its
    // light would be painted into the body master, which the contact sheet also shows.
    auto out = m.images.at (base + "_body" + sfx).createCopy();
    const auto& cap = m.images.at (base + "_cap" + sfx);
    const auto& lightMap = m.images.at (base + "_light" + sfx);
    const auto cw = k.cells[d][0], ch = k.cells[d][1];
    const auto at = cellPosition (k, d, frame);
    // Finds the frame in the sheet in the same row order as drawSheet: with 8 columns and 49 pixel
    // cells, frame 60 is in column 4 of row 7, at (196, 343).
    const juce::Rectangle<int> cell ((frame % k.cols[d]) * cw, (frame / k.cols[d]) * ch, cw, ch);
    {
        // The scope ends the Graphics before the pixels are opened for direct access.
        juce::Graphics g (out);
        g.drawImage (cap, at.x, at.y, cw, ch, cell.getX(), cell.getY(), cw, ch);
    }
    // Additive light, as the renderer does it (in gamma space here: a preview only).
    juce::Image::BitmapData dst (out, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x)
        {
            const auto l = lightMap.getPixelAt (cell.getX() + x, cell.getY() + y).getFloatRed();
            // Black parts of the map change nothing and are skipped, as are pixels of a cell that
            // would fall outside the body.
            if (l <= 0.0f || ! juce::isPositiveAndBelow (at.x + x, out.getWidth()) || ! juce::isPositiveAndBelow (at.y + y, out.getHeight()))
                continue;
            const auto p = dst.getPixelColour (at.x + x, at.y + y);
            // Adds the light colour weighted by the map with a gain of 1.4, and stops at 255 so
            // that a channel cannot wrap. With l = 0.5 a channel of 80 and a light of 74 give 80 +
            // 52 = 132. The body's own alpha is kept.
            auto add = [l] (uint8_t v, uint8_t c) { return (uint8_t) juce::jmin (255, (int) v + juce::roundToInt (l * 1.4f * c)); };
            dst.setPixelColour (at.x + x, at.y + y,
                                juce::Colour (add (p.getRed(), light.getRed()), add (p.getGreen(), light.getGreen()),
                                              add (p.getBlue(), light.getBlue()), p.getAlpha()));
        }
    return out;
}

bool writeSheet (const Masters& family, const Masters& panel, const juce::Image& brand, const juce::File& file)
{
    // Each item takes a 280 pixel tile with a 22 pixel caption under it. There are 83 items: 48
    // family masters, 2 panels, the brand mark and 32 composed knobs. That makes 11 rows of 8 and
    // a sheet of 2240 x 3322 pixels.
    constexpr int tile = 280, label = 22, cols = 8;
    std::vector<std::pair<juce::String, juce::Image>> items;
    for (auto& [name, image] : family.images)
        items.emplace_back (name, image);
    for (auto& [name, image] : panel.images)
        items.emplace_back (name, image);
    items.emplace_back ("brandmark.png", brand);
    // Composed knobs across the travel: frame 0, a quarter, the middle and the last frame.
    for (const auto& k : knobDesigns)
        for (int d = 0; d < 2; ++d)
            for (int frame : { 0, k.frames / 4, k.frames / 2, k.frames - 1 })
                items.emplace_back ("knob" + juce::String (k.px) + " " + suffixes[d] + " frame " + juce::String (frame),
                                    composeKnob (family, k, d, frame, juce::Colour (0xffff4a2b)));

    const auto rows = ((int) items.size() + cols - 1) / cols;
    auto sheet = juce::Image (juce::Image::RGB, cols * tile, rows * (tile + label), true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff2a2d33));
    g.setFont (13.0f);
    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto x = (int) (i % cols) * tile, y = (int) (i / cols) * (tile + label);
        const auto& image = items[i].second;
        g.setColour (juce::Colour (0xff202227));
        g.fillRect (x + 4, y + 4, tile - 8, tile - 8);
        const auto area = juce::Rectangle<int> (x + 8, y + 8, tile - 16, tile - 16);
        // The limit of 1 shrinks large images but never enlarges small ones. The usable area is
        // 264 pixels square, so the 394 x 96 brand mark becomes 264 x 64 and is centred.
        const auto fit = juce::jmin (1.0f, (float) area.getWidth() / (float) image.getWidth(), (float) area.getHeight() / (float) image.getHeight());
        const auto w = juce::roundToInt ((float) image.getWidth() * fit), h = juce::roundToInt ((float) image.getHeight() * fit);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (image, area.getX() + (area.getWidth() - w) / 2, area.getY() + (area.getHeight() - h) / 2, w, h, 0, 0,
                     image.getWidth(), image.getHeight());
        g.setColour (juce::Colours::white);
        g.drawText (items[i].first + "  " + juce::String (image.getWidth()) + "x" + juce::String (image.getHeight()), x + 4, y + tile,
                    tile - 8, label, juce::Justification::centredLeft, true);
    }
    file.getParentDirectory().createDirectory();
    return writePng (sheet, file);
}
} // namespace

int main (int argc, char** argv)
{
    // Keeps JUCE's GUI services running for the whole of main, as fonts and drawing are used until
    // the end.
    juce::ScopedJuceInitialiser_GUI init;
    const juce::StringArray args (argv + 1, argc - 1);
    const auto outIndex = args.indexOf ("--out"), sheetIndex = args.indexOf ("--sheet");
    const auto resourcesArg = args.indexOf ("--resources");
    // An option counts only if a value follows it, and one complete option is enough. The exit
    // code is 2 for wrong usage, 1 when writing fails and 0 otherwise.
    if ((outIndex < 0 || outIndex + 1 >= args.size()) && (sheetIndex < 0 || sheetIndex + 1 >= args.size()))
    {
        std::fprintf (stderr, "usage: sarex_artgen --out <resources folder> | --sheet <file.png> [--resources <folder>]\n");
        return 2;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // The folder matters for a contact sheet too, because drawBrandMark loads its fonts from it.
    // --out takes precedence over --resources. Relative paths start at the working directory,
    // while getChildFile returns an absolute path as it is.
    const auto resources = outIndex >= 0 ? cwd.getChildFile (args[outIndex + 1])
                                         : cwd.getChildFile (resourcesArg >= 0 ? args[resourcesArg + 1] : "resources");
    const auto family = drawFamilyMasters();
    const auto panel = drawPanelMasters();
    const auto brand = drawBrandMark (resources);

    // With both options given the sheet wins, and nothing is written to the resources folder.
    if (sheetIndex >= 0)
        return writeSheet (family, panel, brand, cwd.getChildFile (args[sheetIndex + 1])) ? 0 : 1;

    // The chain ends at the first failure, so a contract is written only once all the masters it
    // describes are on disk.
    const auto ok = writeMasters (family, resources.getChildFile ("family"))
                 && writeText (familyContract(), resources.getChildFile ("family").getChildFile ("contract.json"))
                 && writeMasters (panel, resources.getChildFile ("sarexpanel"))
                 && writeText (panelContract(), resources.getChildFile ("sarexpanel").getChildFile ("contract.json"))
                 && writePng (brand, resources.getChildFile ("brand").getChildFile ("brandmark.png"));
    if (! ok)
        std::fprintf (stderr, "sarex_artgen: could not write the art\n");
    return ok ? 0 : 1;
}
