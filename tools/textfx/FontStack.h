// Fonts through the system's stack: fontconfig finds a face by family name
// (or the user names a font file) and sorts the installed faces into a
// fallback list, FreeType holds each face at a pixel size, HarfBuzz shapes
// with it.
#pragma once

#include <memory>
#include <string>
#include <vector>

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;
typedef struct hb_font_t hb_font_t;
typedef struct _FcCharSet FcCharSet;

namespace tool {

// One face of an installed font, as fontconfig lists it.
struct FaceRef {
    std::string file;
    int index = 0;
    std::string family;
    bool colour = false;                // the face has colour glyphs
    std::shared_ptr<FcCharSet> charset; // code points it covers; null: ask the face
};

struct FontMatch {
    std::string file;
    int index = 0;      // face index within the file
    std::string family; // the family fontconfig matched, as the font names it
    std::string style;
    // The faces to try, in order, for what this face cannot draw.
    std::vector<FaceRef> fallbacks;
};

// The face fontconfig picks for a pattern such as "DejaVu Sans" or
// "DejaVu Sans:bold". Throws ToolError(kExitInput) unless one of the matched
// face's family names equals the requested family (case-insensitive), so an
// unknown family is an error rather than a silent substitute.
FontMatch MatchFont(const std::string& pattern);

// What --font names: a font file "PATH" or "PATH#INDEX" (a face of a
// collection) when it contains '/' or names an existing file, otherwise a
// family pattern for MatchFont. A file that is missing or not a font, or an
// index the file does not hold, is ToolError(kExitInput).
FontMatch FindFont(const std::string& fontArg);

// Every installed family name, sorted and unique.
std::vector<std::string> ListFamilies();

// One face at one pixel size. Not shared between threads.
class CFace {
public:
    CFace(const std::string& file, int index);
    ~CFace();
    CFace(const CFace&) = delete;
    CFace& operator=(const CFace&) = delete;

    void SetSize(double sizePx);
    FT_Face Face() const { return face; }
    hb_font_t* Shaper() const { return hbFont; }
    bool Has(char32_t codePoint) const;
    // A face without outlines (colour bitmaps, CBDT): glyphs come from its
    // nearest bitmap size and are scaled by BitmapScale to the pixel size.
    bool FixedBitmaps() const { return fixedBitmaps; }
    double BitmapScale() const { return bitmapScale; }
    // Glyph loading flags for drawing: unhinted, in colour where it has colour.
    int DrawFlags() const;

private:
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_font_t* hbFont = nullptr;
    bool fixedBitmaps = false;
    double bitmapScale = 1.0;
};

// The font of a text: the primary face at one pixel size, and its fallback
// faces, opened when first used. Not shared between threads.
class CFont {
public:
    CFont(const FontMatch& match, double sizePx);
    ~CFont();
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    void SetSize(double sizePx);
    double Size() const { return size; }
    FT_Face Face() const { return primary->Face(); }
    hb_font_t* Shaper() const { return primary->Shaper(); }
    const FontMatch& Match() const { return match; }

    // Face 0 is the primary face, then the fallbacks in order.
    size_t FaceCount() const { return 1 + match.fallbacks.size(); }
    CFace& FaceAt(size_t i);
    bool FaceHas(size_t i, char32_t codePoint) const;
    bool FaceIsColour(size_t i) const;
    const std::string& FaceFamily(size_t i) const;

    // Whole pixels, from the primary face's metrics at the size: ascender
    // above the baseline, descender below it, and the distance between two
    // baselines.
    int Ascender() const { return ascender; }
    int Descender() const { return descender; }
    int LineHeight() const { return lineHeight; }

private:
    FontMatch match;
    double size = 0;
    std::unique_ptr<CFace> primary;
    std::vector<std::unique_ptr<CFace>> fallbacks; // null until opened
    bool primaryColour = false;
    int ascender = 0;
    int descender = 0;
    int lineHeight = 0;
};

// Load flags used for shaping and for drawing outline glyphs: unhinted
// outlines, so advances are the font's own and glyphs can sit at fractional
// positions.
int GlyphLoadFlags();

} // namespace tool
