/*
 * Pins down which addresses the updater accepts and how they are compared. originOf reduces a URL
 * to lower-case scheme, host and explicit port, or to an empty string when it refuses the URL.
 * isAllowedUrl measures a link against a service origin written in that same form, and
 * resolveRedirect turns a redirect location into a full URL. The host setting follows similar host
 * and port rules, but without a scheme or path.
 */
#include "family/updates/UrlPolicy.h"

#include <gtest/gtest.h>

using namespace kestrin::updates;

namespace
{
constexpr auto https = SchemeRule::httpsOnly;
constexpr auto loopback = SchemeRule::httpsOrLoopbackHttp;
} // namespace

TEST (UpdateUrlPolicy, OriginIsSchemeHostAndPortOfAcceptedUrlsOnly)
{
    struct Case
    {
        const char* url;
        SchemeRule rule;
        const char* origin; // "" = refused
    };

    // A missing port becomes 443 for https and 80 for http, so equal origins compare equal as
    // text. Ports 0 and 65536 lie just outside the accepted range. A host whose last label is a
    // number must be a full four-part address without leading zeros: updates.example.800 and 127.1
    // fail, while 800.example.com passes because its last label is com. Bytes outside ASCII are
    // refused even in a path and even when they are valid UTF-8. One literal is split after \x84
    // because the e of evil would otherwise be read as another hex digit.
    const Case cases[] = {
        { "https://updates.example.com/api/updates", https, "https://updates.example.com:443" },
        { "HTTPS://Updates.Example.COM:443/x?y=1", https, "https://updates.example.com:443" },
        { "https://updates.example.com:8443", https, "https://updates.example.com:8443" },
        { "https://updates.example.com?q", https, "https://updates.example.com:443" },
        { "https://10.1.2.3/", https, "https://10.1.2.3:443" },
        { "http://updates.example.com/api/updates", https, "" },
        { "http://updates.example.com/api/updates", loopback, "" },
        { "http://127.0.0.1:8080/api", https, "" },
        { "http://127.0.0.1:8080/api", loopback, "http://127.0.0.1:8080" },
        { "http://127.0.0.1/api", loopback, "http://127.0.0.1:80" },
        { "http://localhost:8080/api", loopback, "" },
        { "http://127.0.0.2:8080/api", loopback, "" },
        { "https://user@updates.example.com/", https, "" },
        { "https://updates.example.com@evil.example/", https, "" },
        { "https://evil.example\\@updates.example.com/", https, "" },
        { "https://updates.example.com /x", https, "" },
        { "https://updates.example.com/a b", https, "" },
        { "https://updates.example.com:0/", https, "" },
        { "https://updates.example.com:65536/", https, "" },
        { "https://updates.example.com:/", https, "" },
        { "https://updates.example.com:44x/", https, "" },
        { "https://.example.com/", https, "" },
        { "https:///path", https, "" },
        { "https://[::1]/", https, "" },
        { "https://800/", https, "" },
        { "https://127.1/", https, "" },
        { "https://0x7f.1/", https, "" },
        { "https://1.2.3.04/", https, "" },
        { "https://1.2.3.256/", https, "" },
        { "https://1.2.3.4.5/", https, "" },
        { "https://updates.example.800/", https, "" },
        { "https://255.255.255.255/", https, "https://255.255.255.255:443" },
        { "https://0.0.0.0/", https, "https://0.0.0.0:443" },
        { "https://800.example.com/", https, "https://800.example.com:443" },
        { "https://\xc1\x84" "evil.example/", https, "" },
        { "https://updates.example.com/\xd1", https, "" },
        { "https://updates.example.com/caf\xc3\xa9", https, "" },
        { "ftp://updates.example.com/", https, "" },
        { "file:///etc/passwd", https, "" },
        { "javascript:alert(1)", https, "" },
        { "updates.example.com/api", https, "" },
        { "", https, "" },
    };

    // The bytes as a server or a settings file hands them over, malformed UTF-8 included.
    for (const auto& c : cases)
        EXPECT_EQ (originOf (juce::String::fromUTF8 (c.url), c.rule), juce::String (c.origin)) << c.url;
}

TEST (UpdateUrlPolicy, OnlyLinksOnTheServiceOriginAreAllowed)
{
    // Written with its port, as originOf returns it; a link without a port still matches because
    // 443 is filled in.
    const juce::String service = "https://updates.example.com:443";

    struct Case
    {
        const char* url;
        bool allowed;
    };

    // The whole origin has to match, so a host that merely begins with the service name fails, as
    // does a URL that has the name in its path.
    const Case cases[] = {
        { "https://updates.example.com/sarex", true },
        { "https://UPDATES.example.com:443/dl/sarex.tar.gz", true },
        { "http://updates.example.com/sarex", false },
        { "https://updates.example.com:444/sarex", false },
        { "https://cdn.example.com/sarex", false },
        { "https://updates.example.com.evil.example/sarex", false },
        { "https://evil.example/updates.example.com", false },
        { "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isAllowedUrl (c.url, service, https), c.allowed) << c.url;

    // An empty origin is also what originOf gives for a refused URL, so it must not match
    // anything.
    EXPECT_FALSE (isAllowedUrl ("https://x/", "", https)) << "no origin allows nothing";
}

TEST (UpdateUrlPolicy, RedirectTargetsResolveOnlyToAbsoluteUrlsOrSameOriginPaths)
{
    const juce::String current = "https://updates.example.com:8443/api/updates?product=sarex";

    struct Case
    {
        const char* location;
        const char* target;
    };

    // A path replaces both the path and the query of the current URL but keeps its port 8443. Two
    // leading slashes would name a new host, so that form gives no target although it starts with
    // a slash. An absolute URL comes back unchanged even on another host: resolving it does not
    // approve it, which is the job of the origin checks.
    const Case cases[] = {
        { "/api/v2/updates?x=1", "https://updates.example.com:8443/api/v2/updates?x=1" },
        { "  /moved  ", "https://updates.example.com:8443/moved" },
        { "/next?back=https://evil.example/", "https://updates.example.com:8443/next?back=https://evil.example/" },
        { "https://other.example/x", "https://other.example/x" },
        { "//evil.example/x", "" },
        { "relative/path", "" },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (resolveRedirect (current, c.location), juce::String (c.target)) << c.location;
}

TEST (UpdateUrlPolicy, HostSettingMustBeABareHostWithOptionalPort)
{
    struct Case
    {
        const char* host;
        bool valid;
    };

    // Outer spaces are not trimmed here, unlike in a redirect location, and a colon needs a port
    // in range after it. A bare 800 fails as an incomplete numeric address, with or without a
    // port.
    const Case cases[] = {
        { "updates.example.com", true },
        { "updates.example.com:8443", true },
        { "192.168.1.20", true },
        { "", false },
        { "https://updates.example.com", false },
        { "updates.example.com/api", false },
        { "user@updates.example.com", false },
        { "updates.example.com ", false },
        { "updates.example.com:", false },
        { "updates.example.com:99999", false },
        { "800", false },
        { "800:443", false },
        { "10.0.0.1", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isValidHostSetting (c.host), c.valid) << c.host;
}
