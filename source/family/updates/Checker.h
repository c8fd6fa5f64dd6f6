#pragma once

#include "family/updates/UpdateInfo.h"
#include "family/updates/UrlPolicy.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace varlo4::ui::detail
{
class SharedSettingsFile;
}

namespace kestrin::updates
{
class Watchdog;

/** One started check: everything its threads touch, shared by the checker and the worker, so that
    the worker may outlive the checker. A name lookup inside libcurl cannot be interrupted (cancelling
    the stream waits for it), so neither the destructor nor the watchdog waits for the worker: they
    end the check and leave the worker to return on its own, touching only this record. */
struct WorkerThread
{
    WorkerThread() { ++alive; }
    ~WorkerThread() { --alive; }

    /** How many records exist in the process: a worker left to return on its own keeps its record. */
    static int countAlive() noexcept { return alive.load(); }

    /** Tells the worker to stop and wakes its watchdog to cancel the stream. Never blocks on the network. */
    void abort();

    /** Cancels the stream in flight; may wait for a pending name lookup. */
    void cancelStream();

    std::atomic<bool> stop { false };  ///< no further network work, no answer taken
    std::atomic<bool> ended { false }; ///< the check's outcome was recorded, by the worker or the watchdog
    juce::CriticalSection streamLock;  ///< guards currentStream; held while cancelling
    juce::WebInputStream* currentStream = nullptr;
    std::mutex watchLock;              ///< guards watchdog
    Watchdog* watchdog = nullptr;      ///< the worker's watchdog while it lives

private:
    static inline std::atomic<int> alive { 0 };
};

namespace detail
{
struct CheckerTestAccess; // defined by the tests only
}

/** Asks the maker's update service, at most once a day, which version of a product is current.

    The answer is kept in the shared settings file under "updates." + product id + "." + key, so it
    survives restarts and is shared by every instance. A check runs on a short-lived worker thread at
    the lowest priority, aborted by a watchdog after 12 s; failures back off exponentially. Only https
    answers from the configured endpoint's host are accepted, redirects included, and nothing received
    is ever opened or run.

    The check is off while "KESTRIN_NO_UPDATE_CHECK" is set (any value), while the shared setting
    "checkForUpdates" is false, and while no endpoint is configured: the endpoint's host is the shared
    setting "updates.host", empty unless somebody sets it, so a fresh install contacts nobody.

    Listeners get one change message on the message thread after each successful check. */
class Checker : public juce::ChangeBroadcaster,
                public std::enable_shared_from_this<Checker>
{
public:
    /** The process's checker: the live one while anyone holds it, else a new one. Any thread. */
    static std::shared_ptr<Checker> getShared();

    /** Aborts a check in flight without waiting for its worker, which touches nothing of the checker
        once it is gone. */
    ~Checker() override;

    /** Sets the service's full URL, the product id and the running version, and loads the stored
        answer. An endpoint that is not an https URL leaves the checker without one (no checks). */
    void configure (const juce::String& endpoint, const juce::String& productId, const juce::String& runningVersion);

    /** Starts a check on a worker thread when one is due; true when a worker was started. */
    bool checkIfDue();

    /** A copy of the latest answer. */
    UpdateInfo getInfo() const;

    /** True when the answer names a later version than the running one. */
    bool isNewerAvailable() const;

    /** True when the user dismissed exactly the version of the latest answer. */
    bool isDismissed() const;

    /** Remembers the latest answer's version as dismissed (nothing when there is no answer). */
    void dismiss();

    /** Ends the check in flight as failed, tells its worker to stop and has the stream cancelled on
        the watchdog's thread. Returns at once, whatever the network does. Any thread. */
    void abortRequest();

    /** The endpoint on the host named by the shared setting "updates.host": "https://" + host +
        "/api/updates", or empty when the setting is empty or not a bare host name. */
    static juce::String endpointFromSettings();

    /** The back-off before the next check after failuresBefore + 1 failures in a row, before jitter:
        60 s doubling up to 15360 s, then six hours. */
    static int64_t backOffDelayMs (int failuresBefore);

    static constexpr const char* disableVariable = "KESTRIN_NO_UPDATE_CHECK";
    static constexpr const char* switchKey = "checkForUpdates";
    static constexpr const char* hostKey = "updates.host";
    static constexpr const char* endpointPath = "/api/updates";
    static constexpr int64_t checkIntervalMs = 86400000;
    static constexpr int watchdogTimeoutMs = 12000;
    static constexpr int connectionTimeoutMs = 5000;
    static constexpr int maxRedirects = 2;
    static constexpr int bodyCapBytes = 16384;
    static constexpr int readChunkBytes = 1024;
    static constexpr int maxFailureCount = 16;

private:
    /** What the process's checker uses; tests replace the clocks, time-outs and scheme rule. */
    struct Options
    {
        std::function<int64_t()> wallClockMs; // ms since 1970
        std::function<int64_t()> steadyMs;    // monotonic ms
        int watchdogMs = watchdogTimeoutMs;
        int connectTimeoutMs = connectionTimeoutMs;
        SchemeRule schemeRule = SchemeRule::httpsOnly;
    };

    /** What a worker needs of the checker, copied when the check starts. */
    struct Request
    {
        juce::String url, origin, productId, version, platform;
        int watchdogMs = watchdogTimeoutMs;
        int connectTimeoutMs = connectionTimeoutMs;
        SchemeRule schemeRule = SchemeRule::httpsOnly;
    };

    friend struct detail::CheckerTestAccess;

    static Options productionOptions();
    explicit Checker (Options);

    void loadCached();
    Request makeRequest() const;
    static void threadEntry (std::weak_ptr<Checker> owner, std::shared_ptr<WorkerThread> self, Request request);
    static bool fetchBody (const Request& request, const std::weak_ptr<Checker>& owner, WorkerThread& self, juce::String& body);
    void finishCheck (WorkerThread& self, const Request* request, const juce::String& body);
    bool takeAnswer (const Request& request, const juce::String& body);
    bool storeAnswer (const UpdateInfo& answer);
    void recordOutcome (bool success);
    juce::String settingsKey (const juce::String& product, const juce::String& name) const;
    int64_t nowMs() const;
    juce::String endpointOrigin() const;

    const Options options;

    juce::CriticalSection infoLock;
    juce::CriticalSection streamLock; // guards worker
    juce::String productId;
    juce::String currentVersion;
    juce::String endpoint;
    const juce::String keyPrefix { "updates." };
    int64_t nextAllowedMs = 0;
    int32_t failureCount = 0;
    UpdateInfo info;
    std::shared_ptr<varlo4::ui::detail::SharedSettingsFile> settings;
    std::atomic<bool> running { false };
    std::shared_ptr<WorkerThread> worker; // the record of the latest check

    JUCE_DECLARE_NON_COPYABLE (Checker)
};
} // namespace kestrin::updates
