/*
 * High-passes one signal in place through two sections in series: process picks the precision from
 * the rate, redesigns that precision's sections when the cutoff changed, and run then filters and
 * blends dry with wet.
 */
#include "dsp/MonoMaker.h"

#include "dsp/BandSection.h"

#include <algorithm>
#include <cmath>

namespace ravek::dsp
{
void MonoMaker::reset() noexcept
{
    for (auto& s : sectionsFloat)
        s.reset();

    for (auto& s : sectionsDouble)
        s.reset();
}

template <typename T>
void MonoMaker::design (BandFilterState<T>* sections, double sampleRate) noexcept
{
    // Keeps the cutoff between 10 Hz and 0.45 of the rate, 19845 Hz at 44100. A NaN fails both
    // comparisons, so std::min returns its first argument, the upper limit.
    const double fc = cutoff < 10.0f ? 10.0 : std::min (0.45 * sampleRate, (double) cutoff);
    const T k = passSectionK<T> (fc, sampleRate);

    // Together a fourth-order Butterworth high-pass (section Q 0.5411961 and 1.3065630).
    for (int i = 0; i < 2; ++i)
        sections[i].setCoefficients (makeHighPassSection (k, T (butterworthSectionQ (2, i))));
}

template <typename T>
void MonoMaker::run (BandFilterState<T>* sections, float* samples, int numSamples) noexcept
{
    if (fadeFrom >= 1.0f && fadeTo >= 1.0f)
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = (float) sections[1].process (sections[0].process (T (samples[i])));
    }
    else
    {
        const T from = T (fadeFrom);
        const T delta = T (fadeTo) - T (fadeFrom);

        for (int i = 0; i < numSamples; ++i)
        {
            const T x = T (samples[i]);
            const T y = sections[1].process (sections[0].process (x));
            // Counting from i + 1 brings the last sample to fadeTo: 0 to 1 over four samples gives
            // 0.25, 0.5, 0.75, 1.
            const T share = from + T (i + 1) * delta / T (numSamples);
            samples[i] = (float) (x + (y - x) * share);
        }
    }

    // Flushing waits until the block is done, so the sample loops carry no extra test.
    sections[0].flushDenormals();
    sections[1].flushDenormals();
}

void MonoMaker::process (float* samples, int numSamples, double sampleRate) noexcept
{
    if (numSamples < 1 || sampleRate <= 0.0)
        return;

    const bool useDouble = sampleRate > 50000.0;

    // A NaN on either side compares unequal, so it redesigns too.
    if (cutoff != designedCutoff)
    {
        designedCutoff = cutoff;

        if (useDouble)
            design (sectionsDouble, sampleRate);
        else
            design (sectionsFloat, sampleRate);
    }

    if (useDouble)
        run (sectionsDouble, samples, numSamples);
    else
        run (sectionsFloat, samples, numSamples);
}
} // namespace ravek::dsp
