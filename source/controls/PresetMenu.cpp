/*
 * Builds the preset menu, carries out the id picked from it, and steps through, loads and saves
 * presets. The ids hold it together: each build refreshes userPresetFiles, and a user id is
 * userBase plus an index into that list, so an id only has meaning against the latest build.
 * Stepping and picking end in the same load paths, which then tell the listeners. Saving runs from
 * the dialog through savePresetNamed and saveOrConfirm to writePreset, carrying one captured state
 * along.
 */
#include "controls/PresetMenu.h"

#include "controls/AsyncMenu.h"
#include "controls/PresetFolderReveal.h"
#include "controls/TextEntryDialog.h"
#include "processor/BoundedXml.h"
#include "processor/FactoryPresets.h"
#include "processor/PresetFiles.h"
#include "processor/RegularFile.h"
#include "processor/RavekAudioProcessor.h"

namespace ravek::ui
{
namespace
{
    const juce::String loadPresetTransaction ("Load preset");

    juce::MessageBoxOptions warning (const juce::String& title, const juce::String& message, juce::Component& owner)
    {
        return juce::MessageBoxOptions()
            .withIconType (juce::MessageBoxIconType::WarningIcon)
            .withTitle (title)
            .withMessage (message)
            .withButton ("OK")
            .withAssociatedComponent (&owner);
    }

    juce::File userDefaultFile()
    {
        return presets::getUserPresetFolder().getChildFile (presets::userDefaultFileName);
    }
} // namespace

PresetMenu::PresetMenu (RavekAudioProcessor& p, juce::Component& ownerComponent) : processor (p), owner (ownerComponent)
{
    openFolder = [] (const juce::File& folder) { return ravek::ui::revealFolder (folder); };
    showMessageBox = [] (const juce::MessageBoxOptions& options, std::function<void (int)> done)
    {
        juce::AlertWindow::showAsync (options, std::move (done));
    };
}

PresetMenu::~PresetMenu() = default;

//==============================================================================
juce::PopupMenu PresetMenu::buildPresetMenu()
{
    const auto current = processor.getPresetName();
    juce::PopupMenu menu;

    menu.addSectionHeader ("Factory");
    const auto& factory = presets::getFactoryPresets();
    // The offset from factoryBase is the index itself: the third preset gets factoryBase + 2, and
    // handlePresetMenuResult subtracts the base again. The tick goes by name, so a user preset of
    // the same name is ticked as well.
    for (int i = 0; i < (int) factory.size(); ++i)
        menu.addItem (factoryBase + i, factory[(size_t) i].name, true, factory[(size_t) i].name == current);

    // Emptied even when the folder is missing, so no file of an earlier build can still be reached
    // by an id.
    userPresetFiles.clearQuick();
    if (const auto folder = presets::getUserPresetFolder(); folder.isDirectory())
    {
        // Regular files only (a FIFO would block the message thread on opening), and names that are
        // strict UTF-8 only.
        userPresetFiles = files::findRegularFiles (folder, presets::presetFileExtension);
    }
    // Sorting has to come before the ids are given out, because a file's position becomes its id.
    if (userPresetFiles.size() > 1)
        presets::sortPresets (userPresetFiles.begin(), userPresetFiles.end());

    if (! userPresetFiles.isEmpty())
    {
        menu.addSectionHeader ("User");
        for (int i = 0; i < userPresetFiles.size(); ++i)
        {
            const auto name = presets::readPresetName (userPresetFiles.getReference (i));
            menu.addItem (userBase + i, name, true, name == current);
        }
    }

    menu.addSeparator();
    menu.addItem (saveCurrent, "Save current as...");
    menu.addItem (showFolder, "Show presets folder", presets::getUserPresetFolder().isDirectory());

    if (RavekAudioProcessor::isUserDefaultWrapper (processor.wrapperType))
    {
        // The status line depends on a state that can be read, while "Clear my default" depends on
        // hasUserDefault; these are two separate checks.
        const auto hasValidDefault = RavekAudioProcessor::readUserDefaultState (processor.wrapperType).isValid();
        menu.addSeparator();
        menu.addItem (defaultStatus, hasValidDefault ? "New instances open with your default" : "New instances open with factory settings", false);
        menu.addItem (useAsDefault, "Use current settings as default");
        menu.addItem (clearDefault, "Clear my default", presets::hasUserDefault());
    }

    return menu;
}

void PresetMenu::showPresetMenu (juce::Component* anchor, juce::Rectangle<int> anchorArea)
{
    showMenuAsyncFor (*this, buildPresetMenu(), anchor, owner, &PresetMenu::handlePresetMenuResult, anchorArea);
}

// Builds the menu without showing it, so the steps follow the order, the ids and the tick a user
// would see, with files added or removed since the last build taken into account.
void PresetMenu::stepPreset (int direction)
{
    const auto menu = buildPresetMenu();

    juce::Array<int> ids;
    int ticked = -1;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Keeps only the presets: the command ids lie below factoryBase.
        if (item.itemID < factoryBase || ! item.isEnabled || item.isSeparator || item.isSectionHeader)
            continue;

        // With several ticked entries of one name, the last one counts.
        if (item.isTicked)
            ticked = ids.size();
        ids.add (item.itemID);
    }

    // A file that failed to load left the name, and so the tick, where they were: the next step goes
    // on from that file, or the arrows could never get past it.
    if (const auto failed = userPresetFiles.indexOf (failedStep.file); failed >= 0 && failedStep.name == processor.getPresetName())
        ticked = ids.indexOf (userBase + failed);
    // Used for one step only; if the next file fails too, it is remembered afresh below.
    failedStep = {};

    const auto n = ids.size();
    if (n == 0)
        return;

    // Wraps at both ends. With five presets, stepping back from 0 gives (0 + 5 - 1) % 5 = 4, and
    // forward from 4 gives 10 % 5 = 0; adding n keeps the sum from going negative. With no tick, a
    // forward step starts at the first preset and a backward one at the last.
    const auto position = ticked >= 0 ? (ticked + n + direction) % n : (direction <= 0 ? n - 1 : 0);
    const auto id = ids[position];
    // Stored with a failed file. If the preset name has changed by the next step, the two no
    // longer match and the tick decides again.
    const auto name = processor.getPresetName();

    // User files are loaded directly, since handlePresetMenuResult does not pass on whether the
    // load worked.
    if (id >= userBase)
    {
        if (const auto file = userPresetFiles[id - userBase]; ! loadUserPreset (file))
            failedStep = { file, name };
        return;
    }

    handlePresetMenuResult (id);
}

void PresetMenu::handlePresetMenuResult (int id)
{
    // JUCE reports 0 for a menu dismissed without a choice.
    if (id <= 0)
        return;

    failedStep = {}; // a choice from the menu puts the steps back on the ticked entry

    // Tested before factoryBase, because user ids are above that base too.
    if (id >= userBase)
    {
        if (const auto index = id - userBase; index < userPresetFiles.size())
            loadUserPreset (userPresetFiles[index]);
        return;
    }

    if (id >= factoryBase)
    {
        const auto index = id - factoryBase;
        if (index < (int) presets::getFactoryPresets().size())
        {
            // Edits still waiting to be recorded go into the user's own transaction first; then the
            // load is recorded at once under its own name, so one undo reverts exactly the load.
            processor.apvts.copyState();
            processor.undoGuard.beginTransaction (loadPresetTransaction);
            processor.loadFactoryPreset (index);
            processor.apvts.copyState();

            // Taken only for refreshing the flags; the load and both copyState calls are done by
            // then, and it is released before the listeners are called.
            const juce::ScopedLock sl (processor.stateLock);
            processor.undoGuard.refreshFlags();
        }

        presetNameChanged();
        if (onStateReplaced != nullptr)
            onStateReplaced();
        return;
    }

    switch (id)
    {
        case saveCurrent:
            showSavePresetDialog();
            break;

        case showFolder:
            if (openFolder != nullptr)
                openFolder (presets::getUserPresetFolder());
            break;

        case useAsDefault:
            if (const auto error = saveDefaultState(); error.isNotEmpty())
                showPresetError ("Could not save default", error);
            break;

        case clearDefault:
            clearUserDefault();
            break;

        default:
            break;
    }
}

//==============================================================================
bool PresetMenu::loadUserPreset (const juce::File& file)
{
    const auto name = presets::readPresetName (file);

    // Stays invalid when the path is empty, is a directory or does not parse, so loadPresetState
    // alone decides between success and the error message.
    juce::ValueTree tree;
    if (file.getFullPathName().isNotEmpty() && ! file.isDirectory())
        if (const auto xml = ravek::xml::parseFile (file))
            tree = juce::ValueTree::fromXml (*xml);

    if (processor.loadPresetState (tree, name))
    {
        presetNameChanged();
        if (onStateReplaced != nullptr)
            onStateReplaced();
        return true;
    }

    // The file may have vanished since the list was built, which gets its own message.
    showPresetError ("Could not load preset", file.existsAsFile() ? file.getFileName() + " is not a preset that Sarex EQ can read."
                                                                  : "Could not find " + file.getFullPathName());
    return false;
}

void PresetMenu::showSavePresetDialog()
{
    showTextEntryDialog (*this, &PresetMenu::savePresetDialog, owner, { "Save preset", "Name this preset:", "name", processor.getPresetName(), "Save" },
                         &PresetMenu::savePresetNamed);
}

void PresetMenu::savePresetNamed (int result)
{
    // A completion that arrives with no dialog open is ignored.
    if (savePresetDialog == nullptr)
        return;

    const auto typed = closeTextEntryDialog (savePresetDialog, "name", result);

    if (result != 1)
        return;

    // The state is copied here, so edits made while the replace question is open do not reach the
    // saved preset.
    saveOrConfirm (typed, processor.apvts.copyState());
}

void PresetMenu::saveOrConfirm (const juce::String& typedName, const juce::ValueTree& state)
{
    // Names that differ can share one file ("Mix #1" and "Mix 1"): replacing a preset of another
    // name is asked first; saving over the same name again is not.
    const auto trimmed = typedName.trim();
    // A blank name gives an empty File, which skips the question and leaves the refusal to
    // savePreset's error text.
    const auto target = trimmed.isNotEmpty() ? presets::presetFileFor (trimmed) : juce::File();

    if (target != juce::File() && target.existsAsFile())
    {
        // The match is exact after trimming: " Mix 1 " over "Mix 1" saves at once, while "mix 1"
        // sharing that file would ask.
        if (const auto existing = presets::readPresetName (target); existing != trimmed)
        {
            // The answer comes later, when this object may already be gone.
            juce::WeakReference<PresetMenu> weak (this);
            showMessageBox (juce::MessageBoxOptions()
                                .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                .withTitle ("Replace preset?")
                                .withMessage ("The preset \"" + existing + "\" is kept in the same file (" + target.getFileName()
                                              + "). Saving \"" + trimmed + "\" replaces it.")
                                .withButton ("OK")
                                .withButton ("Cancel")
                                .withAssociatedComponent (&owner),
                            [weak, typedName, state] (int answer)
                            {
                                if (weak != nullptr && answer == 1)
                                    weak->writePreset (typedName, state);
                            });
            return;
        }
    }

    writePreset (typedName, state);
}

void PresetMenu::writePreset (const juce::String& typedName, const juce::ValueTree& state)
{
    // An empty string means success. The preset name changes only after that, so a failed save
    // leaves the old name and tick in place.
    if (const auto error = presets::savePreset (typedName, state); error.isNotEmpty())
    {
        showPresetError ("Could not save preset", error);
        return;
    }

    processor.setPresetName (typedName.trim());
    presetNameChanged();
}

juce::String PresetMenu::saveDefaultState()
{
    // The menu offers the item only for these wrappers; the check here covers direct calls as
    // well.
    if (! RavekAudioProcessor::isUserDefaultWrapper (processor.wrapperType))
        return "New instances do not open on a saved default in this plugin format.";

    return presets::saveAsDefault (processor.apvts.copyState());
}

void PresetMenu::clearUserDefault()
{
    const auto file = userDefaultFile();

    if (file.getFullPathName().isNotEmpty() && ! file.isDirectory())
    {
        if (file.exists())
            file.moveToTrash();

        // Fallback for a file that could not be moved to the trash: it is emptied in place.
        if (file.existsAsFile() && file.getSize() > 0)
            file.replaceWithText ({});
    }

    // Judges by what is left on disk, not by the results of the calls above, so having nothing to
    // clear is no error.
    if (presets::hasUserDefault())
        showPresetError ("Could not clear default", "Could not move or empty " + file.getFullPathName());
}

void PresetMenu::showPresetError (const juce::String& title, const juce::String& message)
{
    if (showMessageBox != nullptr)
        showMessageBox (warning (title, message, owner), {});
}

void PresetMenu::presetNameChanged()
{
    if (onPresetNameChanged != nullptr)
        onPresetNameChanged();
}
} // namespace ravek::ui
