// The mapping record, its usability rules and the "Controller" tree's writer and reader.
#include "midi/MidiLearn.h"
#include "midi/MidiLearnIds.h"

#include <algorithm>
#include <cmath>

namespace kestrin::midi
{
namespace
{
bool isUnitBound (float value) noexcept
{
    return std::isfinite (value) && value >= 0.0f && value <= 1.0f;
}
} // namespace

bool MidiLearn::isReservedController (int cc) noexcept
{
    return cc == 6 || cc == 38 || (cc >= 96 && cc <= 101) || cc >= 120;
}

bool MidiLearn::Mapping::isUsable() const noexcept
{
    if (parameter.isEmpty())
        return false;

    if ((uint32_t) cc > 119u || isReservedController (cc))
        return false;

    if ((uint32_t) channel > 16u)
        return false;

    if (! isUnitBound (min) || ! isUnitBound (max))
        return false;

    return ! highResolution || (cc < 32 && ! toggle);
}

bool MidiLearn::Mapping::operator== (const Mapping& other) const noexcept
{
    return parameter == other.parameter && cc == other.cc && channel == other.channel
        && min == other.min && max == other.max
        && highResolution == other.highResolution && toggle == other.toggle;
}

bool MidiLearn::isValidTree (const juce::ValueTree& tree)
{
    return tree.hasType (ids::controller) && (int) tree.getProperty (ids::version, 0) == 1;
}

juce::ValueTree MidiLearn::toValueTree (const std::vector<Mapping>& mappings)
{
    juce::ValueTree tree (ids::controller);
    tree.setProperty (ids::version, 1, nullptr);

    for (const auto& m : mappings)
    {
        juce::ValueTree child (ids::mapping);
        child.setProperty (ids::parameter, m.parameter, nullptr);
        child.setProperty (ids::cc, (int) m.cc, nullptr);
        child.setProperty (ids::channel, (int) m.channel, nullptr);
        child.setProperty (ids::min, (double) m.min, nullptr);
        child.setProperty (ids::max, (double) m.max, nullptr);
        child.setProperty (ids::highResolution, m.highResolution, nullptr);
        child.setProperty (ids::toggle, m.toggle, nullptr);
        tree.appendChild (child, nullptr);
    }

    return tree;
}

std::vector<MidiLearn::Mapping> MidiLearn::readMappings (const juce::ValueTree& tree)
{
    std::vector<Mapping> list;

    if (! isValidTree (tree))
        return list;

    for (const auto& child : tree)
    {
        if (list.size() >= maxMappings)
            break;

        if (! child.hasType (ids::mapping))
            continue;

        Mapping m;
        m.parameter = child.getProperty (ids::parameter, juce::String()).toString();
        m.cc = (int) child.getProperty (ids::cc, -1);
        m.channel = (int) child.getProperty (ids::channel, 0);
        m.min = (float) (double) child.getProperty (ids::min, 0.0);
        m.max = (float) (double) child.getProperty (ids::max, 1.0);
        m.highResolution = (bool) child.getProperty (ids::highResolution, false);
        m.toggle = (bool) child.getProperty (ids::toggle, false);

        if (! m.isUsable())
            continue;

        const auto sameParameter = [&m] (const Mapping& other) { return other.parameter == m.parameter; };
        if (std::any_of (list.begin(), list.end(), sameParameter))
            continue;

        list.push_back (std::move (m));
    }

    return list;
}

juce::String MidiLearn::getDeviceIdentifier (const juce::ValueTree& tree)
{
    return isValidTree (tree) ? tree.getProperty (ids::device, juce::String()).toString() : juce::String();
}

bool MidiLearn::isApplicable (const Mapping& mapping) const
{
    if (! mapping.isUsable())
        return false;

    auto* parameter = apvts.getParameter (mapping.parameter);
    if (parameter == nullptr || ! parameter->isAutomatable())
        return false;

    return ! mapping.toggle || parameter->isBoolean();
}

void MidiLearn::setControllerTree (juce::ValueTree tree, bool keepDevice)
{
    auto& live = apvts.state;
    const auto current = live.getChildWithName (ids::controller);

    if (keepDevice && isValidTree (current))
        for (const auto& key : { ids::device, ids::deviceName })
            if (current.hasProperty (key))
                tree.setProperty (key, current.getProperty (key), nullptr);

    // The device's name goes with its identifier, which ALSA renumbers across restarts and replugs;
    // a name left from another device is dropped.
    const auto chosen = tree.getProperty (ids::device, juce::String()).toString();
    const auto listed = std::find_if (devices.begin(), devices.end(), [&chosen] (const juce::MidiDeviceInfo& info)
                                      { return chosen.isNotEmpty() && info.identifier == chosen; });
    if (listed != devices.end())
        tree.setProperty (ids::deviceName, listed->name, nullptr);
    else if (chosen.isEmpty() || chosen != getDeviceIdentifier (current))
        tree.removeProperty (ids::deviceName, nullptr);

    if (current.isValid())
        live.removeChild (current, nullptr);

    live.appendChild (tree, nullptr);
    defaultConsidered = true;

    apvts.processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
}

std::vector<MidiLearn::Mapping> MidiLearn::getMappings() const
{
    const juce::ScopedLock sl (stateLock);

    auto list = readMappings (apvts.state.getChildWithName (ids::controller));
    list.erase (std::remove_if (list.begin(), list.end(), [this] (const Mapping& m) { return ! isApplicable (m); }),
                list.end());
    return list;
}

juce::String MidiLearn::getDeviceFromState() const
{
    const juce::ScopedLock sl (stateLock);
    return getDeviceIdentifier (apvts.state.getChildWithName (ids::controller));
}

juce::String MidiLearn::getDeviceNameFromState() const
{
    const juce::ScopedLock sl (stateLock);
    const auto tree = apvts.state.getChildWithName (ids::controller);
    return isValidTree (tree) ? tree.getProperty (ids::deviceName, juce::String()).toString() : juce::String();
}

bool MidiLearn::tryGetDeviceIdentifier (juce::String& identifier) const
{
    const juce::ScopedTryLock stl (stateLock);
    if (! stl.isLocked())
        return false;

    identifier = getDeviceIdentifier (apvts.state.getChildWithName (ids::controller));
    return true;
}
} // namespace kestrin::midi
