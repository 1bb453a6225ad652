// A line of text cut into runs that one face shapes in one direction and one
// script, in visual order: ICU finds the grapheme clusters and the
// bidirectional levels, fontconfig's fallback list the face of each cluster.
// Also the line-break opportunities of a paragraph (ICU's line breaking).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tool {

class CFont;

struct TextRun {
    size_t start = 0; // byte offsets into the whole text
    size_t end = 0;
    size_t face = 0; // CFont face index
    bool rightToLeft = false;
    uint32_t script = 0; // ISO 15924 tag as HarfBuzz spells it (hb_script_t)
    bool tab = false;    // one tab character: no glyph, the pen moves to a stop
};

struct LineRuns {
    std::vector<TextRun> runs;     // visual order, left to right
    std::vector<char32_t> missing; // code points no face has, in text order
};

// The runs of the line text[start, end) of the paragraph text[paraStart,
// paraEnd), which holds no line break.
LineRuns ItemizeLine(CFont& font, const std::string& text, size_t paraStart, size_t paraEnd,
                     size_t start, size_t end);

// Byte offsets in (start, end) where a line may break before, ascending,
// followed by end.
std::vector<size_t> LineBreaks(const std::string& text, size_t start, size_t end);

// The end of text[start, end) without its trailing white space.
size_t TrimTrailingSpace(const std::string& text, size_t start, size_t end);

} // namespace tool
