/*
 * Writes a window's WM_STATE property and then unmaps or maps it to match, over a short-lived X
 * connection separate from JUCE's own.
 */
#include "support/WindowManagerIconify.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace sarex::test
{
namespace
{
bool changeStateAsAWindowManagerWould (juce::ComponentPeer& peer, long wmState)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    const auto window = (Window) peer.getNativeHandle();
    const auto wmStateAtom = XInternAtom (display, "WM_STATE", False);
    // Xlib takes format 32 data as longs, even where a long has 64 bits; the second element is the
    // icon window, here none.
    const long state[] = { wmState, None };
    XChangeProperty (display, window, wmStateAtom, wmStateAtom, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (state), 2);

    if (wmState == IconicState)
        XUnmapWindow (display, window);
    else
        XMapWindow (display, window);

    // Returns once the server has processed both requests; JUCE still has to read the resulting
    // events on its own connection.
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}
} // namespace

bool iconifyAsAWindowManagerWould (juce::ComponentPeer& peer)
{
    return changeStateAsAWindowManagerWould (peer, IconicState);
}

bool restoreAsAWindowManagerWould (juce::ComponentPeer& peer)
{
    return changeStateAsAWindowManagerWould (peer, NormalState);
}
} // namespace sarex::test
