// One thread sends control changes as fast as it can, another opens and closes host gestures, while
// the message thread learns, rebinds and replaces the state. Built for ThreadSanitizer runs too.
#include "midi/MidiTestSupport.h"

#include <atomic>
#include <thread>

using kestrin::midi::MidiLearn;
using miditest::LearnProcessor;
using miditest::makeMapping;

namespace
{
constexpr int numControllers = 32;
constexpr int messageThreadIterations = 4000;
constexpr int heldByHost = 4; // the first parameters see host gestures all the time

/** Controller c always sends c + 1, so a value tells which controller moved a parameter. */
float valueSentBy (int cc)
{
    // A 7-bit value v arrives as v / 127, so controller 3 gives 4 / 127. Neighbours lie about
    // 0.0079 apart, far more than the 1e-5 that ValueAudit allows.
    return (float) (cc + 1) / 127.0f;
}

juce::String parameterFor (int index)
{
    return "p" + juce::String (index);
}

/** Checks every value that a pump tick gives a parameter against the controllers bound to it at
    that moment: the engine's bindings, which stand still while a value is applied. */
struct ValueAudit : juce::AudioProcessorParameter::Listener
{
    // The referenced objects must outlive the audit. The listener is registered by address, so the
    // test keeps audits on the heap, where a growing vector does not move them.
    ValueAudit (juce::RangedAudioParameter& p, const bool& inTick, const MidiLearn& engine)
        : parameter (p), insideTick (inTick), learn (engine)
    {
        parameter.addListener (this);
    }

    ~ValueAudit() override { parameter.removeListener (this); }

    // Changes outside a tick, such as those from replacing the state, are not counted. A plain
    // bool suffices as long as values change on the message thread alone; the host thread here
    // only opens and closes gestures.
    void parameterValueChanged (int, float value) override
    {
        if (! insideTick)
            return;

        ++applied;
        // Looks for a match among the current bindings, not the parameter's own number, because
        // learning can bind a different controller to it.
        const auto fromBound = std::any_of (learn.bindings.begin(), learn.bindings.end(), [&] (const MidiLearn::Binding& b)
        {
            return b.parameter == &parameter && std::abs (valueSentBy (b.mapping.cc) - value) < 1.0e-5f;
        });

        if (! fromBound)
            ++wrong;
    }

    void parameterGestureChanged (int, bool) override {}

    juce::RangedAudioParameter& parameter;
    const bool& insideTick;
    const MidiLearn& learn;
    int applied = 0, wrong = 0;
};
} // namespace

TEST (MidiLearnStress, ControlChangesRaceLearningRebindingAndStateReplacement)
{
    LearnProcessor p (numControllers);

    bool inTick = false;
    std::vector<std::unique_ptr<ValueAudit>> audits;
    for (int i = 0; i < numControllers; ++i)
        audits.push_back (std::make_unique<ValueAudit> (p.parameter (parameterFor (i)), inTick, p.learn));

    const auto ownMapping = [] (int i) { return makeMapping (parameterFor (i), i); };

    for (int i = 0; i < numControllers; ++i)
        if (! MidiLearn::isReservedController (i))
            p.bind (ownMapping (i));

    std::atomic<bool> stop { false };
    std::atomic<long> sent { 0 };

    std::thread midiThread ([&]
    {
        for (int n = 0; ! stop.load (std::memory_order_relaxed); ++n)
        {
            const auto cc = n % numControllers;
            // 16 divides 32, so a controller keeps its channel throughout: controller 20 comes on
            // channel 5 each time.
            p.learn.deviceInput.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1 + n % 16, cc, cc + 1));
            sent.fetch_add (1, std::memory_order_relaxed);
        }
    });

    std::thread hostThread ([&]
    {
        for (int n = 0; ! stop.load (std::memory_order_relaxed); ++n)
        {
            auto& parameter = p.parameter (parameterFor (n % heldByHost));
            parameter.beginChangeGesture();
            parameter.endChangeGesture();
        }
    });

    for (int i = 0; i < messageThreadIterations; ++i)
    {
        const auto k = i % numControllers;

        // A learn begun in case 0 can stay open for four ticks, until case 4 cancels it, so it may
        // complete while mappings and state are being replaced.
        switch (i % 6)
        {
            case 0: p.learn.beginLearn (parameterFor (k)); break;
            case 1: p.learn.setMapping (ownMapping ((k + 5) % numControllers)); break;
            case 2:
            {
                const juce::ScopedLock sl (p.stateLock);
                p.apvts.replaceState (p.apvts.copyState());
                p.learn.stateReplaced();
                break;
            }
            case 3:
            {
                // Leaves out controller k, so the parameter with that number loses its own mapping
                // while values from k are still arriving; the audit then catches one that is
                // applied too late.
                std::vector<kestrin::midi::MidiLearn::Mapping> all;
                for (int c = 0; c < numControllers; ++c)
                    if (! MidiLearn::isReservedController (c) && c != k)
                        all.push_back (ownMapping (c));

                const juce::ScopedLock sl (p.stateLock);
                p.learn.setControllerTree (MidiLearn::toValueTree (all), true);
                p.learn.rebuildBindings();
                break;
            }
            case 4: p.learn.cancelLearn(); break;
            default: break;
        }

        inTick = true;
        p.tick();
        inTick = false;
    }

    // Both threads use p, so they are joined before it goes away. A std::thread destroyed while
    // still joinable would also end the program.
    stop.store (true);
    midiThread.join();
    hostThread.join();

    int applied = 0, wrong = 0;
    for (const auto& audit : audits)
    {
        applied += audit->applied;
        wrong += audit->wrong;
    }

    EXPECT_EQ (0, wrong) << "values applied to a parameter from a controller never bound to it";
    // Without this, an engine that applied nothing would pass the check above.
    EXPECT_GT (applied, 0) << "the race applied something at all";
    EXPECT_GT (sent.load(), 0);
}
