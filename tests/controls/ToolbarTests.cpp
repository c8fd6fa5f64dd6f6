/*
 * Checks the toolbar at the top of the editor, from the numbers it lays out with to the pixels it
 * paints. The header's metrics and cap list come from static functions and are tested without a
 * toolbar; the rest builds one on a real processor. The fixture stops the timer, so meter levels
 * are put into the processor and move on when a test calls the tick. Cap presses go through
 * handleCap() to the tap parameter and return to the header as lit caps, while preset names are
 * copied from the processor when they are refreshed.
 */
#include <gtest/gtest.h>

#include "controls/Toolbar.h"
#include "editor/ParameterRefs.h"
#include "family/PatchArt.h"
#include "family/TextDrawing.h"
#include "kit/KitTestProcessor.h"
#include "processor/PresetFiles.h"
#include "support/ProcessorFixture.h"
#include "support/RepaintCounter.h"

#include <cmath>
#include <limits>
#include <memory>
#include <iterator>
#include <tuple>
#include <utility>

using ravek::ui::Toolbar;

namespace
{
struct ToolbarTest : ::testing::Test
{
    std::unique_ptr<RavekAudioProcessor> processor = sarex::test::makeProcessor();
    ravek::ui::ParameterRefs refs { processor->apvts };
    // Declared last because it is built on the processor and the parameter references, so it is
    // destroyed before both.
    std::unique_ptr<Toolbar> toolbar = std::make_unique<Toolbar> (*processor, processor->apvts, refs);

    void SetUp() override { toolbar->stopTimer(); } // ticks are driven by hand

    void TearDown() override { ravek::presets::getUserPresetFolder().deleteRecursively(); }

    // Stores the two levels once, then runs that many meter ticks by hand. A test chooses the
    // number of ticks to see the meter rise (5) or run down completely (600), without waiting in
    // real time.
    void feed (float peakDb, float rmsDb, int ticks)
    {
        processor->outputPeakDb = peakDb;
        processor->outputRmsDb = rmsDb;
        for (int i = 0; i < ticks; ++i)
            toolbar->timerCallback();
    }

    // The analyser tap, normalised: 0 is Pre and 1 is Post. The result is dereferenced unchecked,
    // so it needs the full processor, not the two-parameter one below.
    juce::RangedAudioParameter& tap() { return *processor->apvts.getParameter ("analyzerPrePost"); }
};

/** Only the parameters the trim and the switch attach to: no analyser tap. */
struct TwoParameterProcessor : sarex::test::BareTestProcessor
{
    juce::AudioProcessorValueTreeState tree { *this, nullptr, "PARAMETERS", makeLayout() };

    // Static because it runs while the tree member is being initialised, before the object is
    // complete.
    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "output", 1 }, "Output",
                                                                 juce::NormalisableRange<float> (-24.0f, 24.0f, 0.01f), 0.0f));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 }, "Bypass", false));
        return layout;
    }
};
} // namespace

TEST (ToolbarHeader, MetricsAtTheDesignWidthAndScaledToOthers)
{
    const kestrin::family::HeaderMetrics family;
    struct Case
    {
        const char* what;
        // A pointer to member lets one loop read the same field from the result for either width.
        float kestrin::family::HeaderMetrics::*field;
        float at1200, at900;
    };
    using M = kestrin::family::HeaderMetrics;
    // Most rows do not depend on the width. The options fields keep their distance from the right
    // edge instead: the centre is 32 units from it (1200 - 32 = 1168, 900 - 32 = 868) and the left
    // side 54 (1146 and 846).
    const Case cases[] = {
        { "designWidth", &M::designWidth, 1200, 900 },     { "height", &M::height, 44, 44 },
        { "labelCentreY", &M::labelCentreY, 22, 22 },      { "logoY", &M::logoY, 10, 10 },
        { "dividerY", &M::dividerY, 12, 12 },              { "textY", &M::textY, 10, 10 },
        { "capTop", &M::capTop, 8, 8 },                    { "optionsCentreY", &M::optionsCentreY, 22, 22 },
        { "optionsY", &M::optionsY, 6, 6 },                { "presetNameMinWidth", &M::presetNameMinWidth, 96, 96 },
        { "dotSpacing", &M::dotSpacing, 6, 6 },            { "dotRadius", &M::dotRadius, 1.5f, 1.5f },
        { "nextArrowOffset", &M::nextArrowOffset, 15, 15 }, { "arrowSpace", &M::arrowSpace, 28, 28 },
        { "optionsCentreX", &M::optionsCentreX, 1168, 868 }, { "optionsX", &M::optionsX, 1146, 846 },
        // Kept from the family.
        { "logoX", &M::logoX, family.logoX, family.logoX },   { "capHeight", &M::capHeight, family.capHeight, family.capHeight },
        { "presetGap", &M::presetGap, family.presetGap, family.presetGap }, { "groupGap", &M::groupGap, family.groupGap, family.groupGap },
    };

    const auto at1200 = Toolbar::makeHeaderMetrics (1200.0f), at900 = Toolbar::makeHeaderMetrics (900.0f);
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (at1200.*(c.field), c.at1200) << c.what;
        EXPECT_FLOAT_EQ (at900.*(c.field), c.at900) << c.what;
    }
}

TEST (ToolbarHeader, ProductMetricsLandOnTheFieldsTheirIndicesMean)
{
    // The product's changes, by their index in the family's list of 77 header metrics. Indices 38
    // (10 to 7) and 47 (12 to 10) have no field and are left out.
    using M = kestrin::family::HeaderMetrics;
    struct Change
    {
        // Used for the failure message alone; the comparison goes by the field.
        int index;
        float M::*field;
        float value;
    };
    const Change changes[] = {
        { 1, &M::height, 44 },           { 2, &M::labelCentreY, 22 },  { 4, &M::logoY, 10 },
        { 8, &M::dividerY, 12 },         { 10, &M::textY, 10 },        { 29, &M::presetNameMinWidth, 96 },
        { 31, &M::capTop, 8 },           { 67, &M::optionsCentreY, 22 }, { 68, &M::dotSpacing, 6 },
        { 69, &M::dotRadius, 1.5f },     { 71, &M::optionsY, 6 },      { 74, &M::nextArrowOffset, 15 },
        { 75, &M::arrowSpace, 28 },
    };

    // Every field, so that a change landing on a neighbour shows.
    const std::pair<const char*, float M::*> fields[] = {
        { "designWidth", &M::designWidth }, { "height", &M::height }, { "labelCentreY", &M::labelCentreY },
        { "logoX", &M::logoX }, { "logoY", &M::logoY }, { "logoWidth", &M::logoWidth }, { "logoHeight", &M::logoHeight },
        { "dividerX", &M::dividerX }, { "dividerY", &M::dividerY }, { "dividerHeight", &M::dividerHeight },
        { "textY", &M::textY }, { "textHeight", &M::textHeight }, { "titleX", &M::titleX }, { "titleSize", &M::titleSize },
        { "titleKerning", &M::titleKerning }, { "subtitleFixedX", &M::subtitleFixedX }, { "subtitleGap", &M::subtitleGap },
        { "subtitleSize", &M::subtitleSize }, { "subtitleKerning", &M::subtitleKerning }, { "presetAnchorX", &M::presetAnchorX },
        { "presetGap", &M::presetGap }, { "arrowSize", &M::arrowSize }, { "arrowStroke", &M::arrowStroke },
        { "presetNameSize", &M::presetNameSize }, { "presetNameMaxWidth", &M::presetNameMaxWidth }, { "softPadX", &M::softPadX },
        { "softRadius", &M::softRadius }, { "softFeather", &M::softFeather }, { "subtitlePresetMinWidth", &M::subtitlePresetMinWidth },
        { "presetNameMinWidth", &M::presetNameMinWidth }, { "capLabelSize", &M::capLabelSize }, { "capTop", &M::capTop },
        { "capHeight", &M::capHeight }, { "indicatorOffsetY", &M::indicatorOffsetY }, { "indicatorWidth", &M::indicatorWidth },
        { "indicatorHeight", &M::indicatorHeight }, { "groupGapLoose", &M::groupGapLoose }, { "groupGap", &M::groupGap },
        { "capSpacing", &M::capSpacing }, { "groupGapPacked", &M::groupGapPacked }, { "edgePad", &M::edgePad },
        { "undoRedoPad", &M::undoRedoPad }, { "undoRedoGap", &M::undoRedoGap }, { "optionsGap", &M::optionsGap },
        { "optionsCentreX", &M::optionsCentreX }, { "optionsCentreY", &M::optionsCentreY }, { "dotSpacing", &M::dotSpacing },
        { "dotRadius", &M::dotRadius }, { "optionsX", &M::optionsX }, { "optionsY", &M::optionsY },
        { "optionsWidth", &M::optionsWidth }, { "optionsHeight", &M::optionsHeight }, { "nextArrowOffset", &M::nextArrowOffset },
        { "arrowSpace", &M::arrowSpace },
    };
    // The struct holds floats alone, so its size divided by one float gives its number of fields.
    // Adding a field there stops the build until the table above has a row for it.
    static_assert (sizeof (M) == std::size (fields) * sizeof (float), "a field is missing from the table");

    // At the family's own design width nothing moves with the width.
    const M family;
    const auto product = Toolbar::makeHeaderMetrics (family.designWidth);
    for (const auto& [name, field] : fields)
    {
        auto expected = family.*field;
        int index = -1;
        // A field among the changes takes the product's value and index; any other keeps the
        // family's value and -1.
        for (const auto& c : changes)
            if (c.field == field)
                std::tie (expected, index) = std::tie (c.value, c.index);
        EXPECT_FLOAT_EQ (product.*field, expected) << name << ", index " << index << " (-1: kept from the family)";
    }
}

TEST (ToolbarHeader, ConfigurationCarriesTheSevenProductCaps)
{
    const auto config = Toolbar::makeHeaderConfig();
    EXPECT_EQ (config.title, "Sarex EQ");
    EXPECT_TRUE (config.showPresetCaps);
    EXPECT_TRUE (config.showOptionsCap);
    EXPECT_FALSE (config.showUndoRedo);
    EXPECT_TRUE (config.compactStages);
    EXPECT_FLOAT_EQ (config.brandWidth, Toolbar::measureTitleWidth());
    EXPECT_FLOAT_EQ (config.metrics.designWidth, 1200.0f);

    const auto trimValue = ravek::ui::OutTrim::getMaxValueWidth();
    // The label's width plus 15.1, rounded up to whole units. The cap itself is expected to be 2
    // units wider, as is the one for the trim.
    const auto switchWidth = std::ceil (ravek::ui::BypassSwitch::getLabelWidth() + 15.1f);

    struct Case
    {
        const char* label;
        int group;
        bool slot;
        float width, minWidth;
    };
    // A width of -1 means the exact width is not compared, just that it is positive. Caps that
    // work as a pair share a group number, and a true slot marks a cap whose place is taken by a
    // control of its own.
    const Case cases[] = {
        { "Out", -1, true, std::ceil (ravek::ui::OutTrim::getLabelWidth() + 6.0f + trimValue) + 2.0f, std::ceil (trimValue) },
        { "A", 0, false, -1, 0 },
        { "B", 0, false, -1, 0 },
        { "Pre", 1, false, -1, 0 },
        { "Post", 1, false, -1, 0 },
        { "Bypass", 2, true, switchWidth + 2.0f, 24.0f },
        { "Tips", 3, false, -1, 0 },
    };

    // Asserted, since the loop and the checks after it index seven caps.
    ASSERT_EQ (config.caps.size(), 7u);
    for (size_t i = 0; i < 7; ++i)
    {
        const auto& cap = config.caps[i];
        EXPECT_EQ (cap.label, cases[i].label);
        EXPECT_EQ (cap.group, cases[i].group) << cases[i].label;
        EXPECT_EQ (cap.hostSlot, cases[i].slot) << cases[i].label;
        EXPECT_FLOAT_EQ (cap.minWidth, cases[i].minWidth) << cases[i].label;
        if (cases[i].width >= 0)
            EXPECT_FLOAT_EQ (cap.width, cases[i].width) << cases[i].label;
        EXPECT_GT (cap.width, 0.0f) << cases[i].label;
    }

    // The second cap of a pair sits one pair width to the right of the first.
    EXPECT_FLOAT_EQ (config.caps[2].offset, config.caps[1].width);
    EXPECT_FLOAT_EQ (config.caps[4].offset, config.caps[3].width);
    EXPECT_EQ (config.caps[6].tooltip, "Tooltips");
    EXPECT_TRUE (config.caps[3].tooltip.startsWith (juce::String::fromUTF8 ("PRE \xe2\x80\x94 ")));
    EXPECT_FLOAT_EQ (config.caps[0].inkInsetLeft, 1.0f);
    EXPECT_LT (config.caps[5].inkInsetRight, config.caps[5].width);
}

TEST (ToolbarHeader, InkEdgesAreMeasuredFromTheAdvanceCentre)
{
    for (const auto* text : { "A", "B", "Pre", "Post", "Bypass" })
    {
        const auto ink = Toolbar::measureInk (text);
        // The edges are distances from the middle of the text's advance width, so left is negative
        // and right positive. For a text 20 units wide, half is 10 and left may lie from -11 up to
        // 0; the extra unit allows for ink that reaches slightly past the advance.
        const auto half = kestrin::family::textWidth (kestrin::family::familyFont (13.0f, false), text) * 0.5f;
        EXPECT_LT (ink.left, 0.0f) << text;
        EXPECT_GE (ink.left, -half - 1.0f) << text;
        EXPECT_GT (ink.right, 0.0f) << text;
        EXPECT_LE (ink.right, half + 1.0f) << text;
    }
    // Text without ink must still give edges in order, or a width computed from them would be
    // negative.
    const auto empty = Toolbar::measureInk ({});
    EXPECT_GE (empty.right, empty.left);
}

TEST_F (ToolbarTest, ConstructionShowsNameSnapshotAndTap)
{
    auto& header = toolbar->getHeader();
    EXPECT_EQ (header.getPresetName(), "Preset");
    const auto& states = header.getCapStates();
    ASSERT_EQ (states.size(), 7u);
    EXPECT_TRUE (states[Toolbar::capA]);
    EXPECT_FALSE (states[Toolbar::capB]);
    EXPECT_TRUE (states[Toolbar::capPost]) << "the tap's default is Post";
    EXPECT_FALSE (states[Toolbar::capPre]);
    EXPECT_TRUE (toolbar->hasTapAttachment());

    EXPECT_TRUE (header.presetCap->getTooltip().startsWith (juce::String::fromUTF8 ("PRESET \xe2\x80\x94 ")));
    EXPECT_EQ (header.previousCap->getTooltip(), "Previous preset");
    EXPECT_TRUE (header.optionsCap->getTooltip().startsWith (juce::String::fromUTF8 ("OPTIONS \xe2\x80\x94 ")));

    auto& title = toolbar->getTitleLabel();
    EXPECT_EQ (title.getText(), "SAREX");
    EXPECT_EQ (title.findColour (juce::Label::textColourId), juce::Colour (0xff79818c));
    // Both start as true, so the false values checked below must have been written by the label.
    // With both off, clicks pass through the title to what lies behind it.
    bool self = true, children = true;
    title.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);

    // The slot is read when a toolbar is built, so a second one is made to see the change.
    processor->slotIsA = false;
    Toolbar second (*processor, processor->apvts, refs);
    EXPECT_TRUE (second.getHeader().getCapStates()[Toolbar::capB]);
    EXPECT_FALSE (second.getHeader().getCapStates()[Toolbar::capA]);
}

TEST_F (ToolbarTest, PreAndPostCapsAlwaysSendOneGesture)
{
    // The cap state is checked straight afterwards with no message loop in between: a change made
    // on the message thread reaches the header before this call returns.
    tap().setValueNotifyingHost (0.0f);
    EXPECT_TRUE (toolbar->getHeader().getCapStates()[Toolbar::capPre]);

    kittest::GestureRecorder recorder (tap());
    // Pressing the cap that is already selected leaves the value at 0 but still begins and ends a
    // gesture, so the host sees the touch. The recorder is created after the change above and does
    // not count it.
    toolbar->handleCap (Toolbar::capPre); // PRE while PRE is selected
    EXPECT_EQ (recorder.count (kittest::GestureRecorder::Kind::begin), 1);
    EXPECT_EQ (recorder.count (kittest::GestureRecorder::Kind::end), 1);
    EXPECT_FLOAT_EQ (tap().getValue(), 0.0f);

    recorder.events.clear();
    toolbar->handleCap (Toolbar::capPost);
    EXPECT_EQ (recorder.count (kittest::GestureRecorder::Kind::begin), 1);
    EXPECT_EQ (recorder.count (kittest::GestureRecorder::Kind::end), 1);
    EXPECT_FLOAT_EQ (tap().getValue(), 1.0f);
    EXPECT_TRUE (toolbar->getHeader().getCapStates()[Toolbar::capPost]);
    EXPECT_FALSE (toolbar->getHeader().getCapStates()[Toolbar::capPre]);

    recorder.events.clear();
    // Caps that do not belong to the tap, and the numbers on either side of the valid range 0 to
    // 6, must not start a gesture.
    for (const int other : { (int) Toolbar::capOut, (int) Toolbar::capBypass, (int) Toolbar::capTips, -1, 7 })
        toolbar->handleCap (other);
    EXPECT_TRUE (recorder.events.empty());
}

TEST_F (ToolbarTest, WithoutAnAnalyserTapThereIsNoAttachment)
{
    // Declared before the toolbar that uses its tree, so it outlives it.
    TwoParameterProcessor bare;
    // Presets and meter levels come from the full processor, the parameters from the bare tree.
    // The search for the tap finds nothing there, and the Pre and Post caps then stay dark when
    // pressed.
    Toolbar bar (*processor, bare.tree, refs);
    EXPECT_FALSE (bar.hasTapAttachment());
    bar.handleCap (Toolbar::capPre);
    bar.handleCap (Toolbar::capPost);
    EXPECT_FALSE (bar.getHeader().getCapStates()[Toolbar::capPre]);
    EXPECT_FALSE (bar.getHeader().getCapStates()[Toolbar::capPost]);
}

TEST_F (ToolbarTest, ScaleIsRaisedToAMinimumAndTheSameScaleDoesNothing)
{
    toolbar->setBounds (0, 0, 1200, 44);
    // A scale of 0 would shrink every size to nothing; it is raised to 0.05, and the children
    // receive the raised value, not the one passed in.
    toolbar->setScale (0.0f);
    EXPECT_FLOAT_EQ (toolbar->getScale(), 0.05f);
    EXPECT_FLOAT_EQ (toolbar->getOutTrim().scale, 0.05f);
    EXPECT_FLOAT_EQ (toolbar->getBypassSwitch().scale, 0.05f);

    toolbar->setScale (1.5f);
    EXPECT_FLOAT_EQ (toolbar->getTitleLabel().getFont().getHeight(), 9.5f * 1.5f);
    // The empty bounds act as a probe: a layout would fill them again, so they stay empty only if
    // setting 1.5 twice returns early.
    toolbar->getTitleLabel().setBounds ({});
    toolbar->setScale (1.5f);
    EXPECT_TRUE (toolbar->getTitleLabel().getBounds().isEmpty()) << "no second layout";
}

TEST_F (ToolbarTest, TrimAndSwitchSitInTheirSlotsAtEveryWidth)
{
    const auto logo = kestrin::family::art::brandMark();
    // The expected title position below divides by the logo's height, so a missing image has to
    // stop the test here.
    ASSERT_TRUE (logo.isValid());

    struct Case
    {
        int width;
        float scale;
    };
    // 1800 pixels at scale 1.5 are again 1200 design units, so the second case checks scaling
    // alone; the later ones make the bar narrower at scale 1.
    for (const auto& c : { Case { 1200, 1.0f }, Case { 1800, 1.5f }, Case { 900, 1.0f }, Case { 760, 1.0f }, Case { 600, 1.0f } })
    {
        const auto height = juce::roundToInt (44.0f * c.scale);
        toolbar->setBounds (0, 0, c.width, height);
        toolbar->setScale (c.scale);
        // Called directly because setBounds() with an unchanged size and setScale() with an
        // unchanged scale do not lay out again.
        toolbar->resized();

        auto& header = toolbar->getHeader();
        EXPECT_EQ (toolbar->getOutTrim().getBounds(), header.getCapBounds (Toolbar::capOut)) << c.width;
        EXPECT_EQ (toolbar->getBypassSwitch().getBounds(), header.getCapBounds (Toolbar::capBypass)) << c.width;
        EXPECT_EQ (header.getBounds(), juce::Rectangle<int> (0, 0, c.width, height));
        EXPECT_FALSE (toolbar->getOutTrim().getBounds().intersects (toolbar->getBypassSwitch().getBounds())) << c.width;

        const auto trimWidth = (float) toolbar->getOutTrim().getWidth() / c.scale;
        // Back in design units; the added 1 allows for the rounding of the slot to whole pixels.
        EXPECT_GE (trimWidth + 1.0f, std::ceil (ravek::ui::OutTrim::getMaxValueWidth())) << "never below its compact width";

        const auto s = c.scale;
        const auto logoWidth = (float) logo.getWidth() * 22.0f * s / (float) logo.getHeight();
        // The distances are rounded one by one before they are added, as the layout does. At scale
        // 1.5 they give 15 + 14 + 24 = 53 pixels ahead of the logo's width, while rounding the sum
        // of 35 units would give 52.
        EXPECT_EQ (toolbar->getTitleLabel().getBounds(),
                   juce::Rectangle<int> (juce::roundToInt (10 * s) + juce::roundToInt (9 * s) + juce::roundToInt (16 * s) + juce::roundToInt (logoWidth),
                                         height / 2 - juce::roundToInt (8 * s), juce::roundToInt (70 * s), juce::roundToInt (16 * s)));
    }

    // Wide bars keep the preset arrows; a narrow one gives them up first.
    toolbar->setBounds (0, 0, 1200, 44);
    toolbar->setScale (1.0f);
    toolbar->resized();
    EXPECT_TRUE (toolbar->getHeader().previousCap->isVisible());
    // The new width triggers the layout by itself. At 640 the trim also drops its "Out" label,
    // which the check on computeLayout() shows.
    toolbar->setBounds (0, 0, 640, 44);
    EXPECT_FALSE (toolbar->getHeader().previousCap->isVisible());
    EXPECT_FALSE (ravek::ui::OutTrim::computeLayout ((float) toolbar->getOutTrim().getWidth(), 1.0f).labelShown);
}

TEST_F (ToolbarTest, PaintDrawsTheBarAndItsEdges)
{
    toolbar->setBounds (0, 0, 1200, 44);
    juce::Image image (juce::Image::ARGB, 1200, 44, true);
    {
        juce::Graphics g (image);
        // Calls paint() alone, so no child is drawn and the pixels at x = 700 show the bare bar.
        toolbar->paint (g);
    }
    // Within one step of each channel: the renderer's blend rounds its own way.
    const auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 1 && std::abs (a.getGreen() - b.getGreen()) <= 1 && std::abs (a.getBlue() - b.getBlue()) <= 1;
    };
    EXPECT_EQ (image.getPixelAt (700, 20), Toolbar::background);
    // Row 43 is the last of 44 and carries the lower edge at about half opacity (0x80).
    EXPECT_TRUE (near (image.getPixelAt (700, 43), Toolbar::background.overlaidWith (juce::Colour (0xff272c35).withAlpha ((juce::uint8) 0x80))));
    // The highlight at the top fades downwards: white at 20 of 255 on row 1, then at 8 of 255 on
    // row 2.
    EXPECT_TRUE (near (image.getPixelAt (700, 1), Toolbar::background.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x14))));
    EXPECT_TRUE (near (image.getPixelAt (700, 2), Toolbar::background.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x08))));
    EXPECT_NE (image.getPixelAt (700, 1), image.getPixelAt (700, 2));
    // The line between logo and title lies 9 pixels left of the label, so the position is taken
    // from the label and not fixed.
    EXPECT_NE (image.getPixelAt (toolbar->getTitleLabel().getX() - 9, 22), Toolbar::background) << "the separator";
}

TEST_F (ToolbarTest, MeterSettlesInSilenceAndStopsRepainting)
{
    feed (-6.0f, -12.0f, 5);
    auto& trim = toolbar->getOutTrim();
    EXPECT_FLOAT_EQ (trim.meterPeakDb, toolbar->getMeter().peakDb);
    EXPECT_FLOAT_EQ (trim.meterHoldDb, toolbar->getMeter().holdDb);
    // Five ticks are enough to bring the peak to within 1 dB of the -6 dB that was fed in.
    EXPECT_GT (trim.meterPeakDb, -7.0f);

    // 600 ticks leave time for the held peak to let go and fall as well, so peak, RMS and hold all
    // reach the floor.
    feed (-100.0f, -100.0f, 600);
    EXPECT_NEAR (trim.meterPeakDb, -100.0f, 1e-3f);
    EXPECT_NEAR (trim.meterRmsDb, -100.0f, 1e-3f);
    EXPECT_NEAR (trim.meterHoldDb, -100.0f, 1e-3f);

    // Taken after the meter has settled: the count itself depends on the decay, and just its
    // standing still is checked.
    const auto repaints = toolbar->getMeterRepaintCount();
    feed (-100.0f, -100.0f, 100);
    EXPECT_EQ (toolbar->getMeterRepaintCount(), repaints) << "a silent signal repaints nothing";

    // A change of 0.04 dB stays under the 0.05 dB threshold, so even a real movement of the level
    // leaves the count alone.
    feed (-100.0f + 0.04f, -100.0f, 3);
    EXPECT_EQ (toolbar->getMeterRepaintCount(), repaints) << "moves below 0.05 dB are not shown";
}

TEST_F (ToolbarTest, NonFiniteMeterReadingsNeverReachTheTrim)
{
    feed (-20.0f, -30.0f, 10);
    feed (std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3);
    const auto& trim = toolbar->getOutTrim();
    EXPECT_TRUE (std::isfinite (trim.meterPeakDb) && std::isfinite (trim.meterRmsDb) && std::isfinite (trim.meterHoldDb));
    // Silence after the bad readings shows that none of them stayed in the meter's state: a NaN
    // kept in a running value would never decay to -100.
    feed (-100.0f, -100.0f, 600);
    EXPECT_NEAR (trim.meterPeakDb, -100.0f, 1e-3f);
}

TEST_F (ToolbarTest, PresetNameFollowsTheProcessorAndStepsThroughThePresets)
{
    int replaced = 0;
    toolbar->onStateReplaced = [&replaced] { ++replaced; };

    processor->setPresetName ("Warm");
    // The header keeps its own copy of the name, so a name set on the processor directly appears
    // after this call.
    toolbar->refreshPresetName();
    EXPECT_EQ (toolbar->getHeader().getPresetName(), "Warm");

    // The toolbar refreshes the header itself when it steps, so no refresh is needed here.
    toolbar->stepPreset (1);
    EXPECT_EQ (processor->getPresetName(), "Telephone");
    EXPECT_EQ (toolbar->getHeader().getPresetName(), "Telephone") << "shown at once";
    EXPECT_EQ (replaced, 1);

    toolbar->getHeader().onStep (-1); // the "Previous preset" cap's callback
    EXPECT_EQ (processor->getPresetName(), "Warm");

    // An empty name is shown as the placeholder "Preset", so the header's name area is never
    // blank.
    processor->setPresetName ({});
    toolbar->refreshPresetName();
    EXPECT_EQ (toolbar->getHeader().getPresetName(), "Preset");
}

TEST_F (ToolbarTest, ANewPresetNameRepaintsEveryPixelItChangesAlsoWithTheArrowsHidden)
{
    // The repainted area is the menu anchor before and after: where the name is drawn, 28 units after
    // the previous arrow or at it in the compact layout.
    for (int width : { 1200, 760 })
    {
        SCOPED_TRACE (width);
        toolbar->setBounds (0, 0, width, 44);
        toolbar->setScale (1.0f);
        auto& header = toolbar->getHeader();
        processor->setPresetName ("Wide Master");
        toolbar->refreshPresetName();
        // Taken before the counter is installed, so it is an ordinary full drawing of the header
        // with the long name.
        const auto before = header.createComponentSnapshot (header.getLocalBounds());

        auto& counter = sarex::test::RepaintCounter::install (header);
        // Drops repaints recorded so far, leaving those caused by the new name.
        counter.clear();
        // Shorter than the old name, so the area must also cover the pixels where the old name's
        // end has to disappear.
        processor->setPresetName ("Bass");
        toolbar->refreshPresetName();
        // Copied because the header owns the counter: removing it as the cached image deletes it,
        // and the reference must not be used after that.
        const auto areas = counter.areas;
        // A repaint of the whole header would cover every changed pixel and make the comparison
        // below meaningless.
        ASSERT_FALSE (counter.everything);
        header.setCachedComponentImage (nullptr);
        const auto after = header.createComponentSnapshot (header.getLocalBounds());

        int changed = 0, outside = 0;
        for (int y = 0; y < before.getHeight(); ++y)
            for (int x = 0; x < before.getWidth(); ++x)
                if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                {
                    ++changed;
                    if (! areas.containsPoint ({ x, y }))
                        ++outside;
                }
        // Guards against an empty pass: if both pictures were the same, no pixel could lie outside
        // the area.
        EXPECT_GT (changed, 100) << "the name changed on screen";
        EXPECT_EQ (outside, 0) << "changed pixels left unrepainted, from x = " << areas.getBounds().getX();
    }
}

TEST_F (ToolbarTest, TrimAndSwitchFollowTheirParameters)
{
    sarex::test::setPlain (*processor, "output", -6.0f);
    sarex::test::setPlain (*processor, "bypass", 1.0f);
    // Gives updates that the attachments post to the message thread time to arrive before the
    // controls are read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_DOUBLE_EQ (toolbar->getOutTrim().getValue(), -6.0);
    EXPECT_TRUE (toolbar->getBypassSwitch().getToggleState());

    // The synchronous notification runs the attachment before the call returns, so the parameter
    // can be read on the next line without a message loop.
    toolbar->getBypassSwitch().setToggleState (false, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor->apvts.getRawParameterValue ("bypass")->load(), 0.0f);

    toolbar.reset(); // attachments go before the controls
    // Changes a parameter once its control is gone. Nothing is compared: the test passes if
    // neither the change nor the message loop after it reaches a destroyed control.
    sarex::test::setPlain (*processor, "output", 3.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
}
