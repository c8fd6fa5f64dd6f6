#include <gtest/gtest.h>

#include "support/ChildApp.h"
#include "support/XDriver.h"

TEST (AppSmoke, StartsWithItsWindowAndQuitsCleanly)
{
    sarex::test::ChildApp app;
    ASSERT_TRUE (app.start()) << app.error;
    EXPECT_TRUE (app.waitForWindow ("Sarex EQ", 60000)) << app.output();
    EXPECT_TRUE (app.quit (10000)) << app.output();
    EXPECT_EQ (app.exitCode, 0);
}

TEST (AppSmoke, ShowsItsOwnEditorWithTheResponseGraph)
{
    sarex::test::ChildApp app;
    ASSERT_TRUE (app.start()) << app.error;
    ASSERT_TRUE (app.waitForWindow ("Sarex EQ", 60000)) << app.output();

    const auto window = sarex::test::x::waitForEditorSizedWindow (sarex::test::x::findWindow ("Sarex EQ"));
    EXPECT_GE (window.getWidth(), 1200); // the editor's design size, not a parameter list
    EXPECT_GE (window.getHeight(), 720);

    // The graph's accent total line across the whole width: a generic parameter list has none.
    auto isAccent = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 120 && c.getBlue() < 100; };
    EXPECT_TRUE (sarex::test::x::waitForRowOfMatches (window, isAccent, 500, 30000).has_value());
    EXPECT_TRUE (app.quit (10000)) << app.output();
}
