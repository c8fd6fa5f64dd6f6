// The update check in the running application: a name lookup that never ends must not keep the
// process alive after its window closed (libcurl's cancel waits for a pending lookup).
#include "kit/SharedSettingsFile.h"
#include "support/AppSession.h"
#include "support/ScopedVariable.h"
#include "support/SlowLookup.h"

#include <gtest/gtest.h>

using namespace sarex::test;

TEST (AppUpdateCheck, ClosingTheWindowEndsTheProcessWhileANameLookupHangs)
{
    // The child inherits these: the check must run, and reach curl's resolver without a proxy.
    const ScopedVariable noSwitch ("KESTRIN_NO_UPDATE_CHECK", nullptr);
    const ScopedVariable noProxies[] { { "http_proxy", nullptr }, { "HTTP_PROXY", nullptr }, { "https_proxy", nullptr },
                                       { "HTTPS_PROXY", nullptr }, { "all_proxy", nullptr }, { "ALL_PROXY", nullptr } };

    AppSession session;
    const SlowLookup lookup ("updates.slow.invalid", 120000);
    session.app.environment.addArray (lookup.environmentFor (SAREX_SLOW_LOOKUP_PATH));

    // The shared settings file in the child's HOME names the update host.
    const auto options = varlo4::ui::detail::SharedSettingsFile::makeOptions();
    const auto settingsPath = options.getDefaultFile().getRelativePathFrom (juce::File ("~"));
    juce::PropertiesFile settings (session.app.home.getChildFile (settingsPath), options);
    settings.setValue ("updates.host", lookup.host);
    ASSERT_TRUE (settings.save());

    ASSERT_TRUE (session.start()) << session.failure;
    ASSERT_TRUE (lookup.waitUntilStarted (60000)) << "the application did not look the update host up";

    const auto pressedAt = juce::Time::getMillisecondCounterHiRes();
    const auto exited = session.close (30000);
    const auto exitMs = juce::Time::getMillisecondCounterHiRes() - pressedAt;

    EXPECT_TRUE (exited) << session.failure;
    EXPECT_TRUE (lookup.isHeld()) << "the lookup ended first, so it was not what the process waited for";
    EXPECT_EQ (session.app.exitCode, 0) << session.app.output();
    std::cout << "exited " << exitMs << " ms after the close button, the lookup still held" << std::endl;
}
