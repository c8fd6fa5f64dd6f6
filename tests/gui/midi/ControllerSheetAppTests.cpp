// The controller sheet in the running application: opened from a knob's "Learn controller" with
// xdotool, the input choice clicked, closed with Escape, and the choice found in the saved state.
#include "processor/RavekAudioProcessor.h"
#include "support/AppSession.h"

#include <gtest/gtest.h>

namespace x = sarex::test::x;
using sarex::test::isAccent;

namespace
{
/** True while the graph's accent line shows: the open sheet darkens it below the count. */
bool accentLineShows (juce::Rectangle<int> window)
{
    return x::findRowOfMostMatches (x::captureScreen(), window, isAccent, 500).has_value();
}
} // namespace

TEST (ControllerSheetApp, LearnControllerOnAKnobOpensTheSheetAndItsInputChoiceIsSaved)
{
    sarex::test::AppSession session;
    ASSERT_TRUE (session.start()) << session.failure;
    const auto window = session.window;

    // The graph stands under the 44-pixel toolbar. Band 1 is selected at the start; its plate stands at
    // the graph's left (12 in) and 12 + (676 - 24 - 18) - 128 down, the Gain knob's centre at (206, 69).
    const int graphLeft = session.graphTopLeft.x, graphTop = session.graphTopLeft.y;
    const juce::Point<int> editor { graphLeft, graphTop - 44 };
    x::moveTo ({ graphLeft + 12 + 206, graphTop + 518 + 69 });
    x::click (3);
    juce::Thread::sleep (400);
    x::key ("Down"); // "Learn controller", the menu's first item
    x::key ("Return");

    for (int i = 0; i < 50 && accentLineShows (window); ++i)
        juce::Thread::sleep (100);
    ASSERT_FALSE (accentLineShows (window)) << "the sheet did not cover the editor";

    // The sheet's panel is 880 x 560 in the middle of the 1200 x 720 editor; its "Off" word stands at
    // the top of the right column: 24 + 600 across and 52 + 20 + 36 down from the panel's corner.
    x::moveTo (editor + juce::Point<int> (160 + 24 + 600 + 12, 80 + 52 + 20 + 36 + 14));
    x::click (1);
    juce::Thread::sleep (300);

    x::run ({ "xdotool", "windowfocus", session.windowId });
    x::key ("Escape");
    ASSERT_TRUE (x::waitForRowOfMatches (window, isAccent, 500, 10000).has_value()) << "Escape did not close the sheet";

    const auto saved = session.closeAndReadState();
    ASSERT_GT (saved.getSize(), 0u) << session.failure;
    auto restored = std::make_unique<RavekAudioProcessor>();
    restored->setStateInformation (saved.getData(), (int) saved.getSize());

    // Only the sheet's input choice writes a "Controller" tree without a mapping: "Off" is the empty device.
    const auto tree = restored->apvts.state.getChildWithName ("Controller");
    ASSERT_TRUE (tree.isValid()) << "the click on Off did not reach the state";
    EXPECT_EQ ((int) tree.getProperty ("version"), 1);
    EXPECT_TRUE (tree.hasProperty ("device"));
    EXPECT_EQ (tree.getProperty ("device").toString(), "");
    EXPECT_EQ (tree.getNumChildren(), 0);
}
