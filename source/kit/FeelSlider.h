#pragma once

#include "kit/ControllerContext.h"
#include "kit/Feel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace varlo4::ui
{
/** A slider for value controls that must feel precise: fine dragging with the fine modifier, snapping
    while dragging, wheel and arrow-key steps that group a burst into one held change gesture, a reset
    click, and a context menu with "Learn controller" and "Reset to default".

    Its own callbacks and listeners may destroy it; every step after such a call checks that the slider
    still exists. Message thread only. */
class FeelSlider : public juce::Slider,
                   private juce::Timer
{
public:
    using juce::Slider::Slider;
    ~FeelSlider() override;

    /** Called when a gesture scope begins and when a drag starts that the slider did not start itself. */
    std::function<void()> onGestureStart;

    /** Asked at the start of a gesture scope; empty counts as yes. */
    std::function<bool()> canEdit;

    /** Takes the feel; also turns off the velocity-mode swap key and sets the double-click return value
        (double-click and Alt-click) to the feel's reset value. */
    void setFeel (const Feel& newFeel);
    const Feel& getFeel() const noexcept { return feel; }

    /** Opens a gesture scope: ends a held wheel/key gesture if asked, calls onGestureStart and canEdit.
        False when refused, re-entered, disabled or destroyed meanwhile. */
    bool beginGestureScope (bool endHeld);

    /** Steps the value by n wheel or key steps inside the held change gesture. */
    void stepBy (int steps, bool fine);

    /** Ends the held change gesture of a burst of wheel or key steps, if one is open. */
    void endHeldGesture();

    /** Sets the value to the double-click return value inside one change gesture (the menu's
        "Reset to default"). */
    void resetToDefault();

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;

    void startedDragging() override;
    double snapValue (double attemptedValue, DragMode dragMode) override;

    static constexpr int heldGestureTimerMs = 60;

private:
    void timerCallback() override;
    void setValueInOneGesture (double newValue);
    juce::Point<float> fineScaled (juce::Point<float> delta) const;

    Feel feel;
    WheelAccumulator wheel;
    juce::Point<float> virtualPosition;
    juce::Point<float> lastRawPosition;
    bool fineActive = false;
    std::unique_ptr<juce::Slider::ScopedDragNotification> heldDrag;
    bool startingHeldDrag = false;
    bool inGestureScope = false;
    bool suppressDragStart = false;
    int lastStepMs = 0;
    int heldIdleMs = 400;
    juce::int64 lastWheelEventTime = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FeelSlider)
};

/** Stores the parameter ID that a control represents (property "kestrin.controller.parameter"). */
void setControllerParameter (juce::Component& component, const juce::String& parameterId);

/** Adds "Learn controller" when the component carries a parameter ID and an ancestor is a
    ControllerContext; the item calls the nearest one if both still exist when chosen. */
bool addLearnControllerItem (juce::PopupMenu& menu, juce::Component& component);

/** The referenced component as a feel slider, or null when it is gone or of another class. */
FeelSlider* asFeelSlider (juce::WeakReference<juce::Component> component);
} // namespace varlo4::ui
