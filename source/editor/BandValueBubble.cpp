/*
 * Edits one band's values as text in three rows and writes them back to the parameter tree.
 * showForBand must run first: it records the band and its type and gives each row its parser,
 * parameter key and starting text. applyEdits relies on that record to skip untouched rows and to
 * drop the edits when the band has changed meanwhile. Enter and Escape both end in dismiss, which
 * only hides the bubble, so the same object serves every band.
 */
#include "editor/BandValueBubble.h"

#include "controls/ValueText.h"
#include "editor/Palette.h"
#include "editor/ParameterRefs.h"
#include "kit/GlassFonts.h"
#include "processor/ParameterLayout.h"

#include <cmath>

namespace ravek::ui
{
namespace
{
using Colours = varlo4::glass::Colours;

int typeOf (const BandParams& band) noexcept
{
    // A non-finite value counts as type 0; others are truncated and clamped, so 3.9 gives 3 and 7
    // gives 5.
    const float v = readValue (band.type);
    return std::isfinite (v) ? juce::jlimit (0, 5, (int) v) : 0;
}

/** The parameter's current plain value as a legal value of its range. */
float currentPlainValue (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getValue())));
}
} // namespace

// The tree, band table and guard are kept as plain pointers and must outlive the bubble.
BandValueBubble::BandValueBubble (juce::AudioProcessorValueTreeState& parameterTree, const BandParams* bandTable,
                                  kestrin::UndoGuard& guard)
    : tree (&parameterTree), bands (bandTable), undoGuard (&guard)
{
    for (auto& row : rows)
    {
        row.label.setJustificationType (juce::Justification::centredRight);
        row.label.setColour (juce::Label::textColourId, Colours::muted);
        row.label.setFont (varlo4::glass::makeFontWithKerning (10.0f, 0.06f, false));
        row.label.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (row.label);

        row.editor.setFont (varlo4::glass::makeFont (14.0f, true));
        row.editor.setJustification (juce::Justification::centredLeft);
        row.editor.setSelectAllWhenFocused (true);
        row.editor.setColour (juce::TextEditor::backgroundColourId, Colours::panel);
        row.editor.setColour (juce::TextEditor::textColourId, Colours::text);
        row.editor.setColour (juce::TextEditor::outlineColourId, Colours::rim);
        row.editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xb2ff4a2b));
        row.editor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x47ff4a2b));
        row.editor.setIndents (6, 2);
        // A focused text editor consumes Return and Escape itself, so these callbacks are needed
        // besides keyPressed.
        row.editor.onReturnKey = [this] { applyEdits(); };
        row.editor.onEscapeKey = [this] { dismiss(); };
        addAndMakeVisible (row.editor);
    }

    setTooltip (juce::CharPointer_UTF8 ("BAND VALUES \xe2\x80\x94 type exact numbers; Tab cycles the fields, Enter applies, "
                                        "Esc cancels; FREQ accepts \"1k\" and note names like A4"));
    setVisible (false);
}

BandValueBubble::~BandValueBubble() = default;

void BandValueBubble::showForBand (int bandIndex, juce::Point<float> node, juce::Rectangle<float> area)
{
    band = bandIndex;
    const auto& b = bands[juce::jlimit (0, numBands - 1, bandIndex)];
    shownType = typeOf (b);
    // Types 4 and 5 show a slope in the third row, the others Q. Label, text, parser and key must
    // all follow this one choice, or the row would write to the wrong parameter.
    const bool pass = shownType == 4 || shownType == 5;

    rows[0].label.setText ("FREQ", juce::dontSendNotification);
    rows[1].label.setText ("GAIN", juce::dontSendNotification);
    rows[2].label.setText (pass ? "SLOPE" : "Q", juce::dontSendNotification);

    const float slope = readValue (b.slope);
    rows[0].editor.setText (text::frequencyToText (readValue (b.freq)), false);
    rows[1].editor.setText (text::oneDecimalText (readValue (b.gain)), false);
    rows[2].editor.setText (pass ? text::slopeToText (std::isfinite (slope) ? (double) (int) slope : 0.0)
                                 : text::qToText (readValue (b.q)),
                            false);

    rows[0].parser = &text::textToFrequency, rows[0].key = "freq";
    rows[1].parser = &text::textToDecibels, rows[1].key = "gain";
    rows[2].parser = pass ? &text::textToSlope : &text::textToPositive, rows[2].key = pass ? "slope" : "q";

    // The starting text is read back from the editor so that applyEdits compares like with like.
    // An untouched row then stays equal, and digits lost in formatting never reach the parameter.
    for (auto& row : rows)
    {
        row.editor.setInputRestrictions (32);
        row.shownText = row.editor.getText();
    }

    const float ax = area.getX(), ay = area.getY(), aw = area.getWidth(), ah = area.getHeight();
    const float w = (float) bubbleWidth, h = (float) bubbleHeight;
    float x = node.x + 16.0f;

    // The bubble flips to the node's left when it would come within 4 px of the area's right edge.
    if (x + w > ax + aw - 4.0f)
        x = node.x - w - 16.0f;

    // In an 800 by 400 area at the origin, x is held to 4..588 and y to 4..260. The inner max
    // keeps the upper limit from dropping below the lower one, so a very small area pins the
    // bubble 4 px from its left and top edges.
    x = x < ax + 4.0f ? ax + 4.0f : std::min (x, std::max (ax + aw - 212.0f, ax + 4.0f));
    float y = node.y - h - 12.0f;
    y = y < ay + 4.0f ? ay + 4.0f : std::min (y, std::max (ay + ah - 140.0f, ay + 4.0f));

    setBounds (juce::roundToInt (x), juce::roundToInt (y), bubbleWidth, bubbleHeight);
    // Must come before the focus call below: a component that is not showing cannot take keyboard
    // focus.
    setVisible (true);
    toFront (false);
    rows[0].editor.grabKeyboardFocus();
}

void BandValueBubble::applyEdits()
{
    const auto& b = bands[juce::jlimit (0, numBands - 1, band)];

    // The band may have been switched off or given another type while the bubble was open. The
    // third row could then stand for the wrong parameter, so all edits are dropped and the bubble
    // just closes.
    if (readValue (b.active) > 0.5f && typeOf (b) == shownType)
    {
        bool transactionOpen = false;

        for (auto& row : rows)
        {
            if (row.parser == nullptr || row.key == nullptr || row.editor.getText() == row.shownText)
                continue;

            auto* parameter = tree->getParameter (params::makeBandParamID (band, row.key));

            if (parameter == nullptr)
                continue;

            const auto& range = parameter->getNormalisableRange();
            const float previous = currentPlainValue (*parameter);
            // Clamped in plain units before any comparison: with a range ending at 20000, an entry
            // of 30000 becomes 20000, and if the parameter is already there nothing is written.
            const float value = juce::jlimit (range.start, range.end, (float) row.parser (row.editor.getText(), previous));

            if (juce::approximatelyEqual (value, previous))
                continue;

            // Opened only at the first real change, so Enter without edits starts no transaction,
            // while up to three changed rows share one.
            if (! transactionOpen)
            {
                undoGuard->beginTransaction ("Edit band values");
                transactionOpen = true;
            }

            // The gesture brackets the change for the host, which takes values normalised to 0..1,
            // hence the conversion after snapping.
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (value)));
            parameter->endChangeGesture();
        }
    }

    dismiss();
}

void BandValueBubble::dismiss()
{
    if (isVisible())
        setVisible (false);
}

void BandValueBubble::focusRow (int delta)
{
    int current = -1;

    for (int i = 0; i < 3; ++i)
        if (rows[i].editor.hasKeyboardFocus (true))
            current = i;

    // With no field focused, counting starts at row 0, so Tab goes to row 1.
    const int from = current < 0 ? 0 : current;
    // The added 3 keeps the index positive when stepping back: from row 0 with -1, the remainder
    // is -1, then 2, the last row.
    rows[((from + delta) % 3 + 3) % 3].editor.grabKeyboardFocus();
}

bool BandValueBubble::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::tabKey)
    {
        focusRow (key.getModifiers().isShiftDown() ? -1 : 1);
        // Reporting the key as used keeps JUCE's own focus traversal from also moving the focus.
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        applyEdits();
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        dismiss();
        return true;
    }

    return false;
}

void BandValueBubble::resized()
{
    const int w = getWidth(), h = getHeight();
    // The width is shared out in order: label, gap, then editor, with 12 px kept at each side. A
    // width of 200 gives 48, 6 and 122; a narrower bubble shrinks the editor first, and no size
    // goes below 0.
    const int labelWidth = std::min (std::max (w - 24, 0), 48);
    const int gap = std::min (6, std::max (w - 24 - labelWidth, 0));
    const int editorWidth = std::max (w - 24 - labelWidth - gap, 0);
    int y = 10 + std::min (std::max (h - 20, 0), 20);

    for (auto& row : rows)
    {
        // Each row takes what height is left, up to 28 px plus a 4 px gap. At height 132 the rows
        // start at 30, 62 and 94; once the height runs out, later rows get height 0.
        const int remaining = std::max (h - y, 0);
        const int rowHeight = std::min (remaining, 28);
        row.label.setBounds (12, y, labelWidth, rowHeight);
        row.editor.setBounds (12 + labelWidth + gap, y, editorWidth, rowHeight);
        y += rowHeight;
        y += std::min (std::max (h - y, 0), 4);
    }
}

void BandValueBubble::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // The half-pixel inset puts the 1 px outline on whole pixels instead of blurring it across
    // two.
    const juce::Rectangle<float> body (0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f));
    g.setColour (juce::Colour (0xf514161c));
    g.fillRoundedRectangle (body, 6.0f);
    g.setColour (juce::Colour (0xe6272c35));
    g.drawRoundedRectangle (body, 6.0f, 1.0f);

    // The title and dot colour follow this count rather than the band's index: a count of 2 reads
    // "BAND 3".
    const int display = BandParams::countActive (bands, band);
    // A full 16 px strip puts the 6 px dot at y 13..19, centred at 16 like the title text, which
    // spans 8..24.
    const float strip = std::min (std::max (h - 16.0f, 0.0f), 16.0f);
    g.setColour (getBandColourForIndex (display));
    g.fillEllipse (10.0f, strip / 2.0f + 5.0f, 6.0f, 6.0f);

    g.setColour (Colours::text);
    g.setFont (varlo4::glass::makeFontWithKerning (11.0f, 0.06f, false));
    g.drawText ("BAND " + juce::String (display + 1),
                juce::Rectangle<float> (21.0f, 8.0f, std::max (std::max (w - 20.0f, 0.0f) - 11.0f, 0.0f), strip),
                juce::Justification::centredLeft, false);
}
} // namespace ravek::ui
