#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/AnalyzerFifo.h"
#include "dsp/BandEngine.h"
#include "dsp/BandFilterState.h"
#include "dsp/HalfBandOversampler.h"
#include "family/ArtStore.h"
#include "midi/MidiLearn.h"
#include "processor/BandParams.h"
#include "processor/StateIds.h"
#include "processor/UndoGuard.h"

#include <atomic>
#include <vector>

/** The equaliser's audio processor: parameters, audio path, saved state, A/B slots, presets and undo.
    Over-aligned (MIDI learn keeps its ring positions on their own cache lines), so it is always made
    with the aligned forms of new and delete. */
class alignas (64) RavekAudioProcessor : public juce::AudioProcessor,
                                         public kestrin::GuardedUndoOwner,
                                         public juce::AudioProcessorValueTreeState::Listener,
                                         public juce::AsyncUpdater
{
public:
    RavekAudioProcessor();
    ~RavekAudioProcessor() override;

    //==============================================================================
    // Shell
    const juce::String getName() const override { return "Sarex EQ"; }
    double getTailLengthSeconds() const override { return 0.05; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    kestrin::UndoGuard& getUndoGuard() override { return undoGuard; }

    /** The bus declaration: "Input", "Sidechain" (not under AAX, disabled by default), "Output". */
    static BusesProperties makeBusesProperties();

    //==============================================================================
    // Parameter layout
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    void cacheParameterPointers();

    //==============================================================================
    // Audio path
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;

    /** One chunk of at most the prepared capacity, in place on main; sideChain may be null. */
    void processChunk (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sideChain) noexcept;
    /** Switches to 1x, 2x or 4x processing and re-prepares the engine (audio thread or prepareToPlay). */
    void setOversamplingFactor (int factor) noexcept;
    /** Rounded latency in samples of the oversampler for a factor; 0 at 1x or before prepareToPlay. */
    int getLatencyForFactor (int factor) const noexcept;
    /** One band's engine settings from its current parameter values. */
    ravek::dsp::BandSettings getBandSettings (int band) const noexcept;

    //==============================================================================
    // State chunk, A/B slots and presets
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Flushes pending parameter values into the live tree, reloads it (clearing the undo history)
        and zeroes the undo guard's flags. */
    void commitStateAndClearUndo();

    /** True while slot A is the live slot; reads the atomic flag and takes no lock. */
    bool isSlotALive() const noexcept { return slotIsA.load(); }

    /** Copies the live tree into slot 0 (A) or 1 (B); the live slot stays as it is. */
    void storeSlot (int slot);

    /** Makes slot 0 (A) or 1 (B) the live tree, keeping the live "anaFreeze" and MIDI mappings, clears
        the undo history, tells MIDI learn and marks that slot live. False, with nothing changed, when
        the slot holds no "PARAMETERS" tree. */
    bool recallSlot (int slot);

    /** A property of the live tree, or defaultValue when it has none. */
    juce::var getStateProperty (const juce::Identifier& name, const juce::var& defaultValue) const;

    /** Sets a property of the live tree, outside the undo history. */
    void setStateProperty (const juce::Identifier& name, const juce::var& value);

    /** Makes target's "anaFreeze" equal to the live tree's (removed when the live tree has none). */
    static void carryAnalyzerFreeze (const juce::ValueTree& live, juce::ValueTree& target);

    /** The tree, or a copy with a "PARAM" child added, at its current value, for every parameter it lacks. */
    juce::ValueTree completeMissingParams (juce::ValueTree tree);

    /** The parameter's current plain value as a legal value that survives a trip through 0..1. */
    static float getSnappedParameterValue (const juce::RangedAudioParameter& parameter);

    //==============================================================================
    // Factory presets
    /** Writes the band parameters of factory preset index (0..8) with host notification; other indices do nothing. */
    static void applyFactoryPreset (juce::AudioProcessorValueTreeState& tree, int index);

    /** Under the processor lock: applies factory preset index and makes its name the preset name. */
    void loadFactoryPreset (int index);

    //==============================================================================
    // Preset files and the default for new instances
    /** Under the processor lock: loads a "PARAMETERS" tree as the live setting, keeping the live
        "anaFreeze" and MIDI mappings, and sets the preset name; false (nothing changed) for any other tree
        and for a name that is not strict UTF-8. */
    bool loadPresetState (const juce::ValueTree& preset, const juce::String& name);

    /** The live "presetName", empty when there is none. */
    juce::String getPresetName() const;

    /** Sets the live "presetName", outside the undo history. */
    void setPresetName (const juce::String& name);

    /** True for the wrapper types that read the default for new instances (VST3 and AudioUnit). */
    static bool isUserDefaultWrapper (WrapperType type) noexcept;

    /** The validated default for new instances for that wrapper type, or an invalid tree. */
    static juce::ValueTree readUserDefaultState (WrapperType type);

    /** Under the processor lock: makes a "PARAMETERS" tree the live setting and both slots; false
        (nothing changed) for any other tree. */
    bool applyUserDefaultState (const juce::ValueTree& tree);

    /** Reads and applies the default for new instances for this processor's wrapper type. */
    void loadUserDefault();

    //==============================================================================
    // Members, in construction order.
    juce::AudioProcessorValueTreeState apvts;
    juce::UndoManager undoManager;
    kestrin::UndoGuard undoGuard;

    ravek::dsp::AnalyzerFifo outputFifo;
    ravek::dsp::AnalyzerFifo inputFifo;
    std::atomic<int32_t> soloBand { -1 };
    std::atomic<float> outputPeakDb { -100.0f };
    std::atomic<float> outputRmsDb { -100.0f };
    ravek::dsp::BandEngine engine;

    ravek::dsp::BandFilterState<float> soloFilterFloat[2][2];
    ravek::dsp::BandFilterState<double> soloFilterDouble[2][2];
    float soloFreq = 1000.0f;
    float soloQ = 2.0f;
    int32_t soloType = -1;
    float soloMix = 0.0f;

    std::unique_ptr<ravek::dsp::HalfBandOversampler> mainOversampler2x, mainOversampler4x;
    ravek::dsp::HalfBandOversampler* activeMainOversampler = nullptr;
    std::unique_ptr<ravek::dsp::HalfBandOversampler> sideOversampler2x, sideOversampler4x;
    ravek::dsp::HalfBandOversampler* activeSideOversampler = nullptr;
    juce::AudioBuffer<float> sideChainScratch;
    bool sideChainActive = false;
    int32_t oversamplingFactor = 1;
    std::atomic<int32_t> qualityIndex { 0 };
    double oversampledRate = 44100.0;
    /** The rate the band engine runs at, published for the editor; 0 until the first oversampling set-up. */
    std::atomic<double> processingSampleRate { 0.0 };
    juce::SmoothedValue<float> outputGainRamp, bypassRamp, autoGainRamp;
    juce::AudioBuffer<float> dryDelay;
    int32_t dryDelayWriteIndex = 0;
    int32_t dryLatency = 0;
    juce::AudioBuffer<float> dryBuffer;
    std::vector<float> chunkScratch[2];
    bool wasFullyBypassed = false;

    std::atomic<bool> legacyDynTiming { false };
    ravek::BandParams bandParams[ravek::numBands];
    ravek::GlobalParams globalParams;
    juce::CriticalSection stateLock;
    juce::ValueTree slotA;
    juce::ValueTree slotB;
    std::atomic<bool> slotIsA { true };
    bool userDefaultApplied = false;
    double hostSampleRate = 0.0;
    int32_t maxBlockSize = 512;
    int32_t engineChannels = 2;
    kestrin::midi::MidiLearn midiLearn;
    kestrin::family::art::ProcessorUse artUsage;

private:
    // State chunk loading
    juce::ValueTree getSlotTree (const juce::ValueTree& root, const juce::Identifier& slotType);
    juce::ValueTree prepareLoadedTree (const juce::ValueTree& tree);
    static void carryControllerMappings (const juce::ValueTree& live, juce::ValueTree& target);
    void replaceKeepingInstanceState (juce::ValueTree tree);
    void settleSwitchesToLoadedState();
    void loadOlderState (const juce::XmlElement& xml);
    void loadCurrentState (const juce::XmlElement& xml);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RavekAudioProcessor)
};
