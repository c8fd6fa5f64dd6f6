#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

class RavekAudioProcessor;

namespace ravek::ui
{
struct ParameterRefs;

/** The toolbar's options menu: processing quality, proportional Q, auto gain and the mono maker
    (parameters, written inside change gestures), the curve range and the analyser settings (view
    properties of the live state, written outside the undo history), the mono-maker frequency dialog,
    and the editor's own items at the end. Message thread only. */
class OptionsMenu
{
public:
    /** owner is the component the menu and the dialog belong to (the toolbar); it outlives this object. */
    OptionsMenu (RavekAudioProcessor& processor, const ParameterRefs& parameterRefs, juce::Component& owner);
    ~OptionsMenu();

    /** Menu ids. A base plus i picks entry i of that list. The editor's items carry their own actions
        and no id, so nothing they add can be taken for one of these. */
    enum Id
    {
        qualityBase = 100,
        displayRangeBase = 200,
        analyzerRangeBase = 300,
        analyzerTiltBase = 400,
        analyzerSpeedBase = 500,
        analyzerResolutionBase = 600,
        proportionalQ = 700,
        autoGain = 701,
        monoToggle = 702,
        analyzerShowBoth = 703,
        analyzerFreeze = 704,
        monoOther = 799,
        monoFrequencyBase = 800
    };

    /** The width of each id block above a base: a stored index up to 19 still maps to its block. */
    static constexpr int idBlockSize = 20;

    /** The mono-maker frequencies the menu offers, in Hz. */
    static constexpr std::array<int, 12> monoFrequenciesHz { 30, 40, 60, 80, 100, 120, 150, 200, 250, 300, 400, 500 };
    static constexpr float monoFrequencyMinHz = 20.0f, monoFrequencyMaxHz = 500.0f;

    /** The menu as the current parameters and view properties tick it. */
    juce::PopupMenu buildOptionsMenu();

    /** Shows the menu at the anchor; the choice arrives later and is dropped once this object is gone. */
    void showOptionsMenu (juce::Component* anchor);

    /** Carries out one menu id; ids it does not know do nothing. */
    void handleOptionsMenuResult (int id);

    /** Writes a view property outside the undo history, then calls onViewSettingsChanged (also when
        the value was already there). */
    void setViewProperty (const juce::Identifier& name, const juce::var& value);

    /** Sets "monoFreq" (clamped to 20..500 Hz) and switches the mono maker on, each in its own gesture. */
    void setMonoMaker (float hz);

    /** Opens the "Mono-maker frequency" dialog over the owner (replacing one still open). */
    void showMonoMakerDialog();

    /** The dialog's completion: closes it; with result 1 and a readable frequency above 0, applies it. */
    void applyMonoMakerDialog (int result);

    /** Set by the toolbar: a view property was written. */
    std::function<void()> onViewSettingsChanged;

    /** Set by the toolbar: appends the editor's items (after a separator) at the end of the menu. */
    std::function<void (juce::PopupMenu&)> addExtraItems;

    /** The open "Mono-maker frequency" dialog, if any. */
    std::unique_ptr<juce::AlertWindow> monoMakerDialog;

private:
    /** The current "monoFreq" rounded to whole Hz; 0 without the parameter. */
    int currentMonoFrequency() const;
    int readIndex (const juce::Identifier& name, int defaultIndex) const;
    bool readFlag (const juce::Identifier& name) const;
    void writeParameter (const juce::String& id, float plainValue);
    void flipSwitch (const juce::String& id, const std::atomic<float>* value);

    RavekAudioProcessor& processor;
    const ParameterRefs& parameterRefs;
    juce::Component& owner;

    JUCE_DECLARE_WEAK_REFERENCEABLE (OptionsMenu)
    JUCE_DECLARE_NON_COPYABLE (OptionsMenu)
};
} // namespace ravek::ui
