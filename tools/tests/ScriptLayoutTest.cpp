// Layouts of text in other scripts, with fallback faces, colour glyphs,
// both directions, tabs and wrapping: each checked against HarfBuzz and
// FreeType run by the test on the faces and runs it expects.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FontStack.h"
#include "HostText.h"
#include "ToolError.h"
#include "host/CImage.h"

namespace {

using namespace tool;

// A font file as the test opens it at px: unhinted outlines shaped with
// FreeType's metrics, or, for a face of bitmaps only (colour emoji),
// HarfBuzz's own metrics at px and the nearest strike scaled to px.
class RefFace {
public:
    RefFace(const std::string& file, int index, double px) {
        FT_Init_FreeType(&lib);
        EXPECT_EQ(FT_New_Face(lib, file.c_str(), index, &face), 0) << file;
        const FT_F26Dot6 size = static_cast<FT_F26Dot6>(std::lround(px * 64));
        bitmaps = !FT_IS_SCALABLE(face);
        if (bitmaps) {
            int best = 0; // the one strike of the emoji font is larger than any test size
            for (int i = 0; i < face->num_fixed_sizes; ++i) {
                if (face->available_sizes[i].y_ppem >= size &&
                    face->available_sizes[i].y_ppem < face->available_sizes[best].y_ppem) {
                    best = i;
                }
            }
            FT_Select_Size(face, best);
            scale = static_cast<double>(size) / face->available_sizes[best].y_ppem;
            hb_face_t* hbFace = hb_ft_face_create_referenced(face);
            font = hb_font_create(hbFace);
            hb_face_destroy(hbFace);
            hb_font_set_scale(font, static_cast<int>(size), static_cast<int>(size));
        } else {
            FT_Set_Char_Size(face, 0, size, 72, 72);
            font = hb_ft_font_create_referenced(face);
            hb_ft_font_set_load_flags(font, FT_LOAD_NO_HINTING);
        }
    }
    ~RefFace() {
        hb_font_destroy(font);
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
    hb_font_t* font = nullptr;
    FT_Face face = nullptr;
    bool bitmaps = false;
    double scale = 1;

private:
    FT_Library lib = nullptr;
};

const char* const kLatin = "DejaVu Sans";
const char* const kCjk = "WenQuanYi Micro Hei";
const char* const kEmoji = "Noto Color Emoji";

std::string FileOf(const std::string& family) { return MatchFont(family).file; }
int IndexOf(const std::string& family) { return MatchFont(family).index; }

// A run as the test expects the layout to hold it: its text, the family
// that must draw it and its direction. "\t" is a tab.
struct RunSpec {
    std::string text;
    const char* family;
    bool rightToLeft;
};

struct ExpectedGlyph {
    std::string family;
    uint32_t glyph;
    int64_t pen; // 26.6 from the line's start
};

// Shapes the runs one after the other, left to right, as the test reads the
// line; whitespace and tabs give no glyph, a tab moves to the next stop.
// *width: the line's advance in whole pixels, rounded up.
std::vector<ExpectedGlyph> ShapeRuns(const std::vector<RunSpec>& runs, double px, int tabSize,
                                     std::map<std::string, std::unique_ptr<RefFace>>* faces,
                                     int* width = nullptr) {
    auto face = [&](const std::string& family) -> RefFace& {
        std::unique_ptr<RefFace>& f = (*faces)[family];
        if (f == nullptr) {
            f = std::make_unique<RefFace>(FileOf(family), IndexOf(family), px);
        }
        return *f;
    };
    std::vector<ExpectedGlyph> out;
    int64_t pen = 0;
    for (const RunSpec& run : runs) {
        if (run.text == "\t") {
            hb_codepoint_t space = 0;
            hb_font_get_nominal_glyph(face(kLatin).font, ' ', &space);
            const int64_t stop = hb_font_get_glyph_h_advance(face(kLatin).font, space) * tabSize;
            pen = (pen / stop + 1) * stop;
            continue;
        }
        RefFace& f = face(run.family);
        hb_buffer_t* buf = hb_buffer_create();
        hb_buffer_add_utf8(buf, run.text.data(), static_cast<int>(run.text.size()), 0, -1);
        hb_buffer_set_direction(buf, run.rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_guess_segment_properties(buf);
        hb_shape(f.font, buf, nullptr, 0);
        unsigned n = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
        for (unsigned i = 0; i < n; ++i) {
            if (run.text[info[i].cluster] != ' ') {
                out.push_back({run.family, info[i].codepoint, pen + pos[i].x_offset});
            }
            pen += pos[i].x_advance;
        }
        hb_buffer_destroy(buf);
    }
    if (width != nullptr) {
        *width = static_cast<int>((pen + 63) / 64);
    }
    return out;
}

int64_t Floor64(int64_t v) { return v >= 0 ? v / 64 : -((-v + 63) / 64); }

// The glyph's pixels against FreeType's: an outline drawn at the pen's
// fraction, coverage in the text colour; a colour bitmap scaled to the size,
// in its own colours.
void ExpectPixels(RefFace& f, const ExpectedGlyph& e, const CImage& image, bool colour) {
    if (f.bitmaps) {
        ASSERT_EQ(FT_Load_Glyph(f.face, e.glyph, FT_LOAD_COLOR), 0);
        const FT_Bitmap& bm = f.face->glyph->bitmap;
        ASSERT_EQ(bm.pixel_mode, FT_PIXEL_MODE_BGRA);
        EXPECT_TRUE(colour);
        EXPECT_NEAR(image.width, bm.width * f.scale, 1.0);
        EXPECT_NEAR(image.height, bm.rows * f.scale, 1.0);
        EXPECT_NEAR(image.originX, f.face->glyph->bitmap_left * f.scale, 1.0);
        // Its own colours: some visible pixel is neither grey nor the text colour.
        bool coloured = false;
        for (uint32_t y = 0; y < image.height; ++y) {
            for (uint32_t x = 0; x < image.width; ++x) {
                const uint32_t p = *image.PixelAt(static_cast<int32_t>(x), static_cast<int32_t>(y));
                const uint32_t r = p & 0xFF, g = p >> 8 & 0xFF, b = p >> 16 & 0xFF;
                coloured = coloured || (p >> 24 == 255 && (r != g || g != b));
            }
        }
        EXPECT_TRUE(coloured) << "a colour glyph drawn without colour";
        return;
    }
    const int64_t whole = Floor64(e.pen);
    FT_Load_Glyph(f.face, e.glyph, FT_LOAD_NO_HINTING);
    FT_Outline_Translate(&f.face->glyph->outline, static_cast<FT_Pos>(e.pen - whole * 64), 0);
    FT_Render_Glyph(f.face->glyph, FT_RENDER_MODE_NORMAL);
    const FT_Bitmap& bm = f.face->glyph->bitmap;
    EXPECT_FALSE(colour);
    ASSERT_EQ(image.width, bm.width);
    ASSERT_EQ(image.height, bm.rows);
    EXPECT_EQ(image.originX, f.face->glyph->bitmap_left);
    bool same = true;
    for (unsigned y = 0; y < bm.rows; ++y) {
        for (unsigned x = 0; x < bm.width; ++x) {
            const uint32_t want =
                static_cast<uint32_t>(bm.buffer[y * bm.pitch + x]) << 24 | 0xCC6633;
            same = same && *image.PixelAt(static_cast<int32_t>(x), static_cast<int32_t>(y)) == want;
        }
    }
    EXPECT_TRUE(same) << "glyph pixels differ from FreeType's";
}

struct ScriptCase {
    const char* name;
    std::string text;
    double size;
    std::vector<RunSpec> visualRuns; // the one line, left to right, each in logical order
    int tabSize;
    size_t glyphs; // how many glyphs the line must have; 0: as HarfBuzz shapes the runs
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class ScriptLayout : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptLayout, GlyphsFacesAndPositionsInVisualOrder) {
    const ScriptCase& c = GetParam();
    CFont font(MatchFont(kLatin), c.size);
    TextStyle style{0x3366CC, Align::kLeft};
    style.tabSize = c.tabSize;
    std::unique_ptr<CHostText> text = LayOutText(font, c.text, style);
    std::map<std::string, std::unique_ptr<RefFace>> faces;
    const std::vector<ExpectedGlyph> expected = ShapeRuns(c.visualRuns, c.size, c.tabSize, &faces);
    if (c.glyphs != 0) {
        ASSERT_EQ(expected.size(), c.glyphs) << "the faces no longer shape as the case says";
    }
    ASSERT_EQ(text->GlyphCount(), expected.size());
    EXPECT_EQ(text->Missing(), std::vector<char32_t>{});
    const int64_t shift = static_cast<int64_t>(text->Glyph(0)->x) - Floor64(expected[0].pen);
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("glyph " + std::to_string(i));
        const ExpectedGlyph& e = expected[i];
        EXPECT_EQ(font.FaceFamily(text->Info(i).face), e.family);
        EXPECT_EQ(text->Info(i).glyphId, e.glyph);
        // Whole pixels of the pen, left to right; one baseline.
        EXPECT_EQ(static_cast<int64_t>(text->Glyph(i)->x), shift + Floor64(e.pen));
        EXPECT_EQ(text->Glyph(i)->y, text->Glyph(0)->y);
        ExpectPixels(*faces[e.family], e, *text->Pixels(i), text->Info(i).colour);
    }
    EXPECT_EQ(text->Layout()->lineCount, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptLayout,
    ::testing::Values(
        ScriptCase{"Cjk", "日本語のテキスト", 28, {{"日本語のテキスト", kCjk, false}}, 8, 0},
        // A woman scientist with a medium skin tone (woman, tone, ZWJ,
        // microscope) and a thumbs up with a tone: one glyph each; a
        // grinning face, which DejaVu Sans has too, from the colour face as
        // emoji are drawn.
        ScriptCase{"EmojiZwjAndSkinTone",
                   "\U0001F469\U0001F3FD\u200D\U0001F52C \U0001F44D\U0001F3FD\U0001F600",
                   32,
                   {{"\U0001F469\U0001F3FD\u200D\U0001F52C", kEmoji, false},
                    {" ", kLatin, false},
                    {"\U0001F44D\U0001F3FD\U0001F600", kEmoji, false}},
                   8,
                   3},
        ScriptCase{"Arabic", "مرحبا بالعالم", 30, {{"مرحبا بالعالم", kLatin, true}}, 8, 0},
        ScriptCase{"Hebrew", "שלום עולם", 30, {{"שלום עולם", kLatin, true}}, 8, 0},
        // An RTL word and a number after it in a left-to-right line: the
        // number (and the space before it, which joins the Hebrew) stands
        // between the Latin and the Hebrew.
        ScriptCase{"MixedDirections",
                   "abc שלום 123",
                   30,
                   {{"abc ", kLatin, false}, {"123", kLatin, false}, {"שלום ", kLatin, true}},
                   8,
                   0},
        ScriptCase{"LatinAndCjk",
                   "Tokyo 東京",
                   26,
                   {{"Tokyo ", kLatin, false}, {"東京", kCjk, false}},
                   8,
                   0},
        ScriptCase{"Tabs",
                   "a\tbc\t\td",
                   24,
                   {{"a", kLatin, false},
                    {"\t", kLatin, false},
                    {"bc", kLatin, false},
                    {"\t", kLatin, false},
                    {"\t", kLatin, false},
                    {"d", kLatin, false}},
                   8,
                   4},
        ScriptCase{"TabSizeThree",
                   "abcd\te",
                   24,
                   {{"abcd", kLatin, false}, {"\t", kLatin, false}, {"e", kLatin, false}},
                   3,
                   5}),
    [](const ::testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

struct WrapCase {
    const char* name;
    std::string text;
    double size;
    int maxWidth;
    const char* family;
    size_t atLeastLines;
};

void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class Wrapping : public ::testing::TestWithParam<WrapCase> {};

// The text of each layout line, from its glyphs' clusters: from the first
// cluster of the line to the first of the next (or the end).
std::vector<std::string> LineTexts(const CHostText& t, const std::string& text) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < t.GlyphCount(); ++i) {
        if (i == 0 || t.Info(i).textLine != t.Info(i - 1).textLine) {
            starts.push_back(t.Info(i).cluster);
        }
    }
    std::vector<std::string> lines;
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t end = k + 1 < starts.size() ? starts[k + 1] : text.size();
        std::string line = text.substr(starts[k], end - starts[k]);
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

int WidthOf(const std::string& line, const char* family, double px) {
    std::map<std::string, std::unique_ptr<RefFace>> faces;
    int width = 0;
    ShapeRuns({{line, family, false}}, px, 8, &faces, &width);
    return width;
}

TEST_P(Wrapping, GreedyLinesWithinTheWidth) {
    const WrapCase& c = GetParam();
    CFont font(MatchFont(kLatin), c.size);
    TextStyle style{0xFFFFFF, Align::kLeft};
    style.maxWidth = c.maxWidth;
    std::unique_ptr<CHostText> text = LayOutText(font, c.text, style);
    const std::vector<std::string> lines = LineTexts(*text, c.text);
    ASSERT_GE(lines.size(), c.atLeastLines);
    std::string joined;
    for (size_t k = 0; k < lines.size(); ++k) {
        SCOPED_TRACE("line " + std::to_string(k) + " '" + lines[k] + "'");
        joined += lines[k];
        // Within the width, and greedy: the next piece would not fit.
        EXPECT_LE(WidthOf(lines[k], c.family, c.size), c.maxWidth);
        if (k + 1 < lines.size()) {
            const std::string& next = lines[k + 1];
            const size_t piece = std::string(c.family) == kCjk ? 3 : next.find(' ');
            const std::string longer =
                lines[k] + (std::string(c.family) == kCjk ? "" : " ") + next.substr(0, piece);
            EXPECT_GT(WidthOf(longer, c.family, c.size), c.maxWidth) << "'" << longer << "'";
        }
    }
    std::string flat;
    for (char ch : c.text) {
        if (ch != ' ') {
            flat += ch;
        }
    }
    joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
    EXPECT_EQ(joined, flat) << "every character on some line, in order";
    for (size_t i = 1; i < text->GlyphCount(); ++i) {
        const int dl = text->Info(i).textLine - text->Info(i - 1).textLine;
        EXPECT_EQ(text->Glyph(i)->y - text->Glyph(i - 1)->y,
                  static_cast<float>(dl * font.LineHeight()));
    }
    EXPECT_EQ(text->Layout()->lineCount, static_cast<int>(lines.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Wrapping,
    ::testing::Values(WrapCase{"Latin", "The quick brown fox jumps over the lazy dog", 20, 150,
                               kLatin, 3},
                      // No spaces at all: the breaks fall between ideographs.
                      WrapCase{"Cjk", "日本語の文章は空白なしで折り返す", 24, 100, kCjk, 3}),
    [](const ::testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

TEST(ScriptLayout, AWrappedLineKeepsItsParagraphsDirection) {
    // The paragraph reads left to right (its first strong letter is Latin),
    // so its second line, which starts with Hebrew, does too: the Hebrew
    // word stands left of "xy" there.
    const std::string text = "abcdefgh שלום xy";
    CFont font(MatchFont(kLatin), 24);
    TextStyle style{0xFFFFFF, Align::kLeft};
    style.maxWidth = WidthOf("שלום xy", kLatin, 24) + 1;
    ASSERT_LT(style.maxWidth, WidthOf("abcdefgh שלום", kLatin, 24));
    std::unique_ptr<CHostText> laid = LayOutText(font, text, style);
    float hebrewRight = -1, latinLeft = 1e9f;
    int lines = 0;
    for (size_t i = 0; i < laid->GlyphCount(); ++i) {
        lines = std::max(lines, laid->Info(i).textLine + 1);
        if (laid->Info(i).textLine != 1) {
            continue;
        }
        const bool hebrew = static_cast<unsigned char>(text[laid->Info(i).cluster]) == 0xD7;
        const float x = laid->Glyph(i)->x;
        if (hebrew) {
            hebrewRight = std::max(hebrewRight, x);
        } else {
            latinLeft = std::min(latinLeft, x);
        }
        hebrew ? std::max(hebrewRight, x) : std::min(latinLeft, x);
    }
    EXPECT_EQ(lines, 2);
    EXPECT_LT(hebrewRight, latinLeft);
}

TEST(ScriptLayout, FontFileAndCollectionIndex) {
    struct FileCase {
        std::string fontArg;
        std::string family;
        int index;
    };
    const std::string wqy = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    const std::string serif = "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";
    const FileCase cases[] = {
        {serif, "Liberation Serif", 0},
        {wqy, "WenQuanYi Micro Hei", 0},
        {wqy + "#1", "WenQuanYi Micro Hei Mono", 1},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.fontArg);
        FontMatch m = FindFont(c.fontArg);
        EXPECT_EQ(m.family, c.family);
        EXPECT_EQ(m.index, c.index);
        CFont font(m, 30);
        std::unique_ptr<CHostText> text = LayOutText(font, "Ag", TextStyle{});
        ASSERT_EQ(text->GlyphCount(), 2u);
        // The glyph ids of that face, not of the installed family's first face.
        RefFace ref(m.file, c.index, 30);
        EXPECT_EQ(text->Info(0).glyphId, FT_Get_Char_Index(ref.face, 'A'));
        EXPECT_EQ(text->Info(1).glyphId, FT_Get_Char_Index(ref.face, 'g'));
        EXPECT_EQ(text->Info(0).face, 0u);
    }
    // The mono face advances every Latin letter alike; the proportional does not.
    std::unique_ptr<CFont> mono = std::make_unique<CFont>(FindFont(wqy + "#1"), 30);
    std::unique_ptr<CFont> prop = std::make_unique<CFont>(FindFont(wqy), 30);
    auto advances = [](CFont& f) {
        std::unique_ptr<CHostText> t = LayOutText(f, "iW", TextStyle{});
        return std::make_pair(t->Info(0).advance, t->Info(1).advance);
    };
    EXPECT_EQ(advances(*mono).first, advances(*mono).second);
    EXPECT_NE(advances(*prop).first, advances(*prop).second);
}

} // namespace
