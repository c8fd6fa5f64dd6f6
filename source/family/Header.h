#pragma once

#include "family/HeaderLayout.h"
#include "family/PatchArt.h"
#include "family/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kestrin::family
{
namespace detail
{
    /** One key cap of the header: a button whose look the header paints; it draws only its focus ring. */
    class Cap : public juce::Button
    {
    public:
        explicit Cap (const juce::String& name);
        ~Cap() override;

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void focusGained (FocusChangeType) override;
        void focusLost (FocusChangeType) override;
        void handleCommandMessage (int commandId) override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
        void paintButton (juce::Graphics&, bool, bool) override;
        void buttonStateChanged() override;

        std::function<void()> onVisualChange;
        std::function<void (juce::Graphics&)> paintFocus;
        std::function<void (const juce::MouseEvent&)> onRightClick;
    };
} // namespace detail

/** True when the component or a child has the keyboard focus, or it carries the property "v4ForceFocus". */
bool hasForcedFocus (juce::Component& component);

/** The family's header bar: brand, preset area, product caps, options key. It paints no background. */
class Header : public juce::Component
{
public:
    Header (Theme theme, HeaderConfig config);
    ~Header() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Turns product cap index on and the others of its group off; a negative index turns all off; an index
        past the list is ignored. */
    void selectCap (int index);

    /** Applies on/off states per product cap; entries past the cap list are ignored, missing ones keep theirs. */
    void setCapStates (const std::vector<bool>& states);
    const std::vector<bool>& getCapStates() const noexcept { return capStates; }

    void setPresetName (const juce::String& name);
    const juce::String& getPresetName() const noexcept { return presetName; }

    /** Repaints the label and indicator area of one layout slot. */
    void repaintCap (int index);

    /** The hover key behind the preset name (area in design units). */
    void paintCapArt (juce::Graphics&, juce::Rectangle<float> area);

    /** The host's resize call: bounds inside the area and the scale. */
    void setScaleForWidth (juce::Rectangle<int> area, float scale);
    void setMetrics (const HeaderMetrics& metrics);
    void layoutCaps();
    void updateLayout();

    juce::Rectangle<int> getCapBounds (int index) const;
    juce::Rectangle<int> getMenuAnchor() const;
    float presetNameWidth() const noexcept { return layout.presetNameWidth; }
    float getScale() const noexcept { return scale; }
    const detail::HeaderLayout& getLayout() const noexcept { return layout; }

    std::function<void (int)> onStep;
    std::function<void()> onPresets, onOptions, onUndo, onRedo;
    std::function<void (int)> onCapClicked;
    std::function<void()> onLayoutChanged;

private:
    std::unique_ptr<detail::Cap> makeCap (const juce::String& name, const juce::String& tooltip, std::function<void()> action);
    const art::Contract* headerContract() const;
    /** The header contract when its deck frame can be drawn in (at least 1 x 1), else null: the
        options dots and the soft key are then drawn as without an art set. */
    const art::Contract* deckContract() const;
    bool capHot (const detail::Cap* cap) const;
    bool capDown (const detail::Cap* cap) const;
    void paintBrand (juce::Graphics&, float s, float y0);
    void paintPresetArea (juce::Graphics&, float s, float y0);
    void paintCapLabels (juce::Graphics&, float s, float y0);
    void paintOptions (juce::Graphics&, float s);
    void paintLifts (juce::Graphics&, const std::vector<art::Lift>& lifts);

    Theme theme;
    HeaderConfig config;
    detail::HeaderLayout layout;
    float scale = 1, fixedScale = 0, lastLaidOutScale = 0, pixelShift = 0;
    HeaderMetrics baseMetrics;
    juce::Rectangle<int> targetArea;
    float requestedScale = 0;
    juce::String presetName;
    std::vector<bool> capStates;
    bool canUndo = false, canRedo = false;

public:
    /** The fixed caps (null when not created); the host sets their tooltips. */
    std::unique_ptr<detail::Cap> previousCap, nextCap, presetCap, undoCap, redoCap, optionsCap;
    std::vector<std::unique_ptr<detail::Cap>> productCaps;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Header)
};
} // namespace kestrin::family
