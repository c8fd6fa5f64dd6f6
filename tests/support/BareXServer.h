#pragma once

// JUCE 7.0.5 sets and reads window properties (WM_PROTOCOLS, WM_STATE) through atoms it only looks up,
// never creates; on a bare X server (Xvfb without a window manager) they do not exist yet, the request
// fails with BadAtom and Xlib's default handler ends the process. Interning the atoms once, as a window
// manager would, lets windows open. It must run before JUCE opens its own display connection.

#include <dlfcn.h>
#include <cstdlib>

namespace kittest
{
/** The connection that interned the atoms, held for the whole run (and so not a leak). */
inline void* atomDisplay = nullptr;

inline void internWindowManagerAtoms()
{
    static const bool done = []
    {
        using Display = void;
        using OpenDisplay = Display* (*) (const char*);
        using InternAtom = unsigned long (*) (Display*, const char*, int);

        auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (x11 == nullptr)
            return false;

        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));

        if (openDisplay == nullptr || internAtom == nullptr)
            return false;

        auto* display = openDisplay (std::getenv ("DISPLAY"));

        if (display == nullptr)
            return false;

        // The atoms JUCE's X11 layer looks up without creating them.
        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            internAtom (display, name, 0);

        // Never closed: a server started without -noreset (plain xvfb-run) resets when its last client
        // leaves, which would drop the atoms again before JUCE connects.
        atomDisplay = display;
        return true;
    }();

    (void) done;
}
} // namespace kittest

namespace kittest
{
// Before main, and so before JUCE opens its display; every test binary that includes this header gets it.
inline const bool windowManagerAtomsInterned = (internWindowManagerAtoms(), true);
} // namespace kittest
