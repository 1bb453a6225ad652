// Every animation format written and read back through FFmpeg's demuxers
// and decoders, as a player reads it: the frame count, the frame rate and
// every frame's time exact; pixels bit-exact where the format is lossless
// and within a stated error where it is not; alpha kept where the format has
// it; the colour tags a player needs to show the colours right.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/mathematics.h>
}

#include <webp/demux.h>

#include <cmath>
#include <set>

#include "Common.h"
#include "ToolError.h"
#include "ToolTestUtil.h"
#include "VideoDecode.h"
#include "VideoEncoders.h"

namespace {

using namespace tool;
using namespace tooltest;

// Every frame time is whole milliseconds (Matroska) and centiseconds (GIF).
constexpr double kFps = 20;
constexpr AVRational kFrameTime{1, 20};
constexpr double kHold = 0.25;
constexpr uint32_t kTextColour = 0xFF8040;

struct Drawn {
    CommonOptions options;
    std::vector<RgbaImage> frames;
};

// A second of "Pop-Up Center": glyphs that grow from nothing, so frames hold
// every coverage from 0 to 255 at many sizes.
const Drawn& Draw(bool transparent) {
    static Drawn drawn[2];
    Drawn& d = drawn[transparent ? 1 : 0];
    if (!d.frames.empty()) {
        return d;
    }
    CModuleHost module(TEXTFX_MODULE_PATH);
    CommonOptions& o = d.options;
    o.backdrop.width = 256;
    o.backdrop.height = 96;
    o.backdrop.transparent = transparent;
    o.colour = kTextColour;
    o.size = kFitSize;
    o.fps = kFps;
    o.duration = 1;
    ResolvedText text = ResolveText(module, "Pop-Up Center", o);
    PlayTimeline(
        module, "Pop-Up Center", text, o, EvenTimes(FrameCount(o)),
        [&](size_t, RgbaImage& frame, const DirtyRectList&) { d.frames.push_back(frame); });
    return d;
}

AnimationSettings SettingsFor(const CommonOptions& o) {
    AnimationSettings s;
    s.width = o.backdrop.width;
    s.height = o.backdrop.height;
    s.fps = o.fps;
    s.holdSeconds = kHold;
    s.transparent = o.backdrop.transparent;
    s.threads = 2;
    return s;
}

void Write(OutputFormat format, const AnimationSettings& s, const std::vector<RgbaImage>& frames,
           const std::string& path) {
    std::unique_ptr<CAnimationWriter> w = MakeAnimationWriter(format, s, path);
    for (int pass = 0; pass < w->Passes(); ++pass) {
        for (const RgbaImage& f : frames) {
            w->Add(f);
        }
        w->EndPass();
    }
    w->Finish();
}

// PSNR of the BT.709 luma, the measure video codecs are judged by; colour
// is checked apart (see ColoursOfTheEdge and the background test).
double LumaPsnr(const RgbaImage& a, const RgbaImage& b) {
    double sum = 0;
    auto y = [](const uint8_t* p) { return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]; };
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        const double d = y(&a.rgba[i]) - y(&b.rgba[i]);
        sum += d * d;
    }
    return sum == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 * (a.rgba.size() / 4) / sum);
}

bool SameTime(int64_t ts, AVRational tb, int64_t ticks, AVRational unit) {
    return av_compare_ts(ts, tb, ticks, unit) == 0;
}

enum class Fidelity { kExact, kLossy, kPalette };

struct FormatCase {
    OutputFormat format;
    const char* decoder; // "" for the stream's own
    Fidelity fidelity;
    bool video; // constant frame rate: the hold is repeated frames
    bool alpha; // keeps an alpha plane (GIF: one bit)
    bool yuv;
};

std::string Name(const ::testing::TestParamInfo<std::tuple<FormatCase, bool>>& info) {
    return std::string(FormatName(std::get<0>(info.param).format)) +
           (std::get<1>(info.param) ? "Transparent" : "Opaque");
}

class RoundTrip : public ::testing::TestWithParam<std::tuple<FormatCase, bool>> {};

TEST_P(RoundTrip, DecodesToTheFramesDrawnAtTheirTimes) {
    const FormatCase& c = std::get<0>(GetParam());
    const bool transparent = std::get<1>(GetParam());
    const Drawn& d = Draw(transparent);
    TempDir dir;
    const std::string path = dir.File(std::string("a.") + FormatName(c.format));
    Write(c.format, SettingsFor(d.options), d.frames, path);
    const DecodedVideo v = DecodeVideo(path, c.decoder);

    // Timing. Video repeats the last frame for the hold; GIF and APNG show it longer.
    const size_t n = d.frames.size();
    const size_t holdFrames = c.video ? static_cast<size_t>(std::lround(kHold * kFps)) : 0;
    ASSERT_EQ(v.frames.size(), n + holdFrames);
    for (size_t i = 0; i < v.pts.size(); ++i) {
        EXPECT_TRUE(SameTime(v.pts[i], v.timeBase, static_cast<int64_t>(i), kFrameTime))
            << "frame " << i << " at " << v.pts[i] << " x " << v.timeBase.num << "/"
            << v.timeBase.den;
    }
    const AVRational end =
        av_add_q(av_mul_q(AVRational{static_cast<int>(n), 1}, kFrameTime), av_d2q(kHold, 1000));
    if (c.video) {
        EXPECT_EQ(av_cmp_q(v.frameRate, AVRational{20, 1}), 0)
            << v.frameRate.num << "/" << v.frameRate.den;
        EXPECT_TRUE(SameTime(v.endUs, AVRational{1, 1000000}, end.num, AVRational{1, end.den}))
            << v.endUs << " us";
    } else {
        // Each frame lasts one frame time; the last one the hold as well.
        for (size_t i = 0; i + 1 < n; ++i) {
            EXPECT_TRUE(SameTime(v.durations[i], v.timeBase, 1, kFrameTime)) << "frame " << i;
        }
        EXPECT_TRUE(SameTime(v.pts.back() + v.durations.back(), v.timeBase, end.num,
                             AVRational{1, end.den}));
    }

    // Colour tags: BT.709 and the range, on every YUV stream.
    if (c.yuv) {
        EXPECT_EQ(v.primaries, AVCOL_PRI_BT709);
        EXPECT_EQ(v.transfer, AVCOL_TRC_BT709);
        EXPECT_EQ(v.matrix, AVCOL_SPC_BT709);
        EXPECT_EQ(v.range, AVCOL_RANGE_MPEG);
    }
    const bool alphaKept = c.alpha && transparent;
    if (c.fidelity == Fidelity::kLossy) {
        EXPECT_EQ(v.alpha, alphaKept) << "decoded pixel format " << v.pixelFormat;
    }

    for (size_t i = 0; i < v.frames.size(); ++i) {
        const RgbaImage& src = d.frames[std::min(i, n - 1)];
        const RgbaImage& out = v.frames[i];
        ASSERT_EQ(out.width, src.width);
        ASSERT_EQ(out.height, src.height);
        if (c.fidelity == Fidelity::kExact) {
            PixelDiff diff = Compare(out, src);
            EXPECT_EQ(diff.pixels, 0u)
                << "frame " << i << ", largest difference " << diff.maxChannel;
        } else if (c.fidelity == Fidelity::kLossy) {
            EXPECT_GE(LumaPsnr(OverBlack(out), OverBlack(src)), 40.0) << "frame " << i;
            if (alphaKept) {
                EXPECT_GE(Psnr(out, src, 8), 40.0) << "alpha of frame " << i;
            }
        } else {
            // GIF: alpha is one bit, cut at 128; the colour of every opaque
            // pixel within 24 levels a channel of the colour drawn.
            size_t wrongAlpha = 0;
            int worst = 0;
            for (size_t k = 0; k < src.rgba.size(); k += 4) {
                const bool opaque = src.rgba[k + 3] >= 128;
                wrongAlpha += (out.rgba[k + 3] == (opaque ? 255 : 0)) ? 0 : 1;
                for (int ch = 0; ch < 3 && opaque; ++ch) {
                    worst = std::max(worst, std::abs(out.rgba[k + ch] - src.rgba[k + ch]));
                }
            }
            EXPECT_EQ(wrongAlpha, 0u) << "frame " << i;
            EXPECT_LE(worst, 24) << "frame " << i;
        }
    }
}

const FormatCase kCases[] = {
    {OutputFormat::kMkv, "", Fidelity::kExact, true, true, false},
    {OutputFormat::kApng, "", Fidelity::kExact, false, true, false},
    {OutputFormat::kMp4, "", Fidelity::kLossy, true, false, true},
    // FFmpeg's own VP9 decoder skips the alpha plane; libvpx's reads it.
    {OutputFormat::kWebm, "libvpx-vp9", Fidelity::kLossy, true, true, true},
    {OutputFormat::kMov, "", Fidelity::kLossy, true, true, true},
    {OutputFormat::kGif, "", Fidelity::kPalette, false, true, false},
};

INSTANTIATE_TEST_SUITE_P(Formats, RoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()), Name);

// The edge of transparent text keeps the text's colour: no dark or grey
// fringe from the black under the transparent pixels.
TEST(RoundTripColour, EdgesOfTransparentTextKeepTheirColour) {
    const Drawn& d = Draw(true);
    for (const FormatCase& c : kCases) {
        if (c.fidelity != Fidelity::kLossy || !c.alpha) {
            continue;
        }
        TempDir dir;
        const std::string path = dir.File(std::string("a.") + FormatName(c.format));
        Write(c.format, SettingsFor(d.options), d.frames, path);
        const DecodedVideo v = DecodeVideo(path, c.decoder);
        const RgbaImage& last = v.frames.back();
        size_t edge = 0;
        int worst = 0;
        for (size_t k = 0; k < last.rgba.size(); k += 4) {
            if (last.rgba[k + 3] < 64 || last.rgba[k + 3] > 192) {
                continue;
            }
            ++edge;
            for (int ch = 0; ch < 3; ++ch) {
                const int want = static_cast<int>(kTextColour >> (16 - 8 * ch) & 0xFF);
                worst = std::max(worst, std::abs(last.rgba[k + ch] - want));
            }
        }
        EXPECT_GT(edge, 100u) << FormatName(c.format);
        EXPECT_LE(worst, 24) << FormatName(c.format);
    }
}

// A plain background decodes to its own colour: the matrix and the range
// the file is tagged with are the ones its pixels were converted with.
TEST(RoundTripColour, BackgroundKeepsItsColour) {
    const Drawn& d = Draw(false);
    const uint32_t bg = d.options.backdrop.colour;
    for (const FormatCase& c : kCases) {
        TempDir dir;
        const std::string path = dir.File(std::string("a.") + FormatName(c.format));
        Write(c.format, SettingsFor(d.options), d.frames, path);
        const RgbaImage& corner = DecodeVideo(path, c.decoder).frames.back();
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_NEAR(corner.At(2, 2)[ch], static_cast<int>(bg >> (16 - 8 * ch) & 0xFF), 2)
                << FormatName(c.format) << " channel " << ch;
        }
    }
}

// GIF: every colour shown is one of the file's own palette.
TEST(RoundTripGif, EveryPixelIsAColourOfItsPalette) {
    for (bool transparent : {false, true}) {
        const Drawn& d = Draw(transparent);
        TempDir dir;
        const std::string path = dir.File("a.gif");
        AnimationSettings s = SettingsFor(d.options);
        s.dither = "bayer";
        Write(OutputFormat::kGif, s, d.frames, path);
        const std::vector<uint8_t> bytes = ReadFile(path);
        // Header (6), screen descriptor (7, the table's size in byte 10's low bits),
        // then the global colour table.
        ASSERT_GE(bytes.size(), 13u);
        ASSERT_TRUE(bytes[10] & 0x80) << "no global colour table";
        const size_t entries = size_t{2} << (bytes[10] & 7);
        ASSERT_GE(bytes.size(), 13 + 3 * entries);
        std::set<uint32_t> palette;
        for (size_t i = 0; i < entries; ++i) {
            const uint8_t* p = &bytes[13 + 3 * i];
            palette.insert(uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
        }
        std::set<uint32_t> used;
        for (const RgbaImage& f : DecodeVideo(path).frames) {
            for (size_t k = 0; k < f.rgba.size(); k += 4) {
                if (f.rgba[k + 3] == 255) {
                    used.insert(uint32_t{f.rgba[k]} << 16 | uint32_t{f.rgba[k + 1]} << 8 |
                                f.rgba[k + 2]);
                } else {
                    EXPECT_EQ(f.rgba[k + 3], 0);
                }
            }
        }
        // Transparent text is one colour; over the background, its edges blend.
        EXPECT_GT(used.size(), transparent ? 0u : 8u);
        for (uint32_t colour : used) {
            EXPECT_TRUE(palette.count(colour)) << std::hex << colour << " is not in the palette";
        }
    }
}

// --loop: the play count stored in each format that has one.
uint32_t StoredPlays(OutputFormat format, const std::vector<uint8_t>& b) {
    if (format == OutputFormat::kGif) {
        // The NETSCAPE2.0 block counts repetitions after the first play;
        // without it the animation plays once.
        const std::string tag = "NETSCAPE2.0";
        auto at = std::search(b.begin(), b.end(), tag.begin(), tag.end());
        if (at == b.end()) {
            return 1;
        }
        const size_t i = static_cast<size_t>(at - b.begin()) + tag.size() + 2;
        const uint32_t repeats = b[i] | uint32_t{b[i + 1]} << 8;
        return repeats == 0 ? 0 : repeats + 1;
    }
    if (format == OutputFormat::kApng) {
        const std::string tag = "acTL";
        auto at = std::search(b.begin(), b.end(), tag.begin(), tag.end());
        const size_t i = static_cast<size_t>(at - b.begin()) + 8; // after frame count
        return uint32_t{b[i]} << 24 | uint32_t{b[i + 1]} << 16 | uint32_t{b[i + 2]} << 8 | b[i + 3];
    }
    WebPData data{b.data(), b.size()};
    WebPDemuxer* demux = WebPDemux(&data);
    const uint32_t loops = WebPDemuxGetI(demux, WEBP_FF_LOOP_COUNT);
    WebPDemuxDelete(demux);
    return loops;
}

TEST(RoundTripLoop, PlayCountIsStored) {
    const Drawn& d = Draw(true);
    for (OutputFormat format : {OutputFormat::kGif, OutputFormat::kApng, OutputFormat::kWebP}) {
        for (int plays : {0, 1, 3}) {
            TempDir dir;
            const std::string path = dir.File(std::string("a.") + FormatName(format));
            AnimationSettings s = SettingsFor(d.options);
            s.plays = plays;
            Write(format, s, d.frames, path);
            EXPECT_EQ(StoredPlays(format, ReadFile(path)), static_cast<uint32_t>(plays))
                << FormatName(format);
        }
    }
}

TEST(Encoders, AMissingEncoderIsNamed) {
    try {
        RequireEncoder("no-such-codec");
        FAIL() << "no error";
    } catch (const ToolError& e) {
        EXPECT_EQ(e.code, kExitOutput);
        EXPECT_NE(std::string(e.what()).find("'no-such-codec' encoder"), std::string::npos)
            << e.what();
    }
    for (const FormatCase& c : kCases) {
        EXPECT_NO_THROW(RequireEncoder(EncoderName(c.format))) << FormatName(c.format);
    }
}

TEST(Encoders, FormatsFollowTheExtension) {
    struct Case {
        const char* path;
        bool known;
        OutputFormat format;
    };
    const Case cases[] = {
        {"a.mp4", true, OutputFormat::kMp4},          {"dir.webm/A.MOV", true, OutputFormat::kMov},
        {"x.apng", true, OutputFormat::kApng},        {"x.png", true, OutputFormat::kPng},
        {"clip.mkv", true, OutputFormat::kMkv},       {"a.gif", true, OutputFormat::kGif},
        {"a.webp", true, OutputFormat::kWebP},        {"a.avi", false, OutputFormat::kPng},
        {"dir.mp4/noext", false, OutputFormat::kPng}, {"mp4", false, OutputFormat::kPng},
    };
    for (const Case& c : cases) {
        OutputFormat f = OutputFormat::kPng;
        EXPECT_EQ(FormatFromPath(c.path, &f), c.known) << c.path;
        if (c.known) {
            EXPECT_EQ(f, c.format) << c.path;
        }
    }
}

// Transparent pixels take the nearest visible colour within reach, rows
// first, then columns; what shows does not change.
TEST(Encoders, BleedFillsOnlyTransparentPixelsNearTheText) {
    RgbaImage image(7, 5);
    auto put = [&](int x, int y, uint32_t rgb, uint8_t a) {
        uint8_t* p = image.At(x, y);
        p[0] = static_cast<uint8_t>(rgb >> 16), p[1] = static_cast<uint8_t>(rgb >> 8);
        p[2] = static_cast<uint8_t>(rgb), p[3] = a;
    };
    put(1, 2, 0xFF0000, 255);
    put(5, 2, 0x00FF00, 40);
    const RgbaImage before = image;
    BleedUnderTransparent(image, 2);
    auto rgb = [&](int x, int y) {
        const uint8_t* p = image.At(x, y);
        return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    };
    struct Expect {
        int x, y;
        uint32_t rgb;
    };
    const Expect cases[] = {
        {0, 2, 0xFF0000}, {2, 2, 0xFF0000}, // beside the red pixel
        {3, 2, 0xFF0000},                   // a tie: the earlier (left) one
        {4, 2, 0x00FF00}, {6, 2, 0x00FF00}, // beside the faint green one
        {1, 0, 0xFF0000}, {1, 4, 0xFF0000}, // columns reach two rows up and down,
        {0, 4, 0xFF0000}, {6, 0, 0x00FF00}, // from the rows' fill too: the corners
        {3, 1, 0xFF0000},
    };
    for (const Expect& e : cases) {
        EXPECT_EQ(rgb(e.x, e.y), e.rgb) << e.x << "," << e.y;
    }
    for (size_t k = 3; k < image.rgba.size(); k += 4) {
        EXPECT_EQ(image.rgba[k], before.rgba[k]);
    }
    EXPECT_EQ(rgb(1, 2), 0xFF0000u);
    EXPECT_EQ(rgb(5, 2), 0x00FF00u);
    // Three columns from anything visible: untouched.
    RgbaImage far(8, 1);
    far.At(0, 0)[0] = 200, far.At(0, 0)[3] = 255;
    BleedUnderTransparent(far, 2);
    EXPECT_EQ(far.At(2, 0)[0], 200);
    EXPECT_EQ(far.At(3, 0)[0], 0);
}

} // namespace
