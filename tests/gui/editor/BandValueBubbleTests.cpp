/*
 * Opens the value bubble on a curve, types into its rows as text and checks what reaches the
 * band's parameters, the undo history and the screen. Typed text stays in the fields until
 * applyEdits or the Return key hands it over, while dismissal or Escape drops it. The curve owns
 * the bubble, and the tests keep one reference to it through closing and reopening. History is
 * cleared after a band is set up wherever undo steps are checked, so that the setup does not
 * count.
 */
#include "editor/BandValueBubble.h"
#include "editor/CurveFixture.h"
#include "controls/ValueText.h"

using namespace ravek::ui;
using sarex::test::CurveFixture;

namespace
{
struct BubbleTest : CurveFixture
{
    void SetUp() override
    {
        CurveFixture::SetUp();
        // On screen, as in use: the bubble's fields take the keyboard focus.
        curve.addToDesktop (0);
        curve.setVisible (true);
    }

    BandValueBubble& open (int band)
    {
        curve.showValueBubble (band);
        auto* bubble = curve.getValueBubble();
        EXPECT_NE (bubble, nullptr);
        return *bubble;
    }

    // Sets the text without a change notification, so nothing is written to the parameter until
    // the edits are applied.
    static void type (BandValueBubble& bubble, int row, const juce::String& text)
    {
        bubble.getRow (row).editor.setText (text, false);
    }
};
} // namespace

TEST_F (BubbleTest, FillsItsRowsForTheBandShape)
{
    addBand (2, 1234.5f, -0.04f, 0, 0.707f);
    auto& bell = open (2);
    EXPECT_TRUE (bell.isVisible());
    const juce::StringArray bellRows { bell.getRow (0).label.getText(), bell.getRow (1).label.getText(), bell.getRow (2).label.getText() };
    EXPECT_EQ (bellRows, juce::StringArray ({ "FREQ", "GAIN", "Q" }));
    EXPECT_EQ (bell.getRow (0).editor.getText(), ravek::text::frequencyToText (get (2, "freq")));
    EXPECT_TRUE (bell.getRow (0).editor.getText().startsWith ("1.23"));
    // -0.04 rounds to zero at one decimal, and the sign has to go with it: "0.0", not "-0.0".
    EXPECT_EQ (bell.getRow (1).editor.getText(), "0.0");
    EXPECT_EQ (bell.getRow (2).editor.getText(), "0.71");

    addBand (3, 500.0f, 0.0f, 5);
    // This shape shows a slope in the third row where the bell shows Q. The parameter holds a
    // choice index while the field shows its value: index 1 reads 24, and typing 48 stores index
    // 2.
    set (3, "slope", 1.0f);
    auto& lowPass = open (3);
    EXPECT_EQ (lowPass.getRow (2).label.getText(), "SLOPE");
    EXPECT_EQ (lowPass.getRow (2).editor.getText(), "24");

    forgetHistory();
    type (lowPass, 2, "48");
    lowPass.applyEdits();
    EXPECT_EQ (get (3, "slope"), 2.0f);
    EXPECT_FALSE (lowPass.isVisible());
}

TEST_F (BubbleTest, FreqTextOfATypedFrequencyReadsAsTyped)
{
    // What the parameter's float keeps of a typed frequency (999.99994 for 1000) reopens as typed.
    struct Case { const char* typed; const char* shown; };
    for (const auto& c : { Case { "1k", "1.000k" }, Case { "2.5k", "2.500k" }, Case { "440", "440.000" }, Case { "10k", "10.000k" } })
    {
        addBand (1, 300.0f, 2.0f);
        auto& bubble = open (1);
        type (bubble, 0, c.typed);
        bubble.applyEdits();
        // Reopening fills the row again from the stored parameter, so the check sees the round
        // trip and not the text typed above.
        open (1);
        EXPECT_EQ (bubble.getRow (0).editor.getText(), c.shown) << c.typed << " stored as " << get (1, "freq");
        bubble.dismiss();
    }
}

TEST_F (BubbleTest, ReturnWithoutEditsLeavesNoUndoStep)
{
    addBand (1, 1000.0f, 2.0f);
    forgetHistory();
    auto& bubble = open (1);
    bubble.applyEdits();
    EXPECT_FALSE (bubble.isVisible());
    EXPECT_TRUE (undoSteps().isEmpty());

    // A text that does not parse counts as unchanged too.
    open (1);
    // F#11 is still accepted and clamped in the note name test below; G11, one semitone higher, is
    // already refused.
    type (bubble, 0, "G11");
    type (bubble, 2, "0");
    bubble.applyEdits();
    EXPECT_TRUE (undoSteps().isEmpty());
    EXPECT_NEAR (get (1, "freq"), 1000.0f, 0.01f);
}

TEST_F (BubbleTest, TwoEditsAreOneUndoStepRestoringBoth)
{
    addBand (1, 500.0f, 2.0f);
    forgetHistory();
    auto& bubble = open (1);
    type (bubble, 0, "1k");
    type (bubble, 1, "-3");
    bubble.applyEdits();

    EXPECT_NEAR (get (1, "freq"), 1000.0f, 0.5f);
    EXPECT_NEAR (get (1, "gain"), -3.0f, 1e-3);
    // Both rows are applied inside one named step, so the single undo below has to bring back 500
    // Hz and 2 dB together.
    EXPECT_EQ (undoSteps(), juce::StringArray ({ "Edit band values" }));

    processor->undoGuard.undo();
    EXPECT_NEAR (get (1, "freq"), 500.0f, 0.5f);
    EXPECT_NEAR (get (1, "gain"), 2.0f, 1e-3);
}

TEST_F (BubbleTest, NoteNamesAndValuesBeyondTheRange)
{
    addBand (0, 1000.0f);
    struct Case { const char* typed; float hertz; };
    // A note name resolves to its pitch, and a value above the range is clamped to 30000 Hz
    // instead of being refused.
    for (const auto& c : { Case { "A4", 440.0f }, Case { "99999", 30000.0f }, Case { "F#11", 30000.0f } })
    {
        auto& bubble = open (0);
        type (bubble, 0, c.typed);
        bubble.applyEdits();
        EXPECT_NEAR (get (0, "freq"), c.hertz, 0.5f) << c.typed;
    }
}

TEST_F (BubbleTest, AShapeChangedWhileOpenAppliesNothing)
{
    addBand (4, 1000.0f, 1.0f);
    forgetHistory();
    auto& bubble = open (4);
    type (bubble, 1, "6");
    // The bubble was filled for shape 0. Once the type differs, the typed 6 dB is dropped and the
    // bubble still closes.
    set (4, "type", 4.0f);
    bubble.applyEdits();
    EXPECT_EQ (get (4, "gain"), 1.0f);
    EXPECT_FALSE (bubble.isVisible());

    // The old shape is put back so that the second half depends on the active flag alone.
    set (4, "type", 0.0f);
    open (4);
    type (bubble, 1, "6");
    set (4, "active", 0.0f);
    bubble.applyEdits();
    EXPECT_EQ (get (4, "gain"), 1.0f);
}

TEST_F (BubbleTest, PlacedBesideTheNodeAndFlippedNearEdges)
{
    struct Case { float hertz, gain; };
    // 960 x 400 graph at 18 dB: beside and above the node, to its left near the right edge, 4 px
    // below the top edge for a node at the top, and above a node on the bottom edge.
    const Case cases[] = { { 1000, 0 }, { 25000, 0 }, { 1000, 18 }, { 10, -18 } };

    for (const auto& c : cases)
    {
        addBand (5, c.hertz, c.gain);
        auto& bubble = open (5);
        const auto node = curve.getLivePoint (5);
        // The bubble is 208 wide with a 16 px gap, and 956 is the graph width less a 4 px margin.
        // A node beyond x = 732 therefore flips it to the left, where 224 is the width plus the
        // gap.
        const float expectedX = node.x + 16.0f + 208.0f > 956.0f ? node.x - 224.0f : node.x + 16.0f;
        EXPECT_EQ (bubble.getX(), juce::roundToInt (juce::jlimit (4.0f, 960.0f - 212.0f, expectedX))) << c.hertz;
        // 148 is the height of 136 plus a 12 px gap. A node at y = 200 gives 52; one at the top
        // edge gives -148, which is clamped to 4.
        EXPECT_EQ (bubble.getY(), juce::jlimit (4, 400 - 140, juce::roundToInt (node.y - 148.0f))) << c.gain;
        EXPECT_EQ (bubble.getWidth(), 208);
        EXPECT_EQ (bubble.getHeight(), 136);
    }

    addBand (5, 1000.0f, 18.0f);
    EXPECT_EQ (open (5).getY(), 4);
    addBand (5, 1000.0f, 0.0f);
    // Fixed numbers, independent of the formula above: they correspond to a node at (552, 200).
    EXPECT_EQ (open (5).getPosition(), juce::Point<int> (568, 52));
    addBand (5, 25000.0f, 0.0f);
    EXPECT_LT (open (5).getRight(), (int) curve.getLivePoint (5).x); // flipped to the left of the node
}

TEST_F (BubbleTest, RowsAreLaidOutInTheTitleStripsShadow)
{
    addBand (0, 1000.0f);
    auto& bubble = open (0);
    for (int i = 0; i < 3; ++i)
    {
        // Rows repeat every 32 px from y = 30, so the third spans 94 to 122 of the 136 px height.
        EXPECT_EQ (bubble.getRow (i).label.getBounds(), juce::Rectangle<int> (12, 30 + 32 * i, 48, 28));
        EXPECT_EQ (bubble.getRow (i).editor.getBounds(), juce::Rectangle<int> (66, 30 + 32 * i, 130, 28));
    }
}

TEST_F (BubbleTest, ReturnAndEscapeKeysOfTheBubble)
{
    addBand (0, 1000.0f, 1.0f);
    auto& bubble = open (0);
    type (bubble, 1, "4");
    EXPECT_TRUE (bubble.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (bubble.isVisible());
    EXPECT_EQ (get (0, "gain"), 1.0f);

    open (0);
    type (bubble, 1, "4");
    EXPECT_TRUE (bubble.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (get (0, "gain"), 4.0f);
    // A key the bubble has no use for must report false, so that it can travel on to other
    // handlers.
    EXPECT_FALSE (bubble.keyPressed (juce::KeyPress ('x')));

    // The graph's Escape closes an open bubble first.
    open (0);
    EXPECT_TRUE (curve.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (bubble.isVisible());
}
