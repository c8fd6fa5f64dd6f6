// The HTTP exchange of one check, on the worker thread.

#include "family/updates/Checker.h"

#include "family/updates/ThreadPriority.h"
#include "family/updates/UpdateReply.h"
#include "family/updates/Watchdog.h"
#include "kit/SharedSettingsFile.h"

namespace kestrin::updates
{
namespace
{
enum class Exchange
{
    failed,
    redirected,
    complete
};

bool isRedirectStatus (int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}
} // namespace

Checker::Request Checker::makeRequest() const
{
    Request request;
    request.platform = platformName();
    request.watchdogMs = options.watchdogMs;
    request.connectTimeoutMs = options.connectTimeoutMs;
    request.schemeRule = options.schemeRule;

    const juce::ScopedLock sl (infoLock);
    request.productId = productId;
    request.version = currentVersion;
    request.origin = originOf (endpoint, options.schemeRule);
    request.url = juce::URL (endpoint)
                      .withParameter ("product", productId)
                      .withParameter ("platform", request.platform)
                      .withParameter ("version", currentVersion)
                      .toString (true);
    return request;
}

void Checker::threadEntry (std::weak_ptr<Checker> owner, std::shared_ptr<WorkerThread> self, Request request)
{
    lowerCurrentThreadPriority();

    juce::String body;
    auto fetched = false;

    try
    {
        fetched = fetchBody (request, owner, *self, body);
    }
    catch (...)
    {
        fetched = false;
    }

    // A checker that is gone, or a check the watchdog ended, takes nothing from this worker.
    if (auto checker = owner.lock())
        checker->finishCheck (*self, fetched ? &request : nullptr, body);
}

void Checker::finishCheck (WorkerThread& self, const Request* request, const juce::String& body)
{
    if (self.ended.exchange (true))
        return;

    auto ok = false;

    try
    {
        ok = request != nullptr && ! self.stop.load() && takeAnswer (*request, body);
    }
    catch (...)
    {
        ok = false;
    }

    recordOutcome (ok);
    running = false;
}

bool Checker::takeAnswer (const Request& request, const juce::String& body)
{
    auto answer = parseResponse (body, request.productId, request.version, request.platform);

    if (answer.latestVersion.isEmpty())
        return false;

    // Links are shown to the user: only https links on the service's own host are kept.
    for (auto* link : { &answer.pageUrl, &answer.downloadUrl })
        if (! isAllowedUrl (*link, request.origin, request.schemeRule))
            link->clear();

    answer.checkedAtMs = options.wallClockMs();

    if (! storeAnswer (answer))
        return false;

    {
        const juce::ScopedLock sl (infoLock);

        // configure may have switched to another product meanwhile; its answer is not this one.
        if (productId == answer.productId)
            info = answer;
    }

    sendChangeMessage();
    return true;
}

bool Checker::storeAnswer (const UpdateInfo& answer)
{
    // One batch: a new "latest" is never stored beside an old "download".
    juce::NamedValueSet batch;
    batch.set (juce::Identifier (settingsKey (answer.productId, "latest")), answer.latestVersion);
    batch.set (juce::Identifier (settingsKey (answer.productId, "page")), answer.pageUrl);
    batch.set (juce::Identifier (settingsKey (answer.productId, "download")), answer.downloadUrl);
    batch.set (juce::Identifier (settingsKey (answer.productId, "checkedAt")), juce::String (answer.checkedAtMs));
    return settings->writeValues (batch);
}

bool Checker::fetchBody (const Request& request, const std::weak_ptr<Checker>& owner, WorkerThread& self, juce::String& body)
{
    if (request.origin.isEmpty() || request.productId.isEmpty() || request.version.isEmpty())
        return false;

    // Fires at the time-out or at once on abort: ends the check for the checker, if it still lives,
    // then cancels the stream here, off every thread that must not wait for the network.
    Watchdog watchdog (request.watchdogMs, [&self, owner]
    {
        self.stop = true;

        if (auto checker = owner.lock())
            checker->finishCheck (self, nullptr, {});

        self.cancelStream();
    });

    // Unpublished before the watchdog goes (members and locals go in reverse order).
    struct PublishedWatchdog
    {
        WorkerThread& record;
        ~PublishedWatchdog()
        {
            const std::lock_guard<std::mutex> lock (record.watchLock);
            record.watchdog = nullptr;
        }
    };

    {
        const std::lock_guard<std::mutex> lock (self.watchLock);

        if (self.stop.load())
            return false;

        self.watchdog = &watchdog;
    }

    const PublishedWatchdog publishedWatchdog { self };

    const auto& origin = request.origin;
    auto url = request.url;

    // Redirects are followed here, not by the transport, so every hop is checked against the origin.
    for (int hop = 0; hop <= maxRedirects; ++hop)
    {
        if (! isAllowedUrl (url, origin, request.schemeRule))
            return false;

        juce::WebInputStream stream (juce::URL::createWithoutParsing (url), false);
        stream.withExtraHeaders ("Accept: application/json")
            .withConnectionTimeout (request.connectTimeoutMs)
            .withNumRedirectsToFollow (0);

        // Clears currentStream on every way out, before the stream itself goes.
        struct PublishedStream
        {
            WorkerThread& record;
            ~PublishedStream()
            {
                const juce::ScopedLock sl (record.streamLock);
                record.currentStream = nullptr;
            }
        };

        {
            const juce::ScopedLock sl (self.streamLock);

            if (self.stop.load())
                return false;

            self.currentStream = &stream;
        }

        const PublishedStream published { self };

        juce::String location;

        const auto outcome = [&]
        {
            if (! stream.connect (nullptr) || self.stop.load())
                return Exchange::failed;

            const auto status = stream.getStatusCode();

            if (isRedirectStatus (status))
            {
                location = stream.getResponseHeaders()["Location"];
                return location.isNotEmpty() ? Exchange::redirected : Exchange::failed;
            }

            if (status != 200)
                return Exchange::failed;

            juce::MemoryOutputStream collected;
            char chunk[readChunkBytes];

            while (! self.stop.load() && collected.getDataSize() <= static_cast<size_t> (bodyCapBytes))
            {
                const auto got = stream.read (chunk, readChunkBytes);

                if (got <= 0)
                    break;

                collected.write (chunk, static_cast<size_t> (got));
            }

            // A body over the cap is refused whole: a truncated answer must not pass for a complete one.
            if (self.stop.load() || stream.isError() || collected.getDataSize() == 0
                || collected.getDataSize() > static_cast<size_t> (bodyCapBytes))
                return Exchange::failed;

            const auto text = readReplyBody (static_cast<const char*> (collected.getData()), collected.getDataSize());
            if (! text)
                return Exchange::failed;

            body = *text;
            return Exchange::complete;
        }();

        if (outcome != Exchange::redirected)
            return outcome == Exchange::complete;

        url = resolveRedirect (url, location);
    }

    return false;
}
} // namespace kestrin::updates
