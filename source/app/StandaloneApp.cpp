// The standalone application: JUCE's own shell and window, with its settings file (the audio device,
// the whole setting as "filterState") checked before the shell reads it. JUCE's class is compiled here,
// where its switch for an application's own class is off; everywhere else the switch is on, so JUCE
// asks for this application instead of making its own.
#include "kit/SettingsFileCheck.h"

#pragma push_macro ("JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP")
#undef JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP
#define JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP 0
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterApp.cpp>
#pragma pop_macro ("JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP")

namespace sarex::app
{
namespace
{
/** True when a text has the form of MemoryBlock::toBase64Encoding: the decimal size, '.', then
    exactly as many characters of JUCE's alphabet as that size takes. fromBase64Encoding allocates
    the size it reads before it looks at anything else. */
bool isJuceBase64Form (const juce::String& text)
{
    const auto dot = text.indexOfChar ('.');
    const auto size = text.substring (0, dot);

    if (dot < 1 || size.length() > 9 || ! size.containsOnly ("0123456789"))
        return false;

    const auto numChars = ((juce::int64) size.getLargeIntValue() * 8 + 5) / 6;
    const auto payload = text.substring (dot + 1);

    return payload.length() == numChars
        && payload.containsOnly (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+");
}

/** The shell decodes "filterState" at start: it must be empty (nothing to restore) or have the form
    the shell writes. */
bool hasReadableFilterState (const juce::XmlElement& root)
{
    for (const auto* value : root.getChildWithTagNameIterator ("VALUE"))
    {
        if (value->getStringAttribute ("name") != "filterState")
            continue;

        const auto text = value->getStringAttribute ("val");
        if (value->getFirstChildElement() != nullptr || (text.isNotEmpty() && ! isJuceBase64Form (text)))
            return false;
    }

    return true;
}

class StandaloneApp : public juce::StandaloneFilterApp
{
public:
    juce::StandaloneFilterWindow* createWindow() override
    {
        // The window's shell reads the file as it is made; a damaged one is set aside and kept, and the
        // shell starts from its defaults.
        varlo4::ui::detail::setAsideIfUnreadable (appProperties.getStorageParameters().getDefaultFile(),
                                                  hasReadableFilterState);
        return StandaloneFilterApp::createWindow();
    }
};
} // namespace
} // namespace sarex::app

JUCE_CREATE_APPLICATION_DEFINE (sarex::app::StandaloneApp)
