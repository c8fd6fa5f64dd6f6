/*
 * Checks against a real window how RendererChoice settles on a rendering engine. Each test first
 * puts the two environment variables into a known state, because they belong to the whole process,
 * then calls apply and compares the public fields with what the peer reports. Without a peer,
 * apply returns false and can be tried again; once it has succeeded, further calls return false.
 */
#include "kit/RendererChoice.h"

#include "support/BareXServer.h"

#include <gtest/gtest.h>

#include <cstdlib>

using varlo4::ui::RendererChoice;

namespace
{
/** A window whose peer decides the choice; removed from the desktop when it goes. */
struct Window final : juce::Component
{
    Window() { setSize (200, 100); }
    ~Window() override { removeFromDesktop(); }

    void show()
    {
        addToDesktop (0);
        setVisible (true);
    }
};
} // namespace

TEST (RendererChoiceWindow, ChoiceWaitsForThePeerThenSticks)
{
    unsetenv (RendererChoice::enableNativeVariable);
    unsetenv (RendererChoice::forceSoftwareVariable);

    Window window;
    RendererChoice choice;

    EXPECT_FALSE (choice.apply (window)) << "no peer yet";
    EXPECT_FALSE (choice.done);
    EXPECT_EQ (choice.engineIndex, -1);
    EXPECT_EQ (choice.currentEngine, "");

    window.show();
    ASSERT_NE (window.getPeer(), nullptr);
    ASSERT_TRUE (choice.apply (window));
    EXPECT_TRUE (choice.done);
    EXPECT_EQ (choice.availableEngines, window.getPeer()->getAvailableRenderingEngines().joinIntoString (", "));
    EXPECT_EQ (choice.currentEngine, "Software Renderer");
    EXPECT_EQ (choice.engineIndex, window.getPeer()->getCurrentRenderingEngine());
    EXPECT_FALSE (choice.nativeRequested);

    EXPECT_FALSE (choice.apply (window)) << "made once";
}

TEST (RendererChoiceWindow, NativeRequestKeepsSoftwareWhereThePeerHasNoNativeEngine)
{
    setenv (RendererChoice::enableNativeVariable, "1", 1);
    unsetenv (RendererChoice::forceSoftwareVariable);

    Window window;
    window.show();

    RendererChoice choice;
    ASSERT_TRUE (choice.apply (window));
    // apply has read the variable by now; clearing it keeps the request out of later tests in this
    // process.
    unsetenv (RendererChoice::enableNativeVariable);

    const auto engines = window.getPeer()->getAvailableRenderingEngines();
    // The expected result follows the engines this peer offers, so the test holds on every
    // platform: the request is recorded either way but applied only where a native engine exists.
    const auto hasNative = engines.contains ("Direct2D") || engines.contains ("CoreGraphics Renderer");

    EXPECT_TRUE (choice.nativeRequested);
    EXPECT_EQ (choice.nativeApplied, hasNative);

    if (! hasNative)
        EXPECT_EQ (choice.currentEngine, "Software Renderer");
}
