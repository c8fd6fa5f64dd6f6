#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "support/WindowFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace sarex::test
{
bool grabWindowFocus (juce::ComponentPeer& peer, int timeoutMs)
{
    peer.grabFocus();

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
        return false;

    const auto window = (::Window) peer.getNativeHandle();
    Atom wakeType = None;
    {
        const juce::XWindowSystemUtilities::ScopedXLock xLock;
        wakeType = XInternAtom (display, "SAREX_TEST_WAKE", False);
        // The request reaches the server and its focus-in is read into the queue, ahead of anything later.
        XSync (display, False);
    }

    // Until the queue is empty, an event of no meaning to JUCE, sent to the window itself: it arrives on the
    // socket unread, so the display callback runs and empties the queue, the focus-in first. A round trip
    // of anyone else's can read it into the queue before that, so each round sends another.
    const auto queueEmptyElseWake = [display, window, wakeType]
    {
        const juce::XWindowSystemUtilities::ScopedXLock xLock;
        if (XEventsQueued (display, QueuedAlready) == 0)
            return true;

        XEvent wake {};
        wake.xclient.type = ClientMessage;
        wake.xclient.window = window;
        wake.xclient.message_type = wakeType;
        wake.xclient.format = 32;
        XSendEvent (display, window, False, NoEventMask, &wake);
        XFlush (display);
        return false;
    };

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! queueEmptyElseWake())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return peer.isFocused();
}
} // namespace sarex::test
