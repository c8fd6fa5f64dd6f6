#include "kit/TooltipHost.h"

namespace varlo4::ui
{
namespace
{
constexpr const char* showTooltipsKey = "showTooltips";
constexpr const char* offHintCountKey = "tooltipsOffHintShown";
constexpr const char* checkForUpdatesKey = "checkForUpdates";

/** The shared hint count as a count: the file may have been edited to hold any integer. */
int storedHintCount (detail::SharedSettingsFile& store)
{
    return juce::jlimit (0, TooltipHost::maxOffHints, store.getTooltipsOffHintCount());
}
} // namespace

TooltipHost::TooltipHost (juce::Component& ownerToServe)
    : owner (&ownerToServe),
      settings (detail::SharedSettingsFile::getShared()),
      window (std::make_unique<TooltipCardWindow> (owner, cardDelayMs))
{
    settings->reload();
    window->setTooltipsEnabled (settings->getBool (showTooltipsKey));

    // The count is shared by every editor and process: read it again whenever a hint is about to show,
    // so two editors open at once still show no more than maxOffHints between them.
    window->hintsLeft = maxOffHints - storedHintCount (*settings);
    window->canShowHint = [store = settings]
    {
        store->reload();
        return storedHintCount (*store) < maxOffHints;
    };
    window->onHintShown = [store = settings]
    {
        store->setValue (offHintCountKey, storedHintCount (*store) + 1);
    };

    settings->tooltipsListeners.add (this);
}

TooltipHost::~TooltipHost()
{
    settings->tooltipsListeners.remove (this);

    // The toggle may outlive this host; its click must not reach a host that is gone.
    if (auto* button = dynamic_cast<juce::Button*> (toggle.getComponent()))
        button->onClick = nullptr;
}

void TooltipHost::tooltipsEnabledChanged (bool enabled)
{
    window->setTooltipsEnabled (enabled);
    updateToggleTooltip();
}

void TooltipHost::setTooltipsEnabled (bool on)
{
    window->setTooltipsEnabled (on);
    updateToggleTooltip();

    // A failed write leaves the switch in effect until the program ends; it is just not remembered.
    settings->setValue (showTooltipsKey, on);

    settings->tooltipsListeners.call ([on] (detail::SharedSettingsFile::TooltipsListener& l) { l.tooltipsEnabledChanged (on); });
}

void TooltipHost::attachToggle (juce::Button& button, std::function<void (bool)> callback)
{
    toggle = &button;
    onToggleChanged = std::move (callback);

    // The host owns the on/off state, not the button's own click.
    button.setToggleable (false);
    button.onClick = [this] { setTooltipsEnabled (! window->areTooltipsEnabled()); };

    window->toggleComponent = &button;
    button.setTitle ("Tooltips");
    updateToggleTooltip();
}

void TooltipHost::updateToggleTooltip()
{
    auto* button = dynamic_cast<juce::Button*> (toggle.getComponent());

    if (button == nullptr)
        return;

    const auto enabled = window->areTooltipsEnabled();
    button->setToggleState (enabled, juce::dontSendNotification);
    button->setTooltip (enabled ? juce::CharPointer_UTF8 ("Tooltips on \xe2\x80\x94 click to turn them off")
                                : juce::CharPointer_UTF8 ("Tooltips off \xe2\x80\x94 click to turn them on"));
    button->repaint();

    if (onToggleChanged)
        onToggleChanged (enabled);
}

void TooltipHost::addOptionsMenuItems (juce::PopupMenu& menu)
{
    const juce::WeakReference<juce::Component> ownerRef (owner);

    menu.addSectionHeader ("OPTIONS");
    menu.addItem ("Show tooltips", true, window->areTooltipsEnabled(), [this, ownerRef]
    {
        if (ownerRef != nullptr)
            setTooltipsEnabled (! window->areTooltipsEnabled());
    });

    const auto checked = settings->getBool (checkForUpdatesKey);
    menu.addItem ("Check for updates", true, checked, [store = settings, ownerRef, checked]
    {
        if (ownerRef != nullptr)
            store->setValue (checkForUpdatesKey, ! checked);
    });
}

void TooltipHost::addShortcutsMenuItem (juce::PopupMenu& menu, std::function<void()> action)
{
    menu.addItem (juce::String (juce::CharPointer_UTF8 ("Keyboard shortcuts\xe2\x80\xa6")), true, false,
                  detail::MenuAction { owner, std::move (action) });
}
} // namespace varlo4::ui
