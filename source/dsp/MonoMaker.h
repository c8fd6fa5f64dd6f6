#pragma once

#include "dsp/BandFilterState.h"

namespace ravek::dsp
{
/** Removes the stereo difference below a cutoff: a fourth-order Butterworth high-pass (two
    sections) run on the side signal, mixed in by its own fade. The engine owns one and drives its
    cutoff glide and fade; owned and run by the audio thread. */
struct MonoMaker
{
    BandFilterState<float> sectionsFloat[2];
    BandFilterState<double> sectionsDouble[2];
    float designedCutoff = -1.0f; ///< cutoff the sections were designed for, Hz
    float cutoff = -1.0f;         ///< smoothed cutoff, Hz
    float fade = 0.0f;            ///< linear fade position 0..1
    float fadeFrom = 0.0f;        ///< wet share at the start of the current sub-block
    float fadeTo = 0.0f;          ///< wet share at the end of the current sub-block

    /** Back to the construction values: identity sections, no cutoff, silent. */
    void setToDefaults() noexcept { *this = MonoMaker(); }

    /** Clears the section states of both precisions; coefficients, cutoff and fade stay. */
    void reset() noexcept;

    /** Filters the side signal in place, redesigning first when the cutoff moved. Runs in double
        precision above 50000 Hz, in single precision otherwise. */
    void process (float* samples, int numSamples, double sampleRate) noexcept;

private:
    template <typename T>
    void design (BandFilterState<T>* sections, double sampleRate) noexcept;

    template <typename T>
    void run (BandFilterState<T>* sections, float* samples, int numSamples) noexcept;
};
} // namespace ravek::dsp
