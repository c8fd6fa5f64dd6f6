// The audio path: preparation, chunking, one chunk's fixed order of work, and the latency report.
#include "processor/RavekAudioProcessor.h"

#include "dsp/BandSection.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
/** Every chunk buffer holds at least this many samples, whatever the host's block size. */
constexpr int minChunkCapacity = 65536;

/** Spare samples in the dry delay ring beyond the largest latency and a chunk. */
constexpr int dryDelayMargin = 8;

constexpr double outputRampSeconds = 0.02;
constexpr double bypassRampSeconds = 0.012;
constexpr double autoGainRampSeconds = 0.05;

/** At or below this bypass mix the chunk is the dry signal alone and the engine does not run. */
constexpr float fullyBypassedMix = 0.0001f;

/** Gains at or below this many dB are silence; meters bottom out here too. */
constexpr float silenceDb = -100.0f;

constexpr float soloMixStepPerChunk = 0.03f;
constexpr float soloGlidePerChunk = 0.15f;
constexpr float soloMinFreq = 20.0f;
constexpr double soloMaxFreqShare = 0.45;
constexpr float soloMinQ = 0.5f;
constexpr float soloMaxQ = 12.0f;
constexpr float soloMinBandPassQ = 1.0f;
constexpr double soloMinRate = 8000.0;

/** Q of the listen filter's pass sections: 1/Q = 1.4144271. */
constexpr float listenPassQ = 0.707f;

/** Filters above this rate run in double precision. */
constexpr double doublePrecisionAboveRate = 50000.0;

/** Half-band equiripple stages, outermost first: transition width and stop-band level of the up- and
    the down-sampling filter. */
constexpr ravek::dsp::HalfBandOversampler::StageDesign oversamplingStages[] = { { 0.05f, -90.0f, 0.06f, -75.0f },
                                                                                 { 0.10f, -80.0f, 0.12f, -65.0f } };

int factorForQuality (int quality) noexcept
{
    return quality == 1 ? 2 : (quality == 2 ? 4 : 1);
}

/** A choice or integer parameter value truncated toward zero; a value that is not finite reads as 0. */
int32_t truncateValue (float value) noexcept
{
    return std::isfinite (value) ? (int32_t) std::clamp (value, -1.0e6f, 1.0e6f) : 0;
}

/** A continuous band value, or fallback when it is NaN (a host can send one; a NaN frequency, gain or
    Q would stick in the engine's glides and silence the band). */
float numberOr (float value, float fallback) noexcept
{
    return std::isnan (value) ? fallback : value;
}

float gainFromDb (float db) noexcept
{
    // Written so that a NaN reads as silence.
    return db > silenceDb ? std::pow (10.0f, db / 20.0f) : 0.0f;
}

float levelToDb (float level) noexcept
{
    return level > 0.0f ? std::max (20.0f * std::log10 (level), silenceDb) : silenceDb;
}

std::unique_ptr<ravek::dsp::HalfBandOversampler> makeOversampler (int numChannels, int numStages, int capacity)
{
    auto oversampler = std::make_unique<ravek::dsp::HalfBandOversampler>();
    oversampler->prepare (numChannels, oversamplingStages, numStages, capacity);
    return oversampler;
}

int roundedLatency (const ravek::dsp::HalfBandOversampler* oversampler) noexcept
{
    return oversampler != nullptr ? juce::roundToInt (oversampler->getLatencyInSamples()) : 0;
}

/** The listen filter's one biquad for a band type: low-pass for Low Shelf and Low Pass, high-pass
    for High Shelf and High Pass, band-pass (Q at least 1) for Bell, Notch and anything else. */
template <typename T>
void designListenSection (ravek::dsp::BandFilterState<T>& section, int type, double rate, float freq, float q) noexcept
{
    using namespace ravek::dsp;

    // The glided frequency can lag behind a lower sample rate; the design never goes past 0.45 x rate.
    const double f = std::clamp ((double) freq, (double) soloMinFreq, soloMaxFreqShare * rate);

    RawSection<T> raw;
    if (type == BandType::lowShelf || type == BandType::lowPass)
        raw = makeLowPassSection<T> (passSectionK<T> (f, rate), T (listenPassQ));
    else if (type == BandType::highShelf || type == BandType::highPass)
        raw = makeHighPassSection<T> (passSectionK<T> (f, rate), T (listenPassQ));
    else
        raw = juce::dsp::IIR::ArrayCoefficients<T>::makeBandPass (rate, (T) f, (T) std::max (q, soloMinBandPassQ));

    section.setCoefficients (raw);
}

/** Runs the listen filter (the same biquad twice in series per channel) mixed in by mix. */
template <typename T>
void runListenFilter (ravek::dsp::BandFilterState<T> (&sections)[2][2], int type, double rate, float freq, float q,
                      float mix, juce::AudioBuffer<float>& main, int numChannels, int numSamples) noexcept
{
    designListenSection (sections[0][0], type, rate, freq, q);
    sections[0][1].copyCoefficientsFrom (sections[0][0]);
    sections[1][0].copyCoefficientsFrom (sections[0][0]);
    sections[1][1].copyCoefficientsFrom (sections[0][0]);

    const T wet = T (mix);

    for (int c = 0; c < numChannels; ++c)
    {
        auto& first = sections[c][0];
        auto& second = sections[c][1];
        float* data = main.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
        {
            const T x = T (data[i]);
            const T y = second.process (first.process (x));
            data[i] = float (x + (y - x) * wet);
        }
    }

    for (auto& channel : sections)
        for (auto& section : channel)
            section.flushDenormals();
}

/** Copies numSamples from a ring buffer channel starting at start (already wrapped) in at most two runs. */
void readRing (const float* ring, int ringLength, int start, float* dest, int numSamples) noexcept
{
    const int first = std::min (numSamples, ringLength - start);
    std::memcpy (dest, ring + start, sizeof (float) * (size_t) first);
    std::memcpy (dest + first, ring, sizeof (float) * (size_t) (numSamples - first));
}

void writeRing (float* ring, int ringLength, int start, const float* source, int numSamples) noexcept
{
    const int first = std::min (numSamples, ringLength - start);
    std::memcpy (ring + start, source, sizeof (float) * (size_t) first);
    std::memcpy (ring, source + first, sizeof (float) * (size_t) (numSamples - first));
}
} // namespace

//==============================================================================
void RavekAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    hostSampleRate = sampleRate;
    maxBlockSize = std::max (samplesPerBlock, 16);
    engineChannels = std::clamp (getTotalNumOutputChannels(), 1, 2);

    const double rampRate = sampleRate > 0.0 ? sampleRate : 44100.0;
    outputGainRamp.reset (rampRate, outputRampSeconds);
    bypassRamp.reset (rampRate, bypassRampSeconds);
    bypassRamp.setCurrentAndTargetValue (1.0f);
    autoGainRamp.reset (rampRate, autoGainRampSeconds);
    autoGainRamp.setCurrentAndTargetValue (1.0f);

    const int capacity = std::max (maxBlockSize, minChunkCapacity);

    // The pointers name objects that are about to be replaced.
    activeMainOversampler = nullptr;
    activeSideOversampler = nullptr;
    mainOversampler2x = makeOversampler (engineChannels, 1, capacity);
    mainOversampler4x = makeOversampler (engineChannels, 2, capacity);
    sideOversampler2x = makeOversampler (2, 1, capacity);
    sideOversampler4x = makeOversampler (2, 2, capacity);

    // setSize leaves the content alone when the size is unchanged, so clear explicitly.
    sideChainScratch.setSize (2, capacity, false, true, false);
    sideChainScratch.clear();
    dryBuffer.setSize (2, capacity, false, true, false);
    dryBuffer.clear();
    for (auto& scratch : chunkScratch)
        scratch.assign ((size_t) capacity, 0.0f);

    const int largestLatency = std::max (roundedLatency (mainOversampler2x.get()), roundedLatency (mainOversampler4x.get()));
    dryDelay.setSize (2, largestLatency + capacity + dryDelayMargin, false, true, false);
    dryDelay.clear();
    dryDelayWriteIndex = 0;

    for (auto& channel : soloFilterFloat)
        for (auto& section : channel)
            section.setIdentity();
    for (auto& channel : soloFilterDouble)
        for (auto& section : channel)
            section.setIdentity();
    soloType = -1;
    soloMix = 0.0f;

    oversamplingFactor = -1;
    setOversamplingFactor (factorForQuality (qualityIndex.load (std::memory_order_relaxed)));
    setLatencySamples (dryLatency);

    engine.reset();
    wasFullyBypassed = false;
}

void RavekAudioProcessor::setOversamplingFactor (int factor) noexcept
{
    const int f = std::clamp (factor, 1, 4);
    if (f == oversamplingFactor)
        return;

    oversamplingFactor = f;
    activeMainOversampler = f == 4 ? mainOversampler4x.get() : (f == 2 ? mainOversampler2x.get() : nullptr);
    activeSideOversampler = f == 4 ? sideOversampler4x.get() : (f == 2 ? sideOversampler2x.get() : nullptr);

    if (activeMainOversampler != nullptr)
        activeMainOversampler->reset();
    if (activeSideOversampler != nullptr)
        activeSideOversampler->reset();

    sideChainActive = false;
    dryLatency = getLatencyForFactor (f);
    oversampledRate = f * (hostSampleRate > 0.0 ? hostSampleRate : 44100.0);

    processingSampleRate.store (oversampledRate, std::memory_order_relaxed);

    engine.prepare (oversampledRate, engineChannels);
    engine.recomputeAllBands();
}

int RavekAudioProcessor::getLatencyForFactor (int factor) const noexcept
{
    if (factor <= 1)
        return 0;

    return roundedLatency (factor == 4 ? mainOversampler4x.get() : mainOversampler2x.get());
}

ravek::dsp::BandSettings RavekAudioProcessor::getBandSettings (int band) const noexcept
{
    const auto& p = bandParams[band];
    const ravek::dsp::BandSettings start; // the engine's start values stand in for NaN
    ravek::dsp::BandSettings s;
    s.active = p.active->load (std::memory_order_relaxed) > 0.5f;
    s.on = p.on->load (std::memory_order_relaxed) > 0.5f;
    s.type = truncateValue (p.type->load (std::memory_order_relaxed));
    s.freq = numberOr (p.freq->load (std::memory_order_relaxed), start.freq);
    s.gain = numberOr (p.gain->load (std::memory_order_relaxed), start.gain);
    s.q = numberOr (p.q->load (std::memory_order_relaxed), start.q);
    s.slope = truncateValue (p.slope->load (std::memory_order_relaxed));
    s.channel = truncateValue (p.channel->load (std::memory_order_relaxed));
    s.dyn = p.dyn->load (std::memory_order_relaxed) > 0.5f;
    s.dynThresh = numberOr (p.dynThresh->load (std::memory_order_relaxed), start.dynThresh);
    s.dynRange = numberOr (p.dynRange->load (std::memory_order_relaxed), start.dynRange);
    s.dynAttack = numberOr (p.dynAttack->load (std::memory_order_relaxed), start.dynAttack);
    s.dynRelease = numberOr (p.dynRelease->load (std::memory_order_relaxed), start.dynRelease);
    s.dynSource = p.dynSource->load (std::memory_order_relaxed) > 0.5f;
    return s;
}

//==============================================================================
void RavekAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    if (n <= 0)
        return;

    // Bus views, kept inside the channels the host actually passed.
    const auto busView = [&buffer, n, this] (bool isInput, int busIndex)
    {
        const int offset = getChannelIndexInProcessBlockBuffer (isInput, busIndex, 0);
        const int count = std::clamp (buffer.getNumChannels() - offset, 0, getChannelCountOfBus (isInput, busIndex));
        return juce::AudioBuffer<float> (buffer.getArrayOfWritePointers() + (count > 0 ? offset : 0), count, n);
    };

    auto main = busView (false, 0);
    auto side = getBusCount (true) > 1 ? busView (true, 1) : juce::AudioBuffer<float> (buffer.getArrayOfWritePointers(), 0, n);
    const juce::AudioBuffer<float>* sideChain = side.getNumChannels() > 0 ? &side : nullptr;

    const int capacity = (int) std::min (chunkScratch[0].size(), chunkScratch[1].size());

    // Not prepared: nothing is sized for processing, so the audio passes untouched.
    if (capacity < 1)
        return;

    if (capacity >= n)
    {
        processChunk (main, sideChain);
        return;
    }

    for (int offset = 0; offset < n; offset += capacity)
    {
        const int length = std::min (capacity, n - offset);
        juce::AudioBuffer<float> mainChunk (main.getArrayOfWritePointers(), main.getNumChannels(), offset, length);

        if (sideChain != nullptr)
        {
            juce::AudioBuffer<float> sideChunk (side.getArrayOfWritePointers(), side.getNumChannels(), offset, length);
            processChunk (mainChunk, &sideChunk);
        }
        else
        {
            processChunk (mainChunk, nullptr);
        }
    }
}

void RavekAudioProcessor::processChunk (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sideChain) noexcept
{
    const int n = main.getNumSamples();
    // Channels beyond the stereo pair the path is built for pass untouched.
    const int ch = std::min (main.getNumChannels(), 2);

    if (n <= 0 || ch <= 0 || n > dryBuffer.getNumSamples())
        return;

    // Quality: the oversampler switches only here, at a chunk boundary.
    const int factor = factorForQuality (qualityIndex.load (std::memory_order_relaxed));
    if (factor != oversamplingFactor)
        setOversamplingFactor (factor);

    const bool bypassed = globalParams.bypass->load (std::memory_order_relaxed) > 0.5f;

    inputFifo.push (n, ch, main);

    // Dry signal: the input delayed by exactly the latency of the processed path.
    const int ringLength = dryDelay.getNumSamples();
    for (int c = 0; c < ch; ++c)
        writeRing (dryDelay.getWritePointer (c), ringLength, dryDelayWriteIndex, main.getReadPointer (c), n);
    dryDelayWriteIndex = (dryDelayWriteIndex + n) % ringLength;

    if (dryLatency > 0)
    {
        const int start = ((dryDelayWriteIndex - dryLatency - n) % ringLength + ringLength) % ringLength;
        for (int c = 0; c < ch; ++c)
            readRing (dryDelay.getReadPointer (c), ringLength, start, dryBuffer.getWritePointer (c), n);
    }
    else
    {
        for (int c = 0; c < ch; ++c)
            dryBuffer.copyFrom (c, 0, main, c, 0, n);
    }

    const auto finishChunk = [this, &main, n, ch]
    {
        outputFifo.push (n, ch, main);

        float peak = 0.0f, rms = 0.0f;
        for (int c = 0; c < ch; ++c)
        {
            peak = std::max (peak, main.getMagnitude (c, 0, n));
            rms = std::max (rms, main.getRMSLevel (c, 0, n));
        }

        outputPeakDb.store (levelToDb (peak), std::memory_order_relaxed);
        outputRmsDb.store (levelToDb (rms), std::memory_order_relaxed);
    };

    // Bypass: fade to the dry signal; once there, the chunk is the dry signal alone.
    if (bypassed)
    {
        bypassRamp.setTargetValue (0.0f);

        if (bypassRamp.getCurrentValue() <= fullyBypassedMix)
        {
            bypassRamp.skip (n);
            outputGainRamp.skip (n);
            autoGainRamp.skip (n);
            soloMix = 0.0f;

            if (dryLatency > 0)
                for (int c = 0; c < ch; ++c)
                    main.copyFrom (c, 0, dryBuffer, c, 0, n);

            wasFullyBypassed = true;
            finishChunk();
            return;
        }
    }
    else
    {
        bypassRamp.setTargetValue (1.0f);
    }

    // Back from full bypass: nothing may ring on from the audio before it.
    if (wasFullyBypassed)
    {
        engine.reset();
        for (auto& channel : soloFilterFloat)
            for (auto& section : channel)
                section.reset();
        for (auto& channel : soloFilterDouble)
            for (auto& section : channel)
                section.reset();
        if (activeMainOversampler != nullptr)
            activeMainOversampler->reset();
        sideChainActive = false;
    }

    // Band snapshot.
    bool sideChainNeeded = false;
    for (int b = 0; b < ravek::numBands; ++b)
    {
        const auto s = getBandSettings (b);
        engine.settings[b] = s;
        sideChainNeeded = sideChainNeeded || (s.dynSource && s.dyn && s.active && s.on && s.type >= 0 && s.type <= 2);
    }

    // Side-chain: cleaned of non-finite samples; silence when there is no side-chain bus.
    if (sideChainNeeded && ! sideChainActive && activeSideOversampler != nullptr)
        activeSideOversampler->reset();

    int sideChannels = 1;
    if (sideChainNeeded)
    {
        sideChainScratch.clear (0, n);

        if (sideChain != nullptr && sideChain->getNumChannels() > 0)
        {
            sideChannels = std::min (sideChain->getNumChannels(), 2);
            const int available = std::min (n, sideChain->getNumSamples());

            for (int c = 0; c < 2; ++c)
            {
                const float* source = sideChain->getReadPointer (std::min (c, sideChain->getNumChannels() - 1));
                float* dest = sideChainScratch.getWritePointer (c);

                for (int i = 0; i < available; ++i)
                    dest[i] = std::isfinite (source[i]) ? source[i] : 0.0f;
            }
        }
    }
    sideChainActive = sideChainNeeded;

    const float monoFreq = globalParams.monoFreq->load (std::memory_order_relaxed);
    engine.engineSettings = { globalParams.propQ->load (std::memory_order_relaxed) > 0.5f,
                              globalParams.autoGain->load (std::memory_order_relaxed) > 0.5f,
                              globalParams.monoOn->load (std::memory_order_relaxed) > 0.5f,
                              monoFreq,
                              legacyDynTiming.load (std::memory_order_relaxed) };

    // Engine, at the oversampled rate when an oversampler is in use.
    if (activeMainOversampler != nullptr)
    {
        const int osChannels = std::min (ch, engineChannels);
        juce::dsp::AudioBlock<float> block (main.getArrayOfWritePointers(), (size_t) osChannels, (size_t) n);
        auto up = activeMainOversampler->processSamplesUp (block);

        float* upChannels[2] = { up.getChannelPointer (0), osChannels > 1 ? up.getChannelPointer (1) : nullptr };
        juce::AudioBuffer<float> upView (upChannels, osChannels, (int) up.getNumSamples());

        if (sideChainNeeded && activeSideOversampler != nullptr)
        {
            juce::dsp::AudioBlock<float> sideBlock (sideChainScratch.getArrayOfWritePointers(), 2, (size_t) n);
            auto sideUp = activeSideOversampler->processSamplesUp (sideBlock);

            float* sideUpChannels[2] = { sideUp.getChannelPointer (0), sideUp.getChannelPointer (1) };
            juce::AudioBuffer<float> sideUpView (sideUpChannels, sideChannels, (int) sideUp.getNumSamples());
            engine.process (upView, &sideUpView);
        }
        else
        {
            engine.process (upView, nullptr);
        }

        activeMainOversampler->processSamplesDown (block);
    }
    else if (sideChainNeeded)
    {
        juce::AudioBuffer<float> sideView (sideChainScratch.getArrayOfWritePointers(), sideChannels, n);
        engine.process (main, &sideView);
    }
    else
    {
        engine.process (main, nullptr);
    }

    // Band solo: the listen filter on the output at the host rate.
    const int32_t solo = soloBand.load (std::memory_order_relaxed);
    const bool listening = solo >= 0 && solo < ravek::numBands
                        && bandParams[solo].active->load (std::memory_order_relaxed) > 0.5f;
    soloMix = std::clamp (soloMix + (listening ? soloMixStepPerChunk : -soloMixStepPerChunk), 0.0f, 1.0f);

    if (listening || soloMix > 0.0f)
    {
        const double rate = std::max (hostSampleRate, soloMinRate);

        if (listening)
        {
            // A NaN target would stick in the glide for good (and silence every later solo), so
            // the glide holds where it is until the value is a number again.
            const auto& band = bandParams[solo];
            const float freq = band.freq->load (std::memory_order_relaxed);
            if (! std::isnan (freq))
            {
                const float targetFreq = freq < soloMinFreq ? soloMinFreq : std::min (freq, (float) (soloMaxFreqShare * rate));
                soloFreq += soloGlidePerChunk * (targetFreq - soloFreq);
            }

            const float q = band.q->load (std::memory_order_relaxed);
            if (! std::isnan (q))
                soloQ += soloGlidePerChunk * (std::clamp (q, soloMinQ, soloMaxQ) - soloQ);

            soloType = truncateValue (band.type->load (std::memory_order_relaxed));
        }

        if (rate > doublePrecisionAboveRate)
            runListenFilter (soloFilterDouble, soloType, rate, soloFreq, soloQ, soloMix, main, ch, n);
        else
            runListenFilter (soloFilterFloat, soloType, rate, soloFreq, soloQ, soloMix, main, ch, n);
    }

    // Output trim, auto gain and the bypass mix against the dry signal.
    outputGainRamp.setTargetValue (gainFromDb (globalParams.output->load (std::memory_order_relaxed)));
    autoGainRamp.setTargetValue (gainFromDb (engine.autoGainDb.load (std::memory_order_relaxed)));

    float* channels[2] = { main.getWritePointer (0), ch > 1 ? main.getWritePointer (1) : nullptr };
    const float* dry[2] = { dryBuffer.getReadPointer (0), dryBuffer.getReadPointer (1) };

    if (! outputGainRamp.isSmoothing() && ! autoGainRamp.isSmoothing() && ! bypassRamp.isSmoothing())
    {
        const float gain = outputGainRamp.getCurrentValue() * autoGainRamp.getCurrentValue();
        const float mix = bypassRamp.getCurrentValue();

        for (int c = 0; c < ch; ++c)
        {
            if (mix >= 1.0f)
                juce::FloatVectorOperations::multiply (channels[c], gain, n);
            else
                for (int i = 0; i < n; ++i)
                    channels[c][i] = dry[c][i] + (channels[c][i] * gain - dry[c][i]) * mix;
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float a = autoGainRamp.getNextValue();
            const float g = outputGainRamp.getNextValue();
            const float m = bypassRamp.getNextValue();

            for (int c = 0; c < ch; ++c)
                channels[c][i] = dry[c][i] + (channels[c][i] * g * a - dry[c][i]) * m;
        }
    }

    wasFullyBypassed = false;
    finishChunk();
}

//==============================================================================
void RavekAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID != "quality")
        return;

    const int32_t index = std::isfinite (newValue) ? (int32_t) std::clamp (newValue, 0.0f, 2.0f) : 0;
    qualityIndex.store (index, std::memory_order_relaxed);
    triggerAsyncUpdate();
}

void RavekAudioProcessor::handleAsyncUpdate()
{
    setLatencySamples (getLatencyForFactor (factorForQuality (qualityIndex.load (std::memory_order_relaxed))));

    // Sent whatever the latency was: a host that missed the first notice hears it again.
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withLatencyChanged (true));
}
