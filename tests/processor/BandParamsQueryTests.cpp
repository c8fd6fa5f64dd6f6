/*
 * Checks the static queries of BandParams on tables the tests build themselves, with no processor
 * involved. The table entries hold pointers to atomic floats, so a test can store a new raw value
 * and query again without rebuilding anything. A null pointer stands for a missing parameter,
 * which must read as an unset switch, index 0 or a free band.
 */
#include "processor/BandParams.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>

using ravek::BandParams;

namespace
{
/** A table of 24 bands whose parameters all exist, all at 0 (inactive, off, Bell, 12 dB/oct). */
struct ParamTable
{
    struct Values
    {
        std::atomic<float> active { 0.0f }, on { 0.0f }, dyn { 0.0f }, type { 0.0f }, slope { 0.0f };
    };

    // The entries point into this object's own values, so it has to stay where it was built; the
    // atomics already rule out copying it. The channel pointer is not linked here.
    ParamTable()
    {
        for (int b = 0; b < ravek::numBands; ++b)
        {
            table[(size_t) b].active = &values[(size_t) b].active;
            table[(size_t) b].on = &values[(size_t) b].on;
            table[(size_t) b].dyn = &values[(size_t) b].dyn;
            table[(size_t) b].type = &values[(size_t) b].type;
            table[(size_t) b].slope = &values[(size_t) b].slope;
        }
    }

    // Both ends are included. Only the values are written, so a removed band stays missing.
    void setActive (int first, int last, float v)
    {
        for (int b = first; b <= last; ++b)
            values[(size_t) b].active = v;
    }

    // Drops the pointers but keeps the values, so a band can be linked again later.
    void removeBand (int b) { table[(size_t) b] = BandParams(); }

    std::array<Values, ravek::numBands> values;
    std::array<BandParams, ravek::numBands> table;
};
} // namespace

TEST (BandParamsQuery, SwitchesReadAboveHalfAsSetAndMissingAsUnset)
{
    ParamTable t;
    t.values[3].active = 1.0f;
    t.values[3].on = 0.6f;
    // Exactly 0.5 must still read as unset.
    t.values[3].dyn = 0.5f;
    t.values[23].active = 1.0f;
    t.removeBand (7);

    EXPECT_TRUE (BandParams::isActive (t.table.data(), 3));
    EXPECT_TRUE (BandParams::isOn (t.table.data(), 3));
    EXPECT_FALSE (BandParams::isDynamic (t.table.data(), 3));
    EXPECT_FALSE (BandParams::isActive (t.table.data(), 4));
    EXPECT_FALSE (BandParams::isActive (t.table.data(), 7));
    EXPECT_FALSE (BandParams::isOn (t.table.data(), 7));

    // Band indices are clamped to 0..23.
    EXPECT_TRUE (BandParams::isActive (t.table.data(), 99));
    // Index 99 landed on band 23, set above; -5 must land on band 0.
    t.values[0].active = 1.0f;
    EXPECT_TRUE (BandParams::isActive (t.table.data(), -5));
}

TEST (BandParamsQuery, ChoiceIndicesAreTruncatedAndClamped)
{
    struct Case
    {
        float value;
        int type, slope;
    };

    // Fractions are cut, not rounded: 2.9 gives 2. The value 7 stops at 5 for the type but at 4
    // for the slope, and NaN must give 0.
    const Case cases[] = { { 0.0f, 0, 0 },  { 2.9f, 2, 2 }, { 3.0f, 3, 3 }, { 4.99f, 4, 4 },
                           { 7.0f, 5, 4 },  { -1.0f, 0, 0 }, { -0.5f, 0, 0 }, { 1.0e9f, 5, 4 },
                           { std::nanf (""), 0, 0 } };

    ParamTable t;

    for (const auto& c : cases)
    {
        t.values[2].type = c.value;
        t.values[2].slope = c.value;
        EXPECT_EQ (BandParams::getTypeIndex (t.table.data(), 2), c.type) << c.value;
        EXPECT_EQ (BandParams::getSlopeIndex (t.table.data(), 2), c.slope) << c.value;
    }

    t.removeBand (2);
    EXPECT_EQ (BandParams::getTypeIndex (t.table.data(), 2), 0);
    EXPECT_EQ (BandParams::getSlopeIndex (t.table.data(), 2), 0);
}

TEST (BandParamsQuery, CountActiveCountsTheFirstNBands)
{
    ParamTable t;
    t.setActive (0, 4, 1.0f);
    t.values[10].active = 1.0f;
    t.values[23].active = 1.0f;
    t.removeBand (2);

    struct Case
    {
        int n, expected;
    };

    // Bands 0, 1, 3, 4, 10 and 23 count, as band 2 is missing. So n = 5 gives 4, n = 11 just takes
    // in band 10, and 100 acts like 24.
    const Case cases[] = { { 0, 0 }, { -3, 0 }, { 1, 1 }, { 5, 4 }, { 11, 5 }, { 24, 6 }, { 100, 6 } };

    for (const auto& c : cases)
        EXPECT_EQ (BandParams::countActive (t.table.data(), c.n), c.expected) << c.n;
}

TEST (BandParamsQuery, FindFreeBandReturnsTheFirstInactiveOrMissingBand)
{
    ParamTable t;
    EXPECT_EQ (BandParams::findFreeBand (t.table.data()), 0);

    t.setActive (0, 4, 1.0f);
    t.removeBand (5);
    t.setActive (6, 23, 1.0f);
    EXPECT_EQ (BandParams::findFreeBand (t.table.data()), 5);

    // Band 5 exists again, but at 0.5 it is inactive and so still free.
    t.table[5].active = &t.values[5].active;
    t.values[5].active = 0.5f;
    EXPECT_EQ (BandParams::findFreeBand (t.table.data()), 5);

    t.values[5].active = 1.0f;
    EXPECT_EQ (BandParams::findFreeBand (t.table.data()), -1);
}

TEST (BandParamsQuery, PlacementIndexIsTruncatedIntoStereoToSide)
{
    std::array<std::atomic<float>, ravek::numBands> channel {};
    std::array<BandParams, ravek::numBands> table {};
    for (int b = 0; b < ravek::numBands; ++b)
        table[(size_t) b].channel = &channel[(size_t) b];

    struct Case { float value; int index; };
    const Case cases[] = { { 0.0f, 0 }, { 3.9f, 3 }, { 4.0f, 4 }, { 9.0f, 4 }, { -2.0f, 0 }, { std::nanf (""), 0 } };
    for (const auto& c : cases)
    {
        channel[2] = c.value;
        EXPECT_EQ (BandParams::getPlacementIndex (table.data(), 2), c.index) << c.value;
    }

    table[2].channel = nullptr;
    EXPECT_EQ (BandParams::getPlacementIndex (table.data(), 2), 0);
}
