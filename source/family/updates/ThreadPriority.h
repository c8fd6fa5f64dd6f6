#pragma once

namespace kestrin::updates
{
/** Lowers the calling thread's scheduling priority to the lowest the system offers to an unprivileged
    thread (nice 19 on Linux). True when the priority was changed. */
bool lowerCurrentThreadPriority();
} // namespace kestrin::updates
