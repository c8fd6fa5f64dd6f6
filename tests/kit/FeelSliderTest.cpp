/*
 * Checks how FeelSlider turns steps, keys, resets and drags into values and gestures, and how the
 * "Learn controller" menu item finds its target. The fixture ties a slider to a parameter through
 * JUCE's attachment, and a recorder on that parameter logs each begin, value and end; the
 * remaining tests use bare components and count listener calls. The rule behind many of the tests
 * is that steps in quick succession share one held gesture, which ends after a pause, on an
 * explicit call, when another gesture starts or when the slider is destroyed. Several tests also
 * destroy objects during or before a callback to check that nothing reaches them afterwards.
 */
#include "kit/FeelSlider.h"
#include "kit/KitTestProcessor.h"

#include <gtest/gtest.h>

#include <memory>

using namespace varlo4::ui;
using kittest::GestureRecorder;
using Kind = GestureRecorder::Kind;

namespace
{
// Coarse steps move by 1.0 and fine steps by 0.1, so the expected values in the tests can be
// worked out by hand.
Feel decibelGrid (double reset = 0.0)
{
    Feel f;
    f.stepMode = Feel::gridSteps;
    f.coarseStep = 1.0;
    f.fineStep = 0.1;
    f.resetValue = reset;
    return f;
}

/** A feel slider on the test processor's gain parameter, through JUCE's slider attachment. */
struct AttachedSlider : ::testing::Test
{
    kittest::KitTestProcessor processor;
    juce::AudioParameterFloat& gain = *processor.gain;
    GestureRecorder recorder { gain };
    FeelSlider slider;
    // Members are built in declaration order and destroyed in reverse, so the attachment must stay
    // below the gain reference and the slider it binds.
    std::unique_ptr<juce::SliderParameterAttachment> attachment =
        std::make_unique<juce::SliderParameterAttachment> (gain, slider);

    // The reset value of -6 differs from the parameter's starting value of 0, so a reset that did
    // nothing would show.
    void SetUp() override { slider.setFeel (decibelGrid (-6.0)); }
    void TearDown() override
    {
        // The held gesture ends while the attachment still exists, because the attachment is what
        // passes the end on to the parameter. In the other order the parameter would be left with
        // a begin and no end.
        slider.endHeldGesture();
        attachment.reset();
    }
};

/** Counts drag notifications of a slider and can run an action inside a value change. */
struct SliderEvents : juce::Slider::Listener
{
    int dragStarts = 0, dragEnds = 0, values = 0;
    std::function<void()> onValue;

    void sliderValueChanged (juce::Slider*) override
    {
        // The count goes up before the action runs, since the action may destroy the slider that
        // is calling.
        ++values;
        if (onValue != nullptr)
            onValue();
    }
    void sliderDragStarted (juce::Slider*) override { ++dragStarts; }
    void sliderDragEnded (juce::Slider*) override { ++dragEnds; }
};

struct Context : juce::Component, ControllerContext
{
    juce::StringArray opened;
    void openControllerSheet (const juce::String& id) override { opened.add (id); }
};

// Copies each item's text and action, so that a test can run an action without showing the menu,
// even after the menu has changed. Submenus are not entered.
std::vector<std::pair<juce::String, std::function<void()>>> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<std::pair<juce::String, std::function<void()>>> items;
    juce::PopupMenu::MenuItemIterator it (menu);
    while (it.next())
        items.emplace_back (it.getItem().text, it.getItem().action);
    return items;
}
} // namespace

TEST_F (AttachedSlider, BurstOfStepsIsOneHeldChangeGesture)
{
    // The message loop does not run between these steps, so no timer can end the gesture and the
    // recorder must still show it open. Five coarse steps from 0 give 5.
    for (int i = 0; i < 5; ++i)
        slider.stepBy (1, false);

    EXPECT_FLOAT_EQ (gain.get(), 5.0f);
    EXPECT_EQ (recorder.count (Kind::begin), 1);
    EXPECT_EQ (recorder.count (Kind::value), 5);
    EXPECT_EQ (recorder.count (Kind::end), 0);

    slider.endHeldGesture();
    EXPECT_EQ (recorder.kinds(), (std::vector<Kind> { Kind::begin, Kind::value, Kind::value, Kind::value, Kind::value, Kind::value, Kind::end }));
    EXPECT_FALSE (recorder.anyNested());
}

TEST_F (AttachedSlider, HeldGestureEndsAfterFourHundredMillisecondsWithoutAStep)
{
    std::vector<juce::uint32> stepTimes;
    // The four pauses add up to about 400 ms. If the wait were counted from the first step instead
    // of the latest, the gesture could already have ended by the checks below.
    for (int i = 0; i < 5; ++i)
    {
        if (i > 0)
            kittest::pumpFor (100);
        // Taken before the step, so a stall after it can only lengthen the measured wait.
        stepTimes.push_back (juce::Time::getMillisecondCounter());
        slider.stepBy (-1, true);
    }

    // A gap near 400 ms could rightly end the gesture between two steps, so a run with a gap of
    // 350 ms or more proves nothing and is skipped. The unsigned subtraction stays correct when
    // the millisecond counter wraps.
    for (size_t i = 1; i < stepTimes.size(); ++i)
        if (stepTimes[i] - stepTimes[i - 1] >= 350)
            GTEST_SKIP() << "the machine stalled between two steps";

    EXPECT_EQ (recorder.count (Kind::begin), 1);
    EXPECT_EQ (recorder.count (Kind::end), 0);
    EXPECT_NEAR (gain.get(), -0.5f, 1.0e-4f);

    ASSERT_TRUE (kittest::pumpUntil ([&] { return recorder.count (Kind::end) > 0; }, 3000));
    EXPECT_EQ (recorder.count (Kind::end), 1);
    // Only the lower bound is checked, measured from the last step, because a timer may fire late
    // on a busy machine.
    EXPECT_GE (recorder.last (Kind::end)->ms - stepTimes.back(), 400u);
}

TEST_F (AttachedSlider, ArrowKeysStepAndShiftStepsFine)
{
    using juce::KeyPress;
    using juce::ModifierKeys;

    struct Case { int key; int modifiers; bool handled; float expectedDb; };
    // The cases build on each other, since the slider keeps its value from one to the next. The
    // fourth shows the grid rule: a coarse step down from 1.9 lands on the next whole step, 1.0,
    // and not on 0.9.
    const Case cases[] = {
        { KeyPress::upKey, 0, true, 1.0f },
        { KeyPress::rightKey, 0, true, 2.0f },
        { KeyPress::downKey, ModifierKeys::shiftModifier, true, 1.9f },
        { KeyPress::leftKey, 0, true, 1.0f },
        { KeyPress::upKey, ModifierKeys::ctrlModifier, false, 1.0f }, // left to JUCE, which ignores it
        { KeyPress::upKey, ModifierKeys::shiftModifier | ModifierKeys::altModifier, false, 1.0f },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (slider.keyPressed (KeyPress (c.key, ModifierKeys (c.modifiers), 0)), c.handled) << "key " << c.key;
        EXPECT_NEAR (gain.get(), c.expectedDb, 1.0e-4f) << "key " << c.key;
    }

    // The unhandled keys neither ended the held gesture nor began a new one.
    EXPECT_EQ (recorder.count (Kind::begin), 1) << "one burst";

    slider.setEnabled (false);
    EXPECT_FALSE (slider.keyPressed (KeyPress (KeyPress::upKey)));
    EXPECT_NEAR (gain.get(), 1.0f, 1.0e-4f);
}

TEST_F (AttachedSlider, ResetToDefaultIsOneGesture)
{
    int gestureStarts = 0;
    slider.onGestureStart = [&] { ++gestureStarts; };
    slider.stepBy (3, false);

    // The step gesture is still held here, so the reset must end it before beginning its own;
    // otherwise the two would nest. The three steps of the single stepBy call arrive as one value
    // change.
    slider.resetToDefault();

    EXPECT_FLOAT_EQ (gain.get(), -6.0f);
    EXPECT_EQ (gestureStarts, 2) << "the step burst and the reset";
    EXPECT_EQ (recorder.kinds(), (std::vector<Kind> { Kind::begin, Kind::value, Kind::end, Kind::begin, Kind::value, Kind::end }));
}

TEST_F (AttachedSlider, CanEditRefusalBlocksStepsAndResets)
{
    // The refusal has to come before any gesture begins, so the recorder must stay empty and not
    // merely show an unchanged value.
    slider.canEdit = [] { return false; };
    slider.stepBy (2, false);
    slider.resetToDefault();

    EXPECT_FLOAT_EQ (gain.get(), 0.0f);
    EXPECT_TRUE (recorder.events.empty());
}

TEST (FeelSlider, FractionStepsMoveEvenlyThroughASkewedRange)
{
    FeelSlider slider;
    // The interval of 0 means the range does no rounding of its own, which would hide the exact
    // step position.
    slider.setNormalisableRange (juce::NormalisableRange<double> (20.0, 20000.0, 0.0, 0.25));
    slider.setValue (440.0);
    Feel f; // fraction steps of 0.05
    slider.setFeel (f);

    const auto before = slider.valueToProportionOfLength (440.0);
    slider.stepBy (2, false);
    slider.endHeldGesture();

    // Steps are counted in slider length, not in value. 440 sits at about 0.381 of the length,
    // inside the step that begins at 7 * 0.05 = 0.35, so two steps up end at 9 * 0.05 = 0.45, a
    // value of about 839.
    EXPECT_NEAR (slider.valueToProportionOfLength (slider.getValue()), (std::floor (before / 0.05) + 2.0) * 0.05, 1.0e-9);
}

TEST (FeelSlider, SetFeelSetsTheResetValueAndTurnsOffTheVelocitySwapKey)
{
    FeelSlider slider;
    slider.setRange (-10.0, 10.0);
    // Sensitivity, threshold and offset differ from one another and must survive setFeel; only the
    // last argument, the swap key, may change.
    slider.setVelocityModeParameters (2.0, 3, 0.5, true);

    slider.setFeel (decibelGrid (4.0));
    EXPECT_TRUE (slider.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (slider.getDoubleClickReturnValue(), 4.0);
    EXPECT_FALSE (slider.getVelocityModeIsSwappable());
    EXPECT_DOUBLE_EQ (slider.getVelocitySensitivity(), 2.0);
    EXPECT_EQ (slider.getVelocityThreshold(), 3);
    EXPECT_DOUBLE_EQ (slider.getVelocityOffset(), 0.5);

    // The second feel must also undo the first: double-click return was on, and a feel without a
    // reset value turns it off.
    auto noReset = decibelGrid();
    noReset.hasResetValue = false;
    slider.setFeel (noReset);
    EXPECT_FALSE (slider.isDoubleClickReturnEnabled());
}

TEST (FeelSlider, DraggedValuesSnapUnlessNotDragging)
{
    FeelSlider slider;
    // With these numbers 2.15 is 0.15 from a whole step and snaps to 2.0, while 2.3 is 0.3 away
    // and stays. 0.4 is too far for the 0.2 tolerance, but lies within 0.5 of the default value
    // and so goes to 0.0.
    auto f = decibelGrid();
    f.snapStep = 1.0;
    f.snapTolerance = 0.2;
    f.defaultValue = 0.0;
    f.defaultSnapDistance = 0.5;
    slider.setFeel (f);

    EXPECT_DOUBLE_EQ (slider.snapValue (2.15, juce::Slider::absoluteDrag), 2.0);
    EXPECT_DOUBLE_EQ (slider.snapValue (2.3, juce::Slider::absoluteDrag), 2.3);
    EXPECT_DOUBLE_EQ (slider.snapValue (0.4, juce::Slider::velocityDrag), 0.0);
    EXPECT_DOUBLE_EQ (slider.snapValue (2.15, juce::Slider::notDragging), 2.15);
}

TEST (FeelSlider, SliderDestroyedByItsOwnCallbacksStopsSafely)
{
    struct Case { const char* name; int where; };
    // The cases follow the points at which a step calls out. Only the last one gets as far as a
    // value change, hence one counted value there and none in the others.
    const Case cases[] = { { "onGestureStart", 0 }, { "canEdit", 1 }, { "value listener", 2 } };

    for (const auto& c : cases)
    {
        auto slider = std::make_unique<FeelSlider>();
        slider->setRange (0.0, 10.0);
        slider->setFeel (decibelGrid());
        SliderEvents events;
        slider->addListener (&events);

        // These callbacks are stored in the slider they destroy, so they use no captures after
        // reset(). The canEdit case still answers true, so the slider must check that it is alive
        // and not rely on the answer alone.
        if (c.where == 0)
            slider->onGestureStart = [&] { slider.reset(); };
        else if (c.where == 1)
            slider->canEdit = [&] { slider.reset(); return true; };
        else
            events.onValue = [&] { slider.reset(); };

        // The call goes through a raw pointer because the callback empties the unique_ptr
        // meanwhile. After stepBy the raw pointer dangles, so only the unique_ptr and the counters
        // are read.
        auto* raw = slider.get();
        raw->stepBy (1, false);

        EXPECT_EQ (slider, nullptr) << c.name;
        EXPECT_EQ (events.values, c.where == 2 ? 1 : 0) << c.name;
    }
}

TEST (FeelSlider, DestroyingTheSliderEndsItsHeldGesture)
{
    auto slider = std::make_unique<FeelSlider>();
    slider->setRange (0.0, 10.0);
    slider->setFeel (decibelGrid());
    SliderEvents events;
    slider->addListener (&events);

    slider->stepBy (1, false);
    slider->stepBy (1, false);
    EXPECT_EQ (events.dragStarts, 1);
    EXPECT_EQ (events.dragEnds, 0);

    // The slider is destroyed here while the listener still exists, so the drag end sent on
    // destruction can be counted.
    slider.reset();
    EXPECT_EQ (events.dragEnds, 1);
}

TEST (FeelSlider, DragStartedByOthersEndsTheHeldGestureAndReportsAGestureStart)
{
    FeelSlider slider;
    slider.setRange (0.0, 10.0);
    slider.setFeel (decibelGrid());
    SliderEvents events;
    slider.addListener (&events);
    int gestureStarts = 0;
    slider.onGestureStart = [&] { ++gestureStarts; };

    slider.stepBy (1, false);
    ASSERT_EQ (gestureStarts, 1);

    {
        // The object starts a drag when built and ends it when it leaves the scope. The checks
        // stand inside the scope because leaving it adds a second drag end.
        juce::Slider::ScopedDragNotification outside (slider); // as an accessibility client would
        EXPECT_EQ (events.dragEnds, 1) << "the held gesture ended first";
        EXPECT_EQ (gestureStarts, 2);
    }

    // The listener was declared after the slider and is destroyed before it, so it must be
    // detached first.
    slider.removeListener (&events);
}

TEST (FeelSlider, LearnControllerNeedsAParameterIdAndAControllerContextAbove)
{
    Context context;
    juce::Component middle;
    FeelSlider slider;
    context.addChildComponent (middle);
    middle.addChildComponent (slider);

    juce::PopupMenu withoutId;
    EXPECT_FALSE (addLearnControllerItem (withoutId, slider));
    EXPECT_EQ (withoutId.getNumItems(), 0);

    // With the ID set, the search upwards has to pass the plain component in the middle to reach
    // the context.
    setControllerParameter (slider, "band0_gain");
    juce::PopupMenu menu;
    ASSERT_TRUE (addLearnControllerItem (menu, slider));
    const auto items = itemsOf (menu);
    ASSERT_EQ (items.size(), 1u);
    EXPECT_EQ (items[0].first, "Learn controller");

    items[0].second();
    EXPECT_EQ (context.opened, juce::StringArray ("band0_gain"));

    // The component itself does not count as its own context.
    Context lonely;
    setControllerParameter (lonely, "output");
    juce::PopupMenu none;
    EXPECT_FALSE (addLearnControllerItem (none, lonely));

    middle.removeChildComponent (&slider);
    context.removeChildComponent (&middle);
}

TEST (FeelSlider, LearnControllerItemDoesNothingOnceTheContextOrControlIsGone)
{
    struct Case { const char* name; bool dropContext; };
    const Case cases[] = { { "context gone", true }, { "control gone", false } };

    for (const auto& c : cases)
    {
        auto context = std::make_unique<Context>();
        auto control = std::make_unique<juce::Slider>();
        context->addChildComponent (*control);
        setControllerParameter (*control, "output");

        juce::PopupMenu menu;
        ASSERT_TRUE (addLearnControllerItem (menu, *control));
        auto action = itemsOf (menu)[0].second;

        // This pointer reaches into the context and is valid only while the context lives, so it
        // is read only in the case that keeps the context. In the other case the check is that the
        // action returns.
        juce::StringArray* opened = &context->opened;
        if (c.dropContext)
        {
            context->removeChildComponent (control.get());
            context.reset();
        }
        else
        {
            control.reset();
        }

        action(); // must not reach a destroyed context
        if (! c.dropContext)
        {
            EXPECT_TRUE (opened->isEmpty()) << c.name;
        }

        if (context != nullptr && control != nullptr)
            context->removeChildComponent (control.get());
    }
}

TEST (FeelSlider, AsFeelSliderFindsOnlyLiveFeelSliders)
{
    auto feelSlider = std::make_unique<FeelSlider>();
    juce::Slider plain;
    // Weak references turn null when their component is destroyed, which lets the lookup tell a
    // slider that is gone from a live one of another type.
    juce::WeakReference<juce::Component> feelRef (feelSlider.get()), plainRef (&plain);

    EXPECT_EQ (asFeelSlider (feelRef), feelSlider.get());
    EXPECT_EQ (asFeelSlider (plainRef), nullptr);

    feelSlider.reset();
    EXPECT_EQ (asFeelSlider (feelRef), nullptr);
}
