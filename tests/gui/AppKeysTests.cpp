// Keys typed into the running application right after it started, with no click into the window
// first and no focus grab by the test: the editor takes the keyboard focus itself while its window is
// active, and quick presses are separate undo steps.
#include "processor/RavekAudioProcessor.h"
#include "support/AppSession.h"

#include <gtest/gtest.h>

namespace x = sarex::test::x;

namespace
{
std::unique_ptr<RavekAudioProcessor> restore (const juce::MemoryBlock& saved)
{
    auto restored = std::make_unique<RavekAudioProcessor>();
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    return restored;
}

float valueOf (RavekAudioProcessor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

/** Presses the keys 40 ms apart, as one xdotool command. The first key event a fresh Xvfb server
    delivers was measured to be lost, whatever the application: a Shift press goes first. */
void typeQuickly (const juce::StringArray& keys)
{
    x::key ("shift");
    juce::StringArray arguments { "xdotool", "key", "--delay", "40" };
    arguments.addArray (keys);
    x::run (arguments);
    juce::Thread::sleep (600);
}
} // namespace

TEST (AppKeys, ShortcutsWorkFromTheStartWithoutAClickIntoTheWindow)
{
    sarex::test::AppSession session;
    ASSERT_TRUE (session.start()) << session.failure;

    typeQuickly ({ "a", "b" }); // A/B to B, then bypass on in B

    const auto saved = session.closeAndReadState();
    ASSERT_GT (saved.getSize(), 0u) << session.failure;
    auto restored = restore (saved);
    EXPECT_FALSE (restored->isSlotALive());
    EXPECT_EQ (valueOf (*restored, "bypass"), 1.0f);
}

TEST (AppKeys, QuickKeyPressesOnTheSelectedBandAreSeparateUndoSteps)
{
    // Band 1 (band0, 0 dB) is selected at the start.
    struct Case { juce::StringArray keys; float active, gain; };
    for (const auto& c : { Case { { "Up", "Up", "Up", "ctrl+z" }, 1.0f, 1.0f },
                           Case { { "Up", "Delete", "ctrl+z" }, 1.0f, 0.5f } })
    {
        sarex::test::AppSession session;
        ASSERT_TRUE (session.start()) << session.failure;

        // The parameter tree writes changed values into its state on a timer that slows from 20 ms to
        // 500 ms over about 6.5 s without changes: the presses come after it has slowed, as a user's do.
        juce::Thread::sleep (8000);
        typeQuickly (c.keys);

        const auto saved = session.closeAndReadState();
        ASSERT_GT (saved.getSize(), 0u) << session.failure;
        auto restored = restore (saved);
        EXPECT_EQ (valueOf (*restored, "band0_active"), c.active) << c.keys.joinIntoString (" ");
        EXPECT_FLOAT_EQ (valueOf (*restored, "band0_gain"), c.gain) << c.keys.joinIntoString (" ");
    }
}
