// The bar's structure, band binding, buttons, selectors and polling.
#include "controls/ControlBar.h"

#include "compat/JuceCompat.h"
#include "family/ArtStore.h"
#include "family/KnobArt.h"
#include "family/TextDrawing.h"
#include "controls/ValueText.h"
#include "editor/Palette.h"
#include "processor/ParameterLayout.h"

namespace ravek::ui
{
/** Repaints the bar when one of its knobs (which draw nothing themselves) is shown, hidden, enabled
    or disabled. */
class RepaintWatch : private juce::ComponentListener
{
public:
    // The watcher keeps plain pointers and a reference to its owner, so it must be destroyed while
    // the watched components still exist. ControlBar's destructor resets it explicitly for that
    // reason.
    RepaintWatch (juce::Component& ownerToRepaint, std::vector<juce::Component*> toWatch)
        : owner (ownerToRepaint), watched (std::move (toWatch))
    {
        for (auto* c : watched)
            c->addComponentListener (this);
    }

    ~RepaintWatch() override
    {
        for (auto* c : watched)
            c->removeComponentListener (this);
    }

private:
    void componentVisibilityChanged (juce::Component&) override { owner.repaint(); }
    void componentEnablementChanged (juce::Component&) override { owner.repaint(); }

    juce::Component& owner;
    std::vector<juce::Component*> watched;
};

namespace
{
using juce::String;

// These are the twelfth root of two and its tenth root: twelve coarse steps or 120 fine ones
// double a frequency. One coarse step up from 440 Hz gives about 466.16 Hz.
constexpr double semitone = 1.0594630943592953;
constexpr double tenthSemitone = 1.0057929410678534;

varlo4::ui::Feel makeFeel (int mode, double coarse, double fine, double origin, double fineDrag, double snapStep,
                           double defaultSnap, double resetValue)
{
    varlo4::ui::Feel f;
    f.stepMode = mode;
    f.coarseStep = coarse;
    f.fineStep = fine;
    f.origin = origin;
    f.fineDragFactor = fineDrag;
    f.snapStep = snapStep;
    // The snap tolerance and the default value are the same for the eight feels below. What a
    // control resets to is carried by resetValue instead, for example 1000 for frequency and -24
    // for threshold.
    f.snapTolerance = 0.15;
    f.defaultValue = 0.0;
    f.defaultSnapDistance = defaultSnap;
    f.hasResetValue = true;
    f.resetValue = resetValue;
    return f;
}

using varlo4::ui::Feel;
const Feel freqFeel = makeFeel (Feel::ratioSteps, semitone, tenthSemitone, 440.0, 0.1, 0.0, 0.0, 1000.0);
const Feel gainFeel = makeFeel (Feel::gridSteps, 1.0, 0.1, 0.0, 0.1, 1.0, 0.35, 0.0);
// The reset value is written as a float and then widened, because 0.707f and the double 0.707 are
// slightly different numbers; this form matches a value held as a float.
const Feel qFeel = makeFeel (Feel::ratioSteps, 1.12, 1.025, 1.0, 0.1, 0.0, 0.0, (double) 0.707f);
// Slope counts through a list of choices, so the coarse and fine steps are both one entry, and the
// fine drag factor of 1 leaves dragging at its normal speed.
const Feel slopeFeel = makeFeel (Feel::gridSteps, 1.0, 1.0, 0.0, 1.0, 0.0, 0.0, 0.0);
const Feel thresholdFeel = makeFeel (Feel::gridSteps, 1.0, 0.1, 0.0, 0.1, 1.0, 0.35, -24.0);
const Feel rangeFeel = makeFeel (Feel::gridSteps, 1.0, 0.1, 0.0, 0.1, 1.0, 0.35, 0.0);
const Feel attackFeel = makeFeel (Feel::ratioSteps, 1.1, 1.02, 1.0, 0.1, 0.0, 0.0, 10.0);
const Feel releaseFeel = makeFeel (Feel::ratioSteps, 1.1, 1.02, 1.0, 0.1, 0.0, 0.0, 120.0);

// The command key of these texts is Ctrl on this platform.
const String freqTip = String::fromUTF8 ("FREQ \u2014 band frequency; 10 Hz\u201330 kHz. Drag to scrub, wheel = semitone steps, Shift = fine, Ctrl-click resets, click to type (\"1k\", \"A4\")");
const String gainTip = String::fromUTF8 ("GAIN \u2014 band boost or cut; \u00b130 dB. Drag to scrub with whole-dB detents, wheel = 1 dB steps, Shift = fine, Ctrl-click resets, click to type");
const String qTip = String::fromUTF8 ("Q \u2014 bandwidth; 0.1\u201340, wheel over the node does the same. Drag to scrub, wheel = ratio steps, Shift = fine, Ctrl-click resets, click to type");
const String slopeTip = String::fromUTF8 ("SLOPE \u2014 HP/LP steepness; 12\u201396 dB/oct. Drag to scrub, wheel steps, Ctrl-click resets, click to type");
const String thresholdTip = String::fromUTF8 ("THR \u2014 level where the band starts to move; \u221272 to 0 dB. Drag to scrub with dB detents, wheel = 1 dB steps, Ctrl-click resets, click to type");
const String rangeTip = String::fromUTF8 ("RNG \u2014 how far the band moves; \u00b124 dB, negative ducks, positive lifts. Drag to scrub, wheel = 1 dB steps, Ctrl-click resets");
const String attackTip = String::fromUTF8 ("ATK \u2014 how fast the band reacts; 0.5\u2013200 ms. Drag to scrub, wheel steps, Ctrl-click resets, click to type");
const String releaseTip = String::fromUTF8 ("REL \u2014 how fast the band recovers; 5\u20132000 ms. Drag to scrub, wheel steps, Ctrl-click resets, click to type");

const String dynStoredTip = "Dynamics settings are stored. This shape does not process dynamics; change to Bell or Shelf to use them. Click to turn the stored setting off.";
const String dynTip = "DYN ON/OFF enables dynamic audio processing. EQ and DYNAMICS tabs only change the visible controls.";

String twoDecimals (double v) { return String (v, 2); }

String slopeName (double v)
{
    const auto& choices = params::getSlopeChoices();
    // The value is a choice index held as a double. It is rounded and clamped, so 2.6 names entry
    // 3, and a negative value names entry 0.
    const int index = juce::jlimit (0, choices.size() - 1, (int) std::round (std::max (0.0, v)));
    return choices[index];
}

juce::Colour bandColourAt (int displayIndex)
{
    return getBandColourForIndex (displayIndex);
}
} // namespace

//==============================================================================
ControlBar::ControlBar (juce::AudioProcessorValueTreeState& tree, const BandParams* bandTable, kestrin::UndoGuard& undo)
    : apvts (tree), bandParams (bandTable), undoGuard (&undo)
{
    setOpaque (false);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setTooltip ("Drag the grip or unoccupied plate to position these controls. Double-click the grip to restore automatic placement above the frequency axis.");

    onButton.setName ("ON");
    onButton.setButtonText ("ON");
    onButton.setTooltip (String::fromUTF8 ("ON \u2014 enables this band; Alt-click its node does the same"));
    // The handler names the undo step and repaints; the parameter itself is written by the button
    // attachment that showBand creates.
    onButton.onClick = [this]
    {
        beginUndoTransaction ("Toggle band");
        repaint();
    };
    initFaceButton (onButton, [] (bool on) { return String (on ? "On" : "Off"); });

    soloButton.setButtonText ("SOLO");
    soloButton.setName ("SOLO");
    soloButton.setTooltip (String::fromUTF8 ("SOLO \u2014 listens to this band's region alone; the listen filter matches the band's shape"));
    // Solo has no parameter attachment. A click reports the band, or -1 to end the solo, and the
    // timer later brings the button back in line with getSoloBand.
    soloButton.onClick = [this]
    {
        if (band < 0 || setSoloBand == nullptr)
            return;
        // The callback is copied first because it may replace or destroy the member it was called
        // through. The other outward callbacks in this class are called in the same way.
        auto solo = setSoloBand;
        solo (soloButton.getToggleState() ? band : -1);
    };
    initFaceButton (soloButton, [] (bool) { return String ("Solo"); });

    dynButton.setButtonText ("DYN OFF");
    dynButton.setName ("DYN OFF");
    dynButton.setTooltip (String::fromUTF8 ("DYN ON/OFF \u2014 enables dynamic audio processing; its gain rides the level in its own frequency region"));
    dynButton.onClick = [this] { handleDynClick(); };
    initFaceButton (dynButton, [] (bool) { return String ("Dyn"); });
    // This replaces the painter that initFaceButton has just installed, so it must come after that
    // call. A stored setting takes precedence over the toggle state and is drawn with face state
    // 1, against 2 for on and 0 for off.
    dynButton.painter = [this] (juce::Graphics& g, FaceButton& b, bool highlighted, bool)
    {
        if ((bool) b.getProperties()[inactiveToggleProperty])
            paintFace (g, b, highlighted, "Stored", 1, false);
        else
            paintFace (g, b, highlighted, "Dyn", b.getToggleState() ? 2 : 0, b.getToggleState());
    };

    eqTabButton.setButtonText ("EQ");
    eqTabButton.setName ("EQ");
    dynTabButton.setButtonText ("DYN");
    dynTabButton.setName ("DYN");
    initTabButton (eqTabButton, "EQ");
    initTabButton (dynTabButton, "Dyn");
    eqTabButton.onClick = [this] { showTab (0); };
    dynTabButton.onClick = [this] { showTab (1); };
    eqTabButton.setTooltip ("EQ controls: frequency, gain, width, shape and placement");
    dynTabButton.setTooltip ("Dynamics controls: threshold, range, attack and release. DYN enables processing separately.");

    closeButton.setButtonText ("Close");
    closeButton.setName ("Close");
    closeButton.setClickingTogglesState (false);
    closeButton.setTooltip ("Close selected-band controls");
    closeButton.onClick = [this]
    {
        if (onClose != nullptr)
        {
            auto close = onClose;
            close();
        }
    };
    closeButton.painter = [this] (juce::Graphics& g, FaceButton& b, bool highlighted, bool down) { paintCloseFace (g, b, highlighted, down); };
    addAndMakeVisible (closeButton);

    initCells();
    initSelectors();

    std::vector<juce::Component*> knobs;
    for (auto* cell : cells())
        knobs.push_back (&cell->slider);
    // The knobs draw nothing themselves, so without the watcher a change in their visibility or
    // enablement would leave the old picture on the bar.
    repaintWatch = std::make_unique<RepaintWatch> (*this, knobs);

    // The cells and both selectors must exist by now, because showBand (-1) hides them through
    // setControlsVisible without testing the selector pointers. The timer starts last, so that its
    // first tick finds a complete bar.
    showBand (-1);
    startTimer (timerIntervalMs);
}

ControlBar::~ControlBar()
{
    // The order matters. The timer and the watcher go first so that nothing calls back into a bar
    // being taken apart, and open edits are ended while their attachments can still carry the last
    // value to the parameter.
    stopTimer();
    repaintWatch.reset();

    for (auto* cell : cells())
        cell->endEdits();

    // The attachments are registered on the buttons and sliders, so they are released while those
    // are still alive.
    onAttachment.reset();
    dynAttachment.reset();
    for (auto* cell : cells())
        cell->attachment.reset();

    shapeSelector.reset();
    channelSelector.reset();
}

// The cells are in a fixed order, the three EQ cells first and then the four dynamics cells. Loops
// over this array do binding-independent work such as ending edits, scaling and releasing
// attachments.
std::array<ControlBar::Cell*, 7> ControlBar::cells() noexcept
{
    return { &freqCell, &gainCell, &widthCell, &thresholdCell, &rangeCell, &attackCell, &releaseCell };
}

std::array<const ControlBar::Cell*, 7> ControlBar::cells() const noexcept
{
    return { &freqCell, &gainCell, &widthCell, &thresholdCell, &rangeCell, &attackCell, &releaseCell };
}

void ControlBar::initFaceButton (FaceButton& button, std::function<String (bool)> caption)
{
    button.setClickingTogglesState (true);
    // The caption function is captured by value and called on each paint, so a face can follow its
    // state: the ON button reads "On" or "Off", while the others return a constant.
    button.painter = [this, caption] (juce::Graphics& g, FaceButton& b, bool highlighted, bool)
    {
        const bool on = b.getToggleState();
        paintFace (g, b, highlighted, caption (on), on ? 2 : 0, on);
    };
    addAndMakeVisible (button);
}

void ControlBar::initTabButton (FaceButton& button, const String& caption)
{
    // A click on a tab does not flip a toggle state; the click handlers call showTab with the
    // tab's number instead.
    button.setClickingTogglesState (false);
    button.painter = [this, caption] (juce::Graphics& g, FaceButton& b, bool highlighted, bool) { paintTabFace (g, b, highlighted, caption); };
    addAndMakeVisible (button);
}

void ControlBar::initCell (Cell& cell, const String& name, const String& caption, const String& undo)
{
    cell.caption = caption;

    auto& knob = cell.slider;
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setVelocityBasedMode (true);
    // The final false turns off the modifier key with which a JUCE slider would otherwise swap
    // between velocity and absolute dragging.
    knob.setVelocityModeParameters (0.85, 1, 0.05, false);
    knob.setName (name);
    knob.setTitle (name);
    knob.setDescription ({});
    knob.setWantsKeyboardFocus (true);
    knob.setFeel (cell.label.feel);
    // The angles are 1.25 and 2.75 times pi, measured clockwise from the top. That is a sweep of
    // 270 degrees, from 225 round to 135 on the next turn, with the gap at the bottom.
    knob.setRotaryParameters (3.926991f, 8.63938f, true);

    // The callbacks keep the address of the cell. This holds because the cells are members of the
    // bar and are not moved while it lives.
    auto* cellPtr = &cell;
    auto repaintGlow = [this, cellPtr]
    {
        // The glow area can reach beyond the bar, so it is clipped first, and nothing is repainted
        // when no part of it is inside.
        const auto area = getGlowArea (*cellPtr).getIntersection (getLocalBounds());
        if (! area.isEmpty())
            repaint (area);
    };

    // Every knob gesture (drag, wheel or key burst, double-click or Alt-click reset) is its own undo step:
    // without a transaction of its own the undo manager would fold it into the last named one.
    knob.onGestureStart = [this, cellPtr]
    {
        // Closing a text entry can run callbacks that delete the bar, so the undo step is opened
        // only if it is still there. Aborting first keeps a half-typed draft out of the new
        // gesture.
        juce::Component::SafePointer<ControlBar> self (this);
        cellPtr->label.abortTextEntry();
        if (self != nullptr)
            beginUndoTransaction (cellPtr->label.undoName);
    };
    // This also runs when the attachment moves the slider, so the text and glow follow host
    // automation and undo as well as the mouse.
    knob.onValueChange = [cellPtr, repaintGlow]
    {
        cellPtr->refreshText();
        repaintGlow();
    };
    knob.onVisualChange = repaintGlow;
    addAndMakeVisible (knob);

    auto& label = cell.label;
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, varlo4::glass::Colours::text);
    label.setFont (kestrin::family::familyFont (15.0f, true));
    label.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    label.setName (name);
    label.undoGuard = undoGuard;
    label.undoName = undo;
    // The name is read when the callback runs, not when it is set. bindWidthCell relies on this
    // when it changes "Change Q" to "Change slope" on the same label.
    label.coalescer.setCallback ([labelPtr = &label]
    {
        if (labelPtr->undoGuard != nullptr)
            labelPtr->undoGuard->beginTransaction (labelPtr->undoName);
    });
    // JUCE's own click-to-edit is switched off because a press on the label may be the start of a
    // drag. The onClick handler below opens the editor instead.
    label.setEditable (false, false, false);
    label.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0xf205070a));
    label.setColour (juce::Label::textWhenEditingColourId, varlo4::glass::Colours::text);
    label.setColour (juce::Label::outlineWhenEditingColourId, varlo4::glass::Colours::accent.withAlpha ((juce::uint8) 0x8c));
    label.draftValidator = [cellPtr] (const String& text) { return cellPtr->isDraftValid (text); };
    label.onClick = [labelPtr = &label] { labelPtr->showEditor(); };
    label.onEditorShow = [cellPtr] { cellPtr->beginTextEntry(); };
    label.onTextChange = [cellPtr] { cellPtr->commitText(); };
    label.onEditorHide = [cellPtr] { cellPtr->refreshText(); };
    addAndMakeVisible (label);
}

void ControlBar::initCells()
{
    initCell (freqCell, "FREQ", "Freq", "Change frequency");
    initCell (gainCell, "GAIN", "Gain", "Change gain");
    initCell (widthCell, "Q", "Q", "Change Q");

    freqCell.displayText = text::frequencyToDisplayText;
    freqCell.editText = text::frequencyToText;
    freqCell.parse = text::textToFrequency;
    gainCell.displayText = text::decibelsToText;
    gainCell.editText = text::oneDecimalText;
    gainCell.parse = text::textToDecibels;
    // These are starting values for Q. bindWidthCell replaces them, along with the caption, feel
    // and tooltip, whenever a band is bound, which is why no feel is set for this cell here.
    widthCell.displayText = twoDecimals;
    widthCell.editText = text::qToText;
    widthCell.parse = text::textToPositive;

    // The feel is set after initCell has already passed the label's earlier one to the knob. That
    // is enough, since bindCell copies the label's feel and tooltip to the knob again at each
    // binding.
    freqCell.label.feel = freqFeel;
    gainCell.label.feel = gainFeel;
    gainCell.label.pixelsPerUnit = 8.0;
    freqCell.label.setTooltip (freqTip);
    gainCell.label.setTooltip (gainTip);

    initCell (thresholdCell, "THR", "Threshold", "Change threshold");
    initCell (rangeCell, "RNG", "Range", "Change range");
    initCell (attackCell, "ATK", "Attack", "Change attack");
    initCell (releaseCell, "REL", "Release", "Change release");

    for (auto* cell : { &thresholdCell, &rangeCell })
    {
        cell->displayText = text::decibelsToText;
        cell->editText = text::oneDecimalText;
        cell->parse = text::textToDecibels;
        cell->label.pixelsPerUnit = 8.0;
    }

    for (auto* cell : { &attackCell, &releaseCell })
    {
        cell->displayText = text::millisecondsToText;
        cell->editText = text::oneDecimalText;
        cell->parse = text::textToMilliseconds;
    }

    thresholdCell.label.feel = thresholdFeel;
    rangeCell.label.feel = rangeFeel;
    attackCell.label.feel = attackFeel;
    releaseCell.label.feel = releaseFeel;

    thresholdCell.label.setTooltip (thresholdTip);
    rangeCell.label.setTooltip (rangeTip);
    attackCell.label.setTooltip (attackTip);
    releaseCell.label.setTooltip (releaseTip);
}

void ControlBar::initSelectors()
{
    shapeSelector = std::make_unique<ShapeSelector> ("Filter shape", params::getBandTypeChoices());
    shapeSelector->setTooltip ("Filter shape. Bell, shelves, notch and pass filters. Pass filters replace Q with slope.");
    shapeSelector->onSelect = [this] (int index) { selectShape (index); };
    // With no band the answer is -1, and a missing type reads as 0. Stored values are held within
    // 0 to 5, so 7 is shown as 5.
    shapeSelector->getIndex = [this]
    {
        if (band < 0)
            return -1;
        auto* type = bandValue (&BandParams::type);
        const int v = type != nullptr ? (int) type->load() : 0;
        return v < 0 ? 0 : std::min (v, 5);
    };
    // The band number serves as the menu token: a choice made in a menu opened for band 2 no
    // longer matches once band 5 is shown, and so cannot change the wrong band.
    shapeSelector->getMenuToken = [this] { return (int) band; };
    shapeSelector->getAccent = [this]
    {
        // The shape icon turns grey when the shown band is off. Without a band it keeps the band
        // colour.
        return band < 0 || onButton.getToggleState() ? bandColourAt (displayIndex) : offGrey;
    };
    addAndMakeVisible (*shapeSelector);

    channelSelector = std::make_unique<ChannelSelector> ("Band placement", params::getChannelModeChoices());
    channelSelector->setTooltip ("Placement. Process Stereo, Left, Right, Mid or Side.");
    channelSelector->onSelect = [this] (int index) { selectPlacement (index); };
    channelSelector->getIndex = [this]
    {
        auto* channel = band < 0 ? nullptr : bandValue (&BandParams::channel);
        const int v = channel != nullptr ? (int) channel->load() : 0;
        return v < 0 ? 0 : std::min (v, 4);
    };
    channelSelector->getMenuToken = [this] { return (int) band; };
    channelSelector->getAccent = [this] { return bandColourAt (displayIndex); };
    addAndMakeVisible (*channelSelector);
}

//==============================================================================
std::atomic<float>* ControlBar::bandValue (std::atomic<float>* BandParams::*member) const
{
    // The result is null without a table, without a band or for a band outside the table, and also
    // when the table entry itself holds null. Callers therefore test the pointer before loading
    // from it.
    if (bandParams == nullptr || band < 0 || band >= numBands)
        return nullptr;
    return bandParams[band].*member;
}

float ControlBar::readBand (std::atomic<float>* BandParams::*member) const
{
    auto* value = bandValue (member);
    // A missing value reads as 0, which the tests against 0.5 in this file treat as off.
    return value != nullptr ? value->load() : 0.0f;
}

int ControlBar::getDisplayIndex() const
{
    // The index comes from counting active bands, not from the band number, so it can change when
    // another band is switched. The timer checks it for that reason. Band 0 and no band give 0
    // without a count.
    return band <= 0 || bandParams == nullptr ? 0 : BandParams::countActive (bandParams, band);
}

bool ControlBar::supportsDynamics() const
{
    auto* type = bandValue (&BandParams::type);
    if (band < 0 || type == nullptr)
        return true;

    const int v = (int) type->load();
    // Types 0 to 2 can move dynamically and types 3 to 5 cannot; larger values count as 5. No
    // band, a missing type and a negative value are all treated as supporting dynamics.
    return v < 0 || std::min (v, 5) < 3;
}

bool ControlBar::usesSlope() const
{
    auto* type = bandValue (&BandParams::type);
    // Types 4 and 5 use slope in place of Q, while type 3 still has a Q. The timer repeats this
    // test on its own clamped copy, so the two must be changed together.
    return band >= 0 && type != nullptr && (int) type->load() > 3;
}

bool ControlBar::isBandOff() const
{
    return band >= 0 && ! onButton.getToggleState();
}

void ControlBar::beginUndoTransaction (const String& name)
{
    if (undoGuard != nullptr)
        undoGuard->beginTransaction (name);
}

//==============================================================================
void ControlBar::bindCell (Cell& cell, const String& key)
{
    const auto id = params::makeBandParamID (band, key.toRawUTF8());
    // The old attachment must go before the new one is built. Otherwise setting the slider to the
    // new band's value would be heard by the old attachment and written into the previous band's
    // parameter.
    cell.attachment.reset();
    cell.label.parameter = nullptr;

    auto* parameter = apvts.getParameter (id);
    // An attachment needs a parameter that exists. With an unknown id the cell stays unattached,
    // and its label gets a null parameter.
    if (parameter != nullptr)
        cell.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (apvts, id, cell.slider);

    varlo4::ui::setControllerParameter (cell.slider, id);
    varlo4::ui::setControllerParameter (cell.label, id);
    cell.label.parameter = parameter;
    cell.slider.setFeel (cell.label.feel);
    cell.slider.setTooltip (cell.label.getTooltip());
    cell.refreshText();
}

void ControlBar::bindDynamicsCell (Cell& cell, const String& key)
{
    juce::Component::SafePointer<ControlBar> self (this);
    // An edit still open belongs to the parameter bound so far, so it is ended before the cell
    // moves on. Ending it can run outside callbacks, hence the check that the bar survived.
    cell.endEdits();

    if (self != nullptr)
        bindCell (cell, key);
}

void ControlBar::bindWidthCell()
{
    juce::Component::SafePointer<ControlBar> self (this);
    widthCell.endEdits();
    if (self == nullptr)
        return;

    widthCell.attachment.reset();
    if (band < 0)
        return;

    // The mode is remembered so that selectShape and the timer can tell when the band's type no
    // longer fits the bound parameter and rebind only then.
    slopeMode = usesSlope();

    // Everything that differs between Q and slope is gathered here, so that the cell switches as a
    // whole. The feel and tooltip members are references, which is sound because they refer to
    // constants at file scope.
    struct WidthMode
    {
        const char* caption;
        std::function<String (double)> display, edit;
        std::function<double (const String&, double)> parse;
        const char* undoName;
        const Feel& feel;
        const String& tooltip;
        const char* key;
    };

    const WidthMode mode = slopeMode ? WidthMode { "Slope", slopeName, text::slopeToText, text::textToSlope, "Change slope", slopeFeel, slopeTip, "slope" }
                                     : WidthMode { "Q", twoDecimals, text::qToText, text::textToPositive, "Change Q", qFeel, qTip, "q" };
    widthCell.caption = mode.caption;
    widthCell.displayText = mode.display;
    widthCell.editText = mode.edit;
    widthCell.parse = mode.parse;
    widthCell.label.undoName = mode.undoName;
    widthCell.label.feel = mode.feel;
    widthCell.label.setTooltip (mode.tooltip);
    const char* key = mode.key;

    const auto id = params::makeBandParamID (band, key);
    auto* parameter = apvts.getParameter (id);
    widthCell.label.parameter = parameter;

    if (parameter != nullptr)
        widthCell.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (apvts, id, widthCell.slider);

    // Without a parameter the knob and the label get an empty tag, so neither keeps the id of the
    // parameter bound before.
    const auto tag = parameter != nullptr ? id : String();
    varlo4::ui::setControllerParameter (widthCell.slider, tag);
    varlo4::ui::setControllerParameter (widthCell.label, tag);
    widthCell.slider.setFeel (widthCell.label.feel);
    widthCell.slider.setTooltip (widthCell.label.getTooltip());
    widthCell.refreshText();
}

void ControlBar::setControlsVisible (bool visible)
{
    for (auto* b : { &onButton, &soloButton, &dynButton, &eqTabButton, &dynTabButton, &closeButton })
        b->setVisible (visible);

    for (auto* cell : { &freqCell, &gainCell, &widthCell })
    {
        cell->slider.setVisible (visible);
        cell->label.setVisible (visible);
    }

    shapeSelector->setVisible (visible);
    channelSelector->setVisible (visible);

    // The four dynamics cells are hidden here but not shown again. A caller that shows the
    // controls must follow with a layout pass, as showBand does with resized().
    if (! visible)
        for (auto* cell : { &thresholdCell, &rangeCell, &attackCell, &releaseCell })
        {
            cell->slider.setVisible (false);
            cell->label.setVisible (false);
        }
}

void ControlBar::showBand (int newBand)
{
    juce::Component::SafePointer<ControlBar> self (this);

    // The open tab is saved under the old band before band changes, so returning to that band
    // brings its tab back.
    if (band >= 0)
        tabMemory[(size_t) band] = tab;

    // Requests outside the table are clamped: -5 becomes -1, meaning no band, and a number past
    // the end becomes the last band.
    band = juce::jlimit (-1, numBands - 1, newBand);
    tab = band < 0 ? 0 : tabMemory[(size_t) band];
    setVisible (band >= 0);

    // At this point band already has its new value, but the attachments and label parameters are
    // still those of the old band. Open edits are ended now so that their last value goes to the
    // band they were made on.
    for (auto* cell : cells())
    {
        cell->endEdits();
        if (self == nullptr)
            return;
    }

    // The old attachments are dropped together before anything is bound, so no control is tied to
    // the old band while others already show the new one.
    onAttachment.reset();
    dynAttachment.reset();
    for (auto* cell : cells())
        cell->attachment.reset();

    if (band < 0)
    {
        // The labels hold plain parameter pointers, which would otherwise keep naming the previous
        // band.
        for (auto* cell : cells())
            cell->label.parameter = nullptr;
        setControlsVisible (false);
    }
    else
    {
        displayIndex = getDisplayIndex();
        dynamicsOn = readBand (&BandParams::dyn) > 0.5f;
        const String dynText = dynamicsOn ? "DYN ON" : "DYN OFF";
        if (dynButton.getButtonText() != dynText)
        {
            dynButton.setButtonText (dynText);
            dynButton.repaint();
        }

        if (apvts.getParameter (params::makeBandParamID (band, "on")) != nullptr)
            onAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (apvts, params::makeBandParamID (band, "on"), onButton);
        // Building a button attachment sets the toggle at once, and a change of state runs the
        // button's onClick. For the DYN button that leads to onLayoutChanged, so the bar may be
        // gone after either step.
        if (self == nullptr)
            return;
        if (apvts.getParameter (params::makeBandParamID (band, "dyn")) != nullptr)
            dynAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (apvts, params::makeBandParamID (band, "dyn"), dynButton);
        if (self == nullptr)
            return;
        // The state is read after the attachment has set the button, so the timer does not see a
        // change on its next tick.
        bandOn = onButton.getToggleState();

        bindCell (freqCell, "freq");
        bindCell (gainCell, "gain");
        bindWidthCell();
        if (self == nullptr)
            return;

        for (auto [cell, key] : { std::pair { &thresholdCell, "dynThresh" }, std::pair { &rangeCell, "dynRange" },
                                  std::pair { &attackCell, "dynAttack" }, std::pair { &releaseCell, "dynRelease" } })
        {
            bindDynamicsCell (*cell, key);
            if (self == nullptr)
                return;
        }

        // No notification is sent, because showing a band must not act like a click and call
        // setSoloBand.
        soloButton.setToggleState (getSoloBand != nullptr && getSoloBand() == band, juce::dontSendNotification);
        setControlsVisible (true);
        resized();
    }

    repaint();

    // This comes last because the callback may delete the bar; nothing after it touches a member.
    if (onLayoutChanged != nullptr)
    {
        auto changed = onLayoutChanged;
        changed();
    }
}

void ControlBar::endPendingEdits()
{
    juce::Component::SafePointer<ControlBar> self (this);
    plateDragActive = false;

    for (auto* cell : cells())
    {
        cell->endEdits();
        if (self == nullptr)
            return;
    }
}

void ControlBar::setScale (float newScale)
{
    // The lower limit keeps fonts and geometry above zero size: a scale of 0 becomes 0.05. An
    // unchanged scale returns early and costs no layout or repaint.
    newScale = std::max (0.05f, newScale);
    if (compat::approximatelyEqual (newScale, uiScale))
        return;

    uiScale = newScale;

    for (auto* cell : cells())
    {
        cell->label.setFont (kestrin::family::familyFont (15.0f * uiScale, true));
        cell->label.scale = uiScale;
    }

    shapeSelector->scale = uiScale;
    channelSelector->scale = uiScale;
    resized();
    repaint();
}

bool ControlBar::isInteracting() const
{
    for (auto* cell : cells())
    {
        // Text entry, mouse presses and open wheel or key bursts all count as interaction,
        // although in a burst no button is held.
        if (cell->label.isBeingEdited() || cell->label.isMouseButtonDown() || cell->slider.isMouseButtonDown()
            || cell->slider.isDragNotificationOpen() || cell->label.coalescer.isGestureOpen())
            return true;
    }

    // This catches drags that the cells do not know of, such as one on the plate or a button. The
    // mouse sources are all checked because touch input can have several at once, and isParentOf
    // also finds nested children.
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        if (! source.isDragging())
            continue;

        if (auto* under = source.getComponentUnderMouse(); under != nullptr && (under == this || isParentOf (under)))
            return true;
    }

    return false;
}

//==============================================================================
void ControlBar::handleDynClick()
{
    juce::Component::SafePointer<ControlBar> self (this);
    beginUndoTransaction ("Toggle dynamic");
    // Taking the new state here means the timer finds no difference later and does not repeat the
    // layout and its callback.
    dynamicsOn = dynButton.getToggleState();
    resized();
    repaint();

    if (self != nullptr && onLayoutChanged != nullptr)
    {
        auto changed = onLayoutChanged;
        changed();
    }
}

void ControlBar::setChoice (const String& key, int index)
{
    if (auto* parameter = apvts.getParameter (params::makeBandParamID (band, key.toRawUTF8())))
    {
        // The index is snapped to a legal value and then normalised: in a range of 0 to 5, index 3
        // is sent as 0.6 and index 9 as 1. The begin and end calls let the host record it as one
        // gesture.
        const auto& range = parameter->getNormalisableRange();
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue ((float) index)));
        parameter->endChangeGesture();
    }
}

void ControlBar::selectShape (int index)
{
    if (band < 0)
        return;

    juce::Component::SafePointer<ControlBar> self (this);
    beginUndoTransaction ("Change shape");
    setChoice ("type", index);
    // Setting the parameter notifies the host and listeners at once, and one of them may delete
    // the bar.
    if (self == nullptr)
        return;

    // Going from type 0 to 4 swaps Q for slope and needs a new binding; going from 0 to 3 keeps
    // the Q binding. If the stored type has not changed yet, the timer makes the swap on a later
    // tick.
    if (usesSlope() != slopeMode)
        bindWidthCell();
    if (self != nullptr)
        resized();
}

void ControlBar::selectPlacement (int index)
{
    if (band < 0)
        return;

    // Unlike a shape change, this needs no rebinding, since no cell's parameter depends on the
    // placement.
    beginUndoTransaction ("Change placement");
    setChoice ("channel", index);
}

//==============================================================================
void ControlBar::timerCallback()
{
    if (band < 0)
        return;

    // Polling picks up changes made elsewhere, by automation, undo or another view. Several steps
    // below call out of the class, so the pointer is tested after them and the tick ends if the
    // bar is gone.
    juce::Component::SafePointer<ControlBar> self (this);
    const bool dyn = readBand (&BandParams::dyn) > 0.5f;

    onButton.setButtonText (readBand (&BandParams::on) > 0.5f ? "ON" : "OFF");

    // Dynamics that are on while the shape cannot use them are marked as stored: type 4 with dyn
    // at 1 shows "DYN STORED". The mark is kept as a property on the button, where its painter
    // reads it, and is compared first to avoid a repaint at each tick.
    const bool stored = dyn && ! supportsDynamics();
    if ((bool) dynButton.getProperties()[inactiveToggleProperty] != stored)
    {
        dynButton.getProperties().set (inactiveToggleProperty, stored);
        dynButton.repaint();
    }

    dynButton.setButtonText (stored ? "DYN STORED" : dyn ? "DYN ON" : "DYN OFF");
    dynButton.setTooltip (stored ? dynStoredTip : dynTip);

    if (onPlacementNeeded != nullptr)
    {
        auto placement = onPlacementNeeded;
        placement();
        if (self == nullptr)
            return;
    }

    applyEnablement();

    const int type = std::min (5, (int) readBand (&BandParams::type));
    // The type can change without selectShape, for instance by automation. The width cell is then
    // still bound to the wrong parameter, and the layout is redone after the swap.
    if ((type == 4 || type == 5) != slopeMode)
    {
        bindWidthCell();
        if (self == nullptr)
            return;
        resized();
        repaint();
    }

    if (dyn != dynamicsOn)
    {
        // The new state is stored before the callback, so a nested call into the bar already sees
        // it and the next tick does not report it again.
        dynamicsOn = dyn;
        resized();
        repaint();
        if (onLayoutChanged != nullptr)
        {
            auto changed = onLayoutChanged;
            changed();
            if (self == nullptr)
                return;
        }
    }

    // Switching another band can shift this one's index, and with it the colour of the selectors,
    // although nothing in this band has changed.
    if (const int index = getDisplayIndex(); index != displayIndex)
    {
        displayIndex = index;
        resized();
        repaint();
    }

    if (onButton.getToggleState() != bandOn)
    {
        bandOn = onButton.getToggleState();
        repaint();
    }

    if (getSoloBand != nullptr)
    {
        const bool soloed = getSoloBand() == band;
        // The button is changed without notification, because otherwise its click handler would
        // send the same solo state back through setSoloBand.
        if (soloed != soloButton.getToggleState())
            soloButton.setToggleState (soloed, juce::dontSendNotification);
    }
}
} // namespace ravek::ui
