// The editor's side of the controller sheet: its theme and fonts, and opening it over the editor.
#include "editor/RavekAudioProcessorEditor.h"

#include "kit/FeelSlider.h"
#include "kit/GlassFonts.h"
#include "processor/RavekAudioProcessor.h"

namespace
{
/** Every component below root, a component before its children, skipping one subtree. */
template <typename Visit>
void forEachDescendant (juce::Component& root, const juce::Component* skip, Visit&& visit)
{
    // This walks the live child array, so visit must not add or remove components. The callers
    // only collect pointers here and act on them after the walk.
    for (auto* child : root.getChildren())
    {
        // With a null skip nothing is left out, as on the first opening, when no sheet exists yet.
        if (child == skip)
            continue;

        visit (*child);
        forEachDescendant (*child, skip, visit);
    }
}
} // namespace

kestrin::midi::Theme RavekAudioProcessorEditor::makeControllerSheetTheme()
{
    kestrin::midi::Theme theme;
    theme.fontHook = &RavekAudioProcessorEditor::getControllerSheetFont;
    theme.panel = juce::Colour (0xff14161c);
    theme.well = juce::Colour (0xff050608);
    theme.panelOutline = juce::Colour (0xff272c35);
    theme.hairline = juce::Colour (0xff1a1e25);
    theme.text = juce::Colour (0xfff2f5f8);
    theme.wordText = juce::Colour (0xffc4cad3);
    theme.mutedText = juce::Colour (0xff79818c);
    theme.dim = juce::Colour (0xff4e555f);
    theme.titleText = juce::Colour (0xffc4cad3);
    theme.underline = juce::Colour (0xffff4a2b);
    theme.accent = juce::Colour (0xffff4a2b);
    theme.cornerRadius = 10.0f;
    theme.underlineThickness = 2.0f;
    // The same range as layout::minScale to layout::maxScale, which bounds the editor's own scale.
    theme.minScale = 1.0f;
    theme.maxScale = 1.75f;
    return theme;
}

juce::Font RavekAudioProcessorEditor::getControllerSheetFont (kestrin::midi::Role role, float s)
{
    using kestrin::midi::Role;

    // Heights are given at scale 1 and multiplied by s: a caption at 1.5 is 14.25 high.
    switch (role)
    {
        case Role::title:   return varlo4::glass::makeFontWithKerning (11.0f * s, 0.22f, false);
        case Role::strong:  return varlo4::glass::makeFont (13.0f * s, true);
        case Role::caption: return varlo4::glass::makeFontWithKerning (9.5f * s, 0.14f, false);
        case Role::note:    return varlo4::glass::makeFont (11.0f * s, false);
        // These roles leave the switch and share the plain 13-unit font below, as would a value
        // outside the enum.
        case Role::body:
        case Role::word:    break;
    }

    return varlo4::glass::makeFont (13.0f * s, false);
}

void RavekAudioProcessorEditor::showControllerSheet()
{
    // Ending gestures and edits can run callbacks that delete the editor. Each such step is
    // therefore followed by a check of this pointer before a member is touched again.
    juce::Component::SafePointer<RavekAudioProcessorEditor> safe (this);

    curve.endAllGestures();
    if (safe == nullptr)
        return;

    controlBar.endPendingEdits();
    if (safe == nullptr)
        return;

    // A value typed but not confirmed is discarded, never committed by the focus moving to the sheet.
    std::vector<juce::Component::SafePointer<juce::Label>> editing;
    // Labels are collected first because hideEditor removes a label's child text editor, which
    // would change the tree during the walk. The safe pointers cover a label that disappears while
    // an earlier one is being closed.
    forEachDescendant (*this, controllerSheet.get(), [&editing] (juce::Component& c) {
        if (auto* label = dynamic_cast<juce::Label*> (&c); label != nullptr && label->isBeingEdited())
            editing.emplace_back (label);
    });
    for (auto& label : editing)
        if (label != nullptr)
            label->hideEditor (true);
    if (safe == nullptr)
        return;

    // Only one overlay shows.
    if (shortcutSheet != nullptr)
        shortcutSheet->close();
    if (safe == nullptr)
        return;

    // Built on the first opening and then reused, so the theme is made only once. Later walks skip
    // it, leaving the sheet's own labels and sliders alone.
    if (controllerSheet == nullptr)
        controllerSheet = std::make_unique<kestrin::midi::ControllerSheet> (processor.midiLearn, *this, editorSize,
                                                                            makeControllerSheetTheme());

    // Same pattern as for the labels: collect, then end the held gestures, so no slider drag is
    // left open under the sheet.
    std::vector<juce::Component::SafePointer<varlo4::ui::FeelSlider>> sliders;
    forEachDescendant (*this, controllerSheet.get(), [&sliders] (juce::Component& c) {
        if (auto* slider = dynamic_cast<varlo4::ui::FeelSlider*> (&c))
            sliders.emplace_back (slider);
    });
    for (auto& slider : sliders)
        if (slider != nullptr)
            slider->endHeldGesture();
    if (safe == nullptr)
        return;

    // The controls are gathered again at each opening instead of being kept from the previous one.
    controllerSheet->open (kestrin::midi::ControllerSheet::collectControls (processor));
}
