// Run by hand to look at the finished window: the editor on screen at a size, a band selected, its
// plate pinned, pink noise playing into the analyser. SAREX_WINDOW_SHOT names the PNG to write,
// SAREX_WINDOW_SIZE gives "WxH" (default 1200x720) and SAREX_WINDOW_PIN "x,y" pin fractions.
#include "editor/RavekAudioProcessorEditor.h"
#include "processor/ParameterLayout.h"
#include "support/NoisePlayer.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

// GoogleTest skips a test whose name starts with DISABLED_ unless it is run with
// --gtest_also_run_disabled_tests. It asserts only that the editor was created and the output file
// opened; the picture is judged by eye.
TEST (FinishedWindowViews, DISABLED_WindowWithPinnedPlateAndRunningAnalyser)
{
    auto processor = sarex::test::makeProcessor();
    processor->prepareToPlay (48000.0, 480);
    sarex::test::setPlain (*processor, ravek::params::makeBandParamID (1, "gain"), 6.0f);
    sarex::test::setPlain (*processor, ravek::params::makeBandParamID (3, "gain"), -4.5f);
    sarex::test::setPlain (*processor, ravek::params::makeBandParamID (4, "gain"), 3.0f);

    // The fallback is used only when the variable is unset: one set to nothing is returned as it
    // is.
    const auto env = [] (const char* name, const char* fallback) {
        const char* value = std::getenv (name);
        return juce::String (value != nullptr ? value : fallback);
    };
    // Splits "1200x720" into 1200 and 720. A missing part reads as an empty string, whose number
    // is 0.
    const auto size = juce::StringArray::fromTokens (env ("SAREX_WINDOW_SIZE", "1200x720"), "x", {});
    const auto pin = juce::StringArray::fromTokens (env ("SAREX_WINDOW_PIN", "0.62,0.1"), ",", {});
    // These properties are set before createEditor(), so they are in place for whatever the editor
    // reads while it is built.
    processor->setStateProperty ("uiWidth", size[0].getIntValue());
    processor->setStateProperty ("uiHeight", size[1].getIntValue());
    processor->setStateProperty ("compactViewRevision", 1);
    processor->setStateProperty ("sarexPanelPinned", true);
    processor->setStateProperty ("sarexPanelX", pin[0].getDoubleValue());
    processor->setStateProperty ("sarexPanelY", pin[1].getDoubleValue());

    std::unique_ptr<RavekAudioProcessorEditor> editor (dynamic_cast<RavekAudioProcessorEditor*> (processor->createEditor()));
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);

    sarex::test::NoisePlayer player (*processor, 480);
    // Timers and paints run only while the message loop does, so both waits pump it rather than
    // sleep.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (3000);
    editor->handleBandSelected (3);
    editor->getCurve().setSelectedBand (3);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);

    const auto shot = editor->createComponentSnapshot (editor->getLocalBounds());
    juce::File file (env ("SAREX_WINDOW_SHOT", "/tmp/sarex-window.png"));
    // A juce::FileOutputStream starts at the end of an existing file, so an older picture must go
    // first.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    juce::PNGImageFormat().writeImageToStream (shot, stream);
    editor->removeFromDesktop();
}
