/*
 * Exercises a GestureCoalescer, which wraps a run of nudges on one parameter in a single begin and
 * end pair. The pair closes after a quiet gap, on a flush, on a change of target or when the
 * coalescer is destroyed. A GestureRecorder attached to the parameter logs the begin, value and
 * end events in order, and its hooks run code from inside those notifications, so tests can flush,
 * nudge or destroy the coalescer in the middle of a call. A target has to be set before a nudge
 * has any effect, and tests that wait for the gap have to pump messages meanwhile.
 */
#include "kit/GestureCoalescer.h"
#include "kit/KitTestProcessor.h"
#include "processor/RavekAudioProcessor.h"

#include <gtest/gtest.h>

#include <memory>

using namespace varlo4::ui;
using kittest::GestureRecorder;
using Kind = GestureRecorder::Kind;

namespace
{
// One decibel per coarse step and a tenth per fine step, with the origin left alone so that whole
// decibels are the grid lines.
Feel decibelGrid()
{
    Feel f;
    f.stepMode = Feel::gridSteps;
    f.coarseStep = 1.0;
    f.fineStep = 0.1;
    return f;
}

// The member order matters, since destruction runs in reverse: the coalescer goes first, while the
// recorder, the parameter and the processor it may still notify are alive.
struct CoalescerFixture : ::testing::Test
{
    kittest::KitTestProcessor processor;
    juce::AudioParameterFloat& gain = *processor.gain;
    GestureRecorder recorder { gain };
    // Held by pointer so that a test can destroy or replace it in the middle of a gesture.
    std::unique_ptr<GestureCoalescer> coalescer = std::make_unique<GestureCoalescer>();

    void SetUp() override { coalescer->setParameter (&gain); }
    float gainDb() const { return gain.get(); }
};
} // namespace

TEST (GestureCoalescer, FiveNudgesAHundredMillisecondsApartOnABandGainAreOneGestureEndingAfterTheGap)
{
    auto processor = std::make_unique<RavekAudioProcessor>();
    auto* bandGain = processor->apvts.getParameter ("band0_gain");
    ASSERT_NE (bandGain, nullptr);
    GestureRecorder recorder { *bandGain };
    auto coalescer = std::make_unique<GestureCoalescer>();
    coalescer->setParameter (bandGain);
    // The parameter reports a normalised value from 0 to 1, so it is converted back to decibels
    // before comparing.
    const auto gainDb = [bandGain] { return bandGain->convertFrom0to1 (bandGain->getValue()); };

    std::vector<juce::uint32> nudgeTimes;

    for (int i = 0; i < 5; ++i)
    {
        if (i > 0)
            kittest::pumpFor (100);
        coalescer->nudge (1, decibelGrid(), false);
        nudgeTimes.push_back (juce::Time::getMillisecondCounter());
    }

    // A long stall could let the gap run out between two nudges and split the gesture in two. That
    // would say nothing about the coalescer, so the test is skipped; 350 ms leaves some margin
    // below the 400 ms expected further down.
    for (size_t i = 1; i < nudgeTimes.size(); ++i)
        if (nudgeTimes[i] - nudgeTimes[i - 1] >= 350)
            GTEST_SKIP() << "the machine stalled for " << nudgeTimes[i] - nudgeTimes[i - 1] << " ms between two nudges";

    EXPECT_EQ (recorder.count (Kind::begin), 1);
    EXPECT_EQ (recorder.count (Kind::value), 5);
    EXPECT_EQ (recorder.count (Kind::end), 0) << "still open right after the last nudge";
    EXPECT_NEAR (gainDb(), 5.0f, 1.0e-4f);

    // The limit of 3000 ms is far above the gap, so a slow machine still passes. This must be an
    // ASSERT, because last() is dereferenced two lines later and needs a recorded end.
    ASSERT_TRUE (kittest::pumpUntil ([&] { return recorder.count (Kind::end) > 0; }, 3000));
    EXPECT_EQ (recorder.count (Kind::end), 1);
    EXPECT_GE (recorder.last (Kind::end)->ms - nudgeTimes.back(), 400u);
    EXPECT_EQ (recorder.kinds(), (std::vector<Kind> { Kind::begin, Kind::value, Kind::value, Kind::value, Kind::value, Kind::value, Kind::end }));
    EXPECT_FALSE (recorder.anyNested());

    // The gesture has already ended through the gap, so destroying the coalescer must not send a
    // second end.
    coalescer.reset();
    EXPECT_EQ (recorder.count (Kind::end), 1) << "nothing left to end";
}

// Grid steps are counted in decibels, while fraction steps are a share of the normalised range.
// The gain spans -24 to 24 dB, so a quarter is 12 dB, and nine such steps down from 0 would pass
// the bottom and stop at -24.
TEST_F (CoalescerFixture, StepsFollowTheFeelInTheParametersUnits)
{
    struct Case { const char* name; Feel feel; int steps; bool fine; float startDb; float expectedDb; };

    Feel fraction;
    fraction.coarseStep = 0.25; // a quarter of the normalised range: 12 dB here

    const Case cases[] = {
        { "grid up", decibelGrid(), 3, false, 0.0f, 3.0f },
        { "grid down from between", decibelGrid(), -1, false, 2.4f, 2.0f },
        { "grid fine", decibelGrid(), 2, true, 0.0f, 0.2f },
        { "grid clamps at the top", decibelGrid(), 5, false, 22.0f, 24.0f },
        { "fraction of the normalised range", fraction, 1, false, 0.0f, 12.0f },
        { "fraction clamps at the bottom", fraction, -9, false, 0.0f, -24.0f },
    };

    for (const auto& c : cases)
    {
        gain.setValueNotifyingHost (gain.convertTo0to1 (c.startDb));
        coalescer->nudge (c.steps, c.feel, c.fine);
        // Closes the gesture, so that the next row sets its start value with none open.
        coalescer->flush();
        EXPECT_NEAR (gainDb(), c.expectedDb, 1.0e-4f) << c.name;
    }
}

// The ratio has to be applied to the frequency itself: on a skewed parameter equal ratios are not
// equal normalised distances. 440 x 1.0595 is about 466.16, and the tolerance of 0.02 absorbs the
// trip through the normalised float.
TEST_F (CoalescerFixture, RatioStepsOnASkewedParameter)
{
    coalescer->setParameter (processor.frequency);
    Feel semitone;
    semitone.stepMode = Feel::ratioSteps;
    semitone.coarseStep = std::pow (2.0, 1.0 / 12.0);
    semitone.origin = 440.0;

    coalescer->nudge (1, semitone, false);
    EXPECT_NEAR (processor.frequency->get(), 466.16f, 0.02f);
}

TEST_F (CoalescerFixture, NewTargetEndsTheOpenGestureAndTheNextNudgeOpensAnotherWithTheCallback)
{
    int callbacks = 0;
    coalescer->setCallback ([&] { ++callbacks; });
    GestureRecorder frequencyRecorder { *processor.frequency };

    coalescer->nudge (1, decibelGrid(), false);
    EXPECT_EQ (recorder.count (Kind::begin), 1);

    coalescer->setParameter (processor.frequency);
    // Retargeting cannot wait for the gap, because the old parameter would otherwise still have an
    // open gesture while the new one starts its own.
    EXPECT_EQ (recorder.count (Kind::end), 1) << "ended at once";

    coalescer->nudge (1, decibelGrid(), false);
    EXPECT_EQ (frequencyRecorder.count (Kind::begin), 1);
    EXPECT_EQ (frequencyRecorder.count (Kind::value), 1);
    EXPECT_EQ (callbacks, 2);

    coalescer->setParameter (processor.frequency); // the same target changes nothing
    EXPECT_EQ (frequencyRecorder.count (Kind::end), 0);

    coalescer->flush();
    EXPECT_EQ (frequencyRecorder.count (Kind::end), 1);
    // The old target got just its own first nudge; the second one went to the frequency alone.
    EXPECT_EQ (recorder.count (Kind::value), 1);
}

// The callback runs before anything reaches the parameter. A nudge therefore has to check, once
// the callback returns, that its step is still wanted; if it was flushed or retargeted, neither
// begin nor value goes out.
TEST_F (CoalescerFixture, CallbackThatFlushesOrRetargetsMakesThePendingStepDoNothing)
{
    struct Case { const char* name; std::function<void (GestureCoalescer&)> inCallback; };
    const Case cases[] = {
        { "flush", [] (GestureCoalescer& c) { c.flush(); } },
        { "new target", [this] (GestureCoalescer& c) { c.setParameter (processor.frequency); } },
    };

    for (const auto& c : cases)
    {
        coalescer = std::make_unique<GestureCoalescer>();
        coalescer->setParameter (&gain);
        // Starts the row with an empty log, so that events left from an earlier row cannot fail
        // the check.
        recorder.events.clear();
        auto* raw = coalescer.get();
        coalescer->setCallback ([raw, &c] { c.inCallback (*raw); });

        coalescer->nudge (1, decibelGrid(), false);
        EXPECT_TRUE (recorder.events.empty()) << c.name;
        EXPECT_FLOAT_EQ (gainDb(), 0.0f) << c.name;
    }
}

TEST_F (CoalescerFixture, ZeroFractionStepStillOpensTheGestureAndSendsTheUnchangedValue)
{
    gain.setValueNotifyingHost (gain.convertTo0to1 (3.0f));
    // Drops whatever the start value above caused, so that the log holds just the events of the
    // nudge.
    recorder.events.clear();

    Feel still;
    still.coarseStep = 0.0;
    coalescer->nudge (1, still, false);

    EXPECT_EQ (recorder.kinds(), (std::vector<Kind> { Kind::begin, Kind::value }));
    EXPECT_FLOAT_EQ (gainDb(), 3.0f);
}

// A flush that arrives during the value notification is remembered and carried out after that call
// returns. Ending on the spot would put the end inside the value change.
TEST_F (CoalescerFixture, FlushFromAValueListenerEndsAfterTheCallReturnsNeverNested)
{
    recorder.onValue = [this] { coalescer->flush(); };
    coalescer->nudge (1, decibelGrid(), false);

    EXPECT_EQ (recorder.kinds(), (std::vector<Kind> { Kind::begin, Kind::value, Kind::end }));
    EXPECT_FALSE (recorder.anyNested()) << "the end arrived inside the value change";

    recorder.onValue = nullptr;
    coalescer->nudge (1, decibelGrid(), false);
    EXPECT_EQ (recorder.count (Kind::begin), 2) << "a later step opens a new gesture";
}

// The inner nudges are dropped, not queued: the gain ends at 1 dB and one value is logged. If they
// were let through, each value would trigger another nudge without end.
TEST_F (CoalescerFixture, ReentrantNudgeFromAListenerIsRefused)
{
    recorder.onValue = [this] { coalescer->nudge (1, decibelGrid(), false); };
    recorder.onBegin = [this] { coalescer->nudge (1, decibelGrid(), false); };
    coalescer->nudge (1, decibelGrid(), false);

    EXPECT_EQ (recorder.kinds(), (std::vector<Kind> { Kind::begin, Kind::value }));
    EXPECT_FLOAT_EQ (gainDb(), 1.0f);
    EXPECT_FALSE (recorder.anyNested());
}

// Flushing from the end notification must neither send a second end nor leave the coalescer marked
// as busy, since a later nudge would then be refused. The second nudge continues from 1 dB to 2
// dB.
TEST_F (CoalescerFixture, FlushFromAnEndListenerDoesNotBlockLaterSteps)
{
    recorder.onEnd = [this] { coalescer->flush(); };
    coalescer->nudge (1, decibelGrid(), false);
    coalescer->flush();
    ASSERT_EQ (recorder.count (Kind::end), 1);

    recorder.onEnd = nullptr;
    coalescer->nudge (1, decibelGrid(), false);
    EXPECT_EQ (recorder.count (Kind::begin), 2);
    EXPECT_EQ (recorder.count (Kind::value), 2);
    EXPECT_FLOAT_EQ (gainDb(), 2.0f);
}

// The begin is already out when the flush comes, so it still needs its end, but the step itself is
// dropped.
TEST_F (CoalescerFixture, BeginListenerThatFlushesEndsTheGestureAtOnceWithoutAValue)
{
    recorder.onBegin = [this] { coalescer->flush(); };
    coalescer->nudge (1, decibelGrid(), false);

    EXPECT_EQ (recorder.kinds(), (std::vector<Kind> { Kind::begin, Kind::end }));
    EXPECT_FALSE (recorder.anyNested());
}

// The rows destroy the coalescer at different moments, three of them while its own nudge is still
// running. That nudge must notice after a listener or callback returns that its object is gone,
// touch no members, and still leave one end for the one begin.
TEST_F (CoalescerFixture, OwnerDestroyedMidGestureEndsItExactlyOnce)
{
    struct Case { const char* name; std::function<void (CoalescerFixture&)> run; };
    const Case cases[] = {
        { "between steps", [] (CoalescerFixture& f)
          {
              f.coalescer->nudge (1, decibelGrid(), false);
              f.coalescer.reset();
          } },
        { "inside the value change", [] (CoalescerFixture& f)
          {
              f.recorder.onValue = [&f] { f.coalescer.reset(); };
              f.coalescer->nudge (1, decibelGrid(), false);
          } },
        { "inside the begin", [] (CoalescerFixture& f)
          {
              f.recorder.onBegin = [&f] { f.coalescer.reset(); };
              f.coalescer->nudge (1, decibelGrid(), false);
          } },
        { "inside the callback", [] (CoalescerFixture& f)
          {
              // This flushed nudge supplies the one pair that the shared checks expect. The second
              // nudge loses its coalescer in the callback, before any begin.
              f.coalescer->nudge (1, decibelGrid(), false);
              f.coalescer->flush();
              f.coalescer->setCallback ([&f] { f.coalescer.reset(); });
              f.coalescer->nudge (1, decibelGrid(), false);
          } },
    };

    for (const auto& c : cases)
    {
        coalescer = std::make_unique<GestureCoalescer>();
        coalescer->setParameter (&gain);
        recorder.events.clear();
        // Removes the hooks of the previous row, which would otherwise destroy the new coalescer
        // at the wrong moment.
        recorder.onValue = recorder.onBegin = nullptr;

        c.run (*this);

        EXPECT_EQ (coalescer, nullptr) << c.name;
        EXPECT_EQ (recorder.count (Kind::begin), recorder.count (Kind::end)) << c.name;
        EXPECT_EQ (recorder.count (Kind::end), 1) << c.name;
        EXPECT_FALSE (recorder.anyNested()) << c.name;
    }

    recorder.onValue = recorder.onBegin = nullptr;
    kittest::pumpFor (500); // no timer of a destroyed coalescer fires
    EXPECT_EQ (recorder.count (Kind::end), 1);
}

// Zero steps must not open an empty gesture, and flush and keepAlive must do nothing while none is
// open. A null target is allowed and turns later nudges into no-ops.
TEST_F (CoalescerFixture, NothingHappensWithoutATargetOrSteps)
{
    coalescer->nudge (0, decibelGrid(), false);
    coalescer->flush();
    coalescer->keepAlive();
    coalescer->setParameter (nullptr);
    coalescer->nudge (1, decibelGrid(), false);
    EXPECT_TRUE (recorder.events.empty());
}

// Calling keepAlive restarts the gap without sending a value. The loop does so about every 100 ms
// for 700 ms, so the gesture outlives a gap that would otherwise have closed it.
TEST_F (CoalescerFixture, KeepAliveHoldsTheGestureOpenPastTheGap)
{
    coalescer->nudge (1, decibelGrid(), false);
    auto last = juce::Time::getMillisecondCounter();
    const auto opened = last;

    while (juce::Time::getMillisecondCounter() - opened < 700)
    {
        kittest::pumpFor (100);
        if (juce::Time::getMillisecondCounter() - last >= 350)
            GTEST_SKIP() << "the machine stalled between two keep-alives";
        coalescer->keepAlive();
        last = juce::Time::getMillisecondCounter();
    }

    EXPECT_EQ (recorder.count (Kind::end), 0) << "open for 700 ms, longer than the gap";
    ASSERT_TRUE (kittest::pumpUntil ([&] { return recorder.count (Kind::end) > 0; }, 3000));
    // The gap is measured from the last keepAlive, not from the nudge that opened the gesture.
    EXPECT_GE (recorder.last (Kind::end)->ms - last, 400u);
    EXPECT_EQ (recorder.count (Kind::begin), 1);
}
