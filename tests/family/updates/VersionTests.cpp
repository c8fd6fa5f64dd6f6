/*
 * Tests the ordering that decides whether an offered version counts as an update. Versions are
 * compared part by part between the dots, and an empty version on either side gives false.
 */
#include "family/updates/Version.h"

#include <gtest/gtest.h>

using kestrin::updates::isNewerVersion;

TEST (UpdateVersion, LatestIsNewerOnlyWhenItsFirstDifferingPartIsGreater)
{
    struct Case
    {
        const char* latest;
        const char* running;
        bool newer;
    };

    // A missing part counts as zero, so 1.4 equals 1.4.0. Digits compare by value at any length:
    // 1.00010 beats 1.9 because 10 is greater than 9. Spaces are ignored, even inside.
    const Case cases[] = {
        { "1.10.0", "1.9.9", true },
        { "1.9.9", "1.10.0", false },
        { "1.4", "1.4.0", false },
        { "1.4.0", "1.4", false },
        { "2", "1.9.9", true },
        { "1.4.1", "1.4", true },
        { "1.4b", "1.4a", true },
        { "1.4a", "1.4b", false },
        { "1.4.", "1.4", false }, // the empty last part sorts below "0"
        { "1.4", "1.4.", true },
        { "", "1.4", false },
        { "   ", "1.4", false },
        { "1.4", "", false },
        { " 1.5 ", "1.4", true },
        { "1. 5", "1.4", true },
        { "3.0.0", "3.0.0", false },
        { "10.0", "9.99", true },
        { "1.00010", "1.9", true },
        { "99999999999999999999.0", "99999999999999999998.9", true }, // beyond 64 bits
        { "1.4.0.1", "1.4", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isNewerVersion (c.latest, c.running), c.newer) << c.latest << " against " << c.running;
}
