// The family header on the test's display: caps, radio groups and real pointer events through the window
// peer; a screenshot at three widths is kept as build/artefacts/header-widths.png.
#include "family/Header.h"
#include "support/ArtTestSupport.h"
#include "support/HeaderFixture.h"

#include <gtest/gtest.h>

using namespace kestrin::family;
using juce::ModifierKeys;

namespace
{
// Stands in for the host's window. It does not own the headers it lists; paint() reads them, so
// they must outlive the window's last paint.
struct Window : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff14161c));
        // Where the host would put its own controls.
        for (auto* header : headers)
            for (int slot : { 0, 5 })
            {
                g.setColour (juce::Colour (0xff2a2f38));
                g.fillRoundedRectangle (header->getCapBounds (slot).translated (header->getX(), header->getY()).toFloat(), 4.0f);
            }
    }

    std::vector<Header*> headers;
};

// Member order matters: header is declared after window and so is destroyed first, while the
// parent it sits in still exists.
struct HeaderFixture : ::testing::Test
{
    Window window;
    Header header { Theme(), sarex::test::productHeaderConfig() };
    juce::Array<int> clicked;
    // Event time: starts at the present and moves on 30 ms with each call of mouse(), so no two
    // events share a timestamp.
    juce::int64 clock = juce::Time::currentTimeMillis();

    void SetUp() override
    {
        window.setBounds (50, 50, 1100, 48);
        window.addAndMakeVisible (header);
        window.headers = { &header };
        header.setScaleForWidth ({ 0, 0, 1100, 48 }, 1.0f);
        header.onCapClicked = [this] (int index) { clicked.add (index); };
        window.addToDesktop (0);
        window.setVisible (true);
        ASSERT_TRUE (sarex::test::pumpUntil ([this] { return window.getPeer() != nullptr && window.isShowing(); }, 400));
        // currentModifiers is global to JUCE, so what one test leaves there would reach the next.
        // It is cleared at both ends.
        ModifierKeys::currentModifiers = {};
    }

    void TearDown() override
    {
        ModifierKeys::currentModifiers = {};
        window.removeFromDesktop();
    }

    // Sends one pointer event through the peer, with the position in window coordinates. JUCE
    // works out the kind from the change since the last event: no button and then the left one is
    // a press, left again is a drag, none again is the release. That is why the tests begin with a
    // mouse (at, 0) to bring the pointer over the cap.
    void mouse (juce::Point<float> position, int modifiers)
    {
        clock += 30;
        // JUCE asks the X server where the pointer is when it decides whether a drag is over a button.
        juce::Desktop::setMousePosition (window.localPointToGlobal (position).roundToInt());
        ModifierKeys::currentModifiers = ModifierKeys (modifiers).withoutMouseButtons();
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, ModifierKeys (modifiers),
                                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, clock);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    // Bounds are relative to the parent, yet serve as window positions because the header starts
    // at the window's (0, 0).
    juce::Point<float> centreOf (const juce::Component& c) const { return c.getBounds().getCentre().toFloat(); }

    // Reads the buttons themselves, so that the tests can compare them with the header's own
    // record in getCapStates(). A slot without a button counts as off.
    std::vector<bool> toggles() const
    {
        std::vector<bool> states;
        for (auto& cap : header.productCaps)
            states.push_back (cap != nullptr && cap->getToggleState());
        return states;
    }
};
} // namespace

TEST_F (HeaderFixture, SelectingACapSwitchesOnlyItsRadioGroup)
{
    header.selectCap (3); // "Pre"
    header.selectCap (6); // "Tips"
    header.selectCap (1); // "A"
    const std::vector<bool> expected { false, true, false, true, false, false, true };
    EXPECT_EQ (header.getCapStates(), expected);
    EXPECT_EQ (toggles(), expected);

    header.selectCap (2);
    EXPECT_EQ (header.getCapStates(), (std::vector<bool> { false, false, true, true, false, false, true }));

    // Indices outside the caps are ignored; short or long state vectors are applied as far as they go.
    header.selectCap (7);
    header.selectCap (1000);
    EXPECT_EQ (header.getCapStates(), (std::vector<bool> { false, false, true, true, false, false, true }));
    // Two values reach caps 0 and 1 only. Cap 1 goes on while cap 2 stays on, so setCapStates()
    // writes what it is given without the one-per-group rule of selectCap().
    header.setCapStates ({ false, true });
    EXPECT_EQ (header.getCapStates(), (std::vector<bool> { false, true, true, true, false, false, true }));
    header.setCapStates (std::vector<bool> (20, false));
    EXPECT_EQ (header.getCapStates(), std::vector<bool> (7, false));

    header.selectCap (4);
    // Unlike 7 and 1000, -1 is not ignored: it switches off the cap 4 just selected.
    header.selectCap (-1);
    EXPECT_EQ (header.getCapStates(), std::vector<bool> (7, false));
    EXPECT_EQ (toggles(), std::vector<bool> (7, false));
    EXPECT_TRUE (clicked.isEmpty()) << "states change without notification";
}

TEST_F (HeaderFixture, RightClickNeitherPressesNorClicks)
{
    auto& a = *header.productCaps[1];
    const auto at = centreOf (a);
    mouse (at, 0);
    mouse (at, ModifierKeys::rightButtonModifier);
    EXPECT_NE (a.getState(), juce::Button::buttonDown);
    mouse (at, 0);
    EXPECT_TRUE (clicked.isEmpty());

    // The same spot with the left button does click, which shows that the events above reached the
    // cap.
    mouse (at, ModifierKeys::leftButtonModifier);
    EXPECT_EQ (a.getState(), juce::Button::buttonDown);
    mouse (at, 0);
    EXPECT_EQ (clicked, juce::Array<int> ({ 1 }));
}

TEST_F (HeaderFixture, ReleasingOffTheCapDoesNotClickButComingBackDoes)
{
    auto& post = *header.productCaps[4];
    const auto at = centreOf (post);
    // Below the 48 px high window. JUCE keeps sending drags to the component where the press
    // began, so the cap still hears of them.
    const juce::Point<float> away (at.x, 200.0f);
    mouse (at, 0);
    mouse (at, ModifierKeys::leftButtonModifier);
    mouse (away, ModifierKeys::leftButtonModifier);
    mouse (away, 0);
    EXPECT_TRUE (clicked.isEmpty());

    mouse (at, 0);
    mouse (at, ModifierKeys::leftButtonModifier);
    // Out and back within one press: where the button is released decides, and the result is one
    // click.
    mouse (away, ModifierKeys::leftButtonModifier);
    mouse (at, ModifierKeys::leftButtonModifier);
    mouse (at, 0);
    EXPECT_EQ (clicked, juce::Array<int> ({ 4 }));
}

TEST_F (HeaderFixture, FixedCapsCallTheirCallbacksAndReportTheirRoles)
{
    juce::Array<int> steps;
    int presets = 0, options = 0;
    header.onStep = [&steps] (int d) { steps.add (d); };
    header.onPresets = [&presets] { ++presets; };
    header.onOptions = [&options] { ++options; };
    for (auto* cap : { header.previousCap.get(), header.nextCap.get(), header.presetCap.get(), header.optionsCap.get() })
    {
        // Hover, press, release. The caps come in the order previous, next, presets, options,
        // hence the steps -1 and then 1.
        mouse (centreOf (*cap), 0);
        mouse (centreOf (*cap), ModifierKeys::leftButtonModifier);
        mouse (centreOf (*cap), 0);
    }
    EXPECT_EQ (steps, juce::Array<int> ({ -1, 1 }));
    EXPECT_EQ (presets, 1);
    EXPECT_EQ (options, 1);

    EXPECT_EQ (header.getTitle(), "Sarex EQ header");
    // JUCE gives a handler only to a component inside a window with a native peer, which SetUp()
    // has waited for.
    auto* capHandler = header.productCaps[1]->getAccessibilityHandler();
    ASSERT_NE (capHandler, nullptr);
    EXPECT_EQ (capHandler->getRole(), juce::AccessibilityRole::toggleButton);
    EXPECT_EQ (capHandler->getTitle(), "A");
    EXPECT_EQ (header.presetCap->getAccessibilityHandler()->getRole(), juce::AccessibilityRole::button);
    capHandler->getActions().invoke (juce::AccessibilityActionType::press);
    // The click of an accessibility press can come through a posted message, so the loop has to
    // run before the list is compared.
    sarex::test::pumpUntil ([this] { return clicked.size() == 1; }, 100);
    EXPECT_EQ (clicked, juce::Array<int> ({ 1 }));
}

TEST_F (HeaderFixture, LongPresetNamesEndWithAnEllipsisInsideTheirBox)
{
    header.setPresetName ("A preset with a name much longer than the three hundred units of its box can hold at all");
    const auto& layout = header.getLayout();
    const auto boxLeft = juce::roundToInt (layout.presetStart + layout.arrowRoom);
    const auto boxRight = boxLeft + juce::roundToInt (layout.presetNameWidth);

    auto image = juce::Image (juce::Image::ARGB, 1100, 48, true);
    {
        juce::Graphics g (image);
        header.paintEntireComponent (g, false);
    }
    // Finds the rightmost inked column between the name's left edge and slot 0. The image started
    // out transparent, and alpha of 40 or less is passed over as too faint to count. Staying at
    // -1, with nothing drawn, fails the lower limit below.
    int inkRight = -1;
    for (int y = 10; y < 38; ++y)
        for (int x = boxLeft; x < 1100; ++x)
            if (image.getPixelAt (x, y).getAlpha() > 40 && x < juce::roundToInt (layout.slots[0].left))
                inkRight = juce::jmax (inkRight, x);
    EXPECT_LT (inkRight, boxRight) << "cut inside the box";
    EXPECT_GT (inkRight, boxRight - 20) << "by an ellipsis at its end, not dropped words";

    // The anchor covers the whole name box, so the repaint of a new name leaves nothing stale.
    const auto anchor = header.getMenuAnchor();
    EXPECT_LE (anchor.getX(), boxLeft);
    EXPECT_GE (anchor.getRight(), boxRight);
}

TEST (HeaderScreens, ThreeWidths)
{
    Window window;
    auto config = [] (float)
    {
        auto c = sarex::test::productHeaderConfig();
        c.minScale = 1.0f; // below scale 1 the header keeps its scale and narrows its design width
        c.brandPainter = [] (juce::Graphics& g, float scale)
        {
            kestrin::family::art::drawBrandMark (g, { 16 * scale, 12 * scale, 110 * scale, 24 * scale }, juce::Justification::centredLeft);
        };
        return c;
    };
    // The middle one leaves a name box of 58 with the arrows, too little.
    const auto middleWidth = 804 + (int) sarex::test::productHeaderConfig().metrics.arrowSpace;
    Header wide (Theme(), config (1100)), middle (Theme(), config (middleWidth)), narrow (Theme(), config (760));
    const int widths[] = { 1100, middleWidth, 760 }; // all of it; arrows hidden; arrows hidden and host slots squeezed
    Header* headers[] = { &wide, &middle, &narrow };
    window.setBounds (0, 0, 1100, 3 * 60);
    for (int i = 0; i < 3; ++i)
    {
        window.addAndMakeVisible (*headers[i]);
        // The scale follows the width, for example 760 / 1100 = 0.69, which is under the minScale
        // of 1 set above.
        headers[i]->setScaleForWidth ({ 0, i * 60 + 6, widths[i], 48 }, (float) widths[i] / 1100.0f);
        headers[i]->setPresetName (i == 0 ? "Vocal presence" : "Mastering glue and air with a long name");
        headers[i]->selectCap (1);
        headers[i]->selectCap (4);
        window.headers.push_back (headers[i]);
    }
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (sarex::test::pumpUntil ([&window] { return window.isShowing(); }, 400));
    for (int i = 0; i < 30; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_FALSE (wide.getLayout().arrowsHidden);
    EXPECT_TRUE (middle.getLayout().arrowsHidden);
    EXPECT_TRUE (narrow.getLayout().arrowsHidden);
    // At 760 hiding the arrows is not enough, so the host slots also give up 25 units, after which
    // the row fits.
    EXPECT_NEAR (narrow.getLayout().squeeze, 25.0f, 1e-3);
    EXPECT_TRUE (narrow.getLayout().fits);
    EXPECT_FALSE (middle.previousCap->isVisible());
    EXPECT_TRUE (wide.previousCap->isVisible());

    const auto folder = juce::File (SAREX_TEST_BINARY_DIR).getChildFile ("artefacts");
    folder.createDirectory();
    const auto shot = folder.getChildFile ("header-widths.png");
    juce::ChildProcess import;
    // The window covers the screen from (0, 0) to 1100 x 180, which is what the crop takes; it
    // must still be on the desktop here.
    if (import.start (juce::StringArray { "import", "-window", "root", "-crop", "1100x180+0+0", shot.getFullPathName() }))
        import.waitForProcessToFinish (20000);
    EXPECT_TRUE (shot.existsAsFile());
    window.removeFromDesktop();
}
