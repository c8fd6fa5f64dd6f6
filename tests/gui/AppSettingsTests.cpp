// The shell's own settings file ("~/.config/Sarex EQ.settings": the audio device and the whole setting)
// as the running application meets it at start. JUCE's shell reads it with an unbounded parser and
// decodes "filterState" trusting its size; a damaged file must not stop the start, and is kept.
#include "processor/BoundedXml.h"
#include "processor/RavekAudioProcessor.h"
#include "support/AppSession.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
juce::String nestedSettings (int depth)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"shouldMuteInput\" val=\"0\"/>"
         + juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth)
         + "</PROPERTIES>\n";
}

juce::String settingsWithFilterState (const juce::String& text)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"filterState\" val=\"" + text
         + "\"/></PROPERTIES>\n";
}

/** Starts the application on each damaged settings file and checks that the window comes up, the
    file is kept beside the fresh one the shell saves, and the setting is the default. */
void expectStartOnDefaults (const std::vector<std::pair<const char*, juce::String>>& cases)
{
    for (const auto& [what, content] : cases)
    {
        sarex::test::AppSession session;
        const auto settings = session.app.home.getChildFile (".config/Sarex EQ.settings");
        const auto aside = settings.getSiblingFile ("Sarex EQ.settings.unreadable");
        ASSERT_TRUE (settings.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (settings.replaceWithText (content, false, false, nullptr));

        ASSERT_TRUE (session.start()) << what << ": " << session.failure;
        ASSERT_TRUE (aside.existsAsFile()) << what;
        EXPECT_EQ (aside.loadFileAsString(), content) << what << ": kept as it was";

        // The shell saves a fresh file beside the one kept, which stays as it was.
        const auto state = session.closeAndReadState();
        ASSERT_GT (state.getSize(), 0u) << what << ": " << session.failure;
        EXPECT_NE (ravek::xml::parseFile (settings), nullptr) << what;
        EXPECT_EQ (aside.loadFileAsString(), content) << what << ": never overwritten";

        auto restored = std::make_unique<RavekAudioProcessor>();
        restored->setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (restored->getPresetName(), juce::String()) << what << ": the defaults";
    }
}
} // namespace

TEST (AppSettings, DamagedSettingsFileIsSetAsideAndTheApplicationStartsOnItsDefaults)
{
    expectStartOnDefaults ({
        { "100,000 nested tags", nestedSettings (100000) },
        { "a filterState whose size is -1", settingsWithFilterState ("-1.A") },
        { "a filterState whose size is far more than its text", settingsWithFilterState ("2000000000.A") },
    });
}

// JUCE's reader never finishes this shape; the bounded XML check refuses an instruction in an element.
TEST (AppSettings, ProcessingInstructionThenTextInAnElementIsSetAsideAtStart)
{
    expectStartOnDefaults ({
        { "a processing instruction, then text, in an element",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><?p?>b</PROPERTIES>\n" },
    });
}

