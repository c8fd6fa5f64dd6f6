// The response graph's band menu and the band operations it shares with the mouse and keyboard:
// add, remove, toggle and reset.
#include "editor/EqCurve.h"

#include "editor/Palette.h"
#include "processor/ParameterLayout.h"

namespace ravek::ui
{
namespace
{
// The command key is Ctrl on this platform.
const juce::String removeText = juce::String ("Remove band   ") + juce::String::charToString ((juce::juce_wchar) 0x232b);
constexpr const char* undoShortcut = "   Ctrl+Z";
constexpr const char* redoShortcut = "   Shift+Ctrl+Z";

// Types 4 and 5 are the shapes for which the menu offers a slope.
bool isPassFilter (int type) noexcept
{
    return type == 4 || type == 5;
}

// Item ids run upward from baseId in list order, so handleBandMenuResult gets the choice index
// back by subtracting the base. It accepts 50 ids per base, which is the longest list a submenu
// can carry. A current value outside the list leaves every item unticked.
juce::PopupMenu choiceMenu (const juce::StringArray& choices, int baseId, int current)
{
    juce::PopupMenu menu;

    for (int i = 0; i < choices.size(); ++i)
        menu.addItem (baseId + i, choices[i], true, i == current);

    return menu;
}
} // namespace

// An active band gets its editing items, anything else gets only the add item, and both forms end
// with undo and redo. The ids given here are decoded in handleBandMenuResult, so the two must
// change together.
juce::PopupMenu EqCurve::buildBandMenu (int band)
{
    juce::PopupMenu menu;

    if (isBandActive (band))
    {
        const auto s = getBandSnapshot (band);
        // Shapes outside 0 to 2 keep the Dynamic item and its tick but have it greyed out, so a
        // stored setting stays visible.
        const bool dynamicCapable = s.type >= 0 && s.type <= 2;

        menu.addSectionHeader ("Band " + juce::String (getBandDisplayIndex (refs, band) + 1));
        menu.addSubMenu ("Shape", choiceMenu (params::getBandTypeChoices(), shapeBase, s.type));

        if (isPassFilter (s.type))
            menu.addSubMenu ("Slope", choiceMenu (params::getSlopeChoices(), slopeBase, s.slope));

        menu.addSubMenu ("Stereo placement", choiceMenu (params::getChannelModeChoices(), placementBase, s.placement));
        menu.addSeparator();
        menu.addItem (dynamicId, "Dynamic", dynamicCapable, s.dynamic);

        // The count is of input buses: without a second one there is no sidechain to choose, and
        // the submenu is left out.
        if (apvts.processor.getBusCount (true) > 1)
        {
            const bool external = readValue (refs.bands[band].dynSource) > 0.5f;
            juce::PopupMenu source;
            source.addItem (sourceInternalId, "Internal", true, ! external);
            source.addItem (sourceExternalId, "External sidechain", true, external);
            menu.addSubMenu ("Dynamic source", source, dynamicCapable);
        }

        menu.addItem (toggleId, s.on ? "Bypass band" : "Enable band");
        menu.addItem (resetId, "Reset band");
        menu.addItem (removeId, removeText);
    }
    else
    {
        // Greyed out when every band slot is taken; addBandAt checks again, because the slots can
        // fill while the menu is open.
        menu.addItem (addId, "Add band here", BandParams::findFreeBand (refs.bands) >= 0);
    }

    bool canUndo = false, canRedo = false;
    juce::String undoText, redoText;
    {
        // The undo state and its descriptions are read under one lock so that they belong
        // together. They are copied into locals, which lets the menu text be put together after
        // the lock is released.
        const juce::ScopedLock sl (*undoGuard.lock);
        canUndo = undoGuard.manager->canUndo();
        canRedo = undoGuard.manager->canRedo();
        undoText = canUndo ? undoGuard.manager->getUndoDescription() : juce::String();
        redoText = canRedo ? undoGuard.manager->getRedoDescription() : juce::String();
        undoGuard.refreshFlags();
    }

    menu.addSeparator();
    menu.addItem (undoId, "Undo " + undoText + undoShortcut, canUndo);
    menu.addItem (redoId, "Redo " + redoText + redoShortcut, canRedo);
    return menu;
}

// Returns at once; the choice arrives later through the callback. The menu is anchored to a
// one-pixel area at the given point, converted to screen coordinates.
void EqCurve::showBandMenu (int band, juce::Point<float> position)
{
    const auto screenArea = localAreaToGlobal (juce::Rectangle<int> ((int) position.x, (int) position.y, 1, 1));
    auto options = juce::PopupMenu::Options()
                       .withTargetComponent (this)
                       .withTargetScreenArea (screenArea)
                       .withDeletionCheck (*this);

    auto menu = buildBandMenu (band);
    menu.setLookAndFeel (&getLookAndFeel()); // a menu window inherits no look-and-feel
    // The safe pointer turns null if the graph is deleted while the menu is open. The position is
    // captured so that an added band lands where the menu was opened, not where the pointer ends
    // up.
    menu.showMenuAsync (options, [safe = juce::Component::SafePointer<EqCurve> (this), band, position] (int id) {
        if (auto* graph = safe.getComponent())
            graph->handleBandMenuResult (id, band, position);
    });
}

void EqCurve::handleBandMenuResult (int id, int band, juce::Point<float> position)
{
    // JUCE reports 0 when the menu is dismissed without a choice.
    if (id == 0)
        return;

    // These tests lean on the numeric order of the id constants: shape, slope and placement in
    // rising order, and toggleId not above resetId. Moving a constant changes which items are
    // dropped for a vanished band.
    const bool bandItem = (id >= shapeBase && id < placementBase + 50) || (id >= toggleId && id <= resetId)
                       || id == sourceInternalId || id == sourceExternalId;

    // The live state may have been replaced while the menu was open (preset, A/B, undo, MIDI):
    // an item for a band that is no longer there does nothing.
    if (bandItem && ! isBandActive (band))
        return;

    // For example, shapeBase + 2 selects type 2.
    if (id >= shapeBase && id < shapeBase + 50)
    {
        beginTransaction ("Change shape");
        setBandParameter (band, "type", (float) (id - shapeBase));
    }
    else if (id >= slopeBase && id < slopeBase + 50)
    {
        beginTransaction ("Change slope");
        setBandParameter (band, "slope", (float) (id - slopeBase));
    }
    else if (id >= placementBase && id < placementBase + 50)
    {
        beginTransaction ("Change placement");
        setBandParameter (band, "channel", (float) (id - placementBase));
    }
    else if (id == toggleId)
    {
        toggleBand (band);
    }
    else if (id == dynamicId)
    {
        beginTransaction ("Toggle dynamic");
        // Inverts the value as it is now, not the tick shown when the menu was built.
        setBandSwitch (band, "dyn", ! BandParams::isDynamic (refs.bands, band));
    }
    else if (id == removeId)
    {
        removeBand (band);
    }
    else if (id == resetId)
    {
        resetBand (band);
    }
    else if (id == addId)
    {
        addBandAt (position, false);
    }
    else if (id == undoId || id == redoId)
    {
        if (id == undoId)
            undoGuard.undo();
        else
            undoGuard.redo();

        repaint();
    }
    else if (id == sourceInternalId || id == sourceExternalId)
    {
        beginTransaction ("Change dynamic source");
        // The difference is the parameter value, so the external id must directly follow the
        // internal one to give the 1 that buildBandMenu reads as external.
        setBandParameter (band, "dynSource", (float) (id - sourceInternalId));
    }
}

//==============================================================================
void EqCurve::resetBand (int band)
{
    // Frequency, shape and slope are kept, and a bypassed band comes back on. One transaction
    // opens before all the writes.
    beginTransaction ("Reset band");
    setBandParameter (band, "gain", 0.0f);
    setBandParameter (band, "q", 0.707f);
    setBandParameter (band, "channel", 0.0f);
    setBandSwitch (band, "dyn", false);
    setBandParameter (band, "dynSource", 0.0f);
    setBandSwitch (band, "on", true);
}

// Returns the new band's index, or -1 with nothing changed when no slot is free.
int EqCurve::addBandAt (juce::Point<float> position, bool dynamic)
{
    const int band = BandParams::findFreeBand (refs.bands);

    if (band < 0)
        return -1;

    beginTransaction ("Add band");
    // The slot may hold values from an earlier band, so every setting is written, not just
    // frequency and gain.
    setBandParameter (band, "freq", (float) curve::limitFrequency (curve::frequencyForX (position.x, getWidth()), sampleRate));
    setBandParameter (band, "gain", (float) curve::gainForY (position.y, displayRangeDb, 0.0, getHeight()));
    setBandParameter (band, "q", 0.707f);
    setBandParameter (band, "type", 0.0f);
    setBandParameter (band, "slope", 0.0f);
    setBandParameter (band, "channel", 0.0f);
    setBandSwitch (band, "dyn", dynamic);
    setBandParameter (band, "dynSource", 0.0f);
    setBandSwitch (band, "on", true);
    // Written last, so the slot has all its settings before it counts as active.
    setBandSwitch (band, "active", true);

    selectBand (band);
    return band;
}

void EqCurve::removeBand (int band)
{
    // A drag on this band is closed before the removal's transaction opens, so the gesture does
    // not outlive its band.
    if (band == dragBand)
    {
        endDragGesture();
        dragBand = -1;
        dragStarted = false;
    }

    beginTransaction ("Remove band");
    setBandSwitch (band, "active", false);

    // Listeners hear of the removal while selectedBand may still name the removed band.
    if (onBandRemoved != nullptr)
        onBandRemoved (band);

    if (band == selectedBand)
    {
        int next = -1;

        // Searches outward for the nearest active band, lower index first: after removing 4 it
        // tries 3, 5, 2, 6 and so on. Probes can run past either end, so isBandActive has to
        // answer false there. With no band left, next stays -1.
        for (int d = 1; d < numBands && next < 0; ++d)
        {
            if (isBandActive (band - d))
                next = band - d;
            else if (isBandActive (band + d))
                next = band + d;
        }

        selectedBand = next;

        if (onBandSelected != nullptr)
            onBandSelected (next);
    }

    repaint();
}

void EqCurve::toggleBand (int band)
{
    if (! isBandActive (band))
        return;

    beginTransaction ("Toggle band");
    setBandSwitch (band, "on", ! BandParams::isOn (refs.bands, band));
}
} // namespace ravek::ui
