// Hand-run views of the control plate for looking at: run with
//   SAREX_VIEW_DIR=/some/folder sarex_tests --gtest_also_run_disabled_tests --gtest_filter='PlateViews.*'
#include "controls/ControlBar.h"
#include "editor/BandPanelPlate.h"
#include "editor/ParameterRefs.h"
#include "family/ArtStore.h"
#include "family/EmbeddedArt.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

namespace
{
// Gives the snapshot a plain dark ground around the plate.
struct Scene : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff0b0d11)); }
};

struct View
{
    const char* name;
    int type;
    bool dyn;
    int tab;
    bool on;
};
} // namespace

TEST (PlateViews, DISABLED_WriteViews)
{
    const auto folder = juce::File (juce::SystemStats::getEnvironmentVariable ("SAREX_VIEW_DIR", "/tmp"));
    // Registers the panel pictures before the first plate is created and asked to bake.
    kestrin::family::art::Store::getInstance()->registerSet ("sarexpanel", kestrin::family::art::panelArtTable());

    const View views[] = { { "bell", 0, false, 0, true },   { "highpass", 4, false, 0, true }, { "dynamic-eq", 0, true, 0, true },
                           { "dynamic-dyn", 2, true, 1, true }, { "off", 0, false, 0, false },  { "stored", 3, true, 0, true } };

    // Two scales times six views make twelve files, named like plate-bell-x1.0.png.
    for (const float scale : { 1.0f, 1.5f })
    {
        for (const auto& v : views)
        {
            // A new processor for each view keeps one view's parameters out of the next. The scene
            // is declared before bar and plate, so these children are destroyed first, and the
            // plate is added first so that it lies behind the bar.
            auto processor = sarex::test::makeProcessor();
            ravek::ui::ParameterRefs refs (processor->apvts);
            Scene scene;
            ravek::ui::ControlBar bar (processor->apvts, refs.bands, processor->undoGuard);
            ravek::ui::BandPanelPlate plate (bar);
            scene.addChildComponent (plate);
            scene.addAndMakeVisible (bar);

            using sarex::test::setPlain;
            setPlain (*processor, "band1_type", (float) v.type);
            setPlain (*processor, "band1_dyn", v.dyn ? 1.0f : 0.0f);
            setPlain (*processor, "band1_on", v.on ? 1.0f : 0.0f);
            setPlain (*processor, "band1_gain", 4.5f);
            setPlain (*processor, "band1_dynRange", -6.0f);
            setPlain (*processor, "band1_dynThresh", -30.0f);

            const int w = ravek::ui::ControlBar::getPreferredWidth (scale), h = ravek::ui::ControlBar::getPreferredHeight (scale);
            const int m = ravek::ui::BandPanelPlate::marginFor (w);
            // Leaves the plate's margin m plus 20 pixels on each side, which is why the bar is
            // placed at m + 20.
            scene.setSize (w + 2 * m + 40, h + 2 * m + 40);
            bar.setScale (scale);
            bar.showBand (1);
            bar.showTab (v.tab);
            bar.setBounds (m + 20, m + 20, w, h);
            plate.requestBake();
            // Runs the message loop for 100 ms so that work queued by the bake request can be
            // delivered before the snapshot is taken.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

            const auto image = scene.createComponentSnapshot (scene.getLocalBounds());
            const auto file = folder.getChildFile (juce::String ("plate-") + v.name + "-x" + juce::String (scale, 1) + ".png");
            juce::FileOutputStream out (file);
            // JUCE opens an existing file at its end, so without rewinding and truncating a second
            // run would append its picture behind the old one.
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (image, out);
        }
    }
}
