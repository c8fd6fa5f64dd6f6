// The running application: select a band on the graph, type its frequency into the control plate, turn
// its dynamics on, close the window, and find both in the state the shell saved.
#include "processor/RavekAudioProcessor.h"
#include "support/ChildApp.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
juce::String run (const juce::StringArray& args)
{
    juce::ChildProcess process;
    if (! process.start (args))
        return {};
    auto out = process.readAllProcessOutput();
    process.waitForProcessToFinish (10000);
    return out.trim();
}

void rest (int ms)
{
    std::this_thread::sleep_for (std::chrono::milliseconds (ms));
}

/** Moves the pointer onto a point of the window, lets it rest (JUCE under Xvfb loses a press that
    arrives with the move) and clicks. */
void clickAt (const juce::String& window, juce::Point<int> p)
{
    run ({ "xdotool", "mousemove", "--window", window, juce::String (p.x), juce::String (p.y) });
    rest (300);
    run ({ "xdotool", "click", "1" });
    rest (400);
}
} // namespace

TEST (BandPlateEndToEnd, TypedFrequencyAndDynamicsReachTheSavedState)
{
    if (run ({ "which", "xdotool" }).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";

    sarex::test::ChildApp app;
    ASSERT_TRUE (app.start()) << app.error;
    ASSERT_TRUE (app.waitForWindow ("Sarex EQ", 60000)) << app.output();
    rest (1500);

    const auto window = run ({ "xdotool", "search", "--name", "^Sarex EQ$" }).upToFirstOccurrenceOf ("\n", false, false);
    ASSERT_TRUE (window.isNotEmpty());

    // The editor (1200 x 720) sits at the bottom of the window inside its border.
    const auto geometry = run ({ "xdotool", "getwindowgeometry", window });
    const auto size = geometry.fromFirstOccurrenceOf ("Geometry: ", false, false).upToFirstOccurrenceOf ("\n", false, false);
    const int w = size.upToFirstOccurrenceOf ("x", false, false).getIntValue();
    const int h = size.fromFirstOccurrenceOf ("x", false, false).getIntValue();
    ASSERT_GE (w, 1200) << geometry;
    const int border = (w - 1200) / 2;
    const juce::Point<int> editor { border, h - border - 720 };

    // Band 3 of the default setting stands at 500 Hz on the 0 dB line; once selected, the plate stands
    // under it at the bottom of the graph (x 586 - 208, y 562).
    clickAt (window, editor + juce::Point<int> (586, 381));
    const juce::Point<int> plate = editor + juce::Point<int> (378, 562);
    clickAt (window, plate + juce::Point<int> (123, 115)); // the FREQ value opens for typing
    run ({ "xdotool", "windowfocus", window });
    rest (200);
    run ({ "xdotool", "type", "--delay", "60", "2k" });
    rest (200);
    run ({ "xdotool", "key", "Return" });
    rest (400);
    clickAt (window, plate + juce::Point<int> (373, 94)); // DYN

    // JUCE's own close button at the top right saves "filterState".
    clickAt (window, { w - 22, 15 });
    for (int i = 0; i < 200 && app.isRunning(); ++i)
        rest (50);
    ASSERT_FALSE (app.isRunning()) << app.output();

    const auto settings = juce::XmlDocument::parse (app.home.getChildFile (".config/Sarex EQ.settings"));
    ASSERT_NE (settings, nullptr);
    juce::String encoded;
    for (auto* value : settings->getChildIterator())
        if (value->getStringAttribute ("name") == "filterState")
            encoded = value->getStringAttribute ("val");
    ASSERT_TRUE (encoded.isNotEmpty());

    juce::MemoryBlock chunk;
    ASSERT_TRUE (chunk.fromBase64Encoding (encoded));
    auto restored = std::make_unique<RavekAudioProcessor>();
    restored->setStateInformation (chunk.getData(), (int) chunk.getSize());

    EXPECT_NEAR (restored->apvts.getRawParameterValue ("band2_freq")->load(), 2000.0f, 0.5f);
    EXPECT_GT (restored->apvts.getRawParameterValue ("band2_dyn")->load(), 0.5f);
    EXPECT_LT (restored->apvts.getRawParameterValue ("band1_dyn")->load(), 0.5f) << "only the selected band changed";
}
