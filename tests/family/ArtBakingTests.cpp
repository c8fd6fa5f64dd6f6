/*
 * Drives the art store's background baking and checks how often each bake runs, on which thread
 * and what stays cached. A bake that asks for an undecoded master gets an invalid image and is
 * parked; the message thread decodes the master and the bake then restarts from its beginning,
 * which is why many tests expect two runs. Tests therefore pump the message loop while they wait.
 * The store is one shared instance whose caches outlive a test, so fixtures take fresh set names
 * and the fake clock is removed afterwards.
 */
#include "family/ArtStore.h"
#include "family/EmbeddedArt.h"
#include "support/ArtTestSupport.h"
#include "support/FixtureArtSet.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace kestrin::family::art;
using namespace sarex::test;

namespace
{
Store& store() { return *Store::getInstance(); }

const juce::Colour deckColour { 0xff1e3c5a };

// A set of its own for every call, so that masters decoded, failed or averaged by an earlier run
// (--gtest_repeat) are undecoded again.
const ArtSet& bakeSet()
{
    static int runs = 0;
    const auto name = "fixture-bake-" + juce::String (++runs);
    // The frame is 100 x 50, so deck_x2 at 200 x 100 and deck_x36 at 360 x 180 are densities 2 and
    // 3.6. The bad master has a PNG signature with no image behind it, so it fails in decoding and
    // not for want of a file.
    store().registerSet (name,
                         makeFixtureTable<2> ({
                             { "contract.json", textOf (R"({"frame": [100, 50], "deck": "deck"})") },
                             { "m_x2.png", pngOf (solidImage (juce::Image::ARGB, 16, 16, juce::Colours::orange)) },
                             { "again_x2.png", pngOf (solidImage (juce::Image::ARGB, 16, 16, juce::Colours::orange)) },
                             { "bad_x2.png", textOf ("\x89PNG\r\n\x1a\n but not an image") },
                             { "mark1_x2.png", pngOf (solidImage (juce::Image::ARGB, 4, 4, juce::Colours::red)) },
                             { "mark2_x2.png", pngOf (solidImage (juce::Image::ARGB, 4, 4, juce::Colours::red)) },
                             { "deck_x2.png", pngOf (solidImage (juce::Image::RGB, 200, 100, deckColour)) },
                             { "deck_x36.png", pngOf (solidImage (juce::Image::RGB, 360, 180, deckColour)) },
                         }));
    return *store().findSet (name);
}

// Builds the key the store uses for a decoded or failed master, such as "fixture-bake-1|m_x2".
juce::String imageKey (const ArtSet& set, const char* master) { return set.name + "|" + master + "_x2"; }

// The store's clock for one test, put back however the test ends. It starts far above the real clock and
// every earlier fake clock, so that time stamps taken earlier are in its past.
struct FakeClock
{
    // Members are initialised in declaration order, so t0 must stay declared above ms, which
    // starts from it.
    FakeClock() : t0 (nextStart()), ms (t0)
    {
        // The store's function holds a pointer to this object, so the destructor has to remove it.
        // The time is atomic because the store may read it off the test's thread.
        store().setClock ([this] { return ms.load(); });
    }
    ~FakeClock() { store().setClock (nullptr); }

    static double nextStart()
    {
        static double last = 0;
        // With the real clock at 5000 ms the first start is 10005000 and the next 20005000. A test
        // must advance its clock by less than 1.0e7 ms, or the next start would no longer lie
        // after it.
        last = juce::jmax (juce::Time::getMillisecondCounterHiRes(), last) + 1.0e7;
        return last;
    }

    const double t0;
    std::atomic<double> ms;
};

void pumpFor (int rounds)
{
    // Runs for a fixed time, about 40 ms for 20 rounds, for checks that nothing happens and so
    // offer no condition to wait for.
    for (int i = 0; i < rounds; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
}
} // namespace

TEST (ArtBaking, OneKeyRunsOnceWhileInFlightAndAgainAfterwards)
{
    std::atomic<int> runs { 0 };
    juce::WaitableEvent gate { true }; // manual reset: every later run passes too
    auto bake = [&runs, &gate] (Store&)
    {
        ++runs;
        // The timeout lets the bake end even if the gate is never signalled.
        gate.wait (5000);
    };

    store().requestAsync ("test|once", bake, false);
    // The gate still holds the first bake, so this request meets a key in flight and is dropped,
    // not queued for later.
    store().requestAsync ("test|once", bake, false);
    EXPECT_TRUE (store().isInFlight ("test|once"));
    gate.signal();
    ASSERT_TRUE (pumpUntil ([] { return ! store().isInFlight ("test|once"); }));
    EXPECT_EQ (runs.load(), 1);

    // Being in flight is not a record of being done: once the key is released, the same request
    // runs the bake again.
    store().requestAsync ("test|once", bake, false);
    ASSERT_TRUE (pumpUntil ([] { return ! store().isInFlight ("test|once"); }));
    EXPECT_EQ (runs.load(), 2);
}

TEST (ArtBaking, UndecodedMasterParksItsJobUntilTheMessageThreadDecodesIt)
{
    const auto& set = bakeSet();
    std::atomic<int> runs { 0 };
    std::atomic<bool> sawMaster { false };
    std::atomic<bool> onMessageThread { true };
    // The bake writes to locals by reference, so the key must have left flight before the test
    // returns. The key stays in flight while the job is parked, so one wait covers both runs.
    store().requestAsync ("test|park", [&] (Store& s)
    {
        ++runs;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        // Each run overwrites this, so the final value comes from the restart.
        sawMaster = s.loadImage (set, "m", 0).isValid();
    }, false);

    ASSERT_TRUE (pumpUntil ([] { return ! store().isInFlight ("test|park"); }));
    EXPECT_FALSE (onMessageThread.load());
    EXPECT_EQ (runs.load(), 2) << "first run queued the decode, the restart found the master";
    EXPECT_TRUE (sawMaster.load());
    EXPECT_EQ (store().getParkedJobCount(), 0);
    EXPECT_EQ (store().getPendingDecodeCount(), 0);
    // Bake threads use the same cache, so it may be read only under the store's lock.
    const juce::ScopedLock sl (store().getLock());
    EXPECT_TRUE (store().decodedCache.contains (imageKey (set, "m")));
}

TEST (ArtBaking, CorruptMasterFailsOnceAndIsNotRetried)
{
    const auto& set = bakeSet();
    std::atomic<int> runs { 0 };
    auto bake = [&] (Store& s)
    {
        ++runs;
        EXPECT_FALSE (s.loadImage (set, "bad", 0).isValid());
    };

    store().requestAsync ("test|bad", bake, false);
    ASSERT_TRUE (pumpUntil ([] { return ! store().isInFlight ("test|bad"); }));
    // The first run queues the decode; the restart after the failure also gets an invalid image
    // but does not park again.
    EXPECT_EQ (runs.load(), 2);
    EXPECT_TRUE (store().hasFailedDecode (imageKey (set, "bad")));

    // Known to fail: the next bake gets nothing at once and does not park.
    store().requestAsync ("test|bad", bake, false);
    ASSERT_TRUE (pumpUntil ([] { return ! store().isInFlight ("test|bad"); }));
    // One further run, not two: the recorded failure is answered without another decode.
    EXPECT_EQ (runs.load(), 3);
    EXPECT_EQ (store().getParkedJobCount(), 0);
}

TEST (ArtBaking, IdleWorkWaitsForOneHundredQuietMilliseconds)
{
    FakeClock clock;
    const auto t0 = clock.t0;

    std::atomic<int> busy { 0 }, idle { 0 };
    store().requestAsync ("test|busy", [&busy] (Store&) { ++busy; }, false);
    // The fake clock stands still, so this bake's activity is stamped t0 and the quiet period is
    // counted from there.
    ASSERT_TRUE (pumpUntil ([] { return ! store().isInFlight ("test|busy"); }));
    EXPECT_EQ (busy.load(), 1);

    store().requestAsync ("test|idle", [&idle] (Store&) { ++idle; }, true);
    store().requestAsync ("test|idle", [&idle] (Store&) { ++idle; }, true); // in flight: dropped
    EXPECT_EQ (store().getQueuedRequestCount(), 1);
    pumpFor (20);
    clock.ms = t0 + 99.9;
    pumpFor (20);
    EXPECT_EQ (idle.load(), 0) << "started within 100 ms of the last activity";
    EXPECT_EQ (store().getQueuedRequestCount(), 1);

    // The limit is inclusive: 99.9 ms after the last activity is too early, exactly 100 is enough.
    clock.ms = t0 + 100.0;
    ASSERT_TRUE (pumpUntil ([] { return ! store().isInFlight ("test|idle"); }));
    EXPECT_EQ (idle.load(), 1);
}

TEST (ArtBaking, UrgentDecodeOvertakesAnIdleOneForTheSameMaster)
{
    const auto& set = bakeSet();
    FakeClock clock;
    clock.ms = clock.t0 + 1.0e6; // long quiet: idle work may start

    // The idle bake queues an idle decode and then asks for an urgent bake of the same master. While a
    // non-idle bake is active no idle decode may run, so the urgent bake only finishes if its request made
    // the decode urgent. A held non-idle bake covers the idle bake's own steps, or the drain could decode
    // the master between them and the urgent bake would find it ready.
    juce::WaitableEvent release { true };
    std::atomic<int> idleRuns { 0 }, urgentRuns { 0 };
    auto urgent = [&] (Store& s) { ++urgentRuns; s.loadImage (set, "again", 0); };
    store().requestAsync ("test|idle-decode", [&] (Store& s)
    {
        // Only the first run sets up the race. The restart after the decode just counts, which
        // makes two idle runs.
        if (++idleRuns == 1)
        {
            // The order matters: the hold must be active before the decode is queued, and released
            // only after the urgent bake has been requested.
            s.requestAsync ("test|hold", [&release] (Store&) { release.wait (5000); }, false);
            s.loadImage (set, "again", 0);
            s.requestAsync ("test|urgent-decode", urgent, false);
            release.signal();
        }
    }, true);

    // The run count is part of the condition because the urgent key is not in flight before the
    // idle bake has requested it; without it the wait could end at once.
    ASSERT_TRUE (pumpUntil ([&urgentRuns] { return urgentRuns.load() > 0 && ! store().isInFlight ("test|urgent-decode"); }));
    EXPECT_EQ (urgentRuns.load(), 2);
    // Both remaining jobs use this test's locals, so they must finish too.
    ASSERT_TRUE (pumpUntil ([] { return ! store().isInFlight ("test|idle-decode") && ! store().isInFlight ("test|hold"); }));
    EXPECT_EQ (idleRuns.load(), 2);
    EXPECT_EQ (store().getPendingDecodeCount(), 0);
}

TEST (ArtBaking, ScopeMarkRecordsTheFirstMissingKeyAndNeverWorks)
{
    const auto& set = bakeSet();
    EXPECT_TRUE (Store::canBakeNow());
    EXPECT_FALSE (bakeDeferred());
    {
        ScopeMark mark;
        EXPECT_FALSE (Store::canBakeNow());
        // A mark alone defers nothing; bakeDeferred turns true only once something was found
        // missing.
        EXPECT_FALSE (bakeDeferred());
        EXPECT_FALSE (store().loadImage (set, "mark1", 0).isValid());
        EXPECT_EQ (mark.getKey(), imageKey (set, "mark1"));
        EXPECT_TRUE (bakeDeferred());
        EXPECT_FALSE (store().loadImage (set, "mark2", 0).isValid());
        EXPECT_FALSE (store().bakeDeck (set.name, 300, 150).isValid());
        EXPECT_EQ (mark.getKey(), imageKey (set, "mark1")) << "the first key stays";
        {
            ScopeMark inner;
            // An inner mark keeps its own first key, here in the deck form name|deck|widthxheight,
            // and leaves the outer mark's key as it was.
            EXPECT_FALSE (store().bakeDeck (set.name, 301, 150).isValid());
            EXPECT_EQ (inner.getKey(), set.name + "|deck|301x150");
        }
        EXPECT_EQ (mark.getKey(), imageKey (set, "mark1"));
    }
    EXPECT_TRUE (Store::canBakeNow());
    EXPECT_FALSE (bakeDeferred());
    const juce::ScopedLock sl (store().getLock());
    EXPECT_FALSE (store().decodedCache.contains (imageKey (set, "mark1"))) << "nothing was decoded inside the mark";
}

TEST (ArtBaking, DeckDensityFollowsTheTargetAndAtMostThreeSizesStay)
{
    auto& s = store();
    static int runs = 0; // a fresh name per run: nothing decoded or baked yet
    const auto name = "sarexpanel-" + juce::String (++runs);
    s.registerSet (name, panelArtTable());
    const auto lowDensity = s.bakeDeck (name, 928, 352);
    ASSERT_TRUE (lowDensity.isValid());
    EXPECT_EQ (lowDensity.getWidth(), 928);
    {
        const juce::ScopedLock sl (s.getLock());
        EXPECT_TRUE (s.decodedCache.contains (name + "|panel_x2"));
        EXPECT_FALSE (s.decodedCache.contains (name + "|panel_x36"));
    }
    EXPECT_TRUE (s.bakeDeck (name, 1200, 455).isValid());
    {
        const juce::ScopedLock sl (s.getLock());
        EXPECT_TRUE (s.decodedCache.contains (name + "|panel_x36"));
    }
    // Image equality means the same pixel data, so this proves a cache hit and not an equal
    // rebake. The hit also makes 928x352 the most recently used size, so the two bakes below push
    // out 1200x455 instead.
    EXPECT_EQ (s.bakeDeck (name, 928, 352), lowDensity) << "cached";

    s.bakeDeck (name, 500, 190);
    s.bakeDeck (name, 600, 228);
    const juce::ScopedLock sl (s.getLock());
    EXPECT_FALSE (s.deckCache.contains (name + "|deck|1200x455")) << "the oldest of three goes";
    EXPECT_TRUE (s.deckCache.contains (name + "|deck|928x352"));
    EXPECT_TRUE (s.deckCache.contains (name + "|deck|600x228"));
}

TEST (ArtBaking, DeckEdgeCasesAndTheMeanFromTheMaster)
{
    auto& s = store();
    const auto& set = bakeSet();
    EXPECT_FALSE (s.bakeDeck (set.name, 1, 50).isValid());
    EXPECT_FALSE (s.bakeDeck (set.name, 50, 1).isValid());
    EXPECT_FALSE (s.bakeDeck ("no such set", 100, 100).isValid());
    EXPECT_FALSE (s.bakeDeck ("family", 100, 100).isValid()) << "the family set has no deck";

    // Zero means no mean yet: asking for it does not decode the master. The bake below makes it
    // available.
    EXPECT_EQ (s.getDeckMean (set), 0u);
    const auto deck = s.bakeDeck (set.name, 150, 75);
    ASSERT_TRUE (deck.isValid());
    EXPECT_EQ (deck.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (deck.getPixelAt (0, 0), deckColour) << "an RGB master bakes to visible art";
    // The far corner is checked as well, since scaling must not fade the edges.
    EXPECT_EQ (deck.getPixelAt (149, 74), deckColour);
    EXPECT_EQ (s.getDeckMean (set), deckColour.getARGB());

    // A bake thread asking for the deck queues its master's decode and gets nothing until it is done.
    std::atomic<int> runs { 0 };
    std::atomic<bool> got { false };
    // The earlier 150 x 75 deck needed only the x2 master. At 400 x 200 the density is 4, so x36
    // is wanted, which is still undecoded and parks the job once.
    s.requestAsync ("test|deck", [&] (Store& st) { ++runs; got = st.bakeDeck (set.name, 400, 200).isValid(); }, false);
    ASSERT_TRUE (pumpUntil ([&s] { return ! s.isInFlight ("test|deck"); }));
    EXPECT_EQ (runs.load(), 2) << "x36 master decoded on the message thread, then baked";
    EXPECT_TRUE (got.load());
}
