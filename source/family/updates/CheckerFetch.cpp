// The HTTP exchange of one check, on the worker thread.

#include "family/updates/Checker.h"

#include "family/JsonText.h"
#include "family/updates/UpdateReply.h"
#include "family/updates/Watchdog.h"
#include "kit/SharedSettingsFile.h"

namespace kestrin::updates
{
/** Tells JUCE's stream to give up once the worker was told to stop. */
class Checker::ExitListener : public juce::WebInputStream::Listener
{
public:
    explicit ExitListener (WorkerThread& w) : self (w) {}

    bool postDataSendProgress (juce::WebInputStream&, int, int) override { return ! self.stop.load(); }

private:
    WorkerThread& self;
};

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

bool Checker::fetch (WorkerThread& self)
{
    juce::String product, version, service;

    {
        const juce::ScopedLock sl (infoLock);
        product = productId;
        version = currentVersion;
        service = endpoint;
    }

    const auto origin = originOf (service, options.schemeRule);

    if (origin.isEmpty() || product.isEmpty() || version.isEmpty())
        return false;

    const auto platform = platformName();
    const auto requestUrl = juce::URL (service)
                                .withParameter ("product", product)
                                .withParameter ("platform", platform)
                                .withParameter ("version", version)
                                .toString (true);

    juce::String body;

    if (! fetchBody (requestUrl, origin, self, body) || self.stop.load())
        return false;

    auto answer = parseResponse (body, product, version, platform);

    if (answer.latestVersion.isEmpty())
        return false;

    // Links are shown to the user: only https links on the service's own host are kept.
    for (auto* link : { &answer.pageUrl, &answer.downloadUrl })
        if (! isAllowedUrl (*link, origin, options.schemeRule))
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

bool Checker::fetchBody (const juce::String& firstUrl, const juce::String& origin, WorkerThread& self, juce::String& body)
{
    ExitListener exitListener (self);
    Watchdog watchdog (options.watchdogMs, [this] { abortRequest(); });

    auto url = firstUrl;

    // Redirects are followed here, not by the transport, so every hop is checked against the origin.
    for (int hop = 0; hop <= maxRedirects; ++hop)
    {
        if (! isAllowedUrl (url, origin, options.schemeRule))
            return false;

        juce::WebInputStream stream (juce::URL::createWithoutParsing (url), false);
        stream.withExtraHeaders ("Accept: application/json")
            .withConnectionTimeout (options.connectTimeoutMs)
            .withNumRedirectsToFollow (0);

        // Clears currentStream on every way out, before the stream itself goes.
        struct PublishedStream
        {
            Checker& owner;
            ~PublishedStream()
            {
                const juce::ScopedLock sl (owner.streamLock);
                owner.currentStream = nullptr;
            }
        };

        {
            const juce::ScopedLock sl (streamLock);

            if (self.stop.load())
                return false;

            currentStream = &stream;
        }

        const PublishedStream published { *this };

        juce::String location;

        const auto outcome = [&]
        {
            if (! stream.connect (&exitListener) || self.stop.load())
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

            // Checked as bytes first: JUCE's UTF-8 decoding trusts its input.
            const auto* bytes = static_cast<const char*> (collected.getData());

            if (! kestrin::family::isReadableJson (bytes, collected.getDataSize(), maxReplyNesting))
                return Exchange::failed;

            body = juce::String::fromUTF8 (bytes, static_cast<int> (collected.getDataSize()));
            return Exchange::complete;
        }();

        if (outcome != Exchange::redirected)
            return outcome == Exchange::complete;

        url = resolveRedirect (url, location);
    }

    return false;
}
} // namespace kestrin::updates
