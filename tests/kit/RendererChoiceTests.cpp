/*
 * Checks how two environment variables decide which rendering engine is used, with a fake engine
 * list in place of a window so that any platform's choices can be tried anywhere. Each case sets
 * the variables, applies a fresh RendererChoice to the fake and compares the recorded result with
 * the engine index the fake ends up with. Further tests show that a choice is made once and how
 * the variables' text becomes a number.
 */
#include "kit/RendererChoice.h"
#include "support/ScopedVariable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using sarex::test::ScopedVariable;
using varlo4::ui::RendererChoice;

namespace
{
/** Engines as another platform's window would offer them. */
class FakeEngines final : public varlo4::ui::detail::RenderingEngines
{
public:
    // startIndex may be -1, for a window with no current engine.
    FakeEngines (juce::StringArray engineNames, int startIndex) : names (std::move (engineNames)), current (startIndex) {}

    juce::StringArray getAvailableEngines() override { return names; }
    int getCurrentEngine() const override { return current; }
    // Stores the index unchecked, so the tests see exactly what was asked for.
    void setCurrentEngine (int index) override { current = index; }

private:
    juce::StringArray names;
    int current;
};

const juce::StringArray linuxEngines { "Software Renderer" };
const juce::StringArray windowsEngines { "Software Renderer", "Direct2D" };
const juce::StringArray macEngines { "Software Renderer", "CoreGraphics Renderer" };
} // namespace

TEST (RendererChoice, PicksTheEngineTheEnvironmentAsksFor)
{
    struct Case
    {
        const char* description;
        juce::StringArray engines;
        int startIndex;
        const char* enable;
        const char* force;
        const char* expectedEngine;
        bool requested;
        bool applied;
    };

    // An enable value other than zero asks for the native engine, unless a force value other than
    // zero overrides it, in which case nativeRequested stays false too. Text that does not begin
    // with a number counts as zero, so "true" enables nothing and "yes" forces nothing. Without a
    // request, an engine already on index 1 is moved back to software.
    const Case cases[] = {
        { "nothing set", windowsEngines, 1, nullptr, nullptr, "Software Renderer", false, false },
        { "native enabled", windowsEngines, 0, "1", nullptr, "Direct2D", true, true },
        { "native enabled, software forced", windowsEngines, 1, "1", "1", "Software Renderer", false, false },
        { "enable is not a number", windowsEngines, 0, "true", nullptr, "Software Renderer", false, false },
        { "negative enable counts", windowsEngines, 0, "-1", nullptr, "Direct2D", true, true },
        { "leading blanks and trailing text", windowsEngines, 0, " \t7abc", nullptr, "Direct2D", true, true },
        { "force that is not a number", windowsEngines, 0, "1", "yes", "Direct2D", true, true },
        { "both zero", windowsEngines, 1, "0", "0", "Software Renderer", false, false },
        { "native asked, platform has none", linuxEngines, 0, "1", nullptr, "Software Renderer", true, false },
        { "native on the Mac", macEngines, 0, "1", nullptr, "CoreGraphics Renderer", true, true },
        { "no software engine, nothing set", { "OpenGL" }, -1, nullptr, nullptr, "unknown", false, false },
    };

    for (const auto& c : cases)
    {
        // Both variables are set before the choice is created and applied, and they go out of
        // scope at the end of each pass.
        const ScopedVariable enable (RendererChoice::enableNativeVariable, c.enable);
        const ScopedVariable force (RendererChoice::forceSoftwareVariable, c.force);

        FakeEngines engines (c.engines, c.startIndex);
        RendererChoice choice;

        // True means that a choice was made, not that the native engine was obtained: it also
        // holds for the Linux row, where native is requested but not applied, and for the row
        // without a software engine, where the index stays at -1.
        ASSERT_TRUE (choice.applyTo (engines)) << c.description;
        EXPECT_TRUE (choice.done) << c.description;
        EXPECT_EQ (choice.currentEngine, juce::String (c.expectedEngine)) << c.description;
        EXPECT_EQ (choice.engineIndex, engines.getCurrentEngine()) << c.description;
        EXPECT_EQ (choice.nativeRequested, c.requested) << c.description;
        EXPECT_EQ (choice.nativeApplied, c.applied) << c.description;
        EXPECT_EQ (choice.availableEngines, c.engines.joinIntoString (", ")) << c.description;
    }
}

TEST (RendererChoice, FirstChoiceStands)
{
    FakeEngines engines (windowsEngines, 0);
    RendererChoice choice;

    {
        const ScopedVariable enable (RendererChoice::enableNativeVariable, nullptr);
        ASSERT_TRUE (choice.applyTo (engines));
    }

    // Asks for native after the choice has been made. The second applyTo must return false and
    // leave both the engine and the recorded request untouched.
    const ScopedVariable enable (RendererChoice::enableNativeVariable, "1");
    EXPECT_FALSE (choice.applyTo (engines));
    EXPECT_EQ (choice.currentEngine, "Software Renderer");
    EXPECT_EQ (engines.getCurrentEngine(), 0);
    EXPECT_FALSE (choice.nativeRequested);
}

TEST (RendererChoice, ReadsVariablesByTheAtolRule)
{
    struct Case
    {
        const char* text;
        long long value;
    };

    // Reading skips leading blanks, takes one optional sign and stops at the first character that
    // is not a digit. So "0x10" gives the 0 before the x, and "- 1" gives 0 because a blank
    // follows the sign.
    const Case cases[] = {
        { "", 0 }, { "1", 1 }, { "-1", -1 }, { "+3", 3 }, { "  42x", 42 }, { "yes", 0 }, { "0x10", 0 }, { "- 1", 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (varlo4::ui::detail::leadingInteger (c.text), c.value) << '"' << c.text << '"';

    // Fixes no particular value for a number too large to hold, just that it is not zero, so that
    // such a setting still counts as switched on.
    EXPECT_NE (varlo4::ui::detail::leadingInteger ("99999999999999999999999"), 0) << "out of range still counts";
}
