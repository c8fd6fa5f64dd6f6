// The X11 declarations JUCE keeps behind this switch (its display and Xlib entry points).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "kit/QueuedWindowEvents.h"

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace varlo4::ui
{
QueuedWindowEvents::QueuedWindowEvents()
{
    startTimer (intervalMs);
}

QueuedWindowEvents::~QueuedWindowEvents()
{
    stopTimer();
}

bool QueuedWindowEvents::dispatchQueued()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return false;

    int connection = -1;
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        auto* x = juce::X11Symbols::getInstance();
        if (x->xEventsQueued (display, QueuedAlready) <= 0) // the queue only: no request, no read
            return false;
        connection = x->xConnectionNumber (display);
    }

    // The handler JUCE registered for the connection drains the whole queue, as when it turns readable.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
    return true;
#else
    return false;
#endif
}

void QueuedWindowEvents::timerCallback()
{
    dispatchQueued();
}
} // namespace varlo4::ui
