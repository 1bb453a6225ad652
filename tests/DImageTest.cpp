// Glyph image state: setters, measurement of the visible pixels and the
// transformed bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "glyph/DImage.h"
#include "host/CImage.h"
#include "host/HostFaults.h"
#include "motion/Trig.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// An engine image of w by h pixels, all 0 (transparent).
CImage* NewImage(uint32_t w, uint32_t h) {
    CImage* img = CImage::New(w, h);
    EXPECT_NE(img, nullptr);
    return img;
}

void Put(CImage* img, int32_t x, int32_t y, uint32_t value) { *img->PixelAt(x, y) = value; }

// Owns a glyph image and its host image for one test.
struct Glyph {
    explicit Glyph(CImage* img) : host(img) { image.SetImage(host, 0, false, 0); }
    ~Glyph() {
        image.SetImage(nullptr, 0, false, 0);
        delete host;
    }
    CImage* host;
    CDImage image;
};

CImage* FilledImage(uint32_t w, uint32_t h, uint32_t value) {
    CImage* img = NewImage(w, h);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            Put(img, static_cast<int32_t>(x), static_cast<int32_t>(y), value);
        }
    }
    return img;
}

void ExpectRect(const CfRect& r, float top, float left, float bottom, float right) {
    EXPECT_FLOAT_EQ(r.top, top);
    EXPECT_FLOAT_EQ(r.left, left);
    EXPECT_FLOAT_EQ(r.bottom, bottom);
    EXPECT_FLOAT_EQ(r.right, right);
}

} // namespace

TEST(DImageTest, ConstructorDefaults) {
    CDImage g;
    EXPECT_EQ(g.image, nullptr);
    EXPECT_EQ(g.scratch, nullptr);
    EXPECT_EQ(g.plane, 1u);
    EXPECT_EQ(g.opacity, 1.0f);
    EXPECT_EQ(g.scale, 1.0f);
    EXPECT_EQ(g.rotation, 0.0f);
    EXPECT_EQ(g.anchor.x, 0.5f);
    EXPECT_EQ(g.anchor.y, 0.5f);
    EXPECT_EQ(g.pixelsDirty, 1);
    EXPECT_EQ(g.empty, 1);
    EXPECT_EQ(g.bounds, CiRect(0, 0, 0, 0));
}

struct ClampCase {
    float in;
    float stored;
};

TEST(DImageTest, SetOpacityClampsAndMarksDirtyOnlyOnChange) {
    const ClampCase cases[] = {
        {1.5f, 1.0f}, {-0.2f, 0.0f}, {0.25f, 0.25f}, {kNaN, 0.0f}, {kInf, 1.0f}, {-kInf, 0.0f},
    };
    for (const ClampCase& c : cases) {
        SCOPED_TRACE(c.in);
        CDImage g;
        g.opacity = 0.5f;
        g.pixelsDirty = 0;
        EXPECT_EQ(g.SetOpacity(c.in, 0), 0);
        EXPECT_EQ(g.opacity, c.stored);
        EXPECT_EQ(g.pixelsDirty, 1);
        g.pixelsDirty = 0;
        g.SetOpacity(c.in, 0); // same value again: nothing to rebuild
        EXPECT_EQ(g.pixelsDirty, 0);
    }
}

TEST(DImageTest, SetScaleClampsAndSkipsRecomputeWhenUnchanged) {
    const ClampCase cases[] = {
        {300.0f, 256.0f}, {-1.0f, 0.0f}, {2.0f, 2.0f}, {kNaN, 0.0f}, {kInf, 256.0f},
    };
    Glyph glyph(FilledImage(10, 8, 0xFF000000u));
    CDImage& g = glyph.image;
    for (const ClampCase& c : cases) {
        SCOPED_TRACE(c.in);
        g.scale = 0.5f;
        const CiRect sentinel(-7, -7, -7, -7);
        g.bounds = sentinel;
        EXPECT_EQ(g.SetScale(c.in, false), 0);
        EXPECT_EQ(g.scale, c.stored);
        EXPECT_EQ(g.bounds, sentinel); // no recompute asked for
        g.scale = 0.5f;
        EXPECT_EQ(g.SetScale(c.in, true), 0);
        EXPECT_NE(g.bounds, sentinel);
        g.bounds = sentinel;
        EXPECT_EQ(g.SetScale(c.in, true), 0); // unchanged: returns at once
        EXPECT_EQ(g.bounds, sentinel);
    }
}

TEST(DImageTest, SetRotationStoresAnyAngleAndSkipsRecomputeWhenUnchanged) {
    Glyph glyph(FilledImage(10, 8, 0xFF000000u));
    CDImage& g = glyph.image;
    const CiRect sentinel(-7, -7, -7, -7);
    g.bounds = sentinel;
    EXPECT_EQ(g.SetRotation(100.0f, false), 0);
    EXPECT_EQ(g.rotation, 100.0f);
    EXPECT_EQ(g.bounds, sentinel);
    EXPECT_EQ(g.SetRotation(-0.75f, true), 0);
    EXPECT_EQ(g.rotation, -0.75f);
    EXPECT_NE(g.bounds, sentinel);
    g.bounds = sentinel;
    g.SetRotation(-0.75f, true);
    EXPECT_EQ(g.bounds, sentinel);
}

TEST(DImageTest, SetPositionAlwaysRecomputes) {
    Glyph glyph(FilledImage(10, 8, 0xFF000000u));
    CDImage& g = glyph.image;
    g.SetAnchor(C2Vector(0, 0), C2Vector(0, 0), false, 0);
    g.SetPosition(C2Vector(100, 50), 0);
    const CiRect expected = g.bounds;
    g.bounds = CiRect(-7, -7, -7, -7);
    g.SetPosition(C2Vector(100, 50), 0); // same point: still recomputed
    EXPECT_EQ(g.bounds, expected);
}

TEST(DImageTest, SetAnchorRecomputesOnlyWhenAsked) {
    Glyph glyph(FilledImage(10, 8, 0xFF000000u));
    CDImage& g = glyph.image;
    g.SetPosition(C2Vector(100, 50), 0);
    const CiRect before = g.bounds;
    EXPECT_EQ(g.SetAnchor(C2Vector(0, 0), C2Vector(2, 3), false, 0), 0);
    EXPECT_EQ(g.anchorOffset.x, 2.0f);
    EXPECT_EQ(g.anchorOffset.y, 3.0f);
    EXPECT_EQ(g.bounds, before);
    EXPECT_EQ(g.SetAnchor(C2Vector(0, 0), C2Vector(2, 3), true, 0), 0);
    // Anchor (0, 0) offset (2, 3) sits on (100, 50): the box starts 3 left, 4 up.
    EXPECT_EQ(g.bounds, CiRect(46, 97, 55, 108));
    EXPECT_EQ(g.position.x, 100.0f);
}

TEST(DImageTest, TransparentGlyphIsEmptyAndKeepsConstructorExtents) {
    Glyph glyph(NewImage(10, 8));
    const CDImage& g = glyph.image;
    EXPECT_EQ(g.empty, 1);
    EXPECT_EQ(g.firstRow, 0);
    EXPECT_EQ(g.firstColumn, 0);
    EXPECT_EQ(g.lastRow, 0);
    EXPECT_EQ(g.lastColumn, 0);
    EXPECT_EQ(g.cutTopLeft, 0);
    EXPECT_EQ(g.cutTopRight, 0);
    EXPECT_EQ(g.cutBottomLeft, 0);
    EXPECT_EQ(g.cutBottomRight, 0);
}

TEST(DImageTest, SinglePixelExtentsAndCuts) {
    CImage* img = NewImage(10, 8);
    Put(img, 5, 3, 0x01000000u); // the smallest visible alpha
    Glyph glyph(img);
    const CDImage& g = glyph.image;
    EXPECT_EQ(g.empty, 0);
    EXPECT_EQ(g.firstRow, 3);
    EXPECT_EQ(g.lastRow, 3);
    EXPECT_EQ(g.firstColumn, 5);
    EXPECT_EQ(g.lastColumn, 5);
    // 3 + 5, 3 + (9 - 5), (7 - 3) + 5, (7 - 3) + (9 - 5)
    EXPECT_EQ(g.cutTopLeft, 8);
    EXPECT_EQ(g.cutTopRight, 7);
    EXPECT_EQ(g.cutBottomLeft, 9);
    EXPECT_EQ(g.cutBottomRight, 8);
}

// Every visible pixel, by the definitions, against the scan's results.
TEST(DImageTest, ExtentsAndCutsMatchDefinitionOnRandomGlyphs) {
    std::mt19937 rng(20240611u);
    for (int n = 0; n < 300; ++n) {
        SCOPED_TRACE(n);
        const int32_t w = 1 + static_cast<int32_t>(rng() % 23);
        const int32_t h = 1 + static_cast<int32_t>(rng() % 19);
        const uint32_t density = rng() % 40; // percent of visible pixels
        CImage* img = NewImage(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
        int32_t r0 = 65535, c0 = 65535, r1 = -65535, c1 = -65535;
        int32_t d0 = 65535, d1 = 65535, d2 = 65535, d3 = 65535;
        bool any = false;
        for (int32_t i = 0; i < h; ++i) {
            for (int32_t k = 0; k < w; ++k) {
                const bool visible = rng() % 100 < density;
                // Transparent pixels carry colour: only the alpha byte counts.
                Put(img, k, i,
                    visible ? ((1 + rng() % 255) << 24) | (rng() & 0xFFFFFF) : rng() & 0xFFFFFF);
                if (!visible) {
                    continue;
                }
                any = true;
                r0 = std::min(r0, i);
                r1 = std::max(r1, i);
                c0 = std::min(c0, k);
                c1 = std::max(c1, k);
                d0 = std::min(d0, i + k);
                d1 = std::min(d1, i + (w - 1 - k));
                d2 = std::min(d2, (h - 1 - i) + k);
                d3 = std::min(d3, (h - 1 - i) + (w - 1 - k));
            }
        }
        Glyph glyph(img);
        const CDImage& g = glyph.image;
        ASSERT_EQ(g.empty, any ? 0 : 1);
        if (!any) {
            continue;
        }
        EXPECT_EQ(g.firstRow, r0);
        EXPECT_EQ(g.firstColumn, c0);
        EXPECT_EQ(g.lastRow, r1);
        EXPECT_EQ(g.lastColumn, c1);
        EXPECT_EQ(g.cutTopLeft, d0);
        EXPECT_EQ(g.cutTopRight, d1);
        EXPECT_EQ(g.cutBottomLeft, d2);
        EXPECT_EQ(g.cutBottomRight, d3);
    }
}

TEST(DImageTest, TransformedBoundsOfFullGlyphAtRest) {
    Glyph glyph(FilledImage(10, 8, 0xFF336699u));
    CDImage& g = glyph.image;
    g.SetAnchor(C2Vector(0, 0), C2Vector(0, 0), false, 0);
    g.SetPosition(C2Vector(100, 50), 0);
    ExpectRect(g.TransformedBounds(), 49, 99, 58, 110);
    EXPECT_EQ(g.bounds, CiRect(49, 99, 58, 110));
}

TEST(DImageTest, QuarterTurnSwapsExtentsAboutPosition) {
    Glyph glyph(FilledImage(10, 8, 0xFF336699u));
    CDImage& g = glyph.image;
    g.SetPosition(C2Vector(100, 50), 0);
    const CfRect rest = g.TransformedBounds();
    // Box -1..10 by -1..8 about the centre (4.5, 3.5): 11 wide, 9 tall.
    ExpectRect(rest, 45.5f, 94.5f, 54.5f, 105.5f);
    g.SetRotation(kPi / 2, true);
    const CfRect turned = g.TransformedBounds();
    constexpr float kTol = 1e-4f;
    EXPECT_NEAR(turned.top, 50 - 5.5f, kTol);
    EXPECT_NEAR(turned.bottom, 50 + 5.5f, kTol);
    EXPECT_NEAR(turned.left, 100 - 4.5f, kTol);
    EXPECT_NEAR(turned.right, 100 + 4.5f, kTol);
}

TEST(DImageTest, BoundsFollowTheCutCorners) {
    // A diagonal line from (0, 0) to (7, 7) in an 8 by 8 image: the top-right
    // and bottom-left cuts shave the box down to a band around the diagonal.
    CImage* img = NewImage(8, 8);
    for (int32_t i = 0; i < 8; ++i) {
        Put(img, i, i, 0xFF000000u);
    }
    Glyph glyph(img);
    CDImage& g = glyph.image;
    EXPECT_EQ(g.cutTopLeft, 0);
    EXPECT_EQ(g.cutTopRight, 7);
    EXPECT_EQ(g.cutBottomLeft, 7);
    EXPECT_EQ(g.cutBottomRight, 0);
    // Turned by 45 degrees the diagonal lies flat: the octagon is far
    // thinner than the rotated box (whose height would be about 12.7).
    g.SetRotation(-kPi / 4, true);
    const CfRect r = g.TransformedBounds();
    EXPECT_LT(r.bottom - r.top, 3.0f);
    EXPECT_GT(r.right - r.left, 11.0f);
}

// Each visible pixel, widened by one pixel on every side, must land inside
// the bounds however the glyph is turned and scaled.
TEST(DImageTest, BoundsContainEveryVisiblePixelOnRandomTransforms) {
    std::mt19937 rng(7u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int n = 0; n < 200; ++n) {
        SCOPED_TRACE(n);
        const int32_t w = 1 + static_cast<int32_t>(rng() % 30);
        const int32_t h = 1 + static_cast<int32_t>(rng() % 30);
        CImage* img = NewImage(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
        std::vector<std::pair<int32_t, int32_t>> visible;
        const int32_t blobs = 1 + static_cast<int32_t>(rng() % 6);
        for (int32_t b = 0; b < blobs; ++b) {
            const int32_t x = static_cast<int32_t>(rng() % static_cast<uint32_t>(w));
            const int32_t y = static_cast<int32_t>(rng() % static_cast<uint32_t>(h));
            Put(img, x, y, 0x80000000u);
            visible.emplace_back(x, y);
        }
        Glyph glyph(img);
        CDImage& g = glyph.image;
        const float s = 0.1f + 4.0f * unit(rng);
        const float theta = (unit(rng) - 0.5f) * 20.0f;
        g.SetAnchor(C2Vector(unit(rng), unit(rng)), C2Vector(unit(rng) * 4 - 2, unit(rng) * 4 - 2),
                    false, 0);
        g.SetScale(s, false);
        g.SetRotation(theta, false);
        g.SetPosition(C2Vector(unit(rng) * 200 - 50, unit(rng) * 200 - 50), 0);
        const CfRect r = g.TransformedBounds();
        const double kc = s * trig::Cos(theta);
        const double ks = s * trig::Sin(theta);
        const double apx = g.anchor.x * (w - 1) + g.anchorOffset.x;
        const double apy = g.anchor.y * (h - 1) + g.anchorOffset.y;
        for (const auto& p : visible) {
            for (int dy = -1; dy <= 1; dy += 2) {
                for (int dx = -1; dx <= 1; dx += 2) {
                    const double sx = p.first + dx - apx;
                    const double sy = p.second + dy - apy;
                    const double x = g.position.x + (kc * sx - ks * sy);
                    const double y = g.position.y + (ks * sx + kc * sy);
                    EXPECT_GE(x, r.left - 1e-3);
                    EXPECT_LE(x, r.right + 1e-3);
                    EXPECT_GE(y, r.top - 1e-3);
                    EXPECT_LE(y, r.bottom + 1e-3);
                }
            }
        }
    }
}

TEST(DImageTest, NoImageGivesThePositionAsAPoint) {
    CDImage g;
    g.SetPosition(C2Vector(12.5f, -3.25f), 0);
    ExpectRect(g.TransformedBounds(), -3.25f, 12.5f, -3.25f, 12.5f);
    EXPECT_EQ(g.bounds, CiRect(0, 0, 0, 0)); // UpdateBounds leaves it without an image
}

TEST(DImageTest, NonFiniteOrHugeBoundsGiveDefinedIntegers) {
    Glyph glyph(FilledImage(4, 4, 0xFF000000u));
    CDImage& g = glyph.image;
    g.SetPosition(C2Vector(kNaN, 5), 0);
    EXPECT_EQ(g.bounds.left, 0);
    EXPECT_EQ(g.bounds.right, 0);
    g.SetPosition(C2Vector(1e30f, -kInf), 0);
    EXPECT_EQ(g.bounds.left, INT32_MAX);
    EXPECT_EQ(g.bounds.top, INT32_MIN);
}

TEST(DImageTest, SetImageAgainNeitherDeletesNorRemeasures) {
    CImage* img = NewImage(10, 8);
    Put(img, 5, 3, 0xFF000000u);
    Glyph glyph(img);
    CDImage& g = glyph.image;
    g.firstRow = 42; // would be overwritten by a new scan
    g.pixelsDirty = 0;
    const int32_t live = HostFaults::LiveObjects();
    EXPECT_EQ(g.SetImage(img, 0, true, 0), 0);
    EXPECT_EQ(HostFaults::LiveObjects(), live);
    EXPECT_EQ(g.firstRow, 42);
    EXPECT_EQ(g.pixelsDirty, 0);
}

TEST(DImageTest, SetImageDeletesThePreviousOnlyWhenAsked) {
    CDImage g;
    CImage* first = FilledImage(3, 3, 0xFF000000u);
    CImage* second = FilledImage(3, 3, 0xFF000000u);
    CImage* third = NewImage(3, 3);
    g.SetImage(first, 0, false, 0);
    const int32_t live = HostFaults::LiveObjects();
    g.SetImage(second, 0, true, 0); // deletes first
    EXPECT_EQ(HostFaults::LiveObjects(), live - 1);
    g.pixelsDirty = 0;
    g.SetImage(third, 0, false, 0); // keeps second
    EXPECT_EQ(HostFaults::LiveObjects(), live - 1);
    EXPECT_EQ(g.pixelsDirty, 1);
    EXPECT_EQ(g.empty, 1); // the new image is transparent
    g.SetImage(nullptr, 0, false, 0);
    EXPECT_EQ(g.empty, 1);
    delete second;
    delete third;
}

TEST(DImageTest, DestructorDeletesScratchButNotTheGlyph) {
    CImage* img = FilledImage(6, 5, 0xFF204080u);
    CImage* dest = NewImage(20, 20);
    const int32_t live = HostFaults::LiveObjects();
    {
        CDImage g;
        g.SetImage(img, 0, false, 0);
        g.SetPosition(C2Vector(10, 10), 0);
        ASSERT_EQ(g.Draw(1, dest), 0);
        ASSERT_NE(g.scratch, nullptr);
    }
    EXPECT_EQ(HostFaults::LiveObjects(), live);
    EXPECT_EQ(img->width, 6u); // still alive and untouched
    delete img;
    delete dest;
}
