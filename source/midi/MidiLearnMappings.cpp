// The mapping record, its usability rules and the "Controller" tree's writer and reader.
#include "midi/MidiLearn.h"
#include "midi/MidiLearnIds.h"

#include "family/NumberText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_set>

namespace kestrin::midi
{
namespace
{
// A NaN fails the comparisons, so the NaN that toBound returns for an oversized number is refused
// here.
bool isUnitBound (float value) noexcept
{
    return std::isfinite (value) && value >= 0.0f && value <= 1.0f;
}

// A tree read from a chunk or a default holds its numbers as text, and JUCE's conversions reinterpret
// bad text: "4294967303" wraps to 7, "7abc" reads as 7, "0x1" as 0, and "-2147483648" overflows a
// signed negation. Only a whole decimal number is taken; anything else reads as nothing.

bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

/** An optional '-', then decimal digits, within int32. */
std::optional<int32_t> parseDecimalInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    const auto negative = *p == '-';
    if (negative)
        ++p;

    // At least one digit is needed, so "", "-" and "+5" all end here.
    if (! isDigit (*p))
        return {};

    int64_t magnitude = 0;
    for (; isDigit (*p); ++p)
    {
        // The limit is tested after each digit, so magnitude is at most 2^31 before the next
        // multiplication and the 64-bit value can't overflow, however long the text is. The limit
        // is 2^31 and not one less, so that "-2147483648" gets through.
        magnitude = magnitude * 10 + (int64_t) (*p - '0');
        if (magnitude > (int64_t) 1 << 31)
            return {};
    }

    if (! p.isEmpty())
        return {};

    // Negating in 64 bits keeps -2147483648 exact. The same digits without a sign pass the loop
    // but are refused by the next test.
    const auto value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int32_t>::max())
        return {};

    return (int32_t) value;
}

/** An optional '-', digits with an optional fraction, and an optional exponent: what JUCE writes. */
std::optional<double> parseDecimalNumber (const juce::String& text)
{
    // This scan only checks the form; the conversion at the end gets the whole text again. Digits
    // on either side of the point count together, so "5." and ".5" pass while "." and "-" do not.
    auto p = text.getCharPointer();
    if (*p == '-')
        ++p;

    int digits = 0;
    for (; isDigit (*p); ++p)
        ++digits;

    if (*p == '.')
        for (++p; isDigit (*p); ++p)
            ++digits;

    if (digits == 0)
        return {};

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '-' || *p == '+')
            ++p;

        // An exponent mark needs digits after it: "1e" and "1e+" read as nothing.
        if (! isDigit (*p))
            return {};

        while (isDigit (*p))
            ++p;
    }

    if (! p.isEmpty())
        return {};

    return kestrin::family::readNumber (text);
}

// Takes text as well as native values, since a tree built in memory by toValueTree holds real ints
// and doubles until it is saved and read back.
std::optional<int32_t> readInteger (const juce::var& value)
{
    if (value.isString())
        return parseDecimalInteger (value.toString());

    if (value.isInt() || value.isBool())
        return (int32_t) (int) value;

    if (value.isInt64() || value.isDouble())
    {
        const auto d = (double) value;
        // 7.0 reads as 7 and 7.5 as nothing. A NaN fails the floor test and an infinity the range
        // test; the range must be checked before the cast, which is undefined for a double outside
        // int32.
        if (d == std::floor (d) && d >= std::numeric_limits<int32_t>::min() && d <= std::numeric_limits<int32_t>::max())
            return (int32_t) d;
    }

    return {};
}

std::optional<double> readNumber (const juce::var& value)
{
    if (value.isString())
        return parseDecimalNumber (value.toString());

    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return (double) value;

    return {};
}

/** "0" or "1" as JUCE writes a boolean, "false" or "true", or a boolean or integer 0 or 1. */
std::optional<bool> readBoolean (const juce::var& value)
{
    if (value.isString())
    {
        const auto text = value.toString();
        if (text == "0" || text.equalsIgnoreCase ("false"))
            return false;
        if (text == "1" || text.equalsIgnoreCase ("true"))
            return true;
        return {};
    }

    // Values that are not text follow readInteger's rules, so a double 1.0 is true as well, and 2
    // reads as nothing.
    const auto number = readInteger (value);
    if (number.has_value() && (*number == 0 || *number == 1))
        return *number == 1;

    return {};
}

/** Narrowed to float; a value beyond float's range becomes NaN (never a usable bound). */
float toBound (double value) noexcept
{
    // The test comes before the cast because narrowing an out-of-range double is undefined. A NaN
    // fails it too and stays NaN.
    return std::abs (value) <= (double) std::numeric_limits<float>::max() ? (float) value
                                                                         : std::numeric_limits<float>::quiet_NaN();
}

/** The property as read, its fallback when missing, or nothing when present but unreadable. */
template <typename T>
std::optional<T> readProperty (const juce::ValueTree& tree, const juce::Identifier& name,
                               std::optional<T> (*reader) (const juce::var&), T fallback)
{
    // The pointer tells a missing property from one that is present but bad: only the missing one
    // gets the fallback.
    const auto* value = tree.getPropertyPointer (name);
    if (value == nullptr)
        return fallback;

    return reader (*value);
}
} // namespace

// In the MIDI standard 6, 38 and 96 to 101 serve RPN and NRPN data entry, and 120 upwards are
// channel mode messages, so none of them acts as a plain controller.
bool MidiLearn::isReservedController (int cc) noexcept
{
    return cc == 6 || cc == 38 || (cc >= 96 && cc <= 101) || cc >= 120;
}

bool MidiLearn::Mapping::isUsable() const noexcept
{
    if (parameter.isEmpty())
        return false;

    // The unsigned cast turns a negative number into a huge one, so the -1 that readMappings uses
    // for a missing cc fails this single comparison.
    if ((uint32_t) cc > 119u || isReservedController (cc))
        return false;

    if ((uint32_t) channel > 16u)
        return false;

    // The order of the bounds is not checked: min 1 with max 0 is usable.
    if (! isUnitBound (min) || ! isUnitBound (max))
        return false;

    // MIDI pairs controllers 0 to 31 with 32 to 63 for the low seven bits, so only the lower half
    // can be high resolution: cc 1 may be, cc 33 may not.
    return ! highResolution || (cc < 32 && ! toggle);
}

bool MidiLearn::Mapping::operator== (const Mapping& other) const noexcept
{
    return parameter == other.parameter && cc == other.cc && channel == other.channel
        && min == other.min && max == other.max
        && highResolution == other.highResolution && toggle == other.toggle;
}

// A missing version reads as 0 and unreadable text as nothing; neither equals 1, so both make the
// tree invalid. An empty ValueTree fails the type test.
bool MidiLearn::isValidTree (const juce::ValueTree& tree)
{
    return tree.hasType (ids::controller) && readProperty (tree, ids::version, readInteger, 0) == 1;
}

// Writes the mappings alone, without checking them or naming a device; setControllerTree adds the
// device properties.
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

// The result keeps the tree's order, and its entries are usable, have distinct parameter IDs and
// number at most maxMappings.
std::vector<MidiLearn::Mapping> MidiLearn::readMappings (const juce::ValueTree& tree)
{
    std::vector<Mapping> list;

    if (! isValidTree (tree))
        return list;

    // A set of the IDs taken keeps a tree full of repeats linear to read.
    std::unordered_set<juce::String> taken;

    for (const auto& child : tree)
    {
        // Only accepted mappings count towards the limit; skipped children take no room.
        if (list.size() >= maxMappings)
            break;

        if (! child.hasType (ids::mapping))
            continue;

        auto parameter = child.getProperty (ids::parameter, juce::String()).toString();
        if (taken.count (parameter) != 0)
            continue; // the first usable child for an ID wins

        // The fallback of -1 makes cc the one number that must be present. The others default to
        // channel 0, the range 0 to 1 and both flags off.
        const auto cc = readProperty (child, ids::cc, readInteger, -1);
        const auto channel = readProperty (child, ids::channel, readInteger, 0);
        const auto min = readProperty (child, ids::min, readNumber, 0.0);
        const auto max = readProperty (child, ids::max, readNumber, 1.0);
        const auto highResolution = readProperty (child, ids::highResolution, readBoolean, false);
        const auto toggle = readProperty (child, ids::toggle, readBoolean, false);

        // These are optionals, so this asks whether each was readable, not what it holds: a toggle
        // read as false passes.
        if (! (cc && channel && min && max && highResolution && toggle))
            continue; // unreadable text drops the mapping

        Mapping m;
        m.parameter = std::move (parameter);
        m.cc = *cc;
        m.channel = *channel;
        m.min = toBound (*min);
        m.max = toBound (*max);
        m.highResolution = *highResolution;
        m.toggle = *toggle;

        if (! m.isUsable())
            continue;

        // The ID is taken only once its mapping proved usable, so a broken first child does not
        // block a good later one. It must be inserted before the next line moves m away.
        taken.insert (m.parameter);
        list.push_back (std::move (m));
    }

    return list;
}

juce::String MidiLearn::getDeviceIdentifier (const juce::ValueTree& tree)
{
    return isValidTree (tree) ? tree.getProperty (ids::device, juce::String()).toString() : juce::String();
}

// Adds to isUsable what depends on this processor: the parameter must exist and be automatable,
// and a toggle needs a boolean one.
bool MidiLearn::isApplicable (const Mapping& mapping) const
{
    if (! mapping.isUsable())
        return false;

    auto* parameter = apvts.getParameter (mapping.parameter);
    if (parameter == nullptr || ! parameter->isAutomatable())
        return false;

    return ! mapping.toggle || parameter->isBoolean();
}

// A ValueTree is a handle to a shared node, so the property edits below also show in the caller's
// tree. The null undo manager keeps the whole swap out of the undo history.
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
    // A listed device supplies its current name. An unlisted one keeps the name in the tree only
    // while the identifier is unchanged, so an unplugged input can still be found by name in
    // resolveDevice.
    if (listed != devices.end())
        tree.setProperty (ids::deviceName, listed->name, nullptr);
    else if (chosen.isEmpty() || chosen != getDeviceIdentifier (current))
        tree.removeProperty (ids::deviceName, nullptr);

    // The old trees go before the new one is appended, because readers take the first Controller
    // child.
    removeControllerTrees (live);
    live.appendChild (tree, nullptr);
    defaultConsidered = true;

    apvts.processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
}

void MidiLearn::removeControllerTrees (juce::ValueTree& state)
{
    // Counting down keeps the indexes still to be visited valid after a removal.
    for (int i = state.getNumChildren(); --i >= 0;)
        if (state.getChild (i).hasType (ids::controller))
            state.removeChild (i, nullptr);
}

void MidiLearn::keepOneControllerTree (juce::ValueTree& state)
{
    // The first Controller child is the fallback when none is valid. With versions 2, 1, 1 the
    // second child is kept.
    auto kept = state.getChildWithName (ids::controller);
    for (const auto& child : state)
    {
        if (child.hasType (ids::controller) && isValidTree (child))
        {
            kept = child;
            break;
        }
    }

    // ValueTree compares by node, not content, so an identical copy of the kept tree is removed
    // too.
    for (int i = state.getNumChildren(); --i >= 0;)
        if (const auto child = state.getChild (i); child.hasType (ids::controller) && child != kept)
            state.removeChild (i, nullptr);
}

std::vector<MidiLearn::Mapping> MidiLearn::getMappings() const
{
    const juce::ScopedLock sl (stateLock);

    // Mappings that don't apply are dropped from the returned list only; the stored tree keeps
    // them.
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
    // Never waits: if another thread holds the lock it returns false and leaves identifier
    // untouched. True with an empty identifier means the state names no device.
    const juce::ScopedTryLock stl (stateLock);
    if (! stl.isLocked())
        return false;

    identifier = getDeviceIdentifier (apvts.state.getChildWithName (ids::controller));
    return true;
}
} // namespace kestrin::midi
