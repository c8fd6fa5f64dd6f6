/*
 * Builds the options popup from the current parameters and view properties, and carries out the
 * entry picked from it. showOptionsMenu passes a fresh menu to the asynchronous helper, and the
 * chosen id comes back to handleOptionsMenuResult, which decodes it by the same base-plus-index
 * scheme that buildOptionsMenu used. From there a choice goes either to a parameter, through
 * writeParameter, flipSwitch or setMonoMaker, or to a stored view property through
 * setViewProperty, which also tells its listener. The dialog for a free mono frequency takes a
 * second asynchronous trip and ends in setMonoMaker as well.
 */
#include "controls/OptionsMenu.h"

#include "controls/AsyncMenu.h"
#include "controls/TextEntryDialog.h"
#include "controls/ValueText.h"
#include "editor/ParameterRefs.h"
#include "editor/Analyzer.h"
#include "editor/UiStateProperties.h"
#include "processor/ParameterLayout.h"
#include "processor/RavekAudioProcessor.h"

#include <cmath>

namespace ravek::ui
{
namespace
{
    const juce::String qualityId ("quality"), propQId ("propQ"), autoGainId ("autoGain"), monoOnId ("monoOn"),
        monoFreqId ("monoFreq");

    // Entries stand in the order of the stored index, which is also the menu offset. Each table
    // needs at least as many names as the matching count in uistate, since the menu loops run to
    // that count.
    const char* const speedNames[] = { "Slow", "Medium", "Fast" };
    const char* const resolutionNames[] = { "Low (4096)", "Medium (8192)", "High (16384)" };

    /** The id's offset inside the block starting at base, or -1 when it lies outside that block. */
    int offsetIn (int id, int base)
    {
        // With base 200, id 203 gives 3 and id 220 gives -1, because the block ends at 219.
        return id >= base && id < base + OptionsMenu::idBlockSize ? id - base : -1;
    }

    juce::String wholeNumber (float value, const char* unit)
    {
        return juce::String (juce::roundToInt (value)) + unit;
    }
} // namespace

OptionsMenu::OptionsMenu (RavekAudioProcessor& p, const ParameterRefs& refs, juce::Component& ownerComponent)
    : processor (p), parameterRefs (refs), owner (ownerComponent)
{
}

OptionsMenu::~OptionsMenu() = default;

//==============================================================================
int OptionsMenu::readIndex (const juce::Identifier& name, int defaultIndex) const
{
    return (int) processor.getStateProperty (name, defaultIndex);
}

bool OptionsMenu::readFlag (const juce::Identifier& name) const
{
    return (bool) processor.getStateProperty (name, false);
}

int OptionsMenu::currentMonoFrequency() const
{
    // Rounding lets the result be compared with the whole-number presets; 119.6 Hz counts as the
    // 120 Hz entry.
    return juce::roundToInt (readValue (parameterRefs.monoFreq));
}

juce::PopupMenu OptionsMenu::buildOptionsMenu()
{
    namespace uistate = ravek::ui::uistate;
    juce::PopupMenu menu;

    juce::PopupMenu quality;
    const auto& qualities = params::getQualityChoices();
    const auto currentQuality = (int) readValue (parameterRefs.quality);
    for (int i = 0; i < qualities.size(); ++i)
        quality.addItem (qualityBase + i, qualities[i], true, i == currentQuality);
    menu.addSubMenu ("Quality", quality);

    menu.addItem (proportionalQ, "Proportional Q", true, readValue (parameterRefs.propQ) > 0.5f);
    menu.addItem (autoGain, "Auto gain", true, readValue (parameterRefs.autoGain) > 0.5f);

    const auto monoHz = currentMonoFrequency();
    menu.addItem (monoToggle, "Mono below " + juce::String (monoHz) + " Hz", true, readValue (parameterRefs.monoOn) > 0.5f);

    juce::PopupMenu monoFrequency;
    bool listed = false;
    for (size_t i = 0; i < monoFrequenciesHz.size(); ++i)
    {
        const auto hz = monoFrequenciesHz[i];
        // Stays true once a preset matches the rounded frequency. At 135 Hz none does, so the last
        // item becomes "Other (135 Hz)..." and carries the tick instead.
        listed = listed || hz == monoHz;
        monoFrequency.addItem (monoFrequencyBase + (int) i, juce::String (hz) + " Hz", true, hz == monoHz);
    }
    monoFrequency.addSeparator();
    if (listed)
        monoFrequency.addItem (monoOther, "Other...");
    else
        monoFrequency.addItem (monoOther, "Other (" + juce::String (monoHz) + " Hz)...", true, true);
    menu.addSubMenu ("Mono-maker frequency", monoFrequency);

    menu.addSeparator();

    // An index stored outside its table ticks nothing here; the editor clamps what it applies.
    juce::PopupMenu curveRange;
    const auto rangeIndex = readIndex (uistate::displayRange.key, uistate::displayRange.defaultIndex);
    for (int j = 0; j < uistate::displayRange.count; ++j)
        curveRange.addItem (displayRangeBase + j, wholeNumber (uistate::displayRangesDb[j], " dB"), true, j == rangeIndex);
    menu.addSubMenu ("Curve range", curveRange);

    juce::PopupMenu analyzer;
    analyzer.addItem (analyzerShowBoth, "Show pre and post together", true, readFlag (uistate::analyzerShowBoth));
    analyzer.addItem (analyzerFreeze, "Freeze", true, readFlag (uistate::analyzerFreeze));
    analyzer.addSeparator();

    juce::PopupMenu range;
    const auto analyzerRange = readIndex (uistate::analyzerRange.key, uistate::analyzerRange.defaultIndex);
    // The count comes from uistate but the spans from SpectrumAnalyzer, so the two must be changed
    // together.
    for (int j = 0; j < uistate::analyzerRange.count; ++j)
        range.addItem (analyzerRangeBase + j, wholeNumber (SpectrumAnalyzer::rangeSpansDb[(size_t) j], " dB"), true, j == analyzerRange);
    analyzer.addSubMenu ("Range", range);

    juce::PopupMenu tilt;
    const auto tiltIndex = readIndex (uistate::analyzerTilt.key, uistate::analyzerTilt.defaultIndex);
    for (int j = 0; j < uistate::analyzerTilt.count; ++j)
    {
        const auto dbPerOctave = SpectrumAnalyzer::tiltsDbPerOctave[(size_t) j];
        tilt.addItem (analyzerTiltBase + j, dbPerOctave == 0.0f ? juce::String ("None") : juce::String (dbPerOctave, 1) + " dB/oct",
                      true, j == tiltIndex);
    }
    analyzer.addSubMenu ("Tilt", tilt);

    juce::PopupMenu speed;
    const auto speedIndex = readIndex (uistate::analyzerSpeed.key, uistate::analyzerSpeed.defaultIndex);
    for (int j = 0; j < uistate::analyzerSpeed.count; ++j)
        speed.addItem (analyzerSpeedBase + j, speedNames[j], true, j == speedIndex);
    analyzer.addSubMenu ("Speed", speed);

    juce::PopupMenu resolution;
    const auto resolutionIndex = readIndex (uistate::analyzerResolution.key, uistate::analyzerResolution.defaultIndex);
    for (int j = 0; j < uistate::analyzerResolution.count; ++j)
        resolution.addItem (analyzerResolutionBase + j, resolutionNames[j], true, j == resolutionIndex);
    analyzer.addSubMenu ("Resolution", resolution);

    menu.addSubMenu ("Analyzer", analyzer);

    if (addExtraItems != nullptr)
    {
        menu.addSeparator();
        addExtraItems (menu);
    }

    return menu;
}

void OptionsMenu::showOptionsMenu (juce::Component* anchor)
{
    showMenuAsyncFor (*this, buildOptionsMenu(), anchor, owner, &OptionsMenu::handleOptionsMenuResult);
}

//==============================================================================
void OptionsMenu::handleOptionsMenuResult (int id)
{
    namespace uistate = ravek::ui::uistate;

    // Pairs each id block with the property that stores its index, so one loop serves all five. A
    // new view list needs an entry here as well as in buildOptionsMenu.
    struct ViewBlock
    {
        int base;
        const juce::Identifier& key;
    };
    const ViewBlock viewBlocks[] = {
        { displayRangeBase, uistate::displayRange.key },     { analyzerRangeBase, uistate::analyzerRange.key },
        { analyzerTiltBase, uistate::analyzerTilt.key },     { analyzerSpeedBase, uistate::analyzerSpeed.key },
        { analyzerResolutionBase, uistate::analyzerResolution.key },
    };

    // The id blocks do not overlap, so the order of these tests does not matter; each match
    // returns at once.
    if (const auto index = offsetIn (id, qualityBase); index >= 0)
        return writeParameter (qualityId, (float) index);

    for (const auto& block : viewBlocks)
        if (const auto index = offsetIn (id, block.base); index >= 0)
            return setViewProperty (block.key, index);

    // Bounded by the array's size, not by idBlockSize, because the offset indexes the array
    // directly: 803 picks 80 Hz, and 812 falls through to the switch.
    if (id >= monoFrequencyBase && id < monoFrequencyBase + (int) monoFrequenciesHz.size())
        return setMonoMaker ((float) monoFrequenciesHz[(size_t) (id - monoFrequencyBase)]);

    switch (id)
    {
        case proportionalQ: flipSwitch (propQId, parameterRefs.propQ); break;
        case autoGain: flipSwitch (autoGainId, parameterRefs.autoGain); break;
        case monoToggle: flipSwitch (monoOnId, parameterRefs.monoOn); break;
        case analyzerShowBoth: setViewProperty (uistate::analyzerShowBoth, ! readFlag (uistate::analyzerShowBoth)); break;
        case analyzerFreeze: setViewProperty (uistate::analyzerFreeze, ! readFlag (uistate::analyzerFreeze)); break;
        case monoOther: showMonoMakerDialog(); break;
        // An id of 0, which JUCE reports when a menu is dismissed, ends here and changes nothing.
        default: break;
    }
}

void OptionsMenu::writeParameter (const juce::String& id, float plainValue)
{
    auto* parameter = processor.apvts.getParameter (id);
    if (parameter == nullptr)
        return;

    // One gesture also when the value is already there, as a host records every choice.
    parameter->beginChangeGesture();
    // setValueNotifyingHost takes a normalised value from 0 to 1, so the plain value, such as a
    // choice index or a frequency in Hz, is first converted by the parameter's own range.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    parameter->endChangeGesture();
}

void OptionsMenu::flipSwitch (const juce::String& id, const std::atomic<float>* value)
{
    auto* parameter = processor.apvts.getParameter (id);
    if (parameter == nullptr)
        return;

    parameter->beginChangeGesture();
    // 0 and 1 are already normalised, so no conversion is needed. The state is read now, not taken
    // from the tick drawn when the menu opened, so a change made in between is flipped from its
    // latest value.
    parameter->setValueNotifyingHost (readValue (value) > 0.5f ? 0.0f : 1.0f);
    parameter->endChangeGesture();
}

void OptionsMenu::setViewProperty (const juce::Identifier& name, const juce::var& value)
{
    {
        // Held across the read and the write, so that no other holder of stateLock can change the
        // property between them. The inner braces release it before the callback below runs.
        const juce::ScopedLock sl (processor.stateLock);

        // A value read back from a saved state is text ("3"): the same setting in another type is no change.
        if (const auto old = processor.getStateProperty (name, {}); old.isVoid() || old != value)
            processor.setStateProperty (name, value);
    }

    if (onViewSettingsChanged != nullptr)
        onViewSettingsChanged();
}

void OptionsMenu::setMonoMaker (float hz)
{
    // The frequency goes first, so a maker that was off comes on at the new one. A request for 700
    // Hz is written as 500.
    writeParameter (monoFreqId, juce::jlimit (monoFrequencyMinHz, monoFrequencyMaxHz, hz));
    writeParameter (monoOnId, 1.0f);
}

//==============================================================================
void OptionsMenu::showMonoMakerDialog()
{
    showTextEntryDialog (*this, &OptionsMenu::monoMakerDialog, owner,
                         { "Mono-maker frequency", "Sum to mono below (20 to 500 Hz):", "hz", juce::String (currentMonoFrequency()) + " Hz", "Set" },
                         &OptionsMenu::applyMonoMakerDialog);
}

void OptionsMenu::applyMonoMakerDialog (int result)
{
    // With no dialog held there is no text to collect, so a late or repeated completion does
    // nothing.
    if (monoMakerDialog == nullptr)
        return;

    // Runs before the result is checked, so cancelling closes the dialog too.
    const auto typed = closeTextEntryDialog (monoMakerDialog, "hz", result);

    if (result != 1)
        return;

    // Unreadable text and values of 0 or less change nothing; the dialog is already closed.
    if (const auto hz = ravek::text::textToFrequency (typed, -1.0); hz > 0.0 && std::isfinite (hz))
        setMonoMaker ((float) hz);
}
} // namespace ravek::ui
