// The controller sheet's MIDI input choice and window-size words.
#include "midi/ControllerSheet.h"

namespace kestrin::midi
{
namespace
{
// Tags each device word with its input's identifier, which makeDeviceWord uses to find the word
// again. The "Off" word carries an empty identifier.
const juce::Identifier deviceProperty { "kestrin.controller.device" };

// Order counts: the same inputs listed in another order are treated as a change, so the words are
// rearranged to match.
bool sameDevices (const juce::Array<juce::MidiDeviceInfo>& a, const juce::Array<juce::MidiDeviceInfo>& b)
{
    if (a.size() != b.size())
        return false;

    for (int i = 0; i < a.size(); ++i)
        if (a.getReference (i) != b.getReference (i))
            return false;

    return true;
}
} // namespace

// Rebuilds the row of input words only when the list has changed. Words of inputs that remain are
// moved across, not recreated, so they keep their focus; the words of vanished inputs are
// destroyed at the end.
void ControllerSheet::rebuildDeviceButtons()
{
    const auto listed = midiLearn.devices;
    // devicesValid forces the first build. Without it, an empty list would equal the empty initial
    // one and not even "Off" would appear.
    if (devicesValid && sameDevices (listed, devices))
        return;

    // If the identifier cannot be read now, chosenDevice keeps its previous value and the same
    // word stays lit.
    juce::String identifier;
    if (midiLearn.tryGetDeviceIdentifier (identifier))
        chosenDevice = identifier;

    std::vector<std::unique_ptr<ControllerWord>> newWords;
    makeDeviceWord ("Off", {}, newWords);
    for (const auto& info : listed)
        makeDeviceWord (info.name, info.identifier, newWords);

    // deviceWords now holds only the words of inputs that went away.
    const bool focusOnGoneWord = std::any_of (deviceWords.begin(), deviceWords.end(),
                                              [] (const auto& word) { return word->hasKeyboardFocus (true); });
    // Focus goes to "Off", which is added first and so always exists, before the focused word is
    // destroyed.
    if (focusOnGoneWord)
    {
        juce::Component::SafePointer<ControllerSheet> safe (this);
        newWords.front()->grabKeyboardFocus();
        if (safe == nullptr)
            return;
    }

    deviceWords = std::move (newWords);
    devices = listed;
    devicesValid = true;
    // The words need their new bounds before keepInView can scroll to the focused one.
    resized();

    for (auto& word : deviceWords)
        if (word->hasKeyboardFocus (true))
            keepInView (word.get());
}

void ControllerSheet::makeDeviceWord (const juce::String& name, const juce::String& identifier,
                                      std::vector<std::unique_ptr<ControllerWord>>& newWords)
{
    std::unique_ptr<ControllerWord> word;
    const auto kept = std::find_if (deviceWords.begin(), deviceWords.end(), [&identifier] (const auto& w) {
        return w->getProperties()[deviceProperty].toString() == identifier;
    });

    if (kept != deviceWords.end())
    {
        word = std::move (*kept);
        // The emptied slot must go at once, because the search above and the focus test in
        // rebuildDeviceButtons dereference each remaining pointer. It also means that a second
        // input with the same identifier gets a word of its own.
        deviceWords.erase (kept);
    }
    else
    {
        word = std::make_unique<ControllerWord> (name, juce::CharPointer_UTF8 ("DEVICE \xe2\x80\x94 use CC messages from this device; host automation remains available"));
        word->getProperties().set (deviceProperty, identifier);
        word->theme = &theme;
        // The identifier is captured by value, as the argument refers to a list that ends with the
        // rebuild.
        word->onClick = [this, identifier] { chooseDevice (identifier); };
        deviceRow.addAndMakeVisible (*word);
    }

    // Applied to kept words as well, since an input can change its name and keep its identifier.
    word->setButtonText (name);
    word->setName (name);
    word->setTitle (name);
    word->setToggleState (identifier == chosenDevice, juce::dontSendNotification);
    newWords.push_back (std::move (word));
}

void ControllerSheet::chooseDevice (const juce::String& identifier)
{
    {
        // The lock covers copying, editing, storing and rebinding, so no other holder of it sees a
        // half-made change. The inner block releases it before the device is opened.
        const juce::ScopedLock sl (midiLearn.stateLock);
        auto tree = midiLearn.apvts.state.getChildWithName ("Controller").createCopy();
        // A missing or malformed tree is replaced by an empty set of mappings, so the choice of
        // device can still be stored.
        if (! MidiLearn::isValidTree (tree))
            tree = MidiLearn::toValueTree ({});

        tree.setProperty ("device", identifier, nullptr);
        midiLearn.setControllerTree (tree, false);
        midiLearn.rebuildBindings();
    }

    juce::Component::SafePointer<ControllerSheet> safe (this);
    midiLearn.openDevice (midiLearn.getDeviceFromState());
    if (safe == nullptr)
        return;

    note = {};
    // The refresh runs after the click has finished.
    juce::MessageManager::callAsync ([safe] {
        // The message may arrive after the sheet has closed, so the lambda holds the weak pointer
        // and not this. Refreshing inside the click could destroy the very word whose handler is
        // running.
        if (safe != nullptr)
            safe->postedSync();
    });
}

void ControllerSheet::postedSync()
{
    syncFromLearn (false);
}

// Both the rescan and the rebuild may end with the sheet deleted, so each is followed by a check.
void ControllerSheet::rescanClicked()
{
    juce::Component::SafePointer<ControllerSheet> safe (this);
    midiLearn.rescanDevices();
    if (safe == nullptr)
        return;
    rebuildDeviceButtons();
    if (safe != nullptr)
        syncFromLearn (false);
}

int ControllerSheet::layoutInputSection (int x, int y, int w, int maxRows)
{
    inputCaptionArea = { x, y, w, scaled (36) };
    rescanWord.setVisible (true);
    deviceViewport.setVisible (true);

    const int rw = std::min (w, scaled (2) + rescanWord.getPreferredWidth());
    rescanWord.setBounds (x + w - rw, y, rw, std::max (0, scaled (18)));

    // Shows at least one row and at most maxRows; the rest scroll. With five words and maxRows = 3
    // the viewport is three rows high.
    const int shownRows = std::min (std::max (1, maxRows), std::max (1, (int) deviceWords.size()));
    deviceViewport.setBounds (x, y + scaled (36), w, shownRows * scaled (28));
    noDeviceArea = { x, deviceViewport.getBottom(), w, devices.isEmpty() ? scaled (24) : 0 };
    return noDeviceArea.getBottom();
}

// Offers those percentages that the editor could really take: the constrainer must leave the size
// untouched and it must fit the display. If the offer has not changed, the existing words stay.
void ControllerSheet::buildWindowSizeSection()
{
    const auto area = editorSize.getDisplayArea();
    const auto base = editorSize.getDefaultSize();
    auto* constrainer = editor.getConstrainer();

    std::vector<int> offered;
    for (const int p : sizePercents)
    {
        const int w = juce::roundToInt (p * (double) base.width / 100.0);
        const int h = juce::roundToInt (p * (double) base.height / 100.0);
        int cw = w, ch = h;

        if (constrainer != nullptr)
        {
            cw = juce::jlimit (constrainer->getMinimumWidth(), constrainer->getMaximumWidth(), cw);
            ch = juce::jlimit (constrainer->getMinimumHeight(), constrainer->getMaximumHeight(), ch);
            juce::Rectangle<int> bounds (editor.getX(), editor.getY(), cw, ch);
            // A practically boundless area keeps screen limits out of this trial. Its right edge
            // is -0x3fffffff + 0x7ffffffe = 0x3fffffff, which still fits an int. The flags that
            // follow describe a drag of the bottom right corner, so the top left stays put.
            const juce::Rectangle<int> unlimited (-0x3fffffff, -0x3fffffff, 0x7ffffffe, 0x7ffffffe);
            constrainer->checkBounds (bounds, editor.getBounds(), unlimited, false, false, true, true);
            // Holding an aspect ratio can push a side past its limit again, so the result is
            // clamped a second time.
            cw = juce::jlimit (constrainer->getMinimumWidth(), constrainer->getMaximumWidth(), bounds.getWidth());
            ch = juce::jlimit (constrainer->getMinimumHeight(), constrainer->getMaximumHeight(), bounds.getHeight());
        }

        // A size that had to be adjusted is dropped, as its label would name a percentage the
        // editor does not reach.
        const bool unchanged = w == std::max (1, cw) && h == std::max (1, ch);
        const bool fits = ! area.has_value() || (w <= area->width && h <= area->height);
        if (unchanged && fits)
            offered.push_back (p);
    }

    const bool same = offered.size() == sizeWords.size()
                   && std::equal (offered.begin(), offered.end(), sizeWords.begin(),
                                  [] (int p, const auto& entry) { return entry.first == p; });
    if (same)
        return;

    // Remembers the focused percentage, not the word, because the words are about to be destroyed;
    // 0 means none had focus.
    int focused = 0;
    for (const auto& entry : sizeWords)
        if (entry.second->hasKeyboardFocus (true))
            focused = entry.first;

    juce::Component::SafePointer<ControllerSheet> safe (this);
    if (focused != 0)
    {
        closeWord.grabKeyboardFocus();
        if (safe == nullptr)
            return;
    }

    sizeWords.clear();
    for (const int p : offered)
    {
        auto word = std::make_unique<ControllerWord> (juce::String (p) + "%", juce::CharPointer_UTF8 ("WINDOW SIZE \xe2\x80\x94 resize the editor; this machine remembers the size"));
        // The caption leaves out the sign, since paintBody draws a single "%" after the first row.
        word->caption = juce::String (p);
        word->theme = &theme;
        word->onClick = [this, p] { chooseWindowSize (p); };
        body.addAndMakeVisible (*word);
        sizeWords.emplace_back (p, std::move (word));
    }

    if (getWidth() > 0)
        resized();

    // Focus returns to the same percentage if it is still offered, otherwise to the save word.
    if (focused != 0)
    {
        const auto match = std::find_if (sizeWords.begin(), sizeWords.end(), [focused] (const auto& e) { return e.first == focused; });
        if (match != sizeWords.end())
            match->second->grabKeyboardFocus();
        else
            saveDefaultWord.grabKeyboardFocus();
    }
}

int ControllerSheet::windowSizeRows (int w) const
{
    const int n = (int) sizeWords.size();
    int preferred = 0;
    for (const auto& entry : sizeWords)
        preferred += entry.second->getPreferredWidth();

    // Allows 8 between words and 18 for the percent sign. Five words of 30 need 4 * 8 + 18 + 150 =
    // 200 at scale 1, so a width of 232 gives one row and 190 gives two.
    return n >= 2 && w < (n - 1) * scaled (8) + scaled (18) + preferred ? 2 : 1;
}

int ControllerSheet::layoutWindowSizeSection (int x, int y, int w)
{
    sizeCaptionArea = { x, y, w, scaled (36) };
    const int y1 = y + scaled (36);
    const int rh = scaled (28);
    const int n = (int) sizeWords.size();
    const int rowCount = windowSizeRows (w);
    // Rounds up, so five words in two rows split into three and two. The minimum of 1 covers an
    // empty list.
    const int per = std::max (1, (n - 1 + rowCount) / rowCount);
    percentArea = {};

    for (int r = 0; r < rowCount; ++r)
    {
        const int from = r * per, to = std::min ((r + 1) * per, n);
        const int k = std::max (0, to - from);
        int preferred = 0;
        for (int i = from; i < to; ++i)
            preferred += sizeWords[(size_t) i].second->getPreferredWidth();

        int gap = 0;
        if (k >= 2)
        {
            // Shares out the spare width but keeps each gap between 6 and 16. With five words of
            // 30 at scale 1, a width of 200 gives (200 - 18 - 150) / 4 = 8.
            const int g = (w - scaled (18) - preferred) / (k - 1);
            gap = g < scaled (6) ? scaled (6) : std::min (scaled (16), g);
        }

        int cx = x;
        for (int i = from; i < to; ++i)
        {
            auto& word = *sizeWords[(size_t) i].second;
            word.setBounds (cx, y1 + r * rh, word.getPreferredWidth(), rh);
            cx += word.getPreferredWidth() + gap;
        }

        if (r == 0 && k > 0)
            percentArea = { sizeWords[(size_t) to - 1].second->getRight() + scaled (6), y1, scaled (16), rh };
    }

    sizeNoteArea = { x, y1 + rowCount * rh, w, sizeNote.isNotEmpty() ? scaled (20) : 0 };
    return sizeNoteArea.getBottom();
}

void ControllerSheet::chooseWindowSize (int p)
{
    const auto base = editorSize.getDefaultSize();
    const auto size = editorSize.constrain ({ juce::roundToInt (p * (double) base.width / 100.0),
                                              juce::roundToInt (p * (double) base.height / 100.0) });
    auto fitted = size;
    juce::String sizeStatus;

    if (const auto area = editorSize.getDisplayArea())
    {
        fitted = editorSize.fitToArea (size, *area);
        // Tested first: if the size is too large even after fitting, that matters more than the
        // fact that it was changed.
        if (fitted.width > area->width || fitted.height > area->height)
            sizeStatus = varlo4::ui::EditorSize::minimumExceedsDisplayText;
        else if (fitted != size)
            sizeStatus = varlo4::ui::EditorSize::fittedText;
    }

    juce::Component::SafePointer<ControllerSheet> safe (this);
    // The status is set before the request, so a refresh triggered by the resize already finds the
    // new text.
    editorSize.setStatus (sizeStatus);
    if (! editorSize.requestSize (fitted, true) || safe == nullptr)
        return;

    refreshWindowSizeNote();
}

void ControllerSheet::refreshWindowSizeNote()
{
    if (sizeNote != editorSize.getStatus())
    {
        sizeNote = editorSize.getStatus();
        if (getWidth() > 0)
            resized();
    }

    const auto base = editorSize.getDefaultSize();
    const int p = juce::roundToInt (editor.getWidth() * 100.0 / std::max (1, base.width));
    // Rounding alone would light a word for a near miss. With a base of 800 by 500, a width of 600
    // gives 75% and matches; 602 also rounds to 75%, but 75% leads back to 600, so nothing is lit.
    const bool exact = juce::roundToInt (base.width * p / 100.0) == editor.getWidth()
                    && juce::roundToInt (p * base.height / 100.0) == editor.getHeight();

    for (auto& entry : sizeWords)
        entry.second->setToggleState (entry.first == p && exact, juce::dontSendNotification);
}
} // namespace kestrin::midi
