// The controller sheet's construction, showing and closing, keys and mouse, and the refresh from MIDI
// learn.
#include "midi/ControllerSheet.h"

namespace kestrin::midi
{
void ControllerSheet::Body::paint (juce::Graphics& g)
{
    sheet.paintBody (g);
}

// JUCE calls this when a child gains focus and also when one loses it, so the component focused
// now may lie outside the body or be null. The null case stops here, and keepInView ignores a
// component outside the body.
void ControllerSheet::Body::focusOfChildComponentChanged (FocusChangeType)
{
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        sheet.keepInView (focused);
}

// A placeholder for rows without a mapping. CC 0 is also a number the user can map, so hasMapping,
// not cc, tells whether a row's mapping is real.
MidiLearn::Mapping ControllerSheet::noMapping()
{
    MidiLearn::Mapping m;
    m.cc = 0;
    return m;
}

ControllerSheet::ControllerSheet (MidiLearn& engine, juce::AudioProcessorEditor& e, varlo4::ui::EditorSize& size, Theme t)
    : midiLearn (engine), editor (e), editorSize (size), theme (std::move (t))
{
    theme.scale = 1.0f;
    dividerX = -1;

    setAccessibleText (*this, "Controller", "Map a hardware controller and choose the window size");
    setWantsKeyboardFocus (true);
    setTooltip (juce::CharPointer_UTF8 ("CONTROLLER \xe2\x80\x94 map hardware controls; Esc or click outside closes"));
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    // The words keep a pointer to the sheet's own theme member, not to the constructor's argument,
    // so a later change to theme.scale is visible through it without setting each word again.
    for (auto* word : { &closeWord, &cancelLearnWord, &rescanWord, &highResWord, &sevenBitWord, &followWord,
                        &toggleWord, &applyWord, &saveDefaultWord, &clearDefaultWord })
        word->theme = &theme;

    // Passing false leaves ownership with the sheet: body is a member, and a viewport that deleted
    // it would destroy it twice. The same holds for deviceRow in its nested viewport.
    bodyViewport.setViewedComponent (&body, false);
    bodyViewport.setScrollBarsShown (true, false);
    bodyViewport.setScrollBarThickness (6);
    styleScrollBar (bodyViewport.getVerticalScrollBar());
    addAndMakeVisible (bodyViewport);

    closeWord.justification = juce::Justification::centredRight;
    closeWord.onClick = [this] { close(); };
    addAndMakeVisible (closeWord);

    cancelLearnWord.onClick = [this] { cancelLearnClicked(); };
    body.addAndMakeVisible (cancelLearnWord);
    rescanWord.justification = juce::Justification::centredRight;
    rescanWord.muted = true;
    rescanWord.onClick = [this] { rescanClicked(); };
    body.addAndMakeVisible (rescanWord);

    deviceViewport.setViewedComponent (&deviceRow, false);
    deviceViewport.setScrollBarsShown (true, false);
    deviceViewport.setScrollBarThickness (6);
    styleScrollBar (deviceViewport.getVerticalScrollBar());
    body.addAndMakeVisible (deviceViewport);

    setUpTextBox (findBox, "Find a control", juce::CharPointer_UTF8 ("FIND A CONTROL \xe2\x80\x94 filters controls by name; type to search"));
    setUpTextBox (ccField, "CC number", juce::CharPointer_UTF8 ("CC \xe2\x80\x94 0\xe2\x80\x93" "119 except 6, 38 and 96\xe2\x80\x93" "101; 14-bit uses 0\xe2\x80\x93" "31 plus CC+32. RPN/NRPN and channel-mode CCs 120\xe2\x80\x93" "127 are not supported"));
    setUpTextBox (channelField, "MIDI channel", juce::CharPointer_UTF8 ("CHANNEL \xe2\x80\x94 1\xe2\x80\x93" "16, or 0 for any channel"));
    setUpTextBox (rangeStartField, "Range start", juce::CharPointer_UTF8 ("FROM \xe2\x80\x94 start of parameter travel; 0\xe2\x80\x93" "100%, may exceed To for reversal; unused in toggle mode"));
    setUpTextBox (rangeEndField, "Range end", juce::CharPointer_UTF8 ("TO \xe2\x80\x94 end of parameter travel; 0\xe2\x80\x93" "100%, may precede From for reversal; unused in toggle mode"));

    // The filters restrict only characters and length, so 999 in the CC box or 1.2.3 in a range
    // box can still be typed. Passing true gives each filter to its text box, which deletes it.
    ccField.setInputFilter (new juce::TextEditor::LengthAndCharacterRestriction (3, "0123456789"), true);
    channelField.setInputFilter (new juce::TextEditor::LengthAndCharacterRestriction (2, "0123456789"), true);
    rangeStartField.setInputFilter (new juce::TextEditor::LengthAndCharacterRestriction (7, "0123456789."), true);
    rangeEndField.setInputFilter (new juce::TextEditor::LengthAndCharacterRestriction (7, "0123456789."), true);

    for (auto* field : fields)
        field->onReturnKey = [this] { applyFields(); };

    findBox.onTextChange = [this] { rebuildRows(); };

    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    list.setRowHeight (32);
    list.setOutlineThickness (0);
    list.setTitle ("Controls");
    list.setDescription ("Arrow keys select a control; Return learns it; Delete removes its mapping");
    list.setWantsKeyboardFocus (true);
    list.setTooltip (juce::CharPointer_UTF8 ("CONTROLS \xe2\x80\x94 arrows select; Return learns; Delete removes a mapping"));
    if (auto* listViewport = list.getViewport())
    {
        listViewport->setScrollBarThickness (6);
        styleScrollBar (listViewport->getVerticalScrollBar());
    }
    body.addAndMakeVisible (list);

    juce::Component::SafePointer<ControllerSheet> safe (this);
    highResWord.setClickingTogglesState (true);
    highResWord.setTitle ("14-bit");
    // A width of 0 means the sheet has not been sized yet, so there is nothing to repaint. The
    // pointer is tested after updateRangeEnabled, before the sheet's own members are used again.
    highResWord.onClick = [this, safe] {
        if (updateRangeEnabled() && safe != nullptr && getWidth() > 0)
            body.repaint();
    };
    // "7" and "14" are one choice whose state lives only in highResWord. Clicking "7" while 14-bit
    // is on clears that state silently and then runs the handler by hand, because
    // dontSendNotification suppresses it. Clicking "7" when 7-bit is already chosen does nothing.
    sevenBitWord.onClick = [this] {
        if (highResWord.getToggleState())
        {
            highResWord.setToggleState (false, juce::dontSendNotification);
            highResWord.onClick();
        }
    };
    toggleWord.setClickingTogglesState (true);
    toggleWord.onClick = [this] { toggleClicked(); };
    // Paired with "Toggle" in the same way as "7" with "14": toggleWord holds the state, and
    // "Follow" only switches it off and runs its handler.
    followWord.onClick = [this] {
        if (toggleWord.getToggleState())
        {
            toggleWord.setToggleState (false, juce::dontSendNotification);
            toggleWord.onClick();
        }
    };
    applyWord.justification = juce::Justification::centredRight;
    applyWord.onClick = [this] { applyFields(); };
    saveDefaultWord.justification = juce::Justification::centredRight;
    saveDefaultWord.muted = true;
    saveDefaultWord.onClick = [this] { saveDefault(); };
    clearDefaultWord.justification = juce::Justification::centredRight;
    clearDefaultWord.muted = true;
    clearDefaultWord.onClick = [this] { clearDefault(); };

    for (auto* word : { &highResWord, &sevenBitWord, &followWord, &toggleWord, &applyWord, &saveDefaultWord,
                        &clearDefaultWord })
        body.addAndMakeVisible (word);

    buildWindowSizeSection();
    // No control is selected yet, so there is no mapping for the fields to edit.
    setFieldsEnabled (false);
    setVisible (false);
}

ControllerSheet::~ControllerSheet()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    stopTimer();

    // Learning is cancelled only for a sheet on view. close() has already cancelled it for a
    // closed one, and a learn begun since then from outside the sheet is left running.
    if (isVisible())
        midiLearn.cancelLearn();

    // The list's model is this sheet. Detaching it and updating the content drops the rows while
    // the whole sheet still exists, so the list cannot call back into a half-destroyed object.
    if (list.getModel() != nullptr)
    {
        list.setModel (nullptr);
        list.repaint();
        list.updateContent();
    }
}

void ControllerSheet::styleScrollBar (juce::ScrollBar& bar)
{
    bar.setColour (juce::ScrollBar::thumbColourId, theme.dim.withAlpha ((juce::uint8) 0x8c));
    bar.setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
    bar.setColour (juce::ScrollBar::backgroundColourId, juce::Colours::transparentBlack);
}

// The parameter ID is the key by which mappings, selection and the learn target refer to a
// control; the name is for display and may be cut short, so it must not be used to identify one.
std::vector<ControllerSheet::Control> ControllerSheet::collectControls (juce::AudioProcessor& processor)
{
    std::vector<Control> found;

    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->isAutomatable())
                found.push_back ({ ranged->getParameterID(), ranged->getName (128) });

    return found;
}

// Can be called again after close(), so it resets what the last showing left behind. The sheet is
// filled while still hidden and shown only when its content is complete; the focus listener and
// timer start last, once nothing more here can delete it.
void ControllerSheet::open (std::vector<Control> controlsToList)
{
    juce::Component::SafePointer<ControllerSheet> safe (this);

    // Added hidden, and only the first time; later calls reuse the same parent. Adding a child
    // does not make the editor its owner.
    if (getParentComponent() == nullptr)
        editor.addChildComponent (this);
    setBounds (editor.getLocalBounds());

    controls = std::move (controlsToList);
    hasDefault = midiLearn.hasSavedDefault();
    // The scan comes before the device buttons are rebuilt, so that they are built after the
    // devices have been looked up again.
    midiLearn.rescanDevices();
    if (safe == nullptr)
        return;
    rebuildDeviceButtons();
    if (safe == nullptr)
        return;

    note = {};
    findBox.clear();
    bodyViewport.setViewPosition (0, 0);

    // Forced because the control list may be new even when the mappings have not changed since the
    // last showing.
    syncFromLearn (true);
    if (safe == nullptr)
        return;
    // The sync follows the learn target only when it differs from the last one seen. If the sheet
    // closed while learning "cutoff" and a new learn on "cutoff" began before it reopened, the
    // sync sees no change and keeps the old selection; this step selects the target anyway.
    if (syncedLearnTarget.isNotEmpty())
        selectControl (syncedLearnTarget);
    if (safe == nullptr)
        return;

    buildWindowSizeSection();
    if (safe == nullptr)
        return;
    refreshWindowSizeNote();

    setVisible (true);
    toFront (false);
    if (isShowing()) // an editor not on screen (yet) cannot take the focus
        grabKeyboardFocus();
    if (safe == nullptr)
        return;

    juce::Desktop::getInstance().addFocusChangeListener (this);
    startTimer (timerIntervalMs);
}

void ControllerSheet::globalFocusChanged (juce::Component* focused)
{
    // The sheet covers the editor, so nothing beneath it may keep the focus. When the window gets its
    // focus back (after the popup menu that opened the sheet closes, say), JUCE returns it to the control
    // that had it before; it comes back here instead.
    if (! isVisible() || focused == nullptr || focused == this || isParentOf (focused))
        return;

    // Focus moving to a component outside the editor, such as another window, is left alone.
    if (focused != &editor && ! editor.isParentOf (focused))
        return;

    // The grab is posted so that it does not run inside JUCE's own focus change. By the time it
    // runs the sheet may be deleted, hidden or already focused, so all three are checked again;
    // passing true counts focus on a child as the sheet's.
    juce::Component::SafePointer<ControllerSheet> safe (this);
    juce::MessageManager::callAsync ([safe] {
        if (safe != nullptr && safe->isShowing() && ! safe->hasKeyboardFocus (true))
            safe->grabKeyboardFocus();
    });
}

// The listener and timer stop first, so that neither hiding the sheet nor handing focus to the
// editor calls back into it. Learning must end here too, as the sheet's status and Cancel
// disappear with it.
void ControllerSheet::close()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    stopTimer();
    juce::Component::SafePointer<ControllerSheet> safe (this);
    midiLearn.cancelLearn();
    setVisible (false);

    if (safe != nullptr && editor.isShowing())
        editor.grabKeyboardFocus();
}

// Unforced, so a tick on which neither the mappings nor the learn target changed leaves the rows
// and the user's selection as they are.
void ControllerSheet::timerCallback()
{
    juce::Component::SafePointer<ControllerSheet> safe (this);
    syncFromLearn (false);

    if (safe == nullptr)
        return;

    buildWindowSizeSection();
    if (safe != nullptr)
        refreshWindowSizeNote();
}

void ControllerSheet::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds (0, 0, parent->getWidth(), parent->getHeight());

    refreshWindowSizeNote();
}

// Receives keys that the focused child did not use. Returning true consumes them, so they do not
// pass on to the editor beneath. Only plain Esc closes: Shift+Esc is swallowed without effect,
// while a held mouse button does not matter.
bool ControllerSheet::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey && key.getModifiers().withoutMouseButtons() == juce::ModifierKeys())
    {
        close();
        return true;
    }

    if (key.getKeyCode() != juce::KeyPress::tabKey)
        return true;

    // Tab passes on for focus traversal, but JUCE moves a focused container to its own siblings, out of
    // the sheet: from the sheet itself it goes to the sheet's first (or, with Shift, last) child.
    if (hasKeyboardFocus (false))
    {
        if (auto traverser = createKeyboardFocusTraverser())
        {
            const auto all = traverser->getAllComponents (this);
            if (! all.empty())
            {
                (key.getModifiers().isShiftDown() ? all.back() : all.front())->grabKeyboardFocus();
                return true;
            }
        }
    }

    return false;
}

void ControllerSheet::mouseDown (const juce::MouseEvent& event)
{
    // panelArea is in the sheet's coordinates, so only a press on the sheet itself can be compared
    // with it.
    if (event.eventComponent == this && ! panelArea.contains (event.getPosition()))
        close();
}

// Compares the engine's device, mappings, learn target and status with the copies from the last
// pass and updates only what differs. The order matters: rows are rebuilt before a control is
// selected, and the selection to restore is noted before it is cleared.
void ControllerSheet::syncFromLearn (bool force)
{
    juce::Component::SafePointer<ControllerSheet> safe (this);

    const auto previousDevice = chosenDevice;
    rebuildDeviceButtons();
    if (safe == nullptr)
        return;

    // rebuildDeviceButtons may itself change chosenDevice, hence the comparison with the copy
    // taken before it. After that the engine's identifier, if it can be read, overrides the
    // sheet's choice.
    bool deviceChanged = chosenDevice != previousDevice;
    juce::String identifier;
    if (midiLearn.tryGetDeviceIdentifier (identifier) && identifier != chosenDevice)
    {
        deviceChanged = true;
        chosenDevice = identifier;
        for (auto& word : deviceWords)
            word->setToggleState (word->getProperties()["kestrin.controller.device"].toString() == chosenDevice,
                                  juce::dontSendNotification);
    }

    // A busy lock leaves the mappings as they were until a later tick; nothing waits.
    std::vector<MidiLearn::Mapping> latest;
    bool gotMappings = false;
    if (midiLearn.stateLock.tryEnter())
    {
        latest = midiLearn.getMappings();
        midiLearn.stateLock.exit();
        gotMappings = true;
    }

    const auto learnTarget = midiLearn.learnTarget;
    const auto status = midiLearn.status;
    const bool mappingsChanged = gotMappings && latest != mappings;
    const bool learnChanged = learnTarget != syncedLearnTarget;
    // Taken as a copy now because selectedId may be cleared below. With "gain" selected and a
    // changed mapping, "gain" is selected again at the end; if a learn on "cutoff" has just begun,
    // "cutoff" is selected instead. A learn that ends leaves the selection where it was.
    const auto selectTo = learnChanged && learnTarget.isNotEmpty() ? learnTarget : juce::String (selectedId);

    if (force || mappingsChanged)
    {
        if (gotMappings)
            mappings = latest;

        if (mappingsChanged)
        {
            selectedId = {};
            list.deselectAllRows();
            setFieldsEnabled (false);
        }

        rebuildRows();
        if (safe == nullptr)
            return;

        // A forced pass without changed mappings keeps the selection, but a selected control with
        // no mapping has nothing to edit.
        if (selectedId.isNotEmpty() && findMapping (selectedId) == nullptr)
            setFieldsEnabled (false);
    }

    // Stored before the layout, list update and selection below, so that code they call already
    // finds the new target.
    syncedLearnTarget = learnTarget;

    if (learnChanged)
    {
        if (getWidth() > 0)
            resized();
        list.updateContent();
    }
    else if (deviceChanged)
    {
        list.updateContent();
    }

    // The timer runs ten times a second, so repainting is limited to passes on which something
    // visible may have changed.
    bool refresh = deviceChanged || status != syncedStatus;
    if (force || mappingsChanged || learnChanged)
    {
        if (selectTo.isNotEmpty())
            selectControl (selectTo);
        if (safe == nullptr)
            return;
        refresh = true;
    }

    if (refresh)
    {
        syncedStatus = status;
        repaint();
        body.repaint();
        list.repaint();
    }
}

// Components outside the body, such as the Close word in the header, do not scroll and are
// ignored.
void ControllerSheet::keepInView (juce::Component* c)
{
    if (c == nullptr || ! body.isParentOf (c))
        return;

    // Moves the view by the least amount needed. With the view at 100 and 200 high, an area from
    // 320 to 350 ends below 300, so the view moves to 150; an area from 40 to 70 moves it to 40;
    // one already inside leaves it at 100.
    const auto scrollToShow = [] (juce::Viewport& viewport, juce::Rectangle<int> r) {
        const int top = viewport.getViewPositionY();
        const int height = viewport.getViewHeight();
        int y = top;

        if (r.getY() < top)
            y = r.getY();
        else if (r.getBottom() > top + height)
            y = r.getBottom() - height;

        viewport.setViewPosition (0, y);
    };

    // The inner device list scrolls first, because that shifts the word within the body, and the
    // area measured next must be its final position.
    if (deviceRow.isParentOf (c))
        scrollToShow (deviceViewport, deviceRow.getLocalArea (c, c->getLocalBounds()));

    auto r = body.getLocalArea (c, c->getLocalBounds());
    // A focused size word brings the size note into view with it, so that the note is not left
    // below the visible part.
    const bool isSizeWord = std::any_of (sizeWords.begin(), sizeWords.end(),
                                         [c] (const auto& entry) { return entry.second.get() == c; });
    if (isSizeWord && ! sizeNoteArea.isEmpty())
        r = r.getUnion (sizeNoteArea);

    scrollToShow (bodyViewport, r);
}
} // namespace kestrin::midi
