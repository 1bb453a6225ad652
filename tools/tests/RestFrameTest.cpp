// "No Animation" draws the laid-out text exactly where the layout puts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "FontStack.h"
#include "FrameRenderer.h"
#include "HostText.h"
#include "ModuleHost.h"
#include "ToolTestUtil.h"

namespace {

using namespace tool;
using namespace tooltest;

struct RestCase {
    const char* text;
    double size;
    Align align;
    bool transparent;
    int left, top; // where the block goes in the destination
};

// Top, left, bottom, right of the pixels that differ clearly from the backdrop.
std::array<int, 4> InkBox(const RgbaImage& image, const Backdrop& backdrop) {
    std::array<int, 4> box{image.height, image.width, -1, -1};
    RgbaImage plain(image.width, image.height);
    Fill(plain, backdrop.colour, backdrop.transparent ? 0 : 255);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            int d = 0;
            for (int ch = 0; ch < 4; ++ch) {
                d = std::max(d, std::abs(image.At(x, y)[ch] - plain.At(x, y)[ch]));
            }
            if (backdrop.transparent) {
                d = image.At(x, y)[3];
            }
            if (d > 32) {
                box = {std::min(box[0], y), std::min(box[1], x), std::max(box[2], y),
                       std::max(box[3], x)};
            }
        }
    }
    return box;
}

class RestFrame : public ::testing::TestWithParam<RestCase> {};

TEST_P(RestFrame, DrawsTheLayoutAtRest) {
    const RestCase& c = GetParam();
    CModuleHost module(TEXTFX_MODULE_PATH);
    CFont font(MatchFont("DejaVu Sans"), c.size);
    Backdrop backdrop;
    backdrop.width = 400;
    backdrop.height = 200;
    backdrop.colour = 0x203040;
    backdrop.transparent = c.transparent;
    const uint32_t textColour = 0xF0C020;
    std::unique_ptr<CHostText> text =
        LayOutFor(backdrop, font, c.text, TextStyle{textColour, c.align});
    text->Place(c.left, c.top);

    // Expected: each glyph bitmap blended by this test at its rest position.
    std::unique_ptr<CHostText> coloured = LayOutText(font, c.text, TextStyle{textColour, c.align});
    RgbaImage expected(backdrop.width, backdrop.height);
    Fill(expected, backdrop.colour, c.transparent ? 0 : 255);
    DrawAtRest(*coloured, &expected, c.left, c.top);
    if (c.transparent) {
        for (size_t i = 0; i < expected.rgba.size(); i += 4) {
            if (expected.rgba[i + 3] == 0) {
                std::fill(&expected.rgba[i], &expected.rgba[i] + 4, 0);
            }
        }
    }

    CFrameRenderer renderer(module, "No Animation", *text, backdrop, textColour, Playback{});
    for (float t : {0.0f, 0.4f, 1.0f}) {
        RgbaImage frame;
        renderer.Render(t, &frame);
        ASSERT_EQ(frame.width, expected.width);
        ASSERT_EQ(frame.height, expected.height);
        // The module samples each destination pixel 1/65536 pixel above and
        // left of the glyph pixel's centre, so its bilinear weights are 255/256
        // for the pixel and 1/256 for its neighbours, and it blends with >> 8
        // rather than / 255: together at most 4 levels a channel, compared
        // premultiplied (a coverage of 1 may vanish on a transparent backdrop).
        // A glyph one pixel off would differ by far more.
        int worst = 0;
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                const uint8_t* f = frame.At(x, y);
                const uint8_t* e = expected.At(x, y);
                for (int ch = 0; ch < 4; ++ch) {
                    int fv = ch == 3 ? f[3] : f[ch] * f[3] / 255;
                    int ev = ch == 3 ? e[3] : e[ch] * e[3] / 255;
                    worst = std::max(worst, std::abs(fv - ev));
                }
            }
        }
        EXPECT_LE(worst, 4) << "t = " << t;
        // Where the ink is: the same box of clearly covered pixels.
        EXPECT_EQ(InkBox(frame, backdrop), InkBox(expected, backdrop)) << "t = " << t;
        EXPECT_EQ(renderer.Damage().Count(), text->GlyphCount());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RestFrame,
    ::testing::Values(RestCase{"Fig. AVAWAY", 32, Align::kLeft, false, 10, 20},
                      RestCase{"Quartz glyphs\r\njump, vex!", 27.5, Align::kCenter, false, 37, 41},
                      RestCase{"g j ÅÉ\n\nfin", 40, Align::kCenter, true, 5, 3},
                      RestCase{"small", 9, Align::kLeft, true, 0, 0},
                      // One line per script, drawn by fallback faces where
                      // DejaVu Sans has no glyph; emoji in their own colours,
                      // on both kinds of backdrop.
                      RestCase{"日本語のテキスト", 30, Align::kLeft, false, 12, 30},
                      RestCase{"مرحبا بالعالم", 34, Align::kCenter, false, 20, 10},
                      RestCase{"שלום עולם", 34, Align::kLeft, true, 7, 9},
                      RestCase{"abc שלום 123\tend", 28, Align::kLeft, false, 3, 50},
                      RestCase{"\U0001F469\U0001F3FD\u200D\U0001F52C \U0001F44D\U0001F3FD ok", 36,
                               Align::kCenter, false, 30, 40},
                      RestCase{"\U0001F600 \U0001F44D\U0001F3FD clear", 40, Align::kLeft, true, 9,
                               60}),
    [](const ::testing::TestParamInfo<RestCase>& info) {
        return "Case" + std::to_string(info.index);
    });

} // namespace
