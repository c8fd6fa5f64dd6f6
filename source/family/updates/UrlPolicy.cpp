#include "family/updates/UrlPolicy.h"

namespace kestrin::updates
{
namespace
{
constexpr const char* loopbackHost = "127.0.0.1";

struct Authority
{
    juce::String host;
    int port = 0; // 0 = none given
    bool valid = false;
};

bool isHostCharacter (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool hasUnsafeCharacter (const juce::String& text)
{
    // Bytes, not decoded characters: JUCE decodes malformed UTF-8 (C1 84 as 'D') that libcurl sends raw.
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = static_cast<unsigned char> (*p);

        // Back-slashes and white space are read differently by different URL parsers; refusing them
        // keeps the host that is checked the host that is contacted.
        if (c <= 0x20 || c >= 0x7f || c == '\\')
            return true;
    }

    return false;
}

/** A host whose last label is a number (decimal, or hex after "0x") is an IPv4 address to libcurl,
    which also reads "800" as 0.0.3.32 and "127.1" as 127.0.0.1: only the dotted form of four decimal
    parts of 0 to 255 without leading zeros names it the same way for both. */
bool isAmbiguousAddress (const juce::String& host)
{
    const auto last = host.fromLastOccurrenceOf (".", false, false);
    const auto isHex = last.startsWithIgnoreCase ("0x") && last.substring (2).containsOnly ("0123456789abcdefABCDEF");

    if (last.isEmpty() || (! isHex && ! last.containsOnly ("0123456789")))
        return false;

    const auto parts = juce::StringArray::fromTokens (host, ".", "");

    if (parts.size() != 4)
        return true;

    for (const auto& part : parts)
        if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789")
            || (part.length() > 1 && part.startsWithChar ('0')) || part.getIntValue() > 255)
            return true;

    return false;
}

Authority parseAuthority (const juce::String& text)
{
    Authority result;
    const auto colon = text.indexOfChar (':');
    result.host = colon < 0 ? text : text.substring (0, colon);

    if (result.host.isEmpty() || result.host.startsWithChar ('.') || result.host.endsWithChar ('.')
        || result.host.startsWithChar ('-'))
        return result;

    for (auto p = result.host.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isHostCharacter (*p))
            return result;

    if (isAmbiguousAddress (result.host))
        return result;

    if (colon >= 0)
    {
        const auto portText = text.substring (colon + 1);

        if (portText.isEmpty() || portText.length() > 5 || ! portText.containsOnly ("0123456789"))
            return result;

        result.port = portText.getIntValue();

        if (result.port < 1 || result.port > 65535)
            return result;
    }

    result.host = result.host.toLowerCase();
    result.valid = true;
    return result;
}

/** The text between "scheme://" and the first "/", "?" or "#". */
juce::String authorityText (const juce::String& afterScheme)
{
    auto end = afterScheme.length();

    for (auto stop : { '/', '?', '#' })
    {
        const auto i = afterScheme.indexOfChar (stop);

        if (i >= 0 && i < end)
            end = i;
    }

    return afterScheme.substring (0, end);
}
} // namespace

juce::String originOf (const juce::String& url, SchemeRule rule)
{
    if (url.isEmpty() || hasUnsafeCharacter (url))
        return {};

    const auto separator = url.indexOf ("://");

    if (separator <= 0)
        return {};

    const auto scheme = url.substring (0, separator).toLowerCase();
    const auto authority = parseAuthority (authorityText (url.substring (separator + 3)));

    if (! authority.valid)
        return {};

    int defaultPort = 0;

    if (scheme == "https")
        defaultPort = 443;
    else if (scheme == "http" && rule == SchemeRule::httpsOrLoopbackHttp && authority.host == loopbackHost)
        defaultPort = 80;
    else
        return {};

    return scheme + "://" + authority.host + ":" + juce::String (authority.port != 0 ? authority.port : defaultPort);
}

bool isAllowedUrl (const juce::String& url, const juce::String& origin, SchemeRule rule)
{
    const auto own = originOf (url, rule);
    return own.isNotEmpty() && own == origin;
}

juce::String resolveRedirect (const juce::String& currentUrl, const juce::String& location)
{
    const auto target = location.trim();

    // "//host/path" would change the host without naming a scheme; only same-origin paths resolve.
    if (target.startsWith ("//"))
        return {};

    if (! target.startsWithChar ('/'))
        return target.indexOf ("://") > 0 ? target : juce::String();

    const auto separator = currentUrl.indexOf ("://");

    if (separator <= 0)
        return {};

    const auto afterScheme = currentUrl.substring (separator + 3);
    return currentUrl.substring (0, separator + 3) + authorityText (afterScheme) + target;
}

bool isValidHostSetting (const juce::String& host)
{
    return ! hasUnsafeCharacter (host) && parseAuthority (host).valid;
}
} // namespace kestrin::updates
