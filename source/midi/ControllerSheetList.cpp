// The controller sheet's control list: filter and order, rows, selection, learn, remove and status.
#include "midi/ControllerSheet.h"

#include <algorithm>
#include <cmath>

namespace kestrin::midi
{
juce::String formatPercent (float value)
{
    auto text = juce::String (value * 100.0f, 1);
    if (text.endsWith (".0"))
        text = text.dropLastCharacters (2);
    // A slightly negative value such as -0.0001 is printed as "-0.0" and would otherwise show as
    // "-0" once its ".0" is gone.
    if (text == "-0")
        text = "0";
    return text;
}

//==============================================================================
ControllerSheet::Row::Row (ControllerSheet& sheet) : owner (&sheet)
{
    for (auto* word : { &learnWord, &removeWord, &cancelWord })
    {
        word->theme = &sheet.theme;
        addAndMakeVisible (word);
        // The row also hears mouse events from its words, which is why mouseDown has to check
        // where the press landed.
        word->addMouseListener (this, false);
    }

    removeWord.muted = true;
    cancelWord.muted = true;
    removeWord.justification = juce::Justification::centredRight;
    cancelWord.justification = juce::Justification::centredRight;

    // The handlers read parameterId at click time, so a row component reused for another control
    // acts on the one it shows now.
    learnWord.onClick = [this] { owner->learnControl (parameterId); };
    removeWord.onClick = [this] { owner->removeMapping (parameterId); };
    cancelWord.onClick = [this] {
        if (owner->cancelLearnWord.onClick != nullptr)
            owner->cancelLearnWord.onClick();
    };
}

// Decides whether the row offers its words. Keyboard focus on a word counts, or the word would be
// hidden from under a keyboard user, and the mouse test includes children so that moving onto a
// word does not end the hover.
bool ControllerSheet::Row::isEngaged() const
{
    const bool wordFocused = learnWord.hasKeyboardFocus (false) || removeWord.hasKeyboardFocus (false)
                          || cancelWord.hasKeyboardFocus (false);
    return selected || learning || wordFocused || isMouseOver (true);
}

// Learn and Cancel exclude each other, and Remove also needs a mapping. Cancel ignores engagement,
// so a row being learned can be cancelled without hovering over it first.
void ControllerSheet::Row::updateWords()
{
    const bool engaged = isEngaged();
    learnWord.setVisible (engaged && ! learning);
    removeWord.setVisible (engaged && hasMapping && ! learning);
    cancelWord.setVisible (learning);
}

// Takes its columns from layoutControlsColumn, which must therefore run first and calls this again
// when they change. Cancel can share Remove's bounds because updateWords does not show both at
// once.
void ControllerSheet::Row::resized()
{
    const int h = getHeight();
    learnWord.setBounds (owner->wordsX, 0, owner->learnWidth, h);
    removeWord.setBounds (owner->wordsX + owner->learnWidth, 0, owner->removeWidth, h);
    cancelWord.setBounds (removeWord.getBounds());
}

void ControllerSheet::Row::mouseDown (const juce::MouseEvent& event)
{
    // Presses on a word arrive here through the mouse listener and are left to that word's own
    // click handler.
    if (event.eventComponent == this)
        owner->selectControl (parameterId);
}

void ControllerSheet::Row::hoverChanged()
{
    updateWords();
    repaint();
}

void ControllerSheet::Row::paint (juce::Graphics& g)
{
    const auto& t = owner->theme;
    const auto left = juce::Justification::centredLeft;
    const int h = getHeight();
    // The list can be wider than the find box when the column is inset, so backgrounds and
    // separator stop at the find box's right edge.
    const int w = std::max (1, std::min (owner->findBox.getWidth(), getWidth()));
    const auto s = [&t] (float n) { return juce::roundToInt (n * t.scale); };
    const bool hovered = isMouseOver (true);

    if (selected)
    {
        g.setColour (t.well);
        g.fillRect (0, 0, w, h);
        g.setColour (t.underline);
        g.fillRect (0, s (7), std::max (2, s (2)), std::max (1, h - 2 * s (7)));
    }
    else if (hovered)
    {
        // Hover uses 55 percent of the well's alpha, so an opaque 255 becomes 140. The limit keeps
        // the value within the 8-bit cast.
        g.setColour (t.well.withAlpha ((juce::uint8) std::min (255, juce::roundToInt ((float) t.well.getAlpha() * 0.55f))));
        g.fillRect (0, 0, w, h);
    }

    const auto nameColour = (selected || hasMapping || learning) ? t.text
                          : hovered ? t.wordText
                                    : t.wordText.interpolatedWith (t.mutedText, 0.55f);
    t.drawText (g, name, { owner->columnPad, 0, owner->nameWidth, h }, Role::body, nameColour, left);

    if (learning)
    {
        const int d = std::max (4, s (6));
        g.setColour (waitingForDevice ? t.dim : t.accent);
        g.fillEllipse ((float) owner->ccX, (float) (h / 2 - d / 2), (float) d, (float) d);

        const int x = owner->ccX + d + s (10);
        // The prompt may run up to a small gap before the Cancel word. If the full wording is
        // wider than that, the shorter one is used.
        const int room = cancelWord.getX() - x - s (8);
        juce::String text = waitingForDevice ? "Choose a device first" : "Move a control on your device";
        if (t.textWidth (Role::note, text) > (float) room)
            text = waitingForDevice ? "Choose a device" : "Move a control";
        t.drawText (g, text, { x, 0, room, h }, Role::note, waitingForDevice ? t.mutedText : t.wordText, left);
    }
    else if (hasMapping)
    {
        const auto c = selected ? t.text : t.wordText;
        // A high-resolution mapping uses a controller pair 32 apart, so CC 1 is shown as "1+33".
        const auto ccText = mapping.highResolution ? juce::String (mapping.cc) + "+" + juce::String (mapping.cc + 32)
                                                   : juce::String (mapping.cc);
        t.drawText (g, ccText, { owner->ccX, 0, owner->channelX - owner->ccX - s (6), h }, Role::strong, c, left);
        // Channel 0 stands for a mapping that accepts any channel.
        t.drawText (g, mapping.channel == 0 ? juce::String ("Any") : juce::String (mapping.channel),
                    { owner->channelX, 0, owner->rangeX - owner->channelX - s (6), h }, Role::strong, c, left);

        // A zero width means layoutControlsColumn dropped the range column for lack of room.
        if (owner->rangeWidth > 0)
        {
            if (mapping.toggle)
            {
                t.drawText (g, "Toggle", { owner->rangeX, 0, owner->rangeWidth, h }, Role::strong, c, left);
            }
            else
            {
                const auto range = formatPercent (mapping.min) + juce::String::fromUTF8 (" \xe2\x80\x93 ") + formatPercent (mapping.max);
                t.drawText (g, range, { owner->rangeX, 0, owner->rangeWidth, h }, Role::strong, c, left);
                // The percent sign is drawn apart from the numbers because it has its own role and
                // colour, so its position comes from the measured width of the range text.
                const int px = owner->rangeX + (int) std::ceil (t.textWidth (Role::strong, range)) + s (4);
                t.drawText (g, "%", { px, 0, s (14), h }, Role::note, t.mutedText, left);
            }
        }
    }

    if (separatorBelow)
    {
        g.setColour (t.panelOutline);
        g.fillRect (0, h - 1, w, 1);
    }
}

//==============================================================================
const MidiLearn::Mapping* ControllerSheet::findMapping (const juce::String& parameterId) const
{
    // Returns the first mapping of the parameter, or null when it has none. The pointer refers
    // into mappings and must not be kept across a change to that container.
    const auto found = std::find_if (mappings.begin(), mappings.end(),
                                     [&parameterId] (const MidiLearn::Mapping& m) { return m.parameter == parameterId; });
    return found != mappings.end() ? &*found : nullptr;
}

// Rebuilds the shown rows from controls, mappings and the find text, then restores the selection
// by parameter id. Call it after any of those three change, since rows holds copies.
void ControllerSheet::rebuildRows()
{
    juce::Component::SafePointer<ControllerSheet> safe (this);
    const auto keep = selectedId;
    // The list remembers row numbers, and the rebuild may give a number to another control. The
    // selection is therefore dropped first and looked up again by id at the end.
    selectedId = {};
    list.deselectAllRows();
    setFieldsEnabled (false);

    rows.clear();
    const auto filter = findBox.getText().trim();

    for (const auto& control : controls)
    {
        // An empty filter keeps every control; otherwise the text must occur in the name or the
        // parameter id, ignoring case.
        if (filter.isNotEmpty() && ! control.name.containsIgnoreCase (filter) && ! control.parameterId.containsIgnoreCase (filter))
            continue;

        RowEntry entry;
        entry.parameterId = control.parameterId;
        entry.name = control.name;
        if (const auto* m = findMapping (control.parameterId))
        {
            entry.hasMapping = true;
            entry.mapping = *m;
        }
        rows.push_back (std::move (entry));
    }

    // Mapped controls come first, and each group is ordered by name without regard to case. Equal
    // names keep their order from controls. The separator in refreshComponentForRow relies on this
    // grouping.
    std::stable_sort (rows.begin(), rows.end(), [] (const RowEntry& a, const RowEntry& b) {
        if (a.hasMapping != b.hasMapping)
            return a.hasMapping;
        return a.name.compareIgnoreCase (b.name) < 0;
    });

    // The list must learn the new row count before anything below selects or scrolls to a row.
    list.updateContent();

    // In the narrow layout new rows also trigger a new layout, except while the sheet has no width
    // yet.
    if (! wide && getWidth() > 0)
        resized();

    // If the filter now hides the control, selectControl finds no row for it and leaves the
    // selection empty.
    if (keep.isNotEmpty())
        selectControl (keep);

    if (safe != nullptr)
        repaint();
}

// Selects a control by id, loads its mapping into the edit fields and scrolls its row into view.
// An id without a shown row clears the selection and disables the fields.
void ControllerSheet::selectControl (const juce::String& id)
{
    juce::Component::SafePointer<ControllerSheet> safe (this);
    const auto found = std::find_if (rows.begin(), rows.end(), [&id] (const RowEntry& e) { return e.parameterId == id; });

    if (found == rows.end())
    {
        selectedId = {};
        list.deselectAllRows();
        setFieldsEnabled (false);
        applyMessage = {};
        list.updateContent();
        repaint();
        return;
    }

    // Set before the list's own selection changes, because selectRow reports back through
    // selectedRowsChanged, which does nothing when the id already matches.
    selectedId = id;
    const auto* m = findMapping (id);
    setFieldsEnabled (m != nullptr);
    applyMessage = {};

    if (m != nullptr)
    {
        // The fields are filled without change notifications, so loading a mapping is not mistaken
        // for a user's edit.
        ccField.setText (juce::String (m->cc), false);
        channelField.setText (juce::String (m->channel), false);
        rangeStartField.setText (juce::String (m->min * 100.0f, 1), false);
        rangeEndField.setText (juce::String (m->max * 100.0f, 1), false);
        highResWord.setToggleState (m->highResolution, juce::dontSendNotification);
        toggleWord.setToggleState (m->toggle, juce::dontSendNotification);

        // Nothing below may touch members if the sheet was destroyed during the call, so that is
        // checked along with the result.
        if (! updateRangeEnabled() || safe == nullptr)
            return;
    }

    const int index = (int) std::distance (rows.begin(), found);
    if (list.getSelectedRow() != index)
        list.selectRow (index, false, true);
    list.scrollToEnsureRowIsOnscreen (index);
    list.updateContent();

    if (! wide)
    {
        const int rh = std::max (1, list.getRowHeight());
        // In the narrow layout the body viewport scrolls too, and the row is placed in its
        // coordinates. With 30-pixel rows and the list at 100, row 10 spans 400 to 430; a
        // 300-pixel view at 0 then moves to 130, just far enough to show it.
        const int top = rh * index + list.getY();
        const int viewTop = bodyViewport.getViewPositionY();

        if (top < viewTop)
            bodyViewport.setViewPosition (0, top);
        else if (top + rh > viewTop + bodyViewport.getViewHeight())
            bodyViewport.setViewPosition (0, top + rh - bodyViewport.getViewHeight());
    }

    repaint();
}

// Starts learning, refreshes the sheet from the learner and then selects the control. The sheet
// may be gone after either of the first two steps, hence the repeated checks.
void ControllerSheet::learnControl (const juce::String& id)
{
    juce::Component::SafePointer<ControllerSheet> safe (this);
    midiLearn.beginLearn (id);
    if (safe == nullptr)
        return;

    // A leftover note would take precedence in statusText and hide the learning state.
    note = {};
    syncFromLearn (false);
    if (safe != nullptr)
        selectControl (id);
}

void ControllerSheet::removeMapping (const juce::String& id)
{
    juce::Component::SafePointer<ControllerSheet> safe (this);
    {
        // Held over the copy, the edit and the write-back, so a change made under the same lock
        // cannot slip in between and be overwritten.
        const juce::ScopedLock sl (midiLearn.stateLock);
        auto live = midiLearn.getMappings();
        live.erase (std::remove_if (live.begin(), live.end(), [&id] (const MidiLearn::Mapping& m) { return m.parameter == id; }),
                    live.end());
        midiLearn.setControllerTree (MidiLearn::toValueTree (live), true);

        // Removing the mapping of the control being learned also ends learning.
        if (midiLearn.learnTarget == id)
            midiLearn.learnTarget = {};

        // Must come before the check below, which reads the rebuilt bindings.
        midiLearn.rebuildBindings();

        const bool stillBound = std::any_of (midiLearn.bindings.begin(), midiLearn.bindings.end(),
                                             [&id] (const MidiLearn::Binding& b) { return b.mapping.parameter == id; });
        // The message is set only when no learning is in progress for another control and no
        // binding of this parameter remains.
        if (midiLearn.learnTarget.isEmpty() && ! stillBound)
            midiLearn.status = "Mapping removed";
    }

    if (safe == nullptr)
        return;

    note = {};
    // Runs after the block above has released the state lock.
    syncFromLearn (false);
}

void ControllerSheet::cancelLearnClicked()
{
    juce::Component::SafePointer<ControllerSheet> safe (this);
    midiLearn.cancelLearn();
    if (safe != nullptr)
        syncFromLearn (false);
}

// Picks the status by priority: an explicit note, then the lack of a chosen device, then the text
// last taken from the learner.
juce::String ControllerSheet::statusText() const
{
    if (note.isNotEmpty())
        return note;

    if (chosenDevice.isEmpty())
    {
        if (syncedLearnTarget.isNotEmpty())
            return "Choose a device to begin learning.";
        return devices.isEmpty() ? deviceOffText : juce::String ("Device off. Choose a device to learn from it.");
    }

    return syncedStatus;
}

ControllerSheet::StatusLine ControllerSheet::footerStatus() const
{
    StatusLine line;
    // This depends on the wording of the learner's status, so rewording texts that start with
    // "Receiving" or "Bound" also changes when the line counts as live.
    line.live = chosenDevice.isNotEmpty()
             && (syncedLearnTarget.isNotEmpty() || syncedStatus.startsWith ("Receiving") || syncedStatus.startsWith ("Bound"));

    const auto status = statusText();
    line.text = status;
    line.dot = true;

    // The hint replaces only idle texts, and only while there are no mappings and nothing is being
    // learned; it is shown without the dot.
    if (note.isEmpty() && syncedLearnTarget.isEmpty() && mappings.empty()
        && (status == MidiLearn::nothingReceivedText || status == deviceOffText || status.isEmpty()))
    {
        line.text = hintText;
        line.dot = false;
    }
    else if (status == deviceOffText && note.isEmpty())
    {
        // Reached when mappings exist, for example: the device-off text is left out but the dot
        // stays.
        line.text = {};
    }

    // While learning the row speaks instead.
    if (syncedLearnTarget.isNotEmpty() && note.isEmpty())
        line.text = {};

    return line;
}

// Cuts the area from top to bottom into find box, caption, list and footer, each limited to the
// height that remains. It then fixes the row columns that Row::resized and Row::paint read, so
// these must not run on stale values.
void ControllerSheet::layoutControlsColumn (juce::Rectangle<int> area, bool inset, bool withFind)
{
    int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const int in = inset ? scaled (12) : 0;
    const int fw = w - in < 1 ? 0 : w - in;

    if (withFind)
    {
        const int fh = std::min (h, scaled (32));
        findBox.setBounds (x, y, fw, fh);
        h -= fh;
        const int gap = std::min (h, scaled (14));
        h -= gap;
        y += fh + gap;
    }
    else
    {
        // The find box keeps its width even when hidden by zero height, because the columns below
        // and Row::paint measure from it.
        findBox.setBounds (x, y, fw, 0);
    }

    const int ch = std::min (h, scaled (24));
    listCaptionArea = { x, y, fw, ch };
    const int ft = std::min (h - ch, scaled (40));
    footerArea = { x, y + h - ft, fw, ft };

    const int room = h - ch - ft;
    // The list height is cut to whole rows: 310 pixels of room with 30-pixel rows give 300. The
    // inner limit prevents a division by zero.
    list.setBounds (x, y + ch, w, std::max (0, room - room % std::max (1, list.getRowHeight())));

    const int inner = findBox.getWidth() - scaled (12);
    learnWidth = removeWidth = scaled (64);
    wordsX = inner - 2 * scaled (64);
    rangeWidth = scaled (92);
    columnPad = scaled (14);
    const int fixed = scaled (14) + scaled (44) + scaled (60) + scaled (10);

    // Room for the name decides what gives way, first the range column and then the width of the
    // words. At scale 1 the fixed part is 128, so a find box 480 wide leaves exactly 120 and keeps
    // the range, while 479 leaves 119 and drops it. Below 388 the words shrink from 64 to 56.
    if (wordsX - rangeWidth - fixed < scaled (120))
        rangeWidth = 0;
    if (wordsX - rangeWidth - fixed < scaled (120))
    {
        learnWidth = removeWidth = scaled (56);
        wordsX = inner - 2 * scaled (56);
    }

    // Columns are placed from right to left, so a dropped range column moves channel and CC right
    // and leaves its width to the name.
    rangeX = wordsX - rangeWidth;
    channelX = rangeX - scaled (44);
    ccX = channelX - scaled (60);
    nameWidth = std::max (scaled (40), ccX - scaled (14) - scaled (10));

    // New columns need not change a row's bounds, in which case JUCE would not call resized
    // itself. Rows without a component at present are skipped.
    for (int i = 0; i < (int) rows.size(); ++i)
        if (auto* row = dynamic_cast<Row*> (list.getComponentForRowNumber (i)))
            row->resized();

    const int fy = footerArea.getY() + 1;
    const int fh2 = std::max (0, footerArea.getHeight() - 1);
    int footerRoom = std::max (0, fw - scaled (12));

    // The footer is filled from the right, with footerRoom shrinking after each word and gap. What
    // is left becomes the status text's area.
    clearDefaultWord.setVisible (hasDefault);
    if (hasDefault)
    {
        const int cw = std::min (footerRoom, scaled (2) + clearDefaultWord.getPreferredWidth());
        footerRoom -= cw;
        clearDefaultWord.setBounds (footerArea.getX() + footerRoom, fy, cw, fh2);
        footerRoom -= std::min (footerRoom, scaled (20));
    }

    saveDefaultWord.setEnabled (! mappings.empty());
    if (saveDefaultWord.isEnabled())
    {
        const int sw = std::min (footerRoom, scaled (2) + saveDefaultWord.getPreferredWidth());
        footerRoom -= sw;
        saveDefaultWord.setBounds (footerArea.getX() + footerRoom, fy, sw, fh2);
        footerRoom -= std::min (footerRoom, scaled (16));
    }
    else
    {
        // Empty bounds take the disabled word off the footer and leave its room to the status
        // text.
        saveDefaultWord.setBounds ({});
    }

    footerTextArea = { footerArea.getX(), fy, footerRoom, fh2 };
}

//==============================================================================
juce::Component* ControllerSheet::refreshComponentForRow (int rowNumber, bool isSelected, juce::Component* existing)
{
    if (rowNumber < 0 || rowNumber >= (int) rows.size())
        return existing;

    auto* row = dynamic_cast<Row*> (existing);
    if (row == nullptr)
    {
        // The list hands over ownership of the existing component, so one that cannot be reused
        // must be deleted here.
        delete existing;
        row = new Row (*this);
    }

    const auto& entry = rows[(size_t) rowNumber];
    // A reused component may have shown another control, so its state is set afresh before
    // updateWords and repaint read it.
    row->parameterId = entry.parameterId;
    row->name = entry.name;
    row->hasMapping = entry.hasMapping;
    row->mapping = entry.mapping;
    row->selected = isSelected;
    row->learning = entry.parameterId == syncedLearnTarget;
    // Marks the last mapped row when an unmapped one follows, which is a single place thanks to
    // the sort in rebuildRows.
    row->separatorBelow = entry.hasMapping && rowNumber + 1 < (int) rows.size() && ! rows[(size_t) rowNumber + 1].hasMapping;
    row->waitingForDevice = row->learning && chosenDevice.isEmpty();

    row->learnWord.setTitle ("Learn " + entry.name);
    row->removeWord.setTitle ("Remove mapping for " + entry.name);
    row->cancelWord.setTitle ("Cancel learn for " + entry.name);
    row->removeWord.setEnabled (entry.hasMapping);

    juce::String tail = "choose Learn, then move a hardware control";
    if (entry.hasMapping)
        tail = entry.mapping.highResolution
                 ? "14-bit: CC " + juce::String (entry.mapping.cc) + " coarse with CC " + juce::String (entry.mapping.cc + 32) + " fine; select to edit"
                 : juce::String ("select to edit its mapping");
    row->setTooltip (entry.name + juce::String::fromUTF8 (" \xe2\x80\x94 ") + tail);
    row->setTitle (entry.name);

    row->updateWords();
    row->resized();
    row->repaint();
    return row;
}

juce::String ControllerSheet::getNameForRow (int rowNumber)
{
    return rowNumber >= 0 && rowNumber < (int) rows.size() ? rows[(size_t) rowNumber].name : juce::String();
}

void ControllerSheet::selectedRowsChanged (int lastRowSelected)
{
    // Ignores an empty selection and the echo of a selection that selectControl made itself.
    if (lastRowSelected >= 0 && lastRowSelected < (int) rows.size() && rows[(size_t) lastRowSelected].parameterId != selectedId)
        selectControl (rows[(size_t) lastRowSelected].parameterId);
}

void ControllerSheet::deleteKeyPressed (int lastRowSelected)
{
    // The delete key does nothing on a row without a mapping.
    if (lastRowSelected >= 0 && lastRowSelected < (int) rows.size() && rows[(size_t) lastRowSelected].hasMapping)
        removeMapping (rows[(size_t) lastRowSelected].parameterId);
}

void ControllerSheet::returnKeyPressed (int lastRowSelected)
{
    if (lastRowSelected >= 0 && lastRowSelected < (int) rows.size())
        learnControl (rows[(size_t) lastRowSelected].parameterId);
}
} // namespace kestrin::midi
