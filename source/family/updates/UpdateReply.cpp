#include "family/updates/UpdateReply.h"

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

bool nestsDeeperThan (const juce::String& json, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    juce::juce_wchar quote = 0;

    for (auto p = json.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == quote)
                inString = false;
        }
        else if (c == '"' || c == '\'')
        {
            inString = true;
            quote = c;
        }
        else if (c == '{' || c == '[')
        {
            if (++depth > maxDepth)
                return true;
        }
        else if (c == '}' || c == ']')
        {
            depth = juce::jmax (0, depth - 1);
        }
    }

    return false;
}

UpdateInfo parseResponse (const juce::String& body,
                          const juce::String& productId,
                          const juce::String& runningVersion,
                          const juce::String& platform)
{
    UpdateInfo info;
    info.productId = productId;
    info.currentVersion = runningVersion;

    if (nestsDeeperThan (body, maxReplyNesting))
        return info;

    const auto reply = juce::JSON::parse (body);

    if (! reply.isObject())
        return info;

    for (auto key : { juce::String ("latest"), platform + "Version", juce::String ("version") })
    {
        info.latestVersion = textOf (reply.getProperty (juce::Identifier (key), {}));

        if (info.latestVersion.isNotEmpty())
            break;
    }

    info.pageUrl = textOf (reply.getProperty ("page", {}));

    const auto downloads = reply.getProperty ("download", {});

    if (downloads.getDynamicObject() != nullptr)
        info.downloadUrl = textOf (downloads.getProperty (juce::Identifier (platform), {}));

    return info;
}
} // namespace kestrin::updates
