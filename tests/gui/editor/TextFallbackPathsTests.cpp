// Every path that draws a user's text draws the letters the product fonts lack with a system face that
// has them, not as the fonts' missing-glyph box: header, popup menu item, label, the name dialog's field,
// tooltip card and the controller sheet, each rendered offscreen as the window draws it.
#include "controls/TextEntryDialog.h"
#include "editor/RavekAudioProcessorEditor.h"
#include "editor/RavekLookAndFeel.h"
#include "family/Header.h"
#include "kit/TooltipCardLookAndFeel.h"
#include "midi/ControllerTheme.h"
#include "support/HeaderFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Each sample is two letters long, as is missing + missing below, so two renders differ in the
// shapes of the letters and not in how many there are.
const auto cjk = juce::String::fromUTF8 ("\xe6\x97\xa5\xe6\x9c\xac");     // 日本
const auto cyrillic = juce::String::fromUTF8 ("\xd0\x81\xd0\xb6");        // Ёж
const auto missing = juce::String::charToString ((juce::juce_wchar) 0xffff); // no font has it: the box

using Draw = std::function<void (juce::Graphics&, const juce::String&)>;

// Every call gets a fresh image cleared to transparent. Two renders of one case therefore start
// from the same pixels, and a difference between them comes from the text alone.
juce::Image render (int width, int height, const Draw& draw, const juce::String& text)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    draw (g, text);
    return image;
}

// Counts pixels whose ARGB values are not exactly equal, so antialiased edges count too. It walks
// the size of a, which means both images must come from the same case.
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}

// Draws the component with its children straight into the image, so neither a window nor a message
// loop is needed.
void paintComponent (juce::Graphics& g, juce::Component& c) { c.paintEntireComponent (g, false); }

// One way a text reaches the screen. The draw function must build what it needs on each call,
// because it runs several times with different texts and nothing may carry over.
struct PathCase
{
    const char* name;
    int width, height;
    Draw draw;
};
} // namespace

TEST (TextFallbackPaths, UserTextDrawsLettersTheFontsLackInsteadOfBoxes)
{
    // Declared before the cases because the menu item and label functions hold it by reference and
    // run later, inside the loop.
    ravek::ui::RavekLookAndFeel lookAndFeel;

    const std::vector<PathCase> cases {
        { "header preset name", 1100, 48,
          [] (juce::Graphics& g, const juce::String& text)
          {
              kestrin::family::Header header (kestrin::family::Theme(), sarex::test::productHeaderConfig());
              header.setBounds (0, 0, 1100, 48);
              header.setScaleForWidth ({ 0, 0, 1100, 48 }, 1.0f);
              // The Latin prefix is the same in all renders of a case, so it adds nothing to a
              // difference. It also puts the sample in the middle of a line that mixes scripts, as
              // a user's name might.
              header.setPresetName ("Mein " + text);
              paintComponent (g, header);
          } },
        { "preset menu item", 300, 24,
          [&] (juce::Graphics& g, const juce::String& text)
          { lookAndFeel.drawPopupMenuItem (g, { 0, 0, 300, 24 }, false, true, false, false, false, "Mein " + text, {}, nullptr, nullptr); } },
        { "label", 300, 30,
          [&] (juce::Graphics& g, const juce::String& text)
          {
              juce::Label label;
              label.setLookAndFeel (&lookAndFeel);
              label.setBounds (0, 0, 300, 30);
              label.setText ("Mein " + text, juce::dontSendNotification);
              paintComponent (g, label);
              label.setLookAndFeel (nullptr);
          } },
        { "name dialog field", 360, 40,
          [] (juce::Graphics& g, const juce::String& text)
          {
              // Declared before the dialog so that it is destroyed after it.
              juce::Component associated;
              auto dialog = ravek::ui::makeTextEntryDialog (associated, { "Save preset", "Name this preset:", "name", "Mein " + text, "Save" });
              auto* editor = dialog->getTextEditor ("name");
              // A fatal assertion inside a lambda leaves only the lambda. The image then stays
              // blank for every text, and the check for more than 10 pixels in the loop stops the
              // test.
              ASSERT_NE (editor, nullptr);
              // The field is painted alone at the size of the image, so the dialog's own layout
              // has no part in the comparison.
              editor->setBounds (0, 0, 360, 40);
              paintComponent (g, *editor);
          } },
        { "tooltip card", 300, 60,
          [] (juce::Graphics& g, const juce::String& text)
          {
              varlo4::ui::TooltipCardLookAndFeel card;
              card.drawTooltip (g, "Mein " + text, 300, 60);
          } },
        { "controller sheet", 300, 30,
          [] (juce::Graphics& g, const juce::String& text)
          {
              auto theme = RavekAudioProcessorEditor::makeControllerSheetTheme();
              theme.drawText (g, "Mein " + text, { 0, 0, 300, 30 }, kestrin::midi::Role::body, juce::Colours::white,
                              juce::Justification::centredLeft);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The reference picture: what this path shows when no font has either letter.
        const auto boxes = render (c.width, c.height, c.draw, missing + missing);
        // Two boxes differ from no text: the comparison sees the text.
        ASSERT_GT (differingPixels (boxes, render (c.width, c.height, c.draw, {})), 10);

        // A path without a fallback face would draw both letters as the boxes of the reference, a
        // difference of 0 pixels.
        for (const auto& text : { cjk, cyrillic })
            EXPECT_GT (differingPixels (render (c.width, c.height, c.draw, text), boxes), 20) << text << " drawn as boxes";
        // Swapping the two letters must change the picture. If both were drawn as one and the same
        // placeholder shape, one that happens to differ from the box, the check above would pass
        // but this one would find 0 pixels.
        EXPECT_GT (differingPixels (render (c.width, c.height, c.draw, cjk), render (c.width, c.height, c.draw, cjk.substring (1) + cjk.substring (0, 1))), 20)
            << "each letter has its own shape";
    }
}
