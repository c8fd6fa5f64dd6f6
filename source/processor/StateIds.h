/*
 * Names the trees and properties of the saved chunk. Saving and loading share these strings, so a
 * changed one no longer matches existing chunks.
 */
#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

/** Identifiers of the saved state. */
namespace ravek::ids
{
inline const juce::Identifier stateRoot { "SAREXEQ" };
inline const juce::Identifier slotA { "SLOT_A" };
inline const juce::Identifier slotB { "SLOT_B" };
inline const juce::Identifier slotIsA { "slotIsA" };
inline const juce::Identifier parameters { "PARAMETERS" };
inline const juce::Identifier dynTiming { "dynTiming" };
} // namespace ravek::ids
