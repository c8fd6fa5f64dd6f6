#include "dsp/HalfBandOversampler.h"

#include <algorithm>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace ravek::dsp
{
namespace
{
/** out[i] = sum over j < (half + 1) / 2 of (h[i + j] + h[half + i - j]) * fir[2 j], accumulated from
    0 in order of j: JUCE's half-band convolution, where h[half + i] is the input of output i and
    h[i + j], h[half + i - j] are the two taps of coefficient 2 j. */
void convolveHalfBand (const float* h, const float* fir, int half, float* out, int numOut) noexcept
{
    const int taps = (half + 1) / 2;
    int i = 0;

#if defined(__SSE2__)
    // Eight outputs at a time, each lane one output's chain of additions as JUCE runs it.
    for (; i + 8 <= numOut; i += 8)
    {
        __m128 acc0 = _mm_setzero_ps(), acc1 = _mm_setzero_ps();

        for (int j = 0; j < taps; ++j)
        {
            const __m128 c = _mm_set1_ps (fir[2 * j]);
            const float* older = h + i + j;
            const float* newer = h + half + i - j;
            acc0 = _mm_add_ps (acc0, _mm_mul_ps (_mm_add_ps (_mm_loadu_ps (older), _mm_loadu_ps (newer)), c));
            acc1 = _mm_add_ps (acc1, _mm_mul_ps (_mm_add_ps (_mm_loadu_ps (older + 4), _mm_loadu_ps (newer + 4)), c));
        }

        _mm_storeu_ps (out + i, acc0);
        _mm_storeu_ps (out + i + 4, acc1);
    }
#endif

    for (; i < numOut; ++i)
    {
        float acc = 0.0f;

        for (int j = 0; j < taps; ++j)
            acc += (h[i + j] + h[half + i - j]) * fir[2 * j];

        out[i] = acc;
    }
}

/** Keeps the last `keep` of the `used` values at the front of a history buffer. */
void keepTail (std::vector<float>& history, int keep, int used) noexcept
{
    std::copy (history.begin() + used, history.begin() + used + keep, history.begin());
}
} // namespace

//==============================================================================
void HalfBandOversampler::prepare (int numChannels, const StageDesign* designs, int numStages, int maxBlock)
{
    channels = std::max (numChannels, 1);
    stages.clear();
    stages.resize ((size_t) std::max (numStages, 0));
    latency = 0.0f;
    int inputCapacity = std::max (maxBlock, 1);
    size_t order = 1;

    for (size_t s = 0; s < stages.size(); ++s)
    {
        auto& stage = stages[s];
        const auto& d = designs[s];
        const auto up = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (d.transitionUp, d.stopbandUpDb);
        const auto down = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (d.transitionDown, d.stopbandDownDb);
        stage.firUp.assign (up->getRawCoefficients(), up->getRawCoefficients() + up->getFilterOrder() + 1);
        stage.firDown.assign (down->getRawCoefficients(), down->getRawCoefficients() + down->getFilterOrder() + 1);

        // The history layout follows JUCE's state, which holds inputs at even places only: the
        // designs have an odd number of taps and N / 2 odd.
        jassert (stage.firUp.size() % 4 == 3 && stage.firDown.size() % 4 == 3);
        stage.halfUp = (int) stage.firUp.size() / 2;
        stage.halfDown = (int) stage.firDown.size() / 2;

        stage.output.setSize (channels, 2 * inputCapacity);
        stage.upHistory.assign ((size_t) channels, std::vector<float> ((size_t) (stage.halfUp + inputCapacity)));
        stage.evenHistory.assign ((size_t) channels, std::vector<float> ((size_t) (stage.halfDown + inputCapacity)));
        stage.oddHistory.assign ((size_t) channels, std::vector<float> ((size_t) (stage.halfDown / 2 + 1 + inputCapacity)));

        order *= 2;
        stage.latency = static_cast<float> (up->getFilterOrder() + down->getFilterOrder()) * 0.5f;
        latency += stage.latency / static_cast<float> (order);
        inputCapacity *= 2;
    }

    reset();
}

void HalfBandOversampler::reset() noexcept
{
    for (auto& stage : stages)
    {
        stage.output.clear();

        for (auto* histories : { &stage.upHistory, &stage.evenHistory, &stage.oddHistory })
            for (auto& h : *histories)
                std::fill (h.begin(), h.end(), 0.0f);
    }
}

void HalfBandOversampler::Stage::upsample (int channel, const float* in, int numIn) noexcept
{
    auto& h = upHistory[(size_t) channel];
    const int half = halfUp;
    float* x = h.data() + half;

    for (int i = 0; i < numIn; ++i)
        x[i] = 2 * in[i];

    // Even outputs into the odd places first, then spread: out[2 i] = even i, out[2 i + 1] the
    // centre tap of sample i - (half - 1) / 2.
    float* out = output.getWritePointer (channel);
    float* even = out + numIn;
    convolveHalfBand (h.data(), firUp.data(), half, even, numIn);
    const float centre = firUp[(size_t) half];
    const float* delayed = x - (half - 1) / 2;

    for (int i = 0; i < numIn; ++i)
    {
        const float e = even[i];
        out[2 * i] = e;
        out[2 * i + 1] = delayed[i] * centre;
    }

    keepTail (h, half, numIn);
}

void HalfBandOversampler::Stage::downsample (int channel, const float* in, float* out, int numOut) noexcept
{
    auto& evenH = evenHistory[(size_t) channel];
    auto& oddH = oddHistory[(size_t) channel];
    const int half = halfDown;
    const int oddDelay = half / 2 + 1;

    for (int i = 0; i < numOut; ++i)
    {
        evenH[(size_t) (half + i)] = in[2 * i];
        oddH[(size_t) (oddDelay + i)] = in[2 * i + 1];
    }

    convolveHalfBand (evenH.data(), firDown.data(), half, out, numOut);
    const float centre = firDown[(size_t) half];

    for (int i = 0; i < numOut; ++i)
        out[i] += oddH[(size_t) i] * centre;

    keepTail (evenH, half, numOut);
    keepTail (oddH, oddDelay, numOut);
}

juce::dsp::AudioBlock<float> HalfBandOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    const int inputChannels = (int) std::min (input.getNumChannels(), (size_t) channels);
    int n = (int) input.getNumSamples();

    for (size_t s = 0; s < stages.size(); ++s)
    {
        // As in JUCE, the later stages run every channel of the stage before.
        for (int ch = 0; ch < (s == 0 ? inputChannels : channels); ++ch)
        {
            // The upsampling of a stage writes its even outputs where the odd ones go, so in place
            // is not allowed: each stage reads the one before.
            const float* in = s == 0 ? input.getChannelPointer ((size_t) ch) : stages[s - 1].output.getReadPointer (ch);
            stages[s].upsample (ch, in, n);
        }

        n *= 2;
    }

    if (stages.empty())
        return {};

    return juce::dsp::AudioBlock<float> (stages.back().output).getSubBlock (0, (size_t) n);
}

void HalfBandOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
{
    if (stages.empty())
        return;

    const int numChannels = (int) std::min (output.getNumChannels(), (size_t) channels);
    const int n = (int) output.getNumSamples();

    for (int s = (int) stages.size() - 1; s >= 0; --s)
    {
        const int numOut = n << s;

        for (int ch = 0; ch < (s > 0 ? channels : numChannels); ++ch)
        {
            float* out = s > 0 ? stages[(size_t) s - 1].output.getWritePointer (ch) : output.getChannelPointer ((size_t) ch);
            stages[(size_t) s].downsample (ch, stages[(size_t) s].output.getReadPointer (ch), out, numOut);
        }
    }
}
} // namespace ravek::dsp
