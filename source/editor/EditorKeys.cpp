// The editor's keys: the routing order, the shortcut sheet's rows, the overlays and the options items.
#include "editor/RavekAudioProcessorEditor.h"

#include "family/updates/Checker.h"
#include "processor/RavekAudioProcessor.h"

namespace
{
const juce::String productId { "sarex" };

bool isProTools()
{
    // Used only to choose the modifier names shown in the shortcut sheet.
    return juce::PluginHostType().isProTools();
}

/** Rows that describe gestures other parts handle: no keys, no action. */
void addDescriptionRows (varlo4::ui::ShortcutList& list, const juce::String& section,
                         std::initializer_list<std::pair<juce::String, juce::String>> rows)
{
    list.setSection (section);
    for (const auto& [keys, action] : rows)
        list.addRow ({}, keys, action, {});
}
} // namespace

// The first stage that claims the key ends the routing: controller sheet, focused text field,
// shortcut sheet, question mark, graph, then the shortcut rows. Returning true consumes the key,
// while false lets JUCE offer it elsewhere, so the order of these blocks decides which one wins a
// shared key.
bool RavekAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // No editor shortcut works under the controller sheet; Tab still moves the focus inside it.
    if (controllerSheet != nullptr && controllerSheet->isVisible())
    {
        // Only a plain Escape closes the sheet. Mouse buttons are masked out because JUCE keeps
        // them in the same flags as Ctrl, Shift and Alt.
        if (key.getKeyCode() == juce::KeyPress::escapeKey && key.getModifiers().withoutMouseButtons() == juce::ModifierKeys())
        {
            controllerSheet->close();
            return true;
        }

        // Other keys are consumed without effect; Tab is reported as unused so that JUCE's focus
        // traversal gets it.
        return key.getKeyCode() != juce::KeyPress::tabKey;
    }

    // Typing goes to the text field.
    if (dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr)
        return false;

    if (shortcutSheet != nullptr && shortcutSheet->isVisible())
    {
        // Other keys stop here too, but unconsumed, so neither the graph nor the rows below see
        // them. Modifiers aren't checked, so Shift+Escape also closes this sheet.
        if (key.getKeyCode() != juce::KeyPress::escapeKey)
            return false;

        shortcutSheet->close();
        return true;
    }

    // Comparing the typed character instead of a key code makes this work wherever the keyboard
    // layout puts the question mark.
    if (key.getTextCharacter() == '?')
    {
        showShortcutSheet();
        return true;
    }

    {
        // The graph comes before the rows, so its keys take precedence. If handling the key
        // deleted the editor, the method must return at once, because the loop below reads a
        // member.
        juce::Component::SafePointer<RavekAudioProcessorEditor> safe (this);
        if (curve.keyPressed (key) || safe == nullptr)
            return true;
    }

    for (const auto& row : shortcuts.rows)
    {
        // Description rows have no callback and serve only as text in the sheet.
        if (! row.callback)
            continue;

        for (const auto& press : row.keyPresses)
        {
            if (press == key)
            {
                // Returning straight after the callback means the row list isn't read again,
                // whatever the callback changed. If two rows share a key, the first one added
                // wins.
                row.callback();
                return true;
            }
        }
    }

    return false;
}

//==============================================================================
void RavekAudioProcessorEditor::addControlShortcuts()
{
    // Only the wording of the fine-adjust and reset rows depends on the host here.
    const bool proTools = isProTools();
    addDescriptionRows (shortcuts, "CONTROLS", {
        { "Drag", "Adjust" },
        { proTools ? "CTRL + drag" : "SHIFT + drag", "Fine adjust, 10x finer" },
        { "Wheel", "Step on the parameter grid" },
        { "SHIFT + wheel", "Fine steps" },
        { "Double-click", "Reset to default; value box: type an exact value" },
        { proTools ? "ALT + click" : "CTRL + click", "Reset to default" },
        { "ARROWS", "Nudge one grid step; SHIFT = fine" },
    });
}

void RavekAudioProcessorEditor::addDisplayShortcuts()
{
    // Plain text: editing a row doesn't change the gesture, so keep the wording in step with the
    // code that handles it.
    addDescriptionRows (shortcuts, "DISPLAY OBJECTS", {
        { "Double-click empty", "Create object; hold to keep dragging it" },
        { "Drag object", "Adjust both axes, anchored under the pointer" },
        { "SHIFT + drag", "Lock gain: horizontal only (fine lives on CTRL)" },
        { "ALT SHIFT + drag", "Lock frequency: vertical only" },
        { "CTRL + drag", "Fine adjust, 0.25x" },
        { "Wheel over object", "Q / width / lane axis, grid steps; SHIFT = fine" },
        { "ALT + click", "Toggle object bypass" },
        { "Double-click object", "Type exact values" },
        { "DELETE", "Remove selected object" },
        { "ARROWS", "Nudge selected object; SHIFT = fine" },
    });
}

void RavekAudioProcessorEditor::addProductShortcuts()
{
    // Gestures the graph handles itself.
    addDescriptionRows (shortcuts, "SAREX EQ", {
        { "ALT + double-click empty", "Add a dynamic band" },
        { "CTRL + wheel over node", "Band gain, 1.0 dB steps; SHIFT = 0.1" },
        { "ALT + wheel over node", "Dynamic range, 1.0 dB steps (dyn on)" },
        { "TAB / SHIFT TAB", "Select next / previous band" },
    });
    shortcuts.addTextRow ("CTRL Z / CTRL SHIFT Z", "Undo / redo");
    // No text character: the letter works in either case, Caps Lock included.
    shortcuts.addKeyRow (juce::KeyPress ('a', juce::ModifierKeys(), 0), "Toggle A/B", [this] { toggleABSlot(); });
    // The empty modifiers are part of the match, so Ctrl+B doesn't toggle bypass.
    shortcuts.addKeyRow (juce::KeyPress ('b', juce::ModifierKeys(), 0), "Toggle bypass", [this] { toggleBypass(); });
    // keyPressed handles this key itself before it reaches the rows.
    shortcuts.addTextRow ("?", "Open this shortcut sheet");
}

//==============================================================================
void RavekAudioProcessorEditor::showShortcutSheet()
{
    if (shortcutSheet == nullptr)
    {
        // Created on first use and added hidden, so it first appears with its bounds and rows
        // already set.
        shortcutSheet = std::make_unique<varlo4::ui::ShortcutSheet>();
        addChildComponent (*shortcutSheet);
    }

    // Bounds and rows are set at every opening, so a reused sheet fits the editor's current size.
    shortcutSheet->setBounds (getLocalBounds());
    shortcutSheet->setRows (shortcuts.rows);
    shortcutSheet->setVisible (true);
    shortcutSheet->toFront (true);

    // Focus can only go to a component on the screen.
    if (shortcutSheet->isShowing())
        shortcutSheet->grabKeyboardFocus();
}

void RavekAudioProcessorEditor::toggleABSlot()
{
    // With slot A live this selects index 1, otherwise index 0.
    toolbar.selectSnapshot (processor.isSlotALive() ? 1 : 0);
}

void RavekAudioProcessorEditor::toggleBypass()
{
    auto* bypass = processor.apvts.getParameter ("bypass");

    if (bypass == nullptr)
        return;

    // The gesture brackets the change so that the host sees one complete edit. Values are
    // normalised: 0 becomes 1, 1 becomes 0, and exactly 0.5 counts as off and becomes 1.
    bypass->beginChangeGesture();
    bypass->setValueNotifyingHost (bypass->getValue() > 0.5f ? 0.0f : 1.0f);
    bypass->endChangeGesture();
}

void RavekAudioProcessorEditor::addOptionsMenuItems (juce::PopupMenu& menu)
{
    // This must come first, because the loop below alters one of the items it adds.
    tooltipHost.addOptionsMenuItems (menu);

    // Switching the update check on starts a check when one is due.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& item = it.getItem();

        // The item is found by its displayed text, so this string must match the menu's wording
        // exactly. The action must exist because the wrapper calls it.
        if (item.text == "Check for updates" && item.action)
        {
            // The wrapper runs the original action first, so the due check follows the switch. It
            // captures the checker held when the menu is built.
            item.action = [original = item.action, checker = updateChecker]
            {
                original();
                if (checker != nullptr)
                    checker->checkIfDue();
            };
        }
    }

    // A menu action may run after the editor is gone, so the items hold a safe pointer instead of
    // this.
    juce::Component::SafePointer<RavekAudioProcessorEditor> safe (this);
    tooltipHost.addShortcutsMenuItem (menu, [safe] {
        if (safe != nullptr)
            safe->showShortcutSheet();
    });
    menu.addItem ("Controller...", true, false, [safe] {
        if (safe != nullptr)
            safe->showControllerSheet();
    });
}

void RavekAudioProcessorEditor::startUpdateCheck()
{
    updateChecker = kestrin::updates::Checker::getShared();
    // Configured before the check, so that checkIfDue runs with this endpoint, product and
    // version.
    updateChecker->configure (kestrin::updates::Checker::endpointFromSettings(), productId, JucePlugin_VersionString);
    updateChecker->checkIfDue();
}
