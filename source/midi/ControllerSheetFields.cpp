// The controller sheet's mapping fields: set-up, enabling, layout, Apply, and the default mapping.
#include "midi/ControllerSheet.h"

#include "kit/SharedSettingsFile.h"

namespace kestrin::midi
{
// Gives each text box that is passed in the same behaviour. The help text serves twice, as the
// accessibility help and as the tooltip, so a single wording reaches both kinds of user.
void ControllerSheet::setUpTextBox (juce::TextEditor& box, const juce::String& title, const juce::String& helpText)
{
    body.addAndMakeVisible (box);
    setAccessibleText (box, title, helpText);
    box.setWantsKeyboardFocus (true);
    box.setTooltip (helpText);
    box.setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    box.setJustification (juce::Justification::centredLeft);
    box.setSelectAllWhenFocused (true);
    // With this off, Tab moves on to the next control instead of typing a tab into the box.
    box.setTabKeyUsedAsCharacter (false);
    // A focused editor receives Escape before the sheet does, so closing has to be wired up on the
    // box itself.
    box.onEscapeKey = [this] { close(); };
}

// Besides switching the controls, this sets the state that other methods read: the enabled state
// of applyWord tells updateRangeEnabled, layoutMappingSection and detailHint whether a mapping can
// be edited.
void ControllerSheet::setFieldsEnabled (bool enabled)
{
    for (auto* field : fields)
        field->setEnabled (enabled);
    highResWord.setEnabled (enabled);

    // Toggle mode is offered for boolean parameters alone. If no parameter has the selected id,
    // isSwitch stays false and the toggle word is disabled.
    bool isSwitch = false;
    for (auto* parameter : editor.getAudioProcessor()->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->getParameterID() == selectedId)
                isSwitch = ranged->isBoolean();

    toggleWord.setEnabled (enabled && isSwitch);
    applyWord.setEnabled (enabled);

    if (getWidth() > 0)
        resized();
}

// Returns false if the sheet was deleted along the way, in which case the caller must not touch
// any member. Focus and enablement changes run callbacks, so the weak pointer is checked after
// each one.
bool ControllerSheet::updateRangeEnabled()
{
    juce::Component::SafePointer<ControllerSheet> safe (this);
    const bool en = applyWord.isEnabled() && ! toggleWord.getToggleState();

    for (juce::Component* c : { static_cast<juce::Component*> (&rangeStartField), static_cast<juce::Component*> (&rangeEndField),
                                static_cast<juce::Component*> (&highResWord) })
    {
        // Focus moves to the close word before the focused control is disabled, so keyboard users
        // are not left on a control that no longer responds.
        if (! en && c->hasKeyboardFocus (true))
        {
            closeWord.grabKeyboardFocus();
            if (safe == nullptr)
                return false;
        }

        c->setEnabled (en);
        if (safe == nullptr)
            return false;
    }

    if (getWidth() > 0)
        resized();
    return true;
}

// The state lives in highResWord and toggleWord; the other two words just show the opposite. No
// notification is sent, so mirroring the state does not count as a click.
void ControllerSheet::syncModeWords()
{
    sevenBitWord.setToggleState (! highResWord.getToggleState(), juce::dontSendNotification);
    sevenBitWord.setEnabled (highResWord.isEnabled());
    followWord.setToggleState (! toggleWord.getToggleState(), juce::dontSendNotification);
    followWord.setEnabled (toggleWord.isEnabled());
}

void ControllerSheet::toggleClicked()
{
    // Toggle mode is 7-bit, so switching it on drops high resolution.
    if (toggleWord.getToggleState())
        highResWord.setToggleState (false, juce::dontSendNotification);

    // The old message goes first, because detailHint prefers it over the toggle explanation and
    // the layout below reserves space from that text. updateRangeEnabled comes last since the
    // sheet may be gone afterwards.
    applyMessage = {};
    updateRangeEnabled();
}

// Places the section from y downwards and returns its bottom edge. When there is nothing to edit,
// or a learn is running, it takes no space and returns y unchanged.
int ControllerSheet::layoutMappingSection (int x, int y, int w)
{
    if (! applyWord.isEnabled() || syncedLearnTarget.isNotEmpty())
    {
        for (auto* field : fields)
            field->setBounds ({});
        for (auto* word : { &highResWord, &toggleWord, &sevenBitWord, &followWord, &applyWord })
            word->setBounds ({});
        // paintBody tests these rectangles for emptiness, so clearing them also stops the captions
        // and labels from being drawn.
        fieldsArea = bitsLabelArea = buttonLabelArea = mappingCaptionArea = controlNameArea = {};
        hintArea = { x, y, w, 0 };
        return y;
    }

    mappingCaptionArea = { x, y, w, scaled (36) };
    controlNameArea = { x, y + scaled (36), w, scaled (28) };

    // At scale 1 with y = 0 the three field rows start at 66 and are 32 high each, so the bits row
    // starts at 162. A 26 high box sits 3 below the top of its row.
    const int fy = y + scaled (36) + scaled (30);
    const int l = scaled (32);
    fieldsArea = { x, fy, w, 3 * l };

    const int fh = scaled (26);
    const int t = (l - fh) / 2;
    const int fw = scaled (56);
    const int lab = scaled (76);
    ccField.setBounds (x + lab, fy + t, fw, fh);
    channelField.setBounds (x + lab, fy + t + l, fw, fh);
    rangeStartField.setBounds (x + lab, fy + t + 2 * l, fw, fh);
    rangeEndField.setBounds (x + lab + fw + scaled (20), fy + t + 2 * l, fw, fh);

    syncModeWords();

    const int by = fy + 3 * l;
    bitsLabelArea = { x, by, lab, l };
    sevenBitWord.setBounds (x + lab, by, sevenBitWord.getPreferredWidth(), l);
    highResWord.setBounds (sevenBitWord.getRight() + scaled (16), by, highResWord.getPreferredWidth(), l);

    int ry = by;
    // The row also appears for a mapping that is already toggled although the word is disabled.
    // resized() repeats this test when it budgets height, so the two must stay alike.
    if (toggleWord.isEnabled() || toggleWord.getToggleState())
    {
        ry = by + l;
        buttonLabelArea = { x, ry, lab, l };
        followWord.setBounds (x + lab, ry, followWord.getPreferredWidth(), l);
        toggleWord.setBounds (followWord.getRight() + scaled (16), ry, toggleWord.getPreferredWidth(), l);
    }
    else
    {
        buttonLabelArea = {};
        followWord.setBounds ({});
        toggleWord.setBounds ({});
    }

    const int aw = scaled (2) + applyWord.getPreferredWidth();
    applyWord.setBounds (x + w - aw, ry, aw, l);

    // The hint gets height only while it has text, so a change to applyMessage shows properly only
    // after another layout.
    const int hintHeight = detailHint().isNotEmpty() ? scaled (32) : 0;
    hintArea = { x, ry + l, w, hintHeight };
    return ry + l + hintHeight;
}

// Accepts digits with at most one point: "12.5" passes, while "", ".", "-3" and "1.2.3" fail. With
// no point at all both searches return -1 and still agree.
bool ControllerSheet::isNumber (const juce::String& text)
{
    return text.isNotEmpty() && text.containsAnyOf ("0123456789") && text.containsOnly ("0123456789.")
        && text.indexOfChar ('.') == text.lastIndexOfChar ('.');
}

juce::String ControllerSheet::detailHint() const
{
    if (applyMessage.isNotEmpty())
        return applyMessage;

    if (applyWord.isEnabled() && toggleWord.getToggleState())
        return "Toggle switches Off/On once per press; range is unused.\n7-bit only. Release does not switch.";

    return {};
}

juce::String ControllerSheet::refusalText (const MidiLearn::Mapping& m)
{
    // The unsigned cast lets one comparison catch negative numbers too, as -1 becomes 4294967295.
    // High resolution needs a controller below 32 because its fine part sits 32 higher, so CC 7
    // pairs with CC 39.
    if ((uint32_t) m.cc > 119u || MidiLearn::isReservedController (m.cc) || (m.highResolution && m.cc >= 32))
        return unusableControllerText;

    if ((uint32_t) m.channel > 16u)
        return juce::CharPointer_UTF8 ("Not a usable channel. Use 1\xe2\x80\x93" "16, or 0 for any channel.");

    // The finite test turns away NaN and infinity. The order of the two ends is not checked here,
    // so a range from 100% down to 0% passes.
    const auto inUnitRange = [] (float v) { return std::isfinite (v) && v >= 0.0f && v <= 1.0f; };
    if (! inUnitRange (m.min) || ! inUnitRange (m.max))
        return juce::CharPointer_UTF8 ("Not a usable range. From and To must lie within 0\xe2\x80\x93" "100%.");

    return {};
}

void ControllerSheet::applyFields()
{
    const auto* old = findMapping (selectedId);
    if (old == nullptr)
        return;

    const bool toggle = toggleWord.getToggleState();
    // In toggle mode the range boxes are disabled, so whatever they contain must not block Apply.
    if (! isNumber (ccField.getText()) || ! isNumber (channelField.getText())
        || (! toggle && (! isNumber (rangeStartField.getText()) || ! isNumber (rangeEndField.getText()))))
    {
        applyMessage = enterNumberText;
        resized();
        return;
    }

    MidiLearn::Mapping m;
    m.parameter = selectedId;
    // The fields hold digits only, so these read as decimal; a leading zero is allowed.
    m.cc = ccField.getText().getIntValue();
    m.channel = channelField.getText().getIntValue();
    // Percent becomes a fraction, so "50" is stored as 0.5. Toggle mode carries over the old
    // range, which is therefore still there when toggle is switched off.
    m.min = toggle ? old->min : (float) rangeStartField.getText().getDoubleValue() / 100.0f;
    m.max = toggle ? old->max : (float) rangeEndField.getText().getDoubleValue() / 100.0f;
    m.highResolution = highResWord.getToggleState();
    m.toggle = toggle;

    // Name the field that the engine would refuse; nothing is stored then.
    const auto refusal = refusalText (m);
    juce::Component::SafePointer<ControllerSheet> safe (this);
    const bool ok = refusal.isEmpty() && midiLearn.setMapping (m);
    if (safe == nullptr)
        return;

    if (ok)
    {
        applyMessage = mappingUpdatedText;
        note = {};
        syncFromLearn (false);
        if (safe == nullptr)
            return;
        // Selects by the id kept in m, as the sync may have changed selectedId.
        selectControl (m.parameter);
        if (safe == nullptr)
            return;
        // Set again so the confirmation stands whatever the sync and the selection did to it.
        applyMessage = mappingUpdatedText;
    }
    else
    {
        applyMessage = refusal.isNotEmpty() ? refusal : juce::String ("Could not store the mapping. Please try again.");
    }

    if (getWidth() > 0)
        resized();
}

void ControllerSheet::saveDefault()
{
    const auto tree = MidiLearn::toValueTree (midiLearn.getMappings());
    juce::String text;
    if (auto xml = tree.createXml())
        text = xml->toString();

    const bool ok = varlo4::ui::detail::SharedSettingsFile::getShared()->setValue (midiLearn.defaultSettingsKey(), text);
    midiLearn.status = ok ? "Default saved for new instances" : "Could not save default - please try again";
    note = ok ? "Saved as the default for new instances." : midiLearn.status;
    // Asks again whether a default exists instead of inferring it from ok, so a failed write
    // leaves the sheet showing the real state.
    hasDefault = midiLearn.hasSavedDefault();
    resized();
}

void ControllerSheet::clearDefault()
{
    const bool ok = varlo4::ui::detail::SharedSettingsFile::getShared()->setValue (midiLearn.defaultSettingsKey(), juce::String());
    midiLearn.status = ok ? "Default cleared" : "Could not clear default - please try again";
    note = ok ? "New instances start with nothing mapped." : midiLearn.status;

    // Moving focus can run callbacks that close the sheet, hence the check before hasDefault is
    // touched.
    juce::Component::SafePointer<ControllerSheet> safe (this);
    if (clearDefaultWord.hasKeyboardFocus (true))
        closeWord.grabKeyboardFocus();

    if (safe == nullptr)
        return;

    hasDefault = midiLearn.hasSavedDefault();
    resized();
}
} // namespace kestrin::midi
