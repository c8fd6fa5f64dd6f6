// sarex_load_state HOME SCENARIO PERIOD: writes the standalone shell's settings under HOME for a load
// run (tools/ui-load.sh): JACK at 48 kHz with PERIOD-sample periods, input not muted, and the
// processor state of SCENARIO, set through the processor's own parameters:
//   default  the factory state
//   bells24  24 Bells spread from 30 Hz to 16 kHz, +3 / -3 dB
//   dyn24    the same Bells, each dynamic with a -40 dB threshold, so that every fill moves with audio
#include "processor/ParameterLayout.h"
#include "processor/RavekAudioProcessor.h"

#include <cmath>
#include <cstdio>

namespace
{
// Returns false when no parameter has this id, so that a renamed one stops the run instead of
// leaving a gap in the saved state.
bool setPlain (RavekAudioProcessor& p, const juce::String& id, float plain)
{
    auto* parameter = p.apvts.getParameter (id);

    if (parameter == nullptr)
        return false;

    // The host-facing setter takes 0 to 1, so plain hertz, decibels or choice indices first go
    // through the parameter's own range.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    return true;
}

// False means an unknown scenario or a missing parameter; main reports both with one message and
// writes no file.
bool applyScenario (RavekAudioProcessor& p, const juce::String& scenario)
{
    if (scenario == "default")
        return true;

    if (scenario != "bells24" && scenario != "dyn24")
        return false;

    // Each setter call stands left of "&& ok", so the remaining parameters are still set after a
    // failure, and one false sticks to the end.
    bool ok = true;

    for (int b = 0; b < ravek::numBands; ++b)
    {
        const auto id = [b] (const char* key) { return ravek::params::makeBandParamID (b, key); };
        ok = setPlain (p, id ("active"), 1.0f) && ok;
        ok = setPlain (p, id ("on"), 1.0f) && ok;
        ok = setPlain (p, id ("type"), 0.0f) && ok;
        // Equal frequency ratios: band 0 gets 30 Hz, the last 16 kHz, and with 24 bands each lies
        // about 1.31 times above the one before.
        ok = setPlain (p, id ("freq"), 30.0f * std::pow (16000.0f / 30.0f, (float) b / (float) (ravek::numBands - 1))) && ok;
        ok = setPlain (p, id ("gain"), b % 2 == 0 ? 3.0f : -3.0f) && ok;
        ok = setPlain (p, id ("q"), 1.0f) && ok;

        if (scenario == "dyn24")
        {
            ok = setPlain (p, id ("dyn"), 1.0f) && ok;
            ok = setPlain (p, id ("dynThresh"), -40.0f) && ok;
            // Bands 0, 3, 6 and so on get a range of +6, the others -9, so gains move both ways.
            ok = setPlain (p, id ("dynRange"), b % 3 == 0 ? 6.0f : -9.0f) && ok;
        }
    }

    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: sarex_load_state HOME default|bells24|dyn24 PERIOD\n");
        return 2;
    }

    // Declared before the processor, so that JUCE's message side outlives it.
    juce::ScopedJuceInitialiser_GUI init;
    const juce::File home { juce::String (argv[1]) };
    const juce::String scenario (argv[2]);
    // Text without a leading number reads as 0, which the check below rejects.
    const int period = juce::String (argv[3]).getIntValue();

    if (! home.isDirectory() || period <= 0)
    {
        std::fprintf (stderr, "sarex_load_state: HOME must be a folder and PERIOD above 0\n");
        return 2;
    }

    RavekAudioProcessor processor;

    if (! applyScenario (processor, scenario))
    {
        std::fprintf (stderr, "sarex_load_state: unknown scenario or parameter: %s\n", scenario.toRawUTF8());
        return 2;
    }

    juce::MemoryBlock state;
    processor.getStateInformation (state);

    // This is the XML layout of a juce::PropertiesFile: VALUE elements by name, with plain values
    // in "val" and XML values as a child element.
    juce::XmlElement settings ("PROPERTIES");
    auto* audio = settings.createNewChildElement ("VALUE");
    audio->setAttribute ("name", "audioSetup");
    auto* device = audio->createNewChildElement ("DEVICESETUP");
    device->setAttribute ("deviceType", "JACK");
    device->setAttribute ("audioOutputDeviceName", "system");
    device->setAttribute ("audioInputDeviceName", "system");
    device->setAttribute ("audioDeviceRate", 48000.0);
    device->setAttribute ("audioDeviceBufferSize", period);
    auto* mute = settings.createNewChildElement ("VALUE");
    mute->setAttribute ("name", "shouldMuteInput");
    mute->setAttribute ("val", "0");
    auto* filter = settings.createNewChildElement ("VALUE");
    filter->setAttribute ("name", "filterState");
    // JUCE's own base64 form, with the byte count in front, so it has to be read back with
    // MemoryBlock::fromBase64Encoding.
    filter->setAttribute ("val", state.toBase64Encoding());

    const auto file = home.getChildFile (".config").getChildFile ("Sarex EQ.settings");
    // A fresh HOME may have no .config folder, and writing the file does not create one.
    file.getParentDirectory().createDirectory();

    if (! settings.writeTo (file))
    {
        std::fprintf (stderr, "sarex_load_state: cannot write %s\n", file.getFullPathName().toRawUTF8());
        return 1;
    }

    return 0;
}
