#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace ravek::dsp
{
/** A stereo sample FIFO with one producer (the audio thread) and one consumer (the spectrum
    analyser on the message thread). Neither side blocks or allocates; when the consumer falls
    behind, the frames that do not fit are dropped and the unread older ones stay. */
class AnalyzerFifo
{
public:
    /** Frames of storage; at most capacity - 1 are ever buffered. */
    static constexpr int capacity = 32768;

    AnalyzerFifo() noexcept;

    /** Producer: appends up to numFrames frames of channel 0 and channel min (numChannels - 1, 1)
        of buffer (a mono buffer feeds both channels). Frames beyond the free space are dropped. */
    void push (int numFrames, int numChannels, const juce::AudioBuffer<float>& buffer) noexcept;

    /** Consumer: moves up to maxFrames of the oldest buffered frames into the two destinations
        and returns how many were moved. */
    int read (float* destLeft, float* destRight, int maxFrames) noexcept;

    /** The number of frames the consumer could read now. */
    int getNumReady() const noexcept { return fifo.getNumReady(); }

    /** Positions: the read position is the valid start, the write position the valid end. Only the
        producer moves the write position, only the consumer the read position. */
    juce::AbstractFifo fifo { capacity };
    float left[capacity] {};
    float right[capacity] {};

private:
    JUCE_DECLARE_NON_COPYABLE (AnalyzerFifo)
};
} // namespace ravek::dsp
