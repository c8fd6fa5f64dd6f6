/*
 * Drives one choice box without a window: the fixture answers the box's callbacks from plain
 * members, so a test sets an index or token, sends a key or a menu result and reads what arrived
 * in the chosen list. The text and curve helpers are static and are checked without a box. The
 * last test paints whole boxes into images at many origins and compares the pixels.
 */
#include "controls/CompactChoice.h"
#include "processor/ParameterLayout.h"
#include "support/ImageDifference.h"

#include <gtest/gtest.h>

using ravek::ui::CompactChoice;

namespace
{
struct Box : ::testing::Test
{
    CompactChoice box { "Filter shape", ravek::params::getBandTypeChoices() };
    int index = 0;
    int token = 3;
    std::vector<int> chosen;

    void SetUp() override
    {
        box.getIndex = [this] { return index; };
        box.onSelect = [this] (int i) { chosen.push_back (i); };
        box.getMenuToken = [this] { return token; };
        box.setSize (68, 46);
    }

    bool press (int key) { return box.keyPressed (juce::KeyPress (key)); }
};
} // namespace

TEST_F (Box, ArrowsStepAndClampAtTheEnds)
{
    // The ends still report a choice: right from 5 sends 5 again and down from 0 sends 0. Up from
    // 2 gives 3, so up and right raise the index.
    index = 5;
    EXPECT_TRUE (press (juce::KeyPress::rightKey));
    index = 0;
    EXPECT_TRUE (press (juce::KeyPress::downKey));
    index = 2;
    EXPECT_TRUE (press (juce::KeyPress::upKey));
    EXPECT_EQ (chosen, (std::vector<int> { 5, 0, 3 }));
    // Returning false lets JUCE offer the key to the parent component, so shortcuts with a
    // modifier keep working while the box has focus.
    EXPECT_FALSE (box.keyPressed (juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_FALSE (press ('x'));
}

TEST_F (Box, AMenuResultForAnotherBandIsDropped)
{
    // The second argument is the token from when the menu opened. Results are one above the index,
    // so 5 selects 4; result 0 means the menu was dismissed and selects nothing even though token
    // 4 matches.
    box.handleMenuResult (5, 3);
    token = 4; // the bar shows another band now
    box.handleMenuResult (2, 3);
    box.handleMenuResult (0, 4);
    EXPECT_EQ (chosen, (std::vector<int> { 4 }));
}

TEST_F (Box, NoBandShowsTheFirstEntryAndOnlyTheBoxRecasesIt)
{
    index = -1;
    EXPECT_EQ (box.getShownEntry(), 0);
    EXPECT_EQ (CompactChoice::recased ("Low Shelf"), "Low shelf");
    EXPECT_EQ (CompactChoice::recased ("High Pass"), "High pass");
    EXPECT_EQ (box.getItems()[1], "Low Shelf");
}

TEST (CompactChoiceIcon, ShapeCurvesFollowTheShape)
{
    struct Case { int shape; float t; float v; };
    // Shape 9 lies past the last type and gives the same peak as shape 0.
    const Case cases[] = {
        { 0, 0.5f, 1.0f },  { 3, 0.5f, -1.0f }, { 1, 0.5f, 0.5f }, { 2, 0.5f, 0.5f },
        { 4, 0.0f, -1.0f }, { 4, 1.0f, 0.0f },  { 5, 1.0f, -1.0f }, { 9, 0.5f, 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (CompactChoice::shapeCurve (c.shape, c.t), c.v, 1.0e-5f) << c.shape << " at " << c.t;
}

TEST (CompactChoicePaint, DrawsAlikeWhereverThePaintsOriginLies)
{
    // A repaint of part of the window paints with its origin elsewhere than a whole repaint: the
    // icons and chevron must come out the same, or the box keeps pixels a whole repaint changes.
    const auto placements = ravek::params::getBandTypeChoices();

    for (const auto* name : { "Filter shape", "Stereo placement" })
        for (int entry = 0; entry < 3; ++entry)
            for (const float scale : { 1.0f, 1.25f })
            {
                CompactChoice box { name, placements };
                box.getIndex = [entry] { return entry; };
                box.scale = scale;
                box.setSize (juce::roundToInt (68 * scale), juce::roundToInt (46 * scale));

                const auto paintAt = [&box] (juce::Point<int> origin) {
                    juce::Image image (juce::Image::ARGB, 1300, 800, true);
                    {
                        juce::Graphics g (image);
                        g.fillAll (juce::Colour (0xff0f1012));
                        g.setOrigin (origin);
                        box.paintEntireComponent (g, false);
                    }
                    // The crop removes the origin, so two paintings can be compared pixel by
                    // pixel.
                    return image.getClippedImage (box.getLocalBounds() + origin).createCopy();
                };

                const auto atZero = paintAt ({});
                int largest = 0;

                // The largest x is 1197 and the box is at most 85 wide, so it stays inside the
                // 1300 pixel image.
                for (int x = 0; x < 1200; x += 7)
                    largest = std::max (largest, sarex::test::largestChannelDifference (atZero, paintAt ({ x, (x * 5) % 700 })));

                EXPECT_LE (largest, 2) << name << ", entry " << entry << ", scale " << scale;
            }
}
