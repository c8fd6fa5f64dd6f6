/*
 * Draws a shortcut guide over its parent and builds the rows it lists. An editor fills a
 * ShortcutList, and setRows() copies its rows into the sheet's list; resized() then places the
 * panel, fits the viewport inside it and sizes the list from those rows. The list's height comes
 * from totalHeight() and its drawing from paint(), two separate walks over the rows that have to
 * agree on headings and gaps. Escape and a press outside the panel both end in close(), after
 * which the sheet may no longer exist.
 */
#include "kit/ShortcutSheet.h"

#include "kit/GlassColours.h"
#include "kit/GlassFonts.h"

#include <cmath>

namespace varlo4::ui
{
namespace
{
using glass::Colours;

const juce::Colour wordColour { 0xffc4cad3 };
const juce::Colour ruleColour { 0xff1a1e25 };
constexpr float capPadding = 12.0f;
constexpr float wordGap = 4.0f;
constexpr float capHeight = 17.0f;
constexpr float capCorner = 4.0f;
constexpr float panelCorner = 10.0f;

juce::Font capFont() { return glass::makeFontWithKerning (9.5f, 0.08f, true); }
juce::Font plainKeyFont() { return glass::makeFont (11.5f, false); }
juce::Font sectionFont() { return glass::makeFontWithKerning (9.5f, 0.18f, true); }
juce::Font actionFont() { return glass::makeFont (13.0f, false); }
juce::Font headingFont() { return glass::makeFontWithKerning (11.0f, 0.22f, true); }
juce::Font footerFont() { return glass::makeFontWithKerning (9.5f, 0.1f, true); }

// Splits at each space, with no quote characters, so a quote mark is an ordinary word. Two spaces
// in a row give an empty word, which has no width but still adds one wordGap.
juce::StringArray wordsOf (const juce::String& keys)
{
    juce::StringArray words;
    words.addTokens (keys, " ", "");
    return words;
}
} // namespace

//==============================================================================
int ShortcutSheet::ListComponent::totalHeight() const
{
    // Has to add up the same steps as paint(), or the last rows are cut off or blank space is
    // left. Sections of 3 and 2 rows need 24 + 75, then 10 + 24 + 50, plus 4 at the bottom: 187.
    auto height = 0;
    juce::String current;

    for (const auto& row : rows)
    {
        // Only neighbouring rows are compared, so a section that comes back after another gets its
        // heading again, and leading rows with an empty section get none.
        if (row.section != current)
        {
            current = row.section;
            height += height == 0 ? headingHeight : headingGap + headingHeight;
        }

        height += rowHeight;
    }

    return height + bottomPadding;
}

void ShortcutSheet::ListComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    auto y = 0.0f;
    juce::String current;

    for (const auto& row : rows)
    {
        if (row.section != current)
        {
            current = row.section;

            // The gap goes between a heading and the rows above it; the first heading sits at the
            // very top, as totalHeight() assumes.
            if (y != 0.0f)
                y += headingGap;

            const auto text = row.section.toUpperCase();
            const auto font = sectionFont();
            const auto tw = std::min (w, font.getStringWidthFloat (text) + 2.0f);
            g.setColour (Colours::muted);
            g.setFont (font);
            g.drawText (text, juce::Rectangle<float> (0.0f, y, tw, (float) headingHeight), juce::Justification::centredLeft, true);

            // The rule begins 8 pixels after the heading. With less room than that it would start
            // at the right edge and have no length, so it is skipped below.
            const auto ruleX = tw + std::min (8.0f, w - tw);

            if (w - ruleX > 1.0f)
            {
                g.setColour (ruleColour);
                g.fillRect (juce::Rectangle<float> (ruleX, y + 11.5f, w - ruleX, 1.0f));
            }

            y += (float) headingHeight;
        }

        const auto centre = y + 12.0f;
        auto x = 0.0f;

        for (const auto& word : wordsOf (row.keys))
        {
            const auto width = keyWordWidth (word);

            if (isKeyCap (word))
            {
                const juce::Rectangle<float> cap (x, centre - 8.5f, width, capHeight);
                g.setColour (Colours::panel);
                g.fillRoundedRectangle (cap, capCorner);
                g.setColour (Colours::rim);
                // A 1-pixel stroke is centred on its edge, so the outline is inset by half a
                // pixel: it covers y + 3.5 to y + 20.5, the same height as the filled cap.
                g.drawRoundedRectangle (x + 0.5f, centre - 8.0f, std::max (0.0f, width - 1.0f), 16.0f, capCorner, 1.0f);
                g.setColour (wordColour);
                g.setFont (capFont());
                g.drawText (word, cap, juce::Justification::centred, true);
            }
            else
            {
                g.setColour (Colours::muted);
                g.setFont (plainKeyFont());
                g.drawText (word, juce::Rectangle<float> (x, y, width + 2.0f, (float) rowHeight), juce::Justification::centredLeft, true);
            }

            // Advances by the same amounts as keysWidth() adds up, so a key column measured there
            // fits the words drawn here, up to maxKeyColumn.
            x += width + wordGap;
        }

        const auto actionX = (float) (keyColumnWidth + actionGap);
        g.setColour (wordColour);
        g.setFont (actionFont());
        g.drawText (row.action, juce::Rectangle<float> (actionX, y, std::max (0.0f, w - actionX), (float) rowHeight),
                    juce::Justification::centredLeft, true);

        y += (float) rowHeight;
    }
}

//==============================================================================
ShortcutSheet::ShortcutSheet()
{
    setTitle ("Keyboard shortcuts");
    setDescription ("The plugin's shortcut and gesture guide");
    // Lets the sheet take keyboard focus, which it needs for Escape to reach keyPressed().
    setWantsKeyboardFocus (true);
    // The dash is given as UTF-8 bytes, which juce::String needs to be told through
    // CharPointer_UTF8. TipText::parse() splits the tip there, so the capitals become the card's
    // title.
    setTooltip (juce::CharPointer_UTF8 ("KEYBOARD SHORTCUTS \xe2\x80\x94 gesture and key guide; Esc or click outside closes"));

    // False leaves ownership with the sheet: the list is a member and must not be deleted by the
    // viewport.
    viewport.setViewedComponent (&list, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (scrollBarThickness);

    auto& bar = viewport.getVerticalScrollBar();
    bar.setColour (juce::ScrollBar::thumbColourId, Colours::line);
    bar.setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
    bar.setColour (juce::ScrollBar::backgroundColourId, juce::Colours::transparentBlack);

    addAndMakeVisible (viewport);
}

ShortcutSheet::~ShortcutSheet() = default;

// "SHIFT", "F1" and "?" are caps; "drag" and "Drag" are plain text because a single lower-case
// letter is enough. An empty word is not a cap, so it gets no padding.
bool ShortcutSheet::isKeyCap (const juce::String& word)
{
    return word.isNotEmpty() && word != "+" && ! word.containsAnyOf ("abcdefghijklmnopqrstuvwxyz");
}

float ShortcutSheet::keyWordWidth (const juce::String& word)
{
    // Has to use the fonts paint() draws with, or words are cut short or spaced too widely.
    return isKeyCap (word) ? capFont().getStringWidthFloat (word) + capPadding
                           : plainKeyFont().getStringWidthFloat (word);
}

float ShortcutSheet::keysWidth (const juce::String& keys)
{
    auto width = 0.0f;

    for (const auto& word : wordsOf (keys))
        width += keyWordWidth (word) + wordGap;

    return width;
}

// The minimums are applied last and win over the margin and the height fraction. A 1000 x 700
// sheet with a 187-pixel list gives 620 x 259 at (190, 220); a 300-pixel-wide sheet gets 280, not
// 240. panelChrome equals headingBand plus footerBand, so an uncapped panel shows the whole list
// without scrolling.
juce::Rectangle<int> ShortcutSheet::panelBoundsFor (int sheetWidth, int sheetHeight, int listHeight)
{
    const auto pw = std::max (minPanelWidth, std::min (maxPanelWidth, sheetWidth - sideMargin));
    const auto ph = std::max (minPanelHeight, std::min ((int) ((float) sheetHeight * maxPanelHeightFraction), listHeight + panelChrome));
    return { (sheetWidth - pw) / 2, (sheetHeight - ph) / 2, pw, ph };
}

void ShortcutSheet::setRows (const std::vector<Row>& rows)
{
    list.rows = rows;

    // Without a width there is nothing to lay out yet; the first setBounds() with a size runs
    // resized() then.
    if (getWidth() > 0)
        resized();

    // New rows can leave the list's bounds unchanged, in which case the layout alone would not
    // redraw it.
    list.repaint();
}

void ShortcutSheet::close()
{
    setVisible (false);

    if (onClose)
        onClose(); // may delete the sheet: nothing after it
}

void ShortcutSheet::resized()
{
    // The order matters from here on: the panel decides the viewport's size, and the viewport's
    // width decides the list's.
    panelBounds = panelBoundsFor (getWidth(), getHeight(), list.totalHeight());

    auto area = panelBounds;
    area.removeFromLeft (panelInset);
    area.removeFromRight (panelInset);
    area.removeFromTop (headingBand);
    area.removeFromBottom (footerBand);
    viewport.setBounds (area);

    auto widest = 0.0f;

    for (const auto& row : list.rows)
        widest = std::max (widest, keysWidth (row.keys));

    // Rounded up so that the widest keys still fit, then held between 110 and 240 so the actions
    // start in one line for the whole list.
    list.keyColumnWidth = juce::jlimit (minKeyColumn, maxKeyColumn, (int) std::ceil (widest));
    // Keeping the list's position keeps the scroll offset. Room for the scroll bar is taken off
    // whether it shows or not, so the rows don't change width when it appears: a 620-pixel panel
    // has a 576-pixel viewport and a 566-pixel list.
    list.setBounds (list.getX(), list.getY(), std::max (50, viewport.getWidth() - scrollBarThickness - 2), list.totalHeight());
}

void ShortcutSheet::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}

void ShortcutSheet::mouseDown (const juce::MouseEvent& e)
{
    // The position is converted to the sheet's coordinates, the ones panelBounds is kept in.
    if (! panelBounds.contains (e.getEventRelativeTo (this).getPosition()))
        close();
}

bool ShortcutSheet::keyPressed (const juce::KeyPress& key)
{
    // Only the key code is compared, so Escape counts with modifiers held too. Returning false
    // leaves other keys for JUCE to offer elsewhere.
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;

    close();
    // A constant, because onClose may have deleted the sheet and no member may be read here.
    return true;
}

void ShortcutSheet::paint (juce::Graphics& g)
{
    // The cast selects the 0 to 255 overload of withAlpha(); a plain int would be ambiguous
    // between that one and the float one.
    g.fillAll (Colours::black.withAlpha ((juce::uint8) 0x8c));

    const auto panel = panelBounds.toFloat();
    juce::Path shape;
    shape.addRoundedRectangle (panel, panelCorner);

    // Drawn before the panel, which then covers the part of the shadow lying under it.
    juce::DropShadow (Colours::black.withAlpha ((juce::uint8) 0x80), 22, { 0, 8 }).drawForPath (g, shape);

    g.setGradientFill (juce::ColourGradient (Colours::deep.brighter (0.05f).withAlpha ((juce::uint8) 0xfb),
                                             panel.getCentreX(), panel.getY(),
                                             Colours::ink.withAlpha ((juce::uint8) 0xfb),
                                             panel.getCentreX(), panel.getBottom(), false));
    g.fillPath (shape);

    {
        // The clip keeps the highlight line inside the rounded shape. It has to be restored before
        // the border is stroked, since half of that stroke lies outside the shape.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (shape);
        g.setColour (Colours::text.withAlpha ((juce::uint8) 0x0e));
        g.fillRect (juce::Rectangle<float> (panel.getX() + 6.0f, panel.getY() + 0.8f, panel.getWidth() - 12.0f, 1.0f));
    }

    g.setColour (Colours::rim);
    g.strokePath (shape, juce::PathStrokeType (1.0f));

    const auto inset = (float) panelInset;
    g.setColour (Colours::muted);
    g.setFont (headingFont());
    // The text box ends 40 pixels below the panel's top, where headingBand ends and the viewport
    // begins; the footer text likewise starts where the viewport stops.
    g.drawText ("KEYBOARD SHORTCUTS", juce::Rectangle<float> (panel.getX() + inset, panel.getY() + 14.0f, panel.getWidth() - 2.0f * inset, 26.0f),
                juce::Justification::centredLeft, true);

    g.setColour (Colours::line);
    g.setFont (footerFont());
    g.drawText ("ESC OR CLICK OUTSIDE TO CLOSE",
                juce::Rectangle<float> (panel.getX() + inset, panel.getBottom() - 32.0f, panel.getWidth() - 2.0f * inset, 18.0f),
                juce::Justification::centredLeft, true);
}

//==============================================================================
void ShortcutList::setSection (const juce::String& heading)
{
    // Rows already added keep their own copy of the earlier heading.
    section = heading;
}

void ShortcutList::addRow (juce::Array<juce::KeyPress> keyPresses, juce::String keys, juce::String action,
                           std::function<void()> callback)
{
    // The values follow the field order of Row, not the parameter order. The section is copied
    // rather than moved because the next rows need it too.
    rows.push_back ({ std::move (keys), std::move (action), section, std::move (keyPresses), std::move (callback) });
}

void ShortcutList::addTextRow (juce::String keys, juce::String action)
{
    // No key presses and an empty callback mark the row as information only.
    addRow ({}, std::move (keys), std::move (action), {});
}

void ShortcutList::addKeyRow (const juce::KeyPress& key, juce::String action, std::function<void()> callback)
{
    addRow ({ key }, keysTextFor (key), std::move (action), std::move (callback));
}

juce::String ShortcutList::keysTextFor (const juce::KeyPress& key)
{
    juce::StringArray parts;
    const auto mods = key.getModifiers();

    // Each part becomes a word of its own and so a separate key cap: Ctrl and Shift with the code
    // 'z' and no text character give "CTRL SHIFT Z".
    if (mods.isCtrlDown())
        parts.add ("CTRL");
    if (mods.isAltDown())
        parts.add ("ALT");
    if (mods.isShiftDown())
        parts.add ("SHIFT");

    const auto code = key.getKeyCode();
    const auto character = key.getTextCharacter();

    struct Named { int code; const char* name; };
    // The codes are JUCE constants whose values depend on the platform, so they are compared at
    // run time. The table goes first because keys such as Space have no visible character to show.
    static const Named names[] = {
        { juce::KeyPress::deleteKey, "DELETE" }, { juce::KeyPress::backspaceKey, "DELETE" },
        { juce::KeyPress::tabKey, "TAB" }, { juce::KeyPress::returnKey, "ENTER" },
        { juce::KeyPress::escapeKey, "ESC" }, { juce::KeyPress::spaceKey, "SPACE" },
        { juce::KeyPress::leftKey, "LEFT" }, { juce::KeyPress::upKey, "UP" },
        { juce::KeyPress::rightKey, "RIGHT" }, { juce::KeyPress::downKey, "DOWN" },
    };

    juce::String name;

    for (const auto& n : names)
        if (code == n.code)
            name = n.name;

    if (name.isEmpty())
    {
        // A visible character is preferred, then a printable key code, which serves presses built
        // without a character, then JUCE's own description. Upper case is needed in all three, or
        // isKeyCap() would have the name drawn as plain text.
        if (character > 0x20)
            name = juce::String::charToString (character).toUpperCase();
        else if (code >= 33 && code <= 126)
            name = juce::String::charToString ((juce::juce_wchar) code).toUpperCase();
        else
            name = key.getTextDescription().toUpperCase();
    }

    parts.add (name);
    return parts.joinIntoString (" ");
}
} // namespace varlo4::ui
