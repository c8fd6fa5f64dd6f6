#pragma once

// Xvfb runs without a window manager, so a minimise request (the peer's setMinimised, xdotool's
// windowminimize: both a WM_CHANGE_STATE message to the root) changes nothing there (measured). This
// does what a window manager does on that request: it marks the window iconic in WM_STATE, which is
// what JUCE's Linux peer reads in isMinimised(), and unmaps it.

namespace juce
{
class ComponentPeer;
}

namespace sarex::test
{
/** Iconifies the peer's window as a window manager would; false when the display cannot be opened. */
bool iconifyAsAWindowManagerWould (juce::ComponentPeer& peer);

/** Restores an iconified window as a window manager would: WM_STATE normal again, and mapped. */
bool restoreAsAWindowManagerWould (juce::ComponentPeer& peer);
} // namespace sarex::test
