#include "HostText.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "FontStack.h"
#include "ToolError.h"
#include "host/CImage.h"

namespace tool {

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
};

int64_t FloorDiv64(int64_t v) { return v >= 0 ? v / 64 : -((-v + 63) / 64); }

// Coverage of the slot's bitmap, or false when it has no visible pixel or a
// pixel mode this tool does not draw.
bool CopyCoverage(const FT_Bitmap& bm, Raster* r) {
    r->width = static_cast<int>(bm.width);
    r->height = static_cast<int>(bm.rows);
    if (r->width == 0 || r->height == 0) {
        return false;
    }
    r->coverage.assign(static_cast<size_t>(r->width) * r->height, 0);
    bool any = false;
    for (int y = 0; y < r->height; ++y) {
        const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        for (int x = 0; x < r->width; ++x) {
            uint8_t v = 0;
            if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
                v = bm.num_grays == 256 ? row[x]
                                        : static_cast<uint8_t>(row[x] * 255 / (bm.num_grays - 1));
            } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
                v = (row[x >> 3] & (0x80 >> (x & 7))) != 0 ? 255 : 0;
            } else {
                return false;
            }
            r->coverage[static_cast<size_t>(y) * r->width + x] = v;
            any = any || v != 0;
        }
    }
    return any;
}

} // namespace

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

// One line of the text, shaped and drawn.
struct ShapedLine {
    std::vector<Raster> glyphs; // visible glyphs only
    int width = 0;              // the pen's advance, in whole pixels rounded up
};

// Shape: HarfBuzz shapes each line and FreeType draws each glyph at its
// pen's fraction.
std::vector<ShapedLine> ShapeLines(CFont& font, const std::string& text) {
    FT_Face face = font.Face();
    const auto lines = SplitLines(text);
    std::vector<ShapedLine> shaped(lines.size());
    hb_buffer_t* buf = hb_buffer_create();
    for (size_t l = 0; l < lines.size(); ++l) {
        hb_buffer_clear_contents(buf);
        // The whole text as context, so clusters are byte offsets into it.
        hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()),
                           static_cast<unsigned>(lines[l].first),
                           static_cast<int>(lines[l].second.size()));
        hb_buffer_guess_segment_properties(buf);
        hb_shape(font.Shaper(), buf, nullptr, 0);
        unsigned n = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
        int64_t pen = 0; // 26.6
        for (unsigned i = 0; i < n; ++i) {
            int64_t gx = pen + pos[i].x_offset;
            int64_t gy = -static_cast<int64_t>(pos[i].y_offset); // downwards
            pen += pos[i].x_advance;
            int64_t ix = FloorDiv64(gx), iy = FloorDiv64(gy);
            if (FT_Load_Glyph(face, info[i].codepoint, GlyphLoadFlags()) != 0) {
                continue;
            }
            FT_GlyphSlot slot = face->glyph;
            if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
                // The pen's fraction goes into the pixels; x stays whole.
                FT_Outline_Translate(&slot->outline, static_cast<FT_Pos>(gx - ix * 64),
                                     -static_cast<FT_Pos>(gy - iy * 64));
            }
            if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
                FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
                continue;
            }
            Raster r;
            // Whitespace and zero-size bitmaps get no record; their advance stays.
            if (!CopyCoverage(slot->bitmap, &r)) {
                continue;
            }
            r.info.glyphId = info[i].codepoint;
            r.info.cluster = info[i].cluster;
            r.info.textLine = static_cast<int>(l);
            r.info.advance = static_cast<int>(std::lround(pos[i].x_advance / 64.0));
            r.penX = static_cast<int>(ix);
            r.left = slot->bitmap_left;
            r.top = static_cast<int>(iy) - slot->bitmap_top;
            shaped[l].glyphs.push_back(std::move(r));
        }
        shaped[l].width = static_cast<int>((pen + 63) / 64);
    }
    hb_buffer_destroy(buf);
    return shaped;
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
BlockMetrics MeasureBlock(const std::vector<ShapedLine>& lines, const CFont& font, Align align) {
    BlockMetrics m;
    m.lineHeight = font.LineHeight();
    m.firstBaseline = font.Ascender();
    m.alignOffset.assign(lines.size(), 0);
    int blockLine = 0;
    for (const ShapedLine& line : lines) {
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
    const std::vector<ShapedLine> lines = ShapeLines(font, text);
    size_t total = 0;
    for (const ShapedLine& line : lines) {
        total += line.glyphs.size();
    }
    if (total == 0) {
        throw ToolError(kExitInput,
                        text.empty() ? "the text is empty" : "the text has no visible character");
    }
    const BlockMetrics m = MeasureBlock(lines, font, style.align);

    std::unique_ptr<CHostText> out(new CHostText());
    CHostText& h = *out;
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
            g.pixels.reserve(r.coverage.size());
            for (uint8_t c : r.coverage) {
                g.pixels.push_back(PixelWord(style.colour, c));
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
