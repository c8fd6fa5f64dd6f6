#pragma once

#include <cstdint>
#include <vector>

namespace ravek::dsp
{
/** The magnitude response of one band over a list of frequencies, computed from exactly the
    section designs the audio path runs (single precision at or below 50000 Hz, double above).
    Recomputes only when an input changes. Owned and used by one thread (the editor's). */
class BandResponseCache
{
public:
    /** Lowest value stored, dB; a response that reaches zero reads this. */
    static constexpr float floorDb = -120.0f;

    /** The band's response in dB, one value per frequency; the owner sizes it to the frequency list. */
    std::vector<float> magnitudesDb;
    /** Inputs of the values held. */
    int32_t lastType = 0;
    double lastFreq = 1000.0;
    double lastSampleRate = 44100.0;
    float lastGain = 0.0f;
    float lastQ = 0.707f;
    int32_t lastSlope = 0;
    /** The values match the remembered inputs; false until the first update that computes. */
    bool valid = false;

    /** Recomputes magnitudesDb for the band's effective values (gain with any dynamic gain added,
        Q after proportional Q) and returns true; returns false and leaves everything as it was when
        the sizes of frequencies and magnitudesDb differ or when valid and all six inputs equal the
        remembered ones exactly. Frequencies are clamped to 0..sampleRate / 2 (NaN counts as 0). */
    bool update (const std::vector<double>& frequencies, int type, double freq, float gainDb, float q,
                 int slopeIndex, double sampleRate);
};
} // namespace ravek::dsp
