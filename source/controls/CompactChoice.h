#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ravek::ui
{
/** A small box showing one entry of a fixed list under an icon; a click opens a menu of the entries.
    It owns no value: it reads the index through getIndex, reports a choice through onSelect and polls
    for outside changes every 66 ms. A box named "Filter shape" draws the shape icon, any other name the
    placement icon. Message thread only. */
class CompactChoice : public juce::Component,
                      public juce::SettableTooltipClient,
                      private juce::Timer
{
public:
    CompactChoice (const juce::String& name, juce::StringArray entries);
    ~CompactChoice() override;

    std::function<void (int)> onSelect;
    std::function<int()> getIndex;
    /** Identity of what the box edits; a menu result is dropped when it changed while the menu was open. */
    std::function<int()> getMenuToken;
    std::function<juce::Colour()> getAccent;
    float scale = 1.0f;

    /** Shows the entries as an asynchronous popup menu, the current one ticked. */
    void showMenu();

    /** The index drawn: getIndex clamped to the entries (0 when unset or negative). */
    int getShownEntry() const;
    const juce::StringArray& getItems() const noexcept { return items; }

    /** The entry as the box shows it: first letter upper case, the rest lower case. */
    static juce::String recased (const juce::String& entry);

    /** The shape icon's curve value at t (0..1) for a shape index. */
    static float shapeCurve (int shapeIndex, float t);

    /** Handles a menu result chosen while token was current. */
    void handleMenuResult (int resultId, int token);

    static constexpr int pollIntervalMs = 66;

    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    void timerCallback() override;

private:
    juce::StringArray items;
    int shownIndex = -1;

    JUCE_DECLARE_NON_COPYABLE (CompactChoice)
};
} // namespace ravek::ui
