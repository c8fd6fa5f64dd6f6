// The bar's layout in design units, tab switching, plate dragging and its shape, and the button faces.
#include "controls/ControlBar.h"

#include "family/ArtStore.h"
#include "family/KnobArt.h"
#include "family/TextDrawing.h"
#include "editor/Palette.h"
#include "kit/GlassColours.h"

namespace ravek::ui
{
namespace
{
const juce::Colour textBright { 0xfff2f5f8 };
const juce::Colour textSecondary { 0xffc4cad3 };
const juce::Colour textMuted { 0xff79818c };
const juce::Colour tabUnderline { 0xffff4a2b };

// The grip's double-click area in design units, from 184 to 232 across. The two 22-unit lines that
// paint() draws from 197 to 219 share its centre at 208, so both places have to move together.
constexpr int gripX = 184, gripWidth = 48, gripHeight = 17;
} // namespace

// Layout has to come first, because prepareKnobArt() reads the visibility, knob size and rotary
// state that layoutControls() has just set.
void ControlBar::resized()
{
    layoutControls();

    // Without a peer the pictures are prepared ahead here; once there is one, paintCell() requests
    // them itself.
    if (band >= 0 && getWidth() > 0 && getPeer() == nullptr)
        prepareKnobArt();
}

// Places a knob, its caption and its value label around one shared centre line, with all arguments
// in design units and knobY, captionY and valueY as vertical centres. At uiScale 1 the frequency
// cell (centre 123, knobY 70, size 60) gets a knob at 93, 40 that is 60 wide, a caption area from
// 79 to 167 and a 74-wide label starting at 86.
void ControlBar::placeCell (Cell& cell, int centreX, int knobY, int knobSize, int captionY, int valueY, int valueWidth, bool visible)
{
    cell.knobSize = knobSize;
    cell.captionArea = scaled ((float) centreX - 44.0f, (float) captionY - 8.0f, 88.0f, 16.0f);
    // Clears the ring role left over from an earlier layout. layoutControls() sets it again after
    // this call when the range knob is to be a ring, so that order must stay.
    cell.slider.getProperties().set (rangeRingProperty, false);
    cell.slider.setBounds (juce::roundToInt (((float) centreX - (float) knobSize * 0.5f) * uiScale),
                           juce::roundToInt (((float) knobY - (float) knobSize * 0.5f) * uiScale), scaled ((float) knobSize),
                           scaled ((float) knobSize));
    cell.label.setBounds (scaled ((float) centreX - (float) valueWidth * 0.5f, (float) valueY - 11.0f, (float) valueWidth, 22.0f));
    cell.slider.setVisible (visible);
    cell.label.setVisible (visible);
}

// Rebuilds the whole arrangement from tab, band and dynamicsOn, so it can run again after a change
// to one of them. Cells of the tab that is not shown are placed too, but hidden.
void ControlBar::layoutControls()
{
    titleArea = scaled (12, 6, 50, 22);
    onButton.setBounds (scaled (62, 6, 44, 22));
    closeButton.setBounds (scaled (393, 6, 18, 22));
    eqTabButton.setBounds (scaled (334, 6, 26, 24));
    dynTabButton.setBounds (scaled (360, 6, 32, 24));
    // The toggles just mirror tab; sending a notification here could be taken for a click on the
    // tab.
    eqTabButton.setToggleState (tab == 0, juce::dontSendNotification);
    dynTabButton.setToggleState (tab == 1, juce::dontSendNotification);

    const bool eq = tab == 0;
    // Solo and Dyn serve both tabs and change places: below the selectors on the EQ tab, in the
    // top row on the dynamics tab.
    soloButton.setBounds (eq ? scaled (12, 83, 60, 22) : scaled (228, 6, 56, 22));
    dynButton.setBounds (eq ? scaled (340, 83, 66, 22) : scaled (108, 6, 64, 22));

    const bool shown = band >= 0;
    shapeSelector->setBounds (scaled (10, 33, 68, 46));
    channelSelector->setBounds (scaled (338, 33, 68, 46));
    shapeSelector->setVisible (shown && eq);
    channelSelector->setVisible (shown && eq);

    placeCell (freqCell, 123, 70, 60, 17, 115, 74, shown && eq);
    placeCell (gainCell, 208, 70, 72, 17, 115, 80, shown && eq);
    placeCell (widthCell, 293, 70, 60, 17, 115, 74, shown && eq);

    int i = 0;
    for (auto* cell : { &thresholdCell, &rangeCell, &attackCell, &releaseCell })
    {
        // Puts the label's tooltip back on the knob, since the ring layout below gives the range
        // knob a text of its own.
        cell->slider.setTooltip (cell->label.getTooltip());
        // The four dynamics knobs are 101 units apart, with centres at 56, 157, 258 and 359.
        placeCell (*cell, 56 + 101 * i++, 76, 60, 34, 115, 84, shown && ! eq);
        cell->slider.setEnabled (dynamicsOn);
        cell->label.setEnabled (dynamicsOn);
    }

    if (! shown)
        return;

    // On the EQ tab the ring property is still cleared at this point, so the ring branch of
    // applyEnablement() does nothing during layout; the block below sets the ring's state itself.
    applyEnablement();

    // With dynamics on, the EQ tab reuses the range knob as a ring around the gain knob. Its box
    // is 96 wide from 160, 22, so its centre is 208, 70, the same as that of the 72-unit gain
    // knob. Changing the gain cell's position means changing this one too.
    if (eq && dynamicsOn)
    {
        const bool hasGain = supportsDynamics();
        rangeCell.slider.getProperties().set (rangeRingProperty, true);
        rangeCell.slider.setBounds (scaled (160, 22, 96, 96));
        rangeCell.slider.setVisible (hasGain);
        rangeCell.slider.setEnabled (hasGain);
        rangeCell.slider.setTooltip ("Dynamic range ring. Drag or wheel to set the permitted boost or cut; Shift is fine. Click the range value below Dyn for exact entry.");
        rangeCell.label.setBounds (scaled (336, 104, 72, 22));
        rangeCell.label.setVisible (true);
        rangeCell.label.setEnabled (hasGain);
    }
}

// Updates the enabled states without moving anything. The dynamics tab returns early, because
// there the range cell is an ordinary knob; on the EQ tab the ring property tells whether the
// range cell is in use as a ring.
void ControlBar::applyEnablement()
{
    const bool hasGain = supportsDynamics();
    gainCell.slider.setEnabled (hasGain);
    gainCell.label.setEnabled (hasGain);

    if (tab == 1)
    {
        for (auto* cell : { &thresholdCell, &rangeCell, &attackCell, &releaseCell })
        {
            cell->slider.setEnabled (dynamicsOn && hasGain);
            cell->label.setEnabled (dynamicsOn && hasGain);
        }
        return;
    }

    if ((bool) rangeCell.slider.getProperties()[rangeRingProperty])
    {
        // Here the ring is hidden, not just greyed, when dynamics are off or the band has no gain
        // to work on.
        rangeCell.slider.setVisible (dynamicsOn && hasGain);
        rangeCell.slider.setEnabled (hasGain);
        rangeCell.label.setEnabled (hasGain);
    }
}

// Closes text entry, held gestures and drags on all cells before the controls move, so no edit
// goes on in a hidden control. These calls can reach callbacks that delete the bar, hence the
// check after each one.
void ControlBar::showTab (int newTab)
{
    if (newTab == tab)
        return;

    juce::Component::SafePointer<ControlBar> self (this);

    for (auto* cell : cells())
    {
        cell->label.abortTextEntry();
        if (self == nullptr)
            return;
        cell->slider.endHeldGesture();
        if (self == nullptr)
            return;
        cell->slider.finishDrag();
        if (self == nullptr)
            return;
    }

    tab = (juce::uint8) juce::jlimit (0, 1, newTab);
    // Remembers the tab per band. A negative band means none is selected and must not be used as
    // an index.
    if (band >= 0)
        tabMemory[(size_t) band] = tab;

    // Called directly because the size has not changed, so JUCE would not call it.
    resized();
    repaint();
}

//==============================================================================
void ControlBar::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown() || e.mods.isRightButtonDown())
        return;

    plateDragActive = true;
    // Screen coordinates are used because the plate moves under the pointer; positions relative to
    // the bar would shift along with it.
    dragStartScreen = e.getScreenPosition();
    dragStartPosition = getPosition();
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void ControlBar::mouseDrag (const juce::MouseEvent& e)
{
    if (plateDragActive && onPlateDragged != nullptr)
    {
        // The local copy keeps the callable alive even if the call replaces the member or destroys
        // the bar.
        auto dragged = onPlateDragged;
        dragged (dragStartPosition + (e.getScreenPosition() - dragStartScreen));
    }
}

void ControlBar::mouseUp (const juce::MouseEvent&)
{
    plateDragActive = false;
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

// A double click on the grip asks for automatic placement again; elsewhere on the plate it does
// nothing.
void ControlBar::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    const int x0 = scaled ((float) gripX);
    const auto p = e.getPosition();

    // The far edges are excluded: at uiScale 1, x from 184 to 231 and y from 0 to 16 count.
    if (p.x >= x0 && p.x < x0 + scaled ((float) gripWidth) && p.y >= 0 && p.y < scaled ((float) gripHeight))
    {
        plateDragActive = false;
        if (onRestoreAutoPlacement != nullptr)
        {
            auto restore = onRestoreAutoPlacement;
            restore();
        }
    }
}

bool ControlBar::hitTest (int x, int y)
{
    const int w = getWidth(), h = getHeight();
    if (x < 0 || y < 0 || x >= w || y >= h)
        return false;

    // The corners are cut at 45 degrees, c pixels from each corner; clicks there reach what lies below.
    const int c = juce::roundToInt (8.0f * uiScale);
    // At uiScale 1, c is 8: the point 3, 4 sums to 7 and misses, while 4, 4 sums to 8 and hits.
    // The other three corners measure from their own edges in the same way.
    return x + y >= c && (w - x) + y >= c && x + (h - y) >= c && (w - x) + (h - y) >= c;
}

//==============================================================================
void ControlBar::paintFace (juce::Graphics& g, FaceButton& button, bool highlighted, const juce::String& caption, int lamp, bool on)
{
    kestrin::family::drawCaption (g, button, button.getLocalBounds(), caption, lamp, highlighted || button.hasKeyboardFocus (false), on, uiScale);
}

void ControlBar::paintTabFace (juce::Graphics& g, FaceButton& button, bool highlighted, const juce::String& caption)
{
    highlighted = highlighted || button.hasKeyboardFocus (false);
    const float s = uiScale;
    // Centres the text on 22 units although the tab buttons are 24 high, which keeps it level with
    // the 22-unit controls in the same row.
    const int cy = juce::roundToInt (22.0f * s) / 2;
    const bool on = button.getToggleState();
    const auto font = kestrin::family::familyFont (13.0f * s, false);
    const float width = kestrin::family::drawText (g, font, caption, 4.0f * s, kestrin::family::centredBaseline (font, (float) cy),
                                               on ? textBright : highlighted ? textSecondary : textMuted);

    if (on)
    {
        g.setColour (tabUnderline);
        // The underline follows the width that drawText() returned, but is at least 10 units wide
        // and one pixel thick, so it survives short captions and small scales.
        g.fillRect (juce::roundToInt (4.0f * s), juce::roundToInt (10.0f * s + (float) cy), juce::roundToInt (std::max (width, 10.0f * s)),
                    std::max (juce::roundToInt (2.0f * s), 1));
    }
}

void ControlBar::paintCloseFace (juce::Graphics& g, FaceButton& button, bool highlighted, bool down)
{
    highlighted = highlighted || button.hasKeyboardFocus (false);
    g.setColour (down ? textBright : highlighted ? textSecondary : textMuted);

    const auto centre = button.getLocalBounds().toFloat().getCentre();
    const float c = 3.5f * uiScale;
    const float thickness = 1.2f * uiScale;
    g.drawLine (centre.x - c, centre.y - c, centre.x + c, centre.y + c, thickness);
    g.drawLine (centre.x - c, centre.y + c, centre.x + c, centre.y - c, thickness);
}

//==============================================================================
void ControlBar::paint (juce::Graphics& g)
{
    if (band < 0)
        return;

    const float s = uiScale;
    const int gx = juce::roundToInt (197.0f * s), gy = juce::roundToInt (5.0f * s), gl = juce::roundToInt (22.0f * s);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x38));
    g.fillRect (gx, gy, gl, 1);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
    g.fillRect (gx, gy + juce::roundToInt (3.0f * s), gl, 1);

    const auto font = kestrin::family::familyFont (13.0f * s, true);
    kestrin::family::drawText (g, font, "Band " + juce::String (getDisplayIndex() + 1), (float) titleArea.getX() + 2.0f * s,
                           kestrin::family::centredBaseline (font, (float) titleArea.getCentreY()), textBright);

    if (tab == 0)
    {
        for (auto* cell : { &freqCell, &gainCell, &widthCell })
            paintCell (g, *cell);

        // Painted after the cells, so the ring lies over the gain knob's surroundings. paintCell()
        // skips a range cell in this role.
        if (rangeCell.slider.isVisible() && (bool) rangeCell.slider.getProperties()[rangeRingProperty])
            paintRangeRing (g);
    }
    else
    {
        for (auto* cell : { &thresholdCell, &rangeCell, &attackCell, &releaseCell })
            paintCell (g, *cell);
    }
}

// Picks the accent and glow strength that go into the knob picture request. A switched-off band or
// a disabled knob gets grey at normal strength, without reacting to the pointer.
CellColours ControlBar::getCellColours (const Cell& cell) const
{
    CellColours colours;
    const auto* parent = cell.slider.getParentComponent();
    const bool greyed = (band >= 0 && ! onButton.getToggleState()) || ! cell.slider.isEnabled()
                        || (parent != nullptr && ! parent->isEnabled());

    if (greyed)
    {
        colours.accent = juce::Colour (0xff8c9198);
        colours.emphasis = 1.0f;
    }
    else
    {
        colours.accent = getBandColourForIndex (getDisplayIndex());
        // A pressed knob is normally under the pointer as well, so the press is tested first: 2.2
        // while held, 1.3 on hover, 1 otherwise.
        colours.emphasis = cell.slider.isMouseButtonDown (false) ? 2.2f : cell.slider.isMouseOver (false) ? 1.3f : 1.0f;
    }

    return colours;
}

// The knob's bounds widened by a quarter of its size plus 2 pixels on each side. At uiScale 1 a
// 72-unit knob grows by 20 per side, to 112. It is the area handed to the art store for
// repainting.
juce::Rectangle<int> ControlBar::getGlowArea (const Cell& cell) const
{
    const int grow = juce::roundToInt ((float) cell.knobSize * 0.25f * uiScale) + 2;
    const auto b = cell.slider.getBounds();
    return { b.getX() - grow, b.getY() - grow, std::max (0, b.getWidth() + 2 * grow), std::max (0, b.getHeight() + 2 * grow) };
}
} // namespace ravek::ui
