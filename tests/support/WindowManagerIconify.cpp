/*
 * Acts on the window as a separate X client: it opens its own connection, sets the window's state,
 * unmaps it, and waits until the server has handled both before closing.
 */
#include "support/WindowManagerIconify.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace sarex::test
{
bool iconifyAsAWindowManagerWould (juce::ComponentPeer& peer)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    const auto window = (Window) peer.getNativeHandle();
    const auto wmState = XInternAtom (display, "WM_STATE", False);
    // Xlib takes format 32 property data as an array of long, even where long has 64 bits.
    const long state[] = { IconicState, None };
    XChangeProperty (display, window, wmState, wmState, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (state), 2);
    XUnmapWindow (display, window);
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}
} // namespace sarex::test
