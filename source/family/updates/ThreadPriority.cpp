#include "family/updates/ThreadPriority.h"

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS
 #include <windows.h>
#elif JUCE_LINUX || JUCE_BSD
 #include <sys/resource.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

namespace kestrin::updates
{
bool lowerCurrentThreadPriority()
{
   #if JUCE_WINDOWS
    return SetThreadPriority (GetCurrentThread(), THREAD_PRIORITY_LOWEST) != 0;
   #elif JUCE_LINUX || JUCE_BSD
    // On Linux the nice value belongs to the thread (its kernel task id), not to the whole process.
    constexpr int lowestNice = 19;
    return setpriority (PRIO_PROCESS, static_cast<id_t> (syscall (SYS_gettid)), lowestNice) == 0;
   #else
    return false; // other systems would need their own per-thread call
   #endif
}
} // namespace kestrin::updates
