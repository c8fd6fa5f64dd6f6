#pragma once

#include <algorithm>
#include <cstdint>

namespace ravek::dsp
{
/** (3 - 2u) u² of u clamped to 0..1: the S-curve every band and mono-maker fade is shaped with. */
inline float smoothstep (float u) noexcept
{
    u = std::clamp (u, 0.0f, 1.0f);
    return (3.0f - 2.0f * u) * u * u;
}

/** What one band is actually doing: its gliding values and its fade. Owned by the audio thread. */
struct BandState
{
    bool active = false;
    bool on = true;
    int32_t type = 0;
    int32_t channel = 0;    ///< placement 0..4
    int32_t slope = 0;
    float freq = 1000.0f;   ///< smoothed, Hz
    float gain = 0.0f;      ///< smoothed, dB; 0 while the band is off
    float q = 0.707f;       ///< smoothed
    float dynGainDb = 0.0f; ///< the band's current dynamic gain, dB
    float fade = 0.0f;      ///< linear fade position 0..1
    float fadeFrom = 0.0f;  ///< wet share at the start of the current sub-block (smoothstep of the fade)
    float fadeTo = 0.0f;    ///< wet share at the end of the current sub-block

    /** Moves the fade position by numSamples × step up or down (clamped to 0..1) and sets the
        sub-block's wet shares from the old and new positions. */
    void advanceFade (bool up, int numSamples, float step) noexcept
    {
        if (up && fade == 1.0f)
        {
            fadeFrom = fadeTo = 1.0f; // smoothstep (1) = 1: a sounding band stays fully in
            return;
        }

        const auto previous = fade;
        const auto delta = (float) numSamples * step;
        fade = std::clamp (up ? fade + delta : fade - delta, 0.0f, 1.0f);
        fadeFrom = smoothstep (previous);
        fadeTo = smoothstep (fade);
    }
};
} // namespace ravek::dsp
