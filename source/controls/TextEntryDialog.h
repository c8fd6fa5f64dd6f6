#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ravek::ui
{
/** A dialog asking for one line of text: title, message, the field's name and first text, and the
    confirming button's text (result 1, Return); "Cancel" gives 0 (Escape). */
struct TextEntry
{
    juce::String title, message, field, text, confirm;
};

/** The dialog's window, over associated; it is not yet shown. */
std::unique_ptr<juce::AlertWindow> makeTextEntryDialog (juce::Component& associated, const TextEntry& entry);

/** Puts a new dialog in owner.*slot (deleting one still there) and enters its modal state; the
    result goes to owner.*done. A dialog replaced or deleted before it finished still reports (with
    0), so only the dialog still in the slot of a living owner may act. */
template <typename Owner>
void showTextEntryDialog (Owner& owner, std::unique_ptr<juce::AlertWindow> Owner::*slot, juce::Component& associated,
                          const TextEntry& entry, void (Owner::*done) (int))
{
    (owner.*slot).reset();
    owner.*slot = makeTextEntryDialog (associated, entry);

    juce::WeakReference<Owner> weak (&owner);
    juce::Component::SafePointer<juce::AlertWindow> dialog ((owner.*slot).get());
    (owner.*slot)->enterModalState (true, juce::ModalCallbackFunction::create ([weak, dialog, slot, done] (int result)
    {
        if (auto* o = weak.get(); o != nullptr && dialog != nullptr && (o->*slot).get() == dialog.getComponent())
            (o->*done) (result);
    }), false);
}

/** The text of the dialog's field (empty without one); then leaves the modal state with result and
    deletes the dialog. Nothing, and an empty text, when the slot is empty. */
juce::String closeTextEntryDialog (std::unique_ptr<juce::AlertWindow>& slot, const juce::String& field, int result);
} // namespace ravek::ui
