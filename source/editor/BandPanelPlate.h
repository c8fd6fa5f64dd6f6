#pragma once

#include "controls/ArtAccess.h"
#include "family/ArtStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ravek::ui
{
class ControlBar;

/** The baked panel art behind the band control bar. A sibling added beneath the bar, it follows the
    bar's bounds (grown by the art's 24-unit margin), visibility, transform and alpha, and paints the
    "sarexpanel" deck at its exact pixel size; while a bake runs or the size keeps changing it shows the
    last image stretched, or a flat fill. It takes no mouse input. Message thread only. */
class BandPanelPlate : public juce::Component,
                       private juce::ComponentListener
{
public:
    explicit BandPanelPlate (ControlBar& bar);
    ~BandPanelPlate() override;

    /** Follows the control bar: bounds, visibility, transform and alpha. */
    void followBar();

    /** Follows the bar, then asks the store to prepare the art for the new size ahead of painting. */
    void requestBake();

    void paint (juce::Graphics&) override;

    /** Where the art comes from (the process-wide store unless a test sets another). */
    void setArtAccess (ArtAccess* access) { art = access != nullptr ? access : &ArtAccess::getDefault(); }

    /** Called after following the bar repainted an area of the parent (the old and new bounds of a
        move, the bounds on a change of visibility or alpha), with that area in the parent. */
    std::function<void (juce::Rectangle<int>)> onParentAreaRepainted;

    /** The millisecond clock of the resize rule (JUCE's counter unless a test sets another). */
    std::function<juce::uint32()> clock = [] { return juce::Time::getMillisecondCounter(); };

    /** The margin around a bar of that width: width / 416 x 24, rounded. */
    static int marginFor (int barWidth);

    static inline const juce::String artSetName { "sarexpanel" };
    static constexpr int rebakeIntervalMs = 200;
    static inline const juce::Colour noSetColour { 0xff15171b };

    /** The deferred re-bake state: sizes in pixels, (0, 0) for none. */
    const kestrin::family::art::Rebake& getRebake() const noexcept { return rebake; }
    /** Runs the re-bake timer's callback now (the timer fires it after the interval). */
    void fireRebakeTimer() { rebake.timerCallback(); }

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override { followBar(); }
    void componentVisibilityChanged (juce::Component&) override { followBar(); }

    ControlBar* controlBar;
    float alpha = 1.0f;
    kestrin::family::art::Rebake rebake { *this, rebakeIntervalMs };
    ArtAccess* art = &ArtAccess::getDefault();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandPanelPlate)
};
} // namespace ravek::ui
