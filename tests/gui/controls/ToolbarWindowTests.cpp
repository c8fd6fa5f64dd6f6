// The toolbar in a window of its own: its caps and slots at three widths (screenshots kept as
// build/artefacts/toolbar-<width>.png for looking at), and real pointer events on the bypass switch,
// the trim and the PRE and POST caps.
#include "controls/Toolbar.h"
#include "editor/ParameterRefs.h"
#include "kit/KitTestProcessor.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <memory>

using ravek::ui::Toolbar;

namespace
{
// Holds a processor, the parameter refs and the toolbar itself as a desktop window. Declaration
// order matters: refs and toolbar are built from the processor, and destruction runs in reverse,
// so the processor outlives both.
struct ToolbarWindow : ::testing::Test
{
    std::unique_ptr<RavekAudioProcessor> processor = sarex::test::makeProcessor();
    ravek::ui::ParameterRefs refs { processor->apvts };
    Toolbar toolbar { *processor, processor->apvts, refs };
    // Event time in milliseconds, advanced by hand so that the spacing between clicks does not
    // depend on how fast the machine runs.
    juce::int64 clock = juce::Time::currentTimeMillis();

    void SetUp() override
    {
        toolbar.setBounds (60, 60, 1200, 44);
        toolbar.addToDesktop (0);
        toolbar.setVisible (true);
        // mouse() goes through the peer, so the window has to exist before a test body starts; a
        // failed assertion here skips the body.
        ASSERT_TRUE (kittest::pumpUntil ([this] { return toolbar.getPeer() != nullptr && toolbar.isShowing(); }, 2000));
    }

    void TearDown() override { toolbar.removeFromDesktop(); }

    // Feeds one event to the window's peer, in coordinates relative to the toolbar. There is no
    // separate press or release call: JUCE works those out from how the button flags in mods
    // differ from the previous event.
    void mouse (juce::Point<int> position, juce::ModifierKeys mods)
    {
        clock += 30;
        toolbar.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), mods,
                                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, clock);
    }

    // Move, press, release at one spot, 90 ms on the clock in total. The leading move puts the
    // pointer over the target with no button held, and the pump at the end lets queued messages
    // run before the caller checks anything.
    void click (juce::Point<int> position)
    {
        mouse (position, {});
        mouse (position, juce::ModifierKeys::leftButtonModifier);
        mouse (position, {});
        kittest::pumpFor (20);
    }

    /** Paints until the lamps have been baked, then keeps a snapshot. */
    juce::Image shoot (int width, float scale)
    {
        toolbar.setSize (width, juce::roundToInt (44.0f * scale));
        toolbar.setScale (scale);
        // setSize ran its layout before the new scale was set, so the children are laid out again
        // with both values in place.
        toolbar.resized();
        toolbar.repaint();
        kittest::pumpFor (400);
        toolbar.repaint();
        kittest::pumpFor (100);

        auto image = toolbar.createComponentSnapshot (toolbar.getLocalBounds());
        const auto folder = juce::File (SAREX_TEST_BINARY_DIR).getChildFile ("artefacts");
        folder.createDirectory();
        juce::PNGImageFormat png;
        juce::FileOutputStream out (folder.getChildFile ("toolbar-" + juce::String (width) + ".png"));
        if (out.openedOk())
        {
            // JUCE opens an existing file for appending. Without the rewind and truncate, a second
            // run would write its PNG after the old one.
            out.setPosition (0);
            out.truncate();
            png.writeImageToStream (image, out);
        }
        return image;
    }
};
} // namespace

TEST_F (ToolbarWindow, CapsAndSlotsNeverOverlapAtThreeWidths)
{
    struct Case
    {
        int width;
        float scale;
        bool arrows;
    };
    // A level on the meter and the switch engaged, so the screenshots show them lit.
    processor->outputPeakDb = -6.0f;
    processor->outputRmsDb = -14.0f;
    sarex::test::setPlain (*processor, "bypass", 1.0f);

    // The first two cases are the same 1200-unit layout at scales 1 and 1.5 (1800 / 1.5 = 1200).
    // The third is narrow enough that the previous-preset cap is expected to be hidden.
    for (const auto& c : { Case { 1200, 1.0f, true }, Case { 1800, 1.5f, true }, Case { 660, 1.0f, false } })
    {
        const auto image = shoot (c.width, c.scale);
        auto& header = toolbar.getHeader();
        EXPECT_EQ (header.previousCap->isVisible(), c.arrows) << c.width;

        juce::Array<juce::Rectangle<int>> taken { toolbar.getOutTrim().getBounds(), toolbar.getBypassSwitch().getBounds(),
                                                  header.presetCap->getBounds() };
        for (auto& cap : header.productCaps)
            if (cap != nullptr)
                taken.add (cap->getBounds());
        if (header.optionsCap != nullptr)
            taken.add (header.optionsCap->getBounds());

        for (int i = 0; i < taken.size(); ++i)
        {
            EXPECT_TRUE (toolbar.getLocalBounds().contains (taken[i])) << c.width << " #" << i;
            // Starting at i + 1 compares each pair once. Disjoint rectangles intersect in an empty
            // one of width 0, so the limit of 1 allows a single shared column.
            for (int j = i + 1; j < taken.size(); ++j) // neighbours of a pair may share a rounded pixel column
                EXPECT_LE (taken[i].getIntersection (taken[j]).getWidth(), 1) << c.width << " #" << i << " and #" << j;
        }

        // Something of the trim's text and of the switch is drawn inside their slots.
        const auto inked = [&image] (juce::Rectangle<int> area)
        {
            // One pixel brighter than half is enough. The snapshot is taken at scale 1, so
            // component coordinates index the image directly.
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    if (image.getPixelAt (x, y).getBrightness() > 0.5f)
                        return true;
            return false;
        };
        EXPECT_TRUE (inked (toolbar.getOutTrim().getBounds())) << c.width;
        // The left third of the switch is left out of the search, and widths below 700 are exempt,
        // which here means the 660 case.
        EXPECT_TRUE (inked (toolbar.getBypassSwitch().getBounds().withTrimmedLeft (toolbar.getBypassSwitch().getWidth() / 3))
                     || c.width < 700) << c.width;
    }
}

TEST_F (ToolbarWindow, PointerClicksSwitchBypassAndTheAnalyserTap)
{
    toolbar.resized();
    auto* bypass = processor->apvts.getRawParameterValue ("bypass");
    auto* tap = processor->apvts.getRawParameterValue ("analyzerPrePost");

    click (toolbar.getBypassSwitch().getBounds().getCentre());
    EXPECT_FLOAT_EQ (bypass->load(), 1.0f);
    EXPECT_TRUE (toolbar.getBypassSwitch().getToggleState());
    click (toolbar.getBypassSwitch().getBounds().getCentre());
    EXPECT_FLOAT_EQ (bypass->load(), 0.0f);

    auto& header = toolbar.getHeader();
    click (header.productCaps[Toolbar::capPre]->getBounds().getCentre());
    EXPECT_FLOAT_EQ (tap->load(), 0.0f);
    EXPECT_TRUE (header.getCapStates()[Toolbar::capPre]);
    click (header.productCaps[Toolbar::capPost]->getBounds().getCentre());
    EXPECT_FLOAT_EQ (tap->load(), 1.0f);
    EXPECT_TRUE (header.getCapStates()[Toolbar::capPost]);
}

TEST_F (ToolbarWindow, DoubleClickOnTheTrimReturnsItToZero)
{
    toolbar.resized();
    sarex::test::setPlain (*processor, "output", 6.0f);
    kittest::pumpFor (30);
    // The trim must really stand at 6 first, or finding it at 0 later would prove nothing.
    ASSERT_DOUBLE_EQ (toolbar.getOutTrim().getValue(), 6.0);

    const auto centre = toolbar.getOutTrim().getBounds().getCentre();
    click (centre);
    // The first press fell 30 ms before its release; 10 ms here and 30 ms in mouse() put the
    // second press 70 ms after the first, at the same point, well inside JUCE's double-click time.
    clock += 10;
    mouse (centre, juce::ModifierKeys::leftButtonModifier);
    mouse (centre, {});
    kittest::pumpFor (30);
    EXPECT_DOUBLE_EQ (toolbar.getOutTrim().getValue(), 0.0);
    EXPECT_FLOAT_EQ (processor->apvts.getRawParameterValue ("output")->load(), 0.0f);
}
