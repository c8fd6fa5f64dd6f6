// The controller sheet's theme and its words, drawn into images.
#include "midi/ControllerWord.h"

#include "editor/RavekAudioProcessorEditor.h"

#include <gtest/gtest.h>

using namespace kestrin::midi;

namespace
{
/** The most opaque pixel in a band of rows: where the text or the underline is solid. */
juce::Colour strongestPixel (const juce::Image& image, int fromY, int toY)
{
    // Transparent black as the start means that a blank band comes back with alpha 0. Only a
    // strictly more opaque pixel replaces the best so far, so among equally solid ones the topmost
    // row wins.
    juce::Colour best = juce::Colours::transparentBlack;
    for (int y = fromY; y < toY; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getAlpha() > best.getAlpha())
                best = c;
    return best;
}

/** The rows and columns where the underline colour covers the whole pixel. */
juce::Rectangle<int> solidArea (const juce::Image& image, juce::Colour colour, int fromY)
{
    // Grows a bounding box around the pixels that match exactly; anti-aliased edges do not match.
    // With no match it stays empty, which the tests read as no underline.
    juce::Rectangle<int> area;
    for (int y = fromY; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) == colour)
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
    return area;
}

// Keeps a word, its theme and its image together, so that a test can change the word or the theme
// and paint again. The word holds a pointer to the theme, so theme is declared first and destroyed
// last.
struct WordImage
{
    WordImage (int width, int height, float scale) : image (juce::Image::ARGB, width, height, true)
    {
        theme.scale = scale;
        // One full block: the text has solid pixels in its colour, whatever the anti-aliasing.
        word.setButtonText (juce::CharPointer_UTF8 ("\xe2\x96\x88"));
        theme.underline = juce::Colour (0xffff4a2b); // unlike any text colour
        word.theme = &theme;
        word.setSize (width, height);
    }

    // Calls paintButton directly, so hovering is a plain argument and no window or mouse is
    // needed. The returned reference is to the one shared image, which the next paint overwrites.
    const juce::Image& paint (bool highlighted = false)
    {
        // Without the clear, an underline from an earlier state would stay in the image and fail
        // the checks that expect none.
        image.clear (image.getBounds());
        juce::Graphics g (image);
        word.paintButton (g, highlighted, false);
        return image;
    }

    Theme theme;
    ControllerWord word { "Word", juce::String::fromUTF8 ("WORD \xe2\x80\x94 help") };
    juce::Image image;
};
} // namespace

TEST (ControllerTheme, TheTitleIsDrawnAndMeasuredInUpperCase)
{
    Theme theme;
    EXPECT_EQ (theme.textFor (Role::title, "Controller"), "CONTROLLER");
    EXPECT_EQ (theme.textFor (Role::caption, "Input"), "INPUT");
    EXPECT_EQ (theme.textFor (Role::body, "Input"), "Input");
    const float upper = theme.textWidth (Role::title, "Controller");

    // textWidth has to measure the text as it is drawn: the same words get narrower with upper
    // case off, and a string that is already upper case measures the same as the mixed one did.
    theme.upperCaseTitle = false;
    EXPECT_EQ (theme.textFor (Role::title, "Controller"), "Controller");
    EXPECT_LT (theme.textWidth (Role::title, "Controller"), upper);
    theme.upperCaseTitle = true;
    EXPECT_FLOAT_EQ (theme.textWidth (Role::title, "CONTROLLER"), upper);
}

TEST (ControllerTheme, FontsFollowTheScaleAndTheHook)
{
    Theme theme;
    theme.scale = 1.5f;
    // The heights are the sizes at scale 1 times 1.5: title 12 gives 18, word, body and strong 13
    // give 19.5, caption 10 gives 15 and note 11 gives 16.5.
    struct Case { Role role; float height; };
    for (const auto& c : { Case { Role::title, 18.0f }, Case { Role::word, 19.5f }, Case { Role::body, 19.5f },
                           Case { Role::strong, 19.5f }, Case { Role::caption, 15.0f }, Case { Role::note, 16.5f } })
        EXPECT_FLOAT_EQ (theme.fontFor (c.role).getHeight(), c.height) << (int) c.role;
    // Kerning is a proportion of the font height, so the factor itself does not grow with the
    // scale.
    EXPECT_NEAR (theme.fontFor (Role::title).getExtraKerningFactor(), 0.2f, 1.0e-6f);

    // The editor's fonts: title 11 s with kerning 0.22, strong bold 13 s.
    auto product = RavekAudioProcessorEditor::makeControllerSheetTheme();
    // Moving a theme puts its scale back to 1, so the scale is set on the moved one afterwards. At
    // scale 2 the title's 11 becomes 22, and the caption's 19 is 9.5 doubled.
    Theme moved (std::move (product));
    moved.scale = 2.0f;
    EXPECT_FLOAT_EQ (moved.fontFor (Role::title).getHeight(), 22.0f);
    EXPECT_NEAR (moved.fontFor (Role::title).getExtraKerningFactor(), 0.22f, 1.0e-6f);
    EXPECT_TRUE (moved.fontFor (Role::strong).isBold());
    EXPECT_FLOAT_EQ (moved.fontFor (Role::caption).getHeight(), 19.0f);
}

TEST (ControllerTheme, AMovedThemeKeepsItsFieldsButStartsAtScaleOne)
{
    Theme source;
    source.fontHook = [] (Role, float s) { return juce::Font (7.0f * s); };
    source.accent = juce::Colours::red;
    source.cornerRadius = 10.0f;
    source.scale = 1.6f;

    Theme moved (std::move (source));
    EXPECT_FLOAT_EQ (moved.scale, 1.0f);
    EXPECT_EQ (moved.accent, juce::Colours::red);
    EXPECT_FLOAT_EQ (moved.cornerRadius, 10.0f);
    ASSERT_NE (moved.fontHook, nullptr);
    // The hook multiplies by the scale it is handed: 7 and not 11.2 (7 times 1.6) shows that the
    // reset scale reaches the hook as well.
    EXPECT_FLOAT_EQ (moved.fontFor (Role::body).getHeight(), 7.0f);
    EXPECT_FLOAT_EQ (Theme::getDefault().scale, 1.0f);
}

TEST (ControllerWordPainting, ColourFollowsTheWordsState)
{
    WordImage w (200, 40, 1.0f);
    const auto& t = w.theme;
    // Stops 8 rows below the middle, so rows 0 to 27 of 40 are searched and the underline further
    // down cannot be taken for the text. It reads the image as last painted, so a paint has to
    // come first.
    const auto textRows = [&w] { return strongestPixel (w.image, 0, w.image.getHeight() / 2 + 8); };

    w.paint();
    EXPECT_EQ (textRows(), t.wordText) << "idle";
    EXPECT_TRUE (solidArea (w.image, t.underline, 0).isEmpty());

    w.word.muted = true;
    w.paint();
    EXPECT_EQ (textRows(), t.mutedText) << "idle and muted";

    // The word is still muted here, so the full text colour shows that hovering wins over muted.
    w.paint (true);
    EXPECT_EQ (textRows(), t.text) << "hovered";
    EXPECT_TRUE (solidArea (w.image, t.underline, 0).isEmpty()) << "no underline when only hovered";

    // Still muted and no longer hovered: being on is enough for the full text colour.
    w.word.setToggleState (true, juce::dontSendNotification);
    w.paint();
    EXPECT_EQ (textRows(), t.text) << "on";
    EXPECT_FALSE (solidArea (w.image, t.underline, w.image.getHeight() / 2).isEmpty());

    // Disabled, itself or through a parent: 35 % alpha and no underline even when on.
    juce::Component parent;
    parent.addAndMakeVisible (w.word);
    parent.setEnabled (false);
    w.paint();
    const auto faded = textRows();
    // 255 times 0.35 is 89.25, which rounds to 89.
    EXPECT_EQ (faded.getAlpha(), juce::roundToInt (255 * 0.35f));
    // The image stores premultiplied colour, so the channels of a faint pixel come back a little off.
    EXPECT_NEAR (faded.getRed(), t.text.getRed(), 3);
    EXPECT_NEAR (faded.getBlue(), t.text.getBlue(), 3);
    EXPECT_EQ (strongestPixel (w.image, w.image.getHeight() / 2 + 8, w.image.getHeight()).getAlpha(), 0);
    parent.removeChildComponent (&w.word);
}

TEST (ControllerWordPainting, UnderlineThicknessAndPlaceAtScaleTwo)
{
    struct Case { int height; int top; };
    // 2 pixels thick, 22 below the middle, or on the bottom edge of a low word.
    const Case cases[] = { { 60, 30 + 22 }, { 40, 38 }, { 50, 47 + 1 } };

    for (const auto& c : cases)
    {
        WordImage w (300, c.height, 2.0f);
        w.word.setToggleState (true, juce::dontSendNotification);
        const auto area = solidArea (w.paint(), w.theme.underline, 0);
        // At height 60 there is room, min (52, 58) gives 52; at height 40 the line would start at
        // 42, outside the word, so it moves up to 38 and its two rows end on the bottom edge.
        EXPECT_EQ (area.getY(), std::min (c.height / 2 + 22, c.height - 2)) << c.height;
        EXPECT_EQ (area.getHeight(), 2) << c.height;
        EXPECT_EQ (area.getX(), 0) << "left-justified";
    }
}

TEST (ControllerWordPainting, UnderlinePlacementFollowsTheJustification)
{
    WordImage w (201, 40, 1.0f);
    w.word.setToggleState (true, juce::dontSendNotification);
    // The underline is as long as the measured text rounded up to whole pixels; roundToInt only
    // turns that whole float into an int.
    const int length = juce::roundToInt (std::ceil (w.theme.textWidth (Role::word, w.word.getButtonText())));

    w.word.justification = juce::Justification::centredRight;
    auto area = solidArea (w.paint(), w.theme.underline, 0);
    EXPECT_EQ (area.getRight(), 201);
    EXPECT_EQ (area.getWidth(), length);

    w.word.justification = juce::Justification::centred;
    area = solidArea (w.paint(), w.theme.underline, 0);
    // Both halves are integer divisions: the middle of 201 is column 100, and an odd length drops
    // its half pixel too.
    EXPECT_EQ (area.getX(), 201 / 2 - length / 2);

    // A caption wider than the word: the underline spans the word.
    w.word.justification = juce::Justification::centredLeft;
    w.word.caption = "A caption far wider than the word can show";
    area = solidArea (w.paint(), w.theme.underline, 0);
    EXPECT_EQ (area.getWidth(), 201);
}

TEST (ControllerWordPainting, PreferredWidthFitsTheDrawnText)
{
    Theme theme;
    theme.scale = 1.5f;
    ControllerWord word ("125%", "help");
    word.theme = &theme;
    word.caption = "125";
    // The caption is measured in place of the button text, "125" and not "125%", rounded up, with
    // 3 pixels to spare at this scale.
    EXPECT_EQ (word.getPreferredWidth(), juce::roundToInt (std::ceil (theme.textWidth (Role::word, "125"))) + 3);
}

TEST (ControllerWordPainting, AWordCarriesItsTextsForToolsAndReaders)
{
    // The first argument becomes both the name and the accessible title, the second both the
    // tooltip and the accessible description.
    ControllerWord word ("Close", juce::CharPointer_UTF8 ("CLOSE \xe2\x80\x94 return"));
    EXPECT_EQ (word.getName(), "Close");
    EXPECT_EQ (word.getTitle(), "Close");
    EXPECT_EQ (word.getTooltip(), juce::String (juce::CharPointer_UTF8 ("CLOSE \xe2\x80\x94 return")));
    EXPECT_EQ (word.getDescription(), word.getTooltip());
    EXPECT_TRUE (word.getWantsKeyboardFocus());

    setAccessibleText (word, "Shut", "");
    EXPECT_EQ (word.getTitle(), "Shut");
    EXPECT_EQ (word.getDescription(), word.getTooltip()) << "an empty description leaves the old one";
}
