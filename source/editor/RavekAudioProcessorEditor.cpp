#include "editor/RavekAudioProcessorEditor.h"

#include "kit/GlassColours.h"
#include "processor/ParameterLayout.h"
#include "processor/RavekAudioProcessor.h"

namespace
{
const juce::Identifier displayRangeProperty { "dispRangeDb" };
constexpr float displayRanges[] = { 3.0f, 6.0f, 12.0f, 18.0f, 30.0f };

double initialRateOf (const RavekAudioProcessor& processor)
{
    const double rate = processor.processingSampleRate.load (std::memory_order_relaxed);
    return rate > 0.0 ? rate : RavekAudioProcessorEditor::fallbackSampleRate;
}
} // namespace

RavekAudioProcessorEditor::RavekAudioProcessorEditor (RavekAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      parameterRefs (p.apvts),
      initialSampleRate (initialRateOf (p)),
      curve (p.apvts, parameterRefs, p.undoGuard, initialSampleRate),
      editorSize (*this, "Ravek", { baseWidth, baseHeight })
{
    setLookAndFeel (&lookAndFeel);

    addAndMakeVisible (curve);

    curve.onBandSelected = [this] (int band) { handleBandSelected (band); };
    curve.onBandRemoved = [this] (int band) { clearSoloIfBand (band); };

    setWantsKeyboardFocus (true);
    curve.getDynamicGain = [this] (int band) { return getLiveDynamicGain (band); };

    selectFirstActiveBand();
    applyViewSettings();
    startTimer (timerIntervalMs);

    setResizable (true, true);
    setResizeLimits (760, 420, 2400, 1400);
    setSize (baseWidth, baseHeight);
    editorSize.attach();
}

RavekAudioProcessorEditor::~RavekAudioProcessorEditor()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

//==============================================================================
RavekAudioProcessorEditor::Layout RavekAudioProcessorEditor::computeLayout (int width, int height)
{
    Layout layout;
    layout.scale = juce::jlimit (1.0f, 1.75f, std::min ((float) height / 720.0f, (float) width / 1200.0f));
    const int toolbarHeight = std::min (juce::roundToInt ((float) toolbarDesignHeight * layout.scale), height);
    layout.toolbar = { 0, 0, width, toolbarHeight };
    layout.content = { 0, toolbarHeight, width, height - toolbarHeight };
    return layout;
}

void RavekAudioProcessorEditor::resized()
{
    const auto layout = computeLayout (getWidth(), getHeight());
    curve.setBounds (layout.content);
}

void RavekAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (varlo4::glass::Colours::ink);

    const auto content = computeLayout (getWidth(), getHeight()).content;
    curve.paintGrid (g, content.toFloat());
}

void RavekAudioProcessorEditor::visibilityChanged()
{
    rendererChoice.apply (*this);

    if (! isVisible())
        curve.endAllGestures();
}

void RavekAudioProcessorEditor::parentHierarchyChanged()
{
    rendererChoice.apply (*this);
}

void RavekAudioProcessorEditor::openControllerSheet (const juce::String& parameterId)
{
    juce::Component::SafePointer<RavekAudioProcessorEditor> safe (this);
    showControllerSheet();

    if (safe != nullptr)
        processor.midiLearn.beginLearn (parameterId);
}

//==============================================================================
void RavekAudioProcessorEditor::handleBandSelected (int band)
{
    selectedBand = band;
    userDeselected = band < 0;
}

void RavekAudioProcessorEditor::exchangeSoloBand (int band)
{
    processor.soloBand.exchange (band);
}

int RavekAudioProcessorEditor::getSoloBand() const noexcept
{
    return processor.soloBand.load();
}

void RavekAudioProcessorEditor::handleBandPanelClosed()
{
    selectedBand = -1;
    userDeselected = true;
    curve.setSelectedBand (-1);
}

void RavekAudioProcessorEditor::clearSoloIfBand (int band)
{
    if (processor.soloBand.load() == band)
        processor.soloBand.exchange (-1);
}

void RavekAudioProcessorEditor::handleStateReplaced()
{
    selectFirstActiveBand();
    applyViewSettings();
}

void RavekAudioProcessorEditor::handleViewSettingsChanged()
{
    applyViewSettings();
}

float RavekAudioProcessorEditor::getLiveDynamicGain (int band) const noexcept
{
    return processor.engine.dynamicGainDb[juce::jlimit (0, ravek::numBands - 1, band)].load (std::memory_order_relaxed);
}

//==============================================================================
int RavekAudioProcessorEditor::getStateInt (const juce::Identifier& name, int defaultValue) const
{
    return (int) processor.getStateProperty (name, defaultValue);
}

void RavekAudioProcessorEditor::selectFirstActiveBand()
{
    int first = -1;

    for (int band = 0; band < ravek::numBands && first < 0; ++band)
        if (auto* active = processor.apvts.getRawParameterValue (ravek::params::makeBandParamID (band, "active")))
            if (active->load() > 0.5f)
                first = band;

    selectedBand = first;
    userDeselected = false;
    curve.setSelectedBand (first);
}

void RavekAudioProcessorEditor::applyViewSettings()
{
    const int index = juce::jlimit (0, 4, getStateInt (displayRangeProperty, 3));
    const bool rangeChanged = ! juce::approximatelyEqual (displayRanges[index], curve.getDisplayRange());
    curve.setDisplayRange (displayRanges[index]);

    // The editor's background holds the grid drawn for the old range.
    if (rangeChanged)
    {
        const auto content = computeLayout (getWidth(), getHeight()).content.getIntersection (getLocalBounds());

        if (! content.isEmpty())
            repaint (content);
    }
}

void RavekAudioProcessorEditor::timerCallback()
{
    auto isActive = [this] (int band) {
        auto* active = processor.apvts.getRawParameterValue (ravek::params::makeBandParamID (band, "active"));
        return active != nullptr && active->load() > 0.5f;
    };

    if (selectedBand >= 0 && ! isActive (selectedBand))
    {
        selectFirstActiveBand();
    }
    else if (selectedBand < 0 && ! userDeselected)
    {
        for (int band = 0; band < ravek::numBands; ++band)
        {
            if (isActive (band))
            {
                selectFirstActiveBand();
                break;
            }
        }
    }

    if (const int solo = processor.soloBand.load(); solo >= 0 && ! isActive (solo))
        processor.soloBand.exchange (-1);

    if (const double rate = processor.processingSampleRate.load (std::memory_order_relaxed);
        rate > 0.0 && rate != lastGraphRate)
    {
        lastGraphRate = rate;
        curve.setSampleRate (rate);
    }

    if (processor.stateLock.tryEnter())
    {
        applyViewSettings();
        processor.stateLock.exit();
    }
}
