#include "kit/SettingsFileCheck.h"

#include "processor/BoundedXml.h"

namespace varlo4::ui::detail
{
namespace
{
constexpr const char* setAsideSuffix = ".unreadable";
constexpr const char* propertiesTag = "PROPERTIES";
} // namespace

bool isReadableSettingsFile (const juce::File& file, const SettingsContentCheck& contentCheck)
{
    // A folder in its place is no file JUCE could read; anything else (a FIFO too) is checked.
    if (! file.existsAsFile())
        return true;

    const auto root = ravek::xml::parseFile (file);
    // The exact tag JUCE writes (its reader also takes other cases, with a debug assertion).
    return root != nullptr && root->getTagName() == propertiesTag && (contentCheck == nullptr || contentCheck (*root));
}

bool setSettingsFileAside (const juce::File& file)
{
    const auto aside = file.getSiblingFile (file.getFileName() + setAsideSuffix).getNonexistentSibling (false);
    return file.moveFileTo (aside);
}

bool setAsideIfUnreadable (const juce::File& file, const SettingsContentCheck& contentCheck)
{
    return isReadableSettingsFile (file, contentCheck) || setSettingsFileAside (file);
}
} // namespace varlo4::ui::detail
