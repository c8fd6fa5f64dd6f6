#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>

namespace ravek::presets
{
/** The extension of a user preset file. */
inline constexpr const char* presetFileExtension = ".srx";

/** The file name of the default for new instances, kept in the preset folder. */
inline constexpr const char* userDefaultFileName = "Default for new instances.sardefault";

/** The largest default-for-new-instances file that is read, in bytes. */
inline constexpr juce::int64 maxUserDefaultBytes = 1048576;

/** The user preset folder: the application-data folder, then "Kestrin", "Sarex EQ", "Presets".
    Not created here. */
juce::File getUserPresetFolder();

/** True when the preset folder exists or could be created with its parents. */
bool ensurePresetFolder();

/** Writes a copy of state, without "anaFreeze" and the MIDI mappings, as a preset file named after
    the trimmed name, always inside the preset folder. Returns an error text, empty on success;
    the caller then sets the live preset name. A name that is not strict UTF-8 (a lone surrogate) is
    refused. */
juce::String savePreset (const juce::String& name, const juce::ValueTree& state);

/** The file that savePreset writes for a name: inside the preset folder, named after the trimmed name
    made legal. Different names can share one file ("A/B" and "AB"). An empty File when the name has no
    usable file name or is not strict UTF-8. */
juce::File presetFileFor (const juce::String& name);

/** A preset file's display name: its non-empty "sarexPresetName", else its file name without extension. */
juce::String readPresetName (const juce::File& presetFile);

/** True when a default for new instances exists and is not empty. */
bool hasUserDefault();

/** Writes a "PARAMETERS" state as the default for new instances, never bypassed and without
    "anaFreeze" and the MIDI mappings. Returns an error text, empty on success. */
juce::String saveAsDefault (const juce::ValueTree& state);

/** Menu order of preset files: by file name without extension, ignoring case. */
bool isPresetFileBefore (const juce::File& a, const juce::File& b);

/** Sorts a range of preset files into menu order; files whose names differ only in case or
    extension keep no particular order. */
template <typename Iterator>
void sortPresets (Iterator first, Iterator last)
{
    std::sort (first, last, isPresetFileBefore);
}

/** Sorts a list of preset files into menu order. */
inline void sortPresetEntries (juce::Array<juce::File>& files)
{
    sortPresets (files.begin(), files.end());
}
} // namespace ravek::presets
