#pragma once

#include <juce_core/juce_core.h>

namespace kestrin::updates
{
/** True when latest names a later version than running.

    Both are trimmed and split at "." with empty parts kept; a missing part counts as "0". Parts made
    only of digits compare as numbers, others byte-wise as text; the first differing part decides.
    An empty version on either side is never newer. */
bool isNewerVersion (const juce::String& latest, const juce::String& running);
} // namespace kestrin::updates
