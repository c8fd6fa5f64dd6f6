// The application as a user runs it: started under the test's X display, driven with xdotool, its
// state read back from the settings file the shell writes when its window is closed.
#include "editor/EqCurve.h"
#include "processor/RavekAudioProcessor.h"
#include "support/AppSession.h"

#include <gtest/gtest.h>

namespace x = sarex::test::x;
using ravek::ui::curve::xForFrequency;
using ravek::ui::curve::yForGain;

namespace
{
float valueOf (RavekAudioProcessor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

/** The processor a saved state restores, checked to differ from the factory default only in the
    parameters named (those the test itself looks at). */
std::unique_ptr<RavekAudioProcessor> restoreExpectingOnly (const juce::MemoryBlock& saved, const juce::StringArray& changed)
{
    auto restored = std::make_unique<RavekAudioProcessor>();
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    auto reference = std::make_unique<RavekAudioProcessor>();

    for (auto* parameter : reference->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        EXPECT_NE (ranged, nullptr);
        if (ranged != nullptr && ! changed.contains (ranged->getParameterID()))
            EXPECT_EQ (valueOf (*restored, ranged->getParameterID()), valueOf (*reference, ranged->getParameterID()))
                << ranged->getParameterID();
    }
    return restored;
}

/** Selects band 3 of the factory default (500 Hz on the 0 dB line) with a click; the plate (416 x 128)
    moves under its node, standing 12 + 18 pixels above the graph's bottom. Returns the plate's origin. */
juce::Point<int> selectBandThreeAndFindItsPlate (juce::Point<int> graphTopLeft)
{
    const double nodeX = xForFrequency (500, 1200);
    x::moveTo (graphTopLeft + juce::Point<int> (juce::roundToInt (nodeX), juce::roundToInt (yForGain (0, 18, 0, 676))));
    x::click (1);
    juce::Thread::sleep (400);
    return graphTopLeft + juce::Point<int> (juce::roundToInt (nodeX - 208.0), 12 + (676 - 24 - 18) - 128);
}
} // namespace

TEST (AppEndToEnd, AddDragAndRemoveABandWithTheMouseAndFindExactlyThatInTheSavedState)
{
    sarex::test::AppSession session;
    ASSERT_TRUE (session.start()) << session.failure;

    auto at = [&] (double hertz, double gain) {
        return session.graphTopLeft + juce::Point<int> (juce::roundToInt (xForFrequency (hertz, 1200)),
                                                        juce::roundToInt (yForGain (gain, 18, 0, 676)));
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

    const auto saved = session.closeAndReadState();
    ASSERT_GT (saved.getSize(), 0u) << session.failure;

    // Band 6 was added, moved and removed again; nothing else changed.
    auto restored = restoreExpectingOnly (saved, { "band6_freq", "band6_gain" });
    EXPECT_EQ (valueOf (*restored, "band6_active"), 0.0f);
    EXPECT_NEAR (valueOf (*restored, "band6_freq"), 1500.0f, 1500.0f * 0.01f);
    EXPECT_NEAR (valueOf (*restored, "band6_gain"), -6.0f, 0.01f); // snapped to the whole decibel
    EXPECT_EQ (valueOf (*restored, "band6_on"), 1.0f);
}

TEST (AppEndToEnd, SelectABandTypeItsFrequencyInThePlateTurnDynamicsOnAndFindBothInTheSavedState)
{
    sarex::test::AppSession session;
    ASSERT_TRUE (session.start()) << session.failure;
    const auto plate = selectBandThreeAndFindItsPlate (session.graphTopLeft);
    x::moveTo (plate + juce::Point<int> (123, 115)); // the FREQ value: a click opens it for typing
    x::click (1);
    juce::Thread::sleep (400);
    x::run ({ "xdotool", "windowfocus", session.windowId });
    x::run ({ "xdotool", "type", "--delay", "60", "2k" });
    x::key ("Return");
    juce::Thread::sleep (300);

    x::moveTo (plate + juce::Point<int> (373, 94)); // DYN
    x::click (1);
    juce::Thread::sleep (300);

    const auto saved = session.closeAndReadState();
    ASSERT_GT (saved.getSize(), 0u) << session.failure;

    auto restored = restoreExpectingOnly (saved, { "band2_freq", "band2_dyn" });
    EXPECT_NEAR (valueOf (*restored, "band2_freq"), 2000.0f, 0.5f);
    EXPECT_EQ (valueOf (*restored, "band2_dyn"), 1.0f);
}

TEST (AppEndToEnd, OnTheDynTabWithDynOffTheGreyedCellsIgnoreDragAndWheel)
{
    sarex::test::AppSession session;
    ASSERT_TRUE (session.start()) << session.failure;
    const auto plate = selectBandThreeAndFindItsPlate (session.graphTopLeft);
    x::moveTo (plate + juce::Point<int> (376, 18)); // the DYN tab
    x::click (1);
    juce::Thread::sleep (300);

    // The greyed THR value, dragged 80 px up and wheeled (keys are left out here: with no cell to take
    // them they go on to the graph, which moves the selected band).
    const auto threshold = plate + juce::Point<int> (56, 115);
    x::moveTo (threshold);
    x::press (1);
    for (int dy : { 4, 20, 40, 60, 80 })
        x::moveTo (threshold - juce::Point<int> (0, dy));
    x::release (1);
    x::moveTo (threshold);
    x::click (4, 3); // wheel up
    juce::Thread::sleep (300);

    const auto saved = session.closeAndReadState();
    ASSERT_GT (saved.getSize(), 0u) << session.failure;
    restoreExpectingOnly (saved, {}); // nothing changed, the threshold least of all
}

TEST (AppEndToEnd, AClickOnAPlateValueTypesOverItAndADoubleClickResetsIt)
{
    sarex::test::AppSession session;
    ASSERT_TRUE (session.start()) << session.failure;
    const auto plate = selectBandThreeAndFindItsPlate (session.graphTopLeft);
    const auto typeInto = [&] (juce::Point<int> value, std::initializer_list<const char*> keys) {
        x::moveTo (value);
        x::click (1);
        juce::Thread::sleep (400);
        x::run ({ "xdotool", "windowfocus", session.windowId });
        for (const auto* name : keys)
            x::key (name);
        x::key ("Return");
        juce::Thread::sleep (300);
    };

    // The whole value is selected when typing begins: "-4" and "3" replace "0.0 dB" and "0.71".
    const auto gain = plate + juce::Point<int> (208, 115), q = plate + juce::Point<int> (293, 115);
    typeInto (gain, { "minus", "4" });
    typeInto (q, { "3" });

    x::moveTo (q);
    x::click (1, 2);
    juce::Thread::sleep (400);

    const auto saved = session.closeAndReadState();
    ASSERT_GT (saved.getSize(), 0u) << session.failure;
    auto restored = restoreExpectingOnly (saved, { "band2_gain" });
    EXPECT_NEAR (valueOf (*restored, "band2_gain"), -4.0f, 0.01f);
}
