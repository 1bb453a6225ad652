// Text laid out into the engine's records, as the engine hands them to an
// animation module: an AnimTarget, a TextLayout whose glyph list holds one
// LayoutGlyph per visible glyph, line by line and within a line in visual
// order, left to right (the effects sweep left to right), each with its own
// host image of the glyph's pixels and a cell grid of its advance box.
//
// Lines break at CR, LF or CR LF, and with a maximum width also at the
// line-break opportunities of the text. Each line is put in visual order
// (bidirectional levels), cut into runs of one face, direction and script
// (font fallback per grapheme cluster) and shaped run by run; a tab moves the
// pen to the next stop and has no record. Glyph pixels carry their colours:
// the text colour, or a colour glyph's own colours (emoji).
//
// Positions, relative to the text block's top-left corner:
//   x  whole-pixel pen position; the rest of the pen's fraction is drawn into
//      the glyph's pixels, so the text at rest is the exact shaped layout
//   y  the line's baseline, one value per line; baselines of consecutive lines
//      differ, and an empty line still advances
//   glyph grid origin = (bitmap left, row offset of the bitmap's top), so
//      pixel (0, 0) sits at (x + originX, y + originY)
//   cell grid = advance box (advance by ascender + descender), origin = its
//      top-left relative to the bitmap's top-left; rotation and scale turn
//      about its centre
// Every glyph's pixels lie at x >= 0 and y >= 0 in the block.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "EngineLayout.h"
#include "Rgba.h"
#include "host/Records.h"

class CImage;

namespace tool {

class CFont;

enum class Align { kLeft, kCenter };

struct TextStyle {
    uint32_t colour = 0xFFFFFF; // 0xRRGGBB, written into colour bytes 0..2 as R, G, B
    Align align = Align::kCenter;
    int maxWidth = 0; // > 0: lines wrap to at most this many pixels where they can
    int tabSize = 8;  // tab stops every tabSize advances of the primary face's space
    // Colour glyphs keep their own colours; false draws them in colour too,
    // as coverage (what a transparent backdrop needs).
    bool glyphColours = true;
};

// What the tool knows about each laid-out glyph beyond the engine record.
struct GlyphInfo {
    uint32_t glyphId = 0;
    uint32_t cluster = 0; // byte offset of the glyph's character in the whole text
    int textLine = 0;     // line of the layout it is on, empty and wrapped lines counted
    int advance = 0;      // cell width: the pen advance in whole pixels
    size_t face = 0;      // the CFont face that drew it
    bool colour = false;  // its pixels carry the glyph's own colours
};

class CHostText {
public:
    ~CHostText();
    CHostText(const CHostText&) = delete;
    CHostText& operator=(const CHostText&) = delete;

    // Places the text block with its top-left at (left, top) of the
    // destination: the target rectangle, mode tag "None".
    void Place(int left, int top);

    AnimTarget* Target() { return records->Target(); }
    TextLayout* Layout() { return records->Layout(); }
    int Width() const { return width; }
    int Height() const { return height; }
    int TextLines() const { return textLines; }
    int Baseline(int textLine) const { return firstBaseline + textLine * lineHeight; }

    size_t GlyphCount() const { return records->GlyphCount(); }
    LayoutGlyph* Glyph(size_t i) const { return records->Glyph(i); }
    CImage* Pixels(size_t i) const { return records->Pixels(i); }
    const GlyphInfo& Info(size_t i) const { return infos[i]; }
    bool HasColourGlyphs() const;
    // Code points no installed face has, each once, in text order; drawn as
    // the primary face's .notdef.
    const std::vector<char32_t>& Missing() const { return missing; }

private:
    friend std::unique_ptr<CHostText> LayOutText(CFont& font, const std::string& text,
                                                 const TextStyle& style);
    CHostText() = default;

    std::unique_ptr<CEngineLayout> records;
    std::vector<GlyphInfo> infos;
    std::vector<char32_t> missing;
    int width = 0;
    int height = 0;
    int textLines = 0;
    int firstBaseline = 0;
    int lineHeight = 0;
};

// Paragraphs break at "\r\n", "\r" or "\n". Throws ToolError(kExitInput) for a
// text without a visible glyph, kExitInternal when the engine has no memory.
std::unique_ptr<CHostText> LayOutText(CFont& font, const std::string& text, const TextStyle& style);

// The paragraphs of text, split as LayOutText splits them, with the byte
// offset where each starts.
std::vector<std::pair<size_t, std::string>> SplitLines(const std::string& text);

} // namespace tool

namespace tool {

// Draws the text as laid out, at rest, with its block's top-left at (left,
// top) of image: each glyph's pixels blended over at (x + originX,
// y + originY). What "No Animation" must draw, and how labels are drawn.
void DrawAtRest(const CHostText& text, RgbaImage* image, int left, int top);

} // namespace tool
