#pragma once

#include "family/updates/UpdateInfo.h"

#include <cstddef>
#include <optional>

namespace kestrin::updates
{
/** The platform this build reports to the service and looks up in its reply: "win", "mac" or "linux". */
juce::String platformName();

/** The text of a reply body as it came off the network, or nothing when its bytes are not a JSON text
    that JUCE reads safely (see isReadableJson). The bytes are checked before JUCE decodes them: its
    UTF-8 decoding trusts its input. */
std::optional<juce::String> readReplyBody (const char* bytes, size_t numBytes);

/** Reads the service's JSON reply.

    The latest version is "latest", else platform + "Version" (such as "winVersion"), else "version";
    the page is "page"; the download link is the platform's member of the "download" object. Every value
    is taken as text and trimmed; the first version found must be digits and dots. A body that is not a
    JSON object, that JUCE's reader could not take safely (see isReadableJson) or whose version is not
    such a text gives a record with only the product and running version set. The links are not
    checked here. */
UpdateInfo parseResponse (const juce::String& body,
                          const juce::String& productId,
                          const juce::String& runningVersion,
                          const juce::String& platform);

/** How deep objects and arrays may nest in a reply; deeper text is refused before JUCE's recursive
    parser could run out of stack on it. */
constexpr int maxReplyNesting = 32;
} // namespace kestrin::updates
