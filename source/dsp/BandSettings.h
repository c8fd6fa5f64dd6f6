#pragma once

#include <cstdint>

namespace ravek::dsp
{
/** Number of bands the engine runs. */
inline constexpr int maxBands = 24;

/** What one band should do; the audio path fills one per band from the parameters at every chunk. */
struct BandSettings
{
    bool active = false;       ///< the band exists
    bool on = true;            ///< switched on; a switched-off Bell or shelf stays in at 0 dB
    int32_t type = 0;          ///< 0 Bell, 1 Low Shelf, 2 High Shelf, 3 Notch, 4 High Pass, 5 Low Pass
    float freq = 1000.0f;      ///< Hz
    float gain = 0.0f;         ///< dB
    float q = 0.707f;
    int32_t slope = 0;         ///< 0..4 for 12, 24, 48, 72, 96 dB/oct (pass types)
    int32_t channel = 0;       ///< placement: 0 Stereo, 1 Left, 2 Right, 3 Mid, 4 Side
    bool dyn = false;          ///< dynamic section on
    float dynThresh = -24.0f;  ///< dB
    float dynRange = 0.0f;     ///< dB; the sign gives the direction
    float dynAttack = 10.0f;   ///< ms
    float dynRelease = 120.0f; ///< ms
    bool dynSource = false;    ///< true: detect on the side-chain ("External"), false: on the main signal

    /** True when the band is in the signal: active, and on or a Bell or shelf (which stays in at 0 dB when off). */
    bool isAudible() const noexcept { return active && (on || type <= 2); }
};

/** The engine's global inputs, written by the audio path at every chunk. */
struct EngineSettings
{
    bool propQ = false;           ///< proportional Q: Bells and shelves narrow as their gain grows
    bool autoGain = false;        ///< estimate a compensating output gain
    bool monoOn = false;          ///< mono maker on
    float monoFreq = 120.0f;      ///< mono maker cutoff, Hz
    bool legacyDynTiming = false; ///< the loaded state asks for the older dynamic-gain timing
};
} // namespace ravek::dsp
