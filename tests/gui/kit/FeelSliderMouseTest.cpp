// Feel slider driven by mouse and wheel events through a real window peer (JUCE's own event dispatch).
#include "kit/FeelSlider.h"
#include "kit/KitTestProcessor.h"
#include "support/WindowFocus.h"

#include <gtest/gtest.h>

#include <memory>

using namespace varlo4::ui;
using kittest::GestureRecorder;
using Kind = GestureRecorder::Kind;

namespace
{
using juce::ModifierKeys;

// Records the ids it is asked to open a sheet for. It sits between window and slider as a parent,
// so a test can take the context away by moving the slider straight under the window.
struct Context : juce::Component, ControllerContext
{
    juce::StringArray opened;
    void openControllerSheet (const juce::String& id) override { opened.add (id); }
};

// Sends input through the window's peer, so JUCE finds the target and makes the press, drag and
// release itself. The slider's value then goes through the attachment to the gain parameter, where
// the recorder notes the gestures and values that the tests check. Member order matters: the
// processor must exist before the reference and the recorder that use its parameter, and the
// slider is destroyed before the components around it.
struct MouseFixture : ::testing::Test
{
    kittest::KitTestProcessor processor;
    juce::AudioParameterFloat& gain = *processor.gain;
    GestureRecorder recorder { gain };
    juce::Component window; // top level; the slider sits in the context inside it
    Context context;
    FeelSlider slider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
    // Time stamp of the events sent, moved on by the helpers. Whether two clicks count as a
    // double-click thus depends on the test and not on the speed of the machine.
    juce::int64 clock = juce::Time::currentTimeMillis();

    void SetUp() override
    {
        window.setBounds (100, 100, 320, 60);
        context.setBounds (0, 0, 320, 60);
        slider.setBounds (10, 10, 300, 40);
        context.addAndMakeVisible (slider);
        window.addAndMakeVisible (context);
        window.addToDesktop (0);
        window.setVisible (true);
        // A fatal failure in SetUp makes googletest skip the test body, so no test goes on to use
        // a null peer.
        ASSERT_TRUE (kittest::pumpUntil ([this] { return window.getPeer() != nullptr && window.isShowing(); }, 2000));

        // Popup menus close at once unless the process owns the focused window.
        ASSERT_TRUE (sarex::test::grabWindowFocus (*window.getPeer(), 2000));
        kittest::pumpFor (50);

        // The attachment sets its own double-click value, so the feel comes after it, as in the product.
        attachment = std::make_unique<juce::SliderParameterAttachment> (gain, slider);
        // The steps of 1.0 and 0.1 and the reset value of -6 are what the tests expect below. The
        // reset value differs from the starting value of 0, so a reset can't be mistaken for no
        // change.
        Feel feel;
        feel.stepMode = Feel::gridSteps;
        feel.coarseStep = 1.0;
        feel.fineStep = 0.1;
        feel.resetValue = -6.0;
        slider.setFeel (feel);
        // Cleared last, so that the tests count only what their own input causes.
        recorder.events.clear();
        // The modifier state is global to the process and would otherwise carry over from another
        // test.
        ModifierKeys::currentModifiers = {};
    }

    // The order matters. Menus are dismissed and messages pumped while the slider still exists,
    // then a held gesture is ended while the attachment can still pass that on to the parameter,
    // and only then does the attachment go.
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        kittest::pumpFor (20);
        slider.endHeldGesture();
        attachment.reset();
        ModifierKeys::currentModifiers = {};
        window.removeFromDesktop();
    }

    // Turns an x inside the slider into window coordinates. The slider starts at x 10 and spans y
    // 10 to 50, so at (150) gives (160, 30), the middle of its 300 by 40 area.
    juce::Point<float> at (float sliderX) const { return { 10.0f + sliderX, 30.0f }; }
    juce::Point<float> centre() const { return at (150.0f); }

    // Sends one pointer state, and JUCE derives the event from the change: a button that was up
    // before makes a press, one still down makes a drag, and none makes a move or a release. Each
    // call moves the clock on by 20 ms unless told otherwise.
    void mouse (juce::Point<float> position, int modifiers, int advanceMs = 20)
    {
        clock += advanceMs;
        // Code may read the keys from the global state instead of the event, so both have to
        // agree. The button is left to the event dispatch.
        ModifierKeys::currentModifiers = ModifierKeys (modifiers).withoutMouseButtons();
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, ModifierKeys (modifiers),
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation, clock);
    }

    // Move, press, release, with the keys held until after the release. That takes 60 ms of the
    // test's clock, so two clicks in a row at one place form a double-click.
    void click (juce::Point<float> position, int keyModifiers, int button = ModifierKeys::leftButtonModifier)
    {
        mouse (position, 0);
        mouse (position, keyModifiers | button);
        mouse (position, keyModifiers);
    }

    void wheel (float deltaY)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        // Wheel events follow real time, so a pause made with pumpFor shows in their time stamps.
        // The clock + 1 keeps each one later than the last event even within the same millisecond.
        clock = std::max (clock + 1, juce::Time::currentTimeMillis());
        window.getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, centre(), clock, details);
    }

    // A popup menu counts as a modal component while it is open, and index 0 is the front one.
    // Null means that no menu is up.
    static juce::Component* popup()
    {
        auto* manager = juce::ModalComponentManager::getInstance();
        return manager->getNumModalComponents() > 0 ? manager->getModalComponent (0) : nullptr;
    }
};
} // namespace

// Five notches of the coarse step 1.0 take the gain from 0 to 5. They must share one gesture,
// which stays open between notches and closes by itself once the wheel has rested.
TEST_F (MouseFixture, WheelNotchesAHundredMillisecondsApartAreOneGestureEndingAfterTheGap)
{
    std::vector<juce::uint32> times;
    for (int i = 0; i < 5; ++i)
    {
        // Pumping instead of sleeping lets timers run between the notches, so a gesture that ended
        // too early would be caught.
        if (i > 0)
            kittest::pumpFor (100);
        wheel (0.2f); // one notch each
        times.push_back (juce::Time::getMillisecondCounter());
    }

    // A pause of 350 ms or more comes too close to the 400 ms gap checked below. The gesture could
    // then rightly end in the middle of the series, so such a run proves nothing and is skipped.
    for (size_t i = 1; i < times.size(); ++i)
        if (times[i] - times[i - 1] >= 350)
            GTEST_SKIP() << "the machine stalled between two wheel events";

    EXPECT_FLOAT_EQ (gain.get(), 5.0f);
    EXPECT_EQ (recorder.count (Kind::begin), 1);
    EXPECT_EQ (recorder.count (Kind::value), 5);
    EXPECT_EQ (recorder.count (Kind::end), 0);

    ASSERT_TRUE (kittest::pumpUntil ([&] { return recorder.count (Kind::end) > 0; }, 3000));
    EXPECT_EQ (recorder.count (Kind::end), 1);
    // times.back() is taken after the wheel call returns, so the measured gap can only come out
    // shorter than the real one, never longer.
    EXPECT_GE (recorder.last (Kind::end)->ms - times.back(), 400u);
    EXPECT_FALSE (recorder.anyNested());
}

TEST_F (MouseFixture, ShiftWheelStepsFine)
{
    // wheel() passes no keys of its own, so Shift is set in the global state.
    ModifierKeys::currentModifiers = ModifierKeys (ModifierKeys::shiftModifier);
    wheel (0.2f);
    wheel (-0.9f); // two notches down
    // One fine step up and two down: 0 + 0.1 - 0.2 = -0.1. The tolerance allows for float rounding
    // in the normalised parameter value.
    EXPECT_NEAR (gain.get(), -0.1f, 1.0e-4f);
}

TEST_F (MouseFixture, CtrlClickSetsTheResetValueInsideOneGesture)
{
    int gestureStarts = 0;
    slider.onGestureStart = [&] { ++gestureStarts; };

    click (centre(), ModifierKeys::ctrlModifier);

    EXPECT_FLOAT_EQ (gain.get(), -6.0f);
    // A single value between begin and end shows that the press did not also move the thumb to the
    // pointer.
    EXPECT_EQ (recorder.kinds(), (std::vector<Kind> { Kind::begin, Kind::value, Kind::end }));
    EXPECT_EQ (gestureStarts, 1);
}

TEST_F (MouseFixture, PlainClickStartsANormalDrag)
{
    int gestureStarts = 0;
    slider.onGestureStart = [&] { ++gestureStarts; };

    mouse (at (225.0f), 0);
    mouse (at (225.0f), ModifierKeys::leftButtonModifier);
    EXPECT_EQ (recorder.count (Kind::begin), 1);
    // The press lands at 225 of 300, three quarters along the slider, so the value must jump
    // before any drag.
    EXPECT_GT (gain.get(), 5.0f) << "the press moved the thumb to the click";

    mouse (at (280.0f), ModifierKeys::leftButtonModifier);
    // Read while the button is still down, so it is the drag that set the value and not the
    // release.
    const auto dragged = gain.get();
    mouse (at (280.0f), 0);

    EXPECT_GT (dragged, 15.0f);
    EXPECT_EQ (recorder.count (Kind::begin), 1);
    EXPECT_EQ (recorder.count (Kind::end), 1);
    EXPECT_EQ (gestureStarts, 1);
}

TEST_F (MouseFixture, ShiftDragMovesTheValueATenthAsFar)
{
    const auto dragBy = [this] (int keyModifiers)
    {
        mouse (centre(), 0);
        mouse (centre(), keyModifiers | ModifierKeys::leftButtonModifier);
        // Read after the press, which may itself move the thumb to the pointer. Only the 40 pixels
        // from 150 to 190 count as the drag.
        const auto start = gain.get();
        mouse (at (190.0f), keyModifiers | ModifierKeys::leftButtonModifier);
        const auto moved = gain.get() - start;
        mouse (at (190.0f), keyModifiers);
        return moved;
    };

    const auto plain = dragBy (0);
    const auto fine = dragBy (ModifierKeys::shiftModifier);

    // Also keeps the division below meaningful, since a plain drag that moved nothing would make
    // the ratio useless.
    EXPECT_GT (plain, 4.0f);
    EXPECT_NEAR (fine / plain, 0.1f, 0.03f);
}

TEST_F (MouseFixture, DoubleClickReturnsToTheResetValue)
{
    click (at (250.0f), 0);
    click (at (250.0f), 0);
    kittest::pumpFor (20);

    EXPECT_FLOAT_EQ (gain.get(), -6.0f);
    // The first click is an ordinary press with a gesture of its own, so the number of gestures is
    // left open. What counts is that each one begun is also ended.
    EXPECT_EQ (recorder.count (Kind::begin), recorder.count (Kind::end));
}

TEST_F (MouseFixture, RefusedEditIgnoresThePress)
{
    slider.canEdit = [] { return false; };
    click (at (250.0f), 0);
    EXPECT_TRUE (recorder.events.empty());
    EXPECT_FLOAT_EQ (gain.get(), 0.0f);
}

TEST_F (MouseFixture, RightClickWithoutParameterIdOrContextShowsNoMenu)
{
    struct Case { const char* name; bool withId; bool inContext; };
    // The order matters: the parameter id set for the second case is never taken off again, so the
    // case without an id has to come first.
    const Case cases[] = { { "no parameter id", false, true }, { "no context above", true, false } };

    for (const auto& c : cases)
    {
        if (c.withId)
            setControllerParameter (slider, "gain");
        if (! c.inContext)
        {
            context.setVisible (false);
            // Adding the slider to another parent takes it out of the context. As the context
            // starts at 0, 0 in the window, the slider stays in the same place and centre() still
            // hits it.
            window.addAndMakeVisible (slider); // straight under the plain top level
        }

        click (centre(), 0, ModifierKeys::rightButtonModifier);
        // A menu may open asynchronously. Without this wait, finding none would prove nothing.
        kittest::pumpFor (50);
        EXPECT_EQ (popup(), nullptr) << c.name;
        EXPECT_EQ (recorder.count (Kind::begin), recorder.count (Kind::end)) << c.name;

        if (! c.inContext)
        {
            context.addAndMakeVisible (slider);
            context.setVisible (true);
        }
    }
}

TEST_F (MouseFixture, RightClickMenuOffersLearnControllerThenResetToDefault)
{
    setControllerParameter (slider, "gain");
    // 3 differs from both the starting value 0 and the reset value -6, so the checks can tell a
    // kept value from a reset one.
    gain.setValueNotifyingHost (gain.convertTo0to1 (3.0f));
    recorder.events.clear();

    struct Case { int downs; bool learns; float expectedDb; };
    // One press of the down key highlights the first item and two the second, so the cases also
    // fix the order of the menu.
    const Case cases[] = { { 1, true, 3.0f }, { 2, false, -6.0f } };

    for (const auto& c : cases)
    {
        clock += 1000; // two right-clicks in quick succession would be a double-click
        const auto learnedBefore = context.opened.size();
        click (centre(), 0, ModifierKeys::rightButtonModifier);
        ASSERT_TRUE (kittest::pumpUntil ([] { return popup() != nullptr; }, 2000));

        for (int i = 0; i < c.downs; ++i)
            popup()->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        popup()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        kittest::pumpUntil ([] { return popup() == nullptr; }, 2000);
        // The choice may be delivered only after the menu has closed, so messages are pumped a
        // little longer before the results are read.
        kittest::pumpFor (50);

        EXPECT_EQ (context.opened.size() - learnedBefore, c.learns ? 1 : 0) << c.downs;
        EXPECT_FLOAT_EQ (gain.get(), c.expectedDb) << c.downs;
    }

    EXPECT_EQ (context.opened, juce::StringArray ("gain"));
    // The events are not cleared between the two cases, so this also shows that choosing the learn
    // item touched the parameter not at all.
    EXPECT_EQ (recorder.kinds(), (std::vector<Kind> { Kind::begin, Kind::value, Kind::end })) << "the reset is one gesture";
}

TEST_F (MouseFixture, ResetItemIsLeftOutWhenTheResetValueLiesOutsideTheRange)
{
    setControllerParameter (slider, "gain");

    struct Case { double resetValue; int items; };
    const Case cases[] = { { -6.0, 2 }, { 100.0, 1 } };

    for (const auto& c : cases)
    {
        // Changes a copy of the current feel, so the steps from SetUp stay as they are and only
        // the reset value varies.
        auto feel = slider.getFeel();
        feel.resetValue = c.resetValue;
        slider.setFeel (feel);

        clock += 1000;
        click (centre(), 0, ModifierKeys::rightButtonModifier);
        ASSERT_TRUE (kittest::pumpUntil ([] { return popup() != nullptr; }, 2000));
        EXPECT_EQ (popup()->getNumChildComponents(), c.items) << "reset value " << c.resetValue; // one child per item

        // Closed without a choice, so the next case starts with no menu and an unchanged value.
        juce::PopupMenu::dismissAllActiveMenus();
        kittest::pumpUntil ([] { return popup() == nullptr; }, 2000);
    }
}

TEST_F (MouseFixture, DragAfterAPressTheSliderKeptToItselfMovesNothing)
{
    // Each case follows an ordinary drag, which leaves JUCE's own drag state behind.
    struct Case { const char* name; int keyModifiers; bool refuse; float expectedDb; };
    const Case cases[] = {
        { "refused press", 0, true, 0.0f },
        { "reset click held and dragged", ModifierKeys::ctrlModifier, false, -6.0f },
    };

    for (const auto& c : cases)
    {
        // Lifts the refusal of an earlier case; with no function set, editing is allowed.
        slider.canEdit = nullptr;
        mouse (at (150.0f), 0);
        mouse (at (150.0f), ModifierKeys::leftButtonModifier);
        mouse (at (200.0f), ModifierKeys::leftButtonModifier);
        mouse (at (200.0f), 0);
        // The ordinary drag left the thumb off the middle. Back at 0, a refused press has a known
        // value to keep, and clearing the events drops this change from the counts.
        gain.setValueNotifyingHost (gain.convertTo0to1 (0.0f));
        recorder.events.clear();

        if (c.refuse)
            slider.canEdit = [] { return false; };

        clock += 1000; // not a double-click
        mouse (at (100.0f), c.keyModifiers | ModifierKeys::leftButtonModifier, 1000);
        // A drag from 100 to 280 crosses most of the slider, so even a small part of it reaching
        // the value would show.
        mouse (at (280.0f), c.keyModifiers | ModifierKeys::leftButtonModifier);
        mouse (at (280.0f), c.keyModifiers);

        EXPECT_FLOAT_EQ (gain.get(), c.expectedDb) << c.name;
        // A refused press opens no gesture at all, while the reset click has the one it made for
        // itself.
        EXPECT_EQ (recorder.count (Kind::begin), c.refuse ? 0 : 1) << c.name;
        EXPECT_EQ (recorder.count (Kind::begin), recorder.count (Kind::end)) << c.name;
    }
}
