/*
 * Exercises a timer that runs a callback once, on time or when fired early, and not at all once
 * cancelled, then a call that lowers one thread's priority. The callbacks run on another thread,
 * hence the atomic counters and the polling.
 */
#include "family/updates/ThreadPriority.h"
#include "family/updates/Watchdog.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace kestrin::updates;

TEST (UpdateWatchdog, CallsBackOnceAfterItsTimeOut)
{
    std::atomic<int> calls { 0 };
    // The counter is declared first so that it outlives the watchdog, whose callback refers to it.
    Watchdog watchdog (20, [&] { ++calls; });

    // Bounds only a failing run; the loop ends as soon as a call is seen.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 30000;

    while (calls.load() == 0 && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::Thread::sleep (5);

    watchdog.cancel();
    EXPECT_EQ (calls.load(), 1);
}

TEST (UpdateWatchdog, CancelledInTimeNeverCallsBack)
{
    std::atomic<int> calls { 0 };

    {
        Watchdog watchdog (600000, [&] { ++calls; });
        watchdog.cancel();
        watchdog.cancel(); // a second cancel is harmless
    }

    EXPECT_EQ (calls.load(), 0);
}

TEST (UpdateWatchdog, FiredEarlyCallsBackOnceOnItsOwnThread)
{
    std::atomic<int> calls { 0 };
    std::atomic<bool> onCaller { false };
    const auto caller = std::this_thread::get_id();

    Watchdog watchdog (600000, [&] { ++calls; onCaller = std::this_thread::get_id() == caller; });
    watchdog.fireNow();
    watchdog.fireNow(); // a second fire is harmless

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 30000;

    while (calls.load() == 0 && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::Thread::sleep (5);

    watchdog.cancel();
    EXPECT_EQ (calls.load(), 1);
    EXPECT_FALSE (onCaller.load());

    // Cancelling wins over a later fire: the shared counter stays at 1.
    Watchdog cancelledFirst (600000, [&] { ++calls; });
    cancelledFirst.cancel();
    cancelledFirst.fireNow();
    EXPECT_EQ (calls.load(), 1);
}

TEST (UpdateThreadPriority, LowersOnlyTheCallingThreadToNiceNineteen)
{
    // Linux keeps a nice value per thread, so the thread id is passed to read this thread alone.
    const auto mainNice = getpriority (PRIO_PROCESS, static_cast<id_t> (syscall (SYS_gettid)));
    int workerNice = 0;
    bool lowered = false;

    std::thread worker ([&]
    {
        lowered = lowerCurrentThreadPriority();
        workerNice = getpriority (PRIO_PROCESS, static_cast<id_t> (syscall (SYS_gettid)));
    });
    worker.join();

    EXPECT_TRUE (lowered);
    EXPECT_EQ (workerNice, 19);
    // The worker's change must not reach the thread that started it.
    EXPECT_EQ (getpriority (PRIO_PROCESS, static_cast<id_t> (syscall (SYS_gettid))), mainNice);
}
