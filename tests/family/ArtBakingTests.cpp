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

const ArtSet& bakeSet()
{
    store().registerSet ("fixture-bake",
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
    return *store().findSet ("fixture-bake");
}


// Fake clocks start above the real one, so that time stamps taken from it earlier are in their past.
double fakeClockStart()
{
    return juce::Time::getMillisecondCounterHiRes() + 1.0e6;
}

void pumpFor (int rounds)
{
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
        gate.wait (5000);
    };

    store().requestAsync ("test|once", bake, false);
    store().requestAsync ("test|once", bake, false);
    EXPECT_TRUE (store().isInFlight ("test|once"));
    gate.signal();
    ASSERT_TRUE (pumpUntil ([] { return ! store().isInFlight ("test|once"); }));
    EXPECT_EQ (runs.load(), 1);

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
    store().requestAsync ("test|park", [&] (Store& s)
    {
        ++runs;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        sawMaster = s.loadImage (set, "m", 0).isValid();
    }, false);

    ASSERT_TRUE (pumpUntil ([] { return ! store().isInFlight ("test|park"); }));
    EXPECT_FALSE (onMessageThread.load());
    EXPECT_EQ (runs.load(), 2) << "first run queued the decode, the restart found the master";
    EXPECT_TRUE (sawMaster.load());
    EXPECT_EQ (store().getParkedJobCount(), 0);
    EXPECT_EQ (store().getPendingDecodeCount(), 0);
    const juce::ScopedLock sl (store().getLock());
    EXPECT_TRUE (store().decodedCache.contains ("fixture-bake|m_x2"));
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
    EXPECT_EQ (runs.load(), 2);
    EXPECT_TRUE (store().hasFailedDecode ("fixture-bake|bad_x2"));

    // Known to fail: the next bake gets nothing at once and does not park.
    store().requestAsync ("test|bad", bake, false);
    ASSERT_TRUE (pumpUntil ([] { return ! store().isInFlight ("test|bad"); }));
    EXPECT_EQ (runs.load(), 3);
    EXPECT_EQ (store().getParkedJobCount(), 0);
}

TEST (ArtBaking, IdleWorkWaitsForOneHundredQuietMilliseconds)
{
    const auto t0 = fakeClockStart();
    std::atomic<double> clock { t0 };
    store().setClock ([&clock] { return clock.load(); });

    std::atomic<int> busy { 0 }, idle { 0 };
    store().requestAsync ("test|busy", [&busy] (Store&) { ++busy; }, false);
    ASSERT_TRUE (pumpUntil ([] { return ! store().isInFlight ("test|busy"); }));
    EXPECT_EQ (busy.load(), 1);

    store().requestAsync ("test|idle", [&idle] (Store&) { ++idle; }, true);
    store().requestAsync ("test|idle", [&idle] (Store&) { ++idle; }, true); // in flight: dropped
    EXPECT_EQ (store().getQueuedRequestCount(), 1);
    pumpFor (20);
    clock = t0 + 99.9;
    pumpFor (20);
    EXPECT_EQ (idle.load(), 0) << "started within 100 ms of the last activity";
    EXPECT_EQ (store().getQueuedRequestCount(), 1);

    clock = t0 + 100.0;
    ASSERT_TRUE (pumpUntil ([] { return ! store().isInFlight ("test|idle"); }));
    EXPECT_EQ (idle.load(), 1);
    store().setClock (nullptr);
}

TEST (ArtBaking, UrgentDecodeOvertakesAnIdleOneForTheSameMaster)
{
    const auto& set = bakeSet();
    std::atomic<double> clock { fakeClockStart() + 1.0e6 }; // long quiet: idle work may start
    store().setClock ([&clock] { return clock.load(); });

    // The idle bake queues an idle decode and then asks for an urgent bake of the same master. While that
    // bake is active no idle decode may run, so it only finishes if its request made the decode urgent.
    std::atomic<int> idleRuns { 0 }, urgentRuns { 0 };
    auto urgent = [&] (Store& s) { ++urgentRuns; s.loadImage (set, "again", 0); };
    store().requestAsync ("test|idle-decode", [&] (Store& s)
    {
        if (++idleRuns == 1)
        {
            s.loadImage (set, "again", 0);
            s.requestAsync ("test|urgent-decode", urgent, false);
        }
    }, true);

    ASSERT_TRUE (pumpUntil ([&urgentRuns] { return urgentRuns.load() > 0 && ! store().isInFlight ("test|urgent-decode"); }));
    EXPECT_EQ (urgentRuns.load(), 2);
    ASSERT_TRUE (pumpUntil ([] { return ! store().isInFlight ("test|idle-decode"); }));
    EXPECT_EQ (idleRuns.load(), 2);
    EXPECT_EQ (store().getPendingDecodeCount(), 0);
    store().setClock (nullptr);
}

TEST (ArtBaking, ScopeMarkRecordsTheFirstMissingKeyAndNeverWorks)
{
    const auto& set = bakeSet();
    EXPECT_TRUE (Store::canBakeNow());
    EXPECT_FALSE (bakeDeferred());
    {
        ScopeMark mark;
        EXPECT_FALSE (Store::canBakeNow());
        EXPECT_FALSE (bakeDeferred());
        EXPECT_FALSE (store().loadImage (set, "mark1", 0).isValid());
        EXPECT_EQ (mark.getKey(), "fixture-bake|mark1_x2");
        EXPECT_TRUE (bakeDeferred());
        EXPECT_FALSE (store().loadImage (set, "mark2", 0).isValid());
        EXPECT_FALSE (store().bakeDeck ("fixture-bake", 300, 150).isValid());
        EXPECT_EQ (mark.getKey(), "fixture-bake|mark1_x2") << "the first key stays";
        {
            ScopeMark inner;
            EXPECT_FALSE (store().bakeDeck ("fixture-bake", 301, 150).isValid());
            EXPECT_EQ (inner.getKey(), "fixture-bake|deck|301x150");
        }
        EXPECT_EQ (mark.getKey(), "fixture-bake|mark1_x2");
    }
    EXPECT_TRUE (Store::canBakeNow());
    EXPECT_FALSE (bakeDeferred());
    const juce::ScopedLock sl (store().getLock());
    EXPECT_FALSE (store().decodedCache.contains ("fixture-bake|mark1_x2")) << "nothing was decoded inside the mark";
}

TEST (ArtBaking, DeckDensityFollowsTheTargetAndAtMostThreeSizesStay)
{
    auto& s = store();
    s.registerSet ("sarexpanel", panelArtTable());
    const auto lowDensity = s.bakeDeck ("sarexpanel", 928, 352);
    ASSERT_TRUE (lowDensity.isValid());
    EXPECT_EQ (lowDensity.getWidth(), 928);
    {
        const juce::ScopedLock sl (s.getLock());
        EXPECT_TRUE (s.decodedCache.contains ("sarexpanel|panel_x2"));
        EXPECT_FALSE (s.decodedCache.contains ("sarexpanel|panel_x36"));
    }
    EXPECT_TRUE (s.bakeDeck ("sarexpanel", 1200, 455).isValid());
    {
        const juce::ScopedLock sl (s.getLock());
        EXPECT_TRUE (s.decodedCache.contains ("sarexpanel|panel_x36"));
    }
    EXPECT_EQ (s.bakeDeck ("sarexpanel", 928, 352), lowDensity) << "cached";

    s.bakeDeck ("sarexpanel", 500, 190);
    s.bakeDeck ("sarexpanel", 600, 228);
    const juce::ScopedLock sl (s.getLock());
    EXPECT_FALSE (s.deckCache.contains ("sarexpanel|deck|1200x455")) << "the oldest of three goes";
    EXPECT_TRUE (s.deckCache.contains ("sarexpanel|deck|928x352"));
    EXPECT_TRUE (s.deckCache.contains ("sarexpanel|deck|600x228"));
}

TEST (ArtBaking, DeckEdgeCasesAndTheMeanFromTheMaster)
{
    auto& s = store();
    const auto& set = bakeSet();
    EXPECT_FALSE (s.bakeDeck ("fixture-bake", 1, 50).isValid());
    EXPECT_FALSE (s.bakeDeck ("fixture-bake", 50, 1).isValid());
    EXPECT_FALSE (s.bakeDeck ("no such set", 100, 100).isValid());
    EXPECT_FALSE (s.bakeDeck ("family", 100, 100).isValid()) << "the family set has no deck";

    EXPECT_EQ (s.getDeckMean (set), 0u);
    const auto deck = s.bakeDeck ("fixture-bake", 150, 75);
    ASSERT_TRUE (deck.isValid());
    EXPECT_EQ (deck.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (deck.getPixelAt (0, 0), deckColour) << "an RGB master bakes to visible art";
    EXPECT_EQ (deck.getPixelAt (149, 74), deckColour);
    EXPECT_EQ (s.getDeckMean (set), deckColour.getARGB());

    // A bake thread asking for the deck queues its master's decode and gets nothing until it is done.
    std::atomic<int> runs { 0 };
    std::atomic<bool> got { false };
    s.requestAsync ("test|deck", [&] (Store& st) { ++runs; got = st.bakeDeck ("fixture-bake", 400, 200).isValid(); }, false);
    ASSERT_TRUE (pumpUntil ([&s] { return ! s.isInFlight ("test|deck"); }));
    EXPECT_EQ (runs.load(), 2) << "x36 master decoded on the message thread, then baked";
    EXPECT_TRUE (got.load());
}
