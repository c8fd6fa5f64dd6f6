/*
 * Decides when an update check may run, starts its worker and keeps the latest answer. configure
 * comes first, since checkIfDue starts nothing without a product, version and endpoint. A due
 * check claims running, publishes a fresh WorkerThread record and gives a detached thread that
 * record and a copied request; the outcome comes back through recordOutcome, which sets or clears
 * the back-off. infoLock guards the product, the answer and the back-off, while the checker's
 * streamLock guards only the pointer to the current record.
 */
#include "family/updates/Checker.h"

#include "family/updates/Version.h"
#include "family/updates/Watchdog.h"
#include "kit/SharedSettingsFile.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace kestrin::updates
{
std::shared_ptr<Checker> Checker::getShared()
{
    static juce::SpinLock cacheLock;
    static std::weak_ptr<Checker> cache;

    // Held while a new checker is built, so two first callers cannot each make one; the weak cache
    // lets the checker die with its last holder.
    const juce::SpinLock::ScopedLockType sl (cacheLock);

    if (auto live = cache.lock())
        return live;

    std::shared_ptr<Checker> fresh (new Checker (productionOptions()));
    cache = fresh;
    return fresh;
}

Checker::Options Checker::productionOptions()
{
    Options result;
    result.wallClockMs = [] { return static_cast<int64_t> (juce::Time::currentTimeMillis()); };
    result.steadyMs = []
    {
        using namespace std::chrono;
        return static_cast<int64_t> (duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count());
    };
    return result;
}

Checker::Checker (Options opts)
    : options (std::move (opts)),
      settings (varlo4::ui::detail::SharedSettingsFile::getShared())
{
}

Checker::~Checker()
{
    // Weak references have expired by now, so the watchdog cancels the stream without recording an
    // outcome here.
    abortRequest();
}

juce::String Checker::settingsKey (const juce::String& product, const juce::String& name) const
{
    return keyPrefix + product + "." + name;
}

int64_t Checker::nowMs() const
{
    return options.steadyMs();
}

juce::String Checker::endpointOrigin() const
{
    return originOf (endpoint, options.schemeRule);
}

juce::String Checker::endpointFromSettings()
{
    const auto store = varlo4::ui::detail::SharedSettingsFile::getShared();
    auto* file = store->getFile();
    const auto host = file != nullptr ? file->getValue (hostKey).trim() : juce::String();

    if (! isValidHostSetting (host))
        return {};

    return "https://" + host + endpointPath;
}

int64_t Checker::backOffDelayMs (int failuresBefore)
{
    constexpr int64_t firstDelayMs = 60000;
    constexpr int64_t longestDelayMs = 21600000; // six hours
    constexpr int maxDoublings = 9;

    // Eight doublings give 15,360 s; the ninth gives 30,720 s, which the minimum cuts to six
    // hours. The clamp also keeps the shift within range for any count.
    const auto doublings = juce::jlimit (0, maxDoublings, failuresBefore);
    return juce::jmin (firstDelayMs << doublings, longestDelayMs);
}

void Checker::configure (const juce::String& newEndpoint, const juce::String& newProductId, const juce::String& runningVersion)
{
    // Held through loadCached, so nobody sees the new product beside the old product's answer.
    const juce::ScopedLock sl (infoLock);
    endpoint = originOf (newEndpoint, options.schemeRule).isNotEmpty() ? newEndpoint : juce::String();
    productId = newProductId;
    currentVersion = runningVersion;
    loadCached();
}

void Checker::loadCached()
{
    UpdateInfo cached;
    cached.productId = productId;
    cached.currentVersion = currentVersion;

    if (productId.isNotEmpty())
    {
        if (auto* file = settings->getFile())
        {
            cached.latestVersion = file->getValue (settingsKey (productId, "latest"), {});
            cached.pageUrl = file->getValue (settingsKey (productId, "page"), {});
            cached.downloadUrl = file->getValue (settingsKey (productId, "download"), {});
            cached.checkedAtMs = file->getValue (settingsKey (productId, "checkedAt"), "0").getLargeIntValue();
        }
    }

    // Links stored for another host, or edited by hand, are not handed to the user.
    const auto origin = endpointOrigin();

    for (auto* link : { &cached.pageUrl, &cached.downloadUrl })
        if (! isAllowedUrl (*link, origin, options.schemeRule))
            link->clear();

    info = cached;
}

bool Checker::checkIfDue()
{
    if (std::getenv (disableVariable) != nullptr)
        return false;

    if (! settings->getBool (switchKey))
        return false;

    if (running.load())
        return false;

    {
        const juce::ScopedLock sl (infoLock);

        if (productId.isEmpty() || currentVersion.isEmpty() || endpoint.isEmpty())
            return false;

        // A check time in the future means the clock was set back: the check is due, not blocked.
        const auto sinceSuccess = options.wallClockMs() - info.checkedAtMs;

        // Wall-clock time, because it must hold across restarts: a success 23 hours ago is
        // 82,800,000 ms back, under checkIntervalMs, so no check starts.
        if (info.checkedAtMs > 0 && sinceSuccess >= 0 && sinceSuccess < checkIntervalMs)
            return false;

        // The back-off runs on the steady clock, so changing the system time neither shortens nor
        // stretches it; 0 means none is pending.
        if (nextAllowedMs > 0 && nowMs() < nextAllowedMs)
            return false;
    }

    // Claims the single running slot, so two callers racing past the tests above start one check.
    auto expected = false;

    if (! running.compare_exchange_strong (expected, true))
        return false;

    // A new record each time: an earlier worker may still be stuck in a lookup after its check
    // ended, and must keep seeing its own stop flag.
    auto record = std::make_shared<WorkerThread>();

    {
        const juce::ScopedLock sl (streamLock);
        worker = record;
    }

    try
    {
        // Detached: the worker shares only its record and its request, and finds the checker, if it
        // still lives, through the weak reference.
        std::thread (&Checker::threadEntry, weak_from_this(), record, makeRequest()).detach();
    }
    catch (...)
    {
        // Starting a thread can throw. No worker will then release the slot, so it is released
        // here, after the back-off is set; otherwise no later check could start.
        record->ended = true;
        recordOutcome (false);
        running = false;
        return false;
    }

    return true;
}

void Checker::recordOutcome (bool success)
{
    const juce::ScopedLock sl (infoLock);

    if (success)
    {
        failureCount = 0;
        nextAllowedMs = 0;
        return;
    }

    const auto failuresBefore = failureCount;
    failureCount = juce::jmin (failuresBefore + 1, maxFailureCount);

    // The count before this failure picks the delay: the first failure waits 60 s plus 0 to 15 s
    // of jitter, as nextInt excludes its bound.
    const auto delay = backOffDelayMs (failuresBefore);
    const auto jitter = juce::Random().nextInt (static_cast<int> (delay / 4 + 1));
    nextAllowedMs = nowMs() + delay + jitter;
}

UpdateInfo Checker::getInfo() const
{
    const juce::ScopedLock sl (infoLock);
    return info;
}

bool Checker::isNewerAvailable() const
{
    const auto current = getInfo();
    return isNewerVersion (current.latestVersion, current.currentVersion);
}

bool Checker::isDismissed() const
{
    const auto current = getInfo();

    if (current.latestVersion.isEmpty())
        return false;

    auto* file = settings->getFile();
    // Compared as exact text, so a dismissal lapses once another version is reported.
    return file != nullptr && file->getValue (settingsKey (current.productId, "dismissed")) == current.latestVersion;
}

void Checker::dismiss()
{
    const auto current = getInfo();

    if (current.latestVersion.isNotEmpty())
        settings->setValue (settingsKey (current.productId, "dismissed"), current.latestVersion);
}

void Checker::abortRequest()
{
    std::shared_ptr<WorkerThread> current;

    {
        const juce::ScopedLock sl (streamLock);
        current = worker;
    }

    if (current != nullptr)
        current->abort();
}

void WorkerThread::abort()
{
    // The worker needs this lock to unpublish its watchdog, so the watchdog cannot be destroyed
    // during fireNow. An abort before publication still sets stop, which fetchBody tests under the
    // same lock.
    const std::lock_guard<std::mutex> lock (watchLock);

    if (stop.exchange (true))
        return;

    // The watchdog's thread cancels the stream and ends the check: cancelling may wait for a lookup.
    if (watchdog != nullptr)
        watchdog->fireNow();
}

void WorkerThread::cancelStream()
{
    // Held during cancel: the worker must take this lock to clear currentStream before its stream
    // is destroyed, so the pointer stays valid.
    const juce::ScopedLock sl (streamLock);

    if (currentStream != nullptr)
        currentStream->cancel();
}
} // namespace kestrin::updates
