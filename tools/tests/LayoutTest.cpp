// The layout the tool hands to the module: glyphs, lines and rest positions,
// checked against FreeType and HarfBuzz run independently by the test.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb-ft.h>
#include <hb.h>

#include <cmath>
#include <string>
#include <vector>

#include "FontStack.h"
#include "HostText.h"
#include "ToolError.h"
#include "host/CImage.h"

namespace {

using namespace tool;

// One glyph as the test computes it: HarfBuzz pen position (26.6) of the line.
struct Shaped {
    uint32_t glyphId;
    // Byte offset into the line's UTF-8, because the text is added with hb_buffer_add_utf8; the
    // layout test uses it to index the line string directly.
    uint32_t cluster;
    int64_t pen; // x of the glyph in 26.6, from the line's start
    int64_t advance;
};

// The test's own FreeType face and HarfBuzz font at px, unhinted.
class Reference {
public:
    Reference(const FontMatch& m, double px) {
        FT_Init_FreeType(&lib);
        FT_New_Face(lib, m.file.c_str(), m.index, &face);
        // At 72 dpi a point is a pixel, so the size is just px in 26.6: 23.5 becomes 1504. The
        // size has to be set before the HarfBuzz font is created, which takes its scale from the
        // face.
        FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(px * 64)), 72, 72);
        font = hb_ft_font_create_referenced(face);
        // Hinted advances may be rounded to whole pixels, which would lose the pen fractions these
        // tests compare.
        hb_ft_font_set_load_flags(font, FT_LOAD_NO_HINTING);
    }
    // Released in reverse order of creation: the HarfBuzz font refers to the face, and the face
    // belongs to the library.
    ~Reference() {
        hb_font_destroy(font);
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
    // Shapes one line as a single run and turns HarfBuzz's relative positions into absolute ones
    // by summing advances. A null features string shapes with the default features.
    std::vector<Shaped> Shape(const std::string& line, const char* features = nullptr) {
        hb_buffer_t* buf = hb_buffer_create();
        hb_buffer_add_utf8(buf, line.data(), static_cast<int>(line.size()), 0, -1);
        // Fills in script, direction and language from the text; hb_shape needs a direction to be
        // set.
        hb_buffer_guess_segment_properties(buf);
        hb_feature_t feature;
        // The -1 marks a NUL-terminated string. A feature parsed without a range, such as "-kern",
        // covers the whole buffer.
        bool withFeature = features != nullptr && hb_feature_from_string(features, -1, &feature);
        hb_shape(font, buf, withFeature ? &feature : nullptr, withFeature ? 1 : 0);
        unsigned n = 0;
        hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
        hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
        std::vector<Shaped> out;
        int64_t pen = 0;
        for (unsigned i = 0; i < n; ++i) {
            // After shaping, codepoint holds a glyph index, no longer a character. The x offset
            // shifts this glyph alone and so stays out of the running pen. The values are copied
            // because both arrays belong to the buffer destroyed below.
            out.push_back(
                {info[i].codepoint, info[i].cluster, pen + pos[i].x_offset, pos[i].x_advance});
            pen += pos[i].x_advance;
        }
        hb_buffer_destroy(buf);
        return out;
    }
    // The glyph drawn at a 26.6 fraction of a pixel to the right.
    FT_Bitmap Render(uint32_t glyph, int fraction, int* left, int* top) {
        FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING);
        // The outline is moved before it is rasterised, so the coverage itself changes: a fraction
        // of 16 shifts it a quarter of a pixel. Moving the finished bitmap could only give whole
        // pixels.
        FT_Outline_Translate(&face->glyph->outline, fraction, 0);
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
        *left = face->glyph->bitmap_left;
        *top = face->glyph->bitmap_top;
        // The struct is copied but its buffer still belongs to the face's glyph slot, so the
        // pixels last only until the next glyph is loaded. Callers must finish with one bitmap
        // before asking for another.
        return face->glyph->bitmap;
    }
    int Ascender() const {
        return static_cast<int>(std::ceil(face->size->metrics.ascender / 64.0));
    }
    // FreeType's descender is negative below the baseline, so it is negated first and then rounded
    // up, giving a positive pixel count that covers the whole descent.
    int Descender() const {
        return static_cast<int>(std::ceil(-face->size->metrics.descender / 64.0));
    }
    // The font's own line height, but at least ascent plus descent, so that the boxes of
    // neighbouring lines can't overlap.
    int LineHeight() const {
        return std::max(static_cast<int>(std::lround(face->size->metrics.height / 64.0)),
                        Ascender() + Descender());
    }

private:
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    hb_font_t* font = nullptr;
};

// Rounds down to whole pixels for negative values too, where plain division would round towards
// zero: -1 gives -1, -64 gives -1 and -65 gives -2. What is left over is therefore always 0 to 63,
// as a pen of -10 is pixel -1 plus 54/64.
int64_t Floor64(int64_t v) { return v >= 0 ? v / 64 : -((-v + 63) / 64); }

struct LayoutCase {
    std::string text;
    double size;
    Align align;
    std::vector<std::string> lines; // the text's lines as the test splits them
};

class LayoutMatches : public ::testing::TestWithParam<LayoutCase> {};

// Builds the expected glyphs line by line with Reference, then walks them in step with the host
// text. The first glyph supplies the origin, and the others are checked relative to it.
TEST_P(LayoutMatches, GlyphsLinesAndRestPositions) {
    const LayoutCase& c = GetParam();
    FontMatch match = MatchFont("DejaVu Sans");
    CFont font(match, c.size);
    Reference ref(match, c.size);
    const uint32_t colour = 0x3366CC;
    std::unique_ptr<CHostText> text = LayOutText(font, c.text, TextStyle{colour, c.align});

    // Expected glyphs: every shaped glyph of every line except whitespace.
    struct Expected {
        Shaped shaped;
        int line;
        size_t lineStart;
    };
    std::vector<Expected> expected;
    std::vector<int64_t> lineWidths;
    size_t start = 0;
    for (size_t l = 0; l < c.lines.size(); ++l) {
        int64_t width = 0;
        for (const Shaped& s : ref.Shape(c.lines[l])) {
            width += s.advance;
            // A ligature reports the byte of its first character. Spaces are dropped here, after
            // their advance has been added to the width, so they still count when a line is
            // centred.
            char ch = c.lines[l][s.cluster];
            if (ch != ' ') {
                expected.push_back({s, static_cast<int>(l), start});
            }
        }
        // Rounded up to whole pixels: a width of 65/64 counts as 2.
        lineWidths.push_back((width + 63) / 64);
        start += c.lines[l].size() + 1;
    }
    // These counts must stop the test on a mismatch, since the loop below indexes both sides by
    // the same i.
    ASSERT_EQ(text->GlyphCount(), expected.size());
    ASSERT_EQ(text->TextLines(), static_cast<int>(c.lines.size()));
    const TextLayout* layout = text->Layout();
    ASSERT_EQ(layout->glyphList->Count(), expected.size());

    const int asc = ref.Ascender(), desc = ref.Descender(), lh = ref.LineHeight();
    const int64_t blockLine = *std::max_element(lineWidths.begin(), lineWidths.end());
    int linesWithGlyphs = 0, lastLine = -1;
    const float y0 = text->Glyph(0)->y;
    float x0 = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("glyph " + std::to_string(i));
        const Expected& e = expected[i];
        const LayoutGlyph* g = (*layout->glyphList)[static_cast<uint32_t>(i)];
        ASSERT_EQ(g, text->Glyph(i));
        EXPECT_EQ(text->Info(i).glyphId, e.shaped.glyphId);
        EXPECT_EQ(text->Info(i).textLine, e.line);

        // Lines: one baseline per line, one line height apart, empty lines included.
        EXPECT_EQ(g->y, y0 + static_cast<float>(e.line * lh));
        // Counts a line once, at its first glyph. The second case has five text lines but an empty
        // one among them, so it ends with four; the layout's lineCount must match this number, not
        // TextLines().
        if (e.line != lastLine) {
            ++linesWithGlyphs;
            lastLine = e.line;
        }
        // x: the whole pixels of the shaped pen position, plus the line's offset.
        const int64_t alignOffset =
            c.align == Align::kCenter ? (blockLine - lineWidths[e.line]) / 2 : 0;
        const int64_t whole = Floor64(e.shaped.pen);
        if (i == 0) {
            // Solved from glyph 0, so the x comparison below says something new only from glyph 1
            // on.
            x0 = g->x - static_cast<float>(whole + alignOffset); // the block's left shift
            EXPECT_GE(x0, 0.0f);
        }
        EXPECT_EQ(g->x, x0 + static_cast<float>(whole + alignOffset));

        // Pixels: the glyph drawn at the pen's fraction, colour bytes R, G, B.
        int left = 0, top = 0;
        // The remainder after the whole pixels, 0 to 63: a pen of 2000 is 31 pixels and 16/64, so
        // the glyph is drawn a quarter pixel to the right.
        FT_Bitmap bm =
            ref.Render(e.shaped.glyphId, static_cast<int>(e.shaped.pen - whole * 64), &left, &top);
        const CSpoolGrid* grid = g->glyphGrid;
        // Both sizes are asserted because the pixel loop reads the image over the bitmap's
        // dimensions.
        ASSERT_EQ(grid->width, bm.width);
        ASSERT_EQ(grid->height, bm.rows);
        EXPECT_EQ(grid->originX, left);
        // FreeType measures the bitmap's top upwards from the baseline, while y grows downwards
        // here, hence the sign.
        EXPECT_EQ(grid->originY, -top);
        // Gathers all pixels into one result, so a wrong glyph gives one failure and not one for
        // each pixel.
        bool same = true;
        const CImage* image = text->Pixels(i);
        for (unsigned y = 0; y < bm.rows; ++y) {
            for (unsigned x = 0; x < bm.width; ++x) {
                // Coverage goes into the top byte as alpha. The colour 0x3366CC appears as
                // 0xCC6633 because red sits in the lowest byte, which gives R, G, B, A in
                // little-endian memory.
                uint32_t want = static_cast<uint32_t>(bm.buffer[y * bm.pitch + x]) << 24 | 0xCC6633;
                same = same &&
                       *image->PixelAt(static_cast<int32_t>(x), static_cast<int32_t>(y)) == want;
            }
        }
        EXPECT_TRUE(same) << "glyph pixels differ from FreeType's";
        // Every glyph's pixels inside the block, from (0, 0).
        EXPECT_GE(g->x + static_cast<float>(grid->originX), 0.0f);
        EXPECT_GE(g->y + static_cast<float>(grid->originY), 0.0f);
        // The right and bottom edges are exclusive, so they may equal the block's size.
        EXPECT_LE(g->x + static_cast<float>(grid->originX + static_cast<int>(grid->width)),
                  static_cast<float>(text->Width()));
        EXPECT_LE(g->y + static_cast<float>(grid->originY + static_cast<int>(grid->height)),
                  static_cast<float>(text->Height()));

        // The cell: the advance box, whose centre (the turning point) is
        // half an advance right of x and half a line box below its top.
        const CSpoolGrid* cell = g->cellGrid;
        EXPECT_EQ(cell->width, static_cast<uint32_t>(std::lround(e.shaped.advance / 64.0)));
        EXPECT_EQ(cell->height, static_cast<uint32_t>(asc + desc));
        // The cell's origin is relative to the glyph bitmap's origin, so both are added to reach
        // block coordinates. The expectations below hold only if the two cancel to 0 across and to
        // -asc down.
        const double kx = g->x + grid->originX + cell->originX + 0.5 * cell->width;
        const double ky = g->y + grid->originY + cell->originY + 0.5 * cell->height;
        EXPECT_DOUBLE_EQ(kx, g->x + 0.5 * cell->width);
        EXPECT_DOUBLE_EQ(ky, g->y - asc + 0.5 * (asc + desc));
    }
    EXPECT_EQ(layout->lineCount, linesWithGlyphs);
    EXPECT_EQ(y0, static_cast<float>(asc));
    // The height comes before the width in this rectangle.
    EXPECT_EQ(text->Target()->rect, CiRect(0, 0, text->Height(), text->Width()));
    EXPECT_STREQ(text->Target()->modeTag, "None");
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LayoutMatches,
    ::testing::Values(LayoutCase{"AVATAR Wave", 32, Align::kLeft, {"AVATAR Wave"}},
                      LayoutCase{"To be,\r\nor not\rto be\n\n-W.",
                                 35,
                                 Align::kCenter,
                                 {"To be,", "or not", "to be", "", "-W."}},
                      LayoutCase{"fi fl  ffi\nyj", 23.5, Align::kLeft, {"fi fl  ffi", "yj"}}));

TEST(Layout, KerningMovesTheSecondGlyph) {
    FontMatch match = MatchFont("DejaVu Sans");
    Reference ref(match, 40);
    std::vector<Shaped> kerned = ref.Shape("AV");
    std::vector<Shaped> plain = ref.Shape("AV", "-kern");
    // Checks the premise first: if the font did not kern this pair, the comparison below would
    // pass without proving anything.
    ASSERT_LT(kerned[1].pen, plain[1].pen) << "DejaVu Sans kerns A V";
    CFont font(match, 40);
    std::unique_ptr<CHostText> text = LayOutText(font, "AV", TextStyle{});
    ASSERT_EQ(text->GlyphCount(), 2u);
    // Each pen is floored before subtracting, since glyphs are placed on whole pixels one by one;
    // flooring the difference could be one pixel off.
    EXPECT_EQ(text->Glyph(1)->x - text->Glyph(0)->x,
              static_cast<float>(Floor64(kerned[1].pen) - Floor64(kerned[0].pen)));
}

TEST(Layout, CentredLinesShareOneMiddle) {
    CFont font(MatchFont("DejaVu Sans"), 30);
    std::unique_ptr<CHostText> text =
        LayOutText(font, "a\rwide line\nmid", TextStyle{0xFFFFFF, Align::kCenter});
    // First and last glyph of each line: their cells' middle is the block's.
    std::vector<std::pair<float, float>> spans(3, {1e9f, -1e9f});
    // The spans start inverted, at 1e9 and -1e9, so the first glyph of a line sets both ends.
    for (size_t i = 0; i < text->GlyphCount(); ++i) {
        const LayoutGlyph* g = text->Glyph(i);
        auto& s = spans[static_cast<size_t>(text->Info(i).textLine)];
        s.first = std::min(s.first, g->x);
        // The cell is as wide as the advance, so the ink's uneven side bearings don't shift the
        // measured middle.
        s.second = std::max(s.second, g->x + static_cast<float>(g->cellGrid->width));
    }
    for (const auto& s : spans) {
        // The tolerance leaves room for widths, offsets and pens being rounded to whole pixels.
        EXPECT_NEAR((s.first + s.second) / 2, text->Width() / 2.0f, 1.5f);
    }
}

struct SplitCase {
    std::string text;
    std::vector<std::string> lines;
};

// "\r\n" is one break but "\n\r\n" and "\r\r" are two, which leaves an empty line between. A break
// at the end still opens a last, empty line.
TEST(Layout, SplitsLinesAtEveryBreak) {
    const SplitCase cases[] = {
        {"one", {"one"}},           {"a\r\nb", {"a", "b"}},       {"a\rb\nc", {"a", "b", "c"}},
        {"a\n\nb", {"a", "", "b"}}, {"a\n\r\nb", {"a", "", "b"}}, {"a\r\rb", {"a", "", "b"}},
        {"end\n", {"end", ""}},     {"\r\n", {"", ""}},
    };
    for (const SplitCase& c : cases) {
        std::vector<std::string> got;
        for (const auto& line : SplitLines(c.text)) {
            got.push_back(line.second);
        }
        EXPECT_EQ(got, c.lines) << "text \"" << c.text << "\"";
    }
}

TEST(Layout, TextWithoutGlyphsIsAnInputError) {
    CFont font(MatchFont("DejaVu Sans"), 20);
    // Nothing at all, spaces only, and spaces mixed with breaks: several lines without a glyph are
    // refused just like empty text.
    for (const char* text : {"", "   ", " \n \r\n "}) {
        try {
            LayOutText(font, text, TextStyle{});
            ADD_FAILURE() << "no error for \"" << text << "\"";
        } catch (const ToolError& e) {
            EXPECT_EQ(e.code, kExitInput) << e.what();
        }
    }
}

TEST(Layout, UnknownFamilyIsNotSubstituted) {
    try {
        MatchFont("Nonexistent Family Qwv");
        ADD_FAILURE() << "an unknown family matched";
    } catch (const ToolError& e) {
        EXPECT_EQ(e.code, kExitInput);
        // The message must repeat the name as the user gave it.
        EXPECT_NE(std::string(e.what()).find("unknown font family 'Nonexistent Family Qwv'"),
                  std::string::npos)
            << e.what();
    }
    // The lookup ignores case but returns the family in the font's own spelling; a style can
    // follow a colon.
    EXPECT_EQ(MatchFont("dejavu sans").family, "DejaVu Sans");
    EXPECT_EQ(MatchFont("DejaVu Sans:bold").style, "Bold");
}

} // namespace
