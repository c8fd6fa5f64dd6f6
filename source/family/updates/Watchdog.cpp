/*
 * Waits on its own thread for a time-out or fireNow and then runs the callback, unless cancel has
 * set done first; the mutex guards both flags.
 */
#include "family/updates/Watchdog.h"

#include <chrono>

namespace kestrin::updates
{
Watchdog::Watchdog (int timeoutMs, std::function<void()> onTimeout)
    : callback (std::move (onTimeout)),
      thread ([this, timeoutMs] { run (timeoutMs); })
{
}

Watchdog::~Watchdog()
{
    cancel();
}

void Watchdog::cancel()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        done = true;
    }

    wake.notify_all();

    // After the first join this is false, so the destructor may cancel again.
    if (thread.joinable())
        thread.join();
}

void Watchdog::fireNow()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        fired = true;
    }

    wake.notify_all();
}

void Watchdog::run (int timeoutMs)
{
    {
        std::unique_lock<std::mutex> lock (mutex);

        // The predicate ignores spurious wake-ups and sees flags set earlier.
        wake.wait_for (lock, std::chrono::milliseconds (timeoutMs), [this] { return done || fired; });

        if (done)
            return;
    }

    // Called without the mutex, so that the callback may take its own locks freely.
    if (callback)
        callback();
}
} // namespace kestrin::updates
