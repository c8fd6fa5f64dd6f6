// The controller sheet's layout (two columns or one) and the painting of the panel and body.
#include "midi/ControllerSheet.h"

namespace kestrin::midi
{
// Lays out the whole sheet from the editor's current size and the current state. Other methods
// call it after changing a message, a field's state or the list of words, so it must give the same
// result when run repeatedly. The scale comes first, then the panel, then the body in one of two
// arrangements.
void ControllerSheet::resized()
{
    const int w = getWidth(), h = getHeight();

    const auto& keptEditor = editorSize.getEditor();
    const auto base = editorSize.getDefaultSize();
    // The tighter side decides. With a default of 800 by 500 and an editor of 1200 by 600 the
    // ratios are 1.5 and 1.2, so the fit is 1.2 before the theme's limits apply.
    const double fit = std::min ((double) keptEditor.getHeight() / std::max (1, base.height),
                                 (double) keptEditor.getWidth() / std::max (1, base.width));
    const float oldScale = theme.scale;
    theme.scale = (double) theme.minScale > fit ? theme.minScale : (float) std::min ((double) theme.maxScale, fit);

    // Hidden at the start of each pass, so it cannot linger in an old place when this layout does
    // not use it.
    cancelLearnWord.setVisible (false);
    cancelLearnWord.setBounds ({});

    // The margin is a sixteenth of the width, at least 8 and capped at a scaled 32. At scale 1 a
    // width of 800 gives 50, cut to 32, and a panel of 736; a width of 320 gives 20 and a panel of
    // 280.
    const int mx = std::min (std::max (8, w / 16), scaled (32));
    const int pw = std::min (std::max (1, w - 2 * mx), scaled (880));
    const int my = std::min (std::max (8, h / 16), scaled (32));
    const int ph = std::min (std::max (1, h - 2 * my), scaled (560));
    panelArea = { (w - pw) / 2, (h - ph) / 2, pw, ph };

    const int pad = std::min (std::max (10, pw / 20), scaled (24));
    const int inner = std::max (0, pw - 2 * pad);
    const int x0 = panelArea.getX() + pad;
    // The header takes an eighth of the panel within its limits, but never more than the panel
    // has, so the body height below cannot turn negative.
    const int hh = std::min ({ std::max (30, ph / 8), scaled (52), std::max (0, ph) });
    const int cw = std::min (inner, scaled (8) + closeWord.getPreferredWidth());
    closeWord.setBounds (x0 + inner - cw, panelArea.getY(), cw, hh);
    titleArea = { x0, panelArea.getY(), inner - cw, hh };

    // Leaves a gap of 8 under the body when there is room: a panel of 560 with a header of 52
    // gives a viewport of 500.
    const int rest = std::max (0, ph) - hh;
    const int vh = rest - std::min (rest, scaled (8));
    bodyViewport.setBounds (x0, panelArea.getY() + hh, inner, vh);

    const int barThickness = std::max (4, scaled (6));
    bodyViewport.setScrollBarThickness (barThickness);
    deviceViewport.setScrollBarThickness (barThickness);
    if (auto* listViewport = list.getViewport())
        listViewport->setScrollBarThickness (barThickness);

    // The list is told only about a real change, which spares it needless work on each layout
    // pass.
    if (list.getRowHeight() != scaled (32))
        list.setRowHeight (scaled (32));

    // Fonts are redone only on the first layout or when the scale changes; colours are refreshed
    // every time.
    styleTextBoxes (! juce::approximatelyEqual (theme.scale, oldScale) || ! laidOut);
    findBox.setTextToShowWhenEmpty ("Search " + juce::String ((int) controls.size()) + " controls", theme.mutedText);
    laidOut = true;

    // Two columns need 640 by 400 in scaled units. Below either limit the sections are stacked and
    // the body scrolls.
    if (inner >= scaled (640) && vh >= scaled (400))
    {
        wide = true;
        body.setSize (inner, vh);
        findBox.setVisible (true);
        const int bw = body.getWidth(), bh = body.getHeight();

        const int columnWidth = std::min (bw, scaled (232));
        const int xR = bw - columnWidth;
        const int gap = scaled (24);
        // The gap is cut down when the body is too narrow for it. At scale 1 a body of 832 puts
        // the right column at 600, the divider at 575 and leaves 551 for the controls.
        const int d = (bw - columnWidth) - std::min (bw - columnWidth, gap);
        dividerX = d - 1;

        const int y = std::min (bh, scaled (20));
        layoutControlsColumn ({ 0, y, d - std::min (d, gap + 1), bh - y }, true, true);

        // Uses the same condition as layoutMappingSection does for its button row, so that row is
        // counted here exactly when it is shown.
        const int extra = toggleWord.isEnabled() || toggleWord.getToggleState() ? 32 : 0;
        const int noteHeight = sizeNote.isNotEmpty() ? scaled (20) : 0;
        // Adds up what the right column needs apart from the device rows, then gives those rows
        // the remainder, between two and six. At scale 1 with one row of sizes, no button row and
        // no note, 390 is used; a body of 500 leaves 110, which makes three rows.
        const int used = windowSizeRows (columnWidth) * scaled (28) + scaled ((float) (226 + extra))
                       + 2 * (scaled (36) + scaled (22)) + scaled (20) + noteHeight;
        const int maxRows = juce::jlimit (2, 6, (bh - used) / std::max (1, scaled (28)));

        // Each section returns its bottom edge, which places the next, so the order of these calls
        // is the order on screen.
        int top = layoutInputSection (xR, scaled (20), columnWidth, maxRows);
        top = layoutWindowSizeSection (xR, top + scaled (22), columnWidth);
        layoutMappingSection (xR, top + scaled (22), columnWidth);
    }
    else
    {
        wide = false;
        int need = layoutStacked (inner);
        int bodyWidth = inner;

        // The first pass assumes no scroll bar. If the content turns out too tall, a second pass
        // makes room for the bar, and the height is measured again because narrower sections may
        // wrap.
        if (need > vh)
        {
            bodyWidth = std::max (1, inner - bodyViewport.getScrollBarThickness() - scaled (6));
            need = layoutStacked (bodyWidth);
        }

        // The body is never shorter than the viewport, so its painting covers the whole visible
        // area.
        body.setSize (bodyWidth, std::max (vh, need));
    }

    // Runs after either arrangement, as it reads the final width of the device viewport.
    placeDeviceWords();

    for (auto* field : fields)
        field->setAlpha (field->isEnabled() ? 1.0f : ControllerWord::disabledOpacity);

    body.repaint();
    repaint();
}

// Arranges the sections one below the other and returns the height they need. resized() may call
// it twice with different widths, so it sets every position afresh.
int ControllerSheet::layoutStacked (int width)
{
    // A negative value tells paintBody that there is no divider.
    dividerX = -1;

    // Measures the size words in one row with a generous 12 each. Five words of 30 give 18 + 5 *
    // 42 = 228 at scale 1, so the input section fits beside them from a width of 150 + 24 + 228 =
    // 402.
    int sw = scaled (18);
    for (const auto& entry : sizeWords)
        sw += entry.second->getPreferredWidth() + scaled (12);

    int y = 0;
    if (scaled (150) + scaled (24) + sw <= width)
    {
        const int y1 = layoutWindowSizeSection (0, scaled (12), sw);
        const int y2 = layoutInputSection (sw + scaled (24), scaled (12), width - scaled (24) - sw, 3);
        // The next section starts below whichever of the two neighbours is taller.
        y = std::max (y1, y2) + scaled (14);
    }
    else
    {
        const int y1 = layoutWindowSizeSection (0, scaled (12), width);
        y = layoutInputSection (0, y1 + scaled (14), width, 3) + scaled (14);
    }

    const bool withFind = (int) controls.size() >= findBoxFromControls;
    findBox.setVisible (withFind);
    // Here the list gets its full height, so the body scrolls and not the list. Ten rows of 32
    // need 320 + 64 = 384, or 430 with the search box. An empty list keeps one row for the message
    // that paintBody draws.
    const int listHeight = std::max (1, (int) rows.size()) * std::max (1, list.getRowHeight())
                         + scaled ((float) ((withFind ? 46 : 0) + 24 + 40));
    // Must come before the mapping section, which starts from the footer placed by this call.
    layoutControlsColumn ({ 0, y, width, listHeight }, false, withFind);

    return layoutMappingSection (0, footerArea.getBottom() + scaled (12), width) + scaled (12);
}

void ControllerSheet::styleTextBoxes (bool withFonts)
{
    for (auto* box : { &findBox, &ccField, &channelField, &rangeStartField, &rangeEndField })
    {
        box->setColour (juce::TextEditor::textColourId, theme.text);
        box->setColour (juce::TextEditor::backgroundColourId, theme.well);
        box->setColour (juce::TextEditor::outlineColourId, theme.hairline);
        box->setColour (juce::TextEditor::focusedOutlineColourId, theme.mutedText);
        box->setColour (juce::TextEditor::highlightColourId, theme.dim.withAlpha ((juce::uint8) 0x73));
        box->setColour (juce::TextEditor::highlightedTextColourId, theme.text);
        box->setColour (juce::CaretComponent::caretColourId, theme.text);
        box->setBorder (juce::BorderSize<int> (1));

        const bool isFind = box == &findBox;
        box->setIndents (scaled (isFind ? 12.0f : 8.0f), 0);

        if (withFonts)
        {
            box->setFont (theme.fontFor (isFind ? Role::body : Role::strong));
            // Setting the font affects text entered later, so what is already in the box has to be
            // restyled separately.
            box->applyFontToAllText (box->getFont());
        }
    }
}

void ControllerSheet::placeDeviceWords()
{
    const int rh = scaled (28);
    // Room for the scroll bar is kept even when none is needed, so the words keep their width as
    // inputs come and go.
    const int ww = std::max (1, deviceViewport.getWidth() - deviceViewport.getScrollBarThickness() - scaled (4));

    for (size_t i = 0; i < deviceWords.size(); ++i)
        deviceWords[i]->setBounds (0, (int) i * rh, ww, rh);

    // The row is as tall as all its words, while the viewport shows just some of them: five words
    // make 140 at scale 1, of which a viewport of three rows shows 84.
    deviceRow.setSize (ww, std::max (1, (int) deviceWords.size() * rh));
}

//==============================================================================
void ControllerSheet::paint (juce::Graphics& g)
{
    g.fillAll (theme.backdrop);

    const float corner = theme.cornerRadius * theme.scale;
    g.setColour (theme.panel);
    g.fillRoundedRectangle (panelArea.toFloat(), corner);

    // The half pixel shift centres the one pixel stroke on whole pixels, which keeps straight
    // edges sharp.
    g.setColour (theme.panelOutline);
    g.drawRoundedRectangle ({ (float) panelArea.getX() + 0.5f, (float) panelArea.getY() + 0.5f,
                              (float) std::max (0, panelArea.getWidth() - 1), (float) std::max (0, panelArea.getHeight() - 1) },
                            corner, 1.0f);

    theme.drawText (g, "Controller", titleArea, Role::title, theme.titleText, juce::Justification::centredLeft);

    g.setColour (theme.hairline);
    // Stops one pixel short on both sides so that the panel's outline is not painted over.
    g.fillRect (panelArea.getX() + 1, titleArea.getBottom(), panelArea.getWidth() - 2, 1);
}

// An empty area means the section is not laid out, so nothing is drawn. In a 36 high area at scale
// 1 the text takes the top 18 and the rule sits at 25, leaving 10 clear below it.
void ControllerSheet::drawSectionCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area) const
{
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;

    theme.drawText (g, text, area.withHeight (std::max (0, scaled (18))), Role::caption, theme.mutedText,
                    juce::Justification::centredLeft);
    g.setColour (theme.hairline);
    g.fillRect (area.getX(), area.getY() + scaled (25), area.getWidth(), 1);
}

// Draws the text and rules around the child controls, using the rectangles that the last layout
// left behind. It measures little by itself, so a state change that moves things needs resized()
// and not just a repaint.
void ControllerSheet::paintBody (juce::Graphics& g)
{
    const auto left = juce::Justification::centredLeft;
    const auto listBounds = list.getBounds();
    const int lx = listBounds.getX();
    const int capY = listCaptionArea.getY(), capH = listCaptionArea.getHeight();

    // The list column: heads, empty text, footer and status.
    theme.drawText (g, "Control", { lx + columnPad, capY, nameWidth, capH }, Role::caption, theme.mutedText, left);
    // The mapping columns get heads only if some control is mapped or one is being learnt;
    // otherwise there is nothing to put under them.
    if (! mappings.empty() || syncedLearnTarget.isNotEmpty())
    {
        theme.drawText (g, "CC", { lx + ccX, capY, channelX - ccX, capH }, Role::caption, theme.mutedText, left);
        theme.drawText (g, "Ch", { lx + channelX, capY, rangeX - channelX, capH }, Role::caption, theme.mutedText, left);
        if (rangeWidth > 0)
            theme.drawText (g, "Range", { lx + rangeX, capY, rangeWidth, capH }, Role::caption, theme.mutedText, left);
    }

    g.setColour (theme.hairline);
    g.fillRect (listCaptionArea.getX(), listCaptionArea.getBottom() - 1, listCaptionArea.getWidth(), 1);

    // Tells a search without matches apart from a list that has no controls at all.
    if (rows.empty())
        theme.drawText (g, findBox.getText().isNotEmpty() ? "No control has that name." : "No controls.",
                        { lx + columnPad, listBounds.getY(), std::max (0, listBounds.getWidth() - columnPad), std::max (0, list.getRowHeight()) },
                        Role::body, theme.mutedText, left);

    g.setColour (theme.hairline);
    g.fillRect (footerArea.getX(), footerArea.getY(), footerArea.getWidth(), 1);

    const auto line = footerStatus();
    const auto& fta = footerTextArea;
    if (line.text.isNotEmpty())
    {
        auto colour = theme.mutedText;
        if (line.dot)
        {
            const int d = std::max (4, scaled (6));
            g.setColour (line.live ? theme.accent : theme.dim);
            g.fillEllipse ((float) (fta.getX() + scaled (2)), (float) (fta.getY() + fta.getHeight() / 2 - d / 2), (float) d, (float) d);
            colour = line.live ? theme.wordText : theme.mutedText;
        }

        theme.drawText (g, line.text, { fta.getX() + columnPad, fta.getY(), std::max (0, fta.getWidth() - columnPad), fta.getHeight() },
                        Role::note, colour, left);
    }

    if (dividerX >= 0)
    {
        g.setColour (theme.hairline);
        g.fillRect (dividerX, scaled (20), 1, std::max (0, body.getHeight() - scaled (32)));
    }

    // Input and window size.
    drawSectionCaption (g, "Input", inputCaptionArea);
    if (noDeviceArea.getWidth() > 0 && noDeviceArea.getHeight() > 0)
        theme.drawText (g, "No MIDI device connected.", noDeviceArea, Role::note, theme.mutedText, left);

    drawSectionCaption (g, "Window size", sizeCaptionArea);
    if (! sizeWords.empty())
        theme.drawText (g, "%", percentArea, Role::note, theme.mutedText, left);
    if (sizeNoteArea.getWidth() > 0 && sizeNoteArea.getHeight() > 0)
        theme.drawText (g, sizeNote, sizeNoteArea, Role::note, theme.mutedText, left);

    // Mapping.
    if (mappingCaptionArea.getWidth() <= 0 || mappingCaptionArea.getHeight() <= 0)
        return;

    drawSectionCaption (g, "Mapping", mappingCaptionArea);

    // The name is looked up in the rows on display and stays empty if the selected id is not among
    // them.
    juce::String selectedName;
    for (const auto& entry : rows)
        if (entry.parameterId == selectedId)
            selectedName = entry.name;
    theme.drawText (g, selectedName, controlNameArea, Role::body, theme.text, left);

    const bool toggleOn = toggleWord.getToggleState();
    // layoutMappingSection makes fieldsArea exactly three rows high, so a third of it is the row
    // pitch, 96 / 3 = 32 at scale 1.
    const int p = fieldsArea.getHeight() / 3;
    const char* labels[] = { "CC", "Channel", "Range" };
    g.setFont (theme.fontFor (Role::caption));
    for (int i = 0; i < 3; ++i)
    {
        g.setColour (i == 2 && toggleOn ? theme.dim : theme.mutedText);
        g.drawText (theme.textFor (Role::caption, labels[i]), juce::Rectangle<int> (fieldsArea.getX(), fieldsArea.getY() + i * p, scaled (76), p),
                    left, true);
    }

    // The mode words may have been clicked since the last layout, so the mirrored pair is brought
    // up to date here too.
    syncModeWords();

    if (bitsLabelArea.getWidth() > 0 && bitsLabelArea.getHeight() > 0)
        theme.drawText (g, "Bits", bitsLabelArea, Role::caption, theme.mutedText, left);
    if (buttonLabelArea.getWidth() > 0 && buttonLabelArea.getHeight() > 0)
        theme.drawText (g, "Button", buttonLabelArea, Role::caption, theme.mutedText, left);

    const auto ccText = ccField.getText();
    // Follows the text as it is typed, before Apply: 7 shows "fine: CC 39". Anything but digits
    // shows nothing.
    if (highResWord.getToggleState() && ccText.isNotEmpty() && ccText.containsOnly ("0123456789"))
        theme.drawText (g, "fine: CC " + juce::String (ccText.getIntValue() + 32),
                        { ccField.getRight() + scaled (10), ccField.getY(), std::max (0, scaled (100)), ccField.getHeight() },
                        Role::note, theme.mutedText, left);

    g.setFont (theme.fontFor (Role::note));
    g.setColour (theme.mutedText);
    g.drawText ("0 = any", juce::Rectangle<int> (channelField.getRight() + scaled (10), channelField.getY(), std::max (0, scaled (80)), channelField.getHeight()),
                left, true);

    // Toggle mode does not use the range, so its dash and percent sign are dimmed like its label.
    const auto rangeColour = toggleOn ? theme.dim : theme.mutedText;
    theme.drawText (g, juce::String::fromUTF8 ("\xe2\x80\x93"),
                    { rangeStartField.getRight(), rangeStartField.getY(), rangeEndField.getX() - rangeStartField.getRight(), rangeStartField.getHeight() },
                    Role::strong, rangeColour, juce::Justification::centred);
    theme.drawText (g, "%", { rangeEndField.getRight() + scaled (6), rangeEndField.getY(), std::max (0, scaled (16)), rangeEndField.getHeight() },
                    Role::note, rangeColour, left);

    if (hintArea.getWidth() > 0 && hintArea.getHeight() > 0)
    {
        g.setFont (theme.fontFor (Role::note));
        // A plain confirmation is muted, while refusals and the toggle explanation use the
        // stronger word colour.
        g.setColour (applyMessage == mappingUpdatedText ? theme.mutedText : theme.wordText);
        g.drawFittedText (detailHint(), hintArea, left, 2, 1.0f);
    }
}
} // namespace kestrin::midi
