// The toolbar's options menu without a display: its items and ticks, and what each id does to the
// parameters (inside gestures) and to the view properties (outside the undo history).
#include <gtest/gtest.h>

#include "controls/OptionsMenu.h"
#include "editor/ParameterRefs.h"
#include "editor/UiStateProperties.h"
#include "kit/KitTestProcessor.h"
#include "support/ProcessorFixture.h"

#include <map>
#include <memory>
#include <vector>

using ravek::ui::OptionsMenu;
using Kind = kittest::GestureRecorder::Kind;

namespace
{
// What the tests compare of a menu item, copied out so that it stays valid after the menu it came
// from is gone.
struct Entry
{
    juce::String text;
    bool ticked = false, enabled = false;
};

/** Every item of a menu and its submenus with an id, by id. */
std::map<int, Entry> itemsById (const juce::PopupMenu& menu)
{
    std::map<int, Entry> items;
    // The second argument makes the iterator descend into submenus. Separators, headers and
    // submenu parents are left out by their zero id or their submenu. Two items sharing an id
    // would collapse into one entry, which the size check in the first test would reveal.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (const auto& item = it.getItem(); item.itemID != 0 && item.subMenu == nullptr)
            items[item.itemID] = { item.text, item.isTicked, item.isEnabled };
    return items;
}

/** The top level of a menu: item texts, "-" for a separator. */
juce::StringArray topLevel (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().isSeparator ? juce::String ("-") : it.getItem().text);
    return texts;
}

// Records the name of each property that changes in the tree, in order, so a test can tell a write
// that changed something from one that was skipped.
struct PropertyCounter : juce::ValueTree::Listener
{
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override { changed.add (property.toString()); }
    juce::StringArray changed;
};

// Owns a full processor with the menu on top of it. The member order matters: refs and menu are
// built from the processor, so it has to be constructed before them and destroyed after them.
struct OptionsMenuTest : ::testing::Test
{
    std::unique_ptr<RavekAudioProcessor> processor = sarex::test::makeProcessor();
    ravek::ui::ParameterRefs refs { processor->apvts };
    juce::Component owner;
    OptionsMenu menu { *processor, refs, owner };
    int viewChanges = 0;

    void SetUp() override { menu.onViewSettingsChanged = [this] { ++viewChanges; }; }

    // The id has to name an existing parameter, since the result is dereferenced directly; the
    // same holds for plain().
    juce::RangedAudioParameter& parameter (const char* id) { return *processor->apvts.getParameter (id); }
    float plain (const char* id) { return processor->apvts.getRawParameterValue (id)->load(); }
    void set (const char* id, float value) { sarex::test::setPlain (*processor, id, value); }
    // Gives a void value when the property has not been stored, which is how the tests tell absent
    // from false.
    juce::var property (const juce::Identifier& key) { return processor->getStateProperty (key, {}); }
    // Builds the menu anew on each call, so the ticks and texts show the state at that moment and
    // not that of an earlier build.
    std::map<int, Entry> items() { return itemsById (menu.buildOptionsMenu()); }

    /** The ticked ids of one id block. */
    std::vector<int> tickedIn (int base)
    {
        // Looks at ids from base up to, but not including, base + idBlockSize, in ascending order
        // because the map is sorted. The "Other..." item has id 799, just below the 800 block, so
        // tickedIn (800) covers the listed frequencies alone.
        std::vector<int> ticked;
        for (const auto& [id, entry] : items())
            if (id >= base && id < base + OptionsMenu::idBlockSize && entry.ticked)
                ticked.push_back (id);
        return ticked;
    }
};
} // namespace

TEST_F (OptionsMenuTest, MenuHoldsTheItemsInOrderWithTheirTexts)
{
    const auto built = menu.buildOptionsMenu();
    EXPECT_EQ (topLevel (built).joinIntoString ("|"),
               "Quality|Proportional Q|Auto gain|Mono below 120 Hz|Mono-maker frequency|-|Curve range|Analyzer");

    // Samples the frequency list with 800, 803 and 811 and names the other items in full. The sum
    // below counts by group: quality, three switches, twelve frequencies, "Other...", curve range,
    // two analyser switches, then range, tilt, speed and resolution.
    const std::map<int, const char*> texts {
        { 100, "Zero Latency" }, { 101, "2x Oversampled" }, { 102, "4x Oversampled" }, { 700, "Proportional Q" },
        { 701, "Auto gain" }, { 702, "Mono below 120 Hz" }, { 800, "30 Hz" }, { 803, "80 Hz" }, { 811, "500 Hz" },
        { 799, "Other..." }, { 200, "3 dB" }, { 201, "6 dB" }, { 202, "12 dB" }, { 203, "18 dB" }, { 204, "30 dB" },
        { 703, "Show pre and post together" }, { 704, "Freeze" }, { 300, "60 dB" }, { 301, "90 dB" }, { 302, "120 dB" },
        { 400, "None" }, { 401, "3.0 dB/oct" }, { 402, "4.5 dB/oct" }, { 403, "6.0 dB/oct" }, { 500, "Slow" },
        { 501, "Medium" }, { 502, "Fast" }, { 600, "Low (4096)" }, { 601, "Medium (8192)" }, { 602, "High (16384)" },
    };

    const auto all = itemsById (built);
    EXPECT_EQ (all.size(), 3u + 3u + 12u + 1u + 5u + 2u + 3u + 4u + 3u + 3u);
    for (const auto& [id, text] : texts)
    {
        // Has to be an ASSERT: at() on the next line throws for an id that is not in the map.
        ASSERT_EQ (all.count (id), 1u) << id;
        EXPECT_EQ (all.at (id).text, text) << id;
    }
    for (const auto& [id, entry] : all)
        EXPECT_TRUE (entry.enabled) << id;

    // The analyser's submenus sit under "Analyzer", after its two switches and a separator.
    for (juce::PopupMenu::MenuItemIterator it (built); it.next();)
        if (it.getItem().text == "Analyzer")
            EXPECT_EQ (topLevel (*it.getItem().subMenu).joinIntoString ("|"),
                       "Show pre and post together|Freeze|-|Range|Tilt|Speed|Resolution");
}

TEST_F (OptionsMenuTest, WithoutViewPropertiesTheDefaultsAreTicked)
{
    struct Case
    {
        int base;
        std::vector<int> ticked;
    };
    // Each default is base plus index: curve range 203 is 18 dB, analyser range 301 is 90 dB, tilt
    // 402 is 4.5 dB/oct. Quality's tick comes from its parameter, which starts at 0.
    const Case cases[] = {
        { 100, { 100 } }, { 200, { 203 } }, { 300, { 301 } }, { 400, { 402 } }, { 500, { 501 } }, { 600, { 601 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tickedIn (c.base), c.ticked) << c.base;

    const auto all = items();
    for (const auto id : { 700, 701, 702, 703, 704, 799 })
        EXPECT_FALSE (all.at (id).ticked) << id;
}

TEST_F (OptionsMenuTest, TicksFollowTheParametersAndTheStoredIndices)
{
    // A tick is the block's base plus the stored index: quality 2 ticks 102, display range 0 ticks
    // 200, and the string "3" is read as a number and ticks 403.
    set ("quality", 2.0f);
    set ("propQ", 1.0f);
    set ("monoOn", 1.0f);
    processor->setStateProperty (ravek::ui::uistate::displayRange.key, 0);
    processor->setStateProperty (ravek::ui::uistate::analyzerTilt.key, "3"); // as read back from XML
    processor->setStateProperty (ravek::ui::uistate::analyzerRange.key, 7);  // outside the table: no tick
    processor->setStateProperty (ravek::ui::uistate::analyzerFreeze, true);

    EXPECT_EQ (tickedIn (100), std::vector<int> { 102 });
    EXPECT_EQ (tickedIn (200), std::vector<int> { 200 });
    EXPECT_EQ (tickedIn (400), std::vector<int> { 403 });
    EXPECT_EQ (tickedIn (300), std::vector<int> {});

    const auto all = items();
    EXPECT_TRUE (all.at (700).ticked);
    EXPECT_FALSE (all.at (701).ticked);
    EXPECT_TRUE (all.at (702).ticked);
    EXPECT_FALSE (all.at (703).ticked);
    EXPECT_TRUE (all.at (704).ticked);
}

TEST_F (OptionsMenuTest, MonoMakerItemsFollowTheFrequency)
{
    struct Case
    {
        float hz;
        const char* toggleText;
        std::vector<int> ticked;
        const char* otherText;
        bool otherTicked;
    };
    // A frequency in the list ticks its own item and leaves "Other..." plain. One that is not,
    // such as 95, ticks "Other" and is written into its text. 119.6 shows as 120 and ticks 805, so
    // small deviations do not count as a custom value.
    const Case cases[] = {
        { 120.0f, "Mono below 120 Hz", { 805 }, "Other...", false },
        { 95.0f, "Mono below 95 Hz", {}, "Other (95 Hz)...", true },
        { 119.6f, "Mono below 120 Hz", { 805 }, "Other...", false },
        { 20.0f, "Mono below 20 Hz", {}, "Other (20 Hz)...", true },
        { 500.0f, "Mono below 500 Hz", { 811 }, "Other...", false },
    };

    for (const auto& c : cases)
    {
        set ("monoFreq", c.hz);
        const auto all = items();
        EXPECT_EQ (all.at (702).text, c.toggleText) << c.hz;
        EXPECT_EQ (tickedIn (800), c.ticked) << c.hz;
        EXPECT_EQ (all.at (799).text, c.otherText) << c.hz;
        EXPECT_EQ (all.at (799).ticked, c.otherTicked) << c.hz;
    }
}

TEST_F (OptionsMenuTest, QualityIsWrittenInOneGestureAlsoWhenAlreadyChosen)
{
    set ("quality", 1.0f);
    // Created after the set above, so it sees only what the menu does. Id 101 picks the value
    // already there and must still give a complete gesture; the recorded 0.5 is choice 1 on the
    // normalised scale of 0 to 2.
    kittest::GestureRecorder recorder (parameter ("quality"));

    menu.handleOptionsMenuResult (101);
    EXPECT_EQ (recorder.kinds(), (std::vector<Kind> { Kind::begin, Kind::value, Kind::end }));
    EXPECT_FLOAT_EQ (recorder.last (Kind::value)->value, 0.5f);
    EXPECT_FLOAT_EQ (plain ("quality"), 1.0f);

    menu.handleOptionsMenuResult (102);
    EXPECT_FLOAT_EQ (plain ("quality"), 2.0f);
    menu.handleOptionsMenuResult (100);
    EXPECT_FLOAT_EQ (plain ("quality"), 0.0f);
    EXPECT_EQ (recorder.count (Kind::begin), 3);
    EXPECT_EQ (recorder.count (Kind::end), 3);
    EXPECT_EQ (viewChanges, 0);
}

TEST_F (OptionsMenuTest, SwitchItemsFlipTheirParameterInOneGesture)
{
    struct Case
    {
        int id;
        const char* parameterId;
    };
    for (const auto& c : { Case { 700, "propQ" }, Case { 701, "autoGain" }, Case { 702, "monoOn" } })
    {
        // A recorder listens to one parameter, hence a fresh one for each case. The switches start
        // at 0, so the first call gives 1 and the second returns to 0, each in its own gesture.
        kittest::GestureRecorder recorder (parameter (c.parameterId));

        menu.handleOptionsMenuResult (c.id);
        EXPECT_FLOAT_EQ (plain (c.parameterId), 1.0f) << c.parameterId;
        menu.handleOptionsMenuResult (c.id);
        EXPECT_FLOAT_EQ (plain (c.parameterId), 0.0f) << c.parameterId;

        EXPECT_EQ (recorder.kinds(), (std::vector<Kind> { Kind::begin, Kind::value, Kind::end, Kind::begin, Kind::value, Kind::end }))
            << c.parameterId;
    }
    EXPECT_EQ (viewChanges, 0);
}

TEST_F (OptionsMenuTest, ViewItemsWriteTheirIndexOutsideTheUndoHistory)
{
    namespace uistate = ravek::ui::uistate;
    struct Case
    {
        int id;
        const juce::Identifier& key;
        int index;
    };
    // The stored index is the id minus its block's base. Id 219 has no menu item but lies in the
    // curve range block, and the handler still stores 19; the ticks have to cope with such an
    // index.
    const Case cases[] = {
        { 200, uistate::displayRange.key, 0 },       { 204, uistate::displayRange.key, 4 },
        { 219, uistate::displayRange.key, 19 },      { 302, uistate::analyzerRange.key, 2 },
        { 400, uistate::analyzerTilt.key, 0 },       { 502, uistate::analyzerSpeed.key, 2 },
        { 600, uistate::analyzerResolution.key, 0 },
    };

    int calls = 0;
    for (const auto& c : cases)
    {
        menu.handleOptionsMenuResult (c.id);
        EXPECT_EQ (property (c.key), juce::var (c.index)) << c.id;
        // Each choice tells the editor exactly once, so the running count catches both a lost and
        // a doubled notification.
        EXPECT_EQ (viewChanges, ++calls) << c.id;
    }

    processor->apvts.copyState(); // flushes anything pending into the undo history
    EXPECT_FALSE (processor->undoManager.canUndo());
}

TEST_F (OptionsMenuTest, ShowBothAndFreezeFlipFromAbsent)
{
    namespace uistate = ravek::ui::uistate;
    for (const auto& [id, key] : { std::pair<int, juce::Identifier> { 703, uistate::analyzerShowBoth }, { 704, uistate::analyzerFreeze } })
    {
        // Nothing is stored at first, and the flip treats that as false: the first call stores
        // true and the second stores false rather than removing the property.
        EXPECT_TRUE (property (key).isVoid());
        menu.handleOptionsMenuResult (id);
        EXPECT_EQ (property (key), juce::var (true)) << id;
        menu.handleOptionsMenuResult (id);
        EXPECT_EQ (property (key), juce::var (false)) << id;
    }
    EXPECT_EQ (viewChanges, 4);
}

TEST_F (OptionsMenuTest, ChoosingTheTickedCurveRangeWritesNothingButStillTellsTheEditor)
{
    PropertyCounter counter;
    processor->apvts.state.addListener (&counter);

    struct Case
    {
        const char* what;
        juce::var stored;
    };
    // A value tree treats the number 1 and the string "1" as different, so writing 1 over "1"
    // would be reported as a change. The menu therefore has to compare by index before it writes.
    for (const auto& c : { Case { "as written", 1 }, Case { "as read back from a saved state", "1" } })
    {
        processor->setStateProperty (ravek::ui::uistate::displayRange.key, c.stored);
        // Discards what the setup write above recorded, so the list holds only changes made by the
        // menu.
        counter.changed.clear();
        const auto before = viewChanges;

        menu.handleOptionsMenuResult (201);
        EXPECT_TRUE (counter.changed.isEmpty()) << c.what;
        EXPECT_EQ (viewChanges, before + 1) << c.what;

        menu.handleOptionsMenuResult (202);
        EXPECT_EQ (counter.changed, juce::StringArray ("dispRangeDb")) << c.what;
    }
    // The counter goes out of scope before the fixture's processor, so it has to be taken off the
    // tree first or the tree would keep a dangling listener.
    processor->apvts.state.removeListener (&counter);
}

TEST_F (OptionsMenuTest, FrequencyItemsSetTheFrequencyAndSwitchTheMonoMakerOn)
{
    struct Case
    {
        int id;
        float hz;
    };
    for (const auto& c : { Case { 800, 30.0f }, Case { 805, 120.0f }, Case { 807, 200.0f }, Case { 811, 500.0f } })
    {
        // Both parameters are put back to values that differ from the targets, so each case has to
        // move the frequency and turn the switch on itself. The recorders come afterwards and do
        // not see these writes.
        set ("monoOn", 0.0f);
        set ("monoFreq", 95.0f);
        kittest::GestureRecorder frequency (parameter ("monoFreq")), on (parameter ("monoOn"));

        menu.handleOptionsMenuResult (c.id);
        EXPECT_NEAR (plain ("monoFreq"), c.hz, 0.01f) << c.id;
        EXPECT_FLOAT_EQ (plain ("monoOn"), 1.0f) << c.id;
        EXPECT_EQ (frequency.kinds(), (std::vector<Kind> { Kind::begin, Kind::value, Kind::end })) << c.id;
        EXPECT_EQ (on.kinds(), (std::vector<Kind> { Kind::begin, Kind::value, Kind::end })) << c.id;
    }
}

TEST_F (OptionsMenuTest, SetMonoMakerClampsToItsRange)
{
    struct Case
    {
        float hz, expected;
    };
    // 1000 and 5 are pulled to the limits 500 and 20, while 250 lies inside them and is kept. The
    // switch goes on even when the frequency was clamped.
    for (const auto& c : { Case { 1000.0f, 500.0f }, Case { 5.0f, 20.0f }, Case { 250.0f, 250.0f } })
    {
        set ("monoOn", 0.0f);
        menu.setMonoMaker (c.hz);
        EXPECT_NEAR (plain ("monoFreq"), c.expected, 0.01f) << c.hz;
        EXPECT_FLOAT_EQ (plain ("monoOn"), 1.0f) << c.hz;
    }
}

TEST_F (OptionsMenuTest, IdsItDoesNotKnowChangeNothing)
{
    // The XML of the whole state covers parameters and view properties in one comparison.
    const auto before = processor->apvts.copyState().createXml()->toString();
    // The ids sit around the block edges: 99 and 199 just before a block, 120, 220 and 620 just
    // after its 20 ids, 705 after the switches. 812 and 819 are inside the 800 block but past its
    // twelve frequencies, so being in the block is not enough there.
    for (const auto id : { -1, 0, 1, 99, 120, 199, 220, 620, 699, 705, 798, 812, 819, 999, 100000 })
        menu.handleOptionsMenuResult (id);

    EXPECT_EQ (processor->apvts.copyState().createXml()->toString(), before);
    EXPECT_EQ (viewChanges, 0);
    EXPECT_EQ (menu.monoMakerDialog, nullptr);
}

TEST_F (OptionsMenuTest, EditorItemsComeLastWithTheirOwnActionsAndNoToolbarId)
{
    int chosen = 0;
    // The callback runs after the toolbar's own items and a separator, so what it adds ends up
    // last. It captures chosen by reference, which has to outlive the built menu and its actions.
    menu.addExtraItems = [&chosen] (juce::PopupMenu& m)
    {
        m.addSectionHeader ("OPTIONS");
        m.addItem ("Controller...", [&chosen] { ++chosen; });
    };

    const auto built = menu.buildOptionsMenu();
    const auto texts = topLevel (built);
    EXPECT_EQ (texts.joinIntoString ("|"),
               "Quality|Proportional Q|Auto gain|Mono below 120 Hz|Mono-maker frequency|-|Curve range|Analyzer|-|OPTIONS|Controller...");

    for (juce::PopupMenu::MenuItemIterator it (built); it.next();)
    {
        if (it.getItem().text != "Controller...")
            continue;

        // The menu reports -1 for it, which the toolbar's handling never takes for one of its own.
        EXPECT_EQ (it.getItem().itemID, -1);
        EXPECT_NE (it.getItem().action, nullptr);
        const auto before = processor->apvts.copyState().createXml()->toString();
        menu.handleOptionsMenuResult (it.getItem().itemID);
        EXPECT_EQ (processor->apvts.copyState().createXml()->toString(), before);
    }
    // Passing the id to the handler does not run the action; the popup menu itself calls that when
    // the item is picked.
    EXPECT_EQ (chosen, 0);
}

TEST_F (OptionsMenuTest, DialogCompletionWithoutADialogDoesNothing)
{
    // 95 differs from the usual 120, so a fallback to the default would show up as well as a
    // write. Result 1 has no dialog to read a frequency from and must leave both parameters alone.
    set ("monoFreq", 95.0f);
    menu.applyMonoMakerDialog (1);
    EXPECT_NEAR (plain ("monoFreq"), 95.0f, 0.01f);
    EXPECT_FLOAT_EQ (plain ("monoOn"), 0.0f);
}
