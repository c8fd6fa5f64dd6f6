/*
 * Turns a reply's raw bytes into text, then into an UpdateInfo. readReplyBody checks the bytes
 * before decoding them; parseResponse checks its string again before the recursive parser sees it,
 * then picks out the fields. Failure is no error code but an empty latestVersion, which
 * Checker::takeAnswer counts as a failed check.
 */
#include "family/updates/UpdateReply.h"

#include "family/JsonText.h"

#include <limits>

namespace kestrin::updates
{
namespace
{
juce::String textOf (const juce::var& value)
{
    // JUCE writes numbers in their decimal form; objects, arrays and void give no text.
    if (value.isVoid() || value.isUndefined() || value.isObject() || value.isArray())
        return {};

    return value.toString().trim();
}

/** Digits and dots with at least one digit; anything else in a reply is no version. */
bool isVersionText (const juce::String& text)
{
    // containsOnly alone would also accept "..." for want of a digit.
    return text.containsOnly ("0123456789.") && text.containsAnyOf ("0123456789");
}
} // namespace

juce::String platformName()
{
   #if JUCE_WINDOWS
    return "win";
   #elif JUCE_MAC
    return "mac";
   #else
    return "linux";
   #endif
}

std::optional<juce::String> readReplyBody (const char* bytes, size_t numBytes)
{
    // The size must fit the int that fromUTF8 takes, or the cast below would change it.
    if (numBytes > static_cast<size_t> (std::numeric_limits<int>::max())
        || ! kestrin::family::isReadableJson (bytes, numBytes, maxReplyNesting))
        return {};

    return juce::String::fromUTF8 (bytes, static_cast<int> (numBytes));
}

UpdateInfo parseResponse (const juce::String& body,
                          const juce::String& productId,
                          const juce::String& runningVersion,
                          const juce::String& platform)
{
    UpdateInfo info;
    info.productId = productId;
    info.currentVersion = runningVersion;

    if (! kestrin::family::isReadableJson (body, maxReplyNesting))
        return info;

    const auto reply = juce::JSON::parse (body);

    if (! reply.isObject())
        return info;

    // The first key with any text decides, even if that text is no version: "latest": "beta"
    // beside "version": "1.2" leaves latestVersion empty, while an empty or object-valued "latest"
    // falls through to the next key.
    for (auto key : { juce::String ("latest"), platform + "Version", juce::String ("version") })
    {
        const auto version = textOf (reply.getProperty (juce::Identifier (key), {}));

        if (version.isNotEmpty())
        {
            if (isVersionText (version))
                info.latestVersion = version;

            break;
        }
    }

    info.pageUrl = textOf (reply.getProperty ("page", {}));

    const auto downloads = reply.getProperty ("download", {});

    // A "download" that is plain text or absent has no members to look up, so the link stays
    // empty.
    if (downloads.getDynamicObject() != nullptr)
        info.downloadUrl = textOf (downloads.getProperty (juce::Identifier (platform), {}));

    return info;
}
} // namespace kestrin::updates
