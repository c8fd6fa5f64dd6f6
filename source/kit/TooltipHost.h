#pragma once

#include "kit/SharedSettingsFile.h"
#include "kit/TooltipCardWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace varlo4::ui
{
namespace detail
{
/** A menu item's action that runs only while its owner component exists. */
struct MenuAction
{
    juce::WeakReference<juce::Component> owner;
    std::function<void()> action;

    void operator()() const
    {
        if (owner != nullptr && action)
            action();
    }
};
} // namespace detail

/** One editor's tooltips: owns its card window, keeps the tooltip switch in the shared settings file
    and the same in every open editor of the process, binds the product's toggle button and adds the
    kit's items to the options menu. Lives as long as its editor. Message thread only. */
class TooltipHost : public detail::SharedSettingsFile::TooltipsListener
{
public:
    static constexpr int cardDelayMs = 850;
    static constexpr int maxOffHints = 3; ///< over all editors and all runs, for this user

    explicit TooltipHost (juce::Component& owner);
    ~TooltipHost() override;

    /** Follows a switch made in any editor of the process. */
    void tooltipsEnabledChanged (bool enabled) override;

    /** Switches tooltips here and in every editor of the process, and stores the switch. */
    void setTooltipsEnabled (bool on);

    /** Makes the button the tooltip switch; the callback hears the switch each time it is shown. */
    void attachToggle (juce::Button& button, std::function<void (bool)> callback);

    /** Shows the switch on the toggle (state and tooltip) and tells the product's callback. */
    void updateToggleTooltip();

    /** Section "OPTIONS" with "Show tooltips" and "Check for updates". */
    void addOptionsMenuItems (juce::PopupMenu& menu);

    /** "Keyboard shortcuts…", running the action while the owner exists. */
    void addShortcutsMenuItem (juce::PopupMenu& menu, std::function<void()> action);

    juce::Component* const owner;
    std::shared_ptr<detail::SharedSettingsFile> settings;
    std::unique_ptr<TooltipCardWindow> window; ///< the product sets the card style through it

private:
    juce::Component::SafePointer<juce::Component> toggle;
    std::function<void (bool)> onToggleChanged;

    JUCE_DECLARE_NON_COPYABLE (TooltipHost)
};
} // namespace varlo4::ui
