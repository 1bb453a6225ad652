// Lossless round trip: the animated WebP decodes to exactly the frames the
// module drew, shown at the times they were drawn for.
#include <gtest/gtest.h>

#include <cmath>

#include "Common.h"
#include "ImageEncoders.h"
#include "ToolTestUtil.h"

namespace {

using namespace tool;
using namespace tooltest;

struct RoundTripCase {
    const char* effect;
    bool transparent;
    uint32_t directionFlag;
    int effort;
};

class WebPRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(WebPRoundTrip, DecodesToTheFramesDrawn) {
    const RoundTripCase& c = GetParam();
    CModuleHost module(TEXTFX_MODULE_PATH);
    CommonOptions o;
    o.backdrop.width = 240;
    o.backdrop.height = 100;
    o.backdrop.transparent = c.transparent;
    o.colour = 0xFF8040;
    o.size = kFitSize;
    o.fps = 12;
    o.duration = 1;
    o.hold = 0.25;
    o.playback.directionFlag = c.directionFlag;
    ResolvedText text = ResolveText(module, c.effect, o);
    std::vector<RgbaImage> drawn;
    PlayTimeline(module, c.effect, text, o, EvenTimes(FrameCount(o)),
                 [&](size_t, RgbaImage& frame, const DirtyRectList&) { drawn.push_back(frame); });
    ASSERT_EQ(drawn.size(), 12u);

    std::vector<DecodedFrame> decoded =
        DecodeWebP(EncodeAnimatedWebP(drawn, WebPTiming{o.fps, o.hold}, c.effort));
    ASSERT_FALSE(decoded.empty());
    // Identical consecutive frames are merged by the encoder, so frames are
    // compared by the time they show: frame i during [i, i + 1) / fps.
    const double frameMs = 1000.0 / o.fps;
    size_t distinct = 1;
    for (size_t i = 0; i < drawn.size(); ++i) {
        const RgbaImage& shown = FrameAt(decoded, (i + 0.5) * frameMs);
        PixelDiff d = Compare(shown, drawn[i]);
        EXPECT_EQ(d.pixels, 0u) << "frame " << i << ", largest difference " << d.maxChannel;
        if (i > 0 && drawn[i].rgba != drawn[i - 1].rgba) {
            ++distinct;
        }
    }
    EXPECT_GE(decoded.size(), distinct);
    if (distinct == 1) {
        // Frames that never change make a still picture.
        EXPECT_EQ(decoded.size(), 1u);
    } else {
        // The last frame stays for its own time and the hold.
        EXPECT_EQ(decoded.back().endMs, static_cast<int>(std::lround(12 * frameMs + 250)));
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, WebPRoundTrip,
                         ::testing::Values(RoundTripCase{"Pop-Up Right", false, 1, 0},
                                           RoundTripCase{"Twirl Fade", true, 1, 25},
                                           RoundTripCase{"Scatter Fade", true, 0, 50},
                                           RoundTripCase{"No Animation", false, 0, 25}));

// The same through the program: -o FILE.webp and --frames DIR in one run.
TEST(WebPRoundTrip, ProgramWritesTheSameFramesAsPng) {
    TempDir dir;
    RunResult r = RunTool({"render",       "Spring Fade", "-o",      dir.File("a.webp"),
                           "--frames",     dir.File("f"), "--fps",   "10",
                           "--duration",   "1",           "--width", "200",
                           "--height",     "90",          "--size",  "fit",
                           "--background", "transparent", "--color", "40c0ff"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<DecodedFrame> decoded = DecodeWebP(ReadFile(dir.File("a.webp")));
    for (int i = 0; i < 10; ++i) {
        char name[32];
        snprintf(name, sizeof(name), "f/frame-%04d.png", i);
        RgbaImage png = ReadPng(dir.File(name));
        PixelDiff d = Compare(FrameAt(decoded, (i + 0.5) * 100.0), png);
        EXPECT_EQ(d.pixels, 0u) << name;
    }
    EXPECT_FALSE(Exists(dir.File("f/frame-0010.png")));
    // The manifest: two comment lines, then one line per frame.
    std::vector<uint8_t> manifest = ReadFile(dir.File("f/frames.txt"));
    EXPECT_EQ(std::count(manifest.begin(), manifest.end(), '\n'), 12);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.webp", "f"}));
}

} // namespace
