#pragma once

#include <juce_core/juce_core.h>

namespace kestrin::updates
{
/** Which schemes the update check may use. Production builds use httpsOnly; the loopback rule exists
    so the HTTP exchange can be tested against a plain-HTTP server on 127.0.0.1 and cannot be chosen
    from settings or the environment. */
enum class SchemeRule
{
    httpsOnly,
    httpsOrLoopbackHttp
};

/** "scheme://host:port" in lower case for an absolute URL that the rule accepts, else empty.

    Accepted: https with a plain host name or a dotted IPv4 address and an optional port (443 when
    absent); under httpsOrLoopbackHttp also http to 127.0.0.1 exactly. Refused: any other scheme, user
    info ("@"), back-slashes, white space, control characters and any byte outside ASCII, empty hosts,
    hosts that end in a number but are not four decimal parts of 0 to 255 ("800", "127.1", "0x7f.1"),
    and bad ports. */
juce::String originOf (const juce::String& url, SchemeRule rule);

/** True when the URL is accepted by the rule and belongs to the given origin (see originOf). */
bool isAllowedUrl (const juce::String& url, const juce::String& origin, SchemeRule rule);

/** The absolute target of a redirect's Location header sent by currentUrl: an absolute URL as given,
    a path beginning with one "/" on currentUrl's origin; empty for anything else. The caller still
    checks the result with isAllowedUrl. */
juce::String resolveRedirect (const juce::String& currentUrl, const juce::String& location);

/** True for a bare host name or IPv4 address with an optional ":port", as the host setting holds it. */
bool isValidHostSetting (const juce::String& host);
} // namespace kestrin::updates
