// render with the video outputs, as a user runs it: a clip's entrance, hold
// and exit in order, the frame directory beside it, the options' errors, the
// progress line, and nothing left behind by an interruption.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Clip.h"
#include "Common.h"
#include "Progress.h"
#include "ToolError.h"
#include "ToolTestUtil.h"
#include "VideoDecode.h"

namespace {

using namespace tool;
using namespace tooltest;

// Frames the module draws for one part, played in-process.
std::vector<RgbaImage> Part(const CModuleHost& module, const char* effect, ResolvedText& text,
                            CommonOptions o, uint32_t direction, int frames) {
    // The options are taken by value, so setting the direction here leaves the caller's copy as it
    // was for the next part.
    o.playback.directionFlag = direction;
    std::vector<RgbaImage> out;
    // Each frame is copied out, because the callback only receives a reference to it.
    PlayTimeline(module, effect, text, o, EvenTimes(frames),
                 [&](size_t, RgbaImage& f, const DirtyRectList&) { out.push_back(f); });
    return out;
}

TEST(RenderClip, EntranceHoldAndExitInOrder) {
    TempDir dir;
    RunResult r = RunTool({"render",
                           "Pop-Up Center",
                           "--clip",
                           "in=0.5s,hold=250ms,out=0.5",
                           "--exit-effect",
                           "Twirl",
                           "--fps",
                           "20",
                           "--width",
                           "160",
                           "--height",
                           "64",
                           "--size",
                           "fit",
                           "--background",
                           "transparent",
                           "--color",
                           "40c0ff",
                           "--hold",
                           "3",
                           "-o",
                           dir.File("c.mkv"),
                           "--frames",
                           dir.File("f"),
                           "--jobs",
                           "3"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // At 20 fps, 0.5 s is 10 frames, 250 ms is 5 and the exit another 10: 25 in all.
    EXPECT_NE(r.out.find("(25 frames, 160x64,"), std::string::npos) << r.out;

    CModuleHost module(TEXTFX_MODULE_PATH);
    // These settings must mirror the command line above; any difference shows up as differing
    // pixels, not as an error.
    CommonOptions o;
    o.backdrop.width = 160;
    o.backdrop.height = 64;
    o.backdrop.transparent = true;
    o.colour = 0x40C0FF;
    o.size = kFitSize;
    o.fps = 20;
    ResolvedText text = ResolveText(module, "Pop-Up Center", o);
    // Direction 1 plays the entrance and 0 the exit; both parts use the same resolved text.
    std::vector<RgbaImage> want = Part(module, "Pop-Up Center", text, o, 1, 10);
    // A copy, not a reference: the insert below may reallocate the vector and would leave a
    // reference dangling.
    const RgbaImage rest = want.back();
    want.insert(want.end(), 5, rest);
    std::vector<RgbaImage> exit = Part(module, "Twirl", text, o, 0, 10);
    want.insert(want.end(), exit.begin(), exit.end());
    // The parts differ where it matters: the entrance starts from nothing
    // shown, the exit leaves from the rest.
    ASSERT_NE(want.front().rgba, rest.rgba);
    // If an end frame equalled the rest, a part played backwards or left out could go unnoticed in
    // the comparison below.
    ASSERT_NE(exit.back().rgba, rest.rgba);

    // The clip replaces --hold: no frames after the exit.
    DecodedVideo v = DecodeVideo(dir.File("c.mkv"));
    // Asserted before the loop, which indexes both vectors together.
    ASSERT_EQ(v.frames.size(), want.size());
    // 25 frames at 20 fps last 1.25 s, here in microseconds, so the last frame must be shown for
    // its full time too.
    EXPECT_EQ(v.endUs, 1250000);
    for (size_t i = 0; i < want.size(); ++i) {
        // No pixel may differ, so the video has to come back from decoding exactly as drawn,
        // transparency included.
        EXPECT_EQ(Compare(v.frames[i], want[i]).pixels, 0u) << "frame " << i;
        char name[40];
        snprintf(name, sizeof(name), "f/frame-%04zu.png", i);
        EXPECT_EQ(Compare(ReadPng(dir.File(name)), want[i]).pixels, 0u) << name;
    }
    // The manifest: two comment lines, then each frame with its part's t.
    std::vector<uint8_t> bytes = ReadFile(dir.File("f/frames.txt"));
    std::string manifest(bytes.begin(), bytes.end());
    // Two comment lines and 25 frames, each line ended by a newline.
    EXPECT_EQ(std::count(manifest.begin(), manifest.end(), '\n'), 27);
    // The leading newline anchors the match to the start of a line, so 9 can't match inside 19.
    // Frame 9 ends the entrance at t = 1, frame 12 lies in the hold (10 to 14), and frame 15
    // starts the exit with t back at 0.
    EXPECT_NE(manifest.find("\n9 1.000000 "), std::string::npos);
    EXPECT_NE(manifest.find("\n12 1.000000 0 "), std::string::npos); // held: no damage
    EXPECT_NE(manifest.find("\n15 0.000000 "), std::string::npos);
    // The exact listing also proves that no temporary file is left beside the two outputs.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"c.mkv", "f"}));
}

TEST(RenderClip, ClipTimesAndFrameCounts) {
    struct Case {
        const char* text;
        double fps;
        int in, hold, out;
    };
    // Frames are time times fps, rounded: 0.25 s at 20 fps is 5, while 0.02 s is 0.4 and becomes
    // 0. The parts may come in any order, and a missing one counts 0.
    const Case cases[] = {
        {"in=1s,hold=2s,out=1s", 30, 30, 60, 30},
        {"out=500ms,in=0.25", 20, 5, 0, 10},
        {"hold=1s", 24, 0, 24, 0},
        {"in=0.1s,hold=0.02s", 20, 2, 0, 0}, // a hold under half a frame is none
    };
    for (const Case& c : cases) {
        ClipFrames f = CountClipFrames(ParseClip(c.text), c.fps);
        EXPECT_EQ(f.in, c.in) << c.text;
        EXPECT_EQ(f.hold, c.hold) << c.text;
        EXPECT_EQ(f.out, c.out) << c.text;
    }
    struct Bad {
        const char* text;
        double fps;
        const char* message;
    };
    // Most rows fail on the text alone. The last needs the frame rate as well: 0.1 s at 10 fps is
    // a single frame. A trailing comma counts as one more, empty part.
    const Bad bad[] = {
        {"in=1s,in=2s", 30, "in is given twice"},
        {"in=1x", 30, "in='1x' is not a time"},
        {"fade=1s", 30, "'fade=1s' is not in=TIME"},
        {"in=61s", 30, "out of range (0 to 60 s)"},
        {"in=0,out=0", 30, "the clip is empty"},
        {"in=1s,", 30, "'' is not in=TIME"},
        {"in=0.1s", 10, "in is shorter than two frames at 10 fps"},
    };
    for (const Bad& b : bad) {
        try {
            // Both calls stay inside the try, so the test doesn't depend on which of them reports
            // the error.
            CountClipFrames(ParseClip(b.text), b.fps);
            ADD_FAILURE() << b.text << ": no error";
        } catch (const ToolError& e) {
            EXPECT_EQ(e.code, kExitUsage) << b.text;
            EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos)
                << b.text << ": " << e.what();
        }
    }
}

TEST(RenderClip, ProgressShowsFramesAndTimeLeft) {
    struct Case {
        size_t done, total;
        double elapsed;
        const char* want;
    };
    // The bar has 30 cells, filled in proportion and rounded down: 100 of 300 fills 10, 1 of 10000
    // none. The time left is elapsed * (total - done) / done, rounded up: 61.2 s at half way gives
    // 1:02, and 2 s for the first of 10000 gives 19998 s, or 5:33:18. With nothing done there is
    // no rate to go by, and at the end nothing is left, so neither shows a time.
    const Case cases[] = {
        {0, 300, 0.5, "[..............................] 0/300 frames  Stream"},
        {100, 300, 2.0, "[##########....................] 100/300 frames, 0:04 left  Stream"},
        {150, 300, 61.2, "[###############...............] 150/300 frames, 1:02 left  Stream"},
        {1, 10000, 2.0, "[..............................] 1/10000 frames, 5:33:18 left  Stream"},
        {300, 300, 9.0, "[##############################] 300/300 frames  Stream"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgressLine(c.done, c.total, "frames", c.elapsed, "Stream"), c.want);
    }
}

// A relative name whose directory looks like an FFmpeg protocol ("concat:")
// is a file all the same.
TEST(RenderClip, OutputNamesAreFilesNotProtocols) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.File("concat:x").c_str(), 0777), 0);
    // Run from inside the temporary directory so the name can stay relative; an absolute path
    // would no longer begin with "concat:".
    RunResult r = RunTool({"render", "Stream", "-o", "concat:x/a.mp4", "--fps", "10", "--duration",
                           "0.5", "--width", "64", "--height", "32", "--size", "8"},
                          0, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(DecodeVideo(dir.File("concat:x/a.mp4")).frames.size(), 10u);
}

TEST(RenderClip, InterruptedVideoLeavesNothing) {
    TempDir dir;
    // 60 s at 60 fps is 3600 frames of 1280x720, enough work that the run should still be going
    // when it is interrupted.
    RunResult r = RunTool({"render", "Stream", "-o", dir.File("v.mov"), "--frames", dir.File("f"),
                           "--duration", "60", "--fps", "60", "--width", "1280", "--height", "720"},
                          600);
    // 130 is the shell's convention for a stop by SIGINT: 128 plus signal number 2.
    EXPECT_EQ(r.exitCode, 130) << r.err;
    // The directory must be empty again: no partial video, no frame directory and no temporary
    // file.
    EXPECT_EQ(dir.List(), std::vector<std::string>{});
}

} // namespace
