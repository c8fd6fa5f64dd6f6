// The application as a user runs it: started under the test's X display, driven with xdotool, its
// state read back from the settings file the shell writes when its window is closed.
#include "editor/EqCurve.h"
#include "processor/RavekAudioProcessor.h"
#include "support/ChildApp.h"
#include "support/SavedAppState.h"
#include "support/XDriver.h"

#include <gtest/gtest.h>

namespace x = sarex::test::x;
using sarex::test::isAccent;
using sarex::test::readSavedState;
using ravek::ui::curve::xForFrequency;
using ravek::ui::curve::yForGain;

namespace
{
float valueOf (RavekAudioProcessor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue (id)->load();
}
} // namespace

TEST (AppEndToEnd, AddDragAndRemoveABandWithTheMouseAndFindExactlyThatInTheSavedState)
{
    sarex::test::ChildApp app;
    ASSERT_TRUE (app.start()) << app.error;
    ASSERT_TRUE (app.waitForWindow ("Sarex EQ", 60000)) << app.output();

    const auto id = x::findWindow ("Sarex EQ");
    ASSERT_TRUE (id.isNotEmpty());
    const auto window = x::waitForEditorSizedWindow (id);

    // The total line spans the graph's 1200 pixels (counted every other pixel).
    const auto line = x::waitForRowOfMatches (window, isAccent, 500, 30000);
    ASSERT_TRUE (line.has_value()) << "the editor's response graph did not appear";

    // The graph is 1200 x 676 with its 0 dB line at 338.
    const int graphLeft = line->x, graphTop = line->y - 338;
    auto at = [&] (double hertz, double gain) {
        return juce::Point<int> (graphLeft + juce::roundToInt (xForFrequency (hertz, 1200)),
                                 graphTop + juce::roundToInt (yForGain (gain, 18, 0, 676)));
    };

    x::moveTo (at (900, 6));
    x::click (1, 2); // adds band 6, the first free one after the factory default's six

    x::moveTo (at (900, 6));
    x::press (1);
    for (double t : { 0.1, 0.4, 0.7, 1.0 })
        x::moveTo (at (900 + 600 * t, 6 - 12 * t));
    x::release (1);

    x::moveTo (at (1500, -6));
    x::click (3);
    for (int i = 0; i < 7; ++i) // Shape, Stereo placement, Dynamic, Dynamic source, Bypass, Reset, Remove
        x::key ("Down");
    x::key ("Return");

    x::moveTo ({ window.getRight() - 20, window.getY() + 16 }); // the window's close button
    x::click (1);
    for (int i = 0; i < 100 && app.isRunning(); ++i)
        juce::Thread::sleep (100);
    ASSERT_FALSE (app.isRunning()) << app.output();

    const auto saved = readSavedState (app.home);
    ASSERT_GT (saved.getSize(), 0u) << "no filterState was saved";

    auto restored = std::make_unique<RavekAudioProcessor>();
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    auto reference = std::make_unique<RavekAudioProcessor>();

    EXPECT_EQ (valueOf (*restored, "band6_active"), 0.0f); // removed again
    EXPECT_NEAR (valueOf (*restored, "band6_freq"), 1500.0f, 1500.0f * 0.01f);
    EXPECT_NEAR (valueOf (*restored, "band6_gain"), -6.0f, 0.01f); // snapped to the whole decibel
    EXPECT_EQ (valueOf (*restored, "band6_on"), 1.0f);

    // Nothing else changed.
    for (auto* parameter : reference->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        const auto pid = ranged->getParameterID();
        if (pid == "band6_freq" || pid == "band6_gain")
            continue;
        EXPECT_EQ (valueOf (*restored, pid), valueOf (*reference, pid)) << pid;
    }
}

TEST (AppEndToEnd, SelectABandTypeItsFrequencyInThePlateTurnDynamicsOnAndFindBothInTheSavedState)
{
    sarex::test::ChildApp app;
    ASSERT_TRUE (app.start()) << app.error;
    ASSERT_TRUE (app.waitForWindow ("Sarex EQ", 60000)) << app.output();

    const auto id = x::findWindow ("Sarex EQ");
    ASSERT_TRUE (id.isNotEmpty());
    const auto window = x::waitForEditorSizedWindow (id);
    const auto line = x::waitForRowOfMatches (window, isAccent, 500, 30000);
    ASSERT_TRUE (line.has_value()) << "the editor's response graph did not appear";
    const int graphLeft = line->x, graphTop = line->y - 338;

    // Band 3 of the factory default stands at 500 Hz on the 0 dB line; a click selects it and the plate
    // (416 x 128) moves under its node, standing 12 + 18 pixels above the graph's bottom.
    const double nodeX = xForFrequency (500, 1200);
    x::moveTo ({ graphLeft + juce::roundToInt (nodeX), graphTop + juce::roundToInt (yForGain (0, 18, 0, 676)) });
    x::click (1);
    juce::Thread::sleep (400);

    const juce::Point<int> plate { graphLeft + juce::roundToInt (nodeX - 208.0), graphTop + 12 + (676 - 24 - 18) - 128 };
    x::moveTo (plate + juce::Point<int> (123, 115)); // the FREQ value: a click opens it for typing
    x::click (1);
    juce::Thread::sleep (400);
    x::run ({ "xdotool", "windowfocus", id });
    x::run ({ "xdotool", "type", "--delay", "60", "2k" });
    x::key ("Return");
    juce::Thread::sleep (300);

    x::moveTo (plate + juce::Point<int> (373, 94)); // DYN
    x::click (1);
    juce::Thread::sleep (300);

    x::moveTo ({ window.getRight() - 20, window.getY() + 16 });
    x::click (1);
    for (int i = 0; i < 100 && app.isRunning(); ++i)
        juce::Thread::sleep (100);
    ASSERT_FALSE (app.isRunning()) << app.output();

    const auto saved = readSavedState (app.home);
    ASSERT_GT (saved.getSize(), 0u) << "no filterState was saved";
    auto restored = std::make_unique<RavekAudioProcessor>();
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    auto reference = std::make_unique<RavekAudioProcessor>();

    EXPECT_NEAR (valueOf (*restored, "band2_freq"), 2000.0f, 0.5f);
    EXPECT_EQ (valueOf (*restored, "band2_dyn"), 1.0f);

    for (auto* parameter : reference->getParameters())
    {
        const auto pid = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        if (pid != "band2_freq" && pid != "band2_dyn")
            EXPECT_EQ (valueOf (*restored, pid), valueOf (*reference, pid)) << pid;
    }
}
