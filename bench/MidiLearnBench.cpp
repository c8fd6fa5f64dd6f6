// MIDI learn on the real processor, its pump ticked by hand and control changes fed straight into the
// input callback.
// - MidiFloodTick/N: one tick draining a full ring (1024 values of CC 7 on channel 1) with N bindings
//   on CC 7; milliseconds per tick (the pump ticks every 10 ms).
// - MidiMappingRead: getMappings on a "Controller" tree of 511 distinct and 8,300 repeated "Mapping"
//   children, as a crafted chunk can hold; milliseconds per read (the open sheet reads every 100 ms).
// - MidiUndoGrowth/T: two bindings moved together on every one of T ticks (T = 100 is 1 s); the
//   counters give the actions in the open undo step and the undo steps kept.

#include "processor/RavekAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
using kestrin::midi::MidiLearn;

struct MidiRig
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<RavekAudioProcessor> processor = std::make_unique<RavekAudioProcessor>();
    MidiLearn& learn = processor->midiLearn;

    /** The first n automatable parameters, continuous ones only when asked. */
    std::vector<juce::String> automatableParameters (size_t n, bool continuousOnly = true) const
    {
        std::vector<juce::String> ids;
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                if (ranged->isAutomatable() && ids.size() < n
                    && (! continuousOnly || dynamic_cast<juce::AudioParameterFloat*> (ranged) != nullptr))
                    ids.push_back (ranged->paramID);
        return ids;
    }

    void bind (const juce::String& id, int cc)
    {
        MidiLearn::Mapping m;
        m.parameter = id;
        m.cc = cc;
        learn.setMapping (m);
    }

    void send (int controller, int value)
    {
        learn.deviceInput.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, controller, value));
    }

    void tick() { learn.getPump()->timerCallback(); }
};

void MidiFloodTick (benchmark::State& state)
{
    MidiRig rig;
    const auto ids = rig.automatableParameters ((size_t) state.range (0));
    for (const auto& id : ids)
        rig.bind (id, 7);
    rig.tick();

    int round = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < MidiLearn::eventRingSize; ++i)
            rig.send (7, (i + round) % 128);
        ++round;
        state.ResumeTiming();

        rig.tick();
    }

    state.counters["bindings"] = (double) ids.size();
}

void MidiMappingRead (benchmark::State& state)
{
    MidiRig rig;
    const auto ids = rig.automatableParameters (511, false);

    juce::ValueTree tree ("Controller");
    tree.setProperty ("version", 1, nullptr);
    const auto addMapping = [&tree] (const juce::String& id)
    {
        juce::ValueTree child ("Mapping");
        child.setProperty ("parameter", id, nullptr);
        child.setProperty ("cc", 7, nullptr);
        tree.appendChild (child, nullptr);
    };

    for (const auto& id : ids)
        addMapping (id);
    for (int i = 0; i < 8300; ++i)
        addMapping (ids[(size_t) i % ids.size()]);

    {
        const juce::ScopedLock sl (rig.processor->stateLock);
        rig.learn.setControllerTree (tree, false);
    }

    size_t read = 0;
    for (auto _ : state)
        read = rig.learn.getMappings().size();

    state.counters["mappings"] = (double) read;
    state.counters["children"] = (double) tree.getNumChildren();
}

void MidiUndoGrowth (benchmark::State& state)
{
    const auto ticks = (int) state.range (0);
    int actions = 0, steps = 0;

    for (auto _ : state)
    {
        MidiRig rig;
        const auto ids = rig.automatableParameters (2);
        rig.bind (ids[0], 7);
        rig.bind (ids[1], 8);

        for (int t = 0; t < ticks; ++t)
        {
            rig.send (7, t % 128);
            rig.send (8, 127 - t % 128);
            rig.tick();
        }
        rig.processor->apvts.copyState();

        actions = rig.processor->undoManager.getNumActionsInCurrentTransaction();
        steps = rig.processor->undoManager.getUndoDescriptions().size();
    }

    state.counters["actions"] = actions;
    state.counters["steps"] = steps;
}
} // namespace

BENCHMARK (MidiFloodTick)->Arg (1)->Arg (24)->Arg (96)->Unit (benchmark::kMillisecond);
BENCHMARK (MidiMappingRead)->Unit (benchmark::kMillisecond);
BENCHMARK (MidiUndoGrowth)->Arg (100)->Arg (1000)->Arg (6000)->Unit (benchmark::kMillisecond)->Iterations (1);
