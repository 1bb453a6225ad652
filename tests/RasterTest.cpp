// Glyph rasterisation: the scratch copy, the inverse-mapped scan, sampling
// and blending, checked by hand on small cases and against a plain
// per-pixel reference on many random ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "glyph/DImage.h"
#include "glyph/RasterKernels.h"
#include "host/CImage.h"
#include "host/CNavigator.h"
#include "host/ErrorWord.h"
#include "host/HostFaults.h"
#include "testkit/ReferenceDraw.h"
#include "tests/fixture/GlyphFixture.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A glyph bitmap or destination content, row-major.
struct Pixels {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> px;
    uint32_t& at(uint32_t x, uint32_t y) { return px[y * width + x]; }
    uint32_t at(uint32_t x, uint32_t y) const { return px[y * width + x]; }
};

Pixels Make(uint32_t w, uint32_t h, uint32_t fill = 0) {
    Pixels p;
    p.width = w;
    p.height = h;
    p.px.assign(static_cast<size_t>(w) * h, fill);
    return p;
}

CImage* ToImage(const Pixels& p) {
    CImage* img = CImage::New(p.width, p.height);
    EXPECT_NE(img, nullptr);
    if (img != nullptr) {
        for (uint32_t y = 0; y < p.height; ++y) {
            for (uint32_t x = 0; x < p.width; ++x) {
                *img->PixelAt(static_cast<int32_t>(x), static_cast<int32_t>(y)) = p.at(x, y);
            }
        }
    }
    return img;
}

Pixels FromImage(const CSpoolGrid* img) {
    Pixels p = Make(img->width, img->height);
    for (uint32_t y = 0; y < p.height; ++y) {
        for (uint32_t x = 0; x < p.width; ++x) {
            p.at(x, y) = *img->PixelAt(static_cast<int32_t>(x), static_cast<int32_t>(y));
        }
    }
    return p;
}

// A glyph image over its own host image, and a destination, for one test.
struct Scene {
    Scene(const Pixels& glyphPixels, uint32_t destW, uint32_t destH, uint32_t destFill)
        : glyphImage(ToImage(glyphPixels)), dest(ToImage(Make(destW, destH, destFill))) {
        glyph.SetImage(glyphImage, 0, false, 0);
    }
    ~Scene() {
        glyph.SetImage(nullptr, 0, false, 0);
        delete glyphImage;
        delete dest;
    }
    void Place(float x, float y, float ax = 0.0f, float ay = 0.0f) {
        glyph.SetAnchor(C2Vector(ax, ay), C2Vector(0, 0), false, 0);
        glyph.SetPosition(C2Vector(x, y), 0);
    }
    // Opacity, scale and rotation, then the position of the glyph's centre.
    void Pose(float opacity, float scale, float rotation, float x, float y) {
        glyph.SetOpacity(opacity, 0);
        glyph.SetScale(scale, false);
        glyph.SetRotation(rotation, false);
        Place(x, y, 0.5f, 0.5f);
    }
    int32_t Draw(uint32_t planeNumber = 1) { return glyph.Draw(planeNumber, dest); }
    Pixels Dest() const { return FromImage(dest); }

    CImage* glyphImage;
    CImage* dest;
    CDImage glyph;
};

// The plain per-pixel reference of the rasteriser (testkit/ReferenceDraw.h),
// applied to dest as a Draw on plane 1.
void ReferenceDraw(const CDImage& g, Pixels& dest) {
    testkit::ReferenceDraw(g, 1, dest.px.data(), dest.width, dest.height);
}

// Index of the first differing pixel, or -1.
long FirstDifference(const Pixels& a, const Pixels& b) {
    for (size_t i = 0; i < a.px.size(); ++i) {
        if (a.px[i] != b.px[i]) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

} // namespace

// A 2 by 1 glyph, g0 = 0xFF204080 (opaque) and g1 = 0x80C06010, anchor (0, 0),
// scale 1, rotation 0, position (10.25, 5), over 0xFF808080.
//
// Scratch, 4 by 3 (C = colour only, alpha 0):
//   row 0: C(g0) C(g0) C(g1) C(g1)
//   row 1: C(g0) g0    g1    C(g1)
//   row 2: as row 0
// Bounds: w1 = 1, h1 = 0, box -1..2 by -1..1 about (0.5, 0), TA = (-0.5, 0):
//   top 4, left 9.25, bottom 6, right 12.25 -> area rows 3..6, columns 8..12.
// Mapping: a = 65536, b = 0, e = -10.25 * 65536, f = -5 * 65536; with the
//   border and the half pixel U = 65536 (x - 9.25) + 32767 = 65536 (x - 9) + 16383
//   and V = 65536 (y - 4) + 32767. umax = 3 * 65536 - 1, vmax = 2 * 65536 - 1:
//   inside for x 9..11 and y 4..5, with su = x - 9, sv = y - 4, fx = 63, fy = 127.
// (9, 4): one colour, alphas 0 0 / 0 255: bot = 0 + floor(255*63/256) = 62,
//   alpha = floor(62*127/256) = 30, S = 0x1E204080. Blend at 30 over 0x80:
//   byte 2 128 + floor(-96*30/256) = 116, byte 1 128 + floor(-64*30/256) = 120,
//   byte 0 stays 128 -> 0x00747880.
// (10, 4): colours differ. Bytes 2/0 along x: 0x20 -> 0xC0: 32 + ((160*63 + 128)
//   >> 8) = 71; 0x80 -> 0x10: 128 + floor((-112*63 + 128)/256) = 100; both rows
//   alike, so fy keeps them. Byte 1: 0x40 -> 0x60 = 72 in both rows. Alpha: top
//   0, bottom 255 -> 128 = 255 + floor((-127*63 + 128)/256) = 224; then 0 -> 224
//   at 127: (224*127 + 128) >> 8 = 111. S = 0x6F474864. Blend at 111:
//   128 + floor(-57*111/256) = 103, 128 + floor(-56*111/256) = 103,
//   128 + floor(-28*111/256) = 115 -> 0x00676773.
// (11, 4): one colour, alphas 0 0 / 128 0: bot = 128 + floor(-128*63/256) = 96,
//   alpha = floor(96*127/256) = 47; blend at 47: 128 + floor(64*47/256) = 139,
//   128 + floor(-32*47/256) = 122, 128 + floor(-112*47/256) = 107 -> 0x008B7A6B.
// Row 5 has the rows of the neighbourhood swapped: alphas 62 + floor(-62*127/256)
//   = 31, 224 + floor((-224*127 + 128)/256) = 113, 96 - 48 = 48, giving
//   0x00747880, 0x00666773, 0x008C7A6B. x = 8 and 12 map outside; rows 3 and 6 too.
TEST(RasterTest, HandWorkedTwoPixelGlyph) {
    Pixels g = Make(2, 1);
    g.at(0, 0) = 0xFF204080u;
    g.at(1, 0) = 0x80C06010u;
    Scene scene(g, 16, 10, 0xFF808080u);
    scene.Place(10.25f, 5.0f);
    const CfRect r = scene.glyph.TransformedBounds();
    EXPECT_FLOAT_EQ(r.top, 4.0f);
    EXPECT_FLOAT_EQ(r.left, 9.25f);
    EXPECT_FLOAT_EQ(r.bottom, 6.0f);
    EXPECT_FLOAT_EQ(r.right, 12.25f);
    ASSERT_EQ(scene.Draw(), 0);

    Pixels expected = Make(16, 10, 0xFF808080u);
    expected.at(9, 4) = 0x00747880u;
    expected.at(10, 4) = 0x00676773u;
    expected.at(11, 4) = 0x008B7A6Bu;
    expected.at(9, 5) = 0x00747880u;
    expected.at(10, 5) = 0x00666773u;
    expected.at(11, 5) = 0x008C7A6Bu;
    const Pixels got = scene.Dest();
    for (uint32_t y = 0; y < 10; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            EXPECT_EQ(got.at(x, y), expected.at(x, y)) << "pixel (" << x << ", " << y << ")";
        }
    }
}

TEST(RasterTest, KernelsOnHandValues) {
    // Alpha-only case rounds toward minus infinity: 255 -> 0 at fx 1 gives
    // 255 + floor(-255/256) = 254.
    EXPECT_EQ(raster::SampleBilinear(0xFF112233u, 0x00112233u, 0xFF112233u, 0x00112233u, 1, 0),
              0xFE112233u);
    // Equal neighbourhoods come back unchanged whatever the weights.
    EXPECT_EQ(raster::SampleBilinear(0x7F010203u, 0x7F010203u, 0x7F010203u, 0x7F010203u, 200, 9),
              0x7F010203u);
    EXPECT_EQ(raster::BlendPixel(0x12345678u, 0xFF000001u), 0xFF000001u);
    EXPECT_EQ(raster::BlendPixel(0x12345678u, 0xFF000000u), 0xFF000000u); // opaque black too
    // Alpha 0 still writes: the colour stays, the alpha byte is cleared.
    EXPECT_EQ(raster::BlendPixel(0xFF345678u, 0x00FFFFFFu), 0x00345678u);
    EXPECT_EQ(raster::ScaleAlpha(0xFF010203u, 128), 0x7F010203u);
    EXPECT_EQ(raster::ScaleAlpha(0xFF010203u, 256), 0xFF010203u);
}

TEST(RasterTest, ScratchOfTenByEightGlyphHasColouredTransparentBorder) {
    Pixels g = Make(10, 8);
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 10; ++x) {
            g.at(x, y) = ((0x40u + 16 * y) << 24) | (y << 16) | (x << 8) | (x * 8 + y);
        }
    }
    Scene scene(g, 40, 40, 0);
    scene.glyphImage->originX = 5;
    scene.glyphImage->originY = -3;
    scene.Place(20, 20);
    ASSERT_EQ(scene.Draw(), 0);
    const CImage* s = scene.glyph.scratch;
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->width, 12u);
    ASSERT_EQ(s->height, 10u);
    EXPECT_EQ(s->originX, 4);
    EXPECT_EQ(s->originY, -4);
    const Pixels sp = FromImage(s);
    for (uint32_t y = 0; y < 10; ++y) {
        for (uint32_t x = 0; x < 12; ++x) {
            const uint32_t gx = std::min(std::max(x, 1u), 10u) - 1;
            const uint32_t gy = std::min(std::max(y, 1u), 8u) - 1;
            const bool border = x == 0 || y == 0 || x == 11 || y == 9;
            const uint32_t want = border ? (g.at(gx, gy) & 0x00FFFFFFu) : g.at(gx, gy);
            EXPECT_EQ(sp.at(x, y), want) << "scratch (" << x << ", " << y << ")";
        }
    }
}

struct OpacityCase {
    float opacity;
    uint32_t m; // trunc(opacity * 256)
};

TEST(RasterTest, ScratchAlphaIsScaledByOpacity) {
    const OpacityCase cases[] = {{1.0f, 256}, {0.5f, 128}, {0.3f, 76}, {0.003f, 0}};
    Pixels g = Make(4, 3);
    const uint32_t alphas[] = {0, 1, 2, 127, 128, 200, 254, 255, 17, 99, 3, 250};
    for (size_t i = 0; i < 12; ++i) {
        g.px[i] = (alphas[i] << 24) | 0x00A1B2C3u;
    }
    for (const OpacityCase& c : cases) {
        SCOPED_TRACE(c.opacity);
        Scene scene(g, 20, 20, 0);
        scene.Place(8, 8);
        scene.glyph.SetOpacity(c.opacity, 0);
        ASSERT_EQ(scene.Draw(), 0);
        ASSERT_NE(scene.glyph.scratch, nullptr);
        EXPECT_EQ(scene.glyph.pixelsDirty, 0);
        const Pixels sp = FromImage(scene.glyph.scratch);
        for (uint32_t y = 0; y < 3; ++y) {
            for (uint32_t x = 0; x < 4; ++x) {
                const uint32_t a = g.at(x, y) >> 24;
                EXPECT_EQ(sp.at(x + 1, y + 1), (((a * c.m) >> 8) << 24) | 0x00A1B2C3u);
            }
        }
    }
}

TEST(RasterTest, OpacityBelowHalfAStepDrawsNothingAndDoesNotRebuild) {
    Pixels g = Make(6, 6, 0xFF102030u);
    Scene scene(g, 20, 20, 0x11111111u);
    scene.Place(5, 5);
    scene.glyph.SetOpacity(0.001f, 0);
    EXPECT_EQ(scene.Draw(), 0);
    EXPECT_EQ(scene.glyph.scratch, nullptr);
    EXPECT_EQ(scene.glyph.pixelsDirty, 1);
    EXPECT_EQ(FirstDifference(scene.Dest(), Make(20, 20, 0x11111111u)), -1);

    // A scratch built at full opacity is not rebuilt for 0.001 either.
    scene.glyph.SetOpacity(1.0f, 0);
    ASSERT_EQ(scene.Draw(), 0);
    scene.glyph.SetOpacity(0.001f, 0);
    const Pixels before = scene.Dest();
    EXPECT_EQ(scene.Draw(), 0);
    EXPECT_EQ(scene.glyph.pixelsDirty, 1);
    EXPECT_EQ(FromImage(scene.glyph.scratch).at(3, 3), 0xFF102030u);
    EXPECT_EQ(FirstDifference(scene.Dest(), before), -1);
}

TEST(RasterTest, OpacityRoundingToZeroCoverageBuildsButDrawsNothing) {
    Pixels g = Make(6, 6, 0xFF102030u);
    Scene scene(g, 20, 20, 0x11111111u);
    scene.Place(5, 5);
    scene.glyph.SetOpacity(0.003f, 0); // 256 * 0.003 + 0.5 truncates to 1, m = 0
    EXPECT_EQ(scene.Draw(), 0);
    ASSERT_NE(scene.glyph.scratch, nullptr);
    EXPECT_EQ(scene.glyph.pixelsDirty, 0);
    for (uint32_t v : FromImage(scene.glyph.scratch).px) {
        EXPECT_LT(v, 0x01000000u);
    }
    EXPECT_EQ(FirstDifference(scene.Dest(), Make(20, 20, 0x11111111u)), -1);
}

// 10 by 8 opaque box at (20, 15), anchor (0, 0): su = x - 19, sv = y - 14,
// fx = fy = 127. Neighbourhoods wholly inside need su in 1..9 and sv in 1..7:
// 9 by 7 pixels get the colour itself; the ring around them (11 by 9 in all)
// is blended with alpha 126 and ends with byte 3 = 0; nothing else changes.
TEST(RasterTest, OpaqueOneColourGlyphAtRestWritesExactColour) {
    const uint32_t colour = 0xFF3366CCu;
    const uint32_t background = 0x80112233u;
    Scene scene(Make(10, 8, colour), 48, 40, background);
    scene.Place(20, 15);
    ASSERT_EQ(scene.Draw(), 0);
    const Pixels d = scene.Dest();
    for (uint32_t y = 0; y < d.height; ++y) {
        for (uint32_t x = 0; x < d.width; ++x) {
            SCOPED_TRACE(testing::Message() << "(" << x << ", " << y << ")");
            const bool inner = x >= 20 && x <= 28 && y >= 15 && y <= 21;
            const bool ring = !inner && x >= 19 && x <= 29 && y >= 14 && y <= 22;
            if (inner) {
                EXPECT_EQ(d.at(x, y), colour);
            } else if (ring) {
                EXPECT_EQ(d.at(x, y) >> 24, 0u);
            } else {
                EXPECT_EQ(d.at(x, y), background);
            }
        }
    }
    // Edge alpha 126 over byte 0x33 -> 0xCC: 0x33 + floor(153*126/256) = 126.
    EXPECT_EQ(d.at(24, 14) & 0xFFu, 0x33u + (153u * 126u >> 8));
}

TEST(RasterTest, OtherPlaneDrawsNothing) {
    Scene scene(Make(6, 6, 0xFF102030u), 20, 20, 0);
    scene.Place(5, 5);
    EXPECT_EQ(scene.Draw(2), 0);
    EXPECT_EQ(scene.glyph.scratch, nullptr);
    EXPECT_EQ(scene.glyph.pixelsDirty, 1);
    EXPECT_EQ(FirstDifference(scene.Dest(), Make(20, 20, 0)), -1);
}

TEST(RasterTest, ActiveAreaUnchangedOffDestinationElseWhole) {
    Scene scene(Make(6, 6, 0xFF102030u), 30, 20, 0);
    const CiRect custom(1, 2, 3, 4);
    scene.dest->SetActiveArea(custom);
    const CiRect set = scene.dest->ActiveArea();
    const float offPositions[][2] = {{-100, 5}, {5, -100}, {200, 5}, {5, 200}};
    for (const auto& p : offPositions) {
        scene.Place(p[0], p[1]);
        EXPECT_EQ(scene.Draw(), 0);
        EXPECT_EQ(scene.dest->ActiveArea(), set);
    }
    EXPECT_EQ(FirstDifference(scene.Dest(), Make(30, 20, 0)), -1);
    // Partly inside (clipped at the left edge): drawn, then the whole area.
    scene.Place(-3, 5);
    EXPECT_EQ(scene.Draw(), 0);
    EXPECT_EQ(scene.dest->ActiveArea(), CiRect(0, 0, 20, 30));
    EXPECT_EQ(scene.Dest().at(0, 7), 0xFF102030u);
}

// A 12 by 12 frame two pixels thick: the 8 by 8 hole is scratch columns and
// rows 3..10, so destination pixels with su, sv in 3..9 (x, y = 22..28 at
// position (20, 20)) see only transparent neighbours and keep their value.
TEST(RasterTest, TransparentNeighbourhoodIsNeverWritten) {
    Pixels g = Make(12, 12, 0xFF00FF00u);
    for (uint32_t y = 2; y < 10; ++y) {
        for (uint32_t x = 2; x < 10; ++x) {
            g.at(x, y) = 0x00ABCDEFu;
        }
    }
    const uint32_t background = 0x7F7F7F7Fu;
    Scene scene(g, 48, 48, background);
    scene.Place(20, 20);
    ASSERT_EQ(scene.Draw(), 0);
    const Pixels d = scene.Dest();
    for (uint32_t y = 22; y <= 28; ++y) {
        for (uint32_t x = 22; x <= 28; ++x) {
            EXPECT_EQ(d.at(x, y), background) << "(" << x << ", " << y << ")";
        }
    }
    EXPECT_NE(d.at(21, 25), background); // the frame's inner edge is drawn
    EXPECT_EQ(d.at(20, 25), 0xFF00FF00u);
}

struct DegenerateCase {
    const char* name;
    float scale;
    float rotation;
    float x;
    float y;
    bool areaReset; // the bounds meet the destination, so its area ends whole
};

// A vanishing scale, a non-number or an enormous position must not reach an
// undefined conversion or read outside the scratch image; nothing is drawn.
TEST(RasterTest, DegenerateTransformsDrawNothing) {
    const DegenerateCase cases[] = {
        {"scale 0", 0.0f, 0.0f, 20, 20, true},
        {"tiny scale far out", 1e-6f, 0.3f, 20, 20, true},
        {"scale fitting no 16.16 value", 1.0f / 40000.0f, 0.0f, 20, 20, true},
        {"rotation NaN", 1.0f, kNaN, 20, 20, false},
        {"position NaN", 1.0f, 0.0f, kNaN, 20, false},
        {"position huge", 1.0f, 0.0f, 1e30f, -1e30f, false},
        {"position infinite", 1.0f, 0.0f, std::numeric_limits<float>::infinity(), 20, false},
    };
    for (const DegenerateCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(Make(8, 8, 0xFF445566u), 40, 40, 0x01020304u);
        scene.dest->SetActiveArea(CiRect(1, 1, 2, 2));
        scene.glyph.SetScale(c.scale, false);
        scene.glyph.SetRotation(c.rotation, false);
        scene.Place(c.x, c.y, 0.5f, 0.5f);
        EXPECT_EQ(scene.Draw(), 0);
        EXPECT_EQ(FirstDifference(scene.Dest(), Make(40, 40, 0x01020304u)), -1);
        EXPECT_EQ(scene.dest->ActiveArea(),
                  c.areaReset ? CiRect(0, 0, 40, 40) : CiRect(1, 1, 2, 2));
    }
}

TEST(RasterTest, SmallestFittingScaleStillMatchesReference) {
    // 1/256: a = 2^24, the whole glyph shrinks into a fraction of a pixel.
    Pixels g = Make(300, 4, 0xFF808080u);
    Scene scene(g, 16, 16, 0xFF000000u);
    scene.glyph.SetScale(1.0f / 256.0f, false);
    scene.Place(8.4f, 8.6f, 0.5f, 0.5f);
    Pixels expected = scene.Dest();
    ReferenceDraw(scene.glyph, expected);
    ASSERT_EQ(scene.Draw(), 0);
    EXPECT_EQ(FirstDifference(scene.Dest(), expected), -1);
}

TEST(RasterTest, StageStatusesGoToTheErrorWord) {
    Scene scene(Make(5, 5, 0xFF102030u), 20, 20, 0);
    scene.Place(5, 5);
    err_ = 77;
    EXPECT_EQ(scene.Draw(), 0);
    EXPECT_EQ(err_, 0);
}

// Every allocation the first build makes is failed in turn: the draw reports
// 9, nothing is drawn, nothing leaks, and later draws stay blank until a
// change of opacity rebuilds the scratch image.
TEST(RasterTest, ScratchCreationFailureDrawsNothingUntilRebuilt) {
    const Pixels g = Make(7, 5, 0xFF405060u);
    bool succeeded = false;
    for (uint32_t n = 1; n <= 8 && !succeeded; ++n) {
        SCOPED_TRACE(n);
        Scene scene(g, 24, 24, 0);
        scene.Place(10, 10);
        const int32_t live = HostFaults::LiveObjects();
        HostFaults::Reset();
        HostFaults::FailAllocation(n);
        err_ = 0;
        const int32_t status = scene.Draw();
        HostFaults::Reset();
        if (status == 0) {
            succeeded = true; // the build needs fewer than n allocations
            EXPECT_NE(scene.glyph.scratch, nullptr);
            continue;
        }
        EXPECT_EQ(status, 9);
        EXPECT_EQ(err_, 9);
        EXPECT_EQ(scene.glyph.pixelsDirty, 0);
        EXPECT_EQ(FirstDifference(scene.Dest(), Make(24, 24, 0)), -1);
        if (scene.glyph.scratch == nullptr) {
            EXPECT_EQ(HostFaults::LiveObjects(), live);
        }
        EXPECT_EQ(scene.Draw(), 0); // not rebuilt: still blank
        EXPECT_EQ(FirstDifference(scene.Dest(), Make(24, 24, 0)), -1);
        scene.glyph.SetOpacity(0.5f, 0);
        EXPECT_EQ(scene.Draw(), 0);
        EXPECT_NE(scene.Dest().at(12, 12), 0u);
    }
    EXPECT_TRUE(succeeded);
}

// A failed resize keeps the scratch image of the previous glyph; it is too
// small for the new one and must not be read.
TEST(RasterTest, FailedResizeForLargerGlyphDrawsNothing) {
    Scene scene(Make(4, 4, 0xFF405060u), 40, 40, 0);
    scene.Place(10, 10);
    ASSERT_EQ(scene.Draw(), 0);
    CImage* larger = ToImage(Make(20, 16, 0xFF998877u));
    scene.glyph.SetImage(larger, 0, false, 0);
    scene.dest->SetIVs(0);
    HostFaults::Reset();
    HostFaults::FailResize(1);
    EXPECT_EQ(scene.Draw(), 9);
    HostFaults::Reset();
    ASSERT_NE(scene.glyph.scratch, nullptr);
    EXPECT_EQ(scene.glyph.scratch->width, 6u);
    EXPECT_EQ(scene.Draw(), 0);
    EXPECT_EQ(FirstDifference(scene.Dest(), Make(40, 40, 0)), -1);
    scene.glyph.SetOpacity(0.9f, 0); // a successful rebuild draws again
    EXPECT_EQ(scene.Draw(), 0);
    EXPECT_EQ(scene.glyph.scratch->width, 22u);
    EXPECT_NE(FirstDifference(scene.Dest(), Make(40, 40, 0)), -1);
    scene.glyph.SetImage(scene.glyphImage, 0, false, 0);
    delete larger;
}

// An engine grid whose size members are beyond any scratch image (written
// directly; the engine's own constructors never make one): adding the
// border must not wrap around to a tiny scratch image that the rows would
// then read far past. The draw refuses to build, draws nothing, and draws
// again once the glyph's grid is sane.
TEST(RasterTest, GlyphSizeBeyondAnyScratchImageDrawsNothing) {
    const uint32_t huge[] = {UINT32_MAX, UINT32_MAX - 1};
    for (uint32_t size : huge) {
        for (bool width : {true, false}) {
            SCOPED_TRACE(testing::Message() << (width ? "width " : "height ") << size);
            Scene scene(Make(4, 4, 0xFF405060u), 40, 40, 0);
            scene.Place(10, 10);
            ASSERT_EQ(scene.Draw(), 0);
            scene.dest->SetIVs(0);
            uint32_t& member = width ? scene.glyphImage->width : scene.glyphImage->height;
            const uint32_t real = member;
            member = size;
            scene.glyph.SetOpacity(0.5f, 0); // asks for a rebuild at the new size
            EXPECT_EQ(scene.Draw(), 9);
            EXPECT_EQ(scene.Draw(), 0);
            EXPECT_EQ(FirstDifference(scene.Dest(), Make(40, 40, 0)), -1);
            member = real;
            scene.glyph.SetOpacity(0.6f, 0);
            EXPECT_EQ(scene.Draw(), 0);
            EXPECT_NE(FirstDifference(scene.Dest(), Make(40, 40, 0)), -1);
        }
    }
}

TEST(RasterTest, DrawLeavesScratchStateAsBuilt) {
    Scene scene(Make(5, 4, 0xFF405060u), 20, 20, 0);
    scene.glyphImage->originX = 3;
    scene.glyphImage->originY = 2;
    scene.Place(6, 6);
    ASSERT_EQ(scene.Draw(), 0);
    ASSERT_EQ(scene.Draw(), 0);
    EXPECT_EQ(scene.glyph.scratch->originX, 2);
    EXPECT_EQ(scene.glyph.scratch->originY, 1);
    EXPECT_EQ(scene.glyph.scratch->ActiveArea(), CiRect(0, 0, 6, 7));
    EXPECT_EQ(scene.glyphImage->originX, 3);
    EXPECT_EQ(scene.glyphImage->ActiveArea(), CiRect(0, 0, 4, 5));
}

// ---------------------------------------------------------------------------
// Random glyphs and transforms, each case drawn twice (a second transform,
// sometimes a new opacity), against the reference. Rerun one case with
// TEXTFX_RASTER_CASE=<n>. The reference shares the sine and cosine with the
// code under test, so agreement alone cannot show that every target draws
// the same pixels: a CRC of all outputs, the same on every target, does.
// TEXTFX_PRINT_GOLDEN=1 prints it again after an intended, reviewed change.

namespace {

Pixels RandomGlyph(std::mt19937& rng) {
    const uint32_t w = 1 + rng() % 40;
    const uint32_t h = 1 + rng() % 40;
    Pixels g = Make(w, h);
    const uint32_t kind = rng() % 5;
    const uint32_t colour = rng() & 0x00FFFFFFu;
    const float cx = (w - 1) * 0.5f, cy = (h - 1) * 0.5f;
    const float radius = 0.5f * std::min(w, h) + 0.5f;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t& p = g.at(x, y);
            switch (kind) {
            case 0: // noise of every alpha and colour
                p = rng();
                break;
            case 1: { // antialiased one-colour disc, opaque inside
                const float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
                const float cover = std::min(std::max(radius - d, 0.0f), 1.0f);
                p = (static_cast<uint32_t>(cover * 255.0f) << 24) | colour;
                break;
            }
            case 2: // a few colours in opaque blocks with transparent gaps
                p = (rng() % 4 == 0)
                        ? 0u
                        : (0xFF000000u |
                           ((x / 3 + y / 3) % 3 == 0 ? colour : ~colour & 0x00FFFFFFu));
                break;
            case 3: // sparse
                p = (rng() % 10 == 0) ? rng() | 0x01000000u : rng() & 0x00FFFFFFu;
                break;
            default: // transparent
                p = rng() & 0x00FFFFFFu;
                break;
            }
        }
    }
    return g;
}

void RandomTransform(std::mt19937& rng, CDImage& g, uint32_t destW, uint32_t destH) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const uint32_t scaleKind = rng() % 20;
    float s;
    if (scaleKind == 0) {
        s = std::pow(10.0f, -6.0f + 4.5f * unit(rng)); // tiny: overflow and wrap-around
    } else if (scaleKind == 1) {
        s = 1.0f;
    } else {
        s = std::pow(2.0f, -4.0f + 7.0f * unit(rng));
    }
    const uint32_t rotKind = rng() % 8;
    const float theta = rotKind == 0   ? 0.0f
                        : rotKind == 1 ? 1.5707964f
                                       : (unit(rng) - 0.5f) * 14.0f;
    // One draw per statement: the order in which a call's arguments are
    // evaluated differs between compilers, and so would the cases.
    const float offsetY = unit(rng) * 10 - 5;
    const float offsetX = unit(rng) * 10 - 5;
    const float anchorY = unit(rng);
    const float anchorX = unit(rng);
    const float positionY = unit(rng) * (destH + 60.0f) - 30.0f;
    const float positionX = unit(rng) * (destW + 60.0f) - 30.0f;
    g.SetScale(s, false);
    g.SetRotation(theta, false);
    g.SetAnchor(C2Vector(anchorX, anchorY), C2Vector(offsetX, offsetY), false, 0);
    g.SetPosition(C2Vector(positionX, positionY), 0);
}

} // namespace

constexpr uint32_t kRandomCasesCrc = 0x188E592Au;

TEST(RasterTest, MatchesPlainReferenceOnRandomCases) {
    constexpr int kCases = 1500;
    constexpr uint32_t kDestW = 72;
    constexpr uint32_t kDestH = 56;
    int first = 0;
    int last = kCases - 1;
    if (const char* one = std::getenv("TEXTFX_RASTER_CASE")) {
        first = last = std::atoi(one);
    }
    long drawnPixels = 0;
    uint32_t crc = 0;
    for (int n = first; n <= last; ++n) {
        SCOPED_TRACE(testing::Message() << "case " << n);
        std::mt19937 rng(0x5EED0000u + static_cast<uint32_t>(n));
        const Pixels g = RandomGlyph(rng);
        Pixels dest = Make(kDestW, kDestH);
        for (uint32_t& p : dest.px) {
            p = rng();
        }
        CImage* glyphImage = ToImage(g);
        CImage* destImage = ToImage(dest);
        if (rng() % 4 == 0) {
            glyphImage->originX = static_cast<int32_t>(rng() % 5) - 2;
            glyphImage->originY = static_cast<int32_t>(rng() % 5) - 2;
        }
        CDImage glyph;
        glyph.SetImage(glyphImage, 0, false, 0);
        glyph.SetOpacity(rng() % 3 == 0 ? 1.0f : static_cast<float>(rng() % 1001) / 1000.0f, 0);
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1 && rng() % 2 == 0) {
                glyph.SetOpacity(static_cast<float>(rng() % 1001) / 1000.0f, 0);
            }
            RandomTransform(rng, glyph, kDestW, kDestH);
            const Pixels before = dest;
            ReferenceDraw(glyph, dest);
            ASSERT_EQ(glyph.Draw(1, destImage), 0);
            const Pixels got = FromImage(destImage);
            const long diff = FirstDifference(got, dest);
            ASSERT_EQ(diff, -1) << "pass " << pass << " pixel (" << diff % kDestW << ", "
                                << diff / kDestW << "): got " << std::hex << got.px[diff]
                                << " want " << dest.px[diff];
            for (size_t i = 0; i < dest.px.size(); ++i) {
                drawnPixels += dest.px[i] != before.px[i];
            }
            crc = fixture::Crc32(got.px.data(), got.px.size() * sizeof(uint32_t), crc);
        }
        glyph.SetImage(nullptr, 0, false, 0);
        delete glyphImage;
        delete destImage;
    }
    // The cases must actually draw: a rasteriser that drew nothing would
    // agree with a reference that drew nothing.
    if (first != last) {
        EXPECT_GT(drawnPixels, 200000);
        if (std::getenv("TEXTFX_PRINT_GOLDEN") != nullptr) {
            std::printf("constexpr uint32_t kRandomCasesCrc = 0x%08Xu;\n", crc);
        } else {
            EXPECT_EQ(crc, kRandomCasesCrc);
        }
    }
}

// A glyph whose visible pixels sit inside a wide transparent margin: the rows
// sample only the part of the scratch image that reaches them, which must
// change no pixel against the reference, which samples all of it. Visible
// pixels lie on every edge of the visible box, where leaving out one
// neighbourhood too many would show.
TEST(RasterTest, TransparentMarginIsLeftOutWithoutChangingAPixel) {
    constexpr uint32_t kW = 40, kH = 30;
    constexpr uint32_t kLeft = 9, kTop = 5, kRight = 3, kBottom = 7;
    std::mt19937 rng(0x3A961u);
    Pixels g = Make(kW, kH);
    for (uint32_t y = 0; y < kH; ++y) {
        for (uint32_t x = 0; x < kW; ++x) {
            const bool inside = x >= kLeft && x < kW - kRight && y >= kTop && y < kH - kBottom;
            const bool edge =
                x == kLeft || x == kW - kRight - 1 || y == kTop || y == kH - kBottom - 1;
            // Transparent pixels keep a colour, as text rasterisers leave them.
            g.at(x, y) =
                inside && (edge || rng() % 3 != 0) ? (rng() | 0x01000000u) : (rng() & 0x00FFFFFFu);
        }
    }
    struct Case {
        float scale, rotation, x, y;
    };
    const Case cases[] = {
        {1.0f, 0.0f, 30.25f, 20.5f}, {1.0f, 0.0f, 30.0f, 20.0f},       {0.37f, 0.2f, 31.7f, 22.1f},
        {1.9f, -0.7f, 29.3f, 25.8f}, {3.3f, 1.5707964f, 33.1f, 21.4f}, {2.5f, 3.0f, 35.6f, 30.2f},
        {1.0f, -2.2f, 28.9f, 24.4f}, {0.8f, 0.0f, 30.5f, 19.75f},
    };
    constexpr uint32_t kDestW = 80, kDestH = 64;
    long changed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " rotation " << c.rotation);
        Scene scene(g, kDestW, kDestH, 0xFF406080u);
        ASSERT_EQ(scene.glyph.firstColumn, static_cast<int32_t>(kLeft));
        ASSERT_EQ(scene.glyph.lastRow, static_cast<int32_t>(kH - kBottom - 1));
        scene.Pose(0.8f, c.scale, c.rotation, c.x, c.y);
        Pixels want = scene.Dest();
        const Pixels before = want;
        ReferenceDraw(scene.glyph, want);
        ASSERT_EQ(scene.Draw(), 0);
        const Pixels got = scene.Dest();
        const long diff = FirstDifference(got, want);
        ASSERT_EQ(diff, -1) << "pixel (" << diff % kDestW << ", " << diff / kDestW << "): got "
                            << std::hex << got.px[diff] << " want " << want.px[diff];
        changed += FirstDifference(got, before) >= 0;
    }
    EXPECT_EQ(changed, static_cast<long>(sizeof cases / sizeof cases[0]));
}

namespace {

// A one-colour antialiased disc, its transparent pixels keeping the colour,
// inside a transparent margin of other colours (width by height, the disc
// in the middle leaving margin pixels on every side).
Pixels OneColourDiscInAMargin(uint32_t width, uint32_t height, uint32_t margin, uint32_t colour) {
    Pixels g = Make(width, height);
    const float cx = 0.5f * static_cast<float>(width - 1);
    const float cy = 0.5f * static_cast<float>(height - 1);
    const float radius = 0.5f * static_cast<float>(std::min(width, height) - 2 * margin);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const float dx = static_cast<float>(x) - cx;
            const float dy = static_cast<float>(y) - cy;
            const float cover =
                std::min(std::max(radius - std::sqrt(dx * dx + dy * dy), 0.0f), 1.0f);
            const bool far =
                x + 1 < margin || y + 1 < margin || x + margin > width || y + margin > height;
            g.at(x, y) = far ? (0x00010203u * (x + 7 * y)) & 0x00FFFFFFu
                             : (static_cast<uint32_t>(cover * 255.0f) << 24) | colour;
        }
    }
    return g;
}

} // namespace

// Glyphs of one colour where the rows sample them, drawn from their plane of
// alpha quads by the kernels that have one (the others from the scratch
// image): the margin outside the sampled part may have any colour, and a
// single pixel of another colour inside it, even a transparent one, must not
// change a pixel. Moved, turned, scaled and faded, against the reference.
TEST(RasterTest, OneColourGlyphsMatchTheReferenceWhateverTheirMargin) {
    struct Transform {
        float scale, rotation, x, y, opacity;
    };
    const Transform transforms[] = {
        {1.0f, 0.0f, 30.0f, 20.0f, 1.0f}, {1.0f, 0.0f, 30.4f, 20.7f, 0.6f},
        {1.7f, 0.0f, 31.3f, 22.9f, 1.0f}, {0.6f, 0.0f, 29.2f, 21.1f, 0.9f},
        {1.2f, 0.5f, 32.6f, 24.4f, 1.0f}, {0.9f, -2.6f, 28.1f, 23.3f, 0.35f},
    };
    struct Glyph {
        const char* name;
        uint32_t odd; // a pixel of another colour (alpha kept): 0 for none
        uint32_t oddX, oddY;
    };
    const Glyph glyphs[] = {
        {"one colour inside its margin", 0, 0, 0},
        {"another colour on the visible ring", 0x00808080u, 6, 20},
        {"another colour in the disc", 0x00000001u, 20, 20},
    };
    constexpr uint32_t kDestW = 80, kDestH = 64;
    for (const Glyph& glyph : glyphs) {
        Pixels g = OneColourDiscInAMargin(41, 40, 6, 0x002060C0u);
        if (glyph.odd != 0) {
            g.at(glyph.oddX, glyph.oddY) ^= glyph.odd;
        }
        for (const Transform& t : transforms) {
            SCOPED_TRACE(testing::Message() << glyph.name << ", scale " << t.scale << " rotation "
                                            << t.rotation << " opacity " << t.opacity);
            Scene scene(g, kDestW, kDestH, 0xFF406080u);
            ASSERT_GE(scene.glyph.firstColumn, 6);
            scene.Pose(t.opacity, t.scale, t.rotation, t.x, t.y);
            Pixels want = scene.Dest();
            const Pixels before = want;
            ReferenceDraw(scene.glyph, want);
            ASSERT_NE(FirstDifference(want, before), -1);
            // Twice: the second draw finds the plane (if any) built.
            for (int pass = 0; pass < 2; ++pass) {
                ASSERT_EQ(scene.Draw(), 0);
                ASSERT_EQ(FirstDifference(scene.Dest(), want), -1) << "pass " << pass;
                delete scene.dest;
                scene.dest = ToImage(before);
            }
        }
    }
}

// Every single failure of an allocation or a resize on the first draw of a
// one-colour glyph: a draw that still succeeds (the plane of quads was what
// could not be made) gives the reference's pixels, and so does the next
// rebuild.
TEST(RasterTest, OneColourGlyphsDrawTheSameWhenTheirPlaneCannotBeMade) {
    const Pixels g = OneColourDiscInAMargin(30, 26, 2, 0x00C08040u);
    long survived = 0;
    for (bool resize : {false, true}) {
        for (uint32_t n = 1; n <= 8; ++n) {
            SCOPED_TRACE(testing::Message() << (resize ? "resize " : "allocation ") << n);
            Scene scene(g, 64, 48, 0xFF204060u);
            scene.glyph.SetRotation(0.3f, false);
            scene.Place(31.4f, 22.6f, 0.5f, 0.5f);
            Pixels want = scene.Dest();
            const Pixels before = want;
            ReferenceDraw(scene.glyph, want);
            HostFaults::Reset();
            if (resize) {
                HostFaults::FailResize(n);
            } else {
                HostFaults::FailAllocation(n);
            }
            const int32_t status = scene.Draw();
            const bool fired = (resize ? HostFaults::Resizes() : HostFaults::Allocations()) >= n;
            HostFaults::Reset();
            if (status != 0 || !fired) {
                continue; // the scratch image itself, or nothing, failed
            }
            ++survived;
            EXPECT_EQ(FirstDifference(scene.Dest(), want), -1);
            scene.glyph.SetOpacity(0.7f, 0);
            delete scene.dest;
            scene.dest = ToImage(before);
            want = before;
            ReferenceDraw(scene.glyph, want);
            ASSERT_EQ(scene.Draw(), 0);
            EXPECT_EQ(FirstDifference(scene.Dest(), want), -1);
        }
    }
    if (raster::QuadFiller() != nullptr) {
        // The plane's object, its engine record and its pixels.
        EXPECT_EQ(survived, 3);
    }
}

// What a draw asks of the engine depends on the machine, not on the kernel
// set a test chose: a failure injected at the n-th allocation hits the same
// object whichever set draws. Glyphs of one colour and of several, built,
// faded (rebuilt) and given a new image.
TEST(RasterTest, EngineRequestsOfADrawDoNotDependOnTheKernelSet) {
    const raster::KernelSet* sets[8];
    const int n = raster::AvailableKernelSets(sets, 8);
    Pixels several = OneColourDiscInAMargin(30, 26, 2, 0x00C08040u);
    several.at(15, 13) ^= 0x00000100u;
    const Pixels glyphs[] = {OneColourDiscInAMargin(30, 26, 2, 0x00C08040u), several};
    for (const Pixels& g : glyphs) {
        uint32_t wantAllocations = 0, wantResizes = 0;
        for (int k = 0; k < n; ++k) {
            SCOPED_TRACE(sets[k]->name);
            raster::UseKernelSet(sets[k]);
            Scene scene(g, 64, 48, 0xFF204060u);
            CImage* other = ToImage(OneColourDiscInAMargin(20, 34, 3, 0x00102030u));
            scene.Pose(1.0f, 1.1f, 0.4f, 31.4f, 22.6f);
            HostFaults::Reset();
            EXPECT_EQ(scene.Draw(), 0);
            scene.glyph.SetOpacity(0.5f, 0);
            EXPECT_EQ(scene.Draw(), 0);
            scene.glyph.SetImage(other, 0, false, 0);
            EXPECT_EQ(scene.Draw(), 0);
            const uint32_t allocations = HostFaults::Allocations();
            const uint32_t resizes = HostFaults::Resizes();
            HostFaults::Reset();
            scene.glyph.SetImage(scene.glyphImage, 0, false, 0);
            delete other;
            raster::UseKernelSet(nullptr);
            if (k == 0) {
                wantAllocations = allocations;
                wantResizes = resizes;
                continue;
            }
            EXPECT_EQ(allocations, wantAllocations);
            EXPECT_EQ(resizes, wantResizes);
        }
    }
}

namespace {

// A watch that counts what a draw tells it.
class CountingWatch final : public CDImage::OutsideWatch {
public:
    explicit CountingWatch(const CiRect& r) : OutsideWatch(r) {}
    void BeforeWritingOutside() override { ++told; }
    int told = 0;
};

} // namespace

// Whether a draw may write outside its watch's rectangle depends on the
// glyph's alphas alone: a glyph of one colour, which draws from its plane of
// alpha quads where the machine builds planes, and the same alphas in two
// colours, which never has one, tell their watches in exactly the same draws.
// Seeded poses and rectangles from the bounds, cut by up to two pixels a
// side, give both answers many times.
TEST(RasterTest, OutsideWatchIsToldAlikeFromThePlaneAndFromTheScratchImage) {
    const Pixels one = OneColourDiscInAMargin(23, 21, 2, 0x002060C0u);
    Pixels two = one;
    two.at(11, 10) ^= 0x00000001u; // the disc's centre, opaque: another colour
    constexpr uint32_t kDestW = 64, kDestH = 56;
    std::mt19937 rng(2027u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int told = 0;
    int draws = 0;
    for (int n = 0; n < 400; ++n) {
        SCOPED_TRACE(n);
        const float scale = 0.8f + 1.6f * unit(rng);
        const float rotation = 6.2831853f * unit(rng) - 3.1415927f;
        const float x = 12.0f + 40.0f * unit(rng);
        const float y = 12.0f + 32.0f * unit(rng);
        const float opacity = n % 3 == 0 ? 0.7f : 1.0f;
        CiRect cut;
        for (int32_t* side : {&cut.top, &cut.left, &cut.bottom, &cut.right}) {
            *side = static_cast<int32_t>(rng() % 3);
        }
        int counts[2] = {0, 0};
        int32_t kept[2] = {0, 0}; // objects a draw leaves alive
        for (int k = 0; k < 2; ++k) {
            Scene scene(k == 0 ? one : two, kDestW, kDestH, 0xFF406080u);
            scene.Pose(opacity, scale, rotation, x, y);
            const CfRect b = scene.glyph.TransformedBounds();
            const CiRect inside(static_cast<int32_t>(b.top) + cut.top,
                                static_cast<int32_t>(b.left) + cut.left,
                                static_cast<int32_t>(std::ceil(b.bottom)) - cut.bottom,
                                static_cast<int32_t>(std::ceil(b.right)) - cut.right);
            CountingWatch watch(inside);
            const int32_t before = HostFaults::LiveObjects();
            ASSERT_EQ(scene.glyph.Draw(1, scene.dest, &watch), 0);
            kept[k] = HostFaults::LiveObjects() - before;
            counts[k] = watch.told;
        }
        ASSERT_LE(counts[0], 1);
        ASSERT_EQ(counts[0], counts[1]);
        if (raster::QuadFiller() != nullptr) {
            // The one-colour glyph keeps its plane's image; the other's
            // attempt was given up.
            ASSERT_EQ(kept[0], kept[1] + 1);
        }
        told += counts[0];
        ++draws;
    }
    EXPECT_GT(told, draws / 10);
    EXPECT_LT(told, draws - draws / 10);
}

// The scratch image is the glyph's own, but its origin and active area are
// public members: whatever they hold, a draw samples the whole image, draws
// the reference's pixels and leaves them as they were. One glyph of one
// colour (drawn from its plane where there is one) and one of several.
TEST(RasterTest, ScratchImageStateLeavesTheDrawAlone) {
    Pixels several = OneColourDiscInAMargin(26, 22, 2, 0x00C08040u);
    several.at(13, 11) ^= 0x00000100u;
    const Pixels glyphs[] = {OneColourDiscInAMargin(26, 22, 2, 0x00C08040u), several};
    for (const Pixels& g : glyphs) {
        Scene scene(g, 56, 48, 0xFF204060u);
        scene.Pose(1.0f, 1.3f, 0.7f, 27.4f, 23.6f);
        const Pixels before = scene.Dest();
        ASSERT_EQ(scene.Draw(), 0);
        ASSERT_NE(scene.glyph.scratch, nullptr);
        CImage* s = scene.glyph.scratch;
        s->SetActiveArea(CiRect(3, 2, 5, 9));
        s->originX = 17;
        s->originY = -4;
        delete scene.dest;
        scene.dest = ToImage(before);
        Pixels want = before;
        ReferenceDraw(scene.glyph, want);
        ASSERT_EQ(scene.Draw(), 0);
        EXPECT_EQ(FirstDifference(scene.Dest(), want), -1);
        EXPECT_EQ(s->ActiveArea(), CiRect(3, 2, 5, 9));
        EXPECT_EQ(s->originX, 17);
        EXPECT_EQ(s->originY, -4);
    }
}
