/*
 * Turns mouse, wheel and key input into slider value changes wrapped in drag notifications, so
 * that listeners see where a gesture starts and ends. Wheel and arrow steps meet in stepBy, which
 * holds one notification open in heldDrag until the timer finds 400 ms without activity. Left
 * presses, double-clicks and resets first pass beginGestureScope, which ends that held gesture,
 * calls onGestureStart and asks canEdit. suppressDragStart is set around the slider's own
 * notifications, so that startedDragging does not announce the same gesture twice.
 */
#include "kit/FeelSlider.h"

#include <cmath>

namespace varlo4::ui
{
namespace
{
const juce::Identifier controllerParameterProperty { "kestrin.controller.parameter" };

juce::uint32 nowMs() { return juce::Time::getMillisecondCounter(); }

/** Sets a flag for a scope and restores it afterwards only if its owner still exists. */
class GuardedFlag
{
public:
    // Keeping the previous value lets scopes nest: an inner scope leaves the flag set if an outer
    // one had set it.
    GuardedFlag (juce::Component& owner, bool& flagToSet) : self (&owner), flag (flagToSet), previous (flagToSet)
    {
        flag = true;
    }

    ~GuardedFlag()
    {
        // The flag is a member of the owner, so the reference dangles once the owner is gone.
        if (self != nullptr)
            flag = previous;
    }

private:
    juce::WeakReference<juce::Component> self;
    bool& flag;
    bool previous;

    JUCE_DECLARE_NON_COPYABLE (GuardedFlag)
};
} // namespace

FeelSlider::~FeelSlider()
{
    stopTimer();
    heldDrag.reset(); // ends the held change gesture while the slider is still whole
}

void FeelSlider::setFeel (const Feel& newFeel)
{
    feel = newFeel;

    // Passes the current velocity settings back unchanged and only switches off key swapping;
    // otherwise holding Ctrl, Alt or Command would put a drag into velocity mode.
    setVelocityModeParameters (getVelocitySensitivity(), getVelocityThreshold(), getVelocityOffset(), false,
                               juce::ModifierKeys::ctrlAltCommandModifiers);

    // A feel without a reset value must not leave an earlier one active.
    setDoubleClickReturnValue (feel.hasResetValue, feel.resetValue, juce::ModifierKeys::altModifier);
}

// inGestureScope refuses re-entry while the held gesture ends and onGestureStart runs, so a step
// or press made from there is dropped. It is cleared before canEdit is asked. A true result also
// means that the slider still exists, so callers carry on without their own check.
bool FeelSlider::beginGestureScope (bool endHeld)
{
    if (inGestureScope)
        return false;

    juce::WeakReference<juce::Component> self (this);
    inGestureScope = true;

    if (endHeld)
        endHeldGesture();

    if (self != nullptr && onGestureStart != nullptr)
    {
        // Called through a copy, since the callback may replace onGestureStart or delete the
        // slider, and with it the function that is running.
        auto callback = onGestureStart;
        callback();
    }

    if (self == nullptr)
        return false;

    inGestureScope = false;

    if (! isEnabled())
        return false;

    if (canEdit == nullptr)
        return true;

    auto check = canEdit;
    const auto allowed = check();
    return self != nullptr && allowed;
}

// Only the first step of a burst passes beginGestureScope, so canEdit is not asked again while
// heldDrag is open; later steps just renew lastStepMs.
void FeelSlider::stepBy (int steps, bool fine)
{
    if (inGestureScope || ! isEnabled() || steps == 0)
        return;

    juce::WeakReference<juce::Component> self (this);

    if (heldDrag == nullptr && ! beginGestureScope (false))
        return;

    const GuardedFlag suppress (*this, suppressDragStart);
    lastStepMs = (int) nowMs();

    if (heldDrag == nullptr)
    {
        startingHeldDrag = true;
        auto* drag = new juce::Slider::ScopedDragNotification (*this); // begins the host change gesture

        if (self == nullptr)
            return; // a listener destroyed the slider: ending the notification would touch freed memory, so it is abandoned

        heldDrag.reset (drag);
        startingHeldDrag = false;
    }

    if (! isTimerRunning())
        startTimer (heldGestureTimerMs);

    const auto direction = steps > 0 ? 1 : -1;
    auto value = getValue();

    // Works on a local value, so an event worth three steps notifies listeners once, with the
    // final value.
    for (int i = 0; i < std::abs (steps); ++i)
    {
        if (feel.stepMode != Feel::fractionSteps)
        {
            value = feel::stepValue (value, direction, feel, fine, getMinimum(), getMaximum());
            continue;
        }

        // With a step of 0.05, a slider at proportion 0.5 moves to 0.55. A step size of 0 or less
        // leaves the value as it is.
        const auto s = fine ? feel.fineStep : feel.coarseStep;
        if (s > 0.0)
        {
            // Fraction steps move through the slider's proportional space, so a skewed range steps evenly on screen.
            value = proportionOfLengthToValue (feel::stepProportion (valueToProportionOfLength (value), direction, s));
        }
    }

    setValue (value, juce::sendNotificationSync);
}

// heldDrag is already empty while the end listeners run, so a nested call finds nothing to end
// twice.
void FeelSlider::endHeldGesture()
{
    stopTimer();

    // Moved out first: ending the gesture runs listeners that may destroy this slider.
    auto drag = std::move (heldDrag);
    drag.reset();
}

void FeelSlider::timerCallback()
{
    // The unsigned difference stays right when the millisecond counter wraps. Checks come every 60
    // ms, so after a single step the gesture ends at about the seventh tick, near 420 ms.
    if ((int) (nowMs() - (juce::uint32) lastStepMs) >= heldIdleMs)
        endHeldGesture();
}

// Callers must have passed beginGestureScope and set suppressDragStart. The notification is a raw
// pointer so that it can be abandoned: an owning object would end the gesture on a deleted slider
// when the scope unwinds.
void FeelSlider::setValueInOneGesture (double newValue)
{
    juce::WeakReference<juce::Component> self (this);
    auto* drag = new juce::Slider::ScopedDragNotification (*this);

    if (self == nullptr)
        return; // abandoned, see stepBy

    setValue (newValue, juce::sendNotificationSync);

    if (self == nullptr)
        return;

    delete drag;
}

void FeelSlider::resetToDefault()
{
    if (! beginGestureScope (true))
        return;

    const GuardedFlag suppress (*this, suppressDragStart);
    setValueInOneGesture (getDoubleClickReturnValue());
}

juce::Point<float> FeelSlider::fineScaled (juce::Point<float> delta) const
{
    return fineActive ? delta * (float) feel.fineDragFactor : delta;
}

void FeelSlider::mouseDown (const juce::MouseEvent& e)
{
    if (inGestureScope)
        return;

    juce::WeakReference<juce::Component> self (this);

    // Other buttons end a held burst but skip beginGestureScope, so opening the menu neither calls
    // onGestureStart nor asks canEdit.
    if (! e.mods.isLeftButtonDown() || e.mods.isRightButtonDown())
    {
        endHeldGesture();

        if (self == nullptr)
            return;

        if (e.mods.isPopupMenu())
        {
            juce::PopupMenu menu;

            // Without a parameter ID or a ControllerContext ancestor this menu is not shown at
            // all, not even for the reset item, and the base slider handles the click.
            if (addLearnControllerItem (menu, *this))
            {
                const auto resetValue = getDoubleClickReturnValue();

                if (feel.hasResetValue && resetValue >= getMinimum() && resetValue <= getMaximum())
                {
                    menu.addItem ("Reset to default", [self]
                    {
                        if (auto* slider = asFeelSlider (self))
                            slider->resetToDefault();
                    });
                }

                menu.setLookAndFeel (&getLookAndFeel()); // a menu window inherits no look-and-feel
                menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this));
                return;
            }
        }

        lastRawPosition = virtualPosition = e.position;
        juce::Slider::mouseDown (e);
        return;
    }

    if (! beginGestureScope (true))
        return;

    const GuardedFlag suppress (*this, suppressDragStart);
    const auto modifiers = feel::getDragModifiers();
    // The modifiers must match exactly: the reset modifier together with Shift is an ordinary
    // press.
    const auto isResetClick = isDoubleClickReturnEnabled() && ! e.mods.isPopupMenu()
                              && e.mods.withoutMouseButtons() == juce::ModifierKeys (modifiers.reset);

    if (isResetClick)
    {
        setValueInOneGesture (getDoubleClickReturnValue());
        return;
    }

    lastRawPosition = virtualPosition = e.position;
    // Set before the base call, because the base slider may already move the value on the press
    // and snapValue reads this flag.
    fineActive = e.mods.testFlags (modifiers.fine);
    juce::Slider::mouseDown (e);
}

void FeelSlider::mouseDrag (const juce::MouseEvent& e)
{
    fineActive = e.mods.testFlags (feel::getDragModifiers().fine);

    const auto delta = e.position - lastRawPosition;
    lastRawPosition = e.position;
    // The base slider follows a virtual pointer that moves by scaled deltas, so toggling the fine
    // modifier in mid-drag causes no jump. With factor 0.1, a fine move from x 100 to 150 puts it
    // at 105; a normal move on to 160 then gives 115.
    virtualPosition += fineScaled (delta);

    if (isEnabled())
        juce::Slider::mouseDrag (e.withNewPosition (virtualPosition));
}

void FeelSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::WeakReference<juce::Component> self (this);
    // Releases at the virtual position, so the base slider sees the drag end where its last drag
    // event was.
    juce::Slider::mouseUp (e.withNewPosition (virtualPosition));

    if (self != nullptr)
        fineActive = false;
}

void FeelSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (inGestureScope)
        return;

    if (! e.mods.isLeftButtonDown())
    {
        if (isEnabled())
            juce::Slider::mouseDoubleClick (e);
        return;
    }

    if (! beginGestureScope (true))
        return;

    const GuardedFlag suppress (*this, suppressDragStart);
    juce::Slider::mouseDoubleClick (e);
}

void FeelSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
{
    // stepBy moves a single value, so sliders with two or three thumbs keep the base behaviour.
    if (! isEnabled() || ! isScrollWheelEnabled() || isTwoValue() || isThreeValue())
    {
        juce::Slider::mouseWheelMove (e, details);
        return;
    }

    const auto eventTime = e.eventTime.toMilliseconds();
    if (eventTime == lastWheelEventTime)
        return; // some platforms deliver the same wheel event twice

    lastWheelEventTime = eventTime;

    if (e.mods.isAnyMouseButtonDown() || ! (getMinimum() < getMaximum()))
        return;

    const auto steps = wheel.consume (details, eventTime);

    if (steps != 0)
    {
        juce::WeakReference<juce::Component> self (this);
        // Passing false commits text still being typed, so the steps start from that value. The
        // commit can run listeners, hence the check after it.
        hideTextBox (false);

        if (self != nullptr)
            stepBy (steps, e.mods.isShiftDown());
    }
    else if (heldDrag != nullptr)
    {
        lastStepMs = (int) nowMs(); // travel below one step still continues the burst
    }
}

bool FeelSlider::keyPressed (const juce::KeyPress& key)
{
    if (! isEnabled())
        return false;

    const auto mods = key.getModifiers();

    // Shift is the fine modifier for keys and wheel in any host, whereas drags ask
    // getDragModifiers. Arrows with another modifier go to the base slider.
    if (! mods.withoutFlags (juce::ModifierKeys::shiftModifier).isAnyModifierKeyDown())
    {
        const auto code = key.getKeyCode();
        const auto direction = (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey) ? 1
                             : (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey) ? -1 : 0;

        if (direction != 0)
        {
            // The key counts as handled even if stepBy refuses the step, so it does not travel on
            // to a parent component.
            stepBy (direction, mods.isShiftDown());
            return true;
        }
    }

    return juce::Slider::keyPressed (key);
}

void FeelSlider::startedDragging()
{
    if (suppressDragStart)
        return;

    juce::WeakReference<juce::Component> self (this);

    // Ends the held burst before the new drag is announced through onGestureStart, so the two
    // gestures do not overlap.
    if (! startingHeldDrag)
        endHeldGesture();

    if (self != nullptr && onGestureStart != nullptr)
    {
        auto callback = onGestureStart;
        callback();
    }
}

double FeelSlider::snapValue (double attemptedValue, DragMode dragMode)
{
    // Fine drags skip snapping, which would swallow their small movements. In a normal drag with
    // snapStep 1 and snapTolerance 0.15, 2.1 becomes 2 while 2.3 stays, unless the default value
    // is close enough to win.
    if (dragMode == notDragging || fineActive)
        return attemptedValue;

    return feel::snapValue (attemptedValue, feel.snapStep, feel.snapTolerance, feel.defaultValue, feel.defaultSnapDistance);
}

//==============================================================================
void setControllerParameter (juce::Component& component, const juce::String& parameterId)
{
    component.getProperties().set (controllerParameterProperty, parameterId);
}

bool addLearnControllerItem (juce::PopupMenu& menu, juce::Component& component)
{
    const auto parameterId = component.getProperties()[controllerParameterProperty].toString();
    if (parameterId.isEmpty())
        return false;

    for (auto* ancestor = component.getParentComponent(); ancestor != nullptr; ancestor = ancestor->getParentComponent())
    {
        if (dynamic_cast<ControllerContext*> (ancestor) == nullptr)
            continue;

        // The menu runs asynchronously, so either component may be gone when an item is chosen.
        // The ID is copied, so the item keeps the one it was built with.
        juce::WeakReference<juce::Component> context (ancestor), control (&component);

        menu.addItem ("Learn controller", [context, control, parameterId]
        {
            if (control == nullptr)
                return;

            if (auto* target = dynamic_cast<ControllerContext*> (context.get()))
                target->openControllerSheet (parameterId);
        });

        return true;
    }

    return false;
}

FeelSlider* asFeelSlider (juce::WeakReference<juce::Component> component)
{
    return dynamic_cast<FeelSlider*> (component.get());
}
} // namespace varlo4::ui
