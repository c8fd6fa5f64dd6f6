// A window of every knob size at a few frames, the lamp states, captions, value text and the brand mark,
// painted on the test's display the way widgets paint them (never blocking; missing art is baked and the
// window repainted). A screenshot is kept as build/artefacts/art-gallery.png for looking at.
#include "family/KnobArt.h"
#include "family/PatchArt.h"
#include "family/TextDrawing.h"

#include <gtest/gtest.h>

using namespace kestrin::family;

namespace
{
struct Gallery : juce::Component
{
    Gallery()
    {
        setOpaque (true);
        setSize (1140, 520);
        addToDesktop (0);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff14161c));
        auto* store = art::Store::getInstance();
        missing = 0;
        const int sizes[] = { 48, 60, 72, 84 };
        const Theme theme;
        float y = 10.0f;
        for (auto px : sizes)
        {
            const auto* spec = store->knobSpecFor (theme.artSet, px);
            const auto pixelSize = juce::roundToInt (spec->frame);
            float x = 10.0f;
            for (int i = 0; i < 6; ++i)
            {
                // The first five columns spread evenly from the first frame to the last: 101
                // frames would give 0, 25, 50, 75 and 100. The sixth is the dimmed one, a third of
                // the way in, here 33.
                const auto frame = i == 5 ? spec->frames / 3 : i * (spec->frames - 1) / 4;
                const auto dim = i == 5;
                const art::LightLook look { theme.accent.getARGB(), i == 2 ? theme.knobLightDrag : theme.knobLightRest, 0.0f, 1.0f };
                drawKnob (g, *store, px, frame, look, pixelSize, dim, x, y);
                x += spec->frame + 8.0f;
            }
            drawValueText (g, juce::String (px) + " px", x + 20.0f, y + spec->frame * 0.5f, 14.0f, 1.0f, theme.text, theme.muted, false);
            y += spec->frame + 4.0f;
        }

        for (int state = 0; state < 4; ++state)
            drawCaption (g, *this, { 900, 20 + state * 28, 200, 24 }, "Lamp state " + juce::String (state), state, state == 2, false, 1.0f);
        drawValueLabel (g, "Highlighted", 900.0f, 150.0f, 1.0f, true, false);
        art::drawBrandMark (g, { 900.0f, 190.0f, 230.0f, 64.0f }, juce::Justification::centredLeft);
        art::drawBrandMark (g, { 900.0f, 270.0f, 200.0f, 24.0f }, juce::Justification::centredLeft);
        art::drawBrandMark (g, { 900.0f, 300.0f, 200.0f, 25.0f }, juce::Justification::centredLeft);
        ++paints;
    }

    void drawKnob (juce::Graphics& g, art::Store& store, int px, int frame, const art::LightLook& look, int pixelSize, bool dim, float x, float y)
    {
        juce::Image image;
        juce::String key;
        {
            // The mark has to be alive around renderKnob() and is asked for its key before it goes
            // out of scope. A non-empty key is taken to mean that the art was not ready, and names
            // what to bake.
            art::ScopeMark mark;
            image = art::renderKnob (store, "family", px, frame, look, pixelSize, dim);
            key = mark.getKey();
        }
        if (key.isNotEmpty())
        {
            ++missing;
            // Registered before the bake is requested, so a bake that finishes at once still finds
            // this window waiting.
            store.repaintWhenReady (this, {});
            // The bake may run after this paint has returned, so it copies its arguments. They are
            // the same ones as above, so the next paint asks for exactly what was baked.
            store.requestAsync (key, [px, frame, look, pixelSize, dim] (art::Store& s) { art::renderKnob (s, "family", px, frame, look, pixelSize, dim); }, false);
            return;
        }
        art::drawCrisp (g, image, 1.0f, x, y);
    }

    // missing is counted afresh in each paint; the -1 keeps an unpainted window from passing for
    // one with nothing missing.
    int paints = 0, missing = -1;
};
} // namespace

TEST (ArtGallery, EveryKnobLampAndTheBrandMarkAppearOnScreen)
{
    Gallery gallery;
    // At most 2000 turns of 5 ms, about ten seconds. The periodic repaint below comes at turns 39,
    // 79 and so on, roughly every 200 ms.
    for (int i = 0; i < 2000 && ! (gallery.paints > 1 && gallery.missing == 0); ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        if (gallery.missing != 0 && i % 40 == 39)
            gallery.repaint(); // lamps and knobs that finished are found on the next paint
    }
    ASSERT_EQ (gallery.missing, 0);
    gallery.repaint();
    for (int i = 0; i < 20; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    // The pixel read below is (341, 328): x is the margin, two columns of 126 + 8 and half a
    // frame; y is the margin, three rows of 72, 90 and 108 with gaps of 4, and 36 into the fourth.
    auto snapshot = gallery.createComponentSnapshot (gallery.getLocalBounds());
    // The middle frame's pointer of the 84 px knob (lit) is accent-coloured near the knob's top.
    EXPECT_GT (snapshot.getPixelAt (10 + 2 * (126 + 8) + 63, 10 + 72 + 4 + 90 + 4 + 108 + 4 + 36).getRed(), 0);

    const auto folder = juce::File (SAREX_TEST_BINARY_DIR).getChildFile ("artefacts");
    folder.createDirectory();
    juce::ChildProcess import;
    const auto shot = folder.getChildFile ("art-gallery.png");
    if (import.start (juce::StringArray { "import", "-window", "root", "-crop", "1140x520+0+0", shot.getFullPathName() }))
        import.waitForProcessToFinish (20000);
    EXPECT_TRUE (shot.existsAsFile());
}
