#pragma once

#include "processor/BandParams.h"
#include "processor/UndoGuard.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace ravek::ui
{
/** A small floating editor for typing one band's frequency, gain and Q (or slope for pass filters).
    The graph opens it on a double-click on a node; Return applies every changed field as one undo
    step "Edit band values", Escape closes it unchanged. Message thread only. */
class BandValueBubble : public juce::Component,
                        public juce::SettableTooltipClient
{
public:
    /** A field: its name, its text, the parser of its text and the band parameter key it writes. */
    struct Row
    {
        juce::Label label;
        juce::TextEditor editor;
        double (*parser) (const juce::String&, double) = nullptr;
        const char* key = nullptr;
        juce::String shownText;
    };

    BandValueBubble (juce::AudioProcessorValueTreeState& tree, const BandParams* bands, kestrin::UndoGuard& guard);
    ~BandValueBubble() override;

    void mouseDown (const juce::MouseEvent&) override {}
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    /** Fills the fields for the band, places the bubble next to the node inside the area (both in
        the parent's coordinates), shows it and focuses the frequency field. */
    void showForBand (int band, juce::Point<float> node, juce::Rectangle<float> area);
    /** Writes the fields whose text changed, in one undo transaction, and hides the bubble. */
    void applyEdits();
    /** Hides the bubble without writing anything. */
    void dismiss();

    int getBand() const noexcept { return band; }
    Row& getRow (int index) noexcept { return rows[index]; }

    static constexpr int bubbleWidth = 208;
    static constexpr int bubbleHeight = 136;

private:
    void focusRow (int delta);

    juce::AudioProcessorValueTreeState* tree;
    const BandParams* bands;
    kestrin::UndoGuard* undoGuard;
    int32_t band = -1;
    int32_t shownType = 0;
    Row rows[3];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandValueBubble)
};
} // namespace ravek::ui
