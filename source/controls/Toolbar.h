#pragma once

#include "controls/BypassSwitch.h"
#include "controls/OptionsMenu.h"
#include "controls/OutTrim.h"
#include "controls/PresetMenu.h"
#include "controls/ToolbarMeter.h"
#include "family/Header.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class RavekAudioProcessor;

namespace ravek::ui
{
struct ParameterRefs;

/** The editor's top bar: the family header with the product's caps, the product word, the output
    trim with its meter and the bypass switch in the header's two slots, the analyser tap (PRE and
    POST caps) and the preset area. The editor places it, sets its scale and calls refreshPresetName
    from its own timer. Message thread only. */
class Toolbar : public juce::Component, public juce::Timer
{
public:
    Toolbar (RavekAudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters, const ParameterRefs& parameterRefs);
    ~Toolbar() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    /** The product caps by their index in the header configuration. */
    enum ProductCap
    {
        capOut = 0, // trim slot
        capA,
        capB,
        capPre,
        capPost,
        capBypass, // switch slot
        capTips
    };

    /** The editor's callbacks; each is called only when set. */
    std::function<void()> onStateReplaced;
    std::function<void()> onViewSettingsChanged;
    std::function<void (juce::PopupMenu&)> addOptionsMenuItems;

    /** The product's header configuration: title, seven caps, metrics for a design width of 1200, brand width. */
    static kestrin::family::HeaderConfig makeHeaderConfig();

    /** The family's default metrics moved to a design width, with the product's bar height and spacing. */
    static kestrin::family::HeaderMetrics makeHeaderMetrics (float designWidth);

    /** Left and right ink edges of a text in the family font at 13, measured from the centre of its advance. */
    struct Ink
    {
        float left = 0, right = 0;
    };
    static Ink measureInk (const juce::String& text);

    /** The width the header keeps free at its left for the logo and the product word. */
    static float measureTitleWidth();

    /** The UI scale (raised to 0.05); a new one lays the bar out again. */
    void setScale (float newScale);
    float getScale() const noexcept { return scale; }

    /** Places the trim and the switch over their header slots. */
    void layoutHeaderControls();

    /** The header's product-cap callback. */
    void handleCap (int index);

    /** The preset area (the header's "Presets", "Previous preset" and "Next preset" caps). */
    void showPresetMenu();
    void stepPreset (int direction);
    /** Shows the current preset name ("Preset" when it has none); nothing when it is already shown. */
    void refreshPresetName();

    /** A/B snapshots. Makes slot 0 (A) or 1 (B) live: the live state goes into the other slot first.
        Nothing happens for the slot already live, or when the asked slot holds no usable state. */
    void selectSnapshot (int slot);
    /** Makes the other slot live. */
    void toggleSnapshot();
    /** The preset name and the live A/B cap from the processor's state; the editor's timer calls it
        while it holds the processor lock. */
    void refreshSnapshotCap();

    /** Opens the options menu under the header's "Options" cap. */
    void showOptionsMenu();

    kestrin::family::Header& getHeader() noexcept { return *header; }
    PresetMenu& getPresetMenu() noexcept { return presetMenu; }
    OptionsMenu& getOptionsMenu() noexcept { return optionsMenu; }
    OutTrim& getOutTrim() noexcept { return outTrim; }
    BypassSwitch& getBypassSwitch() noexcept { return bypassSwitch; }
    const ToolbarMeter& getMeter() const noexcept { return meter; }
    juce::Label& getTitleLabel() noexcept { return title; }
    bool hasTapAttachment() const noexcept { return tapAttachment != nullptr; }

    /** How often the meter timer asked the trim to repaint, for diagnostics and tests. */
    int getMeterRepaintCount() const noexcept { return meterRepaints; }

    static constexpr int meterIntervalMs = 33;
    static constexpr float designWidth = 1200.0f;
    static constexpr float logoX = 16.0f, logoHeight = 22.0f, titleHeight = 9.5f, titleKerning = 0.26f;
    static inline const juce::Colour background { 0xff14161c }, titleColour { 0xff79818c };

private:
    static juce::Font titleFont (float s);
    static float logoWidth (float s);

    float scale = 1.0f;
    float headerDesignWidth = designWidth;
    RavekAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;
    const ParameterRefs& parameterRefs;
    std::unique_ptr<kestrin::family::Header> header;
    juce::Label title;
    OutTrim outTrim;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> outputAttachment;
    BypassSwitch bypassSwitch;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;
    std::unique_ptr<juce::ParameterAttachment> tapAttachment;
    ToolbarMeter meter;
    int meterRepaints = 0;
    PresetMenu presetMenu { processor, *this };
    OptionsMenu optionsMenu { processor, parameterRefs, *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Toolbar)
};
} // namespace ravek::ui
