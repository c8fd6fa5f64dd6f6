#pragma once

// The one way to build an update checker with fake clocks, short time-outs and plain HTTP to
// 127.0.0.1: the checker befriends this type, and only the tests define it.

#include "family/updates/Checker.h"

#include <atomic>
#include <memory>

namespace kestrin::updates::detail
{
struct CheckerTestAccess
{
    /** Clocks the test moves by hand. */
    struct Clocks
    {
        std::atomic<int64_t> wallMs { 1800000000000 }; // January 2027
        std::atomic<int64_t> steadyMs { 1000000 };
    };

    struct Setup
    {
        int watchdogMs = Checker::watchdogTimeoutMs;
        int connectTimeoutMs = Checker::connectionTimeoutMs;
        SchemeRule rule = SchemeRule::httpsOrLoopbackHttp;
    };

    static std::shared_ptr<Checker> make (std::shared_ptr<Clocks> clocks, Setup setup)
    {
        Checker::Options options;
        options.wallClockMs = [clocks] { return clocks->wallMs.load(); };
        options.steadyMs = [clocks] { return clocks->steadyMs.load(); };
        options.watchdogMs = setup.watchdogMs;
        options.connectTimeoutMs = setup.connectTimeoutMs;
        options.schemeRule = setup.rule;
        return std::shared_ptr<Checker> (new Checker (std::move (options)));
    }

    static bool isRunning (const Checker& checker) { return checker.running.load(); }

    /** The record of the latest check; it expires once its worker has returned. */
    static std::weak_ptr<WorkerThread> latestWorker (Checker& checker)
    {
        const juce::ScopedLock sl (checker.streamLock);
        return checker.worker;
    }

    static int failureCount (Checker& checker)
    {
        const juce::ScopedLock sl (checker.infoLock);
        return checker.failureCount;
    }

    static int64_t nextAllowedMs (Checker& checker)
    {
        const juce::ScopedLock sl (checker.infoLock);
        return checker.nextAllowedMs;
    }

    static void recordOutcome (Checker& checker, bool success) { checker.recordOutcome (success); }
};
} // namespace kestrin::updates::detail
