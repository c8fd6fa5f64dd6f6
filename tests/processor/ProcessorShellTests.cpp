/*
 * Checks the processor as a host first meets it: the bus layouts it accepts, the buses it
 * declares, its answers to plain host queries and its state straight after construction. Each test
 * builds its own processor, so parameter and undo state cannot leak between tests. Two things
 * outlive a processor here, the static wrapper type and the art store's use count; the tests
 * concerned put the first back and measure the second against its starting value.
 */
#include <gtest/gtest.h>

#include "family/ArtStore.h"
#include "processor/RavekAudioProcessor.h"

namespace
{
using Set = juce::AudioChannelSet;

// Position in a list is the bus index, so a second input is the side-chain. An empty list means no
// bus in that direction, which differs from a bus that is present but disabled.
juce::AudioProcessor::BusesLayout makeLayout (std::initializer_list<Set> inputs, std::initializer_list<Set> outputs)
{
    juce::AudioProcessor::BusesLayout layout;
    for (const auto& s : inputs)
        layout.inputBuses.add (s);
    for (const auto& s : outputs)
        layout.outputBuses.add (s);
    return layout;
}
} // namespace

TEST (ProcessorShell, BusLayoutRules)
{
    RavekAudioProcessor processor;

    struct Case
    {
        const char* what;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    };

    // Equal main input and output are needed but not enough: 5.1 in and out match, as do two
    // disabled main buses, and both rows are refused.
    const Case cases[] = {
        { "stereo in/out, side-chain disabled", makeLayout ({ Set::stereo(), Set::disabled() }, { Set::stereo() }), true },
        { "stereo in/out, no side-chain bus", makeLayout ({ Set::stereo() }, { Set::stereo() }), true },
        { "mono in/out, stereo side-chain", makeLayout ({ Set::mono(), Set::stereo() }, { Set::mono() }), true },
        { "stereo in/out, mono side-chain", makeLayout ({ Set::stereo(), Set::mono() }, { Set::stereo() }), true },
        { "stereo in, mono out", makeLayout ({ Set::stereo(), Set::disabled() }, { Set::mono() }), false },
        { "three input buses", makeLayout ({ Set::stereo(), Set::stereo(), Set::stereo() }, { Set::stereo() }), false },
        { "5.1 side-chain enabled", makeLayout ({ Set::stereo(), Set::create5point1() }, { Set::stereo() }), false },
        { "main input disabled", makeLayout ({ Set::disabled(), Set::stereo() }, { Set::disabled() }), false },
        { "5.1 main bus", makeLayout ({ Set::create5point1() }, { Set::create5point1() }), false },
        { "no output bus", makeLayout ({ Set::stereo() }, {}), false },
        { "two output buses", makeLayout ({ Set::stereo() }, { Set::stereo(), Set::stereo() }), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (c.layout), c.accepted) << c.what;
}

TEST (ProcessorShell, DeclaresInputSidechainAndOutputBuses)
{
    RavekAudioProcessor processor;

    // These stop the test on a wrong count, because the lines below dereference the result of
    // getBus, which is null for an index out of range.
    ASSERT_EQ (processor.getBusCount (true), 2);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabled());
    EXPECT_FALSE (processor.getBus (true, 1)->isEnabled());
    EXPECT_EQ (processor.getBus (true, 1)->getDefaultLayout(), Set::stereo());
}

TEST (ProcessorShell, AaxWrapperDeclaresNoSidechain)
{
    // The bus set depends on this static at construction, so it is changed before the processor
    // exists. The checks are EXPECT, not ASSERT: an early return would skip the restore and leave
    // later tests running as AAX.
    const auto saved = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_AAX;
    {
        RavekAudioProcessor processor;
        EXPECT_EQ (processor.getBusCount (true), 1);
        EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
        EXPECT_EQ (processor.getBusCount (false), 1);
    }
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = saved;
}

TEST (ProcessorShell, PlainOverrides)
{
    RavekAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Sarex EQ");
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 0.05);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    // One program exists, so 5 and 3 are both out of range: the name is still given and the
    // current program stays 0.
    EXPECT_EQ (processor.getProgramName (5), "Default");
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    auto* bypass = processor.getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    // Compares addresses: the host must get the very parameter held in the tree, not a second one.
    EXPECT_EQ (bypass, processor.apvts.getParameter ("bypass"));
    EXPECT_EQ (&static_cast<kestrin::GuardedUndoOwner&> (processor).getUndoGuard(), &processor.undoGuard);
}

TEST (ProcessorShell, IsCreatedOverAlignedByTheFactory)
{
    static_assert (alignof (RavekAudioProcessor) >= 64);

    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    ASSERT_NE (dynamic_cast<RavekAudioProcessor*> (processor.get()), nullptr);
    // Alignment above the default for new needs an over-aligned allocation, so the address the
    // factory really returns is tested.
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (processor.get()) % 64, 0u);
}

TEST (ProcessorShell, StartsWithEqualSlotsVersionAndEmptyUndo)
{
    RavekAudioProcessor processor;

    EXPECT_TRUE (processor.slotA.isEquivalentTo (processor.apvts.state));
    EXPECT_TRUE (processor.slotB.isEquivalentTo (processor.apvts.state));
    EXPECT_EQ ((int) processor.apvts.state.getProperty ("sarexVersion"), 3);
    EXPECT_EQ ((int) processor.slotA.getProperty ("sarexVersion"), 3);
    EXPECT_TRUE (processor.slotIsA.load());
    EXPECT_EQ (processor.soloBand.load(), -1);
    EXPECT_FLOAT_EQ (processor.outputPeakDb.load(), -100.0f);
    EXPECT_FLOAT_EQ (processor.outputRmsDb.load(), -100.0f);
    EXPECT_FALSE (processor.undoManager.canUndo());
    EXPECT_FALSE (processor.undoManager.canRedo());
    EXPECT_EQ (processor.undoGuard.flags, 0);
}

TEST (ProcessorShell, LifecycleRestoresArtUsageAndShutsMidiLearnDown)
{
    using kestrin::family::art::Store;
    // Measured relative to the start, since other users in the process may already be counted.
    const int before = Store::getProcessorUses();

    // The second round shows that the store can be taken up again after its count fell back.
    for (int round = 0; round < 2; ++round)
    {
        auto processor = std::make_unique<RavekAudioProcessor>();
        EXPECT_EQ (Store::getProcessorUses(), before + 1);
        EXPECT_TRUE (processor->midiLearn.isRunning());

        processor->midiLearn.shutdown();
        EXPECT_FALSE (processor->midiLearn.isRunning());
        processor->midiLearn.shutdown(); // a second call finds nothing to do
        processor.reset();

        EXPECT_EQ (Store::getProcessorUses(), before);
    }
}

TEST (ProcessorShell, QualityIndexFollowsTheParameter)
{
    RavekAudioProcessor processor;
    EXPECT_EQ (processor.qualityIndex.load(), 0);

    auto* quality = processor.apvts.getParameter ("quality");
    // The host-facing setter takes a normalised value, hence the conversion. The index must have
    // followed by the time the call returns, as no message loop runs here.
    quality->setValueNotifyingHost (quality->convertTo0to1 (2.0f));
    EXPECT_EQ (processor.qualityIndex.load(), 2);
}
