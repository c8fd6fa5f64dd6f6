/*
 * Keeps a plate of baked art aligned behind a control bar and paints it at the device's pixel
 * density. The bar's callbacks lead to followBar, and requestBake runs it first so that the size
 * it prepares is current. Painting relies on the sizes, last image and timer held in rebake to
 * choose between stretching the old image, asking for a new deck and drawing at exact size.
 */
#include "editor/BandPanelPlate.h"

#include "controls/ControlBar.h"

namespace ravek::ui
{
BandPanelPlate::BandPanelPlate (ControlBar& bar) : controlBar (&bar)
{
    setName ("sarexPanelPlate");
    setInterceptsMouseClicks (false, false);
    // The destructor unregisters from the bar, so the bar must outlive the plate.
    controlBar->addComponentListener (this);
}

BandPanelPlate::~BandPanelPlate()
{
    controlBar->removeComponentListener (this);
    rebake.lastBaked = {};
    rebake.stopTimer();
}

int BandPanelPlate::marginFor (int barWidth)
{
    // Linear in the width: 416 gives 24, 624 gives 36.
    return juce::roundToInt ((float) barWidth / 416.0f * 24.0f);
}

void BandPanelPlate::followBar()
{
    const auto before = getBoundsInParent();
    const bool wasVisible = isVisible();
    const auto b = controlBar->getBounds();
    const int m = marginFor (b.getWidth());
    setBounds (b.getX() - m, b.getY() - m, std::max (b.getWidth() + 2 * m, 0), std::max (b.getHeight() + 2 * m, 0));
    setVisible (controlBar->isVisible() && b.getWidth() > 0);
    setTransform (controlBar->getTransform());
    bool repainted = getBoundsInParent() != before || isVisible() != wasVisible;

    // ComponentListener has no alpha callback, so a change of alpha is noticed only when followBar
    // runs.
    if (const float barAlpha = controlBar->getAlpha(); barAlpha != alpha)
    {
        alpha = barAlpha;
        repaint();
        repainted = true;
    }

    if (repainted && onParentAreaRepainted != nullptr)
        onParentAreaRepainted (before.getUnion (getBoundsInParent()));
}

void BandPanelPlate::requestBake()
{
    followBar();

    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    const float scale = art->displayScale (*this);
    const int pw = juce::roundToInt ((float) getWidth() * scale);
    const int ph = juce::roundToInt ((float) getHeight() * scale);

    if (pw > 1 && ph > 1)
        art->prepareDeck (artSetName, pw, ph);
}

void BandPanelPlate::paint (juce::Graphics& g)
{
    if (alpha <= 0.0f)
        return;

    g.setOpacity (alpha);

    const int w = getWidth(), h = getHeight();
    const float physical = g.getInternalContext().getPhysicalPixelScaleFactor();
    const float s = std::max (physical, 1.0f);
    const juce::Point<int> size { juce::roundToInt ((float) w * s), juce::roundToInt ((float) h * s) };
    const auto now = clock();
    const auto bounds = getLocalBounds().toFloat();

    // While the size keeps changing, the last image is stretched and no bake is asked for.
    if (size != rebake.drawnSize && size != rebake.requestedSize && rebake.lastBaked.isValid()
        && now - rebake.lastBakeMs < (juce::uint32) rebake.period) // unsigned: holds past 2^31 ms of uptime
    {
        g.drawImage (rebake.lastBaked, bounds);

        // Only a new size restarts the wait; if repaints at the same size did too, they could put
        // off the re-bake endlessly. With a 200 ms period, sizes arriving every 50 ms keep
        // stretching.
        if (size != rebake.pendingSize)
        {
            rebake.pendingSize = size;
            rebake.lastBakeMs = now;
            rebake.startTimer (rebake.period);
        }
        return;
    }

    if (size != rebake.drawnSize)
    {
        rebake.lastBakeMs = now;
        rebake.pendingSize = size;
    }

    bool deferred = false;
    const bool onScreen = getPeer() != nullptr;
    auto image = art->deck (artSetName, size.x, size.y, ! onScreen, deferred);

    if (deferred)
    {
        art->requestDeck (artSetName, size.x, size.y, *this);
        // Lets later paints at this size pass the interval check above and ask for the deck again.
        rebake.requestedSize = size;

        if (rebake.lastBaked.isValid())
        {
            g.drawImage (rebake.lastBaked, bounds);
        }
        else
        {
            const auto mean = art->meanColour (artSetName);
            // setColour replaces the opacity set earlier, so alpha has to be applied again.
            g.setColour ((mean.getAlpha() != 0 ? mean : noSetColour).withMultipliedAlpha (alpha));
            g.fillRect (getLocalBounds());
        }
        return;
    }

    rebake.lastBaked = image;
    rebake.drawnSize = size;
    rebake.requestedSize = {};

    if (! image.isValid())
        return;

    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::scale (1.0f / s));

    // Holds when the scale mismatch over the longer side stays below a hundredth of a pixel. At
    // factor 2 image and device pixels match; at 0.5, s stays 1 and the image must be reduced.
    if (std::abs (physical - s) * (float) std::max (image.getWidth(), image.getHeight()) < s * 0.01f)
    {
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageAt (image, 0, 0);
    }
    else
    {
        g.drawImageAt (art->imageForContext (g, image), 0, 0);
    }
}
} // namespace ravek::ui
