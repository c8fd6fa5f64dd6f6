#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Names inside the live "PARAMETERS" tree that the state chunk, A/B slots and preset files share. */
namespace ravek::state
{
inline const juce::Identifier sarexVersion { "sarexVersion" };
inline const juce::Identifier analyzerFreeze { "anaFreeze" };
inline const juce::Identifier controller { "Controller" };
inline const juce::Identifier param { "PARAM" };
inline const juce::Identifier id { "id" };
inline const juce::Identifier value { "value" };

/** The "sarexVersion" this build writes. */
inline constexpr int currentVersion = 3;
} // namespace ravek::state
