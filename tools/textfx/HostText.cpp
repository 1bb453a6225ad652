#include "HostText.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb.h>
#include <webp/encode.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "FontStack.h"
#include "TextRuns.h"
#include "ToolError.h"
#include "host/CImage.h"

namespace tool {

std::vector<std::pair<size_t, std::string>> SplitLines(const std::string& text) {
    std::vector<std::pair<size_t, std::string>> lines;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
            lines.emplace_back(start, text.substr(start, i - start));
            if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    return lines;
}

namespace {

// A glyph as FreeType drew it, before it becomes engine records.
struct Raster {
    GlyphInfo info;
    int penX = 0; // whole-pixel pen position from the line's start
    int left = 0; // bitmap's left column relative to penX
    int top = 0;  // bitmap's top row relative to the baseline (negative above)
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage;
    std::vector<uint32_t> colours; // colour glyphs: engine pixel words, else empty
};

int64_t FloorDiv64(int64_t v) { return v >= 0 ? v / 64 : -((-v + 63) / 64); }

// An engine pixel word: colour bytes R, G, B, then alpha.
uint32_t Word(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return a << 24 | b << 16 | g << 8 | r;
}

// The slot's bitmap into r: coverage, and for a colour (BGRA) bitmap the
// colours too, no longer premultiplied. False when it has no visible pixel
// or a pixel mode this tool does not draw.
bool CopyBitmap(const FT_Bitmap& bm, Raster* r) {
    r->width = static_cast<int>(bm.width);
    r->height = static_cast<int>(bm.rows);
    if (r->width == 0 || r->height == 0) {
        return false;
    }
    const size_t n = static_cast<size_t>(r->width) * r->height;
    r->coverage.assign(n, 0);
    const bool colour = bm.pixel_mode == FT_PIXEL_MODE_BGRA;
    if (colour) {
        r->colours.assign(n, 0);
    }
    bool any = false;
    for (int y = 0; y < r->height; ++y) {
        const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        for (int x = 0; x < r->width; ++x) {
            const size_t i = static_cast<size_t>(y) * r->width + x;
            uint8_t v = 0;
            if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
                v = bm.num_grays == 256 ? row[x]
                                        : static_cast<uint8_t>(row[x] * 255 / (bm.num_grays - 1));
            } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
                v = (row[x >> 3] & (0x80 >> (x & 7))) != 0 ? 255 : 0;
            } else if (colour) {
                const uint8_t* p = row + 4 * x; // B, G, R, A, premultiplied
                v = p[3];
                auto straight = [v](uint8_t c) {
                    return v == 0 ? 0u : std::min(255u, (c * 255u + v / 2u) / v);
                };
                r->colours[i] = Word(straight(p[2]), straight(p[1]), straight(p[0]), v);
            } else {
                return false;
            }
            r->coverage[i] = v;
            any = any || v != 0;
        }
    }
    return any;
}

// A colour glyph drawn at a bitmap size, scaled by scale with libwebp's
// rescaler (which filters with premultiplied alpha); its left column too.
void ScaleBitmap(double scale, Raster* r) {
    const int w = std::max(1, static_cast<int>(std::lround(r->width * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(r->height * scale)));
    WebPPicture pic;
    if (!WebPPictureInit(&pic)) {
        throw ToolError(kExitInternal, "libwebp could not start");
    }
    pic.use_argb = 1;
    pic.width = r->width;
    pic.height = r->height;
    if (!WebPPictureAlloc(&pic)) {
        throw ToolError(kExitInternal, "no memory for a glyph");
    }
    for (int y = 0; y < r->height; ++y) {
        for (int x = 0; x < r->width; ++x) {
            const uint32_t c = r->colours[static_cast<size_t>(y) * r->width + x];
            // 0xAARRGGBB from the R, G, B, A bytes.
            pic.argb[y * pic.argb_stride + x] =
                (c & 0xFF000000u) | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
        }
    }
    if (!WebPPictureRescale(&pic, w, h)) {
        WebPPictureFree(&pic);
        throw ToolError(kExitInternal, "libwebp could not scale a colour glyph");
    }
    r->width = w;
    r->height = h;
    r->colours.assign(static_cast<size_t>(w) * h, 0);
    r->coverage.assign(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t c = pic.argb[y * pic.argb_stride + x];
            const size_t i = static_cast<size_t>(y) * w + x;
            r->colours[i] = Word(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF, c >> 24);
            r->coverage[i] = static_cast<uint8_t>(c >> 24);
        }
    }
    WebPPictureFree(&pic);
    r->left = static_cast<int>(std::lround(r->left * scale));
}

// Gives each transparent pixel of a colour glyph that touches a visible one
// the mean colour of its visible neighbours. The module filters colours
// without alpha weighting, so a black under a transparent pixel would darken
// the glyph's edge wherever it is scaled, turned or moved by a fraction.
void BleedColours(Raster* r) {
    const int w = r->width, h = r->height;
    std::vector<uint32_t> out = r->colours;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (r->coverage[static_cast<size_t>(y) * w + x] != 0) {
                continue;
            }
            uint32_t sum[3] = {0, 0, 0}, n = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h ||
                        r->coverage[static_cast<size_t>(ny) * w + nx] == 0) {
                        continue;
                    }
                    const uint32_t c = r->colours[static_cast<size_t>(ny) * w + nx];
                    for (int k = 0; k < 3; ++k) {
                        sum[k] += c >> (8 * k) & 0xFF;
                    }
                    ++n;
                }
            }
            if (n != 0) {
                out[static_cast<size_t>(y) * w + x] =
                    Word((sum[0] + n / 2) / n, (sum[1] + n / 2) / n, (sum[2] + n / 2) / n, 0);
            }
        }
    }
    r->colours = std::move(out);
}

// Draws glyph at the 26.6 position (gx, gy) of the line (y downwards):
// penX is its whole pixels, the fraction goes into an outline's pixels.
bool DrawGlyph(CFace& face, uint32_t glyph, int64_t gx, int64_t gy, Raster* r) {
    FT_Face ft = face.Face();
    const int64_t ix = FloorDiv64(gx), iy = FloorDiv64(gy);
    if (FT_Load_Glyph(ft, glyph, face.DrawFlags()) != 0) {
        return false;
    }
    FT_GlyphSlot slot = ft->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_Outline_Translate(&slot->outline, static_cast<FT_Pos>(gx - ix * 64),
                             -static_cast<FT_Pos>(gy - iy * 64));
    }
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
        return false;
    }
    // Whitespace and zero-size bitmaps get no record; their advance stays.
    if (!CopyBitmap(slot->bitmap, r)) {
        return false;
    }
    r->penX = static_cast<int>(ix);
    r->left = slot->bitmap_left;
    int top = slot->bitmap_top;
    if (face.FixedBitmaps()) {
        // A strike of coverage only is scaled as white and keeps its coverage.
        const bool coverageOnly = r->colours.empty();
        if (coverageOnly) {
            for (uint8_t c : r->coverage) {
                r->colours.push_back(Word(255, 255, 255, c));
            }
        }
        ScaleBitmap(face.BitmapScale(), r);
        if (coverageOnly) {
            r->colours.clear();
        }
        top = static_cast<int>(std::lround(top * face.BitmapScale()));
    }
    r->top = static_cast<int>(iy) - top;
    if (!r->colours.empty()) {
        BleedColours(r);
    }
    return true;
}

// One glyph of a line as HarfBuzz placed it.
struct ShapedGlyph {
    size_t face = 0;
    uint32_t glyph = 0;
    uint32_t cluster = 0; // byte offset in the whole text
    int64_t x = 0;        // 26.6 from the line's start
    int64_t y = 0;        // 26.6, downwards
    int64_t advance = 0;
};

struct ShapedLine {
    std::vector<ShapedGlyph> glyphs; // visual order
    int64_t pen = 0;                 // 26.6 advance of the whole line
};

// Distance between tab stops, 26.6: tabSize advances of the primary face's space.
int64_t TabStop(CFont& font, int tabSize) {
    hb_codepoint_t space = 0;
    int64_t advance = 0;
    if (hb_font_get_nominal_glyph(font.Shaper(), ' ', &space)) {
        advance = hb_font_get_glyph_h_advance(font.Shaper(), space);
    }
    if (advance <= 0) {
        advance = static_cast<int64_t>(std::lround(font.Size() * 32)); // half an em
    }
    return advance * std::max(tabSize, 1);
}

// A line of the layout: a byte range of the text, and its paragraph's.
struct LineSpan {
    size_t start = 0;
    size_t end = 0;
    size_t paraStart = 0;
    size_t paraEnd = 0;
};

// Shape: one line, run by run in visual order.
ShapedLine ShapeLine(CFont& font, const std::string& text, const LineSpan& span, int64_t tabStop,
                     std::vector<char32_t>* missing) {
    const size_t start = span.start, end = span.end;
    ShapedLine line;
    LineRuns runs = ItemizeLine(font, text, span.paraStart, span.paraEnd, start, end);
    if (missing != nullptr) {
        missing->insert(missing->end(), runs.missing.begin(), runs.missing.end());
    }
    hb_buffer_t* buf = hb_buffer_create();
    for (const TextRun& run : runs.runs) {
        if (run.tab) {
            line.pen = (line.pen / tabStop + 1) * tabStop;
            continue;
        }
        hb_buffer_clear_contents(buf);
        // The line as context; clusters count bytes from its start.
        hb_buffer_add_utf8(buf, text.data() + start, static_cast<int>(end - start),
                           static_cast<unsigned>(run.start - start),
                           static_cast<int>(run.end - run.start));
        hb_buffer_set_direction(buf, run.rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_set_script(buf, static_cast<hb_script_t>(run.script));
        hb_buffer_guess_segment_properties(buf);
        hb_shape(font.FaceAt(run.face).Shaper(), buf, nullptr, 0);
        unsigned n = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
        for (unsigned i = 0; i < n; ++i) {
            ShapedGlyph g;
            g.face = run.face;
            g.glyph = info[i].codepoint;
            g.cluster = static_cast<uint32_t>(start + info[i].cluster);
            g.x = line.pen + pos[i].x_offset;
            g.y = -static_cast<int64_t>(pos[i].y_offset);
            g.advance = pos[i].x_advance;
            line.pen += pos[i].x_advance;
            line.glyphs.push_back(g);
        }
    }
    hb_buffer_destroy(buf);
    return line;
}

int WholeWidth(int64_t pen) { return static_cast<int>((pen + 63) / 64); }

// The paragraphs, each cut at its line-break opportunities so that every
// line fits maxWidth where it can: greedy, a line ends at the last
// opportunity that still fits, and a piece wider than maxWidth stands alone.
// A wrapped line's trailing white space does not count and is dropped.
std::vector<LineSpan> WrapLines(CFont& font, const std::string& text, const TextStyle& style,
                                int64_t tabStop) {
    std::vector<LineSpan> lines;
    for (const auto& para : SplitLines(text)) {
        const size_t pStart = para.first, pEnd = para.first + para.second.size();
        if (style.maxWidth <= 0 || pStart == pEnd) {
            lines.push_back({pStart, pEnd, pStart, pEnd});
            continue;
        }
        auto fits = [&](size_t a, size_t b) {
            const size_t e = TrimTrailingSpace(text, a, b);
            const LineSpan candidate{a, e, pStart, pEnd};
            return WholeWidth(ShapeLine(font, text, candidate, tabStop, nullptr).pen) <=
                   style.maxWidth;
        };
        size_t lineStart = pStart, lastFit = pStart;
        for (size_t b : LineBreaks(text, pStart, pEnd)) {
            if (fits(lineStart, b)) {
                lastFit = b;
                continue;
            }
            if (lastFit > lineStart) {
                lines.push_back(
                    {lineStart, TrimTrailingSpace(text, lineStart, lastFit), pStart, pEnd});
                lineStart = lastFit;
                if (fits(lineStart, b)) {
                    lastFit = b;
                    continue;
                }
            }
            // One piece wider than the line: it stands alone.
            lines.push_back(
                {lineStart, b == pEnd ? b : TrimTrailingSpace(text, lineStart, b), pStart, pEnd});
            lineStart = lastFit = b;
        }
        if (lineStart < pEnd) {
            lines.push_back({lineStart, pEnd, pStart, pEnd});
        }
    }
    return lines;
}

// One line of the layout, shaped and drawn.
struct DrawnLine {
    std::vector<Raster> glyphs; // visible glyphs only
    int width = 0;              // the pen's advance, in whole pixels rounded up
};

// Shape and draw every line of the layout.
std::vector<DrawnLine> ShapeLines(CFont& font, const std::string& text, const TextStyle& style,
                                  std::vector<char32_t>* missing) {
    const int64_t tabStop = TabStop(font, style.tabSize);
    const std::vector<LineSpan> spans = WrapLines(font, text, style, tabStop);
    std::vector<DrawnLine> drawn(spans.size());
    for (size_t l = 0; l < spans.size(); ++l) {
        ShapedLine line = ShapeLine(font, text, spans[l], tabStop, missing);
        for (const ShapedGlyph& g : line.glyphs) {
            Raster r;
            if (!DrawGlyph(font.FaceAt(g.face), g.glyph, g.x, g.y, &r)) {
                continue;
            }
            r.info.glyphId = g.glyph;
            r.info.cluster = g.cluster;
            r.info.textLine = static_cast<int>(l);
            r.info.advance = static_cast<int>(std::lround(g.advance / 64.0));
            r.info.face = g.face;
            r.info.colour = !r.colours.empty();
            drawn[l].glyphs.push_back(std::move(r));
        }
        drawn[l].width = WholeWidth(line.pen);
    }
    return drawn;
}

// Where the lines go in the block.
struct BlockMetrics {
    std::vector<int> alignOffset; // per line
    int shiftX = 0;               // moves every glyph's ink to x >= 0
    int firstBaseline = 0;        // keeps every glyph's top row at y >= 0
    int lineHeight = 0;
    int width = 0; // before the glyphs' own extents are added
    int height = 0;
};

// Measure: line alignment, the block's left shift and first baseline.
BlockMetrics MeasureBlock(const std::vector<DrawnLine>& lines, const CFont& font, Align align) {
    BlockMetrics m;
    m.lineHeight = font.LineHeight();
    m.firstBaseline = font.Ascender();
    m.alignOffset.assign(lines.size(), 0);
    int blockLine = 0;
    for (const DrawnLine& line : lines) {
        blockLine = std::max(blockLine, line.width);
    }
    int minInkX = INT_MAX;
    for (size_t l = 0; l < lines.size(); ++l) {
        if (align == Align::kCenter) {
            m.alignOffset[l] = (blockLine - lines[l].width) / 2;
        }
        for (const Raster& r : lines[l].glyphs) {
            minInkX = std::min(minInkX, m.alignOffset[l] + r.penX + r.left);
            m.firstBaseline =
                std::max(m.firstBaseline, -r.top - static_cast<int>(l) * m.lineHeight);
        }
    }
    m.shiftX = std::max(0, -minInkX);
    m.width = blockLine + m.shiftX;
    m.height =
        m.firstBaseline + static_cast<int>(lines.size() - 1) * m.lineHeight + font.Descender();
    return m;
}

// The engine's pixel word of a coverage in colour 0xRRGGBB: bytes R, G, B, coverage.
uint32_t PixelWord(uint32_t colour, uint8_t coverage) {
    const uint32_t rgb = (colour >> 16 & 0xFF) | (colour & 0xFF00) | (colour & 0xFF) << 16;
    return static_cast<uint32_t>(coverage) << 24 | rgb;
}

} // namespace

std::unique_ptr<CHostText> LayOutText(CFont& font, const std::string& text,
                                      const TextStyle& style) {
    std::vector<char32_t> missing;
    const std::vector<DrawnLine> lines = ShapeLines(font, text, style, &missing);
    size_t total = 0;
    for (const DrawnLine& line : lines) {
        total += line.glyphs.size();
    }
    if (total == 0) {
        throw ToolError(kExitInput,
                        text.empty() ? "the text is empty" : "the text has no visible character");
    }
    const BlockMetrics m = MeasureBlock(lines, font, style.align);

    std::unique_ptr<CHostText> out(new CHostText());
    CHostText& h = *out;
    for (char32_t c : missing) {
        if (std::find(h.missing.begin(), h.missing.end(), c) == h.missing.end()) {
            h.missing.push_back(c);
        }
    }
    h.textLines = static_cast<int>(lines.size());
    h.firstBaseline = m.firstBaseline;
    h.lineHeight = m.lineHeight;
    h.width = m.width;
    h.height = m.height;
    const int asc = font.Ascender(), desc = font.Descender();
    std::vector<EngineGlyph> glyphs;
    int linesWithGlyphs = 0;
    for (size_t l = 0; l < lines.size(); ++l) {
        if (!lines[l].glyphs.empty()) {
            ++linesWithGlyphs;
        }
        const int baseline = h.Baseline(static_cast<int>(l));
        for (const Raster& r : lines[l].glyphs) {
            const int x = m.shiftX + m.alignOffset[l] + r.penX;
            EngineGlyph g;
            g.width = static_cast<uint32_t>(r.width);
            g.height = static_cast<uint32_t>(r.height);
            if (r.info.colour && style.glyphColours) {
                g.pixels = r.colours;
            } else {
                g.pixels.reserve(r.coverage.size());
                for (uint8_t c : r.coverage) {
                    g.pixels.push_back(PixelWord(style.colour, c));
                }
            }
            g.x = static_cast<float>(x);
            g.y = static_cast<float>(baseline);
            g.originX = r.left;
            g.originY = r.top;
            g.cellWidth = static_cast<uint32_t>(std::max(r.info.advance, 0));
            g.cellHeight = static_cast<uint32_t>(asc + desc);
            g.cellX = -r.left;
            g.cellY = -asc - r.top;
            glyphs.push_back(std::move(g));
            h.infos.push_back(r.info);
            h.width = std::max(h.width, x + r.left + r.width);
            h.height = std::max(h.height, baseline + r.top + r.height);
        }
    }
    // The module counts a line at every change of y, so empty lines, which
    // carry no glyph, are not counted either.
    h.records = BuildEngineLayout(glyphs, linesWithGlyphs);
    h.Place(0, 0);
    return out;
}

CHostText::~CHostText() = default;

bool CHostText::HasColourGlyphs() const {
    return std::any_of(infos.begin(), infos.end(), [](const GlyphInfo& i) { return i.colour; });
}

void CHostText::Place(int left, int top) {
    records->Target()->rect = CiRect(top, left, top + height, left + width);
}

} // namespace tool

namespace tool {

void DrawAtRest(const CHostText& text, RgbaImage* image, int left, int top) {
    for (size_t i = 0; i < text.GlyphCount(); ++i) {
        const LayoutGlyph* g = text.Glyph(i);
        const CImage* px = text.Pixels(i);
        const int x0 = left + static_cast<int>(g->x) + px->originX;
        const int y0 = top + static_cast<int>(g->y) + px->originY;
        for (uint32_t y = 0; y < px->height; ++y) {
            const uint8_t* src =
                reinterpret_cast<const uint8_t*>(px->PixelAt(0, static_cast<int32_t>(y)));
            for (uint32_t x = 0; x < px->width; ++x, src += 4) {
                int dx = x0 + static_cast<int>(x), dy = y0 + static_cast<int>(y);
                if (dx >= 0 && dy >= 0 && dx < image->width && dy < image->height) {
                    BlendPixel(image->At(dx, dy), src);
                }
            }
        }
    }
}

} // namespace tool
