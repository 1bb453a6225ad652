#include "HostText.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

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

[[noreturn]] void NoMemory() {
    throw ToolError(kExitInternal, "the engine could not allocate the layout's records");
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

std::unique_ptr<CHostText> LayOutText(CFont& font, const std::string& text,
                                      const TextStyle& style) {
    FT_Face face = font.Face();
    const auto lines = SplitLines(text);
    std::vector<std::vector<Raster>> rasters(lines.size());
    std::vector<int> lineWidths(lines.size(), 0);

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
            rasters[l].push_back(std::move(r));
        }
        lineWidths[l] = static_cast<int>((pen + 63) / 64);
    }
    hb_buffer_destroy(buf);

    size_t total = 0;
    for (const auto& line : rasters) {
        total += line.size();
    }
    if (total == 0) {
        throw ToolError(kExitInput,
                        text.empty() ? "the text is empty" : "the text has no visible character");
    }

    const int asc = font.Ascender(), desc = font.Descender(), lh = font.LineHeight();
    const int blockLine = *std::max_element(lineWidths.begin(), lineWidths.end());
    std::vector<int> alignOffset(lines.size(), 0);
    int minInkX = INT_MAX, firstBaseline = asc;
    for (size_t l = 0; l < lines.size(); ++l) {
        if (style.align == Align::kCenter) {
            alignOffset[l] = (blockLine - lineWidths[l]) / 2;
        }
        for (const Raster& r : rasters[l]) {
            minInkX = std::min(minInkX, alignOffset[l] + r.penX + r.left);
            // Keeps every glyph's top row at y >= 0.
            firstBaseline = std::max(firstBaseline, -r.top - static_cast<int>(l) * lh);
        }
    }
    const int shiftX = std::max(0, -minInkX);

    std::unique_ptr<CHostText> out(new CHostText());
    CHostText& h = *out;
    h.textLines = static_cast<int>(lines.size());
    h.firstBaseline = firstBaseline;
    h.lineHeight = lh;
    h.width = blockLine + shiftX;
    h.height = h.Baseline(h.textLines - 1) + desc;
    h.list = new GlyphList();
    if (h.list == nullptr) {
        NoMemory();
    }
    int linesWithGlyphs = 0;
    for (size_t l = 0; l < lines.size(); ++l) {
        if (!rasters[l].empty()) {
            ++linesWithGlyphs;
        }
        const int baseline = h.Baseline(static_cast<int>(l));
        for (const Raster& r : rasters[l]) {
            const int x = shiftX + alignOffset[l] + r.penX;
            CImage* image =
                CImage::New(static_cast<uint32_t>(r.width), static_cast<uint32_t>(r.height));
            if (image == nullptr) {
                NoMemory();
            }
            h.images.push_back(image);
            const uint32_t rgb =
                (style.colour >> 16 & 0xFF) | (style.colour & 0xFF00) | (style.colour & 0xFF) << 16;
            for (int y = 0; y < r.height; ++y) {
                uint32_t* row = image->PixelAt(0, y);
                for (int k = 0; k < r.width; ++k) {
                    uint32_t a = r.coverage[static_cast<size_t>(y) * r.width + k];
                    row[k] = a << 24 | rgb;
                }
            }
            image->originX = r.left;
            image->originY = r.top;
            CSpoolGrid* cell = new CSpoolGrid(static_cast<uint32_t>(std::max(r.info.advance, 0)),
                                              static_cast<uint32_t>(asc + desc));
            if (cell == nullptr) {
                NoMemory();
            }
            h.cells.push_back(cell);
            cell->originX = -r.left;
            cell->originY = -asc - r.top;
            LayoutGlyph* g = new LayoutGlyph();
            h.glyphs.push_back(g);
            g->cellGrid = cell;
            g->glyphGrid = image;
            g->x = static_cast<float>(x);
            g->y = static_cast<float>(baseline);
            if (!h.list->Append(&g, 1)) {
                NoMemory();
            }
            h.infos.push_back(r.info);
            h.width = std::max(h.width, x + r.left + r.width);
            h.height = std::max(h.height, baseline + r.top + r.height);
        }
    }
    // The module counts a line at every change of y, so empty lines, which
    // carry no glyph, are not counted either.
    h.layout.lineCount = linesWithGlyphs;
    h.layout.glyphList = h.list;
    std::strcpy(h.target.modeTag, "None");
    h.Place(0, 0);
    return out;
}

CHostText::~CHostText() {
    delete list;
    for (LayoutGlyph* g : glyphs) {
        delete g;
    }
    for (CImage* image : images) {
        delete image;
    }
    for (CSpoolGrid* cell : cells) {
        delete cell;
    }
}

void CHostText::Place(int left, int top) {
    target.rect = CiRect(top, left, top + height, left + width);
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
