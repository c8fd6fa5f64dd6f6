// Shortcut sheet sizes, key caps and the shortcut list.
#include "kit/GlassColours.h"
#include "kit/GlassFonts.h"
#include "kit/ShortcutSheet.h"

#include <gtest/gtest.h>

using namespace varlo4::ui;
using Row = ShortcutSheet::Row;

namespace
{
// Turns each pair of section and count into that many identical rows, in the order given. An empty
// section name is allowed and stands for rows without a heading. The last two members stay empty,
// so these rows have no key presses and no callback and serve only for measuring and layout.
std::vector<Row> rowsIn (std::initializer_list<std::pair<const char*, int>> sectionsAndCounts, const char* keys = "Drag")
{
    std::vector<Row> rows;
    for (const auto& [section, count] : sectionsAndCounts)
        for (int i = 0; i < count; ++i)
            rows.push_back ({ keys, "Adjust", section, {}, {} });
    return rows;
}

/** The list of one row painted at its own size. */
juce::Image paintRow (const juce::String& keys, int width = 500)
{
    ShortcutSheet::ListComponent list;
    list.rows = { { keys, "Action", "", {}, {} } };
    // The row has no section, so no heading stands above it: the height is 25 + 4 = 29 and the row
    // occupies y 0 to 24, which puts its centre at 12. The pixel checks depend on this.
    list.setSize (width, list.totalHeight());
    // The image is cleared on creation, so a pixel the list leaves unpainted can't be leftover
    // memory that happens to match a colour under test.
    juce::Image image (juce::Image::ARGB, list.getWidth(), list.getHeight(), true);
    juce::Graphics g (image);
    list.paint (g);
    return image;
}

/** Runs of key-cap fill along a line through the caps above their text. */
int countCaps (const juce::Image& image, int y)
{
    auto caps = 0;
    auto inCap = false;

    for (int x = 0; x < image.getWidth(); ++x)
    {
        const auto isFill = image.getPixelAt (x, y) == varlo4::glass::Colours::panel;
        // Counts only the step from outside to inside, so a cap counts once however wide it is.
        // Pixels of other, fill, fill, other, fill give 2.
        caps += isFill && ! inCap ? 1 : 0;
        inCap = isFill;
    }

    return caps;
}
} // namespace

TEST (ShortcutSheet, PanelSizeFollowsTheSheetAndTheList)
{
    // The expected width is w - 60 held between 280 and 620, and the height is listHeight + 72
    // within its own limits. The panel is centred with halves dropped: for 339 wide, 279 becomes
    // 280 and x is 59 / 2 = 29.
    struct Case { int w, h, listHeight; juce::Rectangle<int> expected; };
    const Case cases[] = {
        { 200, 400, 100, { -40, 114, 280, 172 } },  // narrower than 280: overhangs both sides
        { 339, 400, 100, { 29, 114, 280, 172 } },
        { 400, 400, 100, { 30, 114, 340, 172 } },
        { 680, 400, 100, { 30, 114, 620, 172 } },
        { 1200, 400, 100, { 290, 114, 620, 172 } },
        { 800, 500, 2000, { 90, 50, 620, 400 } },  // long list: 80 % of the height, scrolled
        { 800, 501, 2000, { 90, 50, 620, 400 } },  // 400.8 truncated
        { 800, 500, 4, { 90, 201, 620, 97 } },     // never below 97
    };

    for (const auto& c : cases)
        EXPECT_EQ (ShortcutSheet::panelBoundsFor (c.w, c.h, c.listHeight), c.expected) << c.w << "x" << c.h;
}

TEST (ShortcutSheet, ListHeightCountsHeadingsAndRows)
{
    // A row takes 25, the first heading 24, a heading with rows above it 34, and the end of the
    // list 4. An empty list therefore still has a height of 4.
    struct Case { std::vector<Row> rows; int expected; };
    const Case cases[] = {
        { {}, 4 },
        { rowsIn ({ { "", 2 } }), 2 * 25 + 4 },                      // no section, no heading
        { rowsIn ({ { "A", 2 } }), 24 + 2 * 25 + 4 },
        { rowsIn ({ { "A", 2 }, { "B", 3 } }), 24 + 50 + 34 + 75 + 4 },
        { rowsIn ({ { "", 1 }, { "B", 1 } }), 25 + 34 + 25 + 4 },     // later heading has its gap
    };

    for (const auto& c : cases)
    {
        ShortcutSheet::ListComponent list;
        list.rows = c.rows;
        EXPECT_EQ (list.totalHeight(), c.expected);
    }
}

TEST (ShortcutSheet, KeyCapsAreTheWordsWithoutLowerCaseLetters)
{
    // Lacking lower-case letters is not enough: "+" and the empty word are no caps, while "?" is
    // one.
    struct Case { const char* word; bool cap; };
    const Case cases[] = {
        { "SHIFT", true }, { "ARROWS", true }, { "?", true }, { "A/B", true }, { "+", false },
        { "", false }, { "drag", false }, { "Double-click", false }, { "CMD", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ShortcutSheet::isKeyCap (c.word), c.cap) << c.word;

    // A cap is its text in the kerned 9.5 font plus 12 of padding; other words are measured in the
    // 11.5 font without padding.
    const auto capWidth = varlo4::glass::makeFontWithKerning (9.5f, 0.08f, true).getStringWidthFloat ("SHIFT") + 12.0f;
    const auto plain = varlo4::glass::makeFont (11.5f, false);
    EXPECT_FLOAT_EQ (ShortcutSheet::keyWordWidth ("SHIFT"), capWidth);
    // Each word brings a gap of 4 after it, the last one too, so three words have three gaps.
    EXPECT_FLOAT_EQ (ShortcutSheet::keysWidth ("SHIFT + drag"),
                     capWidth + 4.0f + plain.getStringWidthFloat ("+") + 4.0f + plain.getStringWidthFloat ("drag") + 4.0f);
}

TEST (ShortcutSheet, KeysColumnDrawsOneCapPerCapWord)
{
    struct Case { const char* keys; int caps; };
    const Case cases[] = { { "SHIFT + drag", 1 }, { "ALT SHIFT + drag", 2 }, { "ARROWS", 1 }, { "Double-click", 0 } };

    for (const auto& c : cases)
    {
        const auto image = paintRow (c.keys);
        // The sampled line has to miss the letters, since they would break the fill and make one
        // cap count as several.
        EXPECT_EQ (countCaps (image, 12 - 6), c.caps) << c.keys; // row centre 12; text starts below 12 - 4.75
    }

    // The cap's outline is the rim colour, at its left edge.
    const auto image = paintRow ("ARROWS");
    EXPECT_EQ (image.getPixelAt (0, 12), varlo4::glass::Colours::rim);
    EXPECT_EQ (image.getPixelAt (3, 12 - 6), varlo4::glass::Colours::panel);
}

TEST (ShortcutSheet, KeyColumnIsBetween110And240)
{
    struct Case { const char* keys; int expected; };
    // The cases keep only a raw pointer into this string, so it must outlive them.
    const auto wide = juce::String::repeatedString ("SHIFT ", 20);
    const Case cases[] = { { "A", 110 }, { wide.toRawUTF8(), 240 } };

    for (const auto& c : cases)
    {
        ShortcutSheet sheet;
        sheet.setSize (800, 600);
        sheet.setRows ({ { c.keys, "x", "S", {}, {} } });
        EXPECT_EQ (sheet.getList().keyColumnWidth, c.expected);
    }

    // This text has to measure between 110 and 240 in the font used, or the column's limits would
    // replace its rounded-up width.
    const auto middle = juce::String ("ALT SHIFT + drag");
    ShortcutSheet sheet;
    sheet.setSize (800, 600);
    sheet.setRows ({ { middle, "x", "S", {}, {} } });
    EXPECT_EQ (sheet.getList().keyColumnWidth, (int) std::ceil (ShortcutSheet::keysWidth (middle)));
}

TEST (ShortcutSheet, LayoutPutsTheListInsideThePanel)
{
    ShortcutSheet sheet;
    // Rows come before the size here, the reverse of the key column test, so resizing must lay out
    // rows that are already there.
    sheet.setRows (rowsIn ({ { "CONTROLS", 7 }, { "DISPLAY OBJECTS", 10 } }));
    sheet.setSize (1100, 700);

    const auto panel = sheet.getPanelBounds();
    // This is 487, so the panel is 559 high, just under the limit of 80 % of 700 = 560, and the
    // list fits exactly.
    const auto listHeight = 24 + 7 * 25 + 34 + 10 * 25 + 4;
    EXPECT_EQ (panel, ShortcutSheet::panelBoundsFor (1100, 700, listHeight));
    EXPECT_EQ (sheet.getViewport().getBounds(), juce::Rectangle<int> (panel.getX() + 22, panel.getY() + 40,
                                                                      panel.getWidth() - 44, panel.getHeight() - 72));
    // Room for the scroll bar is kept even though this list fits: 620 - 44 - 8 - 2 = 566.
    EXPECT_EQ (sheet.getList().getWidth(), panel.getWidth() - 44 - 8 - 2);
    EXPECT_EQ (sheet.getList().getHeight(), listHeight);
    // JUCE reports here whether the bar is allowed, not whether it is currently visible.
    EXPECT_TRUE (sheet.getViewport().isVerticalScrollBarShown());
    EXPECT_FALSE (sheet.getViewport().isHorizontalScrollBarShown());
    EXPECT_EQ (sheet.getViewport().getScrollBarThickness(), 8);
}

TEST (ShortcutSheet, AccessibleTextsAndTooltip)
{
    ShortcutSheet sheet;
    EXPECT_EQ (sheet.getTitle(), "Keyboard shortcuts");
    EXPECT_EQ (sheet.getDescription(), "The plugin's shortcut and gesture guide");
    EXPECT_TRUE (sheet.getWantsKeyboardFocus());
    EXPECT_EQ (sheet.getTooltip(),
               juce::String (juce::CharPointer_UTF8 ("KEYBOARD SHORTCUTS \xe2\x80\x94 gesture and key guide; Esc or click outside closes")));
}

TEST (ShortcutSheet, EscapeClosesAndOtherKeysAreLeft)
{
    ShortcutSheet sheet;
    // A JUCE component starts hidden, so it must be shown first for the hiding to be observable.
    sheet.setVisible (true);
    auto closes = 0;
    sheet.onClose = [&] { ++closes; };

    // Returning false tells JUCE the key was not used, so it can go on to other handlers.
    EXPECT_FALSE (sheet.keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (sheet.isVisible());
    EXPECT_TRUE (sheet.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (sheet.isVisible());
    EXPECT_EQ (closes, 1);
}

TEST (ShortcutList, RowsTakeTheCurrentSectionAndKeyRowsNameTheirKeys)
{
    ShortcutList list;
    // Added before any section is set, so its section stays empty; the later setSection doesn't
    // reach back to it.
    list.addTextRow ("Drag", "Adjust");
    list.setSection ("SAREX EQ");
    auto runs = 0;
    list.addKeyRow (juce::KeyPress ('a'), "Toggle A/B", [&] { ++runs; });
    list.addRow ({ juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0) }, "CTRL Z", "Undo", {});

    ASSERT_EQ (list.rows.size(), 3u);
    EXPECT_EQ (list.rows[0].section, juce::String());
    EXPECT_TRUE (list.rows[0].keyPresses.isEmpty());
    EXPECT_EQ (list.rows[1].section, "SAREX EQ");
    EXPECT_EQ (list.rows[1].keys, "A");
    EXPECT_EQ (list.rows[1].action, "Toggle A/B");
    ASSERT_EQ (list.rows[1].keyPresses.size(), 1);
    // Called by hand: a count of 1 afterwards also shows that adding the row didn't run the
    // action.
    list.rows[1].callback();
    EXPECT_EQ (runs, 1);
    EXPECT_EQ (list.rows[2].keys, "CTRL Z");
}

TEST (ShortcutList, KeysTextFromKeyPresses)
{
    using juce::KeyPress;
    using juce::ModifierKeys;
    struct Case { KeyPress key; juce::String text; };
    // Modifiers come out as CTRL, ALT, SHIFT however the flags were combined. A text character,
    // where present, wins over the key code, as the last case shows with 'q'.
    const Case cases[] = {
        { KeyPress ('a'), "A" },
        { KeyPress ('b', ModifierKeys(), 0), "B" },
        { KeyPress ('?', ModifierKeys(), '?'), "?" },
        { KeyPress ('z', ModifierKeys::ctrlModifier | ModifierKeys::shiftModifier, 0), "CTRL SHIFT Z" },
        { KeyPress ('x', ModifierKeys::altModifier | ModifierKeys::shiftModifier | ModifierKeys::ctrlModifier, 0), "CTRL ALT SHIFT X" },
        { KeyPress (KeyPress::deleteKey), "DELETE" },
        { KeyPress (KeyPress::backspaceKey), "DELETE" },
        { KeyPress (KeyPress::tabKey, ModifierKeys::shiftModifier, 0), "SHIFT TAB" },
        { KeyPress (KeyPress::returnKey), "ENTER" },
        { KeyPress (KeyPress::escapeKey), "ESC" },
        { KeyPress (KeyPress::spaceKey), "SPACE" },
        { KeyPress (KeyPress::leftKey), "LEFT" },
        { KeyPress (KeyPress::upKey), "UP" },
        { KeyPress (KeyPress::rightKey), "RIGHT" },
        { KeyPress (KeyPress::downKey), "DOWN" },
        { KeyPress (KeyPress::F1Key), "F1" },
        { KeyPress ('q', ModifierKeys(), 0x00e9), juce::String::charToString (0x00e9).toUpperCase() }, // its character
    };

    for (const auto& c : cases)
        EXPECT_EQ (ShortcutList::keysTextFor (c.key), c.text) << c.text;
}
