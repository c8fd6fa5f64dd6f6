#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ravek::ui
{
/** Shows a menu at the anchor (the owner's component when there is none), or at an area of it given
    in its own coordinates, and hands a chosen id above 0 to owner.*handle, unless the owner or its
    component has gone meanwhile. Items with their own action report -1 and are left to that action. */
template <typename Owner>
void showMenuAsyncFor (Owner& owner, juce::PopupMenu menu, juce::Component* anchor, juce::Component& ownerComponent,
                       void (Owner::*handle) (int), juce::Rectangle<int> anchorArea = {})
{
    auto* target = anchor != nullptr ? anchor : &ownerComponent;
    auto options = juce::PopupMenu::Options().withTargetComponent (target).withDeletionCheck (ownerComponent);
    if (! anchorArea.isEmpty())
        options = options.withTargetScreenArea (target->localAreaToGlobal (anchorArea));

    juce::WeakReference<Owner> weak (&owner);
    // A menu window has no parent to inherit from: it draws with the look of the component it serves.
    menu.setLookAndFeel (&ownerComponent.getLookAndFeel());
    menu.showMenuAsync (options,
                        [weak, handle] (int result)
                        {
                            if (auto* o = weak.get(); o != nullptr && result > 0)
                                (o->*handle) (result);
                        });
}
} // namespace ravek::ui
