#pragma once

// An active band's settings in one call; shared by the engine tests and the benchmark.

#include "dsp/BandSettings.h"

namespace sarex::test
{
inline ravek::dsp::BandSettings makeBand (int type, float freq, float gain, float q, int channel = 0, int slope = 0)
{
    ravek::dsp::BandSettings s;
    s.active = true;
    s.type = type;
    s.freq = freq;
    s.gain = gain;
    s.q = q;
    s.channel = channel;
    s.slope = slope;
    return s;
}
} // namespace sarex::test
