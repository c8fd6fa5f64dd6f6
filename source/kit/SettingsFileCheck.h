#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** JUCE's PropertiesFile reads its file with an unbounded XML parser (a deeply nested file overflows
    the stack, some shapes never finish), so a settings file passes the bounded check first. One that
    fails is damaged: it is moved aside and kept, and the settings start from their defaults. */
namespace varlo4::ui::detail
{
/** Extra checks of a parsed settings document, for keys whose values a reader trusts. */
using SettingsContentCheck = std::function<bool (const juce::XmlElement& root)>;

/** True when the file is absent (or a folder), or passes the bounded XML check with the root
    "PROPERTIES" that JUCE's properties XML has, and contentCheck (when given) accepts it. */
bool isReadableSettingsFile (const juce::File& file, const SettingsContentCheck& contentCheck = {});

/** Moves a file to a new sibling named after it with ".unreadable" (a number added when one exists
    already), so that nothing is overwritten. True when it was moved. */
bool setSettingsFileAside (const juce::File& file);

/** Sets the file aside when it is not readable. True when it is now absent or readable. */
bool setAsideIfUnreadable (const juce::File& file, const SettingsContentCheck& contentCheck = {});
} // namespace varlo4::ui::detail
