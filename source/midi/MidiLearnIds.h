#pragma once

// Names in the "Controller" tree, and the two of the parameter tree that the undo step writes.

#include <juce_data_structures/juce_data_structures.h>

namespace kestrin::midi::ids
{
inline const juce::Identifier controller { "Controller" };
inline const juce::Identifier mapping { "Mapping" };
inline const juce::Identifier version { "version" };
inline const juce::Identifier device { "device" };
inline const juce::Identifier deviceName { "deviceName" };
inline const juce::Identifier parameter { "parameter" };
inline const juce::Identifier cc { "cc" };
inline const juce::Identifier channel { "channel" };
inline const juce::Identifier min { "min" };
inline const juce::Identifier max { "max" };
inline const juce::Identifier highResolution { "highResolution" };
inline const juce::Identifier toggle { "toggle" };
} // namespace kestrin::midi::ids
