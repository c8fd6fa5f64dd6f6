// The editor's own painting: the flat window, the cached backdrop under the graph, and the entrance.
#include "editor/RavekAudioProcessorEditor.h"

namespace
{
/** Lowers an element by offset pixels; a zero offset is the identity. */
void slide (juce::Component& component, float offset)
{
    component.setTransform (offset != 0.0f ? juce::AffineTransform::translation (0.0f, offset) : juce::AffineTransform());
}

/** A faded element: lowered, drawn from an image while the entrance runs, at alpha. */
void fade (juce::Component& component, float offset, float alpha, bool running)
{
    slide (component, offset);
    component.setBufferedToImage (running);
    component.setAlpha (alpha);
}
} // namespace

void RavekAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto content = computeLayout().content;
    const float opacity = intro.backgroundOpacity();

    {
        // An opaque backdrop hides the window colour under it: fill only around it.
        const juce::Graphics::ScopedSaveState state (g);

        if (opacity >= 1.0f && background.coversOpaquely (content, ravek::ui::EditorBackground::pixelScaleOf (g)))
            g.excludeClipRegion (content);

        g.fillAll (ravek::ui::EditorBackground::windowColour);
    }

    background.paint (g, content, curve.getDisplayRange(),
                      [this] (juce::Graphics& gg, juce::Rectangle<float> area) { curve.paintGrid (gg, area); }, opacity);
}

void RavekAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    // A repaint that no component asked for (what a closed menu or dialog uncovered) may end inside
    // the graph, whose clip's last column then drew fainter than in a whole repaint. That column is
    // painted again together with the graph's last column, as the graph's own repaints are.
    const juce::Graphics::ScopedSaveState state (g);
    const auto graph = curve.getBoundsInParent();

    if (! g.reduceClipRegion (graph))
        return;

    if (const auto painted = g.getClipBounds(); painted.getRight() < graph.getRight())
    {
        repaint (painted.withLeft (painted.getRight() - 1));
        repaintGraphEdgeBeside (painted);
    }
}

void RavekAudioProcessorEditor::animationFrame (double timeSeconds)
{
    if (intro.frame (timeSeconds, isVisible() && isShowing()))
        advanceIntroAnimation();
}

void RavekAudioProcessorEditor::advanceIntroAnimation()
{
    // During the entrance the faded parts draw from images, so each frame does not repaint them.
    const bool running = intro.getState() != ravek::ui::IntroAnimation::finished;

    fade (toolbar, intro.offset (0), intro.progress (0), running);
    slide (analyzer, intro.offset (1));
    slide (curve, intro.offset (1));
    fade (controlBar, intro.offset (2), intro.progress (2), running);
    plate.followBar();

    const float p1 = juce::jlimit (0.0f, 1.0f, intro.progress (1));
    analyzer.setOpacity (p1);
    curve.setCurveOpacity (p1);

    if (const auto content = computeLayout().content.getIntersection (getLocalBounds()); ! content.isEmpty())
        repaint (content);
}

void RavekAudioProcessorEditor::skipIntroAnimation()
{
    intro.finish();
    advanceIntroAnimation();
}
