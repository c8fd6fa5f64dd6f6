// The value cell's widgets: the knob, the value label with scrubbing and typed entry, and the face button.
#include "controls/ControlBar.h"

#include "compat/JuceCompat.h"
#include "family/ArtStore.h"
#include "family/KnobArt.h"
#include "family/TextDrawing.h"
#include "editor/Palette.h"
#include "kit/GlassColours.h"

#include <cmath>
#include <utility>

namespace ravek::ui
{
namespace
{
using varlo4::glass::Colours;

const juce::Colour invalidColour { 0xffff806a };
const juce::Colour scrubText { 0xffffffff };
const juce::Colour editingOutline = Colours::accent.withAlpha ((juce::uint8) 0x8c);
constexpr int maxDraftLength = 32;

juce::Colour disabledText()
{
    return Colours::line.withMultipliedBrightness (1.2f);
}

// Takes 2.5 to 3 and -2.5 to -3, whereas juce::roundToInt may take a half to its even neighbour.
int roundHalfAway (float v)
{
    return (int) std::round (v);
}
} // namespace

//==============================================================================
ControlBar::CoordinatedSlider::CoordinatedSlider()
    : varlo4::ui::FeelSlider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)
{
}

void ControlBar::CoordinatedSlider::visualChange()
{
    if (onVisualChange != nullptr)
        onVisualChange();
}

void ControlBar::CoordinatedSlider::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    visualChange();
}

void ControlBar::CoordinatedSlider::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
    visualChange();
}

void ControlBar::CoordinatedSlider::mouseDown (const juce::MouseEvent& e)
{
    // A MouseEvent cannot be assigned, so the optional builds a new one in place. finishDrag needs
    // it to end the drag without a real release.
    lastMouseEvent.emplace (e);
    ownDrag = true;

    juce::Component::SafePointer<CoordinatedSlider> self (this);
    varlo4::ui::FeelSlider::mouseDown (e);

    if (self != nullptr)
        visualChange();
}

void ControlBar::CoordinatedSlider::mouseDrag (const juce::MouseEvent& e)
{
    // After finishDrag the button may still be down; the rest of that press must not move the
    // value again.
    if (! ownDrag)
        return;

    lastMouseEvent.emplace (e);
    varlo4::ui::FeelSlider::mouseDrag (e);
}

void ControlBar::CoordinatedSlider::mouseUp (const juce::MouseEvent& e)
{
    // Cleared before the base call, so a callback that reaches finishDrag from there does not send
    // a second release.
    ownDrag = false;

    juce::Component::SafePointer<CoordinatedSlider> self (this);
    varlo4::ui::FeelSlider::mouseUp (e);

    if (self != nullptr)
        visualChange();
}

void ControlBar::CoordinatedSlider::startedDragging()
{
    // A count rather than a flag: if a held gesture and a drag overlap, two starts and one stop
    // leave 1, and the notification still reads as open.
    ++dragNotifications;
    varlo4::ui::FeelSlider::startedDragging();
}

void ControlBar::CoordinatedSlider::stoppedDragging()
{
    // A stop without a start stays at 0. At -1, the next start would only bring the count to 0 and
    // read as closed.
    dragNotifications = std::max (0, dragNotifications - 1);
}

void ControlBar::CoordinatedSlider::finishDrag()
{
    if (! ownDrag || ! lastMouseEvent.has_value())
        return;

    ownDrag = false;
    // Works on a local copy, since the base call may run callbacks that delete this slider.
    // Releasing at the last seen position leaves the dragged value where it was.
    const auto last = *lastMouseEvent;
    varlo4::ui::FeelSlider::mouseUp (last);
}

bool ControlBar::CoordinatedSlider::hitTest (int x, int y)
{
    if (! (bool) getProperties()[rangeRingProperty])
        return juce::Component::hitTest (x, y);

    // Only the ring itself takes the pointer, so the gain knob inside it stays reachable; the
    // 90-degree gap of the arc straight below the centre does not hit either.
    const float dx = (float) x - (float) getWidth() * 0.5f;
    const float dy = (float) y - (float) getHeight() * 0.5f;
    const float r = (float) std::min (getWidth(), getHeight()) * 0.5f;
    const float distance = std::sqrt (dx * dx + dy * dy);
    // For a 100 by 100 knob the ring lies between 43.25 and 50 from the centre. y grows downwards,
    // so a point 47 above the centre hits (0 > -47) while one 47 below it misses (0 > 47 is
    // false).
    return distance >= 0.865f * r && distance <= r && std::abs (dx) > dy;
}

//==============================================================================
void ControlBar::FaceButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (painter != nullptr)
        painter (g, *this, highlighted, down);
}

//==============================================================================
ControlBar::ValueLabel::ValueLabel()
{
    // The hover line is repainted by mouseEnter and mouseExit through the hovered flag instead.
    setRepaintsOnMouseActivity (false);
}

// The parameter has to outlive a label whose scrub is still open, because its gesture is ended
// here.
ControlBar::ValueLabel::~ValueLabel()
{
    // Closes a scrub gesture so no begin is left without its end.
    if (scrubGestureOpen && parameter != nullptr)
        parameter->endChangeGesture();
}

void ControlBar::ValueLabel::endKnobGestures()
{
    juce::Component::SafePointer<ValueLabel> self (this);

    if (knob != nullptr)
        knob->endHeldGesture();
    if (self != nullptr && knob != nullptr)
        knob->finishDrag();
}

// Closes whatever gesture the knob or the coalescer still holds, so that a new one on the same
// parameter does not open inside it.
void ControlBar::ValueLabel::prepareForEdit()
{
    juce::Component::SafePointer<ValueLabel> self (this);

    endKnobGestures();
    if (self != nullptr)
        coalescer.flush();
}

// The flag falls before the parameter is told, so a listener that comes back into abortTextEntry
// or deletes the label does not cause a second end. Telling the parameter comes last, as the label
// may be gone afterwards.
void ControlBar::ValueLabel::endScrubGesture()
{
    scrubGestureOpen = false;
    setColour (juce::Label::textColourId, Colours::text);

    if (parameter != nullptr)
        parameter->endChangeGesture();
}

void ControlBar::ValueLabel::abortTextEntry()
{
    juce::Component::SafePointer<ValueLabel> self (this);

    if (isBeingEdited())
        hideEditor (true);
    // Closing the editor, flushing and ending a gesture can each run callbacks that delete the
    // label, so each is followed by this check before a member is touched.
    if (self == nullptr)
        return;

    setInvalid (false);
    coalescer.flush();
    if (self == nullptr)
        return;

    if (knob != nullptr)
        knob->endHeldGesture();
    if (self == nullptr)
        return;

    // A left press still held on the label (its window minimised and restored, say) neither scrubs
    // again with a gesture of its own nor opens the editor at its release.
    const bool leftPressHeld = isMouseButtonDown()
                            && ! juce::Desktop::getInstance().getMainMouseSource().getCurrentModifiers().isPopupMenu();
    // mouseDrag then ignores the rest of this press, and mouseUp opens no editor and clears the
    // flag. A right press is left out by the isPopupMenu test.
    if (scrubbing || leftPressHeld)
        clickConsumed = true;

    if (scrubGestureOpen)
    {
        scrubbing = false;
        endScrubGesture();
    }
}

// Marks both the label and, if there is one, the open editor. With no editor the label alone
// carries the mark, which is how a refused draft stays visible after leaveEditor has closed its
// editor.
void ControlBar::ValueLabel::setInvalid (bool shouldBeInvalid)
{
    invalid = shouldBeInvalid;

    if (auto* textEditor = getCurrentTextEditor())
    {
        const auto outline = invalid ? invalidColour : editingOutline;
        textEditor->setColour (juce::TextEditor::outlineColourId, outline);
        textEditor->setColour (juce::TextEditor::focusedOutlineColourId, outline);
        textEditor->setDescription (invalid ? "Invalid value or unit. Correct the draft, or press Escape to cancel." : "");
    }

    setDescription (invalid ? "Invalid value or unit. The parameter is unchanged." : "");
    repaint();
}

void ControlBar::ValueLabel::resetToDefault()
{
    if (parameter == nullptr)
        return;

    // The transaction starts before the gesture, so that the reset becomes an undo step of its
    // own. Both getDefaultValue and setValueNotifyingHost use the normalised 0..1 range, so no
    // conversion is needed.
    if (undoGuard != nullptr)
        undoGuard->beginTransaction (undoName);

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->getDefaultValue());
    parameter->endChangeGesture();
}

void ControlBar::ValueLabel::mouseEnter (const juce::MouseEvent&)
{
    if (! hovered)
    {
        hovered = true;
        repaint();
    }
}

void ControlBar::ValueLabel::mouseExit (const juce::MouseEvent&)
{
    if (hovered)
    {
        hovered = false;
        repaint();
    }
}

// A left press changes no value, apart from the reset click: it ends other gestures and clears the
// flags. mouseDrag then decides whether it becomes a scrub, and mouseUp whether it was a plain
// click.
void ControlBar::ValueLabel::mouseDown (const juce::MouseEvent& e)
{
    if (! isOwnEvent (e))
    {
        // A press in the editor: when it is the second press of a double-click whose first click
        // opened the editor, the double-click is the label's. Any later press belongs to the editor.
        if (std::exchange (editorOpenedByClick, false) && e.getNumberOfClicks() >= 2)
            mouseDoubleClick (e.getEventRelativeTo (this));
        return;
    }

    if (! isEnabled() || isBeingEdited() || knob == nullptr)
    {
        // A press that began on a disabled cell stays ignored should the cell be enabled meanwhile.
        clickConsumed = ! isEnabled();
        return;
    }

    juce::Component::SafePointer<ValueLabel> self (this);

    if (e.mods.isRightButtonDown())
    {
        abortTextEntry();
        if (self == nullptr)
            return;

        juce::PopupMenu menu;
        menu.setLookAndFeel (&getLookAndFeel()); // a menu window inherits no look-and-feel
        if (varlo4::ui::addLearnControllerItem (menu, *this))
            menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this));
        return;
    }

    if (isShowing())
        grabKeyboardFocus();
    if (self == nullptr)
        return;

    prepareForEdit();
    if (self == nullptr)
        return;

    scrubbing = false;
    clickConsumed = false;

    // The modifiers must match exactly; the reset modifier together with another one is an
    // ordinary press.
    if (parameter != nullptr && e.mods.withoutMouseButtons() == juce::ModifierKeys (varlo4::ui::feel::getDragModifiers().reset))
    {
        // Set before the reset, whose listeners may delete the label. It keeps this press from
        // scrubbing and its release from opening the editor.
        clickConsumed = true;
        resetToDefault();
    }
}

void ControlBar::ValueLabel::mouseDrag (const juce::MouseEvent& e)
{
    // JUCE delivers drags to a disabled component too.
    if (! isOwnEvent (e) || ! isEnabled() || isBeingEdited() || knob == nullptr || clickConsumed)
        return;

    if (! scrubbing)
    {
        // A movement of 3 pixels is still a click, 4 starts a scrub. The distance counts in every
        // direction, though only vertical movement changes the value.
        if (juce::roundToInt (e.getDistanceFromDragStart()) < scrubThresholdPx)
            return;

        scrubbing = true;
        // Anchoring here, not at the press, drops the pixels spent on the threshold, so the value
        // does not jump when the scrub starts.
        lastDragY = e.position.y;
        scrubValue = knob->getValue();
        scrubProportion = knob->valueToProportionOfLength (scrubValue);

        if (parameter != nullptr && ! scrubGestureOpen)
        {
            if (undoGuard != nullptr)
                undoGuard->beginTransaction (undoName);

            // The begin has to reach the parameter before the first setValue below; mouseUp,
            // abortTextEntry or the destructor sends the matching end.
            parameter->beginChangeGesture();
            scrubGestureOpen = true;
            setColour (juce::Label::textColourId, scrubText);
        }
        return; // the first scrub event only anchors
    }

    double dy = lastDragY - e.position.y; // upwards is positive
    lastDragY = e.position.y;
    const bool fine = e.mods.testFlags (varlo4::ui::feel::getDragModifiers().fine);

    if (fine)
        dy *= 0.1;

    double value;

    if (pixelsPerUnit > 0.0)
    {
        // With pixelsPerUnit at 4, 10 pixels up add 2.5. scrubValue keeps the unsnapped sum, so
        // small movements add up and can leave a snap point. It is clamped as it grows, so turning
        // back at the end of the range takes effect at once.
        scrubValue = juce::jlimit (knob->getMinimum(), knob->getMaximum(), scrubValue + dy / pixelsPerUnit);
        value = fine ? scrubValue
                     : varlo4::ui::feel::snapValue (scrubValue, feel.snapStep, feel.snapTolerance, feel.defaultValue,
                                                    feel.defaultSnapDistance);
    }
    else
    {
        // Without a fixed pixel size per unit, 300 pixels cross the whole range: 30 pixels up add
        // 0.1 of the knob's travel, and the knob's own scale turns that into a value.
        scrubProportion = juce::jlimit (0.0, 1.0, scrubProportion + dy / proportionalScrubPx);
        value = knob->proportionOfLengthToValue (scrubProportion);
    }

    // Notifies synchronously, so that the knob's listeners receive the value while the scrub
    // gesture is open.
    knob->setValue (value, juce::sendNotificationSync);
}

void ControlBar::ValueLabel::mouseUp (const juce::MouseEvent& e)
{
    if (! isOwnEvent (e))
        return;

    juce::Component::SafePointer<ValueLabel> self (this);

    if (scrubGestureOpen)
        endScrubGesture();
    if (self == nullptr)
        return;

    // Neither a scrub nor a reset outlives its press: a later press that mouseDown ignores (disabled,
    // editing) must not go on scrubbing without a gesture.
    const bool plainClick = ! scrubbing && ! clickConsumed;
    scrubbing = clickConsumed = false;

    if (plainClick && isEnabled() && ! isBeingEdited() && knob != nullptr && onClick != nullptr)
    {
        // A copy keeps the callback alive should it delete the label that holds it.
        auto click = onClick;
        click();

        // The second press of a double-click will land in this editor.
        if (self != nullptr)
            editorOpenedByClick = isBeingEdited();
    }
}

void ControlBar::ValueLabel::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The editor's own double-clicks select words.
    if (! isOwnEvent (e) || e.mods.isRightButtonDown() || ! isEnabled() || parameter == nullptr)
        return;

    juce::Component::SafePointer<ValueLabel> self (this);
    // The first click may have opened the editor; its draft is thrown away before the reset.
    abortTextEntry();

    if (self != nullptr)
    {
        // Without this, the release of the second press would count as a plain click and open the
        // editor again.
        clickConsumed = true;
        resetToDefault();
    }
}

void ControlBar::ValueLabel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
{
    if (! isOwnEvent (e) || ! isEnabled() || isBeingEdited() || parameter == nullptr)
        return;

    juce::Component::SafePointer<ValueLabel> self (this);
    prepareForEdit();
    if (self == nullptr)
        return;

    coalescer.setParameter (parameter);
    const int steps = wheel.consume (details, e.eventTime.toMilliseconds());

    if (steps == 0)
        coalescer.keepAlive();
    else
        coalescer.nudge (steps, feel, e.mods.isShiftDown());
}

void ControlBar::ValueLabel::stepBy (int steps, bool fine)
{
    juce::Component::SafePointer<ValueLabel> self (this);

    // Only the knob's gestures end here: a burst of steps stays one coalesced gesture, one undo step.
    endKnobGestures();

    if (self != nullptr)
    {
        coalescer.setParameter (parameter);
        coalescer.nudge (steps, feel, fine);
    }
}

bool ControlBar::ValueLabel::keyPressed (const juce::KeyPress& key)
{
    if (! isEnabled())
        return false;

    const auto mods = key.getModifiers();
    if (mods.withoutFlags (juce::ModifierKeys::shiftModifier).isAnyModifierKeyDown())
        return false;

    const int code = key.getKeyCode();
    juce::Component::SafePointer<ValueLabel> self (this);

    if (code == juce::KeyPress::returnKey)
    {
        // Ends every gesture first, so the editor opens on a settled value.
        abortTextEntry();
        if (self != nullptr)
            showEditor();
        return true;
    }

    if (code == juce::KeyPress::tabKey)
    {
        abortTextEntry();
        if (self != nullptr)
            moveKeyboardFocusToSibling (! mods.isShiftDown());
        return true;
    }

    const int direction = (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey) ? 1
                        : (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey) ? -1 : 0;

    if (direction == 0 || parameter == nullptr)
        return false;

    stepBy (direction, mods.isShiftDown());
    return true;
}

void ControlBar::ValueLabel::focusLost (FocusChangeType)
{
    juce::Component::SafePointer<ValueLabel> self (this);
    // A burst of arrow steps ends with the focus, so its gesture does not stay open on a label the
    // user has left.
    coalescer.flush();

    if (self != nullptr)
        repaint();
}

bool ControlBar::ValueLabel::draftAcceptable()
{
    auto* textEditor = getCurrentTextEditor();
    return textEditor == nullptr || draftValidator == nullptr || draftValidator (textEditor->getText());
}

void ControlBar::ValueLabel::textEditorTextChanged (juce::TextEditor& textEditor)
{
    // The first change to a refused draft clears the mark; the text is judged again when it is
    // confirmed.
    if (invalid)
        setInvalid (false);

    juce::Label::textEditorTextChanged (textEditor);
}

void ControlBar::ValueLabel::textEditorReturnKeyPressed (juce::TextEditor&)
{
    if (! isBeingEdited())
        return;

    // A refused draft stays open for correction. The base class version is not called, because it
    // would accept any text.
    if (! draftAcceptable())
    {
        setInvalid (true);
        return;
    }

    setInvalid (false);
    hideEditor (false);
}

void ControlBar::ValueLabel::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    if (! isBeingEdited())
        return;

    setInvalid (false);
    hideEditor (true);
}

// Has three outcomes: a hidden label discards the draft, an acceptable draft is kept as after
// Return, and a refused one is discarded and marked. The focus has moved on, so the editor cannot
// stay open for a correction here.
void ControlBar::ValueLabel::leaveEditor()
{
    if (! isBeingEdited())
        return;

    // JUCE reports a minimise as a click elsewhere or a focus loss, which can arrive before the editor
    // learns that its window went away: what was typed there was never confirmed.
    if (! isShowing())
    {
        abortTextEntry();
        return;
    }

    if (draftAcceptable())
    {
        setInvalid (false);
        hideEditor (false);
        return;
    }

    juce::Component::SafePointer<ValueLabel> self (this);
    hideEditor (true);

    if (self != nullptr)
        setInvalid (true); // stays on the label: the parameter kept its value
}

void ControlBar::ValueLabel::textEditorFocusLost (juce::TextEditor&)
{
    leaveEditor();
}

void ControlBar::ValueLabel::editorShown (juce::TextEditor* textEditor)
{
    // Cleared for every editor, however it was opened. mouseUp sets it again once the click
    // callback has returned, so it stays true for an editor opened by a click.
    editorOpenedByClick = false;
    // Lets mouseDown see presses inside the editor; the other mouse handlers that act on a press
    // drop them through isOwnEvent.
    textEditor->addMouseListener (this, false);
    juce::Label::editorShown (textEditor);
}

void ControlBar::ValueLabel::inputAttemptWhenModal()
{
    // A click elsewhere while typing counts as the editor losing focus.
    leaveEditor();
}

void ControlBar::ValueLabel::paint (juce::Graphics& g)
{
    if (isBeingEdited())
        return;

    const bool enabled = isEnabled();
    const auto number = enabled ? findColour (juce::Label::textColourId) : disabledText();
    const auto unit = enabled ? Colours::muted : disabledText();
    const auto box = kestrin::family::drawValueText (g, getText(), (float) getWidth() * 0.5f, (float) getHeight() * 0.5f, 15.0f,
                                                 scale, number, unit, false);

    if (enabled && (hovered || scrubGestureOpen || hasKeyboardFocus (false)))
    {
        g.setColour (hasKeyboardFocus (false) ? palette::textSoft.withAlpha ((juce::uint8) 0xb2)
                                              : juce::Colours::white.withAlpha ((juce::uint8) 0x42));
        // With a scale of 1, text starting at x = 20 and 30 wide gets a line from 17 that is 36
        // wide, one pixel high.
        g.fillRect (roundHalfAway (box.getX() - 3.0f * scale), juce::roundToInt ((float) getHeight() - 2.0f),
                    roundHalfAway (box.getWidth() + 6.0f * scale), 1);
    }
}

// Drawn after the children, so the outline and the "!" also show on top of an open editor.
void ControlBar::ValueLabel::paintOverChildren (juce::Graphics& g)
{
    if (! invalid)
        return;

    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (invalidColour);
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f), 3.0f, 1.5f);

    const int markWidth = std::min (getWidth(), juce::roundToInt (10.0f * scale));
    g.setFont (kestrin::family::familyFont (12.0f * scale, true));
    g.drawText ("!", getWidth() - markWidth, 0, markWidth, getHeight(), juce::Justification::centred, false);
}

//==============================================================================
ControlBar::Cell::Cell()
{
    // The label points at its sibling member, so a Cell must stay where it was built. The slider
    // is declared after the label and destroyed before it, so the label's destructor must not use
    // knob.
    label.knob = &slider;
    slider.setFeel (label.feel);
}

void ControlBar::Cell::refreshText()
{
    // JUCE's setText closes an open editor and drops its text, so a refresh during typing is
    // skipped. Sending no notification keeps a mere display update from looking like an entry by
    // the user.
    if (displayText != nullptr && ! label.isBeingEdited())
        label.setText (displayText (slider.getValue()), juce::dontSendNotification);
}

bool ControlBar::Cell::isDraftValid (const juce::String& text) const
{
    if (text == draft)
        return true;

    // NaN is passed as the fallback, so a parser that returns its fallback for unreadable text
    // fails the finite test.
    return parse != nullptr && std::isfinite (parse (text, std::numeric_limits<double>::quiet_NaN()));
}

void ControlBar::Cell::beginTextEntry()
{
    juce::Component::SafePointer<ValueLabel> self (&label);

    slider.endHeldGesture();
    if (self != nullptr)
        slider.finishDrag();
    if (self != nullptr)
        label.coalescer.flush();
    if (self == nullptr)
        return;

    label.setInvalid (false);

    if (auto* textEditor = label.getCurrentTextEditor())
    {
        // Read after the gestures above have ended, so the draft starts from their final value.
        const double value = slider.getValue();
        textEditor->setInputRestrictions (maxDraftLength);
        draft = editText != nullptr ? editText (value) : juce::String (value, 2);
        textEditor->setText (draft, false);
        textEditor->setJustification (juce::Justification::centred);
        textEditor->selectAll();
    }
}

void ControlBar::Cell::commitText()
{
    const auto text = label.getText();

    // An untouched draft is not parsed, since its text may be rounded: 1.234 offered as "1.23"
    // would otherwise become 1.23 just by pressing Return.
    if (parse != nullptr && text != draft)
    {
        const double current = slider.getValue();
        const double lo = slider.getMinimum(), hi = std::max (slider.getMinimum(), slider.getMaximum());
        // In a range of 0 to 30 a typed 50 becomes 30. The current value is the fallback, so a
        // parser that returns it for unreadable text changes nothing.
        const double value = juce::jlimit (lo, hi, parse (text, current));

        // An entry equal to the current value opens neither a transaction nor a gesture, which
        // avoids an empty undo step.
        if (! compat::approximatelyEqual (value, current))
        {
            juce::Component::SafePointer<ValueLabel> self (&label);

            if (label.undoGuard != nullptr)
                label.undoGuard->beginTransaction (label.undoName);

            // Held in a local, because setValue runs listeners that may rebind or delete the cell;
            // the end must go to the parameter that got the begin.
            auto* parameter = label.parameter;
            if (parameter != nullptr)
                parameter->beginChangeGesture();

            slider.setValue (value, juce::sendNotificationSync);

            if (parameter != nullptr)
                parameter->endChangeGesture();

            if (self == nullptr)
                return;
        }
    }

    // Also runs when nothing changed, to put the display text back in place of the typed one.
    refreshText();
}

void ControlBar::Cell::endEdits()
{
    juce::Component::SafePointer<ValueLabel> self (&label);
    // This already ends the knob's held gesture, which leaves just its drag to finish below.
    label.abortTextEntry();

    if (self != nullptr)
        slider.finishDrag();
}
} // namespace ravek::ui
