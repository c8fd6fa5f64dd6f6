#pragma once

// Pointer events sent through a window peer, so that JUCE's own dispatch (hit tests, drag thresholds,
// double-click timing, modal input) decides where they go. Needs a display.

#include <juce_gui_basics/juce_gui_basics.h>

namespace sarex::test
{
class PeerMouse
{
public:
    explicit PeerMouse (juce::Component& topLevelWindow) : window (topLevelWindow) {}

    /** One event at a position in the window with the modifiers (buttons included); the event clock
        moves on by advanceMs. */
    void event (juce::Point<float> position, int modifiers, int advanceMs = 20)
    {
        clock += advanceMs;
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (modifiers).withoutMouseButtons();
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys (modifiers),
                                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, clock);
    }

    /** Move there, press, release, with key modifiers held throughout. */
    void click (juce::Point<float> position, int keyModifiers = 0, int advanceMs = 400)
    {
        event (position, keyModifiers, advanceMs);
        event (position, keyModifiers | juce::ModifierKeys::leftButtonModifier);
        event (position, keyModifiers);
    }

    /** Press at from, drag through each point, release at the last. */
    void drag (juce::Point<float> from, std::initializer_list<juce::Point<float>> through, int keyModifiers = 0)
    {
        event (from, keyModifiers, 400);
        event (from, keyModifiers | juce::ModifierKeys::leftButtonModifier);
        juce::Point<float> last = from;
        for (auto p : through)
            event (last = p, keyModifiers | juce::ModifierKeys::leftButtonModifier);
        event (last, keyModifiers);
    }

    /** One wheel event at a position in the window; deltaY is in JUCE's units (0.25 is about one notch). */
    void wheel (juce::Point<float> position, float deltaY, int advanceMs = 100)
    {
        clock += advanceMs;
        juce::MouseWheelDetails details { 0.0f, deltaY, false, false, false };
        window.getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, position, clock, details);
    }

    void doubleClick (juce::Point<float> position)
    {
        click (position, 0, 400);
        event (position, juce::ModifierKeys::leftButtonModifier, 30);
        event (position, 0, 30);
    }

    void reset() { juce::ModifierKeys::currentModifiers = {}; }

    /** Moves the real pointer to a screen position. It outlives a window: a slider's drag may warp it
        onto itself, and a new window at the same place then starts with that component hovered. */
    static void park (juce::Point<int> screenPosition)
    {
        juce::Desktop::getInstance().getMainMouseSource().setScreenPosition (screenPosition.toFloat());
    }

    juce::int64 clock = juce::Time::currentTimeMillis();

private:
    juce::Component& window;
};
} // namespace sarex::test
