#pragma once

#include <atomic>

namespace ravek
{
/** Number of bands the processor exposes. */
inline constexpr int numBands = 24;

/** One band's raw parameter values, in band-key order; a null pointer is a missing parameter.
    Booleans read 0 or 1, choices read their item index. The values are written by the parameter
    tree and read lock-free by the audio thread and the UI. */
struct BandParams
{
    std::atomic<float>* active = nullptr;
    std::atomic<float>* on = nullptr;
    std::atomic<float>* gain = nullptr;
    std::atomic<float>* freq = nullptr;
    std::atomic<float>* q = nullptr;
    std::atomic<float>* type = nullptr;
    std::atomic<float>* slope = nullptr;
    std::atomic<float>* channel = nullptr;
    std::atomic<float>* dyn = nullptr;
    std::atomic<float>* dynThresh = nullptr;
    std::atomic<float>* dynRange = nullptr;
    std::atomic<float>* dynAttack = nullptr;
    std::atomic<float>* dynRelease = nullptr;
    std::atomic<float>* dynSource = nullptr;

    // Queries over a table of numBands records; the band index is clamped to 0..23.
    static bool isActive (const BandParams* table, int band) noexcept;
    static bool isOn (const BandParams* table, int band) noexcept;
    static bool isDynamic (const BandParams* table, int band) noexcept;
    static int getTypeIndex (const BandParams* table, int band) noexcept;
    static int getSlopeIndex (const BandParams* table, int band) noexcept;
    /** 0 Stereo, 1 Left, 2 Right, 3 Mid, 4 Side. */
    static int getPlacementIndex (const BandParams* table, int band) noexcept;
    static int countActive (const BandParams* table, int n) noexcept;
    static int findFreeBand (const BandParams* table) noexcept;
};

/** The processor's global parameter values, in host order. */
struct GlobalParams
{
    std::atomic<float>* output = nullptr;
    std::atomic<float>* bypass = nullptr;
    std::atomic<float>* analyzerPrePost = nullptr;
    std::atomic<float>* quality = nullptr;
    std::atomic<float>* propQ = nullptr;
    std::atomic<float>* autoGain = nullptr;
    std::atomic<float>* monoOn = nullptr;
    std::atomic<float>* monoFreq = nullptr;
};
} // namespace ravek
