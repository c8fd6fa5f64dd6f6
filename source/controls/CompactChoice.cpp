/*
 * Draws a small icon over a line of text for one entry of a list, and turns clicks and keys into a
 * request for another entry. The current index is read through getIndex for each paint, key step
 * and timer tick, so a choice shows once the code behind onSelect has changed what getIndex
 * returns. A click, Return or Space goes through showMenu, whose answer arrives later in
 * handleMenuResult, while an arrow key calls onSelect at once. Focus changes and callbacks may
 * delete the box, hence the SafePointer checks after them.
 */
#include "controls/CompactChoice.h"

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
// Compared with the component's name, letter case included, so a box named "filter shape" would
// get the rings instead.
const juce::String shapeBoxName { "Filter shape" };

/** Strokes a path so that it rasterises alike wherever the paint's origin lies. JUCE samples an edge
    once or twice per row by whether its run over rise, in device coordinates, reaches a whole number:
    a 45-degree edge falls either way with the origin's rounding, and a repaint of part of the window
    drew the icon up to 59/255 off a whole repaint. The outline, made here in the box's coordinates,
    goes through points on a 1/256 grid, which every whole-pixel origin keeps exact. */
void strokeOnGrid (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type)
{
    juce::Path outline, snapped;
    // The pixel scale factor refines how finely curves are broken up for the screen; the outline
    // itself stays in the box's own coordinates.
    type.createStrokedPath (outline, path, {}, g.getInternalContext().getPhysicalPixelScaleFactor());
    // 3.3 becomes 845/256 = 3.30078125; a coordinate moves by at most 1/512 of a unit, far too
    // little to see.
    const auto grid = [] (float v) { return std::round (v * 256.0f) / 256.0f; };

    for (juce::Path::Iterator it (outline); it.next();)
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath: snapped.startNewSubPath (grid (it.x1), grid (it.y1)); break;
            case juce::Path::Iterator::lineTo:          snapped.lineTo (grid (it.x1), grid (it.y1)); break;
            case juce::Path::Iterator::quadraticTo:     snapped.quadraticTo (grid (it.x1), grid (it.y1), grid (it.x2), grid (it.y2)); break;
            case juce::Path::Iterator::cubicTo:
                snapped.cubicTo (grid (it.x1), grid (it.y1), grid (it.x2), grid (it.y2), grid (it.x3), grid (it.y3));
                break;
            case juce::Path::Iterator::closePath:       snapped.closeSubPath(); break;
            default: break;
        }
    }

    // The fill rule is not among the elements copied above. With a different rule, places where
    // the outline overlaps itself could come out as holes.
    snapped.setUsingNonZeroWinding (outline.isUsingNonZeroWinding());
    g.fillPath (snapped);
}
} // namespace

CompactChoice::CompactChoice (const juce::String& name, juce::StringArray entries) : items (std::move (entries))
{
    setName (name);
    setWantsKeyboardFocus (true);
    // Ticks may come before the owner has set its callbacks, so timerCallback has to cope with an
    // empty getIndex.
    startTimer (pollIntervalMs);
}

CompactChoice::~CompactChoice()
{
    stopTimer();
}

juce::String CompactChoice::recased (const juce::String& entry)
{
    return entry.substring (0, 1).toUpperCase() + entry.substring (1).toLowerCase();
}

// Shapes 3 to 5 run from 0 down to -1 and the others between 0 and 1, which paint turns into
// strokes below or above its base line. Shape 1 falls from about 0.998 at t = 0 to 0.002 at t = 1,
// shape 2 mirrors it, and the default is a bell that reaches 1 at t = 0.5.
float CompactChoice::shapeCurve (int shapeIndex, float t)
{
    const float u = t - 0.5f;
    switch (shapeIndex)
    {
        case 1: return 1.0f / (std::exp (13.0f * u) + 1.0f);
        case 2: return 1.0f / (std::exp (13.0f * (0.5f - t)) + 1.0f);
        case 3: return -std::exp (-(5.0f * u) * (5.0f * u));
        case 4: return -std::pow (1.0f - t, 3.0f);
        case 5: return -t * t * t;
        default: return std::exp (-(5.0f * u) * (5.0f * u));
    }
}

int CompactChoice::getShownEntry() const
{
    const int v = getIndex != nullptr ? getIndex() : 0;
    // With five entries an index of 9 gives 4. An empty list gives 0, for which StringArray
    // returns an empty string.
    return juce::jlimit (0, std::max (0, items.size() - 1), v);
}

void CompactChoice::timerCallback()
{
    const int v = getIndex != nullptr ? getIndex() : 0;
    // Compares the raw index, not the clamped one; shownIndex starts at -1, so a first reading of
    // 0 or more repaints.
    if (v != shownIndex)
    {
        shownIndex = v;
        repaint();
    }
}

void CompactChoice::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown() || e.mods.isRightButtonDown())
        return;

    juce::Component::SafePointer<CompactChoice> self (this);
    if (isShowing())
        grabKeyboardFocus();

    if (self != nullptr)
        showMenu();
}

bool CompactChoice::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();

    if (code == juce::KeyPress::tabKey && ! mods.withoutFlags (juce::ModifierKeys::shiftModifier).isAnyModifierKeyDown())
    {
        moveKeyboardFocusToSibling (! mods.isShiftDown());
        return true;
    }

    // Shortcuts with Ctrl, Alt or Command are left to the parents; Shift alone is let through.
    if (mods.withoutFlags (juce::ModifierKeys::shiftModifier).isAnyModifierKeyDown())
        return false;

    if (code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey)
    {
        showMenu();
        return true;
    }

    const int step = (code == juce::KeyPress::rightKey || code == juce::KeyPress::upKey) ? 1
                   : (code == juce::KeyPress::leftKey || code == juce::KeyPress::downKey) ? -1 : 0;

    if (step == 0 || getIndex == nullptr || onSelect == nullptr)
        return false;

    juce::Component::SafePointer<CompactChoice> self (this);
    // At the last of five entries, 4 + 1 is clamped back to 4, and onSelect is still called with
    // 4.
    const int next = juce::jlimit (0, std::max (0, items.size() - 1), getIndex() + step);
    // Calls a copy, because the callback may delete the box and with it the function object being
    // run.
    auto select = onSelect;
    select (next);

    if (self != nullptr)
        repaint();
    return true;
}

void CompactChoice::showMenu()
{
    const int current = getIndex != nullptr ? getIndex() : 0;
    juce::PopupMenu menu;

    // Ids start at 1 because JUCE reports 0 for a dismissed menu; entry 2 gets id 3, and
    // handleMenuResult takes the 1 off again.
    for (int i = 0; i < items.size(); ++i)
        menu.addItem (i + 1, items[i], true, i == current);

    // Read when the menu opens, so that handleMenuResult can tell whether the box has since moved
    // to another subject.
    const int token = getMenuToken != nullptr ? getMenuToken() : 0;
    juce::Component::SafePointer<CompactChoice> weak (this);

    menu.setLookAndFeel (&getLookAndFeel()); // a menu window inherits no look-and-feel
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withParentComponent (getTopLevelComponent()),
                        [weak, token] (int result)
                        {
                            if (auto* box = weak.getComponent())
                                box->handleMenuResult (result, token);
                        });
}

void CompactChoice::handleMenuResult (int resultId, int token)
{
    if (resultId <= 0)
        return;

    if (getMenuToken != nullptr && getMenuToken() != token)
        return; // the box edits something else now

    if (onSelect != nullptr)
    {
        auto select = onSelect;
        select (resultId - 1);
    }
}

void CompactChoice::paint (juce::Graphics& g)
{
    const float m = scale;
    const float w = (float) getWidth();
    const int d = getShownEntry();

    if (getName() == shapeBoxName)
    {
        juce::Path curve;
        for (int i = 0; i <= 32; ++i)
        {
            const float t = (float) i / 32.0f;
            // With m = 1 and a width of 60, the icon runs from x = 11 to 49. A curve value of 1
            // lies at y = 3.2, 0 at 14 and -1 at 24.8.
            const juce::Point<float> p { w / 2.0f - 19.0f * m + 38.0f * m * t, 14.0f * m - 10.8f * m * shapeCurve (d, t) };
            if (i == 0)
                curve.startNewSubPath (p);
            else
                curve.lineTo (p);
        }

        g.setColour (getAccent != nullptr ? getAccent() : varlo4::glass::Colours::accent);
        strokeOnGrid (g, curve, juce::PathStrokeType (1.4f * m, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else
    {
        g.setColour (palette::textSoft.withAlpha ((juce::uint8) 0xbf));
        // Two rings of radius 6 with centres 8 apart, so they overlap by 4 units in the middle.
        for (const float dx : { -4.0f, 4.0f })
        {
            juce::Path ring;
            ring.addEllipse (w / 2.0f + dx * m - 6.0f * m, 14.0f * m - 6.0f * m, 12.0f * m, 12.0f * m);
            strokeOnGrid (g, ring, juce::PathStrokeType (1.1f * m));
        }
    }

    const auto text = recased (items[d]);
    const auto font = kestrin::family::familyFont (13.0f * m, false);
    const float tw = kestrin::family::textWidth (font, text);
    // Text and chevron are centred as one group: 9 units are the gap of 4 plus the chevron's width
    // of 5. With m = 1, w = 80 and tw = 40, x is 15.5, rounded to 16, and the chevron spans 60 to
    // 65.
    const float x = std::round (w / 2.0f - (9.0f * m + tw) / 2.0f); // halves away from zero
    const bool bright = isMouseOver (true) || hasKeyboardFocus (true);
    kestrin::family::drawText (g, font, text, x, kestrin::family::centredBaseline (font, 36.0f * m),
                           bright ? varlo4::glass::Colours::text : palette::textSoft);

    juce::Path chevron;
    chevron.startNewSubPath (x + tw + 4.0f * m, 35.8f * m);
    chevron.lineTo (x + tw + 6.5f * m, 38.3f * m);
    chevron.lineTo (x + tw + 9.0f * m, 35.8f * m);
    g.setColour (varlo4::glass::Colours::muted);
    strokeOnGrid (g, chevron, juce::PathStrokeType (m, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
} // namespace ravek::ui
