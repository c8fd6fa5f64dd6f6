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
        { "ftp://updates.example.com/", https, "" },
        { "file:///etc/passwd", https, "" },
        { "javascript:alert(1)", https, "" },
        { "updates.example.com/api", https, "" },
        { "", https, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (originOf (c.url, c.rule), juce::String (c.origin)) << c.url;
}

TEST (UpdateUrlPolicy, OnlyLinksOnTheServiceOriginAreAllowed)
{
    const juce::String service = "https://updates.example.com:443";

    struct Case
    {
        const char* url;
        bool allowed;
    };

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
    };

    for (const auto& c : cases)
        EXPECT_EQ (isValidHostSetting (c.host), c.valid) << c.host;
}
