#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace kestrin::updates
{
/** One answer of the update service for one product. */
struct UpdateInfo
{
    juce::String productId;      ///< the product the answer belongs to
    juce::String currentVersion; ///< the running version when the answer was taken
    juce::String latestVersion;  ///< newest version reported; empty = no answer
    juce::String pageUrl;        ///< the reply's "page" link (https on the service's host, else empty)
    juce::String downloadUrl;    ///< this platform's download link (https on the service's host, else empty)
    int64_t checkedAtMs = 0;     ///< wall-clock time of the last successful check, ms since 1970; 0 = never
};
} // namespace kestrin::updates
