/*
 * Builds and tears down the plug-in instance and decides which bus layouts it accepts.
 * Construction caches the parameter pointers, fills both A/B slots from the initial state, clears
 * the undo history and only then starts MIDI learn; destruction stops MIDI learn first. The
 * plug-in entry point also loads the user's default, which the constructor alone does not.
 */
#include "processor/RavekAudioProcessor.h"

#include "editor/RavekAudioProcessorEditor.h"
#include "processor/StateProperties.h"

RavekAudioProcessor::BusesProperties RavekAudioProcessor::makeBusesProperties()
{
    auto buses = BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true);

    if (juce::PluginHostType::getPluginLoadedAs() != wrapperType_AAX)
        buses = buses.withInput ("Sidechain", juce::AudioChannelSet::stereo(), false);

    return buses.withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

RavekAudioProcessor::RavekAudioProcessor()
    : juce::AudioProcessor (makeBusesProperties()),
      apvts (*this, &undoManager, ravek::ids::parameters, createParameterLayout()),
      undoGuard { &undoManager, &stateLock, 0, [this] { apvts.copyState(); } }, // copyState flushes pending values
      midiLearn (&apvts, &stateLock, "Ravek")
{
    cacheParameterPointers();

    // Set before the copies are taken, so both slots carry the version too.
    apvts.state.setProperty (ravek::state::sarexVersion, ravek::state::currentVersion, nullptr);
    slotA = apvts.copyState();
    slotB = apvts.copyState();

    if (apvts.getParameter ("quality") != nullptr)
        apvts.addParameterListener ("quality", this);

    // A listener hears of later changes only, so the starting value is read here, through a
    // pointer that must already be cached.
    qualityIndex.store ((int32_t) globalParams.quality->load(), std::memory_order_relaxed);

    commitStateAndClearUndo();
    midiLearn.start();
}

RavekAudioProcessor::~RavekAudioProcessor()
{
    midiLearn.shutdown();
    apvts.removeParameterListener ("quality", this);
    // Comes after the listener is removed: an AsyncUpdater must have no update pending when it is
    // destroyed.
    cancelPendingUpdate();
}

juce::AudioProcessorEditor* RavekAudioProcessor::createEditor()
{
    return new RavekAudioProcessorEditor (*this);
}

juce::AudioProcessorParameter* RavekAudioProcessor::getBypassParameter() const
{
    return apvts.getParameter ("bypass");
}

bool RavekAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto numInputs = layouts.inputBuses.size();
    if (numInputs < 1 || numInputs > 2 || layouts.outputBuses.size() != 1)
        return false;

    const auto& mainIn = layouts.inputBuses.getReference (0);
    if (mainIn != layouts.outputBuses.getReference (0))
        return false;

    const auto isMonoOrStereo = [] (const juce::AudioChannelSet& set)
    { return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo(); };

    if (! isMonoOrStereo (mainIn))
        return false;

    if (numInputs == 2)
    {
        const auto& side = layouts.inputBuses.getReference (1);
        // A disabled sidechain has size 0 and passes. Its width need not match the main bus: mono
        // main with a stereo sidechain is accepted.
        if (side.size() > 0 && ! isMonoOrStereo (side))
            return false;
    }

    return true;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new RavekAudioProcessor();
    processor->loadUserDefault();
    return processor;
}
