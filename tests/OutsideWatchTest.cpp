// The draw's outside watch: whether the rows of a glyph can write a
// destination pixel outside the rectangle its watch names. The answer is
// compared with what the draw then writes, for every kernel set the
// machine runs: told exactly when a pixel outside changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "glyph/DImage.h"
#include "glyph/RasterKernels.h"
#include "host/CImage.h"
#include "testkit/EngineText.h"
#include "tests/fixture/GlyphFixture.h"

namespace {

// The destination's fill: no draw leaves a pixel it writes at this value
// for the glyphs below. An opaque sample keeps a colour byte below 0xFF and
// any other result has alpha byte 0 (the blend's contract).
constexpr uint32_t kUntouched = 0xFFFFFFFFu;

using fixture::Bitmap;

uint32_t& At(Bitmap& b, uint32_t x, uint32_t y) { return b.pixels[y * b.width + x]; }

// A disc of one colour with soft edges: its box's corners are transparent,
// the usual letter's case.
Bitmap Disc(uint32_t w, uint32_t h, uint32_t margin) {
    Bitmap b = fixture::Transparent(w, h);
    const float cx = 0.5f * static_cast<float>(w - 1);
    const float cy = 0.5f * static_cast<float>(h - 1);
    const float radius = 0.5f * static_cast<float>(std::min(w, h) - 2 * margin);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const float dx = static_cast<float>(x) - cx;
            const float dy = static_cast<float>(y) - cy;
            const float cover =
                std::min(std::max(radius - std::sqrt(dx * dx + dy * dy), 0.0f), 1.0f);
            At(b, x, y) = (static_cast<uint32_t>(cover * 255.0f) << 24) | 0x002060C0u;
        }
    }
    return b;
}

// A stroke two pixels thick from the bottom left to the top right, soft on
// one side: two corners cut deep, two not at all.
Bitmap Stroke(uint32_t w, uint32_t h) {
    Bitmap b = fixture::Transparent(w, h);
    for (uint32_t x = 1; x + 1 < w; ++x) {
        const uint32_t y = (h - 2) - (x - 1) * (h - 3) / (w - 3);
        At(b, x, y) = 0xFF806040u;
        At(b, x, y - 1) = 0x80806040u;
    }
    return b;
}

// Seeded visible pixels of several colours; transparent ones carry colour.
Bitmap Speckle(uint32_t w, uint32_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    Bitmap b = fixture::Transparent(w, h);
    for (uint32_t& p : b.pixels) {
        const uint32_t colour = rng() & 0x007F7F7Fu;
        p = rng() % 100 < 15 ? ((1u + rng() % 255u) << 24) | colour : colour;
    }
    return b;
}

// An engine image of the bitmap's pixels, or of w by h pixels of one value.
CImage* ToImage(const Bitmap& b) {
    CImage* img = testkit::NewImage(b.width, b.height, b.pixels.data());
    EXPECT_NE(img, nullptr);
    return img;
}

CImage* Uniform(uint32_t w, uint32_t h, uint32_t value) {
    const std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, value);
    CImage* img = testkit::NewImage(w, h, pixels.data());
    EXPECT_NE(img, nullptr);
    return img;
}

class Watch final : public CDImage::OutsideWatch {
public:
    explicit Watch(const CiRect& r) : OutsideWatch(r) {}
    void BeforeWritingOutside() override { ++told; }
    int told = 0;
};

struct Pose {
    float scale;
    float rotation;
    float x; // the glyph's centre on the destination
    float y;
    float opacity;
    int32_t margin[4]; // added to the bounds' top, left, bottom, right
};

// The rectangle from the glyph's bounds as the caller reports it
// (truncated, the far sides raised), each side moved out by its margin.
CiRect InsideOf(const CfRect& b, const int32_t margin[4]) {
    return CiRect(static_cast<int32_t>(b.top) - margin[0], static_cast<int32_t>(b.left) - margin[1],
                  static_cast<int32_t>(static_cast<double>(b.bottom) + 0.99) + margin[2],
                  static_cast<int32_t>(static_cast<double>(b.right) + 0.99) + margin[3]);
}

struct Outcome {
    int told;
    bool wroteOutside;
};

// One draw of glyph in pose on a fresh destination of w by h.
Outcome DrawOnce(const Bitmap& glyph, const Pose& p, uint32_t w, uint32_t h) {
    CImage* image = ToImage(glyph);
    CImage* dest = Uniform(w, h, kUntouched);
    if (image == nullptr || dest == nullptr) {
        delete image;
        delete dest;
        return Outcome{-1, false};
    }
    Outcome out{0, false};
    {
        CDImage g;
        g.SetImage(image, 0, false, 0);
        g.SetOpacity(p.opacity, 0);
        g.SetScale(p.scale, false);
        g.SetRotation(p.rotation, false);
        g.SetAnchor(C2Vector(0.5f, 0.5f), C2Vector(0, 0), false, 0);
        g.SetPosition(C2Vector(p.x, p.y), 0);
        const CiRect inside = InsideOf(g.TransformedBounds(), p.margin);
        Watch watch(inside);
        EXPECT_EQ(g.Draw(1, dest, &watch), 0);
        out.told = watch.told;
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const int32_t xi = static_cast<int32_t>(x);
                const int32_t yi = static_cast<int32_t>(y);
                const bool in = xi >= inside.left && xi < inside.right && yi >= inside.top &&
                                yi < inside.bottom;
                if (!in && *dest->PixelAt(xi, yi) != kUntouched) {
                    out.wroteOutside = true;
                }
            }
        }
        g.SetImage(nullptr, 0, false, 0);
    }
    delete image;
    delete dest;
    return out;
}

struct Shape {
    const char* name;
    Bitmap bitmap;
};

Bitmap OnePixel() {
    Bitmap b = fixture::Transparent(7, 6);
    At(b, 3, 2) = 0xFF106040u;
    return b;
}

std::vector<Shape> Shapes() {
    return {{"disc", Disc(23, 21, 2)},
            {"tight disc", Disc(17, 17, 0)},
            {"stroke", Stroke(19, 13)},
            {"speckle", Speckle(15, 18, 7u)},
            {"filled", fixture::Box(9, 12, 0xFF402010u)},
            {"one pixel", OnePixel()}};
}

// Every kernel set the machine runs, restored to the automatic choice after.
class KernelSets {
public:
    KernelSets() { count = raster::AvailableKernelSets(sets, 4); }
    ~KernelSets() { raster::UseKernelSet(nullptr); }
    int count = 0;
    const raster::KernelSet* sets[4] = {};
};

// Told for one pose and shape, checked for every set.
void ExpectToldExactly(const Shape& s, const Pose& p, uint32_t w, uint32_t h, int* told,
                       int* quiet) {
    KernelSets k;
    ASSERT_GT(k.count, 0);
    for (int i = 0; i < k.count; ++i) {
        SCOPED_TRACE(k.sets[i]->name);
        raster::UseKernelSet(k.sets[i]);
        const Outcome o = DrawOnce(s.bitmap, p, w, h);
        ASSERT_GE(o.told, 0);
        ASSERT_LE(o.told, 1);
        EXPECT_EQ(o.told == 1, o.wroteOutside)
            << s.name << " scale " << p.scale << " rotation " << p.rotation << " at " << p.x << ", "
            << p.y << " margins " << p.margin[0] << " " << p.margin[1] << " " << p.margin[2] << " "
            << p.margin[3];
        (o.told == 1 ? *told : *quiet) += 1;
    }
}

} // namespace

// Poses picked by hand: at rest, quarter and eighth turns, the small tilts
// of a marching line, scales that grow and shrink, fractional positions,
// a glyph cut by the destination's edges, and rectangles shrunk by a pixel
// (where the draw does write outside) or grown by up to two.
TEST(OutsideWatchTest, ToldExactlyWhenAPixelOutsideIsWritten) {
    constexpr float kPi = 3.14159265f;
    const Pose poses[] = {
        {1.0f, 0.0f, 30.0f, 28.0f, 1.0f, {0, 0, 0, 0}},
        {1.0f, 0.0f, 30.5f, 28.25f, 1.0f, {0, 0, 0, 0}},
        {1.0f, 0.5f * kPi, 30.25f, 28.75f, 1.0f, {0, 0, 0, 0}},
        {1.0f, 0.25f * kPi, 30.0f, 28.0f, 1.0f, {0, 0, 0, 0}},
        {1.0f, -0.75f * kPi, 31.3f, 27.6f, 0.6f, {0, 0, 0, 0}},
        {1.0f, 0.12f, 30.37f, 28.81f, 1.0f, {0, 0, 0, 0}},
        {1.0f, -0.2f, 29.93f, 28.14f, 1.0f, {0, 0, 0, 0}},
        {1.8f, 0.3f, 30.6f, 28.4f, 1.0f, {0, 0, 0, 0}},
        {0.55f, -1.1f, 30.1f, 28.9f, 1.0f, {0, 0, 0, 0}},
        {2.6f, 2.9f, 30.45f, 28.55f, 1.0f, {0, 0, 0, 0}},
        {1.0f, 0.4f, 3.2f, 2.7f, 1.0f, {0, 0, 0, 0}},
        {1.3f, -0.6f, 58.8f, 53.9f, 1.0f, {0, 0, 0, 0}},
        {1.0f, 0.12f, 30.37f, 28.81f, 1.0f, {-1, -1, -1, -1}},
        {1.0f, 0.0f, 30.0f, 28.0f, 1.0f, {-1, 0, 0, 0}},
        {1.0f, 0.0f, 30.0f, 28.0f, 1.0f, {0, 0, 0, -1}},
        {1.0f, 0.7f, 30.2f, 28.3f, 1.0f, {2, 1, 2, 1}},
        {1.0f, -2.2f, 30.8f, 28.1f, 1.0f, {0, 2, 0, 2}},
    };
    int told = 0;
    int quiet = 0;
    for (const Shape& s : Shapes()) {
        for (const Pose& p : poses) {
            ExpectToldExactly(s, p, 62, 57, &told, &quiet);
        }
    }
    EXPECT_GT(told, 0);
    EXPECT_GT(quiet, 0);
}

// Seeded poses over every shape: any rotation, scales from 0.4 to 3,
// positions anywhere on (and partly off) the destination, margins of -1 to
// 2 pixels a side. Both answers come many times.
TEST(OutsideWatchTest, ToldExactlyOnSeededPoses) {
    std::mt19937 rng(61107u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int told = 0;
    int quiet = 0;
    const std::vector<Shape> shapes = Shapes();
    for (int n = 0; n < 600; ++n) {
        SCOPED_TRACE(n);
        Pose p{};
        p.scale = 0.4f + 2.6f * unit(rng) * unit(rng);
        p.rotation = 6.2831853f * unit(rng) - 3.1415927f;
        if (n % 3 == 0) {
            p.rotation *= 0.05f; // the small tilts most moving text has
        }
        p.x = -6.0f + 60.0f * unit(rng);
        p.y = -6.0f + 54.0f * unit(rng);
        p.opacity = n % 4 == 0 ? 0.5f : 1.0f;
        for (int32_t& m : p.margin) {
            m = static_cast<int32_t>(rng() % 4) - 1;
        }
        ExpectToldExactly(shapes[static_cast<size_t>(n) % shapes.size()], p, 48, 42, &told, &quiet);
    }
    EXPECT_GT(told, 100);
    EXPECT_GT(quiet, 100);
}
