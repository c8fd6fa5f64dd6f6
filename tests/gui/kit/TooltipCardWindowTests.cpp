// Tooltip card window and host over a real window: composition, the off-hint, providers and real
// pointer movement. Times given to getTipFor are made up; only the end-to-end test uses the timer.
#include "kit/SettingsFileProbe.h"
#include "kit/TooltipHost.h"
#include "support/WindowFocus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace varlo4::ui;
using Pointer = TooltipCardWindow::Pointer;

namespace
{
constexpr int pumpLimitMs = 15000; // a generous bound: sanitized builds on a loaded machine are slow

// The tips hold an em dash as raw UTF-8 bytes, which the plain juce::String constructor for char
// pointers does not decode.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

// Has a tip but is neither a button nor a slider, so the tests can tell how the card window treats
// a plain area and a control. The flat fill gives the backdrop test a colour it knows in advance.
struct TipPanel : juce::Component, juce::SettableTooltipClient
{
    juce::Colour fill { 0xff202020 };
    void paint (juce::Graphics& g) override { g.fillAll (fill); }
};

/** An editor-like window: two controls, a slider, a tooltip toggle and a large panel with a tip. */
struct Editor : juce::Component
{
    juce::TextButton gain { "Gain" }, mix { "Mix" }, tips { "Tips" };
    juce::Slider freq;
    TipPanel graph;
    juce::Component empty;

    Editor()
    {
        // The tips follow one pattern: a title, a dash, a first sentence and the rest. A card
        // shows these as separate lines, so this one gives the title GAIN, the body "Boosts the
        // band." with a capital added, and the detail "Range is 24 dB".
        gain.setTooltip (utf8 ("GAIN \xe2\x80\x94 boosts the band. Range is 24 dB"));
        mix.setTooltip (utf8 ("MIX \xe2\x80\x94 blends dry and wet. 0 to 100 %"));
        freq.setTooltip (utf8 ("FREQ \xe2\x80\x94 sets the frequency. From 20 Hz up"));
        graph.setTooltip (utf8 ("GRAPH \xe2\x80\x94 drag the nodes"));

        // The graph is added first and so lies behind the controls. The member called empty is
        // never added; it only serves as a component without a tip.
        for (auto* c : std::initializer_list<juce::Component*> { &graph, &gain, &mix, &freq, &tips })
            addAndMakeVisible (c);

        setSize (600, 400);
        // 400 by 200 is a third of the 600 by 400 editor, which keeps the graph below the 60 %
        // limit that the avoid list test crosses later.
        graph.setBounds (0, 60, 400, 200);
        gain.setBounds (20, 10, 80, 30);
        mix.setBounds (120, 10, 80, 30);
        tips.setBounds (520, 10, 60, 30);
        freq.setBounds (200, 300, 200, 30);
    }
};

// Drives the tooltip window by hand: rest() and leave() call getTipFor with made-up times and a
// fixed pointer position, so delays can be checked to the millisecond without waiting. The
// settings folder is removed before and after each test, because the number of off-hints shown is
// kept on disk and would otherwise carry over.
struct CardFixture : ::testing::Test
{
    // Made-up time in milliseconds that only moves forward, so that delays and quiet times add up
    // across the steps of a test.
    juce::uint32 now = 100000;

    void SetUp() override { kittest::removeSettingsFolder(); }
    void TearDown() override { kittest::removeSettingsFolder(); }

    static void showOnDesktop (juce::Component& c, int x, int y)
    {
        c.setTopLeftPosition (x, y);
        c.addToDesktop (0);
        c.setVisible (true);
        // A fatal assertion here returns from this helper only; the calling test carries on after
        // it.
        ASSERT_TRUE (kittest::pumpUntil ([&] { return c.getPeer() != nullptr && c.isShowing(); }, pumpLimitMs));
        ASSERT_TRUE (sarex::test::grabWindowFocus (*c.getPeer(), pumpLimitMs)); // tips are only given to the foreground process
    }

    /** Rests the pointer on a component for restMs and returns the card then due (empty if none). */
    juce::String rest (TooltipCardWindow& window, juce::Component& c, int restMs = 850)
    {
        now += 2000; // far from any earlier hide
        // The first question starts the wait and its answer is dropped. The second, restMs later
        // at the same position, tells whether the card is due by then.
        window.getTipFor (c, { now, position });
        now += (juce::uint32) restMs;
        return window.getTipFor (c, { now, position });
    }

    /** Moves the pointer to where there is no tip. */
    void leave (TooltipCardWindow& window, juce::Component& nothing)
    {
        // Asking about a component without a tip ends the current card, so the next rest starts
        // anew.
        now += 10;
        window.getTipFor (nothing, { now, position });
    }

    juce::Point<float> position { 10.0f, 10.0f };
};
} // namespace

TEST_F (CardFixture, CardsAreComposedFromTheTipAndCarryTheOffHintThreeTimes)
{
    Editor editor;
    showOnDesktop (editor, 100, 100);
    TooltipHost host (editor);
    auto& window = *host.window;
    // With a toggle attached, the off-hint can name it by its button text, here Tips.
    host.attachToggle (editor.tips, {});

    const auto first = TipText::fromString (rest (window, editor.gain));
    EXPECT_EQ (first.title, "GAIN");
    EXPECT_EQ (first.body, "Boosts the band.");
    EXPECT_EQ (first.detail, "Range is 24 dB");
    EXPECT_EQ (first.note, "The Tips key turns these off.");
    // The count is already in the file while the card is still up, so another process can read it
    // at once.
    EXPECT_EQ (kittest::readSettingsOnDisk()["tooltipsOffHintShown"], "1");

    // One rest a little short of the delay shows nothing.
    leave (window, editor.empty);
    // 849 ms is one short of the default 850. As no card appears, no hint is used up either.
    EXPECT_EQ (rest (window, editor.mix, 849), juce::String());

    // Hidden toggle: the hint points to the options menu.
    leave (window, editor.empty);
    editor.tips.setVisible (false);
    EXPECT_EQ (TipText::fromString (rest (window, editor.mix, 1)).note, juce::String()); // still waiting
    // The second hint of the three. It counts like the first although its words differ.
    EXPECT_EQ (TipText::fromString (rest (window, editor.mix)).note, TooltipCardWindow::offHintForMenu());
    editor.tips.setVisible (true);

    // The toggle's own tip never carries the hint.
    leave (window, editor.empty);
    // The toggle's card uses up no hint, so one is still left for the slider that follows.
    EXPECT_EQ (TipText::fromString (rest (window, editor.tips)).note, juce::String());

    leave (window, editor.empty);
    EXPECT_EQ (TipText::fromString (rest (window, editor.freq)).note, "The Tips key turns these off.");

    leave (window, editor.empty);
    EXPECT_EQ (TipText::fromString (rest (window, editor.graph)).note, juce::String()); // three shown already
    // Three hints for gain, mix and freq. The cards without one, for the toggle and the graph,
    // have not raised the count.
    EXPECT_EQ (kittest::readSettingsOnDisk()["tooltipsOffHintShown"], "3");
}

TEST_F (CardFixture, HintNamesAButtonWithoutTextTips)
{
    Editor editor;
    showOnDesktop (editor, 100, 100);
    TooltipHost host (editor);
    // Two spaces make a text that is not empty but still names nothing. The hint must then fall
    // back to the word Tips instead of printing the blanks.
    editor.tips.setButtonText ("  ");
    host.attachToggle (editor.tips, {});
    EXPECT_EQ (TipText::fromString (rest (*host.window, editor.gain)).note, "The Tips key turns these off.");
}

TEST_F (CardFixture, TwoEditorsOpenAtOnceShowAtMostThreeOffHintsBetweenThem)
{
    Editor first, second;
    showOnDesktop (first, 50, 50);
    showOnDesktop (second, 700, 50);
    // Both hosts exist before the first hint is shown, so neither can know from its start what the
    // other will use up. Only the shared count can keep the total at three.
    TooltipHost a (first), b (second);

    auto hints = 0;
    const auto count = [&] (TooltipCardWindow& w, juce::Component& c, juce::Component& nothing)
    {
        leave (w, nothing);
        hints += TipText::fromString (rest (w, c)).note.isNotEmpty() ? 1 : 0;
    };

    // The rests alternate between the editors, so the three hints fall on the first's gain, the
    // second's gain and the first's mix. Six rests in all leave three cards without a hint.
    count (*a.window, first.gain, first.empty);
    count (*b.window, second.gain, second.empty);
    count (*a.window, first.mix, first.empty);
    count (*b.window, second.mix, second.empty);
    count (*a.window, first.freq, first.empty);
    count (*b.window, second.freq, second.empty);

    EXPECT_EQ (hints, 3);
    EXPECT_EQ (kittest::readSettingsOnDisk()["tooltipsOffHintShown"], "3");

    // A third editor opened later starts with none left.
    Editor third;
    TooltipHost c (third);
    // The count is taken from the settings when the host is built, so no card has to be shown
    // first.
    EXPECT_EQ (c.window->hintsLeft, 0);
}

TEST_F (CardFixture, HintCountWrittenByAnotherProcessIsReadBeforeAHintShows)
{
    Editor editor;
    showOnDesktop (editor, 100, 100);
    TooltipHost host (editor);
    // The host has read its count before the file changes below, so its own number is out of date
    // when the card comes up.
    ASSERT_EQ (host.window->hintsLeft, 3);

    // Another process shows its three hints meanwhile: it writes the file directly.
    juce::PropertiesFile file (kittest::settingsFile(), varlo4::ui::detail::SharedSettingsFile::makeOptions());
    file.setValue ("tooltipsOffHintShown", 3);
    ASSERT_TRUE (file.save());

    // The host still had three hints left by its own count. An empty note shows that the file was
    // read again first.
    EXPECT_EQ (TipText::fromString (rest (*host.window, editor.gain)).note, juce::String());
}

TEST_F (CardFixture, HintsUsedUpElsewhereAreNotAskedForAgain)
{
    Editor editor;
    showOnDesktop (editor, 100, 100);
    TooltipHost host (editor);
    auto& window = *host.window;
    ASSERT_EQ (window.hintsLeft, 3);

    // Another process uses the three hints; each question reloads the shared file.
    juce::PropertiesFile file (kittest::settingsFile(), varlo4::ui::detail::SharedSettingsFile::makeOptions());
    file.setValue ("tooltipsOffHintShown", 3);
    ASSERT_TRUE (file.save());

    auto asked = 0;
    // Wraps the question to count how often it is put. The capture copies the old function before
    // the assignment replaces it, so ask() runs the original and does not call itself.
    window.canShowHint = [ask = window.canShowHint, &asked] { ++asked; return ask(); };

    for (auto* c : std::initializer_list<juce::Component*> { &editor.gain, &editor.mix, &editor.freq, &editor.graph })
    {
        leave (window, editor.empty);
        EXPECT_EQ (TipText::fromString (rest (window, *c)).note, juce::String());
    }

    // Four cards but one question: the first refusal sets hintsLeft to 0, and from then on the
    // shared file is left alone.
    EXPECT_EQ (asked, 1);
    EXPECT_EQ (window.hintsLeft, 0);
}

TEST_F (CardFixture, SeenTipComesBackShortAndChangedTextUpdatesInPlace)
{
    Editor editor;
    showOnDesktop (editor, 100, 100);
    TooltipHost host (editor);
    auto& window = *host.window;
    // Keeps the off-hint out of this test, so the cards differ only in what the tips say.
    window.hintsLeft = 0;

    ASSERT_EQ (TipText::fromString (rest (window, editor.gain)).detail, "Range is 24 dB");

    // The value in the tip changes while the card is up: same key, new text, same form.
    editor.gain.setTooltip (utf8 ("GAIN \xe2\x80\x94 cuts the band. Range is 12 dB"));
    now += 50;
    const auto updated = TipText::fromString (window.getTipFor (editor.gain, { now, position }));
    EXPECT_EQ (updated.body, "Cuts the band.");
    EXPECT_EQ (updated.detail, "Range is 12 dB");

    leave (window, editor.empty);
    // A tip seen before waits longer, 1800 ms instead of 850. One millisecond less still shows
    // nothing, and as no card came up, the next rest starts from the same state.
    EXPECT_EQ (rest (window, editor.gain, 1799), juce::String());
    leave (window, editor.empty);
    const auto again = TipText::fromString (rest (window, editor.gain, 1800));
    EXPECT_EQ (again.body, "Cuts the band.");
    EXPECT_EQ (again.detail, juce::String()); // seen: without its detail line
}

TEST_F (CardFixture, WithTooltipsOffOnlyTheToggleShowsItsTip)
{
    Editor editor;
    showOnDesktop (editor, 100, 100);
    TooltipHost host (editor);
    host.attachToggle (editor.tips, {});
    host.setTooltipsEnabled (false);
    auto& window = *host.window;

    // A full rest on an ordinary control, which would show its card if tooltips were on.
    EXPECT_EQ (rest (window, editor.gain), juce::String());
    leave (window, editor.empty);
    const auto toggleCard = TipText::fromString (rest (window, editor.tips));
    // The card tells the present state instead of the button's usual tip, so a user who has turned
    // tooltips off can find the way back.
    EXPECT_EQ (toggleCard.title, "Tooltips off");
    EXPECT_EQ (toggleCard.body, "Click to turn them on");
    EXPECT_EQ (toggleCard.note, juce::String());
}

TEST_F (CardFixture, PressInsideTheEditorHidesAndSuppressesTheCard)
{
    Editor editor;
    showOnDesktop (editor, 100, 100);
    TooltipHost host (editor);
    auto& window = *host.window;

    // A card has to be up first, or the checks after the press would hold without it having done
    // anything.
    ASSERT_NE (rest (window, editor.gain), juce::String());
    window.hideForMouseActivity (&editor.gain, now + 10);
    EXPECT_FALSE (window.getRules().showing);
    // The key is made from the component and its tip, so the press silences this one tip and not
    // the whole editor.
    EXPECT_EQ (window.getRules().suppressedKey, TipText::seenKey (&editor.gain, editor.gain.getTooltip()));
    // After a press, cards stay quiet for 1200 ms, counted from the time handed in and not from
    // the real clock.
    EXPECT_EQ (window.getRules().quietUntil, now + 10 + 1200);

    // Activity outside the editor is none of its business.
    juce::Component stranger;
    // A marker value: if the press on the stranger were handled, it would be replaced.
    window.getRules().suppressedKey = "x";
    window.hideForMouseActivity (&stranger, now + 20);
    EXPECT_EQ (window.getRules().suppressedKey, "x");
}

TEST_F (CardFixture, AnchorIsTheTippedComponentUnderThePointer)
{
    Editor editor;
    showOnDesktop (editor, 100, 100);
    // Built without a host, since finding an anchor needs neither the toggle nor the settings.
    TooltipCardWindow window (&editor, 850);

    const auto slider = window.findAnchor (editor.freq.getTooltip(), { 250, 310 });
    ASSERT_TRUE (slider.has_value());
    EXPECT_EQ (slider->bounds, editor.freq.getBounds());
    EXPECT_TRUE (slider->isControl);
    // The 20 pixels leave room for the value text around a slider; the avoid list test sees the
    // same margin above and below it.
    EXPECT_FLOAT_EQ (slider->clearance, 20.0f);

    // With no tip text given, the pointer position alone must lead to the component.
    const auto button = window.findAnchor ({}, { 30, 20 });
    ASSERT_TRUE (button.has_value());
    EXPECT_EQ (button->bounds, editor.gain.getBounds());
    EXPECT_FLOAT_EQ (button->clearance, 0.0f);

    const auto graph = window.findAnchor ({}, { 300, 150 });
    ASSERT_TRUE (graph.has_value());
    EXPECT_FALSE (graph->isControl);

    // A child without a tip anchors to the tipped component around it.
    juce::Component inner;
    editor.gain.addAndMakeVisible (inner);
    // In the editor's coordinates the child covers 25 to 35 across and 15 to 25 down, so the point
    // 30, 20 now hits it and not the button itself.
    inner.setBounds (5, 5, 10, 10);
    inner.setInterceptsMouseClicks (true, true);
    const auto walked = window.findAnchor ({}, { 30, 20 });
    ASSERT_TRUE (walked.has_value());
    EXPECT_EQ (walked->bounds, editor.gain.getBounds());
}

TEST_F (CardFixture, AvoidListHoldsTheVisibleControlsButNotTheAnchor)
{
    Editor editor;
    showOnDesktop (editor, 100, 100);
    TooltipCardWindow window (&editor, 850);

    const auto avoid = window.collectAvoidRects (editor.gain.getBounds());
    // Looks for an entry with exactly these bounds and this weight, so a control listed with the
    // wrong weight counts as missing.
    const auto has = [&] (juce::Rectangle<int> r, float weight)
    {
        for (const auto& a : avoid)
            if (juce::Rectangle<float> (a.x, a.y, a.width, a.height) == r.toFloat() && a.weight == weight)
                return true;
        return false;
    };

    EXPECT_FALSE (has (editor.gain.getBounds(), 1.0f));
    EXPECT_TRUE (has (editor.mix.getBounds(), 1.0f));
    EXPECT_TRUE (has (editor.tips.getBounds(), 1.0f));
    // The slider spans y 300 to 330. With 20 pixels added at each end the entry runs from 280 to
    // 350, a height of 70.
    EXPECT_TRUE (has (editor.freq.getBounds().withY (280).withHeight (70), 1.0f)); // with its value text
    EXPECT_TRUE (has (editor.graph.getBounds(), 0.35f)); // large, with a tip
    // mix, tips, freq and graph. The exact count rules out extra entries, such as the anchor in
    // another form.
    EXPECT_EQ (avoid.size(), 4u);

    editor.mix.setVisible (false);
    EXPECT_EQ (window.collectAvoidRects (editor.gain.getBounds()).size(), 3u);

    // A container of 60 % of the editor or more is no obstacle itself; its contents are.
    juce::TextButton inside ("inside");
    editor.graph.addAndMakeVisible (inside);
    inside.setBounds (10, 10, 50, 20);
    // 600 by 340 is 85 % of the editor's 600 by 400, well over the limit.
    editor.graph.setBounds (0, 60, 600, 340);
    const auto walked = window.collectAvoidRects (editor.gain.getBounds());
    // tips, freq and the new button remain: gain is the anchor, mix is hidden, and the graph has
    // grown too large to count.
    EXPECT_EQ (walked.size(), 3u);
    // The button sits at 10, 10 inside the graph, which starts at y 60, so in the editor's
    // coordinates it must appear at 10, 70.
    EXPECT_TRUE (std::any_of (walked.begin(), walked.end(), [] (const auto& a) { return a.x == 10.0f && a.y == 70.0f; }));
}

TEST_F (CardFixture, BackdropIsTheAverageColourBehindTheCard)
{
    Editor editor;
    editor.graph.fill = juce::Colour (0xff3060c0);
    // The graph fills the whole editor and the loop below hides everything else, so wherever the
    // sample is taken the average must be this fill. The tolerance of 2 per channel leaves room
    // for rounding.
    editor.graph.setBounds (editor.getLocalBounds());
    for (auto* c : editor.getChildren())
        if (c != &editor.graph)
            c->setVisible (false);

    TooltipCardWindow window (&editor, 850);
    const auto colour = window.sampleBackdropColour();
    ASSERT_TRUE (colour.has_value());
    EXPECT_NEAR (colour->getRed(), 0x30, 2);
    EXPECT_NEAR (colour->getGreen(), 0x60, 2);
    EXPECT_NEAR (colour->getBlue(), 0xc0, 2);

    // A visible card would be part of the picture it measures, so the sample has to be refused.
    window.setVisible (true);
    EXPECT_FALSE (window.sampleBackdropColour().has_value()); // never samples itself
}

TEST_F (CardFixture, RestingPointerShowsACardBesideTheControl)
{
    Editor editor;
    showOnDesktop (editor, 100, 100);
    TooltipHost host (editor);
    auto& window = *host.window;

    auto& desktop = juce::Desktop::getInstance();
    // Moves the real pointer, so from here the window's own timer and the real clock decide when
    // the card comes.
    desktop.setMousePosition (editor.localPointToGlobal (editor.mix.getBounds().getCentre()));

    ASSERT_TRUE (kittest::pumpUntil ([&] { return window.isVisible(); }, pumpLimitMs));
    // The card is a child of the editor, so its bounds can be compared directly with those of the
    // controls.
    EXPECT_EQ (window.getParentComponent(), &editor);
    EXPECT_FALSE (window.getBounds().intersects (editor.mix.getBounds()));
    EXPECT_TRUE (editor.getLocalBounds().contains (window.getBounds()));
    EXPECT_TRUE (TipText::fromString (window.getTipFor (editor.mix)).title == "MIX");

    // Moving well away ends it.
    desktop.setMousePosition (editor.localPointToGlobal (juce::Point<int> (300, 380)));
    EXPECT_TRUE (kittest::pumpUntil ([&] { return ! window.isVisible(); }, pumpLimitMs));
}

// Run by hand to look at a card: rests the pointer on the slider and keeps the window up for
// SAREX_CARD_SHOW_MS milliseconds.
TEST_F (CardFixture, DISABLED_ShowCardForScreenshot)
{
    const auto* env = std::getenv ("SAREX_CARD_SHOW_MS");
    Editor editor;
    showOnDesktop (editor, 100, 100);
    TooltipHost host (editor);
    host.attachToggle (editor.tips, {});
    // The middle of the slider, which spans x 200 to 400 and y 300 to 330.
    juce::Desktop::getInstance().setMousePosition (editor.localPointToGlobal (juce::Point<int> (300, 315)));
    // The condition is never true, so messages are pumped for the full time: 3000 ms unless the
    // variable says otherwise.
    kittest::pumpUntil ([] { return false; }, env != nullptr ? std::atoi (env) : 3000);
}
