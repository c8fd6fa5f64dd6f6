/*
 * Keeps the built-in presets as constant tables and writes a chosen one into the live parameter
 * tree. loadFactoryPreset takes the state lock, checks the index and passes the tree to
 * applyFactoryPreset, which works in three passes: reset the bands, write the preset's band list,
 * then add its dynamics rows. The later passes rely on the reset having run first, because they
 * overwrite some of what it wrote. Table entries hold plain values and choice indices, so their
 * meaning depends on the choice lists in the parameter layout.
 */
#include "processor/FactoryPresets.h"

#include "processor/ParameterLayout.h"
#include "processor/RavekAudioProcessor.h"

namespace ravek::presets
{
// createParameterLayout also reads this table, but takes just freq, type and the row count from
// it. A gain, q, slope or channel changed here would reach the preset and not the parameter
// defaults.
const std::vector<FactoryBand>& getDefaultBands()
{
    // Columns are freq, gain, q, type, slope, channel. Type 1 is "Low Shelf" and 2 is "High
    // Shelf", so the outer two bands are shelves around four bells.
    static const std::vector<FactoryBand> bands {
        { 30.0f, 0.0f, 0.707f, 1, 0, 0 },
        { 100.0f, 0.0f, 0.707f, 0, 0, 0 },
        { 500.0f, 0.0f, 0.707f, 0, 0, 0 },
        { 2500.0f, 0.0f, 0.707f, 0, 0, 0 },
        { 8000.0f, 0.0f, 0.707f, 0, 0, 0 },
        { 12000.0f, 0.0f, 0.707f, 2, 0, 0 },
    };
    return bands;
}

namespace
{
    // Enumerator order must match getBandTypeChoices, since the number itself is written as the
    // choice index: highPass is 4, the position of "High Pass".
    enum Type : int32_t { bell, lowShelf, highShelf, notch, highPass, lowPass };
    // Same rule against getSlopeChoices: slope48 is 2, which selects "48 dB/oct".
    enum Slope : int32_t { slope12, slope24, slope48, slope72, slope96 };
    // Same rule against getChannelModeChoices; stereo must stay 0, the value the reset writes to
    // "channel".
    enum Channel : int32_t { stereo, left, right, mid, side };
} // namespace

// A preset's position is its index for callers and for FactoryDynamics::preset, so inserting or
// moving an entry means renumbering the dynamics rows.
const std::vector<FactoryPreset>& getFactoryPresets()
{
    static const std::vector<FactoryPreset> presets {
        { "Default (6-Band)", getDefaultBands() },
        { "Empty", {} },
        { "Vocal Presence",
          { { 80.0f, 0.0f, 0.7f, highPass, slope24, stereo },
            { 300.0f, -3.5f, 1.1f, bell, slope12, stereo },
            { 3500.0f, 4.0f, 1.0f, bell, slope12, stereo },
            { 12000.0f, 3.0f, 0.7f, highShelf, slope12, stereo } } },
        { "Bass Tighten",
          { { 30.0f, 0.0f, 0.7f, highPass, slope48, stereo },
            { 80.0f, 2.5f, 1.0f, bell, slope12, stereo },
            { 250.0f, -3.0f, 1.2f, bell, slope12, stereo } } },
        { "Bright Master",
          { { 40.0f, 1.5f, 0.7f, lowShelf, slope12, stereo },
            { 3000.0f, 1.5f, 0.8f, bell, slope12, stereo },
            { 14000.0f, 2.5f, 0.7f, highShelf, slope12, stereo } } },
        { "Warm",
          { { 120.0f, 2.0f, 0.7f, lowShelf, slope12, stereo },
            { 3000.0f, -2.0f, 1.0f, bell, slope12, stereo },
            { 9000.0f, -2.5f, 0.7f, highShelf, slope12, stereo } } },
        { "Telephone",
          { { 400.0f, 0.0f, 0.7f, highPass, slope24, stereo },
            { 3000.0f, 0.0f, 0.7f, lowPass, slope24, stereo },
            { 1200.0f, 4.0f, 1.2f, bell, slope12, stereo } } },
        { "Wide Master",
          { { 90.0f, -2.0f, 0.8f, bell, slope12, side },
            { 200.0f, 1.0f, 0.7f, lowShelf, slope12, mid },
            { 9000.0f, 2.0f, 0.7f, highShelf, slope12, side } } },
        { "De-Ess (Dynamic)",
          { { 100.0f, 0.0f, 0.7f, highPass, slope12, stereo },
            { 7000.0f, 0.0f, 3.0f, bell, slope12, stereo } } },
    };
    return presets;
}

// Rows are matched by position: preset 8 is the ninth list entry and band 1 its second band. A
// preset without a row here keeps its bands static.
const std::vector<FactoryDynamics>& getFactoryDynamics()
{
    // "De-Ess (Dynamic)": its 7 kHz bell cuts by up to 8 dB above -30 dB.
    static const std::vector<FactoryDynamics> dynamics {
        { 8, 1, -30.0f, -8.0f, 2.0f, 60.0f },
    };
    return dynamics;
}
} // namespace ravek::presets

namespace
{
/** Sets a parameter by plain value (snapped to its range) with host notification; unknown IDs are skipped. */
void writeParameter (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float plain)
{
    // The host call takes a normalised value, hence the conversion: type 4 of the six choices (0
    // to 5) goes out as 0.8.
    if (auto* parameter = tree.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}
} // namespace

void RavekAudioProcessor::applyFactoryPreset (juce::AudioProcessorValueTreeState& tree, int index)
{
    const auto& presets = ravek::presets::getFactoryPresets();
    if (index < 0 || index >= (int) presets.size())
        return;

    using ravek::params::makeBandParamID;

    // Every band starts inactive with its dynamics, placement and side-chain source reset; its
    // filter settings stay for a later re-activation.
    for (int band = 0; band < ravek::numBands; ++band)
    {
        writeParameter (tree, makeBandParamID (band, "active"), 0.0f);
        writeParameter (tree, makeBandParamID (band, "dyn"), 0.0f);
        writeParameter (tree, makeBandParamID (band, "dynSource"), 0.0f);
        writeParameter (tree, makeBandParamID (band, "channel"), 0.0f);
        // These four values equal the defaults in createParameterLayout; change both together.
        writeParameter (tree, makeBandParamID (band, "dynThresh"), -24.0f);
        writeParameter (tree, makeBandParamID (band, "dynRange"), 0.0f);
        writeParameter (tree, makeBandParamID (band, "dynAttack"), 10.0f);
        writeParameter (tree, makeBandParamID (band, "dynRelease"), 120.0f);
    }

    const auto& bands = presets[(size_t) index].bands;
    // A list longer than the band count is cut here, and the dynamics pass uses the same limit.
    const auto numWritten = juce::jmin ((int) bands.size(), ravek::numBands);

    for (int band = 0; band < numWritten; ++band)
    {
        const auto& entry = bands[(size_t) band];
        writeParameter (tree, makeBandParamID (band, "freq"), entry.freq);
        writeParameter (tree, makeBandParamID (band, "gain"), entry.gain);
        writeParameter (tree, makeBandParamID (band, "q"), entry.q);
        writeParameter (tree, makeBandParamID (band, "type"), (float) entry.type);
        writeParameter (tree, makeBandParamID (band, "slope"), (float) entry.slope);
        writeParameter (tree, makeBandParamID (band, "channel"), (float) entry.channel);
        // The reset leaves "on" alone, so a band the user had switched off would stay off without
        // this.
        writeParameter (tree, makeBandParamID (band, "on"), 1.0f);
        // Written last, so the band turns active with its filter settings already in place.
        writeParameter (tree, makeBandParamID (band, "active"), 1.0f);
    }

    for (const auto& row : ravek::presets::getFactoryDynamics())
    {
        // Comparing with numWritten keeps dynamics off bands that this preset did not fill.
        if (row.preset != index || row.band < 0 || row.band >= numWritten)
            continue;

        // "dynSource" still holds the 0 from the reset, so factory dynamics detect from the
        // internal signal.
        writeParameter (tree, makeBandParamID (row.band, "dyn"), 1.0f);
        writeParameter (tree, makeBandParamID (row.band, "dynThresh"), row.dynThresh);
        writeParameter (tree, makeBandParamID (row.band, "dynRange"), row.dynRange);
        writeParameter (tree, makeBandParamID (row.band, "dynAttack"), row.dynAttack);
        writeParameter (tree, makeBandParamID (row.band, "dynRelease"), row.dynRelease);
    }
}

void RavekAudioProcessor::loadFactoryPreset (int index)
{
    // Held across both calls so that settings and name change together; setPresetName locks it
    // again, which works because a JUCE CriticalSection is re-entrant.
    const juce::ScopedLock sl (stateLock);

    const auto& presets = ravek::presets::getFactoryPresets();
    // One comparison covers both ends: -1 becomes 4294967295 as unsigned and fails. The name
    // lookup below needs this check too.
    if ((size_t) (unsigned int) index >= presets.size())
        return;

    applyFactoryPreset (apvts, index);
    setPresetName (presets[(size_t) index].name);
}
