#include <gtest/gtest.h>

#include "support/ChildApp.h"

TEST (AppSmoke, StartsWithItsWindowAndQuitsCleanly)
{
    sarex::test::ChildApp app;
    ASSERT_TRUE (app.start()) << app.error;
    EXPECT_TRUE (app.waitForWindow ("Sarex EQ", 20000)) << app.output();
    EXPECT_TRUE (app.quit (10000)) << app.output();
    EXPECT_EQ (app.exitCode, 0);
}
