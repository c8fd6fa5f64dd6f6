/*
 * Builds the plug-in's top bar and ties its header to the parameters, the preset and options menus
 * and the output meter. Cap clicks arrive through the header's callbacks; a PRE or POST click only
 * writes the parameter, and the attachment then lights the cap. A change of size or scale runs
 * through resized, which updates the header first and then lays the trim and the switch over the
 * slots it reserved. A timer carries the processor's output levels through the meter's ballistics
 * to the trim. Widths are measured in unscaled units and multiplied by the scale at layout or
 * paint time.
 */
#include "controls/Toolbar.h"

#include "compat/JuceCompat.h"
#include "family/ArtStore.h"
#include "family/KnobArt.h"
#include "family/PatchArt.h"
#include "family/TextDrawing.h"
#include "kit/GlassColours.h"
#include "kit/GlassFonts.h"
#include "processor/RavekAudioProcessor.h"

#include <cmath>

namespace ravek::ui
{
namespace
{
    const juce::String tapParameterId ("analyzerPrePost");
    constexpr float capLabelSize = 13.0f;
    // resized divides the bar's width by the scale, so the scale must stay above zero.
    constexpr float minimumScale = 0.05f;
    constexpr float defaultLabelInset = 5.0f; // a default juce::Label's left border

    // The escaped bytes are the UTF-8 form of an em dash, hence fromUTF8; before and after go
    // through JUCE's plain char constructors and must stay ASCII.
    juce::String em (const char* before, const char* after)
    {
        return juce::String (before) + juce::String::fromUTF8 (" \xe2\x80\x94 ") + after;
    }

    juce::Font capFont() { return kestrin::family::familyFont (capLabelSize, false); }
} // namespace

//==============================================================================
Toolbar::Toolbar (RavekAudioProcessor& p, juce::AudioProcessorValueTreeState& tree, const ParameterRefs& refs)
    : processor (p), parameters (tree), parameterRefs (refs)
{
    title.setText ("SAREX", juce::dontSendNotification);
    title.setJustificationType (juce::Justification::centredLeft);
    title.setColour (juce::Label::textColourId, titleColour);
    title.setFont (titleFont (1.0f));
    title.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (title);

    // The header must exist before the attachments below are made: the tap's initial update
    // already calls selectCap on it.
    header = std::make_unique<kestrin::family::Header> (kestrin::family::Theme(), makeHeaderConfig());
    header->onStep = [this] (int direction) { stepPreset (direction); };
    header->onPresets = [this] { showPresetMenu(); };
    header->onLayoutChanged = [this] { layoutHeaderControls(); };
    header->onCapClicked = [this] (int index) { handleCap (index); };
    header->onOptions = [this] { showOptionsMenu(); };

    if (header->presetCap != nullptr)
        header->presetCap->setTooltip (em ("PRESET", "factory and user presets; save the current curve as your own"));
    if (header->previousCap != nullptr)
        header->previousCap->setTooltip ("Previous preset");
    if (header->nextCap != nullptr)
        header->nextCap->setTooltip ("Next preset");
    if (header->optionsCap != nullptr)
        header->optionsCap->setTooltip (em ("OPTIONS", "quality, proportional Q, auto-gain, mono-maker, curve range, analyzer, tooltips"));

    // Added after the header, the trim and the switch lie above it, so they are drawn over their
    // slots and receive the mouse there first.
    addAndMakeVisible (*header);
    addAndMakeVisible (outTrim);
    outputAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, "output", outTrim);

    if (auto* tap = parameters.getParameter (tapParameterId))
    {
        // The callback gets the parameter's own value, and 0.5 splits it: 0 lights PRE, 1 lights
        // POST. Host automation and clicks on the caps both end up here, so the lit cap follows
        // the parameter.
        tapAttachment = std::make_unique<juce::ParameterAttachment> (*tap, [this] (float value)
        {
            header->selectCap (value >= 0.5f ? capPost : capPre);
        });
        // Lights the right cap at once; otherwise the pair would show nothing of the parameter
        // until its first change.
        tapAttachment->sendInitialUpdate();
    }

    addAndMakeVisible (bypassSwitch);
    bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameters, "bypass", bypassSwitch);

    presetMenu.onPresetNameChanged = [this] { refreshPresetName(); };
    // The toolbar's own callback is looked up when the event happens, not now, because the editor
    // can set it only after this constructor has returned.
    presetMenu.onStateReplaced = [this] { if (onStateReplaced != nullptr) onStateReplaced(); };
    optionsMenu.onViewSettingsChanged = [this] { if (onViewSettingsChanged != nullptr) onViewSettingsChanged(); };
    optionsMenu.addExtraItems = [this] (juce::PopupMenu& menu) { if (addOptionsMenuItems != nullptr) addOptionsMenuItems (menu); };

    refreshPresetName();
    header->selectCap (processor.isSlotALive() ? capA : capB);

    // Started last, when everything timerCallback touches has been set up.
    startTimer (meterIntervalMs);
}

Toolbar::~Toolbar()
{
    stopTimer();
    // No parameter callback may reach a half-destroyed bar.
    outputAttachment.reset();
    // The attachments refer to the controls and to the header, so they go while those still exist.
    bypassAttachment.reset();
    tapAttachment.reset();
    optionsMenu.monoMakerDialog.reset();
    presetMenu.savePresetDialog.reset();
}

//==============================================================================
juce::Font Toolbar::titleFont (float s)
{
    return varlo4::glass::makeFontWithKerning (titleHeight * s, titleKerning, true);
}

// Derives the width from the image's aspect ratio at a height of 22 units: an image of 200 by 100
// gives 44 at scale 1. Without a valid image the result is 0, so the title moves left and paint
// skips the logo.
float Toolbar::logoWidth (float s)
{
    const auto logo = kestrin::family::art::brandMark();
    return logo.isValid() && logo.getHeight() > 0 ? (float) logo.getWidth() * logoHeight * s / (float) logo.getHeight() : 0.0f;
}

Toolbar::Ink Toolbar::measureInk (const juce::String& text)
{
    const auto font = capFont();
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);

    // The line starts at x = 0, so taking off half the advance makes the edges relative to its
    // centre: an advance of 10 with ink from 1 to 8 gives -4 and 3. Text without ink has empty
    // bounds at 0, and both edges become minus half the advance.
    const auto bounds = path.getBounds();
    const auto half = kestrin::family::textWidth (font, text) * 0.5f;
    Ink ink { bounds.getX() - half, bounds.getRight() - half };
    ink.right = juce::jmax (ink.right, ink.left);
    return ink;
}

float Toolbar::measureTitleWidth()
{
    // The word measured here must match the text set on the title label, and the gaps below must
    // match the title's position in resized, or the header reserves the wrong width. With a word
    // of 40 and a logo of 30 the sum is 40 + 30 + 16 + 10 + 9 + 5 = 110.
    const auto word = kestrin::family::textWidth (titleFont (1.0f), "SAREX");
    return std::ceil (word + logoWidth (1.0f) + logoX + 10.0f + 9.0f + defaultLabelInset);
}

// The product's header metrics by their index in the family's list of 77, and the field that carries each:
//   index                       field                                   family   product
//   1                           height                                  48       44
//   2                           labelCentreY                            24       22
//   4, 8, 10, 31, 67, 71        logoY, dividerY, textY, capTop,         -        each 2 less
//                               optionsCentreY, optionsY
//   29                          presetNameMinWidth                      64       96
//   68, 69                      dotSpacing, dotRadius                   8, 1.7   6, 1.5
//   74                          nextArrowOffset                         16       15
//   75                          arrowSpace: the name's offset from the  36       28
//                               previous arrow (the struct's own default
//                               is 16; the solver uses 0 while hidden)
//   38, 47                      none here: not applied                  10, 12   7, 10
// Index 44, which the family moves with the design width like 66 and 70 (optionsCentreX, optionsX),
// has no field either.
kestrin::family::HeaderMetrics Toolbar::makeHeaderMetrics (float width)
{
    auto m = kestrin::family::HeaderMetrics().withDesignWidth (width);

    // A bar 4 units lower than the family's, everything on it moved up by half of that.
    m.height = 44.0f;
    m.labelCentreY = 22.0f;
    // The metrics start afresh from the family's defaults on each call, so these 2 units are taken
    // off once and do not add up over repeated resizes.
    for (auto* y : { &m.logoY, &m.dividerY, &m.textY, &m.capTop, &m.optionsCentreY, &m.optionsY })
        *y -= 2.0f;

    m.presetNameMinWidth = 96.0f;
    m.dotSpacing = 6.0f;
    m.dotRadius = 1.5f;
    m.nextArrowOffset = 15.0f;
    m.arrowSpace = 28.0f; // the preset name starts clear of the next arrow (at 16 it runs into it)
    return m;
}

kestrin::family::HeaderConfig Toolbar::makeHeaderConfig()
{
    const auto trimLabel = OutTrim::getLabelWidth();
    const auto trimValue = OutTrim::getMaxValueWidth();
    const auto switchLabel = BypassSwitch::getLabelWidth();
    const auto switchWidth = std::ceil (switchLabel + BypassSwitch::lampBox);
    const auto switchInk = 0.5f * switchLabel + 16.0f + measureInk ("Bypass").right;
    // Spaces a pair by its ink instead of its advance. With left edges of -4 for "A" and -3 for
    // "B" the offset is -4 + 20 + 3 = 19; with both labels centred in caps of equal width, their
    // ink then starts exactly 20 apart. The same value serves as width and offset, so the second
    // cap begins where the first ends.
    const auto pairAB = measureInk ("A").left + 20.0f - measureInk ("B").left;
    const auto pairPP = measureInk ("Pre").left + 29.0f - measureInk ("Post").left;
    const auto tipsWidth = std::ceil (kestrin::family::textWidth (capFont(), "Tips")) + 14.0f;

    auto cap = [] (const juce::String& label, const juce::String& tooltip, float offset, float width, int group)
    {
        kestrin::family::CapSpec spec;
        spec.label = label;
        spec.tooltip = tooltip;
        spec.offset = offset;
        spec.width = width;
        spec.group = group;
        return spec;
    };
    // A slot is a cap whose place is filled by one of the toolbar's own components, laid over it
    // in layoutHeaderControls; it therefore carries no tooltip of its own.
    auto slot = [&cap] (const juce::String& label, float width, int group, float minWidth, float insetLeft, float insetRight)
    {
        auto spec = cap (label, {}, 0.0f, width, group);
        spec.hostSlot = true;
        spec.minWidth = minWidth;
        spec.inkInsetLeft = insetLeft;
        spec.inkInsetRight = insetRight;
        return spec;
    };

    kestrin::family::HeaderConfig config;
    config.title = "Sarex EQ";
    config.showPresetCaps = true;
    config.showOptionsCap = true;
    config.showUndoRedo = false;
    config.compactStages = true;
    config.groupMode = 1;
    // The order must match ProductCap, whose values index this list in selectCap, getCapBounds and
    // handleCap. A cap inserted here without its enum entry would shift the meaning of those after
    // it.
    config.caps = {
        slot ("Out", std::ceil (trimLabel + OutTrim::labelGap + trimValue) + 2.0f, -1, std::ceil (trimValue), 1.0f, 1.0f),
        cap ("A", em ("A", "the first of two curve snapshots for comparing; click the other to switch"), 0.0f, pairAB, 0),
        cap ("B", em ("B", "the second of two curve snapshots for comparing; click the other to switch"), pairAB, pairAB, 0),
        cap ("Pre", em ("PRE", "the analyzer's main trace is the signal before the EQ; show both at once from the options menu"), 0.0f, pairPP, 1),
        cap ("Post", em ("POST", "the analyzer's main trace is the signal after the EQ; show both at once from the options menu"), pairPP, pairPP, 1),
        slot ("Bypass", switchWidth + 2.0f, 2, 24.0f, 1.0f, switchWidth + 2.0f - switchInk),
        cap ("Tips", "Tooltips", 0.0f, tipsWidth, 3),
    };
    // headerDesignWidth starts at this same width, so resized leaves these metrics alone until the
    // unscaled width differs from 1200.
    config.metrics = makeHeaderMetrics (designWidth);
    config.brandWidth = measureTitleWidth();
    return config;
}

//==============================================================================
void Toolbar::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight(), s = scale;
    const auto edge = varlo4::glass::Colours::rim.withAlpha ((juce::uint8) 0x80);

    g.fillAll (background);
    g.setColour (edge);
    // The edge lines stay one unit thick at any UI scale; only the logo and the divider grow with
    // it.
    g.fillRect (0.0f, h - 1.0f, w, 1.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
    g.fillRect (0.0f, 1.0f, w, 1.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x08));
    g.fillRect (0.0f, 2.0f, w, 1.0f);

    if (const auto width = logoWidth (s); width > 0.0f)
    {
        // Images are drawn with the context's current opacity, which the last highlight left at 8
        // of 255; without this the logo would be almost invisible.
        g.setOpacity (1.0f);
        kestrin::family::art::drawBrandMark (g, { logoX * s, h / 2.0f - logoHeight * 0.5f * s, width, logoHeight * s },
                                             juce::Justification::centredLeft);
    }

    g.setColour (edge);
    // Takes its place from the title's bounds, so it stands 9 scaled units to the left of the word
    // wherever resized put it.
    g.fillRect ((float) title.getX() - 9.0f * s, h / 2.0f - 8.0f * s, 1.0f, 16.0f * s);
}

void Toolbar::resized()
{
    const auto w = getWidth(), h = getHeight();
    // An empty bar has no usable design width; the layout waits for a real size.
    if (w <= 0 || h <= 0)
        return;

    const auto s = scale;
    const auto round = [] (float v) { return juce::roundToInt (v); };
    title.setBounds (round (10.0f * s) + round (9.0f * s) + round (logoX * s) + round (logoWidth (s)), h / 2 - round (8.0f * s),
                     round (70.0f * s), round (16.0f * s));

    // Width over scale is the width in design units: 1800 pixels at scale 1.5 is 1200 and keeps
    // the metrics, while 1800 at scale 1 needs new ones. They are set before the header is scaled
    // and the slots are read.
    if (const auto width = (float) w / s; ! compat::approximatelyEqual (width, headerDesignWidth))
    {
        headerDesignWidth = width;
        header->setMetrics (makeHeaderMetrics (width));
    }

    header->setScaleForWidth ({ 0, 0, w, h }, s);
    layoutHeaderControls();

    // The lamps are ready before the bar is first shown.
    if (getPeer() == nullptr)
        kestrin::family::art::prepareLamps (s, kestrin::family::art::scaleFor (this));
}

void Toolbar::layoutHeaderControls()
{
    // Cap bounds are relative to the header, but the trim and the switch are its siblings, so its
    // position is added.
    const auto origin = header->getPosition();
    outTrim.setBounds (header->getCapBounds (capOut) + origin);
    bypassSwitch.setBounds (header->getCapBounds (capBypass) + origin);
    // setBounds with unchanged bounds repaints nothing, yet the scale these two draw with may have
    // changed.
    outTrim.repaint();
    bypassSwitch.repaint();
}

void Toolbar::setScale (float newScale)
{
    const auto s = juce::jmax (newScale, minimumScale);
    if (compat::approximatelyEqual (s, scale))
        return;

    scale = s;
    outTrim.scale = s;
    bypassSwitch.scale = s;
    title.setFont (titleFont (s));
    // Called directly because a new scale need not change the bar's bounds, and JUCE calls resized
    // only when the size changes.
    resized();
    repaint();
}

void Toolbar::handleCap (int index)
{
    switch (index)
    {
        case capPre:
        case capPost:
            // One gesture even when the tap already has that value; the cap follows through tapAttachment.
            if (auto* tap = parameters.getParameter (tapParameterId))
            {
                // Hosts expect a change to be enclosed by a matching begin and end of the gesture,
                // for example when recording automation. The value passed is normalised, 0 to 1.
                tap->beginChangeGesture();
                tap->setValueNotifyingHost (index == capPost ? 1.0f : 0.0f);
                tap->endChangeGesture();
            }
            break;

        case capA:
        case capB:
            selectSnapshot (index == capA ? 0 : 1); // nothing for the live cap
            break;

        default:
            // The Tips cap belongs to the editor.
            break;
    }
}

//==============================================================================
void Toolbar::timerCallback()
{
    // Relaxed loads are enough, as each level stands alone and guards no other data; the two may
    // stem from different audio blocks.
    meter.tick (processor.outputPeakDb.load (std::memory_order_relaxed), processor.outputRmsDb.load (std::memory_order_relaxed));

    // Must come before the copies below, after which the shown levels would equal the meter's and
    // nothing would count as moved.
    const auto moved = meter.differsFrom (outTrim.meterPeakDb, outTrim.meterRmsDb, outTrim.meterHoldDb);
    outTrim.meterPeakDb = meter.peakDb;
    outTrim.meterRmsDb = meter.rmsDb;
    outTrim.meterHoldDb = meter.holdDb;

    if (moved)
    {
        ++meterRepaints;
        outTrim.repaint();
    }
}

//==============================================================================
void Toolbar::showPresetMenu()
{
    // Anchored around the preset name the header draws, not the cap's own (narrower) bounds.
    presetMenu.showPresetMenu (header.get(), header->getMenuAnchor());
}

void Toolbar::showOptionsMenu()
{
    optionsMenu.showOptionsMenu (header->optionsCap.get());
}

void Toolbar::stepPreset (int direction)
{
    presetMenu.stepPreset (direction);
}

void Toolbar::refreshPresetName()
{
    auto name = processor.getPresetName();
    if (name.isEmpty())
        name = "Preset";

    if (name != header->getPresetName())
        header->setPresetName (name);
}
} // namespace ravek::ui
