/*
 * Answers flag, index and counting queries on a band table by loading the atomics afresh, with no
 * lock or cache. Each query goes through recordOf, then isSet or indexOf, which turn a missing
 * table or parameter into false or 0. The scans load band by band, so they are no snapshot if
 * values change meanwhile.
 */
#include "processor/BandParams.h"

#include <algorithm>

namespace ravek
{
namespace
{
using Member = std::atomic<float>* BandParams::*;

const BandParams* recordOf (const BandParams* table, int band) noexcept
{
    return table == nullptr ? nullptr : table + std::clamp (band, 0, numBands - 1);
}

bool isSet (const BandParams* table, int band, Member member) noexcept
{
    const auto* record = recordOf (table, band);
    const auto* value = record != nullptr ? record->*member : nullptr;
    return value != nullptr && value->load (std::memory_order_relaxed) > 0.5f;
}

// Truncated toward zero into 0..maxIndex; a missing parameter or a NaN reads 0.
int indexOf (const BandParams* table, int band, Member member, int maxIndex) noexcept
{
    const auto* record = recordOf (table, band);
    const auto* value = record != nullptr ? record->*member : nullptr;

    if (value == nullptr)
        return 0;

    const float v = value->load (std::memory_order_relaxed);

    // The negated test also catches NaN, which fails every comparison.
    if (! (v >= 0.0f))
        return 0;

    // Comparing before the cast keeps huge floats out of an undefined conversion; with maxIndex 5,
    // 7.2 gives 5 and 3.9 gives 3.
    return v >= static_cast<float> (maxIndex) ? maxIndex : static_cast<int> (v);
}
} // namespace

bool BandParams::isActive (const BandParams* table, int band) noexcept { return isSet (table, band, &BandParams::active); }
bool BandParams::isOn (const BandParams* table, int band) noexcept { return isSet (table, band, &BandParams::on); }
bool BandParams::isDynamic (const BandParams* table, int band) noexcept { return isSet (table, band, &BandParams::dyn); }

int BandParams::getTypeIndex (const BandParams* table, int band) noexcept
{
    // The last argument is the highest index, not a count.
    return indexOf (table, band, &BandParams::type, 5);
}

int BandParams::getSlopeIndex (const BandParams* table, int band) noexcept
{
    return indexOf (table, band, &BandParams::slope, 4);
}

int BandParams::getPlacementIndex (const BandParams* table, int band) noexcept
{
    return indexOf (table, band, &BandParams::channel, 4);
}

int BandParams::countActive (const BandParams* table, int n) noexcept
{
    int count = 0;

    // Without the cap, clamping would count band 23 repeatedly for n above 24.
    for (int band = 0; band < std::min (n, numBands); ++band)
        if (isActive (table, band))
            ++count;

    return count;
}

int BandParams::findFreeBand (const BandParams* table) noexcept
{
    // A band whose active parameter is missing counts as free.
    for (int band = 0; band < numBands; ++band)
        if (! isActive (table, band))
            return band;

    return -1;
}
} // namespace ravek
