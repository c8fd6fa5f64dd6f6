#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kestrin::updates
{
/** Calls a function on its own thread once the time-out has passed, unless cancelled first. */
class Watchdog
{
public:
    /** Starts the watch at once. */
    Watchdog (int timeoutMs, std::function<void()> onTimeout);

    /** Cancels and joins. */
    ~Watchdog();

    /** Stops the watch and joins its thread; the callback has either finished or will never run. */
    void cancel();

    /** Runs the callback on the watch's thread now instead of at the time-out (unless cancelled
        first); returns at once. Any thread. */
    void fireNow();

private:
    void run (int timeoutMs);

    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    bool fired = false;
    std::function<void()> callback;
    std::thread thread;
};
} // namespace kestrin::updates
