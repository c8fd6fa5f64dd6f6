#include "kit/SharedSettingsFile.h"

#include "kit/ProcessFileLock.h"
#include "kit/SettingsFileCheck.h"

namespace varlo4::ui::detail
{
namespace
{
constexpr const char* applicationName = "KestrinUI";
constexpr const char* folderName = "Kestrin Audio";
constexpr const char* filenameSuffix = ".settings";
constexpr const char* lockNamePrefix = "KestrinUI-";

bool isMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

bool isMessageThreadKey (const juce::String& key)
{
    return key.startsWith ("editor.") || key.startsWith ("controller.");
}

/** Holds the inter-process lock for a scope, when it could be taken in time. */
using ScopedProcessLock = ProcessFileLock::ScopedEnter;
} // namespace

std::shared_ptr<SharedSettingsFile> SharedSettingsFile::getShared()
{
    static juce::SpinLock cacheLock;
    static std::weak_ptr<SharedSettingsFile> cache;

    const juce::SpinLock::ScopedLockType sl (cacheLock);

    if (auto live = cache.lock())
        return live;

    std::shared_ptr<SharedSettingsFile> fresh (new SharedSettingsFile());
    cache = fresh;
    return fresh;
}

SharedSettingsFile::SharedSettingsFile()
{
    const auto options = makeOptions();
    processLock = std::make_unique<ProcessFileLock> (lockNameFor (options.getDefaultFile().getFullPathName()));
    properties.setStorageParameters (options);
}

// Nothing is left to save: every write saved at once or was rolled back with its flag cleared.
SharedSettingsFile::~SharedSettingsFile() = default;

juce::PropertiesFile::Options SharedSettingsFile::makeOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
   #if JUCE_LINUX || JUCE_BSD
    // JUCE puts Linux settings under the home folder itself; the application-data folder is ~/.config.
    options.folderName = juce::String (".config/") + folderName;
   #else
    options.folderName = folderName;
   #endif
    options.filenameSuffix = filenameSuffix;
    options.osxLibrarySubFolder = "Application Support";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1; // only writeValues saves
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.processLock = nullptr; // the store takes its own lock
    return options;
}

juce::String SharedSettingsFile::lockNameFor (const juce::String& fullPath)
{
    return lockNamePrefix + juce::String::toHexString (fullPath.hashCode64());
}

juce::String SharedSettingsFile::getLockName() const
{
    return processLock->getName();
}

juce::String SharedSettingsFile::editorWidthKey (const juce::String& editorId)
{
    return "editor." + editorId + ".width";
}

juce::String SharedSettingsFile::editorHeightKey (const juce::String& editorId)
{
    return "editor." + editorId + ".height";
}

juce::PropertiesFile* SharedSettingsFile::getFile()
{
    const juce::ScopedLock sl (lock);

    if (! opened)
    {
        // Opening reads the file with JUCE's unbounded reader: a damaged one is set aside first. The
        // check runs even when another process keeps the lock: it saves by replacing the file whole.
        opened = true;
        const ScopedProcessLock processScope (*processLock, processLockTimeoutMs);
        setAsideIfUnreadable (makeOptions().getDefaultFile());
    }

    return properties.getUserSettings();
}

bool SharedSettingsFile::reloadWithLocksHeld (juce::PropertiesFile& file)
{
    // A file that cannot be read as settings, or that JUCE's reader could not survive, is treated as
    // empty and kept in a sibling file instead of being overwritten; otherwise one bad file would
    // block every later write. The settings in memory stay as they were last read.
    const auto path = file.getFile();

    if (! isReadableSettingsFile (path))
        return setSettingsFileAside (path);

    if (file.reload())
        return true;

    return path.existsAsFile() && setSettingsFileAside (path);
}

bool SharedSettingsFile::reload (int lockTimeoutMs)
{
    if (! isMessageThread())
        return false;

    const juce::ScopedLock sl (lock);
    auto* file = getFile();

    if (file == nullptr)
        return false;

    const ScopedProcessLock processScope (*processLock, juce::jmax (0, lockTimeoutMs));

    if (! processScope.isLocked())
        return false;

    // JUCE's loader fills the values without the property set's lock; readers on other threads take it.
    const juce::ScopedLock propertiesLock (file->getLock());
    return reloadWithLocksHeld (*file);
}

bool SharedSettingsFile::writeValues (const juce::NamedValueSet& values)
{
    for (const auto& entry : values)
        if (isMessageThreadKey (entry.name.toString()) && ! isMessageThread())
            return false;

    const juce::ScopedLock sl (lock);
    auto* file = getFile();

    if (file == nullptr)
        return false;

    const ScopedProcessLock processScope (*processLock, processLockTimeoutMs);

    if (! processScope.isLocked())
        return false;

    const juce::ScopedLock propertiesLock (file->getLock());

    // Keys written meanwhile by other processes must survive this save.
    if (! reloadWithLocksHeld (*file))
        return false;

    const auto snapshot = file->getAllProperties();

    for (const auto& entry : values)
        file->setValue (entry.name.toString(), entry.value);

    // With no file on disk (set aside as unreadable, or removed), even a batch that changes nothing in
    // memory must be saved: success means the file holds what the getters return.
    if (! file->getFile().existsAsFile())
        file->setNeedsToBeSaved (true);

    if (file->saveIfNeeded())
        return true;

    // Put back the whole key set, so that keys new in this batch disappear too and a later write
    // cannot save any of the failed values.
    file->getAllProperties() = snapshot;
    file->setNeedsToBeSaved (false);
    return false;
}

bool SharedSettingsFile::setValue (juce::StringRef key, const juce::var& value)
{
    juce::NamedValueSet batch;
    batch.set (juce::Identifier (juce::String (key)), value);
    return writeValues (batch);
}

bool SharedSettingsFile::getBool (juce::StringRef key)
{
    auto* file = getFile();
    return file == nullptr || file->getBoolValue (key, true);
}

int SharedSettingsFile::getInt (juce::StringRef key, int defaultValue)
{
    auto* file = getFile();
    return file != nullptr ? file->getIntValue (key, defaultValue) : defaultValue;
}

int SharedSettingsFile::getTooltipsOffHintCount()
{
    return getInt ("tooltipsOffHintShown", 0);
}

Size SharedSettingsFile::loadEditorSize (const juce::String& editorId, Size defaultSize)
{
    return { getInt (editorWidthKey (editorId), defaultSize.width),
             getInt (editorHeightKey (editorId), defaultSize.height) };
}

bool SharedSettingsFile::saveEditorSize (const juce::String& editorId, Size size)
{
    juce::NamedValueSet batch;
    batch.set (juce::Identifier (editorWidthKey (editorId)), size.width);
    batch.set (juce::Identifier (editorHeightKey (editorId)), size.height);
    return writeValues (batch);
}
} // namespace varlo4::ui::detail
