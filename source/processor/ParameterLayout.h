#pragma once

#include "processor/BandParams.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace ravek::params
{
/** The band parameter keys in host (and BandParams field) order; "dynSource" is last. */
inline constexpr const char* bandKeys[] = { "active", "on", "gain", "freq", "q", "type", "slope",
                                            "channel", "dyn", "dynThresh", "dynRange", "dynAttack",
                                            "dynRelease", "dynSource" };
inline constexpr int numBandKeys = 14;

/** The global parameter IDs in host (and GlobalParams field) order. */
inline constexpr const char* globalIds[] = { "output", "bypass", "analyzerPrePost", "quality",
                                             "propQ", "autoGain", "monoOn", "monoFreq" };
inline constexpr int numGlobals = 8;

/** Total number of host-visible parameters. */
inline constexpr int numParameters = 24 * 13 + numGlobals + 24;

/** "band" + index + "_" + key, e.g. "band7_q". The index is not range-checked. */
juce::String makeBandParamID (int band, const char* key);

/** One band's raw value pointers from the tree, null where a parameter is missing. */
ravek::BandParams makeBandParams (juce::AudioProcessorValueTreeState& tree, int band);

/** "Band " + (index + 1) + " " + name, e.g. "Band 8 Q". */
juce::String makeBandParameterName (int band, const char* name);

/** "Bell", "Low Shelf", "High Shelf", "Notch", "High Pass", "Low Pass". */
const juce::StringArray& getBandTypeChoices();

/** "12 dB/oct" to "96 dB/oct". */
const juce::StringArray& getSlopeChoices();

/** "Stereo", "Left", "Right", "Mid", "Side". */
const juce::StringArray& getChannelModeChoices();

/** "Zero Latency", "2x Oversampled", "4x Oversampled". */
const juce::StringArray& getQualityChoices();
} // namespace ravek::params
