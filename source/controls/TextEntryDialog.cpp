#include "controls/TextEntryDialog.h"

#include "kit/FallbackTypeface.h"

namespace ravek::ui
{
std::unique_ptr<juce::AlertWindow> makeTextEntryDialog (juce::Component& associated, const TextEntry& entry)
{
    auto dialog = std::make_unique<juce::AlertWindow> (entry.title, entry.message, juce::MessageBoxIconType::NoIcon, &associated);
    dialog->addTextEditor (entry.field, entry.text, {});
    // The dialog keeps JUCE's own look-and-feel; its field shows what the user names, so its font falls back
    // for letters the typeface lacks.
    if (auto* editor = dialog->getTextEditor (entry.field))
        editor->applyFontToAllText (varlo4::glass::withFallback (editor->getFont()));
    dialog->addButton (entry.confirm, 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    return dialog;
}

juce::String closeTextEntryDialog (std::unique_ptr<juce::AlertWindow>& slot, const juce::String& field, int result)
{
    if (slot == nullptr)
        return {};

    // The text is copied out first, because the editor is destroyed together with the window.
    juce::String typed;
    if (auto* editor = slot->getTextEditor (field))
        typed = editor->getText();

    slot->exitModalState (result);
    slot.reset();
    return typed;
}
} // namespace ravek::ui
