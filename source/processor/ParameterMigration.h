#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ravek::params
{
/** A deep copy of a "PARAMETERS" tree brought up to the current parameter set: every band that has
    no "dynSource" entry gets one at 0 ("Internal"). Returns an invalid tree when the input is invalid
    or of another type (compared exactly). */
juce::ValueTree migrateParameterState (const juce::ValueTree& tree);

/** Gives every child of a loaded tree whose "value" the parameter tree would read as a non-finite
    float ("nan", "inf", "1e39", ...) the default value of the parameter its "id" names. The parameter
    tree stores such a value as it is, so it must never reach it. A value text with a scale beyond
    double's range, which JUCE's reader overflows on, is read as kestrin::family::readNumber reads it:
    a large one takes the default, a tiny one becomes the number 0. Children naming no parameter are
    left alone. Returns how many values were replaced. */
int replaceNonFiniteValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters);
} // namespace ravek::params
