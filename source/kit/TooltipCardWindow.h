#pragma once

#include "kit/TooltipCardLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <set>

namespace varlo4::ui
{
/** An editor's tooltip window that shows tips as cards and decides itself when a card may appear:
    after the pointer rests on a tip, never while a button is held or shortly after a press, sooner
    when cards follow one another, later (and shorter) for a tip seen before. The first cards carry a
    note on how to switch tooltips off. Message thread only. */
class TooltipCardWindow : public juce::TooltipWindow
{
public:
    /** The timing state: a pure state machine fed with the time, the pointer and the tip under it. */
    struct ShowRules
    {
        static constexpr int minimumDelay = 100;
        static constexpr size_t maxSeen = 1024;

        int delay = minimumDelay; ///< wait before a first card, ms
        int quickDelay = 400;     ///< wait when a card was hidden less than recentHide ago
        int seenDelay = 1800;     ///< wait for a tip already shown once
        int pressQuiet = 1200;    ///< no card for this long after a press
        int recentHide = 900;
        float moveTolerance = 3.0f;  ///< pointer movement that restarts the wait, pixels
        float hideDistance = 10.0f;  ///< movement from where a card appeared that ends it
        juce::String currentKey;
        juce::String suppressedKey;  ///< pressed tip: no card until the pointer leaves it
        juce::uint32 waitStart = 0;
        juce::uint32 quietUntil = 0;
        juce::uint32 lastHide = 0;
        juce::Point<float> waitPosition;
        juce::Point<float> shownPosition;
        bool showing = false;
        bool hiddenBefore = false;
        int shownKind = 0;           ///< 1: the shown tip was new, 2: seen before
        std::set<juce::String> seen;

        /** Ends the card when one is due or shown. */
        void hide (juce::uint32 now);

        /** Starts the wait again from here and now. */
        void restartWait (juce::uint32 now, juce::Point<float> position);

        /** A press, drag or wheel on the tip with this key: no card for it until the pointer leaves,
            none at all during the quiet time. */
        void notePress (juce::uint32 now, const juce::String& key);

        /** One poll with the tip under the pointer. Returns 0 when no card is due, else shownKind. */
        int poll (juce::uint32 now, juce::Point<float> position, bool buttonDown, const juce::String& key);
    };

    /** What getTipFor reads of the outside world; tests give their own. */
    struct Pointer
    {
        juce::uint32 now = 0;         ///< juce::Time::getMillisecondCounter
        juce::Point<float> position;  ///< screen position, logical pixels
        bool buttonDown = false;
    };

    /** Card forms. */
    enum Form { plain = 0, withOffHint = 1, shortForm = 2 };

    TooltipCardWindow (juce::Component* parent, int delayMs);
    ~TooltipCardWindow() override;

    juce::String getTipFor (juce::Component&) override;

    /** getTipFor with the time and pointer given. */
    juce::String getTipFor (juce::Component&, const Pointer&);

    /** Switches cards on or off; a card up goes. */
    void setTooltipsEnabled (bool shouldBeEnabled);
    bool areTooltipsEnabled() const noexcept { return enabled; }

    /** Gives the look-and-feel a new card style and repaints. */
    void setStyle (const TooltipCardLookAndFeel::Style& newStyle);

    /** The card in structured form: parsed tip, detail dropped for a seen tip, off-hint for form 1. */
    juce::String composeTip (juce::Component& component, const juce::String& tip, int form) const;

    /** Ends the card after a press, drag or wheel inside the parent. */
    void hideForMouseActivity (const juce::MouseEvent&);
    void hideForMouseActivity (juce::Component* eventComponent, juce::uint32 now);

    /** Providers installed into the look-and-feel. */
    std::optional<TooltipCardLookAndFeel::Anchor> findAnchor (const juce::String& tip, juce::Point<int> position) const;
    std::vector<detail::Avoid> collectAvoidRects (juce::Rectangle<int> anchor) const;
    std::optional<juce::Colour> sampleBackdropColour();

    /** The card's look-and-feel (providers, style). */
    TooltipCardLookAndFeel& getCardLookAndFeel() noexcept { return lookAndFeel; }

    /** The tooltip switch: its tip shows also while tooltips are off and never carries the off-hint. */
    juce::Component::SafePointer<juce::Component> toggleComponent;

    /** How many more cards may carry the off-hint. */
    int hintsLeft = 0;

    /** Asked before a card is given the off-hint; empty counts as yes. Lets several windows share one
        count kept outside them. A no sets hintsLeft to 0, so it is asked no more. */
    std::function<bool()> canShowHint;

    /** Called each time a card is given the off-hint. */
    std::function<void()> onHintShown;

    const ShowRules& getRules() const noexcept { return rules; }
    ShowRules& getRules() noexcept { return rules; }

    static juce::String offHintForMenu();

private:
    class Watch : public juce::MouseListener
    {
    public:
        explicit Watch (TooltipCardWindow& w) : window (w) {}
        void mouseDown (const juce::MouseEvent& e) override { window.hideForMouseActivity (e); }
        void mouseDrag (const juce::MouseEvent& e) override { window.hideForMouseActivity (e); }
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails&) override { window.hideForMouseActivity (e); }

    private:
        TooltipCardWindow& window;
    };

    static juce::String tooltipClientTip (juce::Component&);
    void collectVisibleChildRects (juce::Component& container, juce::Rectangle<int> anchor, float parentArea,
                                   std::vector<detail::Avoid>& out) const;

    TooltipCardLookAndFeel lookAndFeel;
    Watch watch { *this };
    ShowRules rules;
    juce::Component::SafePointer<juce::Component> anchorComponent;
    juce::String cardText, cardKey, cardSource;
    int cardForm = plain;
    bool cardSeenVisible = false;
    bool enabled = true;

    JUCE_DECLARE_NON_COPYABLE (TooltipCardWindow)
};
} // namespace varlo4::ui
