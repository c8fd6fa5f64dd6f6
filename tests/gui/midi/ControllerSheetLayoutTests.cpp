// The controller sheet's layout, lifecycle, keys and refresh, headless.
#include "midi/ControllerSheetTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace sheettest;

namespace
{
// Checks the geometry, keys and periodic refresh of the sheet without a visible window. Most tests
// build a harness, give the editor a size before opening the sheet, and read the areas that the
// layout left behind. This helper supplies lists of any length for that, with ids counted from p0
// and names from "Control 1". The later tests call the key and timer handlers directly, one of
// them while another thread holds the state lock, and the last one writes pictures of the layouts.
std::vector<Spec> floats (int n)
{
    std::vector<Spec> specs;
    for (int i = 0; i < n; ++i)
        specs.push_back ({ "p" + juce::String (i), "Control " + juce::String (i + 1) });
    return specs;
}
} // namespace

TEST (ControllerSheetLayout, AtTheBaseSizeThePanelIsCentredAtScaleOne)
{
    Harness h;
    h.open();

    EXPECT_TRUE (h.sheet.isVisible());
    EXPECT_EQ (h.sheet.getBounds(), h.editor.getLocalBounds());
    EXPECT_FLOAT_EQ (h.sheet.theme.scale, 1.0f);
    // The panel is centred: (1200 - 880) / 2 = 160 across and (720 - 560) / 2 = 80 down.
    EXPECT_EQ (h.sheet.panelArea, juce::Rectangle<int> (160, 80, 880, 560));
    EXPECT_TRUE (h.sheet.wide);
    EXPECT_GE (h.sheet.dividerX, 0);
    EXPECT_TRUE (h.sheet.findBox.isVisible());
    EXPECT_TRUE (h.sheet.isTimerRunning());
}

TEST (ControllerSheetLayout, SwitchesBetweenTwoColumnsAndOneByTheRoomLeft)
{
    struct Case { int width, height; bool wide; };
    // The three cases at width 1200 differ in height alone, so they show that height decides too:
    // 540 still gives two columns and 480 does not.
    const Case cases[] = { { 1200, 720, true }, { 1200, 540, true }, { 1200, 480, false }, { 760, 420, false }, { 2400, 1400, true } };

    for (const auto& c : cases)
    {
        Harness h (standardSpecs(), productScales());
        h.editor.setSize (c.width, c.height);
        h.open();
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));

        EXPECT_EQ (h.sheet.wide, c.wide);
        // A negative dividerX marks the single column, which has no divider to draw.
        EXPECT_EQ (h.sheet.dividerX >= 0, c.wide);
        const auto panel = h.sheet.panelArea;
        EXPECT_GE (panel.getX(), 8);
        EXPECT_GE (panel.getY(), 8);
        EXPECT_LE (panel.getRight(), c.width - 8);

        if (! c.wide)
        {
            // Sizes and input on top, the list under them, the mapping fields last.
            EXPECT_LT (h.sheet.sizeCaptionArea.getY(), h.sheet.listCaptionArea.getY());
            EXPECT_LT (h.sheet.inputCaptionArea.getY(), h.sheet.listCaptionArea.getY());
            EXPECT_LE (h.sheet.footerArea.getBottom(), h.sheet.body.getHeight());
        }
    }
}

TEST (ControllerSheetLayout, ScaleFollowsTheEditorWithinTheThemeBounds)
{
    struct Case { int width, height; float scale; };
    // The scale follows the editor relative to 1200 x 720. 1800 x 1080 gives 1.5 both ways; 2400 x
    // 1400 would give about 1.94 by height and is held at 1.75; 760 x 420 would give less than 1
    // and is raised to 1.
    const Case cases[] = { { 1200, 720, 1.0f }, { 1800, 1080, 1.5f }, { 2400, 1400, 1.75f }, { 760, 420, 1.0f } };

    for (const auto& c : cases)
    {
        Harness h (standardSpecs(), productScales());
        h.editor.setSize (c.width, c.height);
        h.open();
        EXPECT_FLOAT_EQ (h.sheet.theme.scale, c.scale) << c.width << "x" << c.height;
    }
}

TEST (ControllerSheetLayout, TheStackedLayoutShowsTheFindBoxFromNineControls)
{
    // Eight and nine lie on the two sides of the threshold, so a limit that is off by one fails in
    // one of the passes.
    for (const int n : { 8, 9 })
    {
        Harness h (floats (n), productScales());
        h.editor.setSize (760, 420);
        h.open();
        ASSERT_FALSE (h.sheet.wide);
        EXPECT_EQ (h.sheet.findBox.isVisible(), n >= 9) << n;
        EXPECT_EQ (h.sheet.findBox.getHeight() > 0, n >= 9) << n;
        // The body grows with the rows and scrolls inside the panel.
        EXPECT_GE (h.sheet.list.getHeight(), n * h.sheet.list.getRowHeight());
        EXPECT_GT (h.sheet.body.getHeight(), h.sheet.bodyViewport.getHeight());
    }
}

TEST (ControllerSheetLayout, ATinyEditorGivesNoNegativeAreas)
{
    Harness h;
    // One pixel leaves no room for margins, title or footer, so sizes found by subtraction have to
    // stop at zero.
    h.editor.setSize (1, 1);
    h.open();

    for (const auto& r : { h.sheet.panelArea, h.sheet.titleArea, h.sheet.footerArea, h.sheet.listCaptionArea,
                           h.sheet.footerTextArea, h.sheet.list.getBounds(), h.sheet.bodyViewport.getBounds() })
    {
        EXPECT_GE (r.getWidth(), 0);
        EXPECT_GE (r.getHeight(), 0);
    }
}

TEST (ControllerSheetKeys, EscapeClosesTabPassesAndOtherKeysAreConsumed)
{
    Harness h { standardSpecs(), {}, Harness::Place::offScreen };
    h.open();

    // Off screen nothing holds the focus, so Tab passes on (the window test covers a focused sheet).
    EXPECT_FALSE (h.sheet.keyPressed (juce::KeyPress (juce::KeyPress::tabKey)));
    EXPECT_FALSE (h.sheet.keyPressed (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0)));
    for (const auto& key : { juce::KeyPress ('a'), juce::KeyPress ('b'), juce::KeyPress ('?'), juce::KeyPress (juce::KeyPress::deleteKey),
                             juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0) })
        EXPECT_TRUE (h.sheet.keyPressed (key)) << key.getTextDescription();
    EXPECT_TRUE (h.sheet.isVisible()) << "Escape with a modifier does not close";
    EXPECT_TRUE (h.sheet.keyStateChanged (true));

    // Starts a learn so that closing has something to cancel.
    h.processor.learn.beginLearn ("output");
    EXPECT_TRUE (h.sheet.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (h.sheet.isVisible());
    EXPECT_FALSE (h.sheet.isTimerRunning());
    EXPECT_TRUE (h.processor.learn.learnTarget.isEmpty()) << "closing cancels learning";
}

TEST (ControllerSheetRefresh, ABusyStateLockLeavesTheMappingsAndNothingWaits)
{
    Harness h;
    h.open();
    ASSERT_TRUE (h.sheet.mappings.empty());

    std::mutex m;
    std::condition_variable cv;
    bool holding = false, release = false;
    std::atomic<bool> releasedByTimeout { false };

    // The lock has to be held by a second thread: juce::CriticalSection can be entered again by
    // the thread that owns it, so the sheet would get through if the test held it itself. Waiting
    // on the condition variable gives up the mutex m but not stateLock, which stays held until
    // release is set.
    std::thread holder ([&] {
        const juce::ScopedLock sl (h.processor.stateLock);
        h.processor.learn.setMapping (miditest::makeMapping ("output", 7));
        std::unique_lock<std::mutex> lock (m);
        holding = true;
        cv.notify_all();
        // The bound only stops a hung test; a sheet that waited for the lock would trip it.
        if (! cv.wait_for (lock, std::chrono::seconds (20), [&] { return release; }))
            releasedByTimeout = true;
    });

    {
        // Goes on when the holder has the state lock and its mapping is stored. Without this wait
        // the tick below might run first and meet a free lock.
        std::unique_lock<std::mutex> lock (m);
        cv.wait (lock, [&] { return holding; });
    }

    h.processor.learn.status = "Receiving: CC 7";
    h.sheet.timerCallback();
    EXPECT_TRUE (h.sheet.mappings.empty()) << "the mappings shown stay as they were";
    EXPECT_EQ (h.sheet.syncedStatus, "Receiving: CC 7") << "the status is still refreshed";

    {
        const std::lock_guard<std::mutex> lock (m);
        release = true;
    }
    cv.notify_all();
    // Joining makes sure that stateLock is free before the next tick, which can then pick up the
    // mapping.
    holder.join();
    EXPECT_FALSE (releasedByTimeout.load());

    h.sheet.timerCallback();
    ASSERT_EQ (h.sheet.mappings.size(), 1u);
    EXPECT_EQ (h.sheet.rows.front().parameterId, "output");
}

TEST (ControllerSheetRefresh, ALearnStartedElsewhereSelectsItsControlWithinOneTick)
{
    Harness h;
    h.open();
    h.processor.learn.beginLearn ("band0_freq");
    // Nothing was selected in the sheet by the test; the tick sees the new learn target and moves
    // the selection to it.
    h.tick();

    EXPECT_EQ (h.sheet.selectedId, "band0_freq");
    EXPECT_EQ (h.sheet.syncedLearnTarget, "band0_freq");
    EXPECT_TRUE (h.sheet.mappingCaptionArea.isEmpty()) << "the mapping section hides while learning";
}

TEST (ControllerSheetLayout, SnapshotsOfBothLayoutsAndTheFindBox)
{
    {
        Harness h;
        h.processor.learn.setMapping (miditest::makeMapping ("band0_gain", 7));
        auto wideRange = miditest::makeMapping ("band0_freq", 1);
        // A 14-bit mapping with a reversed range, 25 down to 12.5 percent, so that the picture
        // also shows these less common values.
        wideRange.highResolution = true;
        wideRange.min = 0.25f;
        wideRange.max = 0.125f;
        h.processor.learn.setMapping (wideRange);
        h.open();
        h.sheet.selectControl ("band0_gain");
        EXPECT_TRUE (saveSnapshot (h.editor, "controller-sheet-two-columns").existsAsFile());
    }
    {
        // Twelve controls are above the nine at which the stacked layout shows the find box; the
        // six in the last picture are below it. What is checked is that a file was written, not
        // how it looks.
        Harness h (floats (12), productScales());
        h.editor.setSize (760, 420);
        h.processor.learn.setMapping (miditest::makeMapping ("p3", 20, 2));
        h.open();
        EXPECT_TRUE (saveSnapshot (h.editor, "controller-sheet-stacked-find").existsAsFile());
    }
    {
        Harness h (floats (6), productScales());
        h.editor.setSize (900, 480);
        h.open();
        EXPECT_TRUE (saveSnapshot (h.editor, "controller-sheet-stacked").existsAsFile());
    }
}
