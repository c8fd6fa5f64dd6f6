#pragma once

// The preset menu's message boxes recorded instead of shown: tests read them and answer them.

#include "controls/PresetMenu.h"

#include <vector>

namespace presettest
{
struct ShownMessage
{
    juce::MessageBoxIconType icon;
    juce::String title, message;
    juce::StringArray buttons;
    std::function<void (int)> done;
};

/** Routes the menu's message boxes into the list. */
inline void recordMessages (ravek::ui::PresetMenu& menu, std::vector<ShownMessage>& shown)
{
    menu.showMessageBox = [&shown] (const juce::MessageBoxOptions& o, std::function<void (int)> done)
    {
        juce::StringArray buttons;
        for (int i = 0; i < o.getNumButtons(); ++i)
            buttons.add (o.getButtonText (i));
        shown.push_back ({ o.getIconType(), o.getTitle(), o.getMessage(), buttons, std::move (done) });
    };
}
} // namespace presettest
