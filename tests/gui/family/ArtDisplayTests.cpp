// The display scale of components, on the test's own Xvfb display (scale 1): a "headless" process would
// reach whatever X server answers on ":0.0", which JUCE falls back to when DISPLAY is empty.
#include "family/ArtStore.h"
#include "support/ArtTestSupport.h"

#include <gtest/gtest.h>

using kestrin::family::art::scaleFor;

TEST (ArtDisplay, ScaleForIsAtLeastOneAndFollowsTheComponentTransform)
{
    EXPECT_FLOAT_EQ (scaleFor (nullptr), 1.0f);

    juce::Component loose;
    loose.setTransform (juce::AffineTransform::scale (1.5f));
    EXPECT_FLOAT_EQ (scaleFor (&loose), 1.5f);
    loose.setTransform (juce::AffineTransform::scale (0.5f));
    EXPECT_FLOAT_EQ (scaleFor (&loose), 1.0f) << "never below 1";

    juce::Component window, child;
    window.setBounds (10, 10, 200, 100);
    child.setBounds (0, 0, 50, 50);
    child.setTransform (juce::AffineTransform::scale (2.0f));
    window.addAndMakeVisible (child);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (sarex::test::pumpUntil ([&window] { return window.getPeer() != nullptr; }, 400));
    EXPECT_FLOAT_EQ (scaleFor (&window), 1.0f);
    EXPECT_FLOAT_EQ (scaleFor (&child), 2.0f);
    window.removeFromDesktop();
}
