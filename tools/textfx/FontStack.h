// Fonts through the system's stack: fontconfig finds a face by family name,
// FreeType holds it at a pixel size, HarfBuzz shapes with it.
#pragma once

#include <string>
#include <vector>

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;
typedef struct hb_font_t hb_font_t;

namespace tool {

struct FontMatch {
    std::string file;
    int index = 0;      // face index within the file
    std::string family; // the family fontconfig matched, as the font names it
    std::string style;
};

// The face fontconfig picks for a pattern such as "DejaVu Sans" or
// "DejaVu Sans:bold". Throws ToolError(kExitInput) unless one of the matched
// face's family names equals the requested family (case-insensitive), so an
// unknown family is an error rather than a silent substitute.
FontMatch MatchFont(const std::string& pattern);

// Every installed family name, sorted and unique.
std::vector<std::string> ListFamilies();

// One face at one pixel size. Not shared between threads.
class CFont {
public:
    CFont(const FontMatch& match, double sizePx);
    ~CFont();
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    void SetSize(double sizePx);
    double Size() const { return size; }
    FT_Face Face() const { return face; }
    hb_font_t* Shaper() const { return hbFont; }
    const FontMatch& Match() const { return match; }

    // Whole pixels, from the size's metrics: ascender above the baseline,
    // descender below it, and the distance between two baselines.
    int Ascender() const { return ascender; }
    int Descender() const { return descender; }
    int LineHeight() const { return lineHeight; }

private:
    FontMatch match;
    double size = 0;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_font_t* hbFont = nullptr;
    int ascender = 0;
    int descender = 0;
    int lineHeight = 0;
};

// Load flags used for shaping and for drawing glyphs: unhinted outlines, so
// advances are the font's own and glyphs can sit at fractional positions.
int GlyphLoadFlags();

} // namespace tool
