#pragma once

// The controller sheet as the tests drive it: a processor with a chosen list of parameters and its own
// MIDI learn on the fake device backend, a small editor with its size keeper, and the sheet over it.

#include "midi/ControllerSheet.h"
#include "midi/MidiTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace sheettest
{
using kestrin::midi::ControllerSheet;
using Mapping = kestrin::midi::MidiLearn::Mapping;

/** One parameter of the test processor: a float unless it is a switch. */
struct Spec
{
    juce::String id;
    juce::String name;
    bool isSwitch = false;
};

class SheetProcessor : public sarex::test::BareTestProcessor
{
public:
    explicit SheetProcessor (const std::vector<Spec>& specs)
        : apvts (*this, &undoManager, "PARAMETERS", makeLayout (specs)),
          devices (std::make_shared<miditest::FakeDevices>()),
          learn (&apvts, &stateLock, "SheetTest", std::make_unique<miditest::FakeBackend> (devices))
    {
        learn.attachGestures();
    }

    ~SheetProcessor() override { learn.shutdown(); }

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout (const std::vector<Spec>& specs)
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        for (const auto& s : specs)
        {
            if (s.isSwitch)
                layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { s.id, 1 }, s.name, false));
            else
                layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { s.id, 1 }, s.name,
                                                                         juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
        }
        return layout;
    }

    juce::UndoManager undoManager;
    juce::CriticalSection stateLock;
    juce::AudioProcessorValueTreeState apvts;
    std::shared_ptr<miditest::FakeDevices> devices;
    kestrin::midi::MidiLearn learn;
};

/** An editor of the product's base size and limits with its size keeper (not attached). */
class SheetEditor : public juce::AudioProcessorEditor
{
public:
    explicit SheetEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p)
    {
        setResizeLimits (760, 420, 2400, 1400);
        setSize (1200, 720);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff0b0d11)); }

    varlo4::ui::EditorSize size { *this, "SheetTest", { 1200, 720 } };
};

/** The parameters most tests use: a few floats with band-like names and one switch. */
inline std::vector<Spec> standardSpecs()
{
    return { { "band0_gain", "Band 1 Gain" }, { "band0_freq", "Band 1 Freq" }, { "output", "Output" },
             { "bypass", "Bypass", true }, { "makeupGain", "Makeup" } };
}

/** The product's own sheet metrics (scales 1 to 1.75) with the default fonts. */
inline kestrin::midi::Theme productScales()
{
    kestrin::midi::Theme t;
    t.minScale = 1.0f;
    t.maxScale = 1.75f;
    return t;
}

struct Harness
{
    enum class Place { onScreen, offScreen };

    /** On screen, as in use, the sheet and its fields take the keyboard focus; off screen the window
        sizes are not limited by a display and nothing holds the focus. */
    explicit Harness (const std::vector<Spec>& specs = standardSpecs(), kestrin::midi::Theme theme = {},
                      Place place = Place::onScreen)
        : processor (specs), editor (processor), sheet (processor.learn, editor, editor.size, std::move (theme))
    {
        if (place == Place::onScreen)
        {
            editor.addToDesktop (0);
            editor.setVisible (true);
        }
    }

    void open() { sheet.open (ControllerSheet::collectControls (processor)); }

    /** One engine tick and one sheet tick, as their timers would run them. */
    void tick()
    {
        processor.learn.getPump()->timerCallback();
        sheet.timerCallback();
    }

    int rowIndex (const juce::String& id) const
    {
        for (size_t i = 0; i < sheet.rows.size(); ++i)
            if (sheet.rows[i].parameterId == id)
                return (int) i;
        return -1;
    }

    juce::StringArray rowIds() const
    {
        juce::StringArray ids;
        for (const auto& r : sheet.rows)
            ids.add (r.parameterId);
        return ids;
    }

    juce::String controllerDevice() const
    {
        return processor.apvts.state.getChildWithName ("Controller").getProperty ("device").toString();
    }

    SheetProcessor processor;
    SheetEditor editor;
    ControllerSheet sheet;
};

/** Runs the message loop until done() or the bound passes; returns done(). */
inline bool pumpUntil (const std::function<bool()>& done, int boundMs = 4000)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (! done() && (int) (juce::Time::getMillisecondCounter() - start) < boundMs)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return done();
}

/** A click as the button's own message delivers it (toggling first where the button toggles). */
inline bool click (juce::Button& button)
{
    bool clicked = false;
    auto previous = button.onClick;
    button.onClick = [&clicked, previous] {
        clicked = true;
        if (previous != nullptr)
            previous();
    };
    button.triggerClick();
    const bool ok = pumpUntil ([&clicked] { return clicked; });
    button.onClick = previous;
    return ok;
}

/** Writes a snapshot of the component as a PNG under the build folder; returns its file. */
inline juce::File saveSnapshot (juce::Component& c, const juce::String& name)
{
    const auto file = juce::File (SAREX_TEST_BINARY_DIR).getChildFile ("screenshots").getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (c.createComponentSnapshot (c.getLocalBounds()), out);
    return file;
}
} // namespace sheettest
