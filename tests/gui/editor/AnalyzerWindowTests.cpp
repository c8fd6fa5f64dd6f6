// The analyser inside the editor on a real window, driven by its own 16 ms timer while a processor
// plays pink noise through a few bands; and a hand-run view of it for screenshots.
#include "editor/RavekAudioProcessorEditor.h"
#include "processor/ParameterLayout.h"
#include "processor/RavekAudioProcessor.h"
#include "support/NoisePlayer.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480; // 10 ms
constexpr int pumpLimitMs = 5000;

bool pumpUntil (const std::function<bool()>& done, int limitMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return true;
}

/** Pink noise through the processor in 10 ms blocks. */
struct NoisePlayer : sarex::test::NoisePlayer
{
    explicit NoisePlayer (RavekAudioProcessor& p) : sarex::test::NoisePlayer (p, blockSize) {}
};

struct AnalyzerWindow : ::testing::Test
{
    std::unique_ptr<RavekAudioProcessor> processor = std::make_unique<RavekAudioProcessor>();
    std::unique_ptr<RavekAudioProcessorEditor> editor;

    void SetUp() override
    {
        processor->setRateAndBufferSizeDetails (rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
        shapeBands();

        editor = std::make_unique<RavekAudioProcessorEditor> (*processor);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        ASSERT_TRUE (pumpUntil ([this] { return editor->getPeer() != nullptr && editor->isShowing(); }, pumpLimitMs));
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    void setPlain (const juce::String& id, float plain)
    {
        auto* parameter = processor->apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    /** A low boost, a mid cut and a high shelf: the post trace differs from the pre trace. */
    void shapeBands()
    {
        struct Band { int type; float freq, gain, q; };
        const Band bands[] = { { 0, 120.0f, 9.0f, 1.0f }, { 0, 1800.0f, -12.0f, 2.0f }, { 2, 8000.0f, 6.0f, 0.707f } };

        for (int b = 0; b < ravek::numBands; ++b)
            setPlain (ravek::params::makeBandParamID (b, "active"), 0.0f);

        for (int b = 0; b < 3; ++b)
        {
            const auto id = [b] (const char* key) { return ravek::params::makeBandParamID (b, key); };
            setPlain (id ("type"), (float) bands[b].type);
            setPlain (id ("freq"), bands[b].freq);
            setPlain (id ("gain"), bands[b].gain);
            setPlain (id ("q"), bands[b].q);
            setPlain (id ("on"), 1.0f);
            setPlain (id ("active"), 1.0f);
        }
    }

    /** The post level at the point nearest a frequency. */
    float postLevelAt (double hz)
    {
        return editor->getAnalyzer().getPostSource().levels[(size_t) ravek::ui::SpectrumAnalyzer::pointForFrequency (hz)];
    }
};
} // namespace

TEST_F (AnalyzerWindow, OwnTimerDrawsTheNoiseThroughTheBands)
{
    NoisePlayer player (*processor);
    auto& analyzer = editor->getAnalyzer();
    analyzer.setTiltIndex (0);

    const auto& pre = analyzer.getPreSource().levels;
    const auto point = [] (double hz) { return (size_t) ravek::ui::SpectrumAnalyzer::pointForFrequency (hz); };
    const auto gainAt = [&] (double hz) { return postLevelAt (hz) - pre[point (hz)]; };

    // The bands' gains show as the difference between the post and pre traces once they have
    // risen out of the floor (the noise is random, so the smoothed difference is allowed a few dB).
    // Held for ten polls in a row, so that traces still rising out of the floor do not count.
    int pollsInARow = 0;
    const auto showsTheBands = [&]
    {
        const bool shows = postLevelAt (400.0) > -80.0f && std::abs (gainAt (120.0) - 9.0f) < 3.0f
                        && std::abs (gainAt (1800.0) + 12.0f) < 4.0f && std::abs (gainAt (400.0)) < 3.0f;
        pollsInARow = shows ? pollsInARow + 1 : 0;
        return pollsInARow >= 10;
    };

    EXPECT_TRUE (pumpUntil (showsTheBands, 3 * pumpLimitMs))
        << gainAt (120.0) << " dB at 120 Hz, " << gainAt (1800.0) << " dB at 1.8 kHz, " << gainAt (400.0) << " dB at 400 Hz";
}

// Run by hand to look at the analyser: SAREX_ANALYZER_SHOT names a PNG to write; SAREX_ANALYZER_PRE,
// SAREX_ANALYZER_BOTH and SAREX_ANALYZER_FREEZE (any value) pick the view; the window stays up for
// SAREX_ANALYZER_SHOW_MS milliseconds (default 2500) so that a screen grab can be taken too.
TEST_F (AnalyzerWindow, DISABLED_ShowForScreenshot)
{
    NoisePlayer player (*processor);
    setPlain ("analyzerPrePost", std::getenv ("SAREX_ANALYZER_PRE") != nullptr ? 0.0f : 1.0f);
    processor->setStateProperty ("anaShowBoth", std::getenv ("SAREX_ANALYZER_BOTH") != nullptr);
    editor->handleViewSettingsChanged();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);

    if (std::getenv ("SAREX_ANALYZER_FREEZE") != nullptr)
    {
        processor->setStateProperty ("anaFreeze", true);
        editor->handleViewSettingsChanged();
        setPlain (ravek::params::makeBandParamID (1, "gain"), 12.0f); // the frozen trace must not follow
    }

    const auto ms = std::getenv ("SAREX_ANALYZER_SHOW_MS") != nullptr ? std::atoi (std::getenv ("SAREX_ANALYZER_SHOW_MS")) : 2500;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);

    if (const char* path = std::getenv ("SAREX_ANALYZER_SHOT"))
    {
        const auto shot = editor->createComponentSnapshot (editor->getLocalBounds());
        juce::File file (path);
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        juce::PNGImageFormat().writeImageToStream (shot, stream);
    }
}
