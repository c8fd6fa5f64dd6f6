/*
 * Turns the processor's setting into a host chunk and back, and moves settings between the live
 * tree and the A/B slots. A chunk is a root tree holding the live "PARAMETERS" tree and one holder
 * per slot; a bare "PARAMETERS" chunk is also read, as the older form. Loaded and recalled trees
 * pass through the same migration and repair before they replace the live tree, and MIDI learn is
 * told after each such replacement. The processor lock is held throughout these operations, and
 * each load or recall leaves the undo history empty.
 */
#include "processor/RavekAudioProcessor.h"

#include "compat/JuceCompat.h"
#include "processor/BoundedXml.h"
#include "processor/ParameterMigration.h"
#include "processor/StateProperties.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

namespace
{
// Both slots are "PARAMETERS" trees like the live one, so a holder of its own type tells them
// apart. The slot is copied because a ValueTree node can have only one parent. An invalid slot is
// left out, and loading then fills it from the live setting.
void appendSlot (juce::ValueTree& root, const juce::Identifier& slotType, const juce::ValueTree& slot)
{
    if (! slot.isValid())
        return;

    juce::ValueTree holder (slotType);
    holder.appendChild (slot.createCopy(), nullptr);
    root.appendChild (holder, nullptr);
}
} // namespace

//==============================================================================
void RavekAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock sl (stateLock);

    juce::ValueTree root (ravek::ids::stateRoot);
    root.setProperty (ravek::state::sarexVersion, ravek::state::currentVersion, nullptr);
    root.setProperty (ravek::ids::slotIsA, slotIsA.load(), nullptr);

    // Absent "dynTiming" means the older dynamic-gain timing.
    if (! legacyDynTiming.load())
        root.setProperty (ravek::ids::dynTiming, 1, nullptr);

    // copyState first writes pending parameter values into the tree, so the chunk includes the
    // latest edits.
    root.appendChild (apvts.copyState(), nullptr);
    appendSlot (root, ravek::ids::slotA, slotA);
    appendSlot (root, ravek::ids::slotB, slotB);

    if (auto xml = root.createXml())
        copyXmlToBinary (*xml, destData);
}

void RavekAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The binary form starts with an 8-byte header, so a chunk of 8 bytes or fewer has no XML in
    // it.
    if (data == nullptr || sizeInBytes <= 8)
        return;

    const juce::ScopedLock sl (stateLock);

    const auto xml = ravek::xml::parseBinaryChunk (data, sizeInBytes);
    if (xml == nullptr)
        return;

    // Tags match without regard to case, as hosts and older versions wrote them.
    const auto& tag = xml->getTagName();

    if (tag.equalsIgnoreCase (ravek::ids::parameters.toString()))
        loadOlderState (*xml);
    else if (tag.equalsIgnoreCase (ravek::ids::stateRoot.toString()))
        loadCurrentState (*xml);
}

void RavekAudioProcessor::loadOlderState (const juce::XmlElement& xml)
{
    auto tree = prepareLoadedTree (juce::ValueTree::fromXml (xml));
    if (! tree.isValid())
        return;

    // Reads and clears the flag in one step, so gaps are filled with current values for one load
    // only. A tree refused above leaves the flag set for the next load.
    if (std::exchange (userDefaultApplied, false))
        tree = completeMissingParams (tree);

    apvts.replaceState (tree);
    midiLearn.stateReplaced();

    slotA = apvts.copyState();
    // Assigning a ValueTree shares the node; without the copy, a change to one slot would show in
    // the other.
    slotB = slotA.createCopy();
    slotIsA.exchange (true);
    // This form has no "dynTiming" property, and its absence means the older timing.
    legacyDynTiming.store (true);

    commitStateAndClearUndo();
}

void RavekAudioProcessor::loadCurrentState (const juce::XmlElement& xml)
{
    const auto root = juce::ValueTree::fromXml (xml);
    const auto live = root.getChildWithName (ravek::ids::parameters);
    const auto a = getSlotTree (root, ravek::ids::slotA);
    const auto b = getSlotTree (root, ravek::ids::slotB);

    // A chunk that holds no setting at all is no chunk of ours: taking it would put the live setting
    // into both snapshots (losing the other) and change the timing and the live-slot flag.
    if (! live.isValid() && ! a.isValid() && ! b.isValid())
        return;

    // A missing property reads as 0 and selects the older timing; the 1 written on saving selects
    // the current one.
    legacyDynTiming.store ((int) root.getProperty (ravek::ids::dynTiming, 0) < 1);

    // Taken once, before the branches, because both of them need it and the flag must be cleared
    // whichever one runs.
    const auto defaultApplied = std::exchange (userDefaultApplied, false);

    if (live.isValid())
    {
        auto tree = prepareLoadedTree (live);
        if (defaultApplied)
            tree = completeMissingParams (tree);

        apvts.replaceState (tree);
        midiLearn.stateReplaced();
    }
    else if (defaultApplied)
    {
        // The default applied at creation stays, as a tree listing every parameter at its current value.
        juce::ValueTree tree (ravek::ids::parameters);
        tree.setProperty (ravek::state::sarexVersion, ravek::state::currentVersion, nullptr);

        apvts.replaceState (completeMissingParams (tree));
        midiLearn.stateReplaced();
    }

    // Runs after the live tree is replaced, so a slot absent from the chunk takes the newly loaded
    // setting, not the previous one.
    slotA = a.isValid() ? a : apvts.copyState();
    slotB = b.isValid() ? b : apvts.copyState();

    // Without the property, the current live-slot flag stays as it is.
    if (root.hasProperty (ravek::ids::slotIsA))
        slotIsA.exchange ((bool) root.getProperty (ravek::ids::slotIsA));

    commitStateAndClearUndo();
}

juce::ValueTree RavekAudioProcessor::getSlotTree (const juce::ValueTree& root, const juce::Identifier& slotType)
{
    const auto holder = root.getChildWithName (slotType);
    if (! holder.isValid())
        return {};

    return prepareLoadedTree (holder.getChildWithName (ravek::ids::parameters));
}

// Migrates first, so that the repairs work on the current form of the tree. An invalid result is
// handed back untouched, which lets callers refuse it before they change anything.
juce::ValueTree RavekAudioProcessor::prepareLoadedTree (const juce::ValueTree& tree)
{
    auto migrated = ravek::params::migrateParameterState (tree);

    if (migrated.isValid())
    {
        ravek::params::replaceNonFiniteValues (migrated, apvts);
        kestrin::midi::MidiLearn::keepOneControllerTree (migrated);
    }

    return migrated;
}

void RavekAudioProcessor::commitStateAndClearUndo()
{
    // The lock is re-entrant, so callers that already hold it may call this.
    const juce::ScopedLock sl (stateLock);

    // Called for its flush alone; the returned copy is not needed.
    apvts.copyState();
    // Replacing the state with itself keeps the values, but makes the parameter tree clear its
    // undo history.
    apvts.replaceState (apvts.state);
    settleSwitchesToLoadedState();
    undoGuard.flags = 0;
}

void RavekAudioProcessor::settleSwitchesToLoadedState()
{
    // An on/off parameter keeps any raw value a host set (0.47, say), and the parameter tree skips a
    // loaded value that matches its snapped one: without this the host would read 0.47 back.
    for (auto* parameter : getParameters())
    {
        auto* toggle = dynamic_cast<juce::AudioParameterBool*> (parameter);
        if (toggle == nullptr)
            continue;

        // With the host's 0.47, the loaded value is below 0.5 and becomes 0; 0.47 differs from 0,
        // so the host is told 0.
        const auto loaded = apvts.getRawParameterValue (toggle->paramID)->load() >= 0.5f ? 1.0f : 0.0f;

        // AudioParameterBool makes getValue private, so it is reached through the base class.
        if (static_cast<juce::AudioProcessorParameter*> (toggle)->getValue() != loaded)
            toggle->setValueNotifyingHost (loaded);
    }
}

//==============================================================================
void RavekAudioProcessor::storeSlot (int slot)
{
    const juce::ScopedLock sl (stateLock);

    // Pending parameter values are flushed by copyState, so an edit made just before storing is in
    // the slot.
    const auto copy = apvts.copyState();
    (slot == 0 ? slotA : slotB) = copy.createCopy();
}

// Slot 0 is A and any other number is B. The setting being left is not stored here: a caller that
// wants to keep it must call storeSlot first.
bool RavekAudioProcessor::recallSlot (int slot)
{
    const juce::ScopedLock sl (stateLock);

    auto tree = prepareLoadedTree (slot == 0 ? slotA : slotB);
    if (! tree.isValid())
        return false;

    replaceKeepingInstanceState (tree);
    slotIsA.exchange (slot == 0);
    return true;
}

void RavekAudioProcessor::replaceKeepingInstanceState (juce::ValueTree tree)
{
    // The shared step of a recall and a preset load; call with the processor lock held.
    carryAnalyzerFreeze (apvts.state, tree);
    // Both carry steps read the old live tree, so they must come before replaceState.
    carryControllerMappings (apvts.state, tree);

    apvts.replaceState (tree);
    settleSwitchesToLoadedState();
    undoGuard.refreshFlags(); // the history went with the old state
    midiLearn.stateReplaced();
}

void RavekAudioProcessor::carryAnalyzerFreeze (const juce::ValueTree& live, juce::ValueTree& target)
{
    if (! target.isValid())
        return;

    if (live.hasProperty (ravek::state::analyzerFreeze))
        target.setProperty (ravek::state::analyzerFreeze, live.getProperty (ravek::state::analyzerFreeze), nullptr);
    else
        target.removeProperty (ravek::state::analyzerFreeze, nullptr);
}

void RavekAudioProcessor::carryControllerMappings (const juce::ValueTree& live, juce::ValueTree& target)
{
    // MIDI mappings and the chosen device belong to the instance, not to the setting being loaded.
    kestrin::midi::MidiLearn::removeControllerTrees (target);

    // The target's own mappings are already gone, so a live tree without mappings leaves it with
    // none. The copy is needed because the original still has the live tree as its parent.
    const auto liveMappings = live.getChildWithName (ravek::state::controller);
    if (liveMappings.isValid())
        target.appendChild (liveMappings.createCopy(), nullptr);
}

//==============================================================================
juce::var RavekAudioProcessor::getStateProperty (const juce::Identifier& name, const juce::var& defaultValue) const
{
    const juce::ScopedLock sl (stateLock);
    return apvts.state.getProperty (name, defaultValue);
}

void RavekAudioProcessor::setStateProperty (const juce::Identifier& name, const juce::var& value)
{
    const juce::ScopedLock sl (stateLock);
    apvts.state.setProperty (name, value, nullptr);
}

//==============================================================================
juce::ValueTree RavekAudioProcessor::completeMissingParams (juce::ValueTree tree)
{
    if (! tree.isValid() || tree.getType() != ravek::ids::parameters)
        return tree;

    std::set<juce::String> present;
    for (const auto& child : tree)
        present.insert (child.getProperty (ravek::state::id).toString());

    std::vector<juce::RangedAudioParameter*> missing;
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (present.count (ranged->paramID) == 0)
                missing.push_back (ranged);

    if (missing.empty())
        return tree;

    // Sorting by the bytes of the ID makes the order of added children independent of the order in
    // which parameters were declared.
    std::sort (missing.begin(), missing.end(), [] (auto* a, auto* b)
               { return std::strcmp (a->paramID.toRawUTF8(), b->paramID.toRawUTF8()) < 0; });

    // The caller's tree is left unchanged when something is missing; when nothing is, the same
    // shared tree is returned.
    auto completed = tree.createCopy();

    for (auto* parameter : missing)
    {
        juce::ValueTree param (ravek::state::param);
        param.setProperty (ravek::state::id, parameter->paramID, nullptr);
        param.setProperty (ravek::state::value, (double) getSnappedParameterValue (*parameter), nullptr);
        completed.appendChild (param, nullptr);
    }

    return completed;
}

float RavekAudioProcessor::getSnappedParameterValue (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    const auto snappedFrom0to1 = [&range] (float normalised)
    { return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised))); };

    const auto normalised = parameter.getValue();
    const auto plain = range.convertFrom0to1 (normalised);
    auto value = snappedFrom0to1 (normalised);

    // On a 0 to 10 linear range with step 1, a normalised 0.5 gives 5 both ways and is returned as
    // it is. A normalised 0.47 gives 4.7, which snaps to 5; the passes below go through 0.5 and
    // stay at 5.
    if (compat::approximatelyEqual (value, plain))
        return plain;

    // Two passes settle a value that a further trip through 0..1 would not move.
    for (int pass = 0; pass < 2; ++pass)
        value = snappedFrom0to1 (range.convertTo0to1 (range.snapToLegalValue (value)));

    return value;
}
