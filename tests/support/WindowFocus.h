#pragma once

// JUCE's Linux peer marks the process foreground as soon as it asks for the input focus, and its request
// waits in Xlib's output buffer; the server's focus-in then arrives whenever the next round trip reads it
// into Xlib's queue, where it stays until something else wakes the display's socket (typically the next
// key). Handled that late, it gives the keyboard focus back to the window's top component, away from
// whatever the test has focused since. Waiting for isForegroundProcess() proves nothing.

namespace juce
{
class ComponentPeer;
}

namespace sarex::test
{
/** Gives the peer's window the X input focus and returns once JUCE has handled the focus-in (false when
    that takes longer than timeoutMs). */
bool grabWindowFocus (juce::ComponentPeer& peer, int timeoutMs = 4000);
} // namespace sarex::test
