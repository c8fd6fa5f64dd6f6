// The default mapping for new instances, kept in the shared settings file.
#include "midi/MidiLearn.h"
#include "midi/MidiLearnIds.h"

#include "kit/SharedSettingsFile.h"
#include "processor/BoundedXml.h"

namespace kestrin::midi
{
namespace
{
// Set once a reload of the settings file missed its inter-process lock: later instances of this
// process then try once instead of holding the message thread for the full wait again.
std::atomic<bool> defaultReloadFailed { false };
} // namespace

int MidiLearn::defaultReloadWaitMs() noexcept
{
    return defaultReloadFailed.load() ? 0 : varlo4::ui::detail::SharedSettingsFile::processLockTimeoutMs;
}

juce::String MidiLearn::defaultSettingsKey() const
{
    return "controller." + productKey + ".default";
}

void MidiLearn::applyDefaultIfUnset()
{
    if (std::exchange (defaultConsidered, true))
        return;

    if (apvts.state.getChildWithName (ids::controller).isValid())
        return;

    const auto settings = varlo4::ui::detail::SharedSettingsFile::getShared();
    if (! settings->reload (defaultReloadWaitMs()))
        defaultReloadFailed.store (true);

    auto* file = settings->getFile();
    if (file == nullptr)
        return;

    const auto text = file->getValue (defaultSettingsKey(), {});
    if (text.isEmpty())
        return;

    const auto xml = ravek::xml::parseText (text);
    if (xml == nullptr)
        return;

    auto list = readMappings (juce::ValueTree::fromXml (*xml));
    list.erase (std::remove_if (list.begin(), list.end(), [this] (const Mapping& m) { return ! isApplicable (m); }),
                list.end());

    if (! list.empty())
        setControllerTree (toValueTree (list), false);
}

bool MidiLearn::hasSavedDefault() const
{
    const auto settings = varlo4::ui::detail::SharedSettingsFile::getShared();
    auto* file = settings->getFile();
    return file != nullptr && file->getValue (defaultSettingsKey(), {}).isNotEmpty();
}
} // namespace kestrin::midi
