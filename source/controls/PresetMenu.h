#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class RavekAudioProcessor;

namespace ravek::ui
{
/** The toolbar's preset area: the menu of factory and user presets, stepping through it, loading,
    saving under a typed name, revealing the preset folder and, under the VST3 and AudioUnit wrappers,
    the default for new instances. Reading and writing files and replacing the state belong to the
    processor; this drives them and shows their failures. Message thread only. */
class PresetMenu
{
public:
    /** owner is the component the menu and dialogs belong to (the toolbar); it outlives this object. */
    PresetMenu (RavekAudioProcessor& processor, juce::Component& owner);
    ~PresetMenu();

    /** Menu ids. Factory preset i is factoryBase + i, user preset file i is userBase + i. */
    enum Id
    {
        saveCurrent = 1,
        showFolder = 2,
        useAsDefault = 3,
        clearDefault = 4,
        defaultStatus = 5,
        factoryBase = 100,
        userBase = 500
    };

    /** The menu, read afresh: refreshes userPresetFiles. */
    juce::PopupMenu buildPresetMenu();

    /** Shows the menu under the anchor; the choice arrives later and is dropped once this object is gone. */
    void showPresetMenu (juce::Component* anchor, juce::Rectangle<int> anchorArea = {});

    /** Loads the entry after (direction > 0) or before the last ticked one, wrapping around both ends;
        after a step whose file failed to load, it goes on from that file. */
    void stepPreset (int direction);

    /** Carries out one menu id; ids that name nothing do nothing. */
    void handlePresetMenuResult (int id);

    /** Loads a user preset file; a file that cannot be read or is no preset is reported, loads nothing
        and gives false. */
    bool loadUserPreset (const juce::File& file);

    /** Opens the "Save preset" dialog over the owner (replacing one still open). */
    void showSavePresetDialog();

    /** The save dialog's completion: 1 saves under the typed name, anything else closes it. */
    void savePresetNamed (int result);

    /** Saves the current state as the default for new instances; an error text, empty on success. */
    juce::String saveDefaultState();

    /** Removes the default for new instances (to the trash, else by emptying it). */
    void clearUserDefault();

    /** A warning box with the title, the message and "OK". */
    void showPresetError (const juce::String& title, const juce::String& message);

    /** Called after a load replaced the state or the preset name changed; set by the toolbar. */
    std::function<void()> onPresetNameChanged;
    std::function<void()> onStateReplaced;

    /** Seams for tests; the defaults reveal through the desktop and show JUCE alert windows. */
    std::function<bool (const juce::File&)> openFolder;
    std::function<void (const juce::MessageBoxOptions&, std::function<void (int)>)> showMessageBox;

    /** The user preset files of the last menu build, in menu order. */
    juce::Array<juce::File> userPresetFiles;

    /** The open "Save preset" dialog, if any. */
    std::unique_ptr<juce::AlertWindow> savePresetDialog;

private:
    void saveOrConfirm (const juce::String& typedName, const juce::ValueTree& state);
    void writePreset (const juce::String& typedName, const juce::ValueTree& state);
    void presetNameChanged();

    RavekAudioProcessor& processor;
    juce::Component& owner;

    /** The user preset file the last step failed to load, and the preset name it left in place. */
    struct FailedStep
    {
        juce::File file;
        juce::String name;
    };
    FailedStep failedStep;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetMenu)
    JUCE_DECLARE_NON_COPYABLE (PresetMenu)
};
} // namespace ravek::ui
