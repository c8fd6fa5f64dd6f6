/*
 * Follows control changes through the MIDI learn engine, from the queue to parameter values,
 * gestures and undo steps. send() offers a message to the queue and tick() drains it, so each test
 * decides which messages share a tick and which are split over several. Between ticks the engine
 * keeps halves of 14-bit values, toggle latches, the learn target and an open undo step, and the
 * tests probe when that memory must survive and when it must be dropped. The order of sends,
 * ticks, gestures and state changes is therefore the substance of a test and cannot be rearranged
 * freely.
 */
#include "midi/MidiTestSupport.h"

#include <cmath>
#include <vector>

using kestrin::midi::MidiLearn;
using miditest::LearnProcessor;
using miditest::makeMapping;
using miditest::Mapping;

namespace
{
/** Counts begin, value and end calls on one parameter, and can run an action inside a value call. */
struct ParameterWatch : juce::AudioProcessorParameter::Listener
{
    // Listens for as long as it lives, so a watch is declared after the processor that owns the
    // parameter; it is then destroyed, and unregistered, first.
    explicit ParameterWatch (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterWatch() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float v) override
    {
        ++values;
        last = v;
        // The action is taken out before it runs, so it runs once: if it ticks the engine and the
        // value changes again, this call finds onValue empty and does not recurse.
        if (onValue != nullptr)
            std::exchange (onValue, nullptr)();
    }

    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
    int values = 0, begins = 0, ends = 0;
    float last = -1.0f;
    std::function<void()> onValue;
};

// The given controller carries the coarse half and the one 32 higher the fine half, so a binding
// to CC 1 also takes CC 33.
Mapping highRes (const juce::String& id, int cc)
{
    auto m = makeMapping (id, cc);
    m.highResolution = true;
    return m;
}

Mapping toggle (const juce::String& id, int cc)
{
    auto m = makeMapping (id, cc);
    m.toggle = true;
    return m;
}
} // namespace

TEST (MidiLearnEngine, NothingIsQueuedWithoutBindingsOrLearning)
{
    LearnProcessor p;
    p.tick();

    // Were these queued, the ring would be full and the value after the binding dropped.
    for (int i = 0; i < 2000; ++i)
        p.send (1, 7, 10);

    p.bind (makeMapping ("gain", 7));
    p.send (1, 7, 127);
    p.tick();
    EXPECT_EQ (1.0f, p.value ("gain"));
}

TEST (MidiLearnEngine, AFullRingDropsTheNewestEvent)
{
    LearnProcessor p;
    p.bind (makeMapping ("gain", 7));

    // Fills the ring to its last place with one value, so that only the send after the loop is one
    // too many.
    for (int i = 0; i < MidiLearn::eventRingSize; ++i)
        p.send (1, 7, 10);
    p.send (1, 7, 127); // the 1025th

    p.tick();
    // The value is 10 / 127 and not 1.0: the event that found the ring full was dropped, and the
    // ones already queued were kept.
    EXPECT_FLOAT_EQ (10.0f / 127.0f, p.value ("gain"));

    p.send (1, 7, 127);
    p.tick();
    EXPECT_EQ (1.0f, p.value ("gain")) << "room again after the drain";
}

TEST (MidiLearnEngine, EventsOlderThanAGestureCompareAcrossTheCounterWrap)
{
    // The expectations follow event minus gesture in 32-bit arithmetic that wraps, where a result
    // with the top bit set means older. 0xFFFFFFFF minus 1 is 0xFFFFFFFE, so older; 1 minus
    // 0xFFFFFFFF is 2, so not older. A plain comparison would get both of these wrong.
    struct Case { uint32_t event, gesture; bool older; };
    const Case cases[] = {
        { 5, 5, false }, { 4, 5, true }, { 6, 5, false },
        { 0xFFFFFFFFu, 1, true },  // stamped just before the wrap, gesture just after
        { 1, 0xFFFFFFFFu, false }, // the other way round
        { 0x80000000u, 0, true },  // half the circle apart counts as older
        { 0x7FFFFFFFu, 0, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.older, MidiLearn::isOlderThanGesture (c.event, c.gesture)) << c.event << " vs " << c.gesture;
}

TEST (MidiLearnEngine, MidiWaitsWhileTheUserHoldsAGestureAndDropsWhatCameBeforeItsEnd)
{
    LearnProcessor p;
    p.bind (makeMapping ("gain", 7));
    auto& gain = p.parameter ("gain");
    const auto start = gain.getValue();

    gain.beginChangeGesture();
    p.send (1, 7, 127);
    p.tick();
    EXPECT_EQ (start, gain.getValue()) << "held";

    // Queued while the gesture is open but drained after its end. What counts is when the message
    // arrived, not when the tick reads it; otherwise a stale 64 would pull the value away from
    // where the user let go.
    p.send (1, 7, 64);
    gain.endChangeGesture();
    p.tick();
    EXPECT_EQ (start, gain.getValue()) << "arrived before the gesture ended";

    p.send (1, 7, 0);
    p.tick();
    EXPECT_EQ (0.0f, gain.getValue()) << "the first after the end applies";
}

TEST (MidiLearnEngine, LearningRefusesReservedControllersThenBindsTheFirstControlChange)
{
    LearnProcessor p;
    p.learn.beginLearn ("gain");
    EXPECT_EQ (MidiLearn::listeningText, p.learn.status);

    p.send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    p.send (juce::MidiMessage::pitchWheel (1, 9000));
    const juce::uint8 sysex[] = { 0x7D, 0x01 };
    p.send (juce::MidiMessage::createSysExMessage (sysex, 2));
    p.tick();
    EXPECT_EQ (MidiLearn::listeningText, p.learn.status) << "notes, pitch bend and sysex never enter";

    // These numbers have fixed uses in the MIDI standard, such as data entry, parameter selection
    // and channel mode. Each is refused, but the target stays, so the user can simply move another
    // control.
    for (const int reserved : { 6, 38, 96, 101, 121, 127 })
    {
        p.send (1, reserved, 10);
        p.tick();
        EXPECT_EQ (MidiLearn::reservedControllerText, p.learn.status) << reserved;
        EXPECT_EQ (juce::String ("gain"), p.learn.learnTarget) << reserved << ": still listening";
    }

    const auto before = p.value ("gain");
    // Comes on channel 3, and the channel becomes part of the binding: further down the same CC 7
    // on channel 1 moves nothing.
    p.send (3, 7, 100);
    p.send (3, 7, 127); // queued in the same tick: dropped with the old generation
    p.tick();

    EXPECT_EQ (juce::String ("Bound: CC 7, channel 3"), p.learn.status);
    EXPECT_TRUE (p.learn.learnTarget.isEmpty());
    EXPECT_EQ (before, p.value ("gain")) << "the learned message and those after it move nothing";
    const auto list = p.learn.getMappings();
    ASSERT_EQ (1u, list.size());
    EXPECT_EQ (makeMapping ("gain", 7, 3), list[0]);

    p.send (1, 7, 127);
    p.tick();
    EXPECT_EQ (before, p.value ("gain")) << "another channel";

    p.send (3, 7, 127);
    p.tick();
    EXPECT_EQ (1.0f, p.value ("gain"));
    EXPECT_EQ (juce::String ("Receiving: CC 7"), p.learn.status);
}

TEST (MidiLearnEngine, LearningUnknownOrFixedParametersChangesNothing)
{
    LearnProcessor p;
    for (const char* id : { "nothere", "fixed" })
    {
        // A refusal has to leave both the target and the status as they were, as if learning had
        // not been asked for.
        p.learn.beginLearn (id);
        EXPECT_TRUE (p.learn.learnTarget.isEmpty()) << id;
        EXPECT_EQ (MidiLearn::nothingReceivedText, p.learn.status) << id;
    }

    p.learn.beginLearn ("gain");
    // After the cancel there are neither bindings nor a target, so the control change that follows
    // must not be bound.
    p.learn.cancelLearn();
    p.send (1, 7, 100);
    p.tick();
    EXPECT_TRUE (p.learn.getMappings().empty());
    EXPECT_EQ (MidiLearn::nothingReceivedText, p.learn.status);
}

TEST (MidiLearnEngine, RelearningOneParameterKeepsTheOtherBindingsHalvesAndLatches)
{
    LearnProcessor p;
    p.bind (highRes ("gain", 1));
    p.bind (toggle ("bypass", 20));
    p.bind (makeMapping ("freq", 7));

    p.send (1, 1, 127);  // coarse half only
    p.send (1, 20, 127); // flips and latches
    p.tick();
    ASSERT_EQ (1.0f, p.value ("bypass"));

    // Learning changes the list of bindings. gain is holding half a pair and bypass a latch at
    // this point, and both have to come through the change, or moving one control would disturb
    // the others.
    p.learn.beginLearn ("freq");
    p.send (1, 9, 50);
    p.tick();
    ASSERT_EQ (juce::String ("Bound: CC 9, channel 1"), p.learn.status);
    ASSERT_EQ (3u, p.learn.getMappings().size()) << "replaced, not added";

    // 127 * 128 + 127 is 16383, the full range, and it can only come out if the coarse 127 sent
    // before the relearn was kept.
    p.send (1, 33, 127); // completes the pair begun before the relearn
    p.send (1, 20, 127); // still latched: no flip
    p.tick();
    EXPECT_EQ (1.0f, p.value ("gain"));
    EXPECT_EQ (1.0f, p.value ("bypass"));
}

TEST (MidiLearnEngine, FourteenBitPairsApplyTheLastValueOfATickOnce)
{
    LearnProcessor p;
    p.bind (highRes ("gain", 1));
    ParameterWatch watch (p.parameter ("gain"));
    const auto start = p.value ("gain");

    p.send (1, 1, 127);
    p.tick();
    EXPECT_EQ (start, p.value ("gain")) << "the coarse half alone";
    p.send (1, 1, 100);
    p.tick();
    EXPECT_EQ (start, p.value ("gain"));

    // The fine half meets the coarse 100 from the tick before, then the new coarse 127 meets that
    // fine half. Either order completes a value, and the last one in the tick is applied.
    p.send (1, 33, 127);
    p.send (1, 1, 127);
    p.tick();
    EXPECT_EQ (1.0f, p.value ("gain")) << "127/127";

    // 64 * 128 + 0 is 8192, just above the middle of 0 to 16383. The fine 127 still held from
    // before must not show in the result.
    p.send (1, 1, 64);
    p.send (1, 33, 0);
    p.tick();
    EXPECT_NEAR (8192.0 / 16383.0, p.value ("gain"), 1e-6);

    // The counts start afresh here. Four messages in one tick must reach the host as one begin,
    // one value and one end, with the final 20 * 128 + 7 = 2567 of 16383; the earlier 10 and 5
    // leave no trace.
    watch.values = watch.begins = watch.ends = 0;
    p.send (1, 1, 10);
    p.send (1, 33, 5);
    p.send (1, 1, 20);
    p.send (1, 33, 7);
    p.tick();
    EXPECT_EQ (1, watch.values);
    EXPECT_EQ (1, watch.begins);
    EXPECT_EQ (1, watch.ends);
    EXPECT_NEAR ((20.0 * 128 + 7) / 16383.0, p.value ("gain"), 1e-6);
    EXPECT_EQ (juce::String ("Receiving: CC 33"), p.learn.status) << "the message that completed the value";
}

TEST (MidiLearnEngine, AUserGestureRestartsFourteenBitPairing)
{
    LearnProcessor p;
    p.bind (highRes ("gain", 1));
    p.send (1, 1, 64);
    p.send (1, 33, 0);
    p.tick();

    auto& gain = p.parameter ("gain");
    gain.beginChangeGesture();
    gain.endChangeGesture();
    const auto afterUser = gain.getValue();

    // With the old fine 0 this would apply 127 * 128 = 16256 of 16383, about 0.99. After a gesture
    // both halves have to arrive again, so that no value mixes a new half with one from before the
    // user's edit.
    p.send (1, 1, 127);
    p.tick();
    EXPECT_EQ (afterUser, gain.getValue()) << "the fine half from before the gesture is gone";
    p.send (1, 33, 127);
    p.tick();
    EXPECT_EQ (1.0f, gain.getValue());
}

TEST (MidiLearnEngine, TogglesFlipOnEachPress)
{
    LearnProcessor p;
    p.bind (toggle ("bypass", 20));

    // The rows share one processor and build on each other, since the latch left by one decides
    // what the next does. For example, 63 releases without a flip, and only therefore does the
    // following 64 count as a press and flip 0 to 1.
    struct Step { int value; float expected; const char* what; };
    const Step steps[] = {
        { 127, 1.0f, "a press flips" },
        { 127, 1.0f, "a second press without a release does nothing" },
        { 0, 1.0f, "a release moves nothing" },
        { 127, 0.0f, "the next press flips back" },
        { 100, 0.0f, "64 and above is still pressed" },
        { 63, 0.0f, "below 64 releases" },
        { 64, 1.0f, "64 presses" },
    };

    for (const auto& s : steps)
    {
        p.send (1, 20, s.value);
        p.tick();
        EXPECT_EQ (s.expected, p.value ("bypass")) << s.what;
    }

    // The last row left the switch held, so a release is needed before the press below can count.
    p.send (1, 20, 0);
    p.tick();
    p.parameter ("bypass").setValue (0.5f); // a host may leave a switch half way
    p.send (1, 20, 127);
    p.tick();
    EXPECT_EQ (0.0f, p.value ("bypass")) << "exactly 0.5 counts as on";
}

TEST (MidiLearnEngine, TogglePressesWithinOneTickFlipOncePerPress)
{
    // Presses are counted as rises to 64 or above after a release, so looking at the last value
    // alone would not do: one press and two presses both end at 127, but the second flips back. In
    // the three-press case the leading 0 changes nothing, and the three rises go 0, 1, 0, 1.
    struct Case { const char* what; bool heldBefore; std::vector<int> values; float expected; };
    const Case cases[] = {
        { "press and release", false, { 127, 0 }, 1.0f },
        { "two presses", false, { 127, 0, 127 }, 0.0f },
        { "three presses", false, { 0, 127, 0, 127, 0, 127 }, 1.0f },
        { "still held", true, { 127, 127 }, 0.0f },
        { "release, press", true, { 0, 127 }, 1.0f },
        { "release only", true, { 100, 0 }, 0.0f },
    };

    for (const auto& c : cases)
    {
        LearnProcessor p;
        p.bind (toggle ("bypass", 20));
        if (c.heldBefore)
        {
            p.send (1, 20, 127);
            p.tick();
            // The press above latched the switch and flipped it on. Setting it back by hand keeps
            // the latch, so every case starts from 0 and differs only in whether the control is
            // held.
            p.parameter ("bypass").setValueNotifyingHost (0.0f);
        }

        for (const int v : c.values)
            p.send (1, 20, v);
        p.tick();
        EXPECT_EQ (c.expected, p.value ("bypass")) << c.what;
    }
}

TEST (MidiLearnEngine, AFloodAppliesTheLastValuePerControllerAndChannelOncePerTick)
{
    LearnProcessor p (24);
    // The bindings share CC 7 and are made without a channel, so they follow channels 1 and 2
    // alike.
    for (int i = 0; i < 24; ++i)
        p.bind (makeMapping ("p" + juce::String (i), 7));
    ParameterWatch watch (p.parameter ("p0"));

    for (int i = 0; i < 300; ++i)
        p.send (2, 7, i % 128);
    // With the 300 before and the single CC 8 after, this makes 1001 events, below the 1024 the
    // ring holds, so nothing is dropped. The last value here is 699 % 128 = 59, which all 24
    // parameters end on.
    for (int i = 0; i < 700; ++i)
        p.send (1, 7, i % 128);
    // An unbound controller must not take over the status, which is still expected to name CC 7
    // although this came last.
    p.send (1, 8, 5); // bound to nothing
    p.tick();

    EXPECT_EQ (2, watch.begins) << "one value per channel, not 1000";
    EXPECT_EQ (2, watch.values);
    for (int i = 0; i < 24; ++i)
        EXPECT_FLOAT_EQ ((float) (699 % 128) / 127.0f, p.value ("p" + juce::String (i))) << "channel 1's came last";
    EXPECT_EQ (juce::String ("Receiving: CC 7"), p.learn.status);

    // The order of the last values decides: channel 2's comes last now.
    p.send (2, 7, 1);
    p.send (1, 7, 2);
    p.send (2, 7, 3);
    p.tick();
    EXPECT_FLOAT_EQ (3.0f / 127.0f, p.value ("p23"));
}

TEST (MidiLearnEngine, ALongRunOfMovesIsOneUndoStepThatDoesNotGrow)
{
    LearnProcessor p;
    p.bind (makeMapping ("gain", 7));
    p.bind (makeMapping ("freq", 8));
    const auto gainBefore = p.value ("gain");
    const auto freqBefore = p.value ("freq");

    for (int t = 0; t < 1000; ++t) // ten seconds of ticks
    {
        p.send (1, 7, t % 128);
        p.send (1, 8, 127 - t % 128);
        p.tick();
    }
    p.apvts.copyState(); // the tree's own flush finds nothing left to record

    EXPECT_EQ ((juce::StringArray { "MIDI controller" }), p.undoManager.getUndoDescriptions());
    // One action covers both parameters and all 1000 ticks, so the history stays the same size
    // however long a control is moved, and one undo takes the whole run back.
    EXPECT_EQ (1, p.undoManager.getNumActionsInCurrentTransaction()) << "was two per tick";

    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_EQ (gainBefore, p.value ("gain"));
    EXPECT_FLOAT_EQ (freqBefore, p.value ("freq"));
    EXPECT_FALSE (p.undoManager.canUndo());

    ASSERT_TRUE (p.undoManager.redo());
    // Redo brings back the end of the run: at t = 999 the remainder is 103, so gain is 103 / 127
    // and freq 24 / 127.
    EXPECT_FLOAT_EQ ((float) (999 % 128) / 127.0f, p.value ("gain"));
    EXPECT_FLOAT_EQ ((float) (127 - 999 % 128) / 127.0f, p.value ("freq"));
}

TEST (MidiLearnEngine, AUserEditBetweenRunsSeparatesTheirUndoSteps)
{
    LearnProcessor p;
    p.bind (makeMapping ("gain", 7));
    auto& freq = p.parameter ("freq");

    p.send (1, 7, 30);
    p.tick();
    freq.setValueNotifyingHost (0.75f); // a host's automation, recorded into whatever step is open
    // The edit in between closes the first run, so 60 starts a second step and 90 joins it.
    // Undoing once therefore goes from 90 straight back to 30; freq stays at 0.75 because its
    // change lies in the first step.
    p.send (1, 7, 60);
    p.tick();
    p.send (1, 7, 90);
    p.tick();
    p.apvts.copyState();

    EXPECT_EQ ((juce::StringArray { "MIDI controller", "MIDI controller" }), p.undoManager.getUndoDescriptions());
    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_FLOAT_EQ (30.0f / 127.0f, p.value ("gain")) << "the second run undone";
    EXPECT_FLOAT_EQ (0.75f, freq.getValue());
    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_FLOAT_EQ (0.5f, p.value ("gain"));
}

TEST (MidiLearnEngine, ReversedRangesAndChoiceParameters)
{
    LearnProcessor p;
    auto reversed = makeMapping ("gain", 7);
    // min is what controller value 0 gives and max what 127 gives, so a min above the max turns
    // the direction round.
    reversed.min = 1.0f;
    reversed.max = 0.0f;
    p.bind (reversed);
    p.bind (makeMapping ("type", 8));

    p.send (1, 7, 0);
    p.tick();
    EXPECT_EQ (1.0f, p.value ("gain"));
    p.send (1, 7, 127);
    p.tick();
    EXPECT_EQ (0.0f, p.value ("gain"));

    auto* type = dynamic_cast<juce::AudioParameterChoice*> (&p.parameter ("type"));
    for (int v = 0; v <= 127; ++v)
    {
        p.send (1, 8, v);
        p.tick();
        // The six choices sit at multiples of 1/5, so the value times 5 must be whole. The nearest
        // one is taken: 12 / 127 * 5 is 0.47 and gives index 0, 13 / 127 * 5 is 0.51 and gives
        // index 1.
        const auto steps = p.value ("type") * 5.0f;
        EXPECT_NEAR (std::round (steps), steps, 1e-5) << v;
        EXPECT_EQ (juce::roundToInt (v / 127.0f * 5.0f), type->getIndex()) << v;
    }
}

TEST (MidiLearnEngine, AStateReplacementWhileLearningEndsItAndResetsBindings)
{
    LearnProcessor p;
    p.bind (highRes ("gain", 1));
    p.bind (toggle ("bypass", 20));
    p.send (1, 1, 127);
    p.send (1, 20, 127);
    p.tick();
    ASSERT_EQ (1.0f, p.value ("bypass"));

    p.learn.beginLearn ("freq");
    p.send (1, 9, 10); // queued before the replacement
    p.learn.stateReplaced();
    p.send (1, 9, 11); // not even queued: disarmed until the rebuild
    p.tick();

    EXPECT_TRUE (p.learn.learnTarget.isEmpty());
    EXPECT_EQ (MidiLearn::nothingReceivedText, p.learn.status);
    EXPECT_EQ (2u, p.learn.getMappings().size()) << "nothing was learned";

    // Unlike a relearn, a replaced state starts the bindings afresh. A fine half alone then
    // completes nothing, and bypass, which was on and held, takes the 127 as a new press and goes
    // off.
    p.send (1, 33, 127); // the coarse half from before is forgotten
    p.send (1, 20, 127); // the latch is forgotten: flips
    const auto gainBefore = p.value ("gain");
    p.tick();
    EXPECT_EQ (gainBefore, p.value ("gain"));
    EXPECT_EQ (0.0f, p.value ("bypass"));
}

TEST (MidiLearnEngine, ControllerMovesAreAnUndoStepOfTheirOwn)
{
    LearnProcessor p;
    p.bind (makeMapping ("gain", 7));
    auto& freq = p.parameter ("freq");

    p.undoManager.beginNewTransaction ("Move band");
    // The parameter tree hands a changed value to the undo manager when it flushes, not during
    // this call. The edit has to be written out before the controller's step opens, or undoing the
    // moves would take 0.75 back as well.
    freq.setValueNotifyingHost (0.75f);

    for (const int v : { 30, 60, 127 })
    {
        p.send (1, 7, v);
        p.tick();
    }
    p.apvts.copyState(); // the tree's own flush

    EXPECT_EQ (MidiLearn::undoTransactionName, p.undoManager.getUndoDescription());
    EXPECT_EQ ((juce::StringArray { "MIDI controller", "Move band" }), p.undoManager.getUndoDescriptions()) << "the moves made one step";

    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_FLOAT_EQ (0.5f, p.value ("gain")) << "back where it started";
    EXPECT_FLOAT_EQ (0.75f, freq.getValue()) << "the user's edit stays";
    EXPECT_EQ (juce::String ("Move band"), p.undoManager.getUndoDescription());
}

TEST (MidiLearnEngine, AFullListEndsLearningSayingTheMappingWasNotStored)
{
    LearnProcessor p (520);
    // Only five controller numbers are shared among all these parameters, so the limit is on the
    // number of mappings and not of controllers.
    for (int i = 0; i < (int) MidiLearn::maxMappings; ++i)
        p.bind (makeMapping ("p" + juce::String (i), 1 + i % 5));

    EXPECT_FALSE (p.learn.setMapping (makeMapping ("gain", 7))) << "a 513th";
    EXPECT_TRUE (p.learn.setMapping (makeMapping ("p0", 9))) << "replacing one of the 512";

    // The 513th mapping is refused as above, so learning has to end with a status that says so; a
    // "Bound" text would claim a binding that does not exist.
    p.learn.beginLearn ("gain");
    p.send (1, 7, 1);
    p.tick();
    EXPECT_TRUE (p.learn.learnTarget.isEmpty());
    EXPECT_EQ (MidiLearn::mappingNotStoredText, p.learn.status);
}

TEST (MidiLearnEngine, ACalloutMayReenterThePumpOrShutTheEngineDown)
{
    {
        LearnProcessor p;
        p.bind (makeMapping ("gain", 7));
        ParameterWatch watch (p.parameter ("gain"));
        // Ticks from inside the value call, while the outer tick is still in the middle of its
        // gesture. The single end checked below shows that the inner tick did not apply the move a
        // second time.
        watch.onValue = [&p] { p.tick(); }; // as a nested message loop would
        p.send (1, 7, 127);
        p.tick();
        EXPECT_EQ (1.0f, p.value ("gain"));
        EXPECT_EQ (1, watch.ends);

        // If the nested tick left the engine thinking it was still busy, this message would move
        // nothing.
        p.send (1, 7, 0);
        p.tick();
        EXPECT_EQ (0.0f, p.value ("gain")) << "the pump still ticks";
    }
    {
        LearnProcessor p;
        p.bind (makeMapping ("gain", 7));
        // Both parameters follow the same CC and gain was bound first, so the shutdown inside
        // gain's value call comes while freq is still waiting for its value.
        p.bind (makeMapping ("freq", 7));
        ParameterWatch watch (p.parameter ("gain"));
        watch.onValue = [&p] { p.learn.shutdown(); };
        const auto freqBefore = p.value ("freq");
        p.send (1, 7, 127);
        p.tick();

        EXPECT_FALSE (p.learn.isRunning());
        // The begin has already gone out when the engine shuts down, so the end must follow, or
        // the host would take the parameter as held from then on.
        EXPECT_EQ (1, watch.ends) << "the gesture the host was told of is ended";
        EXPECT_EQ (freqBefore, p.value ("freq")) << "nothing applied after the shutdown";
        p.learn.shutdown();
        // Runs the message loop while the processor still exists, so that the deletion does not
        // carry over into a later test.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20); // the posted pump deletion
    }
}

TEST (MidiLearnEngine, ASecondShutdownAndATickAlreadyDueDoNothing)
{
    LearnProcessor p;
    p.bind (makeMapping ("gain", 7));
    p.send (1, 7, 127);
    // Fetched before the shutdown and usable only until the message loop next runs, because that
    // is when the posted deletion happens.
    auto* pump = p.learn.getPump();

    std::thread elsewhere ([&p] { p.learn.shutdown(); }); // deletion of the pump is posted
    elsewhere.join();
    EXPECT_FALSE (p.learn.isRunning());

    const auto before = p.value ("gain");
    // Stands for a timer call that was already due when the engine stopped. The 127 is still
    // unapplied at this point, and it must stay so.
    pump->timerCallback();
    EXPECT_EQ (before, p.value ("gain"));

    // After the end a second shutdown, a late message and a replaced state may still come from the
    // host, in any order, and none may move a parameter. The loop run below deletes the pump, so
    // the pointer must not be used after it.
    p.learn.shutdown();
    p.send (1, 7, 0);
    p.learn.stateReplaced();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (before, p.value ("gain"));
}
