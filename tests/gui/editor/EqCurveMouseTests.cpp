// The response graph driven by real mouse, wheel and key events through a window peer.
#include "editor/BandValueBubble.h"
#include "editor/CurveFixture.h"
#include "kit/KitTestProcessor.h"
#include "support/PeerMouse.h"
#include "support/WindowFocus.h"

#include <cmath>

using namespace ravek::ui;
using kittest::GestureRecorder;
using Kind = GestureRecorder::Kind;
using juce::ModifierKeys;

namespace
{
// Hosts the inherited graph in a real desktop window, so events enter through its peer and JUCE
// does the hit testing, focus and drag capture. The tests pass graph coordinates straight to the
// peer, which holds only while the graph sits at the window's origin.
struct CurveMouse : sarex::test::CurveFixture
{
    // Declared before the pointer, which is constructed from it. The window does not own the graph
    // added to it: the graph is in the base fixture and outlives both members.
    juce::Component window;
    sarex::test::PeerMouse pointer { window };

    void SetUp() override
    {
        CurveFixture::SetUp();
        window.setBounds (50, 50, 960, 400);
        window.addAndMakeVisible (curve);
        window.addToDesktop (0);
        window.setVisible (true);
        // The window system maps the window asynchronously, so the message loop has to run until
        // it shows. A failed assertion here also keeps the test body from running.
        ASSERT_TRUE (kittest::pumpUntil ([this] { return window.getPeer() != nullptr && window.isShowing(); }, 2000));
        ASSERT_TRUE (sarex::test::grabWindowFocus (*window.getPeer(), 2000));
        kittest::pumpFor (30);
        // The current modifiers are a JUCE static, so a key or button left by an earlier test
        // would otherwise leak into this one.
        ModifierKeys::currentModifiers = {};
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        // Gives the dismissed menus time to close while the graph and its window still exist.
        kittest::pumpFor (20);
        curve.endAllGestures();
        ModifierKeys::currentModifiers = {};
        window.removeFromDesktop();
    }

    // The modifiers are the complete state after the event: the left button flag presses or holds,
    // and 0 following it is the release. The advance sets the event's distance in time from the
    // previous one, which decides what counts as a double-click.
    void mouse (juce::Point<float> position, int modifiers, int advanceMs = 20) { pointer.event (position, modifiers, advanceMs); }

    /** Press at from, move through the points with the button held, release at the last one. */
    void drag (juce::Point<float> from, std::initializer_list<juce::Point<float>> path, int keys = 0)
    {
        pointer.drag (from, path, keys);
    }

    void wheelNotch (juce::Point<float> at, int keys = 0)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = 0.42f; // one notch
        // Keeps event times strictly increasing even when simulated advances have run ahead of
        // real time: with the pointer's clock at 5000 and the system at 4990, the notch is stamped
        // 5001.
        pointer.clock = std::max (pointer.clock + 1, juce::Time::currentTimeMillis());
        // The peer's wheel call takes no modifiers, so held keys have to be put into the static
        // first.
        ModifierKeys::currentModifiers = ModifierKeys (keys);
        window.getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, pointer.clock, details);
    }

    // Valid only for a graph 400 pixels high. At a range of 18 the height covers 36 dB, so 1 dB is
    // about 11.1 pixels, and a higher gain gives a smaller y.
    float yFor (float gain) const { return (float) curve::yForGain (gain, curve.getDisplayRange(), 0, 400); }
};
} // namespace

TEST_F (CurveMouse, DragGainSnapsToWholeDecibelsAndZeroUnlessCtrl)
{
    addBand (3, 1000.0f);
    const auto node = curve.getBandPoint (3);

    struct Case { float target; int keys; float written; };
    const Case cases[] = { { 2.88f, 0, 3.0f }, { 2.8f, 0, 2.8f }, { 0.3f, 0, 0.0f }, { -5.1f, 0, -5.0f },
                           { 0.3f, ModifierKeys::ctrlModifier, 0.3f } };

    for (const auto& c : cases)
    {
        // Puts the node back at the height read before the loop, from which each drag starts.
        set (3, "gain", 0.0f);
        // With Ctrl the node moves a quarter of the pointer's way: travel four times as far.
        const float k = (c.keys & ModifierKeys::ctrlModifier) != 0 ? 4.0f : 1.0f;
        // For a target of 0.3 dB the node must travel about 3.3 pixels, so with Ctrl the pointer
        // travels about 13.3.
        const float y = node.y + (yFor (c.target) - node.y) * k;
        // The first move goes 6 pixels towards the target's side, and the last point alone decides
        // the gain. For 0.3 dB without Ctrl the pointer passes the target and comes back.
        drag (node, { { node.x, node.y + (y > node.y ? 6.0f : -6.0f) }, { node.x, y } }, c.keys);
        EXPECT_NEAR (get (3, "gain"), c.written, 0.011f) << "target " << c.target;
    }
}

TEST_F (CurveMouse, CtrlDragMovesTheNodeAQuarterOfThePointer)
{
    addBand (2, 1000.0f);
    const auto node = curve.getBandPoint (2);
    drag (node, { { node.x + 6.0f, node.y }, { node.x + 40.0f, node.y } }, ModifierKeys::ctrlModifier);
    // 40 pixels of pointer travel, divided by four, move the node 10.
    EXPECT_NEAR (curve.getBandPoint (2).x, node.x + 10.0f, 0.1f);
    EXPECT_NEAR (get (2, "gain"), 0.0f, 1e-4);
}

TEST_F (CurveMouse, ShiftLocksGainAndAltShiftLocksFrequency)
{
    addBand (2, 1000.0f, 2.0f);
    const auto node = curve.getBandPoint (2);
    drag (node, { { node.x + 10.0f, node.y + 10.0f }, { node.x + 50.0f, node.y + 60.0f } }, ModifierKeys::shiftModifier);
    EXPECT_EQ (get (2, "gain"), 2.0f);
    EXPECT_GT (get (2, "freq"), 1100.0f);

    const float freq = get (2, "freq");
    const auto moved = curve.getBandPoint (2);
    drag (moved, { { moved.x + 10.0f, moved.y + 10.0f }, { moved.x + 50.0f, moved.y + 60.0f } },
          ModifierKeys::shiftModifier | ModifierKeys::altModifier);
    EXPECT_EQ (get (2, "freq"), freq);
    // 60 pixels down at 36 dB per 400 pixels is 5.4 dB, so 2.0 becomes -3.4, too far from a whole
    // decibel to snap.
    EXPECT_NEAR (get (2, "gain"), 2.0f - 60.0f / 400.0f * 36.0f, 0.01f);
}

TEST_F (CurveMouse, EachDragIsOneUndoStepWithOneGestureAndAClickIsNeither)
{
    addBand (4, 500.0f);
    // Drops the step left by adding the band, so the list checked below holds only what the mouse
    // did.
    forgetHistory();
    GestureRecorder freq (*curve.findBandParameter (4, "freq"));
    GestureRecorder gain (*curve.findBandParameter (4, "gain"));

    const auto node = curve.getBandPoint (4);
    drag (node, {}); // a click
    EXPECT_EQ (curve.getSelectedBand(), 4);
    EXPECT_TRUE (freq.events.empty());
    EXPECT_TRUE (gain.events.empty());
    EXPECT_TRUE (undoSteps().isEmpty());

    drag (node, { { node.x + 8.0f, node.y - 8.0f }, { node.x + 30.0f, node.y - 40.0f }, { node.x + 60.0f, node.y - 50.0f } });
    EXPECT_EQ (freq.count (Kind::begin), 1);
    EXPECT_EQ (freq.count (Kind::end), 1);
    EXPECT_EQ (gain.count (Kind::begin), 1);
    EXPECT_EQ (gain.count (Kind::end), 1);
    EXPECT_EQ (undoSteps(), juce::StringArray ({ "Move band" }));
    EXPECT_GT (get (4, "freq"), 500.0f);
    EXPECT_GT (get (4, "gain"), 3.0f);

    // One undo has to restore both parameters, since the drag wrote them under a single step.
    processor->undoGuard.undo();
    EXPECT_NEAR (get (4, "freq"), 500.0f, 0.5f);
    EXPECT_NEAR (get (4, "gain"), 0.0f, 1e-3);
}

TEST_F (CurveMouse, DragToTheRightEdgeStopsBelowNyquist)
{
    // The graph is now wider than its 960 pixel window. The last two points lie outside the window
    // and still reach the graph, because JUCE sends a drag to the component that took the press.
    curve.setBounds (0, 0, 1000, 400);
    addBand (1, 1000.0f);
    const auto node = curve.getBandPoint (1);
    drag (node, { { node.x + 10.0f, node.y }, { 999.0f, node.y }, { 1000.0f, node.y } });
    EXPECT_NEAR (get (1, "freq"), 22800.0f, 1.0f);
}

TEST_F (CurveMouse, AltClickTogglesTheBandAndSelectsIt)
{
    addBand (6, 2000.0f);
    addBand (7, 200.0f);
    // Selects the other band first, so the selection check proves that the click moved it.
    curve.setSelectedBand (7);
    forgetHistory();
    drag (curve.getBandPoint (6), {}, ModifierKeys::altModifier);
    EXPECT_EQ (get (6, "on"), 0.0f);
    EXPECT_EQ (curve.getSelectedBand(), 6);
    EXPECT_EQ (undoSteps(), juce::StringArray ({ "Toggle band" }));

    drag (curve.getBandPoint (6), {}, ModifierKeys::altModifier | ModifierKeys::shiftModifier);
    EXPECT_EQ (get (6, "on"), 0.0f); // Alt+Shift arms a drag instead

    drag ({ 20.0f, 30.0f }, {}); // empty space keeps the selection
    EXPECT_EQ (curve.getSelectedBand(), 6);
}

TEST_F (CurveMouse, DoubleClickOnEmptySpaceAddsABandAndDragsIt)
{
    addBand (0, 100.0f);
    forgetHistory();
    GestureRecorder gain (*curve.findBandParameter (1, "gain"));
    const int left = ModifierKeys::leftButtonModifier;
    const juce::Point<float> at { 600.0f, yFor (0.0f) };

    // The 400 ms pause keeps the next press from joining an earlier click.
    mouse (at, 0, 400);
    mouse (at, left);
    mouse (at, 0);
    // The second press comes 60 ms after the release and stays down: the band must exist already
    // at this press, so that the same hold can drag it.
    mouse (at, left, 60);
    EXPECT_EQ (get (1, "active"), 1.0f);
    EXPECT_EQ (curve.getSelectedBand(), 1);
    mouse (at.translated (0.0f, -50.0f), left);
    mouse (at.translated (0.0f, -50.0f), 0);

    // 50 pixels up is 4.5 dB, midway between two whole decibels and so clear of the snap.
    EXPECT_NEAR (get (1, "gain"), curve::gainForY (at.y - 50.0f, 18, 0, 400), 0.2f);
    EXPECT_EQ (undoSteps(), juce::StringArray ({ "Add band" }));
    EXPECT_EQ (gain.count (Kind::begin), gain.count (Kind::end)); // no gesture stays open after the release

    // A double-click on a node opens the value bubble instead.
    const auto node = curve.getNodePosition (1);
    mouse (node, 0, 400);
    mouse (node, left);
    mouse (node, 0);
    mouse (node, left, 60);
    mouse (node, 0);
    ASSERT_NE (curve.getValueBubble(), nullptr);
    EXPECT_TRUE (curve.getValueBubble()->isVisible());
    EXPECT_EQ (curve.getValueBubble()->getBand(), 1);

    // Tab cycles its fields: FREQ, GAIN, Q, FREQ; Shift+Tab goes back.
    auto& bubble = *curve.getValueBubble();
    ASSERT_TRUE (bubble.getRow (0).editor.hasKeyboardFocus (false));
    for (int expected : { 1, 2, 0 })
    {
        // Sent to the peer, the key goes to whichever field has the focus, so each pass depends on
        // the one before.
        window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey));
        EXPECT_TRUE (bubble.getRow (expected).editor.hasKeyboardFocus (false)) << expected;
    }
    window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey, ModifierKeys::shiftModifier, 0));
    EXPECT_TRUE (bubble.getRow (2).editor.hasKeyboardFocus (false));

    // A press on the graph while the bubble is up only closes it.
    mouse ({ 50.0f, 50.0f }, 0, 400);
    mouse ({ 50.0f, 50.0f }, left);
    mouse ({ 50.0f, 50.0f }, 0);
    EXPECT_FALSE (bubble.isVisible());
}

TEST_F (CurveMouse, TenWheelNotchesAreOneUndoStepChangeQ)
{
    addBand (5, 1000.0f, 0.0f, 0, 1.0f);
    curve.setSelectedBand (5);
    forgetHistory();

    juce::uint32 first = juce::Time::getMillisecondCounter(), lastGap = 0, previous = first;
    for (int i = 0; i < 10; ++i)
    {
        wheelNotch ({ 50.0f, 50.0f }); // over empty space: the selected band's Q
        const auto now = juce::Time::getMillisecondCounter();
        // Records the longest real pause between notches, because the coalescer works on real time
        // and not on the stamped event times.
        lastGap = std::max (lastGap, now - previous);
        previous = now;
    }

    // A pause near the coalescer's 400 ms could split the notches into two undo steps, so a run
    // that slow is skipped instead of failed. The limit leaves a 50 ms margin.
    if (lastGap >= 350)
        GTEST_SKIP() << "the machine stalled between two wheel events";

    // Each notch multiplies Q by 1.12, so ten take it from 1.0 to about 3.11.
    EXPECT_NEAR (get (5, "q"), std::pow (1.12f, 10.0f), 0.05f);
    kittest::pumpFor (600); // the coalescer closes its gesture after 400 ms of silence
    EXPECT_EQ (undoSteps(), juce::StringArray ({ "Change Q" }));

    // Alt over a band whose dynamics are off does nothing.
    wheelNotch (curve.getNodePosition (5), ModifierKeys::altModifier);
    EXPECT_NEAR (get (5, "q"), std::pow (1.12f, 10.0f), 0.05f);
}

TEST_F (CurveMouse, KeysReachTheFocusedGraph)
{
    addBand (2, 1000.0f);
    drag (curve.getBandPoint (2), {}); // a click selects and takes the focus
    ASSERT_TRUE (curve.hasKeyboardFocus (false));
    forgetHistory();

    window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_NEAR (get (2, "gain"), 0.5f, 1e-3);
    processor->apvts.copyState(); // the tree records each step when it flushes, as its timer does
    window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::backspaceKey));
    EXPECT_EQ (get (2, "active"), 0.0f);
    EXPECT_EQ (undoSteps(), juce::StringArray ({ "Nudge band", "Remove band" }));

    // With no band left, Tab is not swallowed by the graph.
    EXPECT_FALSE (curve.keyPressed (juce::KeyPress (juce::KeyPress::tabKey)));
}
