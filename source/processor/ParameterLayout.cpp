/*
 * Defines the parameters the host sees and collects pointers to their current values.
 * createParameterLayout registers the bands, then the globals, then the side-chain sources, and
 * that order is the host's parameter order. Once the tree has been built from the layout,
 * cacheParameterPointers looks each ID up and stores the pointers in bandParams and globalParams.
 * makeBandParamID ties both halves together, and preset and migration code builds its IDs with it
 * as well.
 */
#include "processor/ParameterLayout.h"

#include "processor/FactoryPresets.h"
#include "processor/RavekAudioProcessor.h"

namespace ravek::params
{
// Saved states and presets find parameters by this text, so changing the format would cut them off
// from their values.
juce::String makeBandParamID (int band, const char* key)
{
    return "band" + juce::String (band) + "_" + key;
}

juce::String makeBandParameterName (int band, const char* name)
{
    // Names count from one and IDs from zero: band 0 is "Band 1 Q" to the user but "band0_q" in a
    // saved state.
    return "Band " + juce::String (band + 1) + " " + name;
}

// The position in the list is the stored value. Reordering entries would change the meaning of
// saved settings, the default bands and the factory presets' Type enum.
const juce::StringArray& getBandTypeChoices()
{
    static const juce::StringArray choices { "Bell", "Low Shelf", "High Shelf", "Notch", "High Pass", "Low Pass" };
    return choices;
}

// Positions match the factory presets' Slope enum.
const juce::StringArray& getSlopeChoices()
{
    static const juce::StringArray choices { "12 dB/oct", "24 dB/oct", "48 dB/oct", "72 dB/oct", "96 dB/oct" };
    return choices;
}

// Positions match the factory presets' Channel enum; 0, "Stereo", is also the default.
const juce::StringArray& getChannelModeChoices()
{
    static const juce::StringArray choices { "Stereo", "Left", "Right", "Mid", "Side" };
    return choices;
}

const juce::StringArray& getQualityChoices()
{
    static const juce::StringArray choices { "Zero Latency", "2x Oversampled", "4x Oversampled" };
    return choices;
}
} // namespace ravek::params

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

juce::NormalisableRange<float> linearRange (float start, float end, float interval)
{
    return { start, end, interval };
}

// Puts centre at the middle of the control's travel; it must lie strictly between start and end.
// For 10 to 30000 with centre 1000 the skew is log(0.5) / log(990 / 29990), about 0.2, which gives
// low frequencies more room.
juce::NormalisableRange<float> skewedRange (float start, float end, float centre)
{
    // An interval of 0 means that values are not snapped to steps.
    juce::NormalisableRange<float> range { start, end, 0.0f };
    range.setSkewForCentre (centre);
    return range;
}

// Adds parameters that share one version hint. It refers to the layout without owning it, so it
// must not outlive it.
struct ParameterAdder
{
    Layout& layout;
    int versionHint;

    void addBool (const juce::String& id, const juce::String& name, bool defaultValue) const
    {
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, versionHint }, name, defaultValue));
    }

    // The default is in plain units, not normalised.
    void addFloat (const juce::String& id, const juce::String& name, juce::NormalisableRange<float> range, float defaultValue) const
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, versionHint }, name, range, defaultValue));
    }

    void addChoice (const juce::String& id, const juce::String& name, const juce::StringArray& choices, int defaultIndex) const
    {
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, versionHint }, name, choices, defaultIndex));
    }
};
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout RavekAudioProcessor::createParameterLayout()
{
    using namespace ravek::params;

    Layout layout;
    const auto& defaultBands = ravek::presets::getDefaultBands();
    const ParameterAdder bands { layout, 1 };

    for (int i = 0; i < ravek::numBands; ++i)
    {
        // Bands past the default table start as inactive bells at 1 kHz; band 0 instead starts
        // active as a low shelf at 30 Hz.
        const bool listed = i < (int) defaultBands.size();
        const float freq = listed ? defaultBands[(size_t) i].freq : 1000.0f;
        const int type = listed ? (int) defaultBands[(size_t) i].type : 0;

        const auto id = [i] (const char* key) { return makeBandParamID (i, key); };
        const auto name = [i] (const char* text) { return makeBandParameterName (i, text); };

        bands.addBool (id ("active"), name ("Active"), listed);
        // True even for inactive bands, so activating one is enough to make it heard.
        bands.addBool (id ("on"), name ("On"), true);
        bands.addFloat (id ("gain"), name ("Gain"), linearRange (-30.0f, 30.0f, 0.01f), 0.0f);
        bands.addFloat (id ("freq"), name ("Freq"), skewedRange (10.0f, 30000.0f, 1000.0f), freq);
        bands.addFloat (id ("q"), name ("Q"), skewedRange (0.1f, 40.0f, 0.707f), 0.707f);
        bands.addChoice (id ("type"), name ("Type"), getBandTypeChoices(), type);
        bands.addChoice (id ("slope"), name ("Slope"), getSlopeChoices(), 0);
        bands.addChoice (id ("channel"), name ("Channel"), getChannelModeChoices(), 0);
        bands.addBool (id ("dyn"), name ("Dynamic"), false);
        bands.addFloat (id ("dynThresh"), name ("Dyn Threshold"), linearRange (-72.0f, 0.0f, 0.1f), -24.0f);
        // Signed: negative values cut, as the -8 of the de-essing preset does, and the default 0
        // leaves the gain unchanged.
        bands.addFloat (id ("dynRange"), name ("Dyn Range"), linearRange (-24.0f, 24.0f, 0.1f), 0.0f);
        bands.addFloat (id ("dynAttack"), name ("Dyn Attack"), skewedRange (0.5f, 200.0f, 20.0f), 10.0f);
        bands.addFloat (id ("dynRelease"), name ("Dyn Release"), skewedRange (5.0f, 2000.0f, 200.0f), 120.0f);
    }

    const ParameterAdder globals { layout, 1 };
    globals.addFloat ("output", "Output", linearRange (-24.0f, 24.0f, 0.01f), 0.0f);
    globals.addBool ("bypass", "Bypass", false);
    // Default index 1 is "Post".
    globals.addChoice ("analyzerPrePost", "Analyzer", { "Pre", "Post" }, 1);
    globals.addChoice ("quality", "Quality", getQualityChoices(), 0);
    globals.addBool ("propQ", "Proportional Q", false);
    globals.addBool ("autoGain", "Auto Gain", false);
    globals.addBool ("monoOn", "Mono Maker", false);
    globals.addFloat ("monoFreq", "Mono Below", skewedRange (20.0f, 500.0f, 120.0f), 120.0f);

    // Added in the second parameter version: hosts that saved the first keep their indices.
    const ParameterAdder sources { layout, 2 };
    // Kept out of the band loop above because a fourteenth parameter per band would shift what
    // follows: band 1's "active" would move from index 13 to 14.
    for (int i = 0; i < ravek::numBands; ++i)
        sources.addChoice (makeBandParamID (i, "dynSource"), makeBandParameterName (i, "Dynamic Source"), { "Internal", "External" }, 0);

    return layout;
}

ravek::BandParams ravek::params::makeBandParams (juce::AudioProcessorValueTreeState& tree, int band)
{
    ravek::BandParams params;
    // Entry k receives the parameter named by bandKeys[k], so both lists must keep the same order.
    std::atomic<float>** fields[] = { &params.active, &params.on, &params.gain, &params.freq, &params.q, &params.type,
                                      &params.slope, &params.channel, &params.dyn, &params.dynThresh, &params.dynRange,
                                      &params.dynAttack, &params.dynRelease, &params.dynSource };
    // Catches a differing count but not a swapped pair, which would compile and read the wrong
    // parameter.
    static_assert (std::size (fields) == numBandKeys);

    // The pointers lead to values owned by the tree, so the result is usable only while the tree
    // lives.
    for (int k = 0; k < numBandKeys; ++k)
        *fields[k] = tree.getRawParameterValue (makeBandParamID (band, bandKeys[k]));

    return params;
}

// Needs apvts to hold the full layout already, since an ID that is not registered yields a null
// pointer.
void RavekAudioProcessor::cacheParameterPointers()
{
    using namespace ravek::params;

    for (int i = 0; i < ravek::numBands; ++i)
        bandParams[i] = makeBandParams (apvts, i);

    // Paired by position with globalIds, under the same ordering rule as the band fields.
    std::atomic<float>** globals[] = { &globalParams.output, &globalParams.bypass, &globalParams.analyzerPrePost,
                                       &globalParams.quality, &globalParams.propQ, &globalParams.autoGain,
                                       &globalParams.monoOn, &globalParams.monoFreq };
    static_assert (std::size (globals) == numGlobals);

    for (int g = 0; g < numGlobals; ++g)
        *globals[g] = apvts.getRawParameterValue (globalIds[g]);
}
