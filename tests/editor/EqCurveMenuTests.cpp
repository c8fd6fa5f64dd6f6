// The graph's band menu, band operations and keys, called directly (no display needed).
#include "editor/CurveFixture.h"

using namespace ravek::ui;

// Adds nothing to the shared fixture; GoogleTest uses the name as the suite name, which keeps
// these tests apart from others built on CurveFixture.
struct EqCurveBands : sarex::test::CurveFixture
{
};

namespace
{
// A plain copy of one menu item, so that tests can compare texts and flags after the menu itself
// is gone.
struct MenuEntry
{
    juce::String text;
    int id;
    bool enabled, ticked;
    // A ticked entry has "*" added to its text, so one list comparison checks names, order and
    // tick together.
    juce::StringArray submenu; // texts of a submenu's items
};

std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        MenuEntry e { item.text, item.itemID, item.isEnabled, item.isTicked, {} };
        if (item.subMenu != nullptr)
            for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu); sub.next();)
                e.submenu.add (sub.getItem().text + (sub.getItem().isTicked ? "*" : ""));
        // Separators are dropped, so sizes and indices count only real entries. The band's title
        // is not a separator and stays as the first entry.
        if (! item.isSeparator)
            entries.push_back (e);
    }
    return entries;
}

// Matches the whole text and returns null when there is no such item. The pointer leads into the
// vector, so it is valid only while that vector lives unchanged.
const MenuEntry* find (const std::vector<MenuEntry>& entries, const juce::String& text)
{
    for (const auto& e : entries)
        if (e.text == text)
            return &e;
    return nullptr;
}

// The text character is left at 0, so the key code and modifiers alone identify the key.
juce::KeyPress key (int code, int mods = 0)
{
    return juce::KeyPress (code, juce::ModifierKeys (mods), 0);
}
} // namespace

TEST_F (EqCurveBands, BandMenuItemsFollowTheShape)
{
    // Four active bands with gaps between their indices. The menu title counts active bands and
    // not slots: band 7 is the third active one and is called "Band 3", band 9 is "Band 4".
    addBand (0, 100.0f);
    addBand (2, 300.0f);
    addBand (7, 1000.0f, 0.0f, 3); // Notch
    addBand (9, 5000.0f, 0.0f, 4); // High Pass
    set (9, "slope", 2.0f);

    const auto notch = entriesOf (curve.buildBandMenu (7));
    EXPECT_EQ (notch.front().text, "Band 3");
    // A notch has no slope, so that item is left out altogether, while "Dynamic" stays in the menu
    // but is disabled.
    EXPECT_EQ (find (notch, "Slope"), nullptr);
    ASSERT_NE (find (notch, "Shape"), nullptr);
    EXPECT_EQ (find (notch, "Shape")->submenu,
               juce::StringArray ({ "Bell", "Low Shelf", "High Shelf", "Notch*", "High Pass", "Low Pass" }));
    EXPECT_FALSE (find (notch, "Dynamic")->enabled);
    ASSERT_NE (find (notch, "Dynamic source"), nullptr); // the processor has a side-chain bus
    EXPECT_FALSE (find (notch, "Dynamic source")->enabled);
    EXPECT_EQ (find (notch, "Dynamic source")->submenu, juce::StringArray ({ "Internal*", "External sidechain" }));
    EXPECT_NE (find (notch, "Bypass band"), nullptr);
    EXPECT_NE (find (notch, "Reset band"), nullptr);
    EXPECT_NE (find (notch, juce::String ("Remove band   ") + juce::String::charToString (0x232b)), nullptr);

    const auto pass = entriesOf (curve.buildBandMenu (9));
    EXPECT_EQ (pass.front().text, "Band 4");
    ASSERT_NE (find (pass, "Slope"), nullptr);
    EXPECT_EQ (find (pass, "Slope")->submenu,
               juce::StringArray ({ "12 dB/oct", "24 dB/oct", "48 dB/oct*", "72 dB/oct", "96 dB/oct" }));
    EXPECT_FALSE (find (pass, "Dynamic")->enabled);

    // With the band off, the toggle item reads "Enable band" where the notch above, which is on,
    // has "Bypass band". Channel 3 is the fourth placement, "Mid".
    set (0, "on", 0.0f);
    set (0, "dyn", 1.0f);
    set (0, "channel", 3.0f);
    const auto bell = entriesOf (curve.buildBandMenu (0));
    EXPECT_TRUE (find (bell, "Dynamic")->enabled);
    EXPECT_TRUE (find (bell, "Dynamic")->ticked);
    EXPECT_NE (find (bell, "Enable band"), nullptr);
    EXPECT_EQ (find (bell, "Stereo placement")->submenu, juce::StringArray ({ "Stereo", "Left", "Right", "Mid*", "Side" }));

    // Empty space or an inactive band: only "Add band here", then undo and redo.
    const auto empty = entriesOf (curve.buildBandMenu (5));
    // Entry 0 adds, 1 undoes and 2 redoes; the next test relies on these positions. With nothing
    // to undo, the item carries no step name.
    ASSERT_EQ (empty.size(), 3u);
    EXPECT_EQ (empty[0].text, "Add band here");
    EXPECT_TRUE (empty[0].enabled);
    EXPECT_EQ (empty[1].text, "Undo    Ctrl+Z");
    EXPECT_FALSE (empty[1].enabled);
    EXPECT_EQ (empty[2].text, "Redo    Shift+Ctrl+Z");

    for (int band = 0; band < ravek::numBands; ++band)
        set (band, "active", 1.0f);
    // -1 stands for empty space. With every slot in use there is none left to add, so the item is
    // disabled.
    EXPECT_FALSE (entriesOf (curve.buildBandMenu (-1))[0].enabled);
}

TEST_F (EqCurveBands, UndoItemsNameThePendingSteps)
{
    addBand (1, 1000.0f, 3.0f);
    forgetHistory();
    curve.handleBandMenuResult (EqCurve::resetId, 1, {});
    // Parameter changes reach the undo history only when the state tree is flushed, which
    // copyState does. Without it the menu would have no step to name yet.
    processor->apvts.copyState();

    auto entries = entriesOf (curve.buildBandMenu (-1));
    EXPECT_EQ (entries[1].text, "Undo Reset band   Ctrl+Z");
    EXPECT_TRUE (entries[1].enabled);

    curve.handleBandMenuResult (EqCurve::undoId, 1, {});
    entries = entriesOf (curve.buildBandMenu (-1));
    EXPECT_EQ (entries[2].text, "Redo Reset band   Shift+Ctrl+Z");
    // Compared for equality, so undo must also be unavailable: the reset was the only step after
    // the history was cleared.
    EXPECT_EQ (processor->undoGuard.flags, kestrin::UndoGuard::canRedoFlag);
}

TEST_F (EqCurveBands, ResetKeepsFrequencyShapeAndDynamicsSettingsInOneStep)
{
    // Each value set here differs from what a reset writes, so a parameter that the reset missed
    // would show. Frequency, shape and threshold must survive.
    addBand (6, 120.0f, 4.0f, 1, 1.5f);
    set (6, "channel", 3.0f);
    set (6, "dyn", 1.0f);
    set (6, "dynSource", 1.0f);
    set (6, "on", 0.0f);
    set (6, "dynThresh", -30.0f);
    forgetHistory();

    curve.handleBandMenuResult (EqCurve::resetId, 6, {});

    struct Case { const char* key; float value; };
    for (const auto& c : { Case { "freq", 120.0f }, Case { "type", 1.0f }, Case { "gain", 0.0f }, Case { "q", 0.707f },
                           Case { "channel", 0.0f }, Case { "dyn", 0.0f }, Case { "dynSource", 0.0f }, Case { "on", 1.0f },
                           Case { "dynThresh", -30.0f } })
        EXPECT_NEAR (get (6, c.key), c.value, 1e-3) << c.key;

    EXPECT_EQ (undoSteps(), juce::StringArray ({ "Reset band" }));
    // One undo has to bring all the values back, which proves that the reset was recorded as a
    // single step.
    processor->undoGuard.undo();
    EXPECT_NEAR (get (6, "gain"), 4.0f, 1e-3);
    EXPECT_NEAR (get (6, "q"), 1.5f, 1e-3);
    EXPECT_EQ (get (6, "on"), 0.0f);
}

TEST_F (EqCurveBands, MenuItemsWriteTheirParametersUnderTheirNames)
{
    addBand (4, 1000.0f);
    forgetHistory();

    struct Case { int id; const char* key; float value; const char* step; };
    // For the grouped items the ID is a base plus the index that is written: shapeBase + 5 stores
    // type 5, "Low Pass". The rows run in order on the same band, so each starts from what the
    // earlier ones left.
    const Case cases[] = {
        { EqCurve::shapeBase + 5, "type", 5.0f, "Change shape" },
        { EqCurve::slopeBase + 3, "slope", 3.0f, "Change slope" },
        { EqCurve::placementBase + 2, "channel", 2.0f, "Change placement" },
        { EqCurve::toggleId, "on", 0.0f, "Toggle band" },
        { EqCurve::sourceExternalId, "dynSource", 1.0f, "Change dynamic source" },
    };

    juce::StringArray expectedSteps;
    for (const auto& c : cases)
    {
        curve.handleBandMenuResult (c.id, 4, {});
        // Flushed after each item, so that every change is recorded under its own name before the
        // next one begins.
        processor->apvts.copyState();
        EXPECT_EQ (get (4, c.key), c.value) << c.step;
        expectedSteps.add (c.step);
    }
    EXPECT_EQ (undoSteps(), expectedSteps) << "each item is its own step, named after what it changed";

    // The first row left the band as a low pass. Back on Bell, the menu offers "Dynamic" as an
    // enabled item.
    set (4, "type", 0.0f);
    forgetHistory();
    curve.handleBandMenuResult (EqCurve::dynamicId, 4, {});
    EXPECT_EQ (get (4, "dyn"), 1.0f);
    EXPECT_EQ (undoSteps(), juce::StringArray ({ "Toggle dynamic" }));

    // JUCE reports 0 for a menu closed without a choice, and 999 belongs to no item. Neither may
    // add a step to the one already there.
    curve.handleBandMenuResult (0, 4, {}); // dismissed
    curve.handleBandMenuResult (999, 4, {});
    EXPECT_EQ (undoSteps().size(), 1);
}

TEST_F (EqCurveBands, MenuResultForABandThatIsGoneDoesNothing)
{
    addBand (3, 1000.0f, 5.0f);
    forgetHistory();

    // The state was replaced while the menu was open: band 3 is no longer there.
    set (3, "active", 0.0f);
    // Clears the step made by the deactivation, so the empty history at the end speaks for the
    // menu results alone.
    forgetHistory();

    // A menu answers later than it was built, so the handler has to check again that the band is
    // active. Gain 5 and type 0 would change if the reset or the shape item went through.
    for (int id : std::initializer_list<int> { EqCurve::resetId, EqCurve::removeId, EqCurve::toggleId, EqCurve::shapeBase + 2, EqCurve::dynamicId })
        curve.handleBandMenuResult (id, 3, {});

    EXPECT_EQ (get (3, "gain"), 5.0f);
    EXPECT_EQ (get (3, "type"), 0.0f);
    EXPECT_TRUE (removals.isEmpty());
    EXPECT_TRUE (undoSteps().isEmpty());
}

TEST_F (EqCurveBands, MenuCallbackAfterTheGraphIsDeletedDoesNothing)
{
    addBand (2, 1000.0f, 5.0f);
    auto other = std::make_unique<EqCurve> (processor->apvts, refs, processor->undoGuard, 48000.0);
    other->setBounds (0, 0, 960, 400);
    // A SafePointer turns null when its component is deleted, which is how a late menu callback
    // can tell that its graph is gone. A raw pointer would dangle.
    juce::Component::SafePointer<EqCurve> safe (other.get());
    auto callback = [safe] (int id) {
        if (auto* graph = safe.getComponent())
            graph->handleBandMenuResult (id, 2, {});
    };

    other.reset();
    callback (EqCurve::resetId);
    EXPECT_EQ (get (2, "gain"), 5.0f);
}

// The graph is 400 high with 0 dB at y 200, so gain is range x (1 - y / 200): y 100 at 12 dB gives
// 6, y 400 at 30 dB gives -30. Slot 0 is taken, so the new bands get 1, 2, 3 and 4.
TEST_F (EqCurveBands, AddBandTakesTheFirstFreeSlotAtThePositionsGain)
{
    addBand (0, 100.0f);
    forgetHistory();

    struct Case { float y, range, gain; };
    int expectedBand = 1;
    for (const auto& c : { Case { 200, 18, 0 }, Case { 0, 18, 18 }, Case { 100, 12, 6 }, Case { 400, 30, -30 } })
    {
        curve.setDisplayRange (c.range);
        const int band = curve.addBandAt ({ (float) curve::xForFrequency (2000.0, 960), c.y }, false);
        processor->apvts.copyState(); // the tree records a step when it flushes, as its timer would
        EXPECT_EQ (band, expectedBand++);
        EXPECT_NEAR (get (band, "gain"), c.gain, 1e-3) << c.y;
        EXPECT_NEAR (get (band, "freq"), 2000.0f, 1.0f);
        EXPECT_EQ (get (band, "active"), 1.0f);
        EXPECT_EQ (get (band, "dyn"), 0.0f);
        EXPECT_EQ (curve.getSelectedBand(), band);
        // The listener has to hear of the new selection, not just the graph's own field.
        EXPECT_EQ (selections.getLast(), band);
    }
    EXPECT_EQ (undoSteps(), juce::StringArray ({ "Add band", "Add band", "Add band", "Add band" }));

    // The second argument decides whether the new band starts as a dynamic one.
    EXPECT_EQ (get (curve.addBandAt ({ 100, 200 }, true), "dyn"), 1.0f);

    for (int band = 0; band < ravek::numBands; ++band)
        set (band, "active", 1.0f);
    forgetHistory();
    // With all slots active the call returns -1 and must not leave an empty "Add band" step
    // behind.
    EXPECT_EQ (curve.addBandAt ({ 100, 200 }, false), -1);
    EXPECT_TRUE (undoSteps().isEmpty());
}

TEST_F (EqCurveBands, RemovingTheSelectedBandSelectsTheNearestBelowFirst)
{
    struct Case { std::vector<int> others; int selected; };
    // Band 5 is removed each time. With 4 and 6 equally near the lower one is chosen, with nothing
    // below it is the nearest above, and with no other band the selection becomes -1.
    for (const auto& c : { Case { { 3, 8 }, 3 }, Case { { 4, 6 }, 4 }, Case { { 6, 9 }, 6 }, Case { {}, -1 } })
    {
        // Clears what the previous row left active, which could otherwise be picked as the
        // neighbour.
        for (int band = 0; band < ravek::numBands; ++band)
            set (band, "active", 0.0f);
        for (int band : c.others)
            addBand (band, 1000.0f);
        addBand (5, 500.0f);
        curve.selectBand (5);
        removals.clear();

        curve.removeBand (5);
        EXPECT_EQ (get (5, "active"), 0.0f);
        EXPECT_EQ (removals, juce::Array<int> ({ 5 }));
        EXPECT_EQ (curve.getSelectedBand(), c.selected);
        EXPECT_EQ (selections.getLast(), c.selected);
    }

    addBand (7, 1000.0f);
    addBand (8, 2000.0f);
    curve.selectBand (7);
    curve.removeBand (8); // not the selected one
    EXPECT_EQ (curve.getSelectedBand(), 7);
}

//==============================================================================
TEST_F (EqCurveBands, ArrowKeysNudgeInOneUndoStepEach)
{
    addBand (2, 1000.0f, 0.0f);
    curve.selectBand (2);

    struct Case { int key; int mods; const char* param; float expected; };
    // Frequency moves by a ratio, from 1000 Hz by about 0.6 % plain, 6 % with Ctrl and 0.05 % with
    // Shift. Gain moves by fixed amounts of 0.5, 3 and 0.1 dB.
    const Case cases[] = {
        { juce::KeyPress::rightKey, 0, "freq", 1005.9f },
        { juce::KeyPress::rightKey, juce::ModifierKeys::ctrlModifier, "freq", 1059.5f },
        { juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, "freq", 1000.5f },
        { juce::KeyPress::upKey, 0, "gain", 0.5f },
        { juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier, "gain", 3.0f },
        { juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, "gain", 0.1f },
        { juce::KeyPress::downKey, 0, "gain", -0.5f },
    };

    for (const auto& c : cases)
    {
        // Every row starts again from 1000 Hz and 0 dB, and the history is cleared afterwards so
        // that only the nudge is listed.
        set (2, "freq", 1000.0f);
        set (2, "gain", 0.0f);
        forgetHistory();
        EXPECT_TRUE (curve.keyPressed (key (c.key, c.mods)));
        EXPECT_NEAR (get (2, c.param), c.expected, 0.05f) << c.param << " mods " << c.mods;
        EXPECT_EQ (undoSteps(), juce::StringArray ({ "Nudge band" }));
    }

    // A plain step down from 10.02 Hz would go below 10 Hz, so the result is held at that lower
    // limit.
    set (2, "freq", 10.02f);
    curve.keyPressed (key (juce::KeyPress::leftKey));
    EXPECT_NEAR (get (2, "freq"), 10.0f, 1e-3);
}

TEST_F (EqCurveBands, TabCyclesActiveBandsAndPassesOnWhenThereAreNone)
{
    // Returning false leaves the key unhandled, so Tab can still move the keyboard focus when
    // there is no band to visit.
    EXPECT_FALSE (curve.keyPressed (key (juce::KeyPress::tabKey)));

    for (int band : { 2, 5, 9 })
        addBand (band, 100.0f * (float) (band + 1));

    struct Case { int from; int mods; int to; };
    // Tab wraps at both ends: from 9 on to 2, and with Shift from 2 back to 9. Band 4 is not
    // active, and Tab goes from it to 5. With nothing selected, it also lands on 5 and not on the
    // first band, 2.
    for (const auto& c : { Case { 9, 0, 2 }, Case { 9, juce::ModifierKeys::shiftModifier, 5 }, Case { 4, 0, 5 },
                           Case { -1, 0, 5 }, Case { 2, juce::ModifierKeys::shiftModifier, 9 } })
    {
        curve.setSelectedBand (c.from);
        EXPECT_TRUE (curve.keyPressed (key (juce::KeyPress::tabKey, c.mods)));
        EXPECT_EQ (curve.getSelectedBand(), c.to) << "from " << c.from;
        EXPECT_EQ (selections.getLast(), c.to);
    }
}

TEST_F (EqCurveBands, EscapeBackspaceAndUndoKeys)
{
    // With nothing selected, Escape and Backspace have nothing to act on and are passed on, as is
    // a letter without a function.
    EXPECT_FALSE (curve.keyPressed (key (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (curve.keyPressed (key (juce::KeyPress::backspaceKey)));
    EXPECT_FALSE (curve.keyPressed (key ('q')));

    addBand (1, 1000.0f);
    curve.selectBand (1);
    EXPECT_TRUE (curve.keyPressed (key (juce::KeyPress::escapeKey)));
    EXPECT_EQ (curve.getSelectedBand(), -1);

    curve.selectBand (1);
    // Leaves the removal as the only step, so the first Ctrl+Z must bring the band back.
    forgetHistory();
    EXPECT_TRUE (curve.keyPressed (key (juce::KeyPress::deleteKey)));
    EXPECT_EQ (get (1, "active"), 0.0f);
    processor->apvts.copyState();

    const int ctrl = juce::ModifierKeys::ctrlModifier, shift = juce::ModifierKeys::shiftModifier;
    // Both redo shortcuts, Shift+Ctrl+Z and Ctrl+Y, are tried, and undo with either case of the
    // letter. The band's active flag flips with each key.
    EXPECT_TRUE (curve.keyPressed (key ('Z', ctrl)));
    EXPECT_EQ (get (1, "active"), 1.0f);
    EXPECT_TRUE (curve.keyPressed (key ('Z', ctrl | shift)));
    EXPECT_EQ (get (1, "active"), 0.0f);
    EXPECT_TRUE (curve.keyPressed (key ('z', ctrl)));
    EXPECT_EQ (get (1, "active"), 1.0f);
    EXPECT_TRUE (curve.keyPressed (key ('Y', ctrl)));
    EXPECT_EQ (get (1, "active"), 0.0f);
}

TEST_F (EqCurveBands, HitTestPrefersTheNearestNodeAndReachesFurtherForTheSelected)
{
    // Two bands 10 pixels apart on the 0 dB line at scale 1.
    const double x0 = 400.0;
    // The frequencies are computed back from pixel positions for a width of 960, so the nodes lie
    // at x 400 and 410.
    addBand (3, (float) curve::frequencyForX (x0, 960));
    addBand (6, (float) curve::frequencyForX (x0 + 10.0, 960));
    const float y = 200.0f;

    struct Case { float x, y; int selected, hit; };
    // An unselected node is hit up to about 16 pixels away: 15.9 counts, 16.1 does not. The
    // selected one still answers at 19. At x 404.5 band 3 is 4.5 away and the selected band 6 is
    // 5.5 away, so the nearer one wins despite the selection.
    const Case cases[] = {
        { 403, y, -1, 3 }, { 407, y, -1, 6 }, { 405, y, -1, 3 }, // equal distance: the lower index
        { 404.5f, y, 6, 3 },                                     // the selected node yields to a nearer one
        { 400, y - 15.9f, -1, 3 }, { 400, y - 16.1f, -1, -1 },
        { 400, y + 19.0f, 3, 3 }, { 400, y + 17.0f, -1, -1 }, // 17 px from an unselected node
        { 100, y, -1, -1 },
    };

    for (const auto& c : cases)
    {
        // Set for every row, because the selection changes how far a node reaches.
        curve.setSelectedBand (c.selected);
        EXPECT_EQ (curve.findBandAt ({ c.x, c.y }), c.hit) << c.x << ", " << c.y << " selected " << c.selected;
    }
}
