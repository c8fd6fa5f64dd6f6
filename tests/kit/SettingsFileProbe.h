#pragma once

// Looks at the shared settings file from outside the store, and breaks it on purpose.

#include "kit/MessagePump.h"
#include "kit/SharedSettingsFile.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <map>

namespace kittest
{
inline juce::File settingsFile()
{
    return varlo4::ui::detail::SharedSettingsFile::makeOptions().getDefaultFile();
}

/** The keys and values saved on disk, read with JUCE's XML parser (empty when there is no file). */
inline std::map<juce::String, juce::String> readSettingsOnDisk()
{
    std::map<juce::String, juce::String> values;

    if (auto xml = juce::parseXML (settingsFile()))
        for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            values[value->getStringAttribute ("name")] = value->getStringAttribute ("val");

    return values;
}

/** Removes the settings folder (or whatever stands in its place). */
inline void removeSettingsFolder()
{
    const auto folder = settingsFile().getParentDirectory();

    if (folder.isDirectory())
        folder.deleteRecursively();
    else
        folder.deleteFile();
}

/** Puts a regular file where the settings folder should be, so that every save fails (as root, chmod
    cannot make a write fail), and puts the folder back when it goes. */
class ScopedUnwritableSettingsFolder
{
public:
    ScopedUnwritableSettingsFolder()
        : folder (settingsFile().getParentDirectory()),
          movedAside (folder.getSiblingFile (folder.getFileName() + ".moved-for-test"))
    {
        folder.getParentDirectory().createDirectory();

        if (folder.isDirectory())
            folder.moveFileTo (movedAside);

        folder.replaceWithText ("not a folder");
    }

    ~ScopedUnwritableSettingsFolder()
    {
        folder.deleteFile();

        if (movedAside.isDirectory())
            movedAside.moveFileTo (folder);
    }

private:
    juce::File folder, movedAside;
};

/** Waits (without the message loop) until a file exists or the time is up. */
inline bool waitForFile (const juce::File& file, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! file.exists())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        juce::Thread::sleep (2);
    }

    return true;
}
} // namespace kittest
