// The kit's text layer: letters the typeface lacks come from a system face that has them, at the
// typeface's em size and baseline; text the typeface has draws exactly as the typeface alone draws it.
#include "family/ArtStore.h"
#include "family/EmbeddedArt.h"
#include "family/TextDrawing.h"
#include "kit/FallbackTypeface.h"
#include "kit/GlassFonts.h"
#include "support/ArtTestSupport.h"

#include <gtest/gtest.h>

using sarex::test::samePixels;

namespace
{
// There are two letters from each script, so a test can compare one with the other: two
// missing-glyph boxes would look alike, two real letters do not.
const auto nihon = juce::String::fromUTF8 ("\xe6\x97\xa5"); // 日
const auto hon = juce::String::fromUTF8 ("\xe6\x9c\xac");   // 本
const auto yo = juce::String::fromUTF8 ("\xd0\x81");        // Ё
const auto zhe = juce::String::fromUTF8 ("\xd0\xb6");       // ж
// No font maps a noncharacter: every typeface draws it as its missing-glyph box.
const auto missing = juce::String::charToString ((juce::juce_wchar) 0xffff);

// Draws white on a cleared transparent image, so a pixel's alpha is its ink. The baseline is at
// height * 2 / 3, row 26 for the default 40, and is the same for every font, which makes the
// bottoms of two pictures comparable.
juce::Image render (const juce::Font& font, const juce::String& text, int width = 160, int height = 40)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawSingleLineText (text, 4, height * 2 / 3);
    return image;
}

// Alpha of 60 or less is taken as a faint edge and left out. Ink at (4, 10) and (9, 26) gives a
// box 6 wide and 17 high whose getBottom() is 27, one past the last inked row. No ink gives an
// empty box.
juce::Rectangle<int> inkBounds (const juce::Image& image)
{
    juce::Rectangle<int> box;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 60)
                box = box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });
    return box;
}

/** The family's Archivo face straight from its bytes, without the fallback. */
juce::Typeface::Ptr bareArchivo (bool semiBold)
{
    kestrin::family::art::ArtSet set;
    set.table = kestrin::family::art::familyArtTable();
    int size = 0;
    const auto* data = kestrin::family::art::Store::findResource (set, semiBold ? "Archivo-600.ttf" : "Archivo-400.ttf", size);
    // A resource that is not found becomes a null typeface, which the caller has to check before
    // making a font of it.
    return data != nullptr ? juce::Typeface::createSystemTypefaceFor (data, (size_t) size) : juce::Typeface::Ptr();
}

struct FontCase
{
    const char* name;
    juce::Font font;
};

// Covers both font makers, each in a regular and a bold weight; the names serve only to tell the
// cases apart in a failure message.
std::vector<FontCase> productFonts()
{
    return { { "kit 13", varlo4::glass::makeFont (13.0f, false) },
             { "kit bold 12", varlo4::glass::makeFont (12.0f, true) },
             { "family 400 13", kestrin::family::familyFont (13.0f, false) },
             { "family 600 15", kestrin::family::familyFont (15.0f, true) } };
}
} // namespace

TEST (FallbackTypeface, LettersTheTypefaceLacksAreDrawnNotBoxed)
{
    for (const auto& c : productFonts())
    {
        SCOPED_TRACE (c.name);
        // The box is drawn anew for each font because its shape and size depend on the typeface.
        // It must have ink, or differing from it would prove little.
        const auto box = render (c.font, missing);
        ASSERT_FALSE (inkBounds (box).isEmpty()) << "the typeface's missing glyph has ink";

        // Differing from the box is not enough, as both letters could come out as some other
        // placeholder; they must differ from each other too.
        for (const auto& pair : { std::make_pair (nihon, hon), std::make_pair (yo, zhe) })
        {
            const auto first = render (c.font, pair.first), second = render (c.font, pair.second);
            EXPECT_FALSE (samePixels (first, box)) << pair.first;
            EXPECT_FALSE (samePixels (second, box)) << pair.second;
            EXPECT_FALSE (samePixels (first, second)) << "two letters, two shapes";
        }
    }
}

TEST (FallbackTypeface, ALetterFromTheFallbackSitsOnTheBaselineAtTheTypefacesSize)
{
    for (const auto& c : productFonts())
    {
        SCOPED_TRACE (c.name);
        // An H stands flat on the baseline, so the bottom of its ink marks where the baseline is.
        const auto capital = inkBounds (render (c.font, "H"));
        const auto cjk = inkBounds (render (c.font, nihon));
        ASSERT_FALSE (cjk.isEmpty());
        // A CJK ideograph fills most of the em: taller than a capital, and from about the baseline.
        EXPECT_GE (cjk.getHeight(), capital.getHeight());
        EXPECT_LE (cjk.getHeight(), juce::roundToInt (c.font.getHeight()));
        // The ideograph may sit off the baseline by a fifth of the font height, 2.6 pixels at 13,
        // and the floor of 2 pixels takes over only for fonts under 10.
        EXPECT_NEAR (cjk.getBottom(), capital.getBottom(), juce::jmax (2.0f, c.font.getHeight() * 0.2f));
        // Its advance is about one em, and the measured width matches the laid-out one.
        const auto width = c.font.getStringWidthFloat (nihon);
        EXPECT_GT (width, (float) cjk.getWidth());
        juce::GlyphArrangement glyphs;
        // The line starts at 0, so the left edge of the H is exactly where the ideograph's advance
        // ends and can be compared with the measured width.
        glyphs.addLineOfText (c.font, nihon + "H", 0.0f, 0.0f);
        ASSERT_EQ (glyphs.getNumGlyphs(), 2);
        EXPECT_NEAR (glyphs.getGlyph (1).getLeft(), width, 0.01f);
    }
}

TEST (FallbackTypeface, TextTheTypefaceHasDrawsAsTheTypefaceAloneDrawsIt)
{
    // Pairs such as AV and Wa bring in kerning, and the letters beyond ASCII must still come from
    // the typeface itself when it has them.
    const auto latin = juce::String::fromUTF8 ("Mein Klang \xce\xa9mega \xc3\xbcnd -4.0 dB Fj AV Wa");

    struct Case
    {
        const char* name;
        juce::Font bare, withFallback;
    };
    std::vector<Case> cases;
    // Four heights with three kit fonts and two Archivo weights make 20 pairs, each a bare font
    // beside its counterpart with the fallback.
    for (float height : { 10.5f, 13.0f, 15.0f, 21.0f })
    {
        cases.push_back ({ "kit", juce::Font (height, juce::Font::plain), varlo4::glass::makeFont (height, false) });
        cases.push_back ({ "kit bold", juce::Font (height, juce::Font::bold), varlo4::glass::makeFont (height, true) });
        cases.push_back ({ "kit kerned", juce::Font (height, juce::Font::bold).withExtraKerningFactor (0.08f),
                           varlo4::glass::makeFontWithKerning (height, 0.08f, true) });
        for (bool semiBold : { false, true })
        {
            const auto face = bareArchivo (semiBold);
            ASSERT_NE (face, nullptr);
            cases.push_back ({ semiBold ? "Archivo 600" : "Archivo 400", juce::Font (face).withHeight (height),
                               kestrin::family::familyFont (height, semiBold) });
        }
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " " + juce::String (c.bare.getHeight()));
        EXPECT_TRUE (samePixels (render (c.bare, latin, 400), render (c.withFallback, latin, 400)));
        // Widths and metrics are compared without tolerance: the typeface's own figures must come
        // through unchanged, since any rounding on the way would shift existing layouts.
        EXPECT_EQ (c.bare.getStringWidthFloat (latin), c.withFallback.getStringWidthFloat (latin));
        EXPECT_EQ (c.bare.getAscent(), c.withFallback.getAscent());
        EXPECT_EQ (c.bare.getDescent(), c.withFallback.getDescent());
    }
}

TEST (FallbackTypeface, AFontKeepsItsSizeScaleKerningAndUnderline)
{
    auto plain = juce::Font (17.0f, juce::Font::bold).withHorizontalScale (0.9f).withExtraKerningFactor (0.1f);
    plain.setUnderline (true);
    // The typeface is replaced while the rest of the font must carry over, so each property is set
    // to something other than its default.
    const auto font = varlo4::glass::withFallback (plain);
    EXPECT_EQ (font.getHeight(), 17.0f);
    EXPECT_EQ (font.getHorizontalScale(), 0.9f);
    EXPECT_EQ (font.getExtraKerningFactor(), 0.1f);
    EXPECT_TRUE (font.isUnderlined());
    // Wrapping a wrapped font must return the same typeface object; otherwise layers would pile up
    // with every call.
    EXPECT_EQ (font.getTypefacePtr(), varlo4::glass::withFallback (font).getTypefacePtr()) << "wrapped once";
    // Heights 17 and 12 share one object, so the layer belongs to the bold typeface and not to a
    // font size.
    EXPECT_EQ (font.getTypefacePtr(), varlo4::glass::withFallback (juce::Font (12.0f, juce::Font::bold)).getTypefacePtr())
        << "one text layer per system typeface";
}
