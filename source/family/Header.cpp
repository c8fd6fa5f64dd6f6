/*
 * Builds the header's key caps, places them and keeps their on/off states. The layout is solved in
 * design units by solveHeader(), then updateLayout() turns it into pixel bounds, so a new solve
 * shows only after updateLayout() has run. Width or scale changes come in through resized() or
 * setScaleForWidth(). Clicks leave through the std::function members; states come back through
 * selectCap() and setCapStates(). Product caps, their states and the first layout slots share one
 * index, and undo and redo take the two slots after them.
 */
#include "family/Header.h"

#include "family/ArtStore.h"
#include "family/TextDrawing.h"

namespace kestrin::family
{
namespace
{
    int round (float v) { return juce::roundToInt (v); }

    class CapAccessibility : public juce::AccessibilityHandler
    {
    public:
        explicit CapAccessibility (detail::Cap& c)
            : juce::AccessibilityHandler (c, roleFor (c), juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [&c] { c.triggerClick(); })),
              cap (c)
        {
        }

        juce::String getTitle() const override
        {
            const auto title = cap.getTitle();
            return title.isNotEmpty() ? title : cap.getButtonText();
        }

    private:
        // The role is read once, while the handler is built; a radio group or toggleable flag set
        // later does not reach an existing handler.
        static juce::AccessibilityRole roleFor (detail::Cap& c)
        {
            if (c.getRadioGroupId() != 0)
                return juce::AccessibilityRole::radioButton;
            return c.isToggleable() ? juce::AccessibilityRole::toggleButton : juce::AccessibilityRole::button;
        }

        detail::Cap& cap;
    };
} // namespace

bool hasForcedFocus (juce::Component& component)
{
    return component.hasKeyboardFocus (true) || component.getProperties().contains ("v4ForceFocus");
}

namespace detail
{
    Cap::Cap (const juce::String& name) : juce::Button (name) {}
    Cap::~Cap() = default;

    void Cap::mouseDown (const juce::MouseEvent& e)
    {
        // A right click must not press the button, so it goes to onRightClick alone. mouseDrag()
        // and mouseUp() skip the right button too, which keeps juce::Button from seeing half a
        // gesture.
        if (e.mods.isRightButtonDown())
        {
            if (onRightClick != nullptr)
                onRightClick (e);
            return;
        }
        juce::Button::mouseDown (e);
    }

    void Cap::mouseDrag (const juce::MouseEvent& e)
    {
        if (! e.mods.isRightButtonDown())
            juce::Button::mouseDrag (e);
    }

    void Cap::mouseUp (const juce::MouseEvent& e)
    {
        if (! e.mods.isRightButtonDown())
            juce::Button::mouseUp (e);
    }

    void Cap::focusGained (FocusChangeType)
    {
        repaint();
        if (onVisualChange != nullptr)
            onVisualChange();
    }

    // Losing focus needs the same repaint and notice as gaining it, so that the ring disappears
    // again.
    void Cap::focusLost (FocusChangeType type) { focusGained (type); }

    void Cap::handleCommandMessage (int commandId) { juce::Button::handleCommandMessage (commandId); }

    std::unique_ptr<juce::AccessibilityHandler> Cap::createAccessibilityHandler() { return std::make_unique<CapAccessibility> (*this); }

    void Cap::paintButton (juce::Graphics& g, bool, bool)
    {
        if (paintFocus != nullptr && hasForcedFocus (*this))
            paintFocus (g);
    }

    void Cap::buttonStateChanged()
    {
        // The header paints the cap's look, so hover, press and toggle changes have to be passed
        // on; repainting the cap alone would not cover what is drawn outside its bounds.
        if (onVisualChange != nullptr)
            onVisualChange();
    }
} // namespace detail

//==============================================================================
Header::Header (Theme t, HeaderConfig c) : theme (std::move (t)), config (std::move (c))
{
    // The bar itself lets clicks through to whatever lies behind it; only its child components
    // catch them.
    setInterceptsMouseClicks (false, true);
    setTitle (config.title + " header");

    if (config.showPresetCaps)
    {
        previousCap = makeCap ("Previous preset", "Previous preset", [this] { if (onStep != nullptr) onStep (-1); });
        nextCap = makeCap ("Next preset", "Next preset", [this] { if (onStep != nullptr) onStep (1); });
        presetCap = makeCap ("Presets", "Presets\nBrowse, save and manage presets.", [this] { if (onPresets != nullptr) onPresets(); });
    }

    for (size_t i = 0; i < config.caps.size(); ++i)
    {
        const auto& spec = config.caps[i];
        if (spec.hostSlot)
        {
            // A host slot gets no cap, but the null entry keeps productCaps in step with
            // config.caps. Code that walks the list must check for null.
            productCaps.push_back (nullptr);
            continue;
        }
        const auto index = (int) i;
        auto cap = makeCap (spec.label, spec.tooltip, [this, index] { if (onCapClicked != nullptr) onCapClicked (index); });
        cap->setToggleable (true);
        // A click only reports the index through onCapClicked. The lit state changes when
        // setCapStates() is called, so the button must not flip by itself.
        cap->setClickingTogglesState (false);
        // Replaces the full header repaint that makeCap() installs with one limited to this cap's
        // label and indicator.
        cap->onVisualChange = [this, index] { repaintCap (index); };
        productCaps.push_back (std::move (cap));
    }

    capStates.assign (config.caps.size(), false);
    baseMetrics = config.metrics;

    if (config.showUndoRedo)
    {
        // baseLayout() appends Undo and Redo after the product caps, so with 5 caps their slots
        // are 5 and 6.
        const auto n = (int) config.caps.size();
        undoCap = makeCap ("Undo", "Undo\nUndo the last change.", [this] { if (canUndo && onUndo != nullptr) onUndo(); });
        redoCap = makeCap ("Redo", "Redo\nRedo the change you undid.", [this] { if (canRedo && onRedo != nullptr) onRedo(); });
        undoCap->onVisualChange = [this, n] { repaintCap (n); };
        redoCap->onVisualChange = [this, n] { repaintCap (n + 1); };
        undoCap->setEnabled (false);
        redoCap->setEnabled (false);
    }

    if (config.showOptionsCap)
        optionsCap = makeCap ("Options", "Options\nWindow size, settings and help.", [this] { if (onOptions != nullptr) onOptions(); });

    // Solves once at scale 1 so that the layout getters have values; the caps get their bounds in
    // the first updateLayout().
    layoutCaps();
}

Header::~Header() = default;

std::unique_ptr<detail::Cap> Header::makeCap (const juce::String& name, const juce::String& tooltip, std::function<void()> action)
{
    auto cap = std::make_unique<detail::Cap> (name);
    cap->setButtonText (name);
    cap->setTitle (name);
    cap->setTooltip (tooltip);
    cap->setWantsKeyboardFocus (true);
    cap->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    cap->onVisualChange = [this] { repaint(); };
    // The raw pointer is sound because the cap owns this function and so outlives it. The ring is
    // inset by 2.5 pixels per side, and its size stops at 0 for caps under 5 pixels.
    cap->paintFocus = [this, c = cap.get()] (juce::Graphics& g)
    {
        g.setColour (theme.muted.withAlpha ((juce::uint8) 0xd9));
        g.drawRoundedRectangle (2.5f, 2.5f, juce::jmax ((float) c->getWidth() - 5.0f, 0.0f), juce::jmax ((float) c->getHeight() - 5.0f, 0.0f),
                                3.0f * scale, 1.0f);
    };
    cap->onClick = std::move (action);
    cap->setVisible (true);
    addAndMakeVisible (*cap);
    return cap;
}

//==============================================================================
const art::Contract* Header::headerContract() const
{
    if (config.artSet.isEmpty())
        return nullptr;
    auto* store = art::Store::getInstance();
    const auto* set = store != nullptr ? store->findSet (config.artSet) : nullptr;
    // Null covers three cases alike: no art store, no such set, and a set whose contract has no
    // header. Callers then fall back to the plain metrics.
    return set != nullptr && set->contract.hasHeader ? &set->contract : nullptr;
}

const art::Contract* Header::deckContract() const
{
    const auto* contract = headerContract();
    return contract != nullptr && contract->frame.x >= 1 && contract->frame.y >= 1 ? contract : nullptr;
}

// Solves in design units and moves no component. Remembering the scale lets resized() skip the
// solve while the scale stays the same.
void Header::layoutCaps()
{
    lastLaidOutScale = scale;
    layout = detail::solveHeader (config, headerContract());
}

// Turns the solved layout into cap bounds. It only reads the layout, so it may run as often as
// needed, for example after a new preset name.
void Header::updateLayout()
{
    const auto& m = config.metrics;
    auto px = [this] (float v) { return round (v * scale); };
    const auto y0 = layout.offsetY + m.capTop;
    const auto shift = round (pixelShift);

    if (config.showPresetCaps && presetCap != nullptr)
    {
        const auto p = layout.presetStart;
        // solveHeader() hides the arrows only in compact stages, so otherwise their visibility is
        // left alone.
        if (config.compactStages)
        {
            previousCap->setVisible (! layout.arrowsHidden);
            nextCap->setVisible (! layout.arrowsHidden);
        }
        previousCap->setBounds (px (p - 9), px (y0) + shift, px (17), px (m.capHeight));
        nextCap->setBounds (px (p + m.nextArrowOffset - 8), px (y0) + shift, px (17), px (m.capHeight));
        const auto n = detail::measure (presetName, m.presetNameSize, true);
        // The click area follows the name with 7 units of padding per side, at least 60 wide but
        // never wider than the solved room. With room 150, a name of 30 gives 60, one of 100 gives
        // 114 and one of 200 gives 164.
        const auto width = juce::jmin (layout.presetNameWidth + 14, juce::jmax (60.0f, n + 14));
        presetCap->setBounds (px (p + (layout.arrowsHidden ? -7.0f : m.arrowSpace - 7)), px (y0 - 2) + shift, px (width), px (m.capHeight + 4));
    }

    auto place = [&] (detail::Cap* cap, const detail::CapSlot& slot)
    {
        if (cap != nullptr)
            cap->setBounds (px (slot.left), px (y0) + shift, px (slot.right - slot.left), px (m.capHeight));
    };
    for (size_t i = 0; i < productCaps.size() && i < layout.slots.size(); ++i)
        place (productCaps[i].get(), layout.slots[i]);
    // Both slots must exist before they are read; the size check covers the pair.
    if (config.showUndoRedo && layout.slots.size() >= config.caps.size() + 2)
    {
        place (undoCap.get(), layout.slots[config.caps.size()]);
        place (redoCap.get(), layout.slots[config.caps.size() + 1]);
    }

    if (optionsCap != nullptr)
        optionsCap->setBounds (px (layout.optionsArea.getX()), px (layout.optionsArea.getY()) + shift, px (layout.optionsArea.getWidth()),
                               px (layout.optionsArea.getHeight()));
}

void Header::resized()
{
    // Once setScaleForWidth() has set a fixed scale, the width no longer decides it. Before that,
    // 1200 pixels at a design width of 800 give scale 1.5.
    if (fixedScale <= 0 && getWidth() > 0)
        scale = (float) getWidth() / config.metrics.designWidth;
    if (scale != lastLaidOutScale)
        layoutCaps();
    updateLayout();
}

// Below config.minScale the content stays at the minimum scale and the design width shrinks
// instead. With minScale 0.75, a requested 0.5 and an area 600 wide, the design width becomes 800.
void Header::setScaleForWidth (juce::Rectangle<int> area, float newScale)
{
    const auto s = juce::jmax (newScale, 0.1f);
    targetArea = area;
    requestedScale = s;

    const auto belowMin = config.minScale > s;
    const auto used = belowMin ? config.minScale : s;
    const auto designWidth = belowMin ? (float) area.getWidth() / config.minScale : baseMetrics.designWidth;
    if (designWidth != config.metrics.designWidth)
    {
        // Derived from baseMetrics, not from the current metrics, so repeated calls don't add up
        // their shifts. The scale may be unchanged here, so 0, which no real scale equals, forces
        // the new solve below.
        config.metrics = baseMetrics.withDesignWidth (designWidth);
        lastLaidOutScale = 0;
    }

    scale = fixedScale = used;
    if (scale != lastLaidOutScale)
    {
        layoutCaps();
        repaint();
    }

    // With a header contract the height still follows the requested scale, so the content is moved
    // to keep the label centre in place. A centre at 40 units with scales 0.5 and 0.75 gives -10
    // pixels: 30 becomes 20, which is 40 * 0.5. This reads layout.offsetY and so must come after
    // the solve.
    const auto shift = belowMin && headerContract() != nullptr
                         ? (float) round ((layout.offsetY + config.metrics.labelCentreY) * (s - config.minScale))
                         : 0.0f;
    if (shift != pixelShift)
    {
        pixelShift = shift;
        repaint();
    }

    const auto height = juce::jmax (0, round ((belowMin && headerContract() != nullptr ? s : used) * layout.height));
    const juce::Rectangle<int> bounds (area.getX(), area.getY(), area.getWidth(), height);
    // Setting equal bounds would not trigger resized(), so the caps are placed directly.
    if (bounds == getBounds())
        updateLayout();
    else
        setBounds (bounds);
}

void Header::setMetrics (const HeaderMetrics& metrics)
{
    config.metrics = baseMetrics = metrics;
    layoutCaps();
    // Replays the last host call with the scale as requested, because the scale in use may have
    // been raised to the minimum. A value of 0 means that no such call has come yet.
    if (requestedScale > 0)
        setScaleForWidth (targetArea, requestedScale);
    else
        updateLayout();
    repaint();
}

juce::Rectangle<int> Header::getCapBounds (int index) const
{
    return detail::capBounds (config, layout, index, scale, pixelShift);
}

juce::Rectangle<int> Header::getMenuAnchor() const
{
    return detail::menuAnchor (config, layout, scale, pixelShift);
}

//==============================================================================
void Header::selectCap (int index)
{
    if (index >= (int) config.caps.size())
        return; // no such cap: nothing to select
    // Works on a copy, so that setCapStates() can compare old and new and repaint only what
    // changed.
    auto states = capStates;
    // The test for a negative index comes first and keeps it from being used as a subscript. No i
    // equals a negative index, so all states turn off.
    for (size_t i = 0; i < config.caps.size(); ++i)
        if (index < 0 || config.caps[i].group == config.caps[(size_t) index].group)
            states[i] = (int) i == index;
    setCapStates (states);
}

void Header::setCapStates (const std::vector<bool>& states)
{
    for (size_t i = 0; i < capStates.size() && i < states.size(); ++i)
    {
        if (states[i] == capStates[i])
            continue;
        capStates[i] = states[i];
        // Sent without notification, so a state set by the host does not come back as a click.
        if (productCaps[i] != nullptr)
            productCaps[i]->setToggleState (states[i], juce::dontSendNotification);
        repaintCap ((int) i);
    }
}

// Takes a slot index, so undo and redo work here as well as product caps.
void Header::repaintCap (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) layout.slots.size()))
        return;
    const auto& m = config.metrics;
    const auto s = scale;
    const auto font = familyFont (s * m.capLabelSize, false);
    const auto& slot = layout.slots[(size_t) index];
    const auto cx = (float) round (s * slot.centre);
    // Half the wider of indicator and label, plus a margin of 2 units. At scale 1, an indicator of
    // 20 and a label of 36 give max (10, 18) + 2 = 20.
    const auto half = juce::jmax (m.indicatorWidth * 0.5f * s, textWidth (font, slot.label) / 2) + 2 * s;
    const auto c = (layout.offsetY + m.labelCentreY) * s;
    // The area reaches down to the lower edge of the label or the indicator, whichever is further
    // down.
    const auto bottom = juce::jmax (c + font.getAscent(), (layout.offsetY + m.labelCentreY + m.indicatorOffsetY + m.indicatorHeight) * s);
    const auto area = juce::Rectangle<float> (cx - half, c - font.getAscent(), 2 * half, bottom - (c - font.getAscent()))
                          .getSmallestIntegerContainer()
                          .expanded (2)
                          .translated (0, round (pixelShift))
                          .getIntersection (getLocalBounds());
    if (! area.isEmpty())
        repaint (area);
}

void Header::setPresetName (const juce::String& name)
{
    if (name == presetName)
        return;
    const auto before = getMenuAnchor();
    presetName = name;
    if (presetCap != nullptr)
        presetCap->setDescription (name);
    // The solver never reads the preset name, so no new solve is needed; only the preset cap's
    // width follows the name.
    updateLayout();
    const auto area = before.getUnion (getMenuAnchor()).getIntersection (getLocalBounds());
    if (! area.isEmpty())
        repaint (area);
}
} // namespace kestrin::family
