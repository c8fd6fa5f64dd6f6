// The editor in a real window, driven with real X pointer events: after each action, what the window
// shows equals a whole repaint of the same state, within the painting tests' 2/255.
#include "editor/RavekAudioProcessorEditor.h"
#include "kit/KitTestProcessor.h"
#include "processor/ParameterLayout.h"
#include "support/NoisePlayer.h"
#include "support/ProcessorFixture.h"
#include "support/WholeRepaintComparison.h"
#include "support/XDriver.h"

#include <gtest/gtest.h>

#include <cmath>

namespace x = sarex::test::x;

namespace
{
using kittest::pumpFor;

struct EditorStalePixels : ::testing::Test
{
    std::unique_ptr<RavekAudioProcessor> processor = sarex::test::makeProcessor();
    std::unique_ptr<RavekAudioProcessorEditor> editor;
    std::unique_ptr<sarex::test::NoisePlayer> player;

    /** Where the pointer was before the test, put back after it: without a window manager the
        keyboard focus follows the pointer, and the next test may rely on where it rests. */
    juce::Point<int> pointerBefore = [] {
        juce::StringArray lines;
        lines.addLines (x::run ({ "xdotool", "getmouselocation", "--shell" }));
        juce::Point<int> p;
        for (const auto& line : lines)
        {
            if (line.startsWith ("X="))
                p.x = line.substring (2).getIntValue();
            else if (line.startsWith ("Y="))
                p.y = line.substring (2).getIntValue();
        }
        return p;
    }();

    void TearDown() override
    {
        x::moveTo (pointerBefore);
        player.reset();
        if (editor != nullptr && editor->isOnDesktop())
            editor->removeFromDesktop();
        editor.reset();
    }

    /** The editor on screen at the top left, its entrance over and its tooltips off (a card that
        pops up between the two captures is no stale pixel). */
    void openOnScreen()
    {
        x::moveTo ({ 1900, 1060 });
        editor.reset (dynamic_cast<RavekAudioProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
        // At the design size, whatever size an earlier test left for this user.
        editor->setBounds (0, 0, 1200, 720);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);

        if (auto* tips = editor->getTooltipHost().window.get())
            tips->setTooltipsEnabled (false);

        pumpFor (2500);
        ASSERT_TRUE (editor->isShowing());
        ASSERT_GE (editor->getCurve().getCurveOpacity(), 0.99f);
    }

    /** A steady sine through the processor, for the analyser to draw. */
    void playSine (double hertz)
    {
        processor->prepareToPlay (48000.0, 480);
        player = std::make_unique<sarex::test::NoisePlayer> (*processor, 480);
        player->sineHz = hertz;
    }

    juce::Point<int> onScreen (const juce::Component& c, juce::Point<int> p) const { return c.getScreenPosition() + p; }

    void moveTo (juce::Point<int> screen, int pumpMs = 120)
    {
        x::moveTo (screen);
        pumpFor (pumpMs);
    }

    void press()
    {
        x::press (1);
        pumpFor (60);
    }

    void release()
    {
        x::release (1);
        pumpFor (60);
    }

    /** Waits a second, as a user looks, then compares with a whole repaint; the images are kept
        when anything differs. */
    sarex::test::RepaintDifference staleAfterASecond (const juce::String& name)
    {
        sarex::test::WholeRepaintComparison comparison (*editor);
        auto difference = comparison.compare (1000, 400);

        if (difference.pixels != 0)
            comparison.save (difference, name);

        return difference;
    }
};
} // namespace

TEST_F (EditorStalePixels, APressOnEmptyGraphSpaceTakesTheHoverReadoutAway)
{
    openOnScreen();
    const auto& curve = editor->getCurve();

    // Empty space above the factory default's flat line, well away from every node.
    moveTo (onScreen (curve, { 600, 150 }), 300);
    const auto hovered = sarex::test::WholeRepaintComparison (*editor).compare (0, 400);
    ASSERT_TRUE (hovered.isValid()) << hovered.error;
    ASSERT_EQ (hovered.pixels, 0) << "the hover readout itself is painted as a whole repaint would: " << hovered.describe();

    press();
    release();
    const auto stale = staleAfterASecond ("press-empty-graph");
    ASSERT_TRUE (stale.isValid()) << stale.error;
    EXPECT_EQ (stale.pixels, 0) << stale.describe();
}

TEST_F (EditorStalePixels, DraggingThePlateLeftAndUpLeftOverTwentyFourBellsLeavesNothingStale)
{
    sarex::test::setTwentyFourBells (*processor);
    playSine (1000.0);
    openOnScreen();
    auto& bar = editor->getControlBar();
    auto& curve = editor->getCurve();

    // The bands' node, left of the middle: the plate moves under it, with room to the left.
    moveTo (onScreen (curve, curve.getNodePosition (0).roundToInt()));
    press();
    release();
    moveTo ({ 1900, 1060 }, 400);
    ASSERT_TRUE (bar.isShowing());
    ASSERT_GT (bar.getX(), 400);

    for (const auto step : { juce::Point<int> (-7, 0), juce::Point<int> (-6, -3) })
    {
        const auto grip = onScreen (bar, { 208, 8 });
        moveTo (grip);
        press();
        for (int i = 1; i <= 8; ++i)
            moveTo (grip + step * i, 40);
        release();
        moveTo ({ 1900, 1060 });

        const auto stale = staleAfterASecond ("plate-drag-" + step.toString().replace (", ", "_"));
        ASSERT_TRUE (stale.isValid()) << stale.error;
        const auto plate = editor->getPanelPlate().getBoundsInParent();
        const auto onPlate = stale.countWithin (plate);
        EXPECT_EQ (stale.pixels - onPlate, 0) << "after dragging the plate by " << step.toString()
                                              << " eight times, beside it; in the window " << stale.describe();
        EXPECT_EQ (onPlate, 0) << "after dragging the plate by " << step.toString() << " eight times, on it, by up to "
                               << stale.largestWithin (plate) << "/255; in the window " << stale.describe();
    }
}

TEST_F (EditorStalePixels, ABandMenuClosedByAClickOverTheGraphLeavesNothingWhereItStood)
{
    // 24 Bells a tenth apart from 1.5 kHz, cut and boosted in turn: the menu of a boosted one opens
    // over the others' lines, and its right side ends inside the graph, where the uncovered area's
    // last column would draw fainter than in a whole repaint.
    for (int b = 0; b < ravek::numBands; ++b)
        sarex::test::setBell (*processor, b, 1500.0f * std::pow (1.1f, (float) b), b % 2 == 0 ? -16.0f : 8.0f, 2.0f);
    openOnScreen();
    auto& curve = editor->getCurve();

    const auto node = onScreen (curve, curve.getNodePosition (1).roundToInt());
    moveTo (node);
    x::click (3);
    ASSERT_TRUE (kittest::pumpUntil ([] { return x::findWindow ("menu").isNotEmpty(); }, 5000)) << "no band menu opened";
    pumpFor (300);
    const auto menuOnScreen = x::windowGeometry (x::findWindow ("menu"));
    const auto menuArea = menuOnScreen - editor->getScreenPosition();
    ASSERT_LT (menuArea.getRight(), curve.getRight()) << menuArea.toString();

    moveTo (menuOnScreen.getPosition() + juce::Point<int> (46, 113)); // "Bypass band"
    x::click (1);
    ASSERT_TRUE (kittest::pumpUntil ([] { return x::findWindow ("menu").isEmpty(); }, 5000)) << "the menu did not close";
    ASSERT_EQ (processor->apvts.getRawParameterValue (ravek::params::makeBandParamID (1, "on"))->load(), 0.0f)
        << "the click missed \"Bypass band\" in the menu at " << menuOnScreen.toString() << ", opened at " << node.toString();

    const auto stale = staleAfterASecond ("band-menu-closed");
    ASSERT_TRUE (stale.isValid()) << stale.error;
    EXPECT_EQ (stale.pixels, 0) << "where the menu stood, " << menuArea.toString() << ", " << stale.countWithin (menuArea)
                                << " px; in the window " << stale.describe();
}
