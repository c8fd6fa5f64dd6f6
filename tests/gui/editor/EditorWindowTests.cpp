// The finished editor window: the size restore and plate pin through the processor's state, the entrance
// on synthetic frames, the cached backdrop, the keys through real X key events, and the
// pointer leaving the window while its event waits in the display connection.
#include "editor/RavekAudioProcessorEditor.h"
#include "editor/UiStateProperties.h"
#include "kit/GlassPainters.h"
#include "kit/SettingsFileProbe.h"
#include "kit/SharedSettingsFile.h"
#include "processor/ParameterLayout.h"
#include "support/PeerMouse.h"
#include "support/ProcessorFixture.h"
#include "support/WholeRepaintComparison.h"
#include "support/WindowFocus.h"
#include "support/WindowManagerIconify.h"
#include "support/XDriver.h"

#include <gtest/gtest.h>

#include <limits>

namespace uistate = ravek::ui::uistate;
namespace x = sarex::test::x;
using sarex::test::setPlain;

namespace
{
// Upper bound for the waits on the window system. The waits stand inside ASSERT or EXPECT macros,
// so running out of time fails the test instead of letting it go on with a window that isn't
// ready.
constexpr int pumpLimitMs = 4000;

// Blocks the caller for the given time while the message loop delivers events, timers and async
// callbacks. Call it on the message thread.
void pumpFor (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

struct EditorWindow : ::testing::Test
{
    std::unique_ptr<RavekAudioProcessor> processor = sarex::test::makeProcessor();
    // Declared after the processor, so it is destroyed first: the editor refers to the processor
    // and must not outlive it.
    std::unique_ptr<RavekAudioProcessorEditor> editor;

    // The per-user size is the machine's, kept in the settings file that outlives a test: each test
    // starts on a machine without one.
    void SetUp() override { kittest::removeSettingsFolder(); }

    void TearDown() override
    {
        // The window is taken off the desktop before the editor is deleted. The null check is
        // needed because a test may already have deleted its editor, and many tests never put
        // theirs on the desktop.
        if (editor != nullptr && editor->isOnDesktop())
            editor->removeFromDesktop();
        editor.reset();
    }

    void open()
    {
        // The new editor is built before reset() drops the old one, so a test that reopens calls
        // editor.reset() first; otherwise two editors would be alive on one processor for a
        // moment. The cast gives null for any other editor type, which the next line reports.
        editor.reset (dynamic_cast<RavekAudioProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
    }

    /** On screen, with the window's input focus and the editor's keyboard focus. */
    void openOnScreen()
    {
        open();
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        ASSERT_TRUE (kittest::pumpUntil ([this] { return editor->isShowing(); }, pumpLimitMs));
        ASSERT_TRUE (sarex::test::grabWindowFocus (*editor->getPeer(), pumpLimitMs));
        editor->grabKeyboardFocus();
        pumpFor (50);
    }

    /** A key typed through the X server, then the message loop run for its events. */
    void type (const juce::String& key)
    {
        // The key goes out to the X server and comes back as an event, so nothing has happened yet
        // when this call returns. The pump below delivers it; checks placed before the pump would
        // read the old state.
        x::key (key);
        pumpFor (120);
    }

    void state (const juce::Identifier& name, const juce::var& value) { processor->setStateProperty (name, value); }
    juce::var state (const juce::Identifier& name) { return processor->getStateProperty (name, {}); }

    // Reads the parameter's plain value, not a normalised one; for this switch it is 0 or 1.
    float bypass() { return processor->apvts.getRawParameterValue ("bypass")->load(); }

    void activateOnly (int band)
    {
        // Writes every band, the zeros included, so that bands left active by the default state or
        // an earlier step are switched off. An index outside 0 to numBands - 1 leaves no band
        // active.
        for (int b = 0; b < ravek::numBands; ++b)
            setPlain (*processor, ravek::params::makeBandParamID (b, "active"), b == band ? 1.0f : 0.0f);
    }
};

/** Counts change gestures begun and ended on every parameter of a processor. */
struct GestureCount : juce::AudioProcessorParameter::Listener
{
    // Listens from construction to destruction, so edits made before it exists are not counted.
    // Tests set up their bands first and create the counter just before the action they measure.
    explicit GestureCount (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }
    ~GestureCount() override
    {
        // The parameters hold plain pointers to their listeners, so each one added must be taken
        // off again. The processor therefore has to outlive this object, which holds for a local
        // in a test body because the fixture owns the processor.
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }
    void parameterValueChanged (int, float) override {}
    // JUCE passes true when a gesture begins and false when it ends. Equal totals mean that no
    // gesture is left open, but they don't tell which parameter had one.
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }

    juce::AudioProcessor& processor;
    int begun = 0, ended = 0;
};
} // namespace

TEST_F (EditorWindow, OpensAtTheSizeItsStateCarriesWithTheCompactUpgradeOnce)
{
    // A void revision stands for a state that has no revision property. Without it, 960 x 560 and
    // 300 x 300 both open at 1200 x 720, while 961 x 560, one pixel wider, is kept. With revision
    // 1 there is no upgrade, only the minimum: 300 x 300 becomes 760 x 420.
    struct Case { int w, h; juce::var revision; int openW, openH; };
    const Case cases[] = {
        { 960, 560, {}, 1200, 720 },
        { 960, 560, 1, 960, 560 },
        { 961, 560, {}, 961, 560 },
        { 300, 300, 1, 760, 420 },
        { 300, 300, {}, 1200, 720 },
        { 1650, 990, 1, 1650, 990 },
    };

    for (const auto& c : cases)
    {
        state (uistate::uiWidth, c.w);
        state (uistate::uiHeight, c.h);
        // The property is removed rather than set to void, because the editor opened in the
        // previous round has left revision 1 behind and the upgrade would not run again.
        if (c.revision.isVoid())
            processor->apvts.state.removeProperty (uistate::compactViewRevision, nullptr);
        else
            state (uistate::compactViewRevision, c.revision);

        open();
        const auto label = juce::String (c.w) + "x" + juce::String (c.h);
        EXPECT_EQ (editor->getWidth(), c.openW) << label;
        EXPECT_EQ (editor->getHeight(), c.openH) << label;
        // The revision is recorded even when no upgrade was needed, so a later choice of a small
        // size is respected.
        EXPECT_EQ ((int) state (uistate::compactViewRevision), 1) << label;
        // The size really used is written back, not the one requested: 300 x 300 with revision 1
        // leaves 760 x 420 in the state.
        EXPECT_EQ ((int) state (uistate::uiWidth), c.openW) << label;
        EXPECT_EQ ((int) state (uistate::uiHeight), c.openH) << label;
        // Closed before the next round writes its own size, so that no open editor is there to
        // react to it.
        editor.reset();
    }
}

TEST_F (EditorWindow, WithoutASizeInTheStateItOpensAtThePerUserSize)
{
    auto settings = varlo4::ui::detail::SharedSettingsFile::getShared();
    ASSERT_EQ (settings->getInt ("editor.Ravek.width", -1), -1) << "a per-user size left by an earlier test";
    open(); // the first editor seeds the per-user size with its own
    EXPECT_EQ (settings->getInt ("editor.Ravek.width", -1), 1200);
    EXPECT_EQ (settings->getInt ("editor.Ravek.height", -1), 720);
    editor.reset();

    ASSERT_TRUE (settings->saveEditorSize ("Ravek", { 1000, 600 }));
    processor->apvts.state.removeProperty (uistate::uiWidth, nullptr);
    processor->apvts.state.removeProperty (uistate::uiHeight, nullptr);
    open();
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 600);

    // A size in the state wins over it.
    editor.reset();
    state (uistate::uiWidth, 1400);
    state (uistate::uiHeight, 800);
    open();
    EXPECT_EQ (editor->getWidth(), 1400);
    EXPECT_EQ (editor->getHeight(), 800);
}

TEST_F (EditorWindow, ResizingStoresTheSizeAndScalesTheLookAndFeel)
{
    open();
    editor->setSize (2100, 1260);
    EXPECT_EQ ((int) state (uistate::uiWidth), 2100);
    EXPECT_EQ ((int) state (uistate::uiHeight), 1260);
    // 2100 / 1200 and 1260 / 720 are both 1.75, so the scale is the same whichever side it is
    // taken from.
    EXPECT_FLOAT_EQ (editor->getProductLookAndFeel().getUiScale(), 1.75f);
    EXPECT_EQ (&editor->getLookAndFeel(), &editor->getProductLookAndFeel());
    EXPECT_EQ (&editor->getCurve().getLookAndFeel(), &editor->getProductLookAndFeel());
    // The curve starts below a strip of 77 px, which is 44 x 1.75, and fills the rest: 1260 - 77 =
    // 1183.
    EXPECT_EQ (editor->getCurve().getBounds(), juce::Rectangle<int> (0, 77, 2100, 1183));
}

TEST_F (EditorWindow, PinnedPlateReadsItsFractionsAndDragsStoreThemClamped)
{
    activateOnly (2);
    state (uistate::panelPinned, true);
    // Deliberately bad fractions: the pin has to cope with whatever a saved state contains.
    // Not-a-number falls back to the middle, 0.5, and 7.0 is clamped to 1.0.
    state (uistate::panelX, std::numeric_limits<double>::quiet_NaN());
    state (uistate::panelY, 7.0);
    state (uistate::uiWidth, 760);
    state (uistate::uiHeight, 420);
    // Marks the state as already upgraded. Without this the small window would be enlarged on
    // opening, and the pixel positions below would not apply.
    state (uistate::compactViewRevision, 1);
    open();

    EXPECT_TRUE (editor->isPanelPinned());
    EXPECT_EQ (editor->getPanelPin(), juce::Point<float> (0.5f, 1.0f));
    auto& plate = editor->getControlBar();
    ASSERT_EQ (plate.getBand(), 2);
    // The fractions span the room the plate can move in, not the whole window. Across, it runs
    // from 12 to 760 - 12 - 416 = 332, so 0.5 gives 12 + 160 = 172. Down, it runs from 56 to 420 -
    // 12 - 18 - 128 = 262, and 1.0 gives 262.
    EXPECT_EQ (plate.getBounds(), juce::Rectangle<int> (172, 262, 416, 128));

    // Far outside the top left: the position is clamped to 12, 56 first and the fractions are
    // taken from the clamped place, so the state gets 0 and not a negative number.
    editor->storeBandPanelPosition ({ -400, -400 });
    EXPECT_EQ (plate.getPosition(), juce::Point<int> (12, 56));
    EXPECT_EQ ((double) state (uistate::panelX), 0.0);
    EXPECT_EQ ((double) state (uistate::panelY), 0.0);

    // The opposite corner: clamped to 332, 262, which is 1.0 on both axes.
    editor->storeBandPanelPosition ({ 4000, 4000 });
    EXPECT_EQ (plate.getPosition(), juce::Point<int> (332, 262));
    EXPECT_EQ ((double) state (uistate::panelX), 1.0);
    EXPECT_EQ ((double) state (uistate::panelY), 1.0);
    EXPECT_TRUE ((bool) state (uistate::panelPinned));

    // The fractions survive a resize: the plate keeps its relative place.
    editor->setSize (1200, 720);
    // Both fractions are 1.0, so the plate stays in the bottom right corner of its range, now at
    // 772, 562. Stored pixels would have left it at 332, 262.
    EXPECT_EQ (plate.getBounds(), juce::Rectangle<int> (1200 - 12 - 416, 720 - 12 - 18 - 128, 416, 128));

    // Unpinned, it goes back under its node; the fractions stay stored.
    editor->restoreAutoPanelPlacement();
    EXPECT_FALSE ((bool) state (uistate::panelPinned));
    EXPECT_EQ ((double) state (uistate::panelX), 1.0);
    const auto nodeX = editor->getCurve().getNodePosition (2).x;
    // 208 is half the plate's width of 416, which centres it under the node. The limits keep it
    // inside the window: a node at x 100 would ask for -108 and get 12.
    EXPECT_EQ (plate.getX(), juce::jlimit (12, 1200 - 12 - 416, juce::roundToInt (nodeX - 208.0f)));
}

TEST_F (EditorWindow, EntranceRunsOnFramesOnlyWhileShowingAndLeavesNoBufferOrTransform)
{
    // One band is active, so the plate has a band to show and takes part in the entrance.
    activateOnly (0);
    open();
    // Relies on the toolbar being the editor's first child; a change in the order in which
    // children are added breaks this line.
    auto& toolbar = *editor->getChildComponent (0);
    auto& plate = editor->getControlBar();

    // Armed before the first paint: everything at its start pose.
    EXPECT_EQ (editor->getIntroAnimation().getState(), ravek::ui::IntroAnimation::armed);
    EXPECT_EQ (toolbar.getAlpha(), 0.0f);
    EXPECT_EQ (plate.getAlpha(), 0.0f);
    EXPECT_EQ (editor->getAnalyzer().getOpacity(), 0.0f);
    EXPECT_EQ (editor->getCurve().getCurveOpacity(), 0.0f);
    EXPECT_EQ (editor->getCurve().getTransform(), juce::AffineTransform::translation (0.0f, 8.0f));
    // While they fade, the toolbar and the plate draw through a cached image. The end of the test
    // checks that these buffers are released again.
    EXPECT_NE (toolbar.getCachedComponentImage(), nullptr);
    EXPECT_NE (plate.getCachedComponentImage(), nullptr);

    // Not on screen: frames do nothing.
    editor->animationFrame (0.0);
    EXPECT_EQ (editor->getIntroAnimation().getState(), ravek::ui::IntroAnimation::armed);

    // No message loop runs here, so only these synthetic frames reach it.
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    ASSERT_TRUE (editor->isShowing());

    // Frame times are in seconds. The first frame on screen only sets the starting point and adds
    // no time; the twelve that follow add 10 ms each, which makes 120 ms.
    editor->animationFrame (10.0);
    for (int i = 1; i <= 12; ++i)
        editor->animationFrame (10.0 + 0.01 * i);
    EXPECT_NEAR (editor->getIntroAnimation().getElapsedMs(), 120.0f, 1e-3f);
    EXPECT_NEAR (toolbar.getAlpha(), varlo4::glass::easeOut (120.0f / 280.0f), 0.01f); // alpha is stored in 8 bits
    // The parts start one after the other and take 280 ms each. At 120 ms the toolbar is 120 ms
    // into its fade, the plate 40 ms because it starts 80 ms later, and the analyzer 80 ms because
    // it starts 40 ms later.
    EXPECT_NEAR (plate.getAlpha(), varlo4::glass::easeOut (40.0f / 280.0f), 0.01f);
    EXPECT_NEAR (editor->getAnalyzer().getOpacity(), varlo4::glass::easeOut (80.0f / 280.0f), 1e-5f);
    EXPECT_NE (plate.getCachedComponentImage(), nullptr);

    // Hidden mid-way: the pose stays.
    editor->setVisible (false);
    // Time that passes while the editor is hidden is not counted: 380 ms after the last frame, the
    // elapsed time is still 120 ms.
    editor->animationFrame (10.5);
    EXPECT_NEAR (editor->getIntroAnimation().getElapsedMs(), 120.0f, 1e-3f);
    editor->setVisible (true);

    // The clock jumps by almost ten seconds, but the gap is not played back at once. By the steps
    // noted below, the 30 frames offer about 1467 ms, enough to finish the entrance.
    for (int i = 1; i <= 30; ++i)
        editor->animationFrame (20.0 + 0.05 * i); // 16.7 ms, then 50 ms steps
    EXPECT_EQ (editor->getIntroAnimation().getState(), ravek::ui::IntroAnimation::finished);

    // The casts give the list one element type; the toolbar is already held as a plain Component.
    for (auto* c : { &toolbar, static_cast<juce::Component*> (&plate), static_cast<juce::Component*> (&editor->getCurve()),
                     static_cast<juce::Component*> (&editor->getAnalyzer()) })
    {
        EXPECT_EQ (c->getAlpha(), 1.0f) << c->getName();
        EXPECT_TRUE (c->getTransform().isIdentity()) << c->getName();
        EXPECT_EQ (c->getCachedComponentImage(), nullptr) << c->getName();
    }
    EXPECT_EQ (editor->getCurve().getCurveOpacity(), 1.0f);
    EXPECT_EQ (editor->getAnalyzer().getOpacity(), 1.0f);
}

TEST_F (EditorWindow, BackgroundRendersOncePerChangeAndAgainAtAnotherDensity)
{
    open();
    // Paints the editor into an offscreen image. The transform keeps the editor's 1200 x 720
    // coordinates while the image has scale times as many pixels, as on a denser display.
    const auto paintAt = [this] (float scale) {
        juce::Image image (juce::Image::ARGB, juce::roundToInt (1200 * scale), juce::roundToInt (720 * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor->paint (g);
    };

    paintAt (1.0f);
    paintAt (1.0f);
    EXPECT_EQ (editor->getBackground().getRenders(), 1);

    // The state is written directly, so the test itself calls the handler that makes the editor
    // take up the new range.
    state (uistate::displayRange.key, 1); // 6 dB
    editor->handleViewSettingsChanged();
    paintAt (1.0f);
    paintAt (1.0f);
    EXPECT_EQ (editor->getBackground().getRenders(), 2);

    // The handler runs again with the same value. The cache must be dropped because a setting
    // differs, not because the handler was called.
    state (uistate::displayRange.key, 1); // unchanged: nothing renders
    editor->handleViewSettingsChanged();
    paintAt (1.0f);
    EXPECT_EQ (editor->getBackground().getRenders(), 2);

    // The cache holds pixels, not coordinates, so an image made for scale 1 doesn't serve scale 2.
    // The new one is 1200 x 2 = 2400 pixels wide.
    paintAt (2.0f);
    EXPECT_EQ (editor->getBackground().getRenders(), 3);
    EXPECT_EQ (editor->getBackground().getImage().getWidth(), 2400);
}

TEST_F (EditorWindow, LetterKeysSwitchSnapshotAndBypassInEitherCaseButNotWithShift)
{
    openOnScreen();
    ASSERT_TRUE (processor->isSlotALive());

    type ("a");
    EXPECT_FALSE (processor->isSlotALive());
    type ("a");
    EXPECT_TRUE (processor->isSlotALive());

    // With Shift held the key is not the shortcut, so slot A stays live.
    type ("shift+a");
    EXPECT_TRUE (processor->isSlotALive());

    // Caps Lock makes the key arrive as a capital letter without the Shift modifier. The shortcuts
    // must still answer, unlike in the Shift case above.
    type ("Caps_Lock");
    type ("a");
    EXPECT_FALSE (processor->isSlotALive());
    type ("b");
    EXPECT_EQ (bypass(), 1.0f);
    // The lock belongs to the X server and not to this process's window, so it is switched off
    // again; left on, it would change the letters typed afterwards.
    type ("Caps_Lock");

    type ("b");
    EXPECT_EQ (bypass(), 0.0f);
}

TEST_F (EditorWindow, TypingInATextFieldNeverReachesTheShortcuts)
{
    openOnScreen();
    juce::TextEditor field;
    field.setBounds (100, 100, 200, 30);
    editor->addAndMakeVisible (field);
    field.grabKeyboardFocus();
    pumpFor (30);
    // Fatal on purpose: without the focus in the field, the letters below would go to the editor
    // and the test would prove nothing.
    ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), &field);

    type ("a");
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &field);
    type ("b");
    // Both letters are shortcuts of the editor. Each has to end up in the text once and leave the
    // slot and the bypass alone.
    EXPECT_EQ (field.getText(), "ab");
    EXPECT_TRUE (processor->isSlotALive());
    EXPECT_EQ (bypass(), 0.0f);
    // The field lives on the test's stack while the editor stays until TearDown, so it is detached
    // while both exist.
    editor->removeChildComponent (&field);
}

TEST_F (EditorWindow, ShortcutSheetOpensOnQuestionMarkAndLetsOnlyEscapeThrough)
{
    openOnScreen();
    type ("question");
    auto* sheet = editor->getShortcutSheet();
    ASSERT_NE (sheet, nullptr);
    EXPECT_TRUE (sheet->isVisible());
    EXPECT_EQ (sheet->getBounds(), editor->getLocalBounds());
    // The sheet shows the editor's own list, so a shortcut added there has to appear here too.
    EXPECT_EQ (sheet->getList().rows.size(), editor->getShortcuts().rows.size());

    type ("b");
    type ("a");
    EXPECT_EQ (bypass(), 0.0f);
    EXPECT_TRUE (processor->isSlotALive());
    EXPECT_TRUE (sheet->isVisible());

    type ("Escape");
    // Escape hides the sheet but doesn't delete it, so the pointer taken above can still be read.
    EXPECT_FALSE (sheet->isVisible());

    // The focus is handed back explicitly; the next key then shows that the shortcuts work again
    // once the sheet is closed.
    editor->grabKeyboardFocus();
    type ("b");
    EXPECT_EQ (bypass(), 1.0f);
}

TEST_F (EditorWindow, ControllerSheetSwallowsEditorKeysAndClosesOnEscape)
{
    openOnScreen();
    // The shortcut sheet is opened first so that there is an overlay for the controller sheet to
    // replace.
    editor->showShortcutSheet();
    editor->showControllerSheet();
    auto* sheet = editor->getControllerSheet();
    ASSERT_NE (sheet, nullptr);
    EXPECT_TRUE (sheet->isVisible());
    EXPECT_FALSE (editor->getShortcutSheet()->isVisible()); // one overlay at a time
    pumpFor (50);

    // Each of these would have a visible effect in the editor: switch the slot, toggle the bypass
    // or bring up the shortcut sheet. The checks below look for all three.
    for (const auto* key : { "a", "b", "question" })
        type (key);
    EXPECT_TRUE (processor->isSlotALive());
    EXPECT_EQ (bypass(), 0.0f);
    EXPECT_FALSE (editor->getShortcutSheet()->isVisible());
    EXPECT_TRUE (sheet->isVisible());

    // Also when the key reaches the editor itself first.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::tabKey)));
    EXPECT_TRUE (processor->isSlotALive());

    type ("Escape");
    EXPECT_FALSE (sheet->isVisible());
}

TEST_F (EditorWindow, OpeningTheControllerSheetMidDragEndsTheOpenGestures)
{
    activateOnly (0);
    openOnScreen();
    pumpFor (50);
    // getNodePosition() is relative to the curve, while the pointer works in the editor's
    // coordinates, so the curve's own position is added.
    const auto node = editor->getCurve().getPosition().toFloat() + editor->getCurve().getNodePosition (0);

    GestureCount gestures (*processor);
    sarex::test::PeerMouse mouse (*editor);
    mouse.event (node, 0, 400);
    mouse.event (node, juce::ModifierKeys::leftButtonModifier);
    mouse.event (node + juce::Point<float> (30.0f, -20.0f), juce::ModifierKeys::leftButtonModifier);
    mouse.event (node + juce::Point<float> (60.0f, -30.0f), juce::ModifierKeys::leftButtonModifier);
    ASSERT_GE (gestures.begun, 2); // "freq" and "gain"
    EXPECT_EQ (gestures.ended, 0);

    // The button is still held here. The gestures have to be closed by opening the sheet, since
    // the sheet now covers the graph.
    editor->showControllerSheet();
    EXPECT_EQ (gestures.ended, gestures.begun);

    // The late release must not end the gestures a second time, which would make ended larger than
    // begun.
    mouse.event (node + juce::Point<float> (60.0f, -30.0f), 0);
    mouse.reset();
    EXPECT_EQ (gestures.ended, gestures.begun);
}

TEST_F (EditorWindow, OptionsItemsAreTheKitsThenShortcutsThenController)
{
    openOnScreen();
    juce::PopupMenu menu;
    editor->addOptionsMenuItems (menu);

    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().text);

    // The shortcuts item ends in the single ellipsis character, spelled as UTF-8 bytes, and the
    // controller item in three full stops. The comparison is exact, so the two must not be mixed
    // up.
    EXPECT_EQ (texts.joinIntoString ("|"),
               juce::String (juce::CharPointer_UTF8 ("OPTIONS|Show tooltips|Check for updates|Keyboard shortcuts\xe2\x80\xa6|Controller...")));

    // Their actions run safely and open the overlays.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text.startsWith ("Keyboard"))
            it.getItem().action();
    ASSERT_NE (editor->getShortcutSheet(), nullptr);
    EXPECT_TRUE (editor->getShortcutSheet()->isVisible());

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Controller...")
        {
            // A copy of the callback, run once with the editor alive and once after its deletion.
            // A menu can outlive the editor that filled it, so the callback may not count on the
            // editor being there.
            auto action = it.getItem().action;
            action();
            ASSERT_NE (editor->getControllerSheet(), nullptr);
            EXPECT_TRUE (editor->getControllerSheet()->isVisible());
            // The same order as in TearDown, which then finds a null pointer and has nothing left
            // to do.
            editor->removeFromDesktop();
            editor.reset();
            action(); // the editor is gone: nothing happens
        }
}

TEST_F (EditorWindow, ShortcutRowsListTheProductSectionWithItsTwoKeys)
{
    open();
    const auto& rows = editor->getShortcuts().rows;
    // The sections hold 7, 10 and 8 rows, so they start at index 0, 7 and 17 and the last row is
    // 24. The check is fatal because the indices below would otherwise run past the end.
    ASSERT_EQ (rows.size(), 7u + 10u + 8u);

    struct Case { size_t index; const char* section; const char* keys; const char* action; bool hasKey; };
    const Case cases[] = {
        { 0, "CONTROLS", "Drag", "Adjust", false },
        { 1, "CONTROLS", "SHIFT + drag", "Fine adjust, 10x finer", false },
        { 5, "CONTROLS", "CTRL + click", "Reset to default", false },
        { 9, "DISPLAY OBJECTS", "SHIFT + drag", "Lock gain: horizontal only (fine lives on CTRL)", false },
        { 16, "DISPLAY OBJECTS", "ARROWS", "Nudge selected object; SHIFT = fine", false },
        { 17, "SAREX EQ", "ALT + double-click empty", "Add a dynamic band", false },
        { 21, "SAREX EQ", "CTRL Z / CTRL SHIFT Z", "Undo / redo", false },
        { 22, "SAREX EQ", "A", "Toggle A/B", true },
        { 23, "SAREX EQ", "B", "Toggle bypass", true },
        { 24, "SAREX EQ", "?", "Open this shortcut sheet", false },
    };

    for (const auto& c : cases)
    {
        const auto& row = rows[c.index];
        EXPECT_EQ (row.section, c.section) << c.index;
        EXPECT_EQ (row.keys, c.keys) << c.index;
        EXPECT_EQ (row.action, c.action) << c.index;
        // A row has a callback exactly when it has a key press. The others only describe input
        // that is handled elsewhere, even where they name a key, as the last row does.
        EXPECT_EQ ((bool) row.callback, c.hasKey) << c.index;
        EXPECT_EQ (row.keyPresses.size(), c.hasKey ? 1 : 0) << c.index;
    }

    // Each toggle of bypass is one change gesture.
    GestureCount gestures (*processor);
    rows[23].callback();
    EXPECT_EQ (bypass(), 1.0f);
    rows[23].callback();
    EXPECT_EQ (bypass(), 0.0f);
    // Two toggles give two begins and two ends: each toggle is closed before the next one starts.
    EXPECT_EQ (gestures.begun, 2);
    EXPECT_EQ (gestures.ended, 2);

    // The key is stored as a lower-case letter with no text character and no modifiers. JUCE
    // ignores the case of letter keys and an absent text character when it compares key presses,
    // but not the modifiers. That is why Caps Lock still matches and Shift doesn't.
    EXPECT_EQ (rows[22].keyPresses[0].getKeyCode(), 0x61);
    EXPECT_EQ (rows[22].keyPresses[0].getTextCharacter(), 0);
    EXPECT_TRUE (rows[22].keyPresses[0].getModifiers() == juce::ModifierKeys());
}

TEST_F (EditorWindow, MinimisingEndsTheOpenGesturesAndDropsAnUnconfirmedTypedValue)
{
    // JUCE keeps the editor visible in a minimised window; only the peer knows it is minimised.
    activateOnly (0);
    openOnScreen();
    // The real pointer rests outside: the window unmapped under it would send a crossing that
    // releases the press the peer's events hold, and end the drag without the minimise.
    sarex::test::PeerMouse::park (editor->getScreenBounds().getBottomRight() + juce::Point<int> (40, 40));
    pumpFor (50);
    const auto node = editor->getCurve().getPosition().toFloat() + editor->getCurve().getNodePosition (0);
    const auto freqBefore = processor->apvts.getRawParameterValue ("band0_freq")->load();

    GestureCount gestures (*processor);
    sarex::test::PeerMouse mouse (*editor);
    mouse.event (node, 0, 400);
    mouse.event (node, juce::ModifierKeys::leftButtonModifier);
    mouse.event (node + juce::Point<float> (30.0f, -20.0f), juce::ModifierKeys::leftButtonModifier);
    ASSERT_GE (gestures.begun, 2); // "freq" and "gain"
    ASSERT_EQ (gestures.ended, 0);
    const auto freqDragged = processor->apvts.getRawParameterValue ("band0_freq")->load();
    ASSERT_NE (freqDragged, freqBefore);

    auto& label = editor->getControlBar().freqCell.label;
    label.showEditor();
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    label.getCurrentTextEditor()->setText ("3k", true);

    ASSERT_TRUE (sarex::test::iconifyAsAWindowManagerWould (*editor->getPeer()));
    ASSERT_TRUE (kittest::pumpUntil ([this] { return editor->getPeer()->isMinimised(); }, pumpLimitMs));
    EXPECT_TRUE (editor->isVisible());
    EXPECT_TRUE (kittest::pumpUntil ([&gestures] { return gestures.ended == gestures.begun; }, pumpLimitMs));
    EXPECT_FALSE (label.isBeingEdited());
    EXPECT_EQ (processor->apvts.getRawParameterValue ("band0_freq")->load(), freqDragged) << "the typed 3k was dropped";

    mouse.event (node + juce::Point<float> (30.0f, -20.0f), 0);
    mouse.reset();
    EXPECT_EQ (gestures.ended, gestures.begun);
}

TEST_F (EditorWindow, AMinimiseThatNoReadOfTheStateSeesStillEndsTheDrag)
{
    // The window manager's iconify and restore both arrive before the application reads the window's
    // state (a busy message thread, or a quick restore): every read says "not minimised", and the
    // held pointer would go on dragging once the window is back. A node, a plate knob and a plate
    // value are dragged; once with the editor as the window, once inside a window as the standalone
    // shell holds it.
    activateOnly (0);

    for (const bool inWindow : { false, true })
    {
        SCOPED_TRACE (inWindow ? "in a window" : "the editor is the window");
        open();
        juce::Component window;
        juce::Component* topLevel = editor.get();
        editor->setTopLeftPosition (0, 0);

        if (inWindow)
        {
            window.setBounds (editor->getLocalBounds());
            window.setBroughtToFrontOnMouseClick (true); // as the shell's document window is
            window.addAndMakeVisible (*editor);
            topLevel = &window;
        }

        topLevel->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        topLevel->setVisible (true);
        ASSERT_TRUE (kittest::pumpUntil ([this] { return editor->isShowing(); }, pumpLimitMs));
        // The real pointer rests outside: the window mapped again sends no crossing, which, with the
        // server holding no button, would release the press that the peer's events hold.
        sarex::test::PeerMouse::park (topLevel->getScreenBounds().getBottomRight() + juce::Point<int> (40, 40));
        pumpFor (300);

        auto& bar = editor->getControlBar();
        const auto inBar = [&bar] (juce::Component& c) { return (bar.getPosition() + c.getBounds().getCentre()).toFloat(); };
        struct Drag { const char* what; std::function<juce::Point<float>()> from; const char* parameter; };
        const Drag drags[] = {
            { "node", [this] { return editor->getCurve().getPosition().toFloat() + editor->getCurve().getNodePosition (0); }, "band0_freq" },
            { "knob", [&] { return inBar (bar.gainCell.slider); }, "band0_gain" },
            { "value", [&] { return inBar (bar.widthCell.label); }, "band0_q" },
        };

        sarex::test::PeerMouse mouse (*topLevel);

        for (const auto& drag : drags)
        {
            SCOPED_TRACE (drag.what);
            const auto from = drag.from();
            const auto value = [this, &drag] { return processor->apvts.getRawParameterValue (drag.parameter)->load(); };
            const auto before = value();
            GestureCount gestures (*processor);
            mouse.event (from, 0, 400);
            mouse.event (from, juce::ModifierKeys::leftButtonModifier);
            for (float dy : { 6.0f, 12.0f, 30.0f })
                mouse.event (from + juce::Point<float> (dy, -dy), juce::ModifierKeys::leftButtonModifier);
            ASSERT_GE (gestures.begun, 1);
            const auto dragged = value();
            ASSERT_NE (dragged, before);

            // The editor's timers read the server's buttons at any moment, and the server holds none:
            // a read here is the one a busy run may make.
            juce::ComponentPeer::getCurrentModifiersRealtime();
            ASSERT_TRUE (sarex::test::iconifyAsAWindowManagerWould (*topLevel->getPeer()));
            ASSERT_TRUE (sarex::test::restoreAsAWindowManagerWould (*topLevel->getPeer()));
            pumpFor (400); // two of the editor's ticks
            ASSERT_FALSE (topLevel->getPeer()->isMinimised());
            EXPECT_EQ (gestures.ended, gestures.begun);

            for (float dy : { 40.0f, 60.0f })
                mouse.event (from + juce::Point<float> (dy, -dy), juce::ModifierKeys::leftButtonModifier);
            EXPECT_EQ (value(), dragged) << "the held pointer drags nothing";
            mouse.event (from + juce::Point<float> (60.0f, -60.0f), 0);
            mouse.reset();
            EXPECT_EQ (gestures.ended, gestures.begun);
            EXPECT_FALSE (bar.widthCell.label.isBeingEdited());
            pumpFor (100);
        }

        // A click raises the window while it is being delivered: that ends nothing, not even the
        // editor that the click lands in.
        const auto value = inBar (bar.widthCell.label);
        mouse.click (value);
        ASSERT_TRUE (bar.widthCell.label.isBeingEdited());
        mouse.click (value);
        EXPECT_TRUE (bar.widthCell.label.isBeingEdited());
        bar.widthCell.label.abortTextEntry();

        topLevel->removeFromDesktop();
        if (inWindow)
            window.removeChildComponent (editor.get());
        editor.reset();
    }
}

TEST_F (EditorWindow, KnobHoverEndsWhenThePointersLeavingWaitsInXlibsQueue)
{
    activateOnly (0);
    openOnScreen();
    editor->skipIntroAnimation();
    auto& knob = editor->getControlBar().gainCell.slider;
    ASSERT_TRUE (knob.isShowing());

    struct Crossings : juce::MouseListener
    {
        void mouseEnter (const juce::MouseEvent&) override { ++entered; }
        void mouseExit (const juce::MouseEvent&) override { ++left; }
        int entered = 0, left = 0;
    } crossings;
    // The pointer starts outside the window: an earlier drag may have left it warped onto the knob,
    // where moving to the knob would cross nothing.
    x::moveTo (editor->getScreenBounds().getBottomRight() + juce::Point<int> (60, 60));
    pumpFor (100);
    knob.addMouseListener (&crossings, false);

    x::moveTo (knob.getScreenBounds().getCentre());
    ASSERT_TRUE (kittest::pumpUntil ([&crossings] { return crossings.entered == 1; }, pumpLimitMs));
    pumpFor (100);

    // The server sends the leave while no message loop runs; a call that waits for the server, as the
    // editor's frames and JUCE's timers make, then reads it into Xlib's queue and the socket is quiet.
    x::moveTo (editor->getScreenBounds().getBottomRight() + juce::Point<int> (60, 60));
    ASSERT_TRUE (editor->isShowing());

    pumpFor (300);
    knob.removeMouseListener (&crossings);
    EXPECT_EQ (crossings.left, 1) << "the knob was not told that the pointer left";

    sarex::test::WholeRepaintComparison comparison (*editor);
    const auto glow = editor->getLocalArea (&editor->getControlBar(), editor->getControlBar().getGlowArea (editor->getControlBar().gainCell));
    const auto difference = comparison.compare (0, 300);
    ASSERT_TRUE (difference.isValid()) << difference.error;
    EXPECT_EQ (difference.countWithin (glow), 0) << "around the knob " << glow.toString() << "; in the window " << difference.describe();
}
