#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace varlo4::ui
{
/** A window size in whole pixels, width first: what the settings file stores per editor. */
struct Size
{
    int width = 0;
    int height = 0;

    bool operator== (const Size& other) const noexcept { return width == other.width && height == other.height; }
    bool operator!= (const Size& other) const noexcept { return ! operator== (other); }
};

namespace detail
{
class ProcessFileLock;

/** The per-user settings file that every editor of the family shares, in every process.

    One properties file, "KestrinUI.settings" in the folder "Kestrin Audio" of the user's
    application-data folder, in JUCE's properties XML. Within a process there is at most one store at a
    time (getShared); between processes, every reload and write holds an inter-process lock named after
    the file's path. Writes are saved at once, all or nothing.

    Thread rule: keys beginning "editor." or "controller." are written only on the message thread;
    other keys from any thread. reload runs on the message thread only. Getters never reload. */
class SharedSettingsFile
{
public:
    /** Told on the message thread when the tooltip switch changes in any editor of the process. */
    class TooltipsListener
    {
    public:
        virtual ~TooltipsListener() = default;
        virtual void tooltipsEnabledChanged (bool enabled) = 0;
    };

    /** The process-wide store: the live one while anyone holds it, else a fresh one. Any thread. */
    static std::shared_ptr<SharedSettingsFile> getShared();

    ~SharedSettingsFile();

    /** The user's properties file, opened on first use; null when JUCE has none to give. */
    juce::PropertiesFile* getFile();

    /** Re-reads the file from disk under the inter-process lock. Message thread only; false when called
        elsewhere, when the lock stays busy for lockTimeoutMs (0 = one attempt) or when the file is not
        available. */
    bool reload (int lockTimeoutMs = processLockTimeoutMs);

    /** Re-reads the file, sets every entry of the batch and saves at once. On any failure the settings
        stay exactly as the file was read, and false is returned. */
    bool writeValues (const juce::NamedValueSet& values);

    /** A batch of one key through writeValues. */
    bool setValue (juce::StringRef key, const juce::var& value);

    /** The stored boolean; true when the key is missing or the file is not available. */
    bool getBool (juce::StringRef key);

    /** The stored integer; defaultValue when the key is missing or the file is not available. */
    int getInt (juce::StringRef key, int defaultValue);

    /** How often the "tooltips off" hint has been shown (0 when never). */
    int getTooltipsOffHintCount();

    /** The stored size of an editor, each side defaulting to defaultSize. */
    Size loadEditorSize (const juce::String& editorId, Size defaultSize);

    /** Writes the width and then the height key of an editor in one batch. Message thread only. */
    bool saveEditorSize (const juce::String& editorId, Size size);

    /** The name of the inter-process lock that guards this store's file. */
    juce::String getLockName() const;

    /** The storage options the store gives JUCE. */
    static juce::PropertiesFile::Options makeOptions();

    /** "KestrinUI-" followed by the lower-case hex of the path's 64-bit JUCE hash. */
    static juce::String lockNameFor (const juce::String& fullPath);

    /** The settings keys of an editor's size. */
    static juce::String editorWidthKey (const juce::String& editorId);
    static juce::String editorHeightKey (const juce::String& editorId);

    static constexpr int processLockTimeoutMs = 150;

private:
    SharedSettingsFile();

    bool reloadWithLocksHeld (juce::PropertiesFile& file);

    juce::CriticalSection lock;
    bool opened = false; // guarded by lock: the file has been checked and handed to JUCE
    juce::ApplicationProperties properties;
    std::unique_ptr<ProcessFileLock> processLock;

public:
    /** Every TooltipsListener of the process. Message thread only (no lock of its own). */
    juce::ListenerList<TooltipsListener, juce::Array<TooltipsListener*, juce::DummyCriticalSection>> tooltipsListeners;

private:
    JUCE_DECLARE_NON_COPYABLE (SharedSettingsFile)
};
} // namespace detail
} // namespace varlo4::ui
