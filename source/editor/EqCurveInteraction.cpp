// The response graph's mouse, wheel and keyboard handling.
#include "editor/BandValueBubble.h"
#include "editor/EqCurve.h"

#include <cmath>
#include <utility>

namespace ravek::ui
{
namespace
{
// Second index into bandParameters. The order must match the order in which that table is filled,
// because the drag and wheel handlers look parameters up by these numbers.
constexpr int freqColumn = 0, gainColumn = 1, qColumn = 2, dynRangeColumn = 3;
} // namespace

// Returns the band whose node is under the position, or -1. Squared distances are compared, so the
// 16 pixel radius (times the scale) is squared as well.
int EqCurve::findBandAt (juce::Point<float> position) const
{
    const float s = getScale();
    float limit = (16.0f * s) * (16.0f * s);
    int result = -1;

    // The selected node is tried first with a wider reach: 1.6 on the squared distance is about 20
    // pixels instead of 16. Nothing selected is stored as -1, so isBandActive must accept that
    // value.
    if (isBandActive (selectedBand))
    {
        const float d2 = position.getDistanceSquaredFrom (getNodePosition (selectedBand));

        if (d2 <= 1.6f * limit)
        {
            result = selectedBand;
            limit = d2;
        }
    }

    for (int band = 0; band < numBands; ++band)
    {
        if (! isBandActive (band))
            continue;

        const float d2 = position.getDistanceSquaredFrom (getNodePosition (band));

        // Strictly nearer, so a node at the same distance as the selected one does not take the
        // hit from it, and of two equal others the lower index wins.
        if (d2 < limit)
        {
            result = band;
            limit = d2;
        }
    }

    return result;
}

//==============================================================================
void EqCurve::mouseMove (const juce::MouseEvent& e)
{
    const int hit = findBandAt (e.position);
    // Movement of a pixel or less does not count, which saves repaints. The first move after an
    // exit or a press does count, because the readout has to come back.
    const bool moved = ! pointerInside || e.position.getDistanceFrom (pointerPosition) > 1.0f;
    pointerPosition = e.position;
    pointerInside = true;

    if (hit == hoverBand && ! moved)
        return;

    hoverBand = hit;
    repaint();
}

void EqCurve::mouseExit (const juce::MouseEvent&)
{
    if (hoverBand == -1 && ! pointerInside)
        return;

    hoverBand = -1;
    pointerInside = false;
    repaint();
}

// Returns true when the press may go on to count as a double-click. Closing the bubble or opening
// the menu uses the press up and returns false, so mouseDown adds no band behind them.
bool EqCurve::handlePress (const juce::MouseEvent& e)
{
    // The readout hides until the pointer moves again; where it was is painted without it.
    if (std::exchange (pointerInside, false) && curveOpacity >= 0.99f)
        repaintPart (layOutHoverReadout().box.expanded (2.0f).getSmallestIntegerContainer());

    // Flushed before the press can select, toggle or drag a band, so that wheel steps are not left
    // waiting across the new gesture.
    wheelCoalescer.flush();

    if (valueBubble != nullptr && valueBubble->isVisible())
    {
        valueBubble->dismiss();
        return false;
    }

    if (e.mods.isRightButtonDown())
    {
        showBandMenu (findBandAt (e.position), e.position);
        return false;
    }

    const int hit = findBandAt (e.position);

    if (hit < 0)
    {
        dragBand = -1;
        return true;
    }

    if (e.mods.isAltDown() && ! e.mods.isShiftDown())
    {
        selectBand (hit);
        toggleBand (hit);
        return true;
    }

    dragBand = hit;
    // The distance from pointer to band point is kept through the drag, so grabbing a node off its
    // centre does not make it jump.
    dragOffset = getBandPoint (hit) - e.position;
    lastDragPointer = dragPosition = e.position;
    dragStarted = false;
    // The press alone opens no transaction; mouseDrag does so once the pointer has really moved,
    // so a plain click leaves no "Move band" step.
    dragNeedsTransaction = true;
    selectBand (hit);
    return true;
}

void EqCurve::mouseDown (const juce::MouseEvent& e)
{
    // JUCE reports a double-click only on the second release, and not at all when the pointer
    // moved while pressed; the new band must be draggable with the button still down, so the
    // second press itself is the double-click.
    if (handlePress (e) && e.getNumberOfClicks() >= 2)
        handleDoubleClick (e);
}

void EqCurve::mouseDrag (const juce::MouseEvent& e)
{
    if (dragBand < 0)
        return;

    if (! dragStarted)
    {
        if (! e.mouseWasDraggedSinceMouseDown())
            return;

        // False for a band just added by handleDoubleClick, which has already begun the gesture
        // itself.
        if (dragNeedsTransaction)
            beginTransaction ("Move band");

        beginDragGesture (dragBand);
        dragStarted = true;
    }

    const bool ctrl = e.mods.isCtrlDown();
    const float k = ctrl ? 0.25f : 1.0f;
    // dragPosition is a virtual pointer that gathers scaled movement. With Ctrl held, 8 pixels of
    // mouse travel move it 2. Adding increments rather than scaling the whole distance lets Ctrl
    // change mid-drag without a jump.
    dragPosition += (e.position - lastDragPointer) * k;
    lastDragPointer = e.position;

    const bool shift = e.mods.isShiftDown(), alt = e.mods.isAltDown();
    const bool gainLocked = shift && ! alt;
    const bool frequencyLocked = shift && alt;

    const auto target = dragOffset + dragPosition;
    const auto b = getBandPoint (dragBand);

    if (frequencyLocked)
    {
        // Pull the virtual pointer back to the band on the locked axis, so movement made during
        // the lock is dropped and the band does not leap when the keys are released.
        dragPosition.x = b.x - dragOffset.x;
    }
    else
    {
        const double f = curve::limitFrequency (curve::frequencyForX (target.x, getWidth()), sampleRate);
        setParameterPlain (bandParameters[dragBand][freqColumn], (float) f);
    }

    if (gainLocked)
    {
        dragPosition.y = b.y - dragOffset.y;
        return;
    }

    double gain = curve::gainForY (target.y, displayRangeDb, 0.0, getHeight());

    // Snapping changes the value written, not dragPosition, so small movements still add up and
    // carry the band off a snapped gain. Ctrl skips it for fine control.
    if (! ctrl)
        gain = varlo4::ui::feel::snapValue (gain, 1.0, 0.15, 0.0, 0.35);

    setParameterPlain (bandParameters[dragBand][gainColumn], (float) gain);
}

void EqCurve::mouseUp (const juce::MouseEvent&)
{
    endDragGesture();
    dragBand = -1;
    dragStarted = false;
}

void EqCurve::mouseDoubleClick (const juce::MouseEvent&)
{
    // Handled on the second press (mouseDown).
}

void EqCurve::handleDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    const int hit = findBandAt (e.position);

    if (hit < 0)
    {
        const int added = addBandAt (e.position, e.mods.isAltDown());

        if (added < 0)
            return;

        // The new band goes straight into a running drag with no offset, so it follows the pointer
        // while the button of the second press is still down.
        dragBand = added;
        dragOffset = {};
        lastDragPointer = dragPosition = e.position;
        beginDragGesture (added);
        dragStarted = true;
        dragNeedsTransaction = false;
        return;
    }

    // handlePress has just armed a drag on this band; cancel it so that moving the mouse does not
    // shift the band under its bubble.
    dragBand = -1;
    dragStarted = false;

    if (isBandActive (hit))
        showValueBubble (hit);
}

void EqCurve::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    int band = findBandAt (e.position);

    // Away from any node the wheel acts on the selected band.
    if (band < 0)
        band = selectedBand;

    if (band < 0 || ! isBandActive (band))
        return;

    const varlo4::ui::Feel* feel = &gainFeel;
    int column = gainColumn;

    // Alt is tested before Ctrl, so both together change the dynamic range. That column shares the
    // gain's feel; a band that is not dynamic ignores the gesture.
    if (e.mods.isAltDown())
    {
        if (! BandParams::isDynamic (refs.bands, band))
            return;

        wheelTransactionName = "Change dynamic range";
        column = dynRangeColumn;
    }
    else if (e.mods.isCtrlDown())
    {
        wheelTransactionName = "Change gain";
    }
    else
    {
        wheelTransactionName = "Change Q";
        column = qColumn;
        feel = &qFeel;
    }

    auto* parameter = bandParameters[band][column];

    if (parameter == nullptr)
        return;

    // The target is set before the steps are counted, since nudge is given no parameter of its
    // own. An event too small for a whole step still reaches the coalescer through keepAlive.
    wheelCoalescer.setParameter (parameter);
    const int steps = wheelAccumulator.consume (wheel, e.eventTime.toMilliseconds());

    if (steps != 0)
        wheelCoalescer.nudge (steps, *feel, e.mods.isShiftDown());
    else
        wheelCoalescer.keepAlive();
}

//==============================================================================
bool EqCurve::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();

    // Other Ctrl combinations fall through, which is how Ctrl with an arrow reaches the coarse
    // nudge below.
    if (mods.isCtrlDown())
    {
        const bool z = code == 'Z' || code == 'z';
        const bool y = code == 'Y' || code == 'y';

        if (z || y)
        {
            if (z && ! mods.isShiftDown())
                undoGuard.undo();
            else
                undoGuard.redo();

            repaint();
            return true;
        }
    }

    if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
    {
        if (! isBandActive (selectedBand))
            return false;

        removeBand (selectedBand);
        return true;
    }

    if (code == juce::KeyPress::tabKey)
    {
        juce::Array<int> active;

        for (int band = 0; band < numBands; ++band)
            if (isBandActive (band))
                active.add (band);

        // With nothing to cycle through, Tab moves the focus on instead of being swallowed.
        if (active.isEmpty())
            return false;

        const int n = active.size();
        const int c = std::max (0, active.indexOf (selectedBand));
        const int d = mods.isShiftDown() ? -1 : 1;
        // The double modulo wraps in both directions, since % keeps the sign in C++. With three
        // active bands, going back from index 0 gives -1, then 2, the last one.
        selectedBand = active[((c + d) % n + n) % n];

        if (onBandSelected != nullptr)
            onBandSelected (selectedBand);

        repaint();
        return true;
    }

    // Escape works in stages: it closes an open bubble, then clears the selection, and with
    // neither left it returns false so the key can travel on to a parent.
    if (code == juce::KeyPress::escapeKey)
    {
        if (valueBubble != nullptr && valueBubble->isVisible())
        {
            valueBubble->dismiss();
            return true;
        }

        if (selectedBand < 0)
            return false;

        selectBand (-1);
        return true;
    }

    struct Arrow
    {
        int code, frequencySteps, gainSteps;
    };

    static const Arrow arrows[] = { { juce::KeyPress::leftKey, -1, 0 }, { juce::KeyPress::upKey, 0, 1 },
                                    { juce::KeyPress::rightKey, 1, 0 }, { juce::KeyPress::downKey, 0, -1 } };

    for (const auto& arrow : arrows)
    {
        if (code == arrow.code)
        {
            nudgeSelectedBand (arrow.frequencySteps, arrow.gainSteps, mods);
            return true;
        }
    }

    return false;
}

void EqCurve::nudgeSelectedBand (int frequencySteps, int gainSteps, juce::ModifierKeys mods)
{
    const int band = selectedBand;

    if (! isBandActive (band))
        return;

    float gainStep = 0.5f;
    // Frequency steps multiply, so they look even on a logarithmic axis: from 1000 Hz one step
    // right gives 1005.9 Hz, 1000.5 with Shift and 1059.5 with Ctrl. Shift wins if both are held.
    double ratio = 1.0059;

    if (mods.isShiftDown())
        gainStep = 0.1f, ratio = 1.0005;
    else if (mods.isCtrlDown())
        gainStep = 3.0f, ratio = 1.0595;

    beginTransaction ("Nudge band");

    if (gainSteps != 0)
        setBandParameter (band, "gain", readValue (refs.bands[band].gain) + (float) gainSteps * gainStep);

    if (frequencySteps != 0)
    {
        const double f = readValue (refs.bands[band].freq) * std::pow (ratio, frequencySteps);
        setBandParameter (band, "freq", (float) curve::limitFrequency (f, sampleRate));
    }
}

void EqCurve::showValueBubble (int band)
{
    if (! isBandActive (band))
        return;

    // Created on first use and then kept. addChildComponent leaves it hidden until showForBand is
    // called.
    if (valueBubble == nullptr)
    {
        valueBubble = std::make_unique<BandValueBubble> (apvts, refs.bands, undoGuard);
        addChildComponent (*valueBubble);
    }

    valueBubble->showForBand (band, getLivePoint (band), getLocalBounds().toFloat());
}
} // namespace ravek::ui
