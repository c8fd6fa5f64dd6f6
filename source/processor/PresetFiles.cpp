#include "processor/PresetFiles.h"

#include "family/NumberText.h"
#include "family/Utf8Text.h"
#include "processor/BoundedXml.h"
#include "processor/RavekAudioProcessor.h"
#include "processor/StateProperties.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
const juce::Identifier presetNameProperty { "presetName" };
const juce::Identifier bypassId { "bypass" };
const char* const presetNameAttribute = "sarexPresetName";
const char* const noUserDefaultVariable = "KESTRIN_NO_USER_DEFAULT";

/** A copy of state as a preset or default holds it: without the analyser freeze and MIDI mappings. */
juce::ValueTree copyForFile (const juce::ValueTree& state)
{
    auto copy = state.createCopy();
    copy.removeProperty (ravek::state::analyzerFreeze, nullptr);

    kestrin::midi::MidiLearn::removeControllerTrees (copy);

    return copy;
}

void clearBypass (juce::ValueTree& tree)
{
    auto bypass = tree.getChildWithProperty (ravek::state::id, bypassId.toString());
    if (bypass.isValid())
        bypass.setProperty (ravek::state::value, 0.0, nullptr);
}

juce::File getUserDefaultFile()
{
    return ravek::presets::getUserPresetFolder().getChildFile (ravek::presets::userDefaultFileName);
}

/** A file directly inside folder, joined by hand: getChildFile would take a name beginning with "~"
    as a path from the home folder (or, with no such user, as a path from the working folder). */
juce::File fileInFolder (const juce::File& folder, const juce::String& name)
{
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + name);
}

/** Writes xml in the default text format through a temporary file beside target, then replaces
    target, so a failed write leaves an older file intact. XmlElement::writeTo (File) would name its
    temporary file after target and so, for a name beginning with "~", put it outside the folder. */
bool writeXmlFile (const juce::XmlElement& xml, const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    juce::TemporaryFile temporary (target, fileInFolder (folder, "Sarex EQ write " + juce::Uuid().toString() + ".tmp"));

    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return false;

        xml.writeTo (out, {});
        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

/** A usable file name stem has something besides dots and spaces: such a stem would save a hidden
    file or none at all. */
bool isUsableStem (const juce::String& stem)
{
    return stem.removeCharacters (". \t").isNotEmpty();
}

bool isControlCharacter (juce::juce_wchar c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

/** Embeddings, overrides and isolates: they make a file name read other than it is ("xrs.exe" shown
    as "exe.srx"). */
bool isBidiControl (juce::juce_wchar c) { return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069); }

/** The longest file name most file systems hold, in bytes of UTF-8. */
constexpr size_t maxFileNameBytes = 255;

/** The file name stem of a trimmed preset name: a legal file name without control characters and
    without leading dots, which would hide the file, cut at a character so that the stem and its
    extension fit the file system's limit (the preset keeps its name as typed). */
juce::String presetFileStem (const juce::String& trimmedName)
{
    const auto legal = juce::File::createLegalFileName (trimmedName);
    const auto maxStemBytes = maxFileNameBytes - std::strlen (ravek::presets::presetFileExtension);
    juce::String stem;
    size_t stemBytes = 0;

    for (auto p = legal.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (isControlCharacter (c) || isBidiControl (c))
            continue;

        const auto bytes = juce::CharPointer_UTF8::getBytesRequiredFor (c);
        if (stemBytes + bytes > maxStemBytes)
            break;

        stem << juce::String::charToString (c);
        stemBytes += bytes;
    }

    return stem.trimCharactersAtStart (". ");
}

/** A default's "value" text: a plain decimal or exponent number that a float can hold. */
bool isPlainFiniteNumber (const juce::String& valueText)
{
    const auto text = valueText.trim();
    if (text.isEmpty() || ! text.containsOnly ("0123456789+-.eE") || ! text.containsAnyOf ("0123456789"))
        return false;

    const auto value = kestrin::family::readNumber (text);
    return std::isfinite (value) && std::abs (value) <= 3.4028234663852886e38;
}
} // namespace

namespace ravek::presets
{
juce::File getUserPresetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Kestrin")
        .getChildFile ("Sarex EQ")
        .getChildFile ("Presets");
}

bool ensurePresetFolder()
{
    const auto folder = getUserPresetFolder();
    return folder.isDirectory() || folder.createDirectory().wasOk();
}

juce::String savePreset (const juce::String& name, const juce::ValueTree& state)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty())
        return "A preset needs a name.";

    // A lone surrogate would be written as a character reference that no reader takes back.
    if (! kestrin::text::isStrictUtf8 (trimmed))
        return "A preset name cannot hold an unpaired surrogate or other text that is not valid Unicode.";

    const auto file = presetFileFor (trimmed);
    if (file == juce::File())
        return "A preset name needs letters or digits that a file name can hold.";

    if (! ensurePresetFolder())
        return "Could not create the presets folder.";

    if (file.getParentDirectory() != getUserPresetFolder())
        return "Could not write " + file.getFullPathName();

    auto xml = copyForFile (state).createXml();
    if (xml == nullptr)
        return "Could not serialise the current state.";

    xml->setAttribute (presetNameAttribute, trimmed);

    if (! writeXmlFile (*xml, file))
        return "Could not write " + file.getFullPathName();

    return {};
}

juce::File presetFileFor (const juce::String& name)
{
    if (! kestrin::text::isStrictUtf8 (name))
        return {};

    const auto stem = presetFileStem (name.trim());
    if (! isUsableStem (stem))
        return {};

    return fileInFolder (getUserPresetFolder(), stem + presetFileExtension);
}

juce::String readPresetName (const juce::File& presetFile)
{
    if (const auto root = ravek::xml::parseFile (presetFile))
    {
        const auto name = root->getStringAttribute (presetNameAttribute);
        if (name.isNotEmpty())
            return name;
    }

    return presetFile.getFileNameWithoutExtension();
}

bool hasUserDefault()
{
    const auto file = getUserDefaultFile();
    return file.getFullPathName().isNotEmpty() && file.existsAsFile() && file.getSize() > 0;
}

juce::String saveAsDefault (const juce::ValueTree& state)
{
    if (! state.isValid() || state.getType() != ids::parameters)
        return "Could not read the current settings.";

    if (! ensurePresetFolder())
        return "Could not create the presets folder.";

    // A default never starts an instance bypassed, and carries no preset's name.
    auto copy = copyForFile (state);
    clearBypass (copy);
    copy.removeProperty (presetNameAttribute, nullptr);

    const auto xml = copy.createXml();
    if (xml == nullptr)
        return "Could not serialise the current settings.";

    const auto file = getUserDefaultFile();
    if (! writeXmlFile (*xml, file))
        return "Could not write " + file.getFullPathName();

    return {};
}

bool isPresetFileBefore (const juce::File& a, const juce::File& b)
{
    return a.getFileNameWithoutExtension().compareIgnoreCase (b.getFileNameWithoutExtension()) < 0;
}
} // namespace ravek::presets

//==============================================================================
bool RavekAudioProcessor::loadPresetState (const juce::ValueTree& preset, const juce::String& name)
{
    const juce::ScopedLock sl (stateLock);

    // The name goes into the saved state, so it must be one that the state's reader takes back.
    if (! preset.isValid() || preset.getType() != ravek::ids::parameters || ! kestrin::text::isStrictUtf8 (name))
        return false;

    replaceKeepingInstanceState (prepareLoadedTree (preset));
    setPresetName (name);
    return true;
}

juce::String RavekAudioProcessor::getPresetName() const
{
    const juce::ScopedLock sl (stateLock);

    const auto name = apvts.state.getProperty (presetNameProperty);
    return name.isVoid() ? juce::String() : name.toString();
}

void RavekAudioProcessor::setPresetName (const juce::String& name)
{
    const juce::ScopedLock sl (stateLock);
    apvts.state.setProperty (presetNameProperty, name, nullptr);
}

//==============================================================================
bool RavekAudioProcessor::isUserDefaultWrapper (WrapperType type) noexcept
{
    return type == wrapperType_VST3 || type == wrapperType_AudioUnit;
}

juce::ValueTree RavekAudioProcessor::readUserDefaultState (WrapperType type)
{
    if (! isUserDefaultWrapper (type))
        return {};

    if (juce::SystemStats::getEnvironmentVariable (noUserDefaultVariable, {}).isNotEmpty())
        return {};

    const auto file = getUserDefaultFile();
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return {};

    const auto size = file.getSize();
    if (size < 1 || size > ravek::presets::maxUserDefaultBytes)
        return {};

    const auto root = ravek::xml::parseFile (file);

    // The exact type that applying the default requires, so a default that passes is also applied.
    if (root == nullptr || root->getTagName() != ravek::ids::parameters.toString())
        return {};

    if (root->hasAttribute (ravek::state::sarexVersion.toString()))
    {
        // atol's reading, without its undefined overflow: strtol saturates.
        const auto version = std::strtol (root->getStringAttribute (ravek::state::sarexVersion.toString()).toRawUTF8(), nullptr, 10);
        if (version > ravek::state::currentVersion)
            return {};
    }

    int checked = 0;

    for (const auto* child : root->getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase (ravek::state::param.toString()))
            continue;

        if (! isPlainFiniteNumber (child->getStringAttribute (ravek::state::value)))
            return {};

        ++checked;
    }

    if (checked == 0)
        return {};

    return juce::ValueTree::fromXml (*root);
}

bool RavekAudioProcessor::applyUserDefaultState (const juce::ValueTree& tree)
{
    const juce::ScopedLock sl (stateLock);

    if (! tree.isValid() || tree.getType() != ravek::ids::parameters)
        return false;

    auto state = copyForFile (prepareLoadedTree (tree));
    clearBypass (state);

    // MIDI learn is not told: it applies its own saved default once, over this tree.
    apvts.replaceState (state);

    slotA = apvts.copyState();
    slotB = slotA.createCopy();
    slotIsA.exchange (true);

    commitStateAndClearUndo();
    userDefaultApplied = true;
    return true;
}

void RavekAudioProcessor::loadUserDefault()
{
    // The host latency is set again in prepareToPlay; drop the update a changed "quality" queued.
    if (applyUserDefaultState (readUserDefaultState (wrapperType)))
        cancelPendingUpdate();
}
