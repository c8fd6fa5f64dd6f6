/*
 * Runs the update checker against HTTP servers on the loopback address and checks what it asks,
 * accepts, stores and refuses. The fixture gives each test empty settings, hand-moved clocks and
 * an environment without proxies. A typical test seeds or clears the settings, configures a
 * checker, starts a check, waits for the worker to finish, and then compares the checker's answer,
 * its failure count, the settings on disk and the number of requests the server saw. Settings must
 * be in place before configure, which loads the stored answer. Later tests cover due times,
 * back-off, dismissal and endpoints.
 */
#include "family/updates/CheckerTestAccess.h"

#include "kit/SettingsFileProbe.h"
#include "kit/SharedSettingsFile.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScopedVariable.h"
#include "support/SlowLookup.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>

using kestrin::updates::Checker;
using kestrin::updates::SchemeRule;
using kestrin::updates::UpdateInfo;
using Access = kestrin::updates::detail::CheckerTestAccess;
using sarex::test::LoopbackHttpServer;
using sarex::test::ScopedVariable;
using sarex::test::SlowLookup;
using varlo4::ui::detail::SharedSettingsFile;

namespace
{
// An upper limit only: waits end as soon as their condition holds. It is well below the 600000 ms
// time-outs that some tests set, so those cannot be what ended a wait.
constexpr int generousWaitMs = 60000;
constexpr int64_t hourMs = 3600000;

/** Counts the change messages of a checker while it exists. */
struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter (Checker& c) : checker (c) { checker.addChangeListener (this); }
    // Uses the checker, so a counter has to be destroyed before the checker it listens to.
    ~ChangeCounter() override { checker.removeChangeListener (this); }

    // Messages are delivered while the test pumps the message loop, so a test has to pump before
    // it reads the count.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    Checker& checker;
    int count = 0;
};

// The body is a std::string and not a juce::String, so that bytes which are not valid UTF-8 reach
// the client unchanged.
LoopbackHttpServer::Response json (const std::string& body, int status = 200)
{
    LoopbackHttpServer::Response response;
    response.status = status;
    response.headers.push_back ({ "Content-Type", "application/json" });
    response.body = body;
    return response;
}

LoopbackHttpServer::Response redirectTo (const juce::String& location)
{
    LoopbackHttpServer::Response response;
    response.status = 302;
    response.headers.push_back ({ "Location", location });
    return response;
}

LoopbackHttpServer::Response silence()
{
    LoopbackHttpServer::Response response;
    response.neverAnswer = true;
    return response;
}

std::string goodReply (const juce::String& base, const char* latest = "3.1.0")
{
    // Both links start with the given base and so share the service's origin; a link elsewhere
    // would be blanked. The two download entries differ so that a wrong choice of platform shows.
    return (R"({"latest":")" + juce::String (latest) + R"(","page":")" + base + R"(/sarex",)"
            + R"("download":{"linux":")" + base + R"(/dl/sarex-linux.tar.gz","win":")" + base + R"(/dl/sarex.exe"}})")
        .toStdString();
}

/** The base URL the client used, from its Host header: links in replies point back at the server. */
juce::String baseOf (const LoopbackHttpServer::Request& request)
{
    return "http://" + request.headers["Host"];
}

class UpdateCheckerTest : public ::testing::Test
{
protected:
    void SetUp() override { freshSettings(); }

    // A worker left to return on its own (after an abort) must be gone before the process ends, or its
    // stream is still alive when the leak checks run at exit.
    void TearDown() override
    {
        // Pumps the message loop while it waits instead of just sleeping.
        EXPECT_TRUE (kittest::pumpUntil ([] { return kestrin::updates::WorkerThread::countAlive() == 0; }, generousWaitMs))
            << "a worker never returned";
    }

    /** An empty settings file and a store that read it (no checker may hold the old store). */
    void freshSettings()
    {
        // The order matters: the fixture's own hold on the store goes first, then the files, and
        // only then is the store fetched again, so that it starts from the empty folder and not
        // from values kept in memory.
        settings = nullptr;
        kittest::removeSettingsFolder();
        settings = SharedSettingsFile::getShared();
    }

    std::shared_ptr<Checker> makeChecker (Access::Setup setup = {})
    {
        // The checker's clock functions share ownership of the clocks, and all checkers of one
        // test read the same ones, so moving the time affects each of them.
        return Access::make (clocks, setup);
    }

    /** A checker asking the given server for "sarex" 3.0.0. */
    std::shared_ptr<Checker> checkerFor (const LoopbackHttpServer& server, Access::Setup setup = {})
    {
        auto checker = makeChecker (setup);
        checker->configure (server.getBaseUrl() + "/api/updates", "sarex", "3.0.0");
        return checker;
    }

    /** Starts a check and waits until its worker has finished; false when none started. */
    bool runCheck (Checker& checker)
    {
        // A false result can also come from the wait below running out, so a test that expects no
        // start calls checkIfDue directly.
        if (! checker.checkIfDue())
            return false;

        return waitUntilIdle (checker);
    }

    static bool waitUntilIdle (Checker& checker)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + generousWaitMs;

        // Polls the running flag without pumping messages, so change messages are still
        // undelivered when this returns. The flag can clear while an aborted worker is still
        // caught in a name lookup.
        while (Access::isRunning (checker))
        {
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
                return false;

            juce::Thread::sleep (5);
        }

        return true;
    }

    /** The four stored answer keys of a product, as JUCE last saved them. */
    static std::map<juce::String, juce::String> storedAnswer (const juce::String& product)
    {
        std::map<juce::String, juce::String> answer;

        // Collects whatever lies under the product's prefix, so comparing the whole map also
        // reveals an extra key, such as a dismissed version.
        for (const auto& [key, value] : kittest::readSettingsOnDisk())
            if (key.startsWith ("updates." + product + "."))
                answer[key] = value;

        return answer;
    }

    /** Stores an old answer, as an earlier run of the application would have left it. */
    void seedAnswer (const juce::String& product, const juce::String& base)
    {
        juce::NamedValueSet batch;
        batch.set ("updates." + product + ".latest", "3.0.5");
        batch.set ("updates." + product + ".page", base + "/old-page");
        batch.set ("updates." + product + ".download", base + "/old-download");
        // 30 hours is more than the one day an answer stays fresh, so a check is due straight
        // after seeding.
        batch.set ("updates." + product + ".checkedAt", juce::String (clocks->wallMs.load() - 30 * hourMs));
        ASSERT_TRUE (settings->writeValues (batch));
    }

    // Nothing here may reach a proxy or leave the machine.
    ScopedVariable noSwitch { Checker::disableVariable, nullptr };
    // These members are built before SetUp runs and destroyed after the clocks and the settings,
    // so the variables hold for the whole test.
    ScopedVariable noProxies[6] { { "http_proxy", nullptr }, { "HTTP_PROXY", nullptr }, { "https_proxy", nullptr },
                                     { "HTTPS_PROXY", nullptr }, { "all_proxy", nullptr }, { "ALL_PROXY", nullptr } };
    ScopedVariable noProxyHosts { "no_proxy", "127.0.0.1" };

    std::shared_ptr<Access::Clocks> clocks = std::make_shared<Access::Clocks>();
    std::shared_ptr<SharedSettingsFile> settings;
};
} // namespace

TEST_F (UpdateCheckerTest, GoodAnswerIsParsedCachedAndAnnounced)
{
    LoopbackHttpServer server ([] (const auto& request) { return json (goodReply (baseOf (request))); });
    ASSERT_TRUE (server.isListening());
    const auto base = server.getBaseUrl();

    auto checker = checkerFor (server);
    // Held by pointer so that it can be removed before the checker is released further down.
    auto changes = std::make_unique<ChangeCounter> (*checker);

    ASSERT_TRUE (runCheck (*checker));
    EXPECT_TRUE (kittest::pumpUntil ([&] { return changes->count > 0; }, generousWaitMs));
    EXPECT_EQ (changes->count, 1);

    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "GET");
    // The platform is the one the test is built for; this expectation and the download link below
    // hold on Linux.
    EXPECT_EQ (requests[0].target, "/api/updates?product=sarex&platform=linux&version=3.0.0");
    EXPECT_EQ (requests[0].headers["Accept"], "application/json");

    const auto info = checker->getInfo();
    EXPECT_EQ (info.productId, "sarex");
    EXPECT_EQ (info.currentVersion, "3.0.0");
    EXPECT_EQ (info.latestVersion, "3.1.0");
    EXPECT_EQ (info.pageUrl, base + "/sarex");
    EXPECT_EQ (info.downloadUrl, base + "/dl/sarex-linux.tar.gz");
    EXPECT_EQ (info.checkedAtMs, clocks->wallMs.load());
    EXPECT_TRUE (checker->isNewerAvailable());
    EXPECT_EQ (Access::failureCount (*checker), 0);

    const std::map<juce::String, juce::String> expected {
        { "updates.sarex.latest", "3.1.0" },
        { "updates.sarex.page", base + "/sarex" },
        { "updates.sarex.download", base + "/dl/sarex-linux.tar.gz" },
        { "updates.sarex.checkedAt", juce::String (clocks->wallMs.load()) },
    };
    // Comparing the files on disk shows that the answer was really saved and not just held in
    // memory.
    EXPECT_EQ (storedAnswer ("sarex"), expected);

    // The listener goes first because its destructor still uses the checker.
    changes.reset();
    checker.reset();

    // A later run of the application finds the answer without asking again.
    auto later = makeChecker();
    later->configure (base + "/api/updates", "sarex", "3.0.0");
    EXPECT_EQ (later->getInfo().latestVersion, "3.1.0");
    EXPECT_EQ (later->getInfo().downloadUrl, base + "/dl/sarex-linux.tar.gz");
    EXPECT_EQ (later->getInfo().checkedAtMs, clocks->wallMs.load());
    // The clock has not moved since the answer, so its age is 0.
    EXPECT_FALSE (later->checkIfDue()) << "answered less than a day ago";
    EXPECT_EQ (server.getRequestCount(), 1);
}

TEST_F (UpdateCheckerTest, FailedChecksLeaveTheStoredAnswerUnchanged)
{
    // The head must be an object without its closing brace, because the tail closes both the
    // padding string and the object. The size has to cover head, key and tail, since the
    // difference is unsigned.
    const auto padTo = [] (std::string head, size_t size)
    {
        // A complete JSON object padded with spaces inside it to the given size.
        const std::string tail = "\"}";
        head += ",\"pad\":\"";
        head += std::string (size - head.size() - tail.size(), ' ');
        return head + tail;
    };

    struct Case
    {
        const char* name;
        LoopbackHttpServer::Response response;
    };

    // Where a case carries a usable version it is 9.0.0, far above the seeded 3.0.5, so accepting
    // it by mistake would show at once. The nested brackets are exactly as long as the cap allows,
    // which leaves the parser to refuse them and not the size limit.
    const Case cases[] = {
        { "status 404", json (R"({"latest":"9.0.0"})", 404) },
        { "status 500", json (R"({"latest":"9.0.0"})", 500) },
        { "body of 1 MB", json (padTo (R"({"latest":"9.0.0")", 1 << 20)) },
        { "body one byte over the cap", json (padTo (R"({"latest":"9.0.0")", Checker::bodyCapBytes + 1)) },
        { "complete object followed by 1 MB of spaces", json (R"({"latest":"9.0.0"})" + std::string (1 << 20, ' ')) },
        { "invalid JSON", json (R"({"latest":"9.0.0")") },
        { "not an object", json (R"(["9.0.0"])") },
        { "no version", json (R"({"page":"x","latest":""})") },
        { "empty body", json ("") },
        { "nesting deep enough to exhaust the stack", json (std::string (Checker::bodyCapBytes, '[')) },
        { "a body that is not valid UTF-8", json (std::string (R"({"latest":"9.0.0"})") + "\xd1") },
        { "a single byte that starts a UTF-8 sequence", json ("\xd1") },
        { "a number JUCE's reader overflows", json (R"({"latest":"9.0.0","n":99999999999999999999})") },
        { "a minus before a quote", json (R"({"latest":-"})") },
        { "a version that is not digits and dots", json (R"({"latest":"9.0.0-rc1"})") },
        { "a redirect without a location", [] { LoopbackHttpServer::Response r; r.status = 302; return r; }() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoopbackHttpServer server ([&] (const auto&) { return c.response; });
        ASSERT_TRUE (server.isListening());
        // Seeded before the checker is configured, so that there is an older answer to keep.
        seedAnswer ("sarex", server.getBaseUrl());
        const auto before = storedAnswer ("sarex");

        auto checker = checkerFor (server);
        ChangeCounter changes { *checker };
        const auto cached = checker->getInfo();
        EXPECT_EQ (cached.latestVersion, "3.0.5");

        ASSERT_TRUE (runCheck (*checker));
        // The condition cannot come true, so this pumps for the full 20 ms and gives an unwanted
        // change message time to arrive.
        kittest::pumpUntil ([] { return false; }, 20);

        EXPECT_EQ (server.getRequestCount(), 1);
        // Each case builds a new checker, so the count starts from 0 every time.
        EXPECT_EQ (Access::failureCount (*checker), 1);
        EXPECT_EQ (changes.count, 0);
        EXPECT_EQ (checker->getInfo().latestVersion, cached.latestVersion);
        EXPECT_EQ (checker->getInfo().checkedAtMs, cached.checkedAtMs);
        EXPECT_EQ (storedAnswer ("sarex"), before);
    }
}

TEST_F (UpdateCheckerTest, BodyExactlyAtTheCapIsAccepted)
{
    std::string body = R"({"latest":"3.2.0","pad":")";
    // The 2 stands for the closing quote and brace, which brings the total to the cap exactly.
    // Together with the case of one byte more, this fixes the limit as inclusive.
    body += std::string (Checker::bodyCapBytes - body.size() - 2, ' ') + "\"}";
    ASSERT_EQ (body.size(), static_cast<size_t> (Checker::bodyCapBytes));

    LoopbackHttpServer server ([&] (const auto&) { return json (body); });
    auto checker = checkerFor (server);

    ASSERT_TRUE (runCheck (*checker));
    EXPECT_EQ (checker->getInfo().latestVersion, "3.2.0");
}

TEST_F (UpdateCheckerTest, WatchdogAbortsAServerThatNeverAnswers)
{
    LoopbackHttpServer server ([] (const auto&) { return silence(); });
    ASSERT_TRUE (server.isListening());
    seedAnswer ("sarex", server.getBaseUrl());
    const auto before = storedAnswer ("sarex");

    // The transport's own time-out is far beyond the wait below: only the watchdog can end this.
    auto checker = checkerFor (server, { 200, 600000, SchemeRule::httpsOrLoopbackHttp });

    ASSERT_TRUE (checker->checkIfDue());
    ASSERT_TRUE (waitUntilIdle (*checker)) << "the watchdog did not abort the request";

    EXPECT_EQ (server.getRequestCount(), 1);
    EXPECT_EQ (Access::failureCount (*checker), 1);
    // The seeded answer survives the abort, in memory here and on disk below.
    EXPECT_EQ (checker->getInfo().latestVersion, "3.0.5");
    EXPECT_EQ (storedAnswer ("sarex"), before);
}

TEST_F (UpdateCheckerTest, DestroyingTheCheckerAbortsTheRequestInFlight)
{
    LoopbackHttpServer server ([] (const auto&) { return silence(); });
    // Both time-outs are ten minutes, so within the wait only the destructor can end the request.
    auto checker = checkerFor (server, { 600000, 600000, SchemeRule::httpsOrLoopbackHttp });
    ASSERT_TRUE (checker->checkIfDue());

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + generousWaitMs;

    // Waits until the server has seen the request, so that the destructor meets a transfer that is
    // really under way.
    while (server.getRequestCount() == 0 && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::Thread::sleep (5);

    std::atomic<bool> destroyed { false };
    // The checker is destroyed on a second thread, so that a destructor that blocks becomes a
    // failed expectation and not a test that hangs.
    std::thread destroyer ([&] { checker.reset(); destroyed = true; });

    while (! destroyed.load() && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::Thread::sleep (5);

    ASSERT_TRUE (destroyed.load()) << "the destructor did not abort and join the worker";
    destroyer.join();
}

// libcurl cannot interrupt a name lookup: cancelling the stream waits for it. Neither the destructor
// nor the watchdog may wait with it; the worker returns on its own once the lookup ends.
TEST_F (UpdateCheckerTest, ANameLookupThatNeverEndsHoldsNeitherTheDestructorNorTheWatchdog)
{
    struct Case
    {
        const char* name;
        int watchdogMs, connectTimeoutMs;
        bool destroy; // destroy the checker during the lookup; else wait for the watchdog
    };

    const Case cases[] = {
        { "destroyed during the lookup", 600000, 600000, true },
        { "watchdog fires during the lookup", 200, 600000, false },
        // libcurl's own time-out then waits for the lookup inside the worker's transfer step.
        { "watchdog fires after the transport's time-out", 3000, 1000, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        freshSettings();

        const SlowLookup lookup ("updates.slow.invalid");
        lookup.holdHere();

        // The rule is httpsOnly because the address is an https one; the lookup is held before any
        // connection exists, so no server is needed.
        auto checker = makeChecker ({ c.watchdogMs, c.connectTimeoutMs, SchemeRule::httpsOnly });
        checker->configure ("https://" + lookup.host + "/api/updates", "sarex", "3.0.0");
        ASSERT_TRUE (checker->checkIfDue());
        ASSERT_TRUE (lookup.waitUntilStarted (generousWaitMs));
        // A weak pointer, so that watching the worker's record does not keep it alive.
        const auto worker = Access::latestWorker (*checker);
        ASSERT_FALSE (worker.expired());

        if (c.destroy)
        {
            std::atomic<bool> destroyed { false };
            std::thread destroyer ([&] { checker.reset(); destroyed = true; });
            const auto deadline = juce::Time::getMillisecondCounterHiRes() + generousWaitMs;

            while (! destroyed.load() && juce::Time::getMillisecondCounterHiRes() < deadline)
                juce::Thread::sleep (5);

            EXPECT_TRUE (destroyed.load()) << "the destructor waited for the lookup";
            // The lookup is still held at this point, which proves that the destructor returned
            // during it and not after it.
            EXPECT_TRUE (lookup.isHeld());
            // Must come before the join: if the destructor did wait for the lookup, joining first
            // would block for good.
            lookup.release();
            destroyer.join();
        }
        else
        {
            EXPECT_TRUE (waitUntilIdle (*checker)) << "the watchdog did not end the check";
            // The check has ended for the checker while its worker is still stuck in the lookup.
            EXPECT_TRUE (lookup.isHeld());
            EXPECT_EQ (Access::failureCount (*checker), 1);
            EXPECT_EQ (checker->getInfo().latestVersion, "");
            EXPECT_FALSE (checker->checkIfDue()) << "the failure backs off";
        }

        // The worker returns on its own once the lookup ends, touching nothing that went; then only
        // the checker, if it lives, holds the record.
        lookup.release();
        // The checker keeps a reference to its latest record, so one may remain while it lives and
        // none after it was destroyed.
        EXPECT_TRUE (kittest::pumpUntil ([&] { return worker.use_count() <= (checker != nullptr ? 1 : 0); }, generousWaitMs));

        if (checker != nullptr)
            EXPECT_EQ (Access::failureCount (*checker), 1) << "the late worker recorded a second outcome";
    }
}

TEST_F (UpdateCheckerTest, RedirectsAreFollowedOnlyWithinTheServiceOrigin)
{
    // Answers with a version of its own, so a redirect followed to this server would show in the
    // result as well as in its request count.
    LoopbackHttpServer elsewhere ([] (const auto& request) { return json (goodReply (baseOf (request), "9.9.9")); });
    ASSERT_TRUE (elsewhere.isListening());

    struct Case
    {
        const char* name;
        int sameOriginHops;       // redirects to "/hop<n>" before the answer
        juce::String finalTarget; // when not empty, the last hop points here instead of answering
        bool succeeds;
        int requestsToService;
    };

    const auto elsewhereUrl = elsewhere.getBaseUrl() + "/api/updates";
    // Takes the text after the last colon, which is the port because the base URL ends with it.
    const auto port = [] (const juce::String& base) { return base.fromLastOccurrenceOf (":", false, false); };

    // At most two redirects are followed. With three, the requests for the endpoint, /hop1 and
    // /hop2 are answered by redirects and the last is refused, so the service sees 3 requests, as
    // many as with two redirects and an answer.
    const Case cases[] = {
        { "one redirect on the same origin", 1, {}, true, 2 },
        { "two redirects on the same origin", 2, {}, true, 3 },
        { "three redirects", 3, {}, false, 3 },
        { "redirect to another port", 0, elsewhereUrl, false, 1 },
        { "redirect to https on the same host", 0, "https://127.0.0.1:" + port (elsewhere.getBaseUrl()) + "/x", false, 1 },
        { "scheme-relative redirect", 0, "//127.0.0.1:" + port (elsewhere.getBaseUrl()) + "/x", false, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        freshSettings();

        LoopbackHttpServer service ([&] (const LoopbackHttpServer::Request& request)
        {
            // The hop number is read from the path, and the endpoint itself counts as 0. For two
            // hops the replies are: 0 to /hop1, 1 to /hop2, then the answer.
            const auto hop = request.target.startsWith ("/hop") ? request.target.substring (4).getIntValue() : 0;

            if (hop < c.sameOriginHops)
                return redirectTo ("/hop" + juce::String (hop + 1));

            if (c.finalTarget.isNotEmpty())
                return redirectTo (c.finalTarget);

            return json (goodReply (baseOf (request)));
        });

        auto checker = checkerFor (service);
        ASSERT_TRUE (runCheck (*checker));

        EXPECT_EQ (checker->getInfo().latestVersion, c.succeeds ? "3.1.0" : "");
        EXPECT_EQ (Access::failureCount (*checker), c.succeeds ? 0 : 1);
        EXPECT_EQ (service.getRequestCount(), c.requestsToService);
    }

    EXPECT_EQ (elsewhere.getRequestCount(), 0) << "a redirect reached another origin";
}

TEST_F (UpdateCheckerTest, LinksOffTheServiceOriginAreNotStored)
{
    LoopbackHttpServer server ([] (const auto& request)
    {
        // The page link names another host. The download link keeps host and port and changes only
        // http to https, which shows that the scheme is part of the origin.
        const auto base = baseOf (request);
        return json ((R"({"latest":"3.1.0","page":"https://evil.example/sarex",)"
                      R"("download":{"linux":")" + base.replace ("http://", "https://") + R"(/dl"}})").toStdString());
    });

    auto checker = checkerFor (server);
    ASSERT_TRUE (runCheck (*checker));

    // The links are dropped one by one; the version in the same reply is still accepted.
    EXPECT_EQ (checker->getInfo().latestVersion, "3.1.0");
    EXPECT_EQ (checker->getInfo().pageUrl, "");
    EXPECT_EQ (checker->getInfo().downloadUrl, "");
    // Looking up a missing key in the map also gives an empty string, so this holds whether the
    // key is absent or stored empty.
    EXPECT_EQ (storedAnswer ("sarex")["updates.sarex.page"], "");
    EXPECT_EQ (storedAnswer ("sarex")["updates.sarex.download"], "");
}

TEST_F (UpdateCheckerTest, StoredLinksOffTheServiceOriginAreNotHandedOut)
{
    seedAnswer ("sarex", "https://evil.example");

    auto checker = makeChecker();
    // No check is started, so nothing has to listen on this port. The endpoint only sets the
    // origin that the stored links are compared with.
    checker->configure ("http://127.0.0.1:9/api/updates", "sarex", "3.0.0");
    EXPECT_EQ (checker->getInfo().latestVersion, "3.0.5");
    EXPECT_EQ (checker->getInfo().pageUrl, "");
    EXPECT_EQ (checker->getInfo().downloadUrl, "");
}

TEST_F (UpdateCheckerTest, AnswerThatCannotBeStoredIsAFailure)
{
    LoopbackHttpServer server ([] (const auto& request) { return json (goodReply (baseOf (request))); });
    seedAnswer ("sarex", server.getBaseUrl());
    const auto before = storedAnswer ("sarex");

    auto checker = checkerFor (server);
    ChangeCounter changes { *checker };

    {
        // Covers just the check; the folder is writable again before the settings are read back
        // below.
        const kittest::ScopedUnwritableSettingsFolder unwritable;
        ASSERT_TRUE (runCheck (*checker));
    }

    kittest::pumpUntil ([] { return false; }, 20);
    EXPECT_EQ (server.getRequestCount(), 1);
    // The reply itself was good. Counting it as failed and keeping 3.0.5 in memory keeps the
    // checker in step with what is on disk.
    EXPECT_EQ (Access::failureCount (*checker), 1);
    EXPECT_EQ (changes.count, 0);
    EXPECT_EQ (checker->getInfo().latestVersion, "3.0.5");
    EXPECT_EQ (storedAnswer ("sarex"), before);
}

TEST_F (UpdateCheckerTest, GatingRulesDecideWhetherACheckStarts)
{
    LoopbackHttpServer server ([] (const auto& request) { return json (goodReply (baseOf (request))); });
    const auto endpoint = server.getBaseUrl() + "/api/updates";

    struct Case
    {
        const char* name;
        const char* environment; // value of the switch variable; null = unset
        const char* setting;     // "checkForUpdates"; null = missing
        const char* endpoint;    // null = the server
        SchemeRule rule;
        const char* product;
        const char* version;
        bool starts;
    };

    const auto loopback = SchemeRule::httpsOrLoopbackHttp;

    // For the switch variable its presence decides and not its value: "0" and an empty string also
    // turn checks off. The setting is read by value, and a missing one counts as on.
    const Case cases[] = {
        { "defaults", nullptr, nullptr, nullptr, loopback, "sarex", "3.0.0", true },
        { "setting on", nullptr, "1", nullptr, loopback, "sarex", "3.0.0", true },
        { "setting off", nullptr, "0", nullptr, loopback, "sarex", "3.0.0", false },
        { "switch set", "1", nullptr, nullptr, loopback, "sarex", "3.0.0", false },
        { "switch set to 0", "0", nullptr, nullptr, loopback, "sarex", "3.0.0", false },
        { "switch set empty", "", nullptr, nullptr, loopback, "sarex", "3.0.0", false },
        { "no endpoint", nullptr, nullptr, "", loopback, "sarex", "3.0.0", false },
        { "plain http in production", nullptr, nullptr, nullptr, SchemeRule::httpsOnly, "sarex", "3.0.0", false },
        { "no product", nullptr, nullptr, nullptr, loopback, "", "3.0.0", false },
        { "no version", nullptr, nullptr, nullptr, loopback, "sarex", "", false },
    };

    // A running total, because one server serves all cases.
    auto requests = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Without this, the answer stored by the first case would be fresh and would hold back the
        // later ones for the wrong reason.
        freshSettings();

        if (c.setting != nullptr)
            ASSERT_TRUE (settings->setValue (Checker::switchKey, c.setting));

        // Overrides the fixture's unset variable for this case only and puts the former state back
        // at the end of the round.
        const ScopedVariable switchVariable (Checker::disableVariable, c.environment);
        auto checker = makeChecker ({ Checker::watchdogTimeoutMs, Checker::connectionTimeoutMs, c.rule });
        checker->configure (c.endpoint != nullptr ? juce::String (c.endpoint) : endpoint, c.product, c.version);

        EXPECT_EQ (checker->checkIfDue(), c.starts);
        // Lets a started check finish before its request is counted; when none started it returns
        // at once.
        ASSERT_TRUE (waitUntilIdle (*checker));
        requests += c.starts ? 1 : 0;
        EXPECT_EQ (server.getRequestCount(), requests);
    }
}

TEST_F (UpdateCheckerTest, OnlyOneCheckRunsAtATime)
{
    // A server that stays silent, together with the long time-outs, keeps the first check running
    // while the others are tried.
    LoopbackHttpServer server ([] (const auto&) { return silence(); });
    auto checker = checkerFor (server, { 600000, 600000, SchemeRule::httpsOrLoopbackHttp });

    ASSERT_TRUE (checker->checkIfDue());
    EXPECT_FALSE (checker->checkIfDue());
    EXPECT_FALSE (checker->checkIfDue());

    checker->abortRequest();
    ASSERT_TRUE (waitUntilIdle (*checker));
    // At most one and not exactly one, since the abort can come before the request has reached the
    // server.
    EXPECT_LE (server.getRequestCount(), 1);
    EXPECT_EQ (Access::failureCount (*checker), 1) << "an aborted check counts as failed";
}

TEST_F (UpdateCheckerTest, ARecentSuccessWaitsADayAndAClockSetBackDoesNotBlock)
{
    LoopbackHttpServer server ([] (const auto& request) { return json (goodReply (baseOf (request))); });
    auto checker = checkerFor (server);
    ASSERT_TRUE (runCheck (*checker));
    const auto answeredAt = clocks->wallMs.load();

    struct Case
    {
        int64_t wallMs;
        bool due;
    };

    // An answer is fresh for less than 24 hours, so at exactly 24 hours the next check is due. An
    // answer dated after the present cannot be judged by its age and counts as due; otherwise a
    // clock set back by ten days would block checks for all that time.
    const Case cases[] = {
        { answeredAt + 1, false },
        { answeredAt + 23 * hourMs, false },
        { answeredAt + 24 * hourMs - 1, false },
        { answeredAt + 24 * hourMs, true },
        { answeredAt - 1, true },             // the clock was set back after the answer
        { answeredAt - 240 * hourMs, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.wallMs - answeredAt);
        clocks->wallMs = c.wallMs;
        EXPECT_EQ (checker->checkIfDue(), c.due);
        // Also waits for a check that was started against expectation, so that it cannot run on
        // into the next case.
        ASSERT_TRUE (waitUntilIdle (*checker));

        // Every check that ran took a new answer; go back to the first one.
        if (c.due)
        {
            juce::NamedValueSet batch;
            batch.set ("updates.sarex.checkedAt", juce::String (answeredAt));
            ASSERT_TRUE (settings->writeValues (batch));
            // configure reads the stored time again; without it the checker would go on using the
            // time of its latest answer.
            checker->configure (server.getBaseUrl() + "/api/updates", "sarex", "3.0.0");
        }
    }
}

TEST_F (UpdateCheckerTest, BackOffDelaysDoubleUpToSixHours)
{
    // The delay starts at a minute and doubles: 60 x 2^8 = 15360 s. The next step would be 30720 s
    // and is held to 21600 s, six hours.
    const int64_t expectedSeconds[] = { 60, 120, 240, 480, 960, 1920, 3840, 7680, 15360, 21600, 21600, 21600, 21600 };

    for (int failuresBefore = 0; failuresBefore < static_cast<int> (std::size (expectedSeconds)); ++failuresBefore)
        EXPECT_EQ (Checker::backOffDelayMs (failuresBefore), expectedSeconds[failuresBefore] * 1000) << failuresBefore;

    // A large count must not overflow the doubling, and a negative one is treated as 0.
    EXPECT_EQ (Checker::backOffDelayMs (1000), 21600000);
    EXPECT_EQ (Checker::backOffDelayMs (-1), 60000);
}

TEST_F (UpdateCheckerTest, BackOffAfterFailuresIsDelayPlusUpToAQuarterOfJitter)
{
    auto checker = makeChecker();

    for (int failures = 1; failures <= 20; ++failures)
    {
        // Feeds outcomes in directly, with no server or worker. The steady clock stands still, so
        // the difference below is the complete wait.
        Access::recordOutcome (*checker, false);
        // The delay is looked up by the failures before this one, so the first failure waits the
        // 60 s for index 0.
        const auto delay = Checker::backOffDelayMs (failures - 1);
        const auto wait = Access::nextAllowedMs (*checker) - clocks->steadyMs.load();
        EXPECT_GE (wait, delay) << failures;
        EXPECT_LE (wait, delay + delay / 4) << failures;
        // The count stops at its maximum while failures go on, and the wait stays within the
        // limits of the longest delay.
        EXPECT_EQ (Access::failureCount (*checker), std::min (failures, Checker::maxFailureCount));

        if (failures == 6)
        {
            // The sixth failure worked out: 60 s x 2^5 = 1920 s, and a quarter more is 2400 s.
            EXPECT_GE (wait, 1920000);
            EXPECT_LE (wait, 2400000);
        }
    }

    Access::recordOutcome (*checker, true);
    EXPECT_EQ (Access::failureCount (*checker), 0);
    // A success clears the back-off completely; from then on the age of the answer decides when a
    // check is due.
    EXPECT_EQ (Access::nextAllowedMs (*checker), 0);
}

TEST_F (UpdateCheckerTest, AFailedCheckWaitsForItsBackOffOnTheSteadyClock)
{
    // Atomic because the server's handler reads it while the test changes it.
    auto answers = std::make_shared<std::atomic<int>> (404);
    // The body is good under either status, so the status alone makes the first check fail.
    LoopbackHttpServer server ([answers] (const auto& request) { return json (goodReply (baseOf (request)), answers->load()); });
    auto checker = checkerFor (server);

    ASSERT_TRUE (runCheck (*checker));
    EXPECT_EQ (Access::failureCount (*checker), 1);
    const auto allowedAt = Access::nextAllowedMs (*checker);

    clocks->wallMs += 48 * hourMs; // wall-clock changes do not shorten a back-off
    EXPECT_FALSE (checker->checkIfDue());
    // One millisecond early is refused, and the exact time is accepted further down, so the limit
    // itself is already allowed.
    clocks->steadyMs = allowedAt - 1;
    EXPECT_FALSE (checker->checkIfDue());
    EXPECT_EQ (server.getRequestCount(), 1);

    answers->store (200);
    clocks->steadyMs = allowedAt;
    ASSERT_TRUE (runCheck (*checker));
    EXPECT_EQ (server.getRequestCount(), 2);
    EXPECT_EQ (Access::failureCount (*checker), 0);
    EXPECT_EQ (checker->getInfo().latestVersion, "3.1.0");
}

TEST_F (UpdateCheckerTest, DismissRemembersTheVersionOfTheLatestAnswer)
{
    auto latest = std::make_shared<juce::String> ("3.1.0");
    // A juce::String cannot be read and replaced at once from two threads, so the handler and the
    // test both take this lock.
    auto latestLock = std::make_shared<std::mutex>();
    LoopbackHttpServer server ([=] (const auto& request)
    {
        const std::lock_guard<std::mutex> lock (*latestLock);
        return json (goodReply (baseOf (request), latest->toRawUTF8()));
    });

    auto checker = checkerFor (server);
    EXPECT_FALSE (checker->isDismissed()) << "no answer yet";
    // With no answer there is no version to remember, so nothing is written.
    checker->dismiss();
    EXPECT_EQ (kittest::readSettingsOnDisk().count ("updates.sarex.dismissed"), 0u);

    ASSERT_TRUE (runCheck (*checker));
    EXPECT_FALSE (checker->isDismissed());
    checker->dismiss();
    EXPECT_TRUE (checker->isDismissed());
    // The version itself is stored and not just a flag, which is why 3.2.0 is offered again later
    // without anything being reset.
    EXPECT_EQ (kittest::readSettingsOnDisk()["updates.sarex.dismissed"], "3.1.0");

    {
        const std::lock_guard<std::mutex> lock (*latestLock);
        *latest = "3.2.0";
    }

    // Past the one-day limit, so the second check is due.
    clocks->wallMs += 25 * hourMs;
    ASSERT_TRUE (runCheck (*checker));
    EXPECT_EQ (checker->getInfo().latestVersion, "3.2.0");
    EXPECT_FALSE (checker->isDismissed()) << "a newer version than the dismissed one is shown again";
}

TEST_F (UpdateCheckerTest, NewerVersionFollowsTheRunningVersion)
{
    seedAnswer ("sarex", "https://updates.example.com");

    struct Case
    {
        const char* running;
        bool newer;
    };

    // The stored latest version is 3.0.5. Versions compare part by part as numbers, so "3.1" is
    // already ahead of it although it has fewer parts, and an unknown running version is not
    // reported as outdated.
    const Case cases[] = { { "3.0.0", true }, { "3.0.5", false }, { "3.1", false }, { "", false } };

    for (const auto& c : cases)
    {
        auto checker = makeChecker ({ Checker::watchdogTimeoutMs, Checker::connectionTimeoutMs, SchemeRule::httpsOnly });
        checker->configure ("https://updates.example.com/api/updates", "sarex", c.running);
        EXPECT_EQ (checker->isNewerAvailable(), c.newer) << c.running;
        // The stored link has the origin of the endpoint, so it is handed out, whether or not the
        // version is newer.
        EXPECT_EQ (checker->getInfo().pageUrl, "https://updates.example.com/old-page");
    }
}

TEST_F (UpdateCheckerTest, EndpointComesFromTheHostSettingAndIsEmptyByDefault)
{
    struct Case
    {
        const char* host; // null = missing
        const char* endpoint;
    };

    // The setting is a bare host with an optional port, and spaces around it are removed. A value
    // with a scheme or a slash is refused as a whole, not repaired, so the setting cannot change
    // the scheme or the path.
    const Case cases[] = {
        { nullptr, "" },
        { "", "" },
        { "updates.example.com", "https://updates.example.com/api/updates" },
        { " updates.example.com:8443 ", "https://updates.example.com:8443/api/updates" },
        { "http://updates.example.com", "" },
        { "evil.example/@updates.example.com", "" },
    };

    for (const auto& c : cases)
    {
        freshSettings();

        if (c.host != nullptr)
            ASSERT_TRUE (settings->setValue (Checker::hostKey, c.host));

        EXPECT_EQ (Checker::endpointFromSettings(), juce::String (c.endpoint)) << (c.host != nullptr ? c.host : "(missing)");
    }
}

TEST_F (UpdateCheckerTest, SharedCheckerLivesWhileHeld)
{
    auto first = Checker::getShared();
    auto second = Checker::getShared();
    EXPECT_EQ (first.get(), second.get());

    // The empty endpoint alone keeps the check from starting; product and version are both given.
    first->configure ("", "sarex", "3.0.0");
    EXPECT_FALSE (first->checkIfDue()) << "a fresh install has no endpoint and contacts nobody";

    const std::weak_ptr<Checker> watch = first;
    first.reset();
    second.reset();
    // The shared instance belongs to its holders: getShared keeps no owning pointer, so the
    // checker goes with the last of them.
    EXPECT_TRUE (watch.expired());
}

TEST_F (UpdateCheckerTest, ProductionRuleSendsNoPlainHttpRequest)
{
    // The production rule speaks TLS even to a loopback port; a plain-HTTP server never sees a request.
    LoopbackHttpServer server ([] (const auto& request) { return json (goodReply (baseOf (request))); });
    const auto httpsUrl = server.getBaseUrl().replace ("http://", "https://") + "/api/updates";
    auto checker = makeChecker ({ Checker::watchdogTimeoutMs, Checker::connectionTimeoutMs, SchemeRule::httpsOnly });
    checker->configure (httpsUrl, "sarex", "3.0.0");

    // The check does start, unlike one for a plain http address under the same rule. It then fails
    // because the server cannot answer a TLS handshake, and that counts as an ordinary failure.
    ASSERT_TRUE (runCheck (*checker));
    EXPECT_EQ (server.getRequestCount(), 0);
    EXPECT_EQ (Access::failureCount (*checker), 1);
    EXPECT_EQ (checker->getInfo().latestVersion, "");
}
