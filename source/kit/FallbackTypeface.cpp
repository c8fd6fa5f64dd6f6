#include "kit/FallbackTypeface.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <bitset>
#include <map>
#include <vector>

namespace varlo4::glass
{
namespace
{
// A fallback glyph number carries its face's slot above the character: JUCE's FreeType typefaces number
// their glyphs by character, and characters stay below 2^21.
constexpr int slotShift = 21;
constexpr int characterMask = (1 << slotShift) - 1;
constexpr int maxSlots = 1000; // (maxSlots + 1) << slotShift stays a positive int

/** The characters a face maps to a glyph of its own (FreeType's glyph index not 0), as JUCE reads it. */
struct Coverage
{
    bool known = false;          ///< false: nothing is known, so everything counts as covered
    std::bitset<256> low;        ///< characters below 256
    std::vector<juce::juce_wchar> high; ///< characters from 256 on, sorted
    float emPerHeight = 1.0f;    ///< the em in units of JUCE's normalised height (ascender - descender)

    bool has (juce::juce_wchar c) const
    {
        if (! known)
            return true;
        if (c >= 0 && c < 256)
            return low[(size_t) c];
        return std::binary_search (high.begin(), high.end(), c);
    }
};

struct FaceFacts
{
    Coverage coverage;
    juce::String family, style;
};

/** Reads a face's character map and metrics the way JUCE's FreeType typefaces do (Unicode map when
    present, height normalised by ascender - descender). */
FaceFacts readFace (FT_Face face)
{
    FaceFacts facts;
    if (FT_Select_Charmap (face, FT_ENCODING_UNICODE) != 0 && face->num_charmaps > 0)
        FT_Set_Charmap (face, face->charmaps[0]);

    FT_UInt index = 0;
    for (auto c = FT_Get_First_Char (face, &index); index != 0; c = FT_Get_Next_Char (face, c, &index))
    {
        if (c < 256)
            facts.coverage.low.set ((size_t) c);
        else if (c <= (FT_ULong) characterMask)
            facts.coverage.high.push_back ((juce::juce_wchar) c);
    }
    std::sort (facts.coverage.high.begin(), facts.coverage.high.end());

    const auto span = (float) (face->ascender - face->descender);
    if (span > 0.0f && face->units_per_EM > 0)
        facts.coverage.emPerHeight = (float) face->units_per_EM / span;
    facts.coverage.known = true;
    facts.family = juce::String::fromUTF8 (face->family_name != nullptr ? face->family_name : "");
    facts.style = juce::String::fromUTF8 (face->style_name != nullptr ? face->style_name : "");
    return facts;
}

/** Opens a face for reading its facts, and closes it (and its library) again. */
template <typename Open>
bool readFaceWith (Open&& open, FaceFacts& facts)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType (&library) != 0)
        return false;

    FT_Face face = nullptr;
    const auto opened = open (library, face) == 0;
    if (opened)
    {
        facts = readFace (face);
        FT_Done_Face (face);
    }
    FT_Done_FreeType (library);
    return opened;
}

bool readFileFace (const char* file, int index, FaceFacts& facts)
{
    return readFaceWith ([&] (FT_Library library, FT_Face& face) { return FT_New_Face (library, file, index, &face); }, facts);
}

int fontconfigWeight (const juce::String& style)
{
    if (style.containsIgnoreCase ("semibold") || style.containsIgnoreCase ("demibold"))
        return FC_WEIGHT_DEMIBOLD;
    if (style.containsIgnoreCase ("bold") || style.containsIgnoreCase ("black") || style.containsIgnoreCase ("heavy"))
        return FC_WEIGHT_BOLD;
    if (style.containsIgnoreCase ("medium"))
        return FC_WEIGHT_MEDIUM;
    return FC_WEIGHT_REGULAR;
}

/** Whitespace and control characters stay with the primary typeface: JUCE lays them out and skips them. */
bool mayFallBack (juce::juce_wchar c)
{
    return c >= 0x20 && c != 0x7f && ! juce::CharacterFunctions::isWhitespace (c) && c <= characterMask;
}

/** A glyph in em units: y down from the baseline, as JUCE's paths are. */
struct EmGlyph
{
    juce::Path path;
    float advance = 0.0f;
};

/** FreeType's outline of a glyph as a path, scaled from font units. */
juce::Path outlinePath (FT_Outline& outline, float scale)
{
    struct Sink
    {
        juce::Path path;
        float scale;
        bool open = false;

        float x (const FT_Vector* v) const { return (float) v->x * scale; }
        float y (const FT_Vector* v) const { return (float) -v->y * scale; }
    } sink { {}, scale };

    FT_Outline_Funcs funcs {};
    funcs.move_to = [] (const FT_Vector* to, void* user)
    {
        auto& s = *static_cast<Sink*> (user);
        if (s.open)
            s.path.closeSubPath();
        s.path.startNewSubPath (s.x (to), s.y (to));
        s.open = true;
        return 0;
    };
    funcs.line_to = [] (const FT_Vector* to, void* user)
    {
        auto& s = *static_cast<Sink*> (user);
        s.path.lineTo (s.x (to), s.y (to));
        return 0;
    };
    funcs.conic_to = [] (const FT_Vector* control, const FT_Vector* to, void* user)
    {
        auto& s = *static_cast<Sink*> (user);
        s.path.quadraticTo (s.x (control), s.y (control), s.x (to), s.y (to));
        return 0;
    };
    funcs.cubic_to = [] (const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
    {
        auto& s = *static_cast<Sink*> (user);
        s.path.cubicTo (s.x (c1), s.y (c1), s.x (c2), s.y (c2), s.x (to), s.y (to));
        return 0;
    };

    if (FT_Outline_Decompose (&outline, &funcs, &sink) != 0)
        return {};
    if (sink.open)
        sink.path.closeSubPath();
    return sink.path;
}

/** The system faces that draw what the primary typefaces lack, which one draws each character, their
    glyphs, and the text layer of each system typeface. Faces are read with FreeType from the files
    fontconfig names (JUCE 7.0.5's own font list skips font collections, where most CJK faces live).
    Filled on first need, kept until JUCE shuts down. */
class Fallbacks : private juce::DeletedAtShutdown
{
public:
    // A configuration of its own, released with the rest: fontconfig's process-wide one lives until an
    // FcFini that only the process's owner of fontconfig may call.
    Fallbacks() : config (FcInitLoadConfigAndFonts())
    {
        if (FT_Init_FreeType (&library) != 0)
            library = nullptr;
    }

    ~Fallbacks() override
    {
        wrappers.clear();
        for (auto& face : faces)
            FT_Done_Face (face.face);
        if (library != nullptr)
            FT_Done_FreeType (library);
        if (config != nullptr)
            FcConfigDestroy (config);
        clearSingletonInstance();
    }

    JUCE_DECLARE_SINGLETON (Fallbacks, false)

    /** The text layer made for a system typeface's family and style, or null before one is kept. */
    juce::Typeface::Ptr findWrapper (const juce::String& key)
    {
        const juce::ScopedLock sl (lock);
        const auto found = wrappers.find (key);
        return found != wrappers.end() ? found->second : juce::Typeface::Ptr();
    }

    /** Keeps a text layer for a key; the one kept first wins. */
    juce::Typeface::Ptr keepWrapper (const juce::String& key, juce::Typeface::Ptr wrapper)
    {
        const juce::ScopedLock sl (lock);
        return wrappers.emplace (key, std::move (wrapper)).first->second;
    }

    /** The slot of the face that draws the character at a weight, or -1 when no installed face has it. */
    int slotFor (juce::juce_wchar c, int weight)
    {
        const juce::ScopedLock sl (lock);
        const auto key = std::make_pair (c, weight);
        if (auto found = chosen.find (key); found != chosen.end())
            return found->second;
        const auto slot = findSlot (c, weight);
        chosen.emplace (key, slot);
        return slot;
    }

    /** The character's glyph in a slot's face, in em units; false when it has none. */
    bool glyph (int slot, juce::juce_wchar c, EmGlyph& result)
    {
        const juce::ScopedLock sl (lock);
        if (! juce::isPositiveAndBelow (slot, (int) faces.size()))
            return false;

        auto& face = faces[(size_t) slot];
        auto found = face.glyphs.find (c);
        if (found == face.glyphs.end())
            found = face.glyphs.emplace (c, load (face.face, c)).first;
        result = found->second;
        return true;
    }

    /** What a system typeface of this family and style covers, from the file fontconfig lists for it. */
    Coverage systemCoverage (const juce::String& family, const juce::String& style)
    {
        const juce::ScopedLock sl (lock);
        Coverage coverage;
        if (config == nullptr)
            return coverage;
        auto* pattern = FcPatternCreate();
        FcPatternAddString (pattern, FC_FAMILY, (const FcChar8*) family.toRawUTF8());
        FcPatternAddString (pattern, FC_STYLE, (const FcChar8*) style.toRawUTF8());
        auto* objects = FcObjectSetBuild (FC_FILE, FC_INDEX, nullptr);

        if (auto* list = FcFontList (config, pattern, objects))
        {
            for (int i = 0; i < list->nfont && ! coverage.known; ++i)
            {
                FcChar8* file = nullptr;
                int index = 0;
                FaceFacts facts;
                if (FcPatternGetString (list->fonts[i], FC_FILE, 0, &file) == FcResultMatch
                    && FcPatternGetInteger (list->fonts[i], FC_INDEX, 0, &index) == FcResultMatch
                    && readFileFace ((const char*) file, index, facts) && facts.family == family && facts.style == style)
                    coverage = std::move (facts.coverage);
            }
            FcFontSetDestroy (list);
        }
        FcObjectSetDestroy (objects);
        FcPatternDestroy (pattern);
        return coverage;
    }

private:
    struct Face
    {
        FT_Face face = nullptr;
        std::map<juce::juce_wchar, EmGlyph> glyphs;
    };

    juce::CriticalSection lock;
    FcConfig* config = nullptr;
    FT_Library library = nullptr;
    std::vector<Face> faces;
    std::map<std::pair<juce::juce_wchar, int>, int> chosen;
    std::map<juce::String, int> slotsByFile;
    std::map<juce::String, juce::Typeface::Ptr> wrappers;

    static EmGlyph load (FT_Face face, juce::juce_wchar c)
    {
        EmGlyph glyph;
        const auto index = FT_Get_Char_Index (face, (FT_ULong) c);
        if (index != 0 && face->units_per_EM > 0
            && FT_Load_Glyph (face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING) == 0
            && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
        {
            const auto scale = 1.0f / (float) face->units_per_EM;
            glyph.path = outlinePath (face->glyph->outline, scale);
            glyph.advance = (float) face->glyph->metrics.horiAdvance * scale;
        }
        return glyph;
    }

    int findSlot (juce::juce_wchar c, int weight)
    {
        if (config == nullptr)
            return -1;
        auto* pattern = FcPatternCreate();
        auto* characters = FcCharSetCreate();
        FcCharSetAddChar (characters, (FcChar32) c);
        FcPatternAddCharSet (pattern, FC_CHARSET, characters);
        FcPatternAddString (pattern, FC_FAMILY, (const FcChar8*) "sans-serif");
        FcPatternAddInteger (pattern, FC_WEIGHT, weight);
        FcPatternAddBool (pattern, FC_SCALABLE, FcTrue);
        FcConfigSubstitute (config, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);

        int slot = -1;
        FcResult result = FcResultNoMatch;
        if (auto* sorted = FcFontSort (config, pattern, FcTrue, nullptr, &result))
        {
            for (int i = 0; i < sorted->nfont && slot < 0; ++i)
            {
                auto* font = sorted->fonts[i];
                FcCharSet* has = nullptr;
                FcBool outline = FcFalse;
                FcChar8* file = nullptr;
                int index = 0;
                if (FcPatternGetCharSet (font, FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetHasChar (has, (FcChar32) c)
                    && FcPatternGetBool (font, FC_OUTLINE, 0, &outline) == FcResultMatch && outline
                    && FcPatternGetString (font, FC_FILE, 0, &file) == FcResultMatch
                    && FcPatternGetInteger (font, FC_INDEX, 0, &index) == FcResultMatch)
                    slot = slotOfFile ((const char*) file, index, c);
            }
            FcFontSetDestroy (sorted);
        }
        FcCharSetDestroy (characters);
        FcPatternDestroy (pattern);
        return slot;
    }

    int slotOfFile (const char* file, int index, juce::juce_wchar c)
    {
        const auto key = juce::String::fromUTF8 (file) + ":" + juce::String (index);
        auto found = slotsByFile.find (key);
        if (found == slotsByFile.end())
        {
            int slot = -1;
            FT_Face face = nullptr;
            if (library != nullptr && (int) faces.size() < maxSlots && FT_New_Face (library, file, index, &face) == 0)
            {
                if (FT_IS_SCALABLE (face) && FT_Select_Charmap (face, FT_ENCODING_UNICODE) == 0)
                {
                    faces.push_back ({ face, {} });
                    slot = (int) faces.size() - 1;
                }
                else
                {
                    FT_Done_Face (face);
                }
            }
            found = slotsByFile.emplace (key, slot).first;
        }

        const auto slot = found->second;
        return slot >= 0 && FT_Get_Char_Index (faces[(size_t) slot].face, (FT_ULong) c) != 0 ? slot : -1;
    }
};

class FallbackTypeface final : public juce::Typeface
{
public:
    /** A font of this typeface takes the name and style given. */
    FallbackTypeface (const juce::String& fontName, const juce::String& fontStyle, juce::Typeface::Ptr primaryFace,
                      Coverage primaryCoverage)
        : juce::Typeface (fontName, fontStyle),
          primary (std::move (primaryFace)),
          coverage (std::move (primaryCoverage)),
          weight (fontconfigWeight (primary->getStyle()))
    {
    }

    float getAscent() const override { return primary->getAscent(); }
    float getDescent() const override { return primary->getDescent(); }
    float getHeightToPointsFactor() const override { return primary->getHeightToPointsFactor(); }
    bool isHinted() const override { return primary->isHinted(); }
    bool isSuitableForFont (const juce::Font& font) const override { return primary->isSuitableForFont (font); }

    float getStringWidth (const juce::String& text) override
    {
        if (! needsFallback (text))
            return primary->getStringWidth (text);

        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        getGlyphPositions (text, glyphs, offsets);
        return offsets.getLast();
    }

    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override
    {
        if (! needsFallback (text))
        {
            primary->getGlyphPositions (text, glyphs, xOffsets);
            return;
        }

        // Runs the primary has go to it whole, so that its kerning inside them stays as it was.
        xOffsets.add (0.0f);
        float x = 0.0f;
        auto runStart = text.getCharPointer();

        const auto flushRun = [&] (juce::String::CharPointerType runEnd)
        {
            if (runStart == runEnd)
                return;
            juce::Array<int> runGlyphs;
            juce::Array<float> runOffsets;
            primary->getGlyphPositions (juce::String (runStart, runEnd), runGlyphs, runOffsets);
            for (int i = 0; i < runGlyphs.size(); ++i)
            {
                glyphs.add (runGlyphs.getUnchecked (i));
                xOffsets.add (x + runOffsets[i + 1]);
            }
            x += runOffsets.getLast();
        };

        for (auto t = text.getCharPointer(); ! t.isEmpty();)
        {
            const auto here = t;
            const auto c = t.getAndAdvance();
            const auto slot = fallbackSlot (c);
            if (slot < 0)
                continue;

            flushRun (here);
            runStart = t;
            x += fallbackWidth (slot, c);
            glyphs.add (((slot + 1) << slotShift) | (int) c);
            xOffsets.add (x);
        }
        flushRun (text.getCharPointer().findTerminatingNull());
    }

    bool getOutlineForGlyph (int glyph, juce::Path& path) override
    {
        if (glyph >= 0 && glyph <= characterMask)
            return primary->getOutlineForGlyph (glyph, path);

        EmGlyph em;
        if (! Fallbacks::getInstance()->glyph ((glyph >> slotShift) - 1, glyph & characterMask, em))
            return false;
        path = em.path;
        path.applyTransform (juce::AffineTransform::scale (coverage.emPerHeight));
        return true;
    }

    juce::EdgeTable* getEdgeTableForGlyph (int glyph, const juce::AffineTransform& transform, float fontHeight) override
    {
        if (glyph >= 0 && glyph <= characterMask)
            return primary->getEdgeTableForGlyph (glyph, transform, fontHeight);

        juce::Path path;
        if (! getOutlineForGlyph (glyph, path) || path.isEmpty())
            return nullptr;
        return new juce::EdgeTable (path.getBoundsTransformed (transform).getSmallestIntegerContainer().expanded (1, 0), path, transform);
    }

private:
    juce::Typeface::Ptr primary;
    const Coverage coverage;
    const int weight;

    /** The fallback slot for a character the primary lacks, -1 for one it draws itself. */
    int fallbackSlot (juce::juce_wchar c) const
    {
        if (coverage.has (c) || ! mayFallBack (c))
            return -1;
        return Fallbacks::getInstance()->slotFor (c, weight);
    }

    bool needsFallback (const juce::String& text) const
    {
        for (auto t = text.getCharPointer(); ! t.isEmpty();)
            if (fallbackSlot (t.getAndAdvance()) >= 0)
                return true;
        return false;
    }

    /** A fallback glyph's advance in this typeface's normalised units: both faces have one em size. */
    float fallbackWidth (int slot, juce::juce_wchar c) const
    {
        EmGlyph em;
        return Fallbacks::getInstance()->glyph (slot, c, em) ? em.advance * coverage.emPerHeight : 0.0f;
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FallbackTypeface)
};

/** One text layer per font name and style and the face JUCE chose for them. A font of it keeps the name
    and the style words (weight, slant) it was asked with ("<Sans-Serif>", "Italic"), whichever face JUCE
    chose, and a style that names the layer: JUCE skips a font equal to the one it has (a TextEditor's
    text, a Label), so a font of the layer must not equal the plain font it stands for. */
juce::Typeface::Ptr wrapperFor (const juce::Font& font, const juce::Typeface::Ptr& face)
{
    auto* fallbacks = Fallbacks::getInstance();
    const auto key = font.getTypefaceName() + "\n" + font.getTypefaceStyle() + "\n" + face->getName() + "\n" + face->getStyle();
    if (auto found = fallbacks->findWrapper (key))
        return found;
    return fallbacks->keepWrapper (key, new FallbackTypeface (font.getTypefaceName(), font.getTypefaceStyle() + " with fallback", face,
                                                              fallbacks->systemCoverage (face->getName(), face->getStyle())));
}
JUCE_IMPLEMENT_SINGLETON (Fallbacks)
} // namespace

juce::Font withFallback (const juce::Font& font)
{
    const auto face = font.getTypefacePtr();
    if (face == nullptr || dynamic_cast<FallbackTypeface*> (face.get()) != nullptr)
        return font;

    auto result = juce::Font (wrapperFor (font, face))
                      .withHeight (font.getHeight())
                      .withHorizontalScale (font.getHorizontalScale())
                      .withExtraKerningFactor (font.getExtraKerningFactor());
    result.setUnderline (font.isUnderlined());
    return result;
}

juce::Typeface::Ptr createFallbackTypeface (const void* fontFileData, size_t fontFileDataSize)
{
    auto primary = juce::Typeface::createSystemTypefaceFor (fontFileData, fontFileDataSize);
    if (primary == nullptr)
        return {};

    FaceFacts facts;
    if (! readFaceWith ([&] (FT_Library library, FT_Face& face)
                        { return FT_New_Memory_Face (library, (const FT_Byte*) fontFileData, (FT_Long) fontFileDataSize, 0, &face); },
                        facts))
        return primary;

    return new FallbackTypeface (primary->getName(), primary->getStyle(), primary, std::move (facts.coverage));
}
} // namespace varlo4::glass
