// Glyph image state: setters, measurement of the visible pixels and the
// transformed bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/Trig.h"
#include "glyph/DImage.h"
#include "glyph/RasterKernels.h"
#include "host/CImage.h"
#include "host/HostFaults.h"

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

namespace {

// Float rectangles equal to the bit: a non-number equals itself, and -0 and
// 0 differ, so a cached evaluation cannot pass for a fresh one by accident.
bool SameBits(const CfRect& a, const CfRect& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string Describe(const CfRect& r) {
    char text[128];
    std::snprintf(text, sizeof text, "(%a, %a, %a, %a)", static_cast<double>(r.top),
                  static_cast<double>(r.left), static_cast<double>(r.bottom),
                  static_cast<double>(r.right));
    return text;
}

// A glyph image that has never evaluated its bounds, given g's final state
// field by field, must report what g reports. g's bounds field is compared
// only once g has recomputed it since its last change.
void ExpectAsFresh(const CDImage& g, bool boundsRecomputed = true) {
    CDImage fresh;
    fresh.SetImage(g.image, 0, false, 0);
    fresh.firstRow = g.firstRow;
    fresh.firstColumn = g.firstColumn;
    fresh.lastRow = g.lastRow;
    fresh.lastColumn = g.lastColumn;
    fresh.cutTopLeft = g.cutTopLeft;
    fresh.cutTopRight = g.cutTopRight;
    fresh.cutBottomLeft = g.cutBottomLeft;
    fresh.cutBottomRight = g.cutBottomRight;
    fresh.anchor = g.anchor;
    fresh.anchorOffset = g.anchorOffset;
    fresh.position = g.position;
    fresh.scale = g.scale;
    fresh.rotation = g.rotation;
    fresh.UpdateBounds();
    const CfRect got = g.TransformedBounds();
    const CfRect want = fresh.TransformedBounds();
    EXPECT_TRUE(SameBits(got, want)) << Describe(got) << " fresh " << Describe(want);
    if (boundsRecomputed && g.image != nullptr) { // without an image they are left as they were
        EXPECT_EQ(g.bounds, fresh.bounds);
    }
    fresh.SetImage(nullptr, 0, false, 0);
}

// Glyph images for the cache tests: two of one size with different
// contents (so different extents) and one of another size.
struct CacheImages {
    CacheImages() : a(NewImage(12, 9)), b(NewImage(12, 9)), c(NewImage(7, 15)) {
        Put(a, 2, 1, 0xFF000000u);
        Put(a, 10, 7, 0xFF000000u);
        Put(b, 5, 4, 0x80000000u);
        for (int32_t i = 0; i < 7; ++i) {
            Put(c, i, 2 * i, 0xFF102030u);
        }
    }
    ~CacheImages() {
        delete a;
        delete b;
        delete c;
    }
    CImage* a;
    CImage* b;
    CImage* c;
};

struct CacheCase {
    const char* label;
    void (*change)(CDImage& g, CacheImages& images);
};

// Each input of the bounds changed alone, through its setter where the
// setter stores it and directly where only a direct write can (a setter
// clamps scale, and treats -0 as equal to 0).
const CacheCase kCacheCases[] = {
    {"scale", [](CDImage& g, CacheImages&) { g.SetScale(2.5f, true); }},
    {"scale 0", [](CDImage& g, CacheImages&) { g.SetScale(0.0f, true); }},
    {"scale -0", [](CDImage& g, CacheImages&) { g.scale = -0.0f; }},
    {"scale from 0 to -0",
     [](CDImage& g, CacheImages&) {
         g.SetScale(0.0f, true);
         g.TransformedBounds();
         g.scale = -0.0f;
     }},
    {"scale from 0 to -0 at the origin",
     [](CDImage& g, CacheImages&) {
         g.SetPosition(C2Vector(-0.0f, -0.0f), 0);
         g.SetScale(0.0f, true);
         g.scale = -0.0f;
     }},
    {"scale clamped to 256", [](CDImage& g, CacheImages&) { g.SetScale(1e30f, true); }},
    {"scale NaN", [](CDImage& g, CacheImages&) { g.scale = kNaN; }},
    {"scale huge", [](CDImage& g, CacheImages&) { g.scale = 3e38f; }},
    {"scale infinite", [](CDImage& g, CacheImages&) { g.scale = kInf; }},
    {"rotation", [](CDImage& g, CacheImages&) { g.SetRotation(1.25f, true); }},
    {"rotation back and forth",
     [](CDImage& g, CacheImages&) {
         const float before = g.rotation;
         g.SetRotation(2.0f, true);
         g.SetRotation(before, true);
     }},
    {"rotation -0",
     [](CDImage& g, CacheImages&) {
         g.SetRotation(0.0f, true);
         g.TransformedBounds();
         g.rotation = -0.0f;
     }},
    {"rotation from 0 to -0 at the origin",
     [](CDImage& g, CacheImages&) {
         g.SetPosition(C2Vector(0.0f, -0.0f), 0);
         g.SetRotation(0.0f, true);
         g.rotation = -0.0f;
     }},
    {"rotation NaN", [](CDImage& g, CacheImages&) { g.SetRotation(kNaN, true); }},
    {"rotation huge", [](CDImage& g, CacheImages&) { g.SetRotation(1e30f, true); }},
    {"rotation infinite", [](CDImage& g, CacheImages&) { g.SetRotation(-kInf, true); }},
    {"anchor x",
     [](CDImage& g, CacheImages&) {
         g.SetAnchor(C2Vector(0.25f, g.anchor.y), g.anchorOffset, false, 0);
     }},
    {"anchor y NaN",
     [](CDImage& g, CacheImages&) {
         g.SetAnchor(C2Vector(g.anchor.x, kNaN), g.anchorOffset, true, 0);
     }},
    {"anchor x -0",
     [](CDImage& g, CacheImages&) {
         g.SetAnchor(C2Vector(0.0f, g.anchor.y), g.anchorOffset, true, 0);
         g.TransformedBounds();
         g.SetAnchor(C2Vector(-0.0f, g.anchor.y), g.anchorOffset, false, 0);
     }},
    {"anchor offset x",
     [](CDImage& g, CacheImages&) {
         g.SetAnchor(g.anchor, C2Vector(3.5f, g.anchorOffset.y), false, 0);
     }},
    {"anchor offset y huge",
     [](CDImage& g, CacheImages&) {
         g.SetAnchor(g.anchor, C2Vector(g.anchorOffset.x, -1e38f), false, 0);
     }},
    {"first row", [](CDImage& g, CacheImages&) { g.firstRow -= 1; }},
    {"first column", [](CDImage& g, CacheImages&) { g.firstColumn += 1; }},
    {"last row", [](CDImage& g, CacheImages&) { g.lastRow += 3; }},
    {"last column", [](CDImage& g, CacheImages&) { g.lastColumn -= 2; }},
    {"cut top left", [](CDImage& g, CacheImages&) { g.cutTopLeft += 1; }},
    {"cut top right", [](CDImage& g, CacheImages&) { g.cutTopRight += 2; }},
    {"cut bottom left", [](CDImage& g, CacheImages&) { g.cutBottomLeft -= 1; }},
    {"cut bottom right", [](CDImage& g, CacheImages&) { g.cutBottomRight += 4; }},
    {"image of the same size", [](CDImage& g, CacheImages& im) { g.SetImage(im.b, 0, false, 0); }},
    {"image of another size", [](CDImage& g, CacheImages& im) { g.SetImage(im.c, 0, false, 0); }},
    {"image of another size, same extents",
     [](CDImage& g, CacheImages& im) {
         const int32_t r0 = g.firstRow, c0 = g.firstColumn, r1 = g.lastRow, c1 = g.lastColumn;
         const int32_t d0 = g.cutTopLeft, d1 = g.cutTopRight, d2 = g.cutBottomLeft,
                       d3 = g.cutBottomRight;
         g.SetImage(im.c, 0, false, 0);
         g.firstRow = r0, g.firstColumn = c0, g.lastRow = r1, g.lastColumn = c1;
         g.cutTopLeft = d0, g.cutTopRight = d1, g.cutBottomLeft = d2, g.cutBottomRight = d3;
     }},
    // The host may resize the image it handed over; the size is read anew.
    {"image taller in place",
     [](CDImage&, CacheImages& im) { ASSERT_EQ(im.a->Resize(12, 14, 0, 0, 0), 0); }},
    {"image narrower in place",
     [](CDImage&, CacheImages& im) { ASSERT_EQ(im.a->Resize(11, 9, 0, 0, 0), 0); }},
    {"image detached", [](CDImage& g, CacheImages&) { g.SetImage(nullptr, 0, false, 0); }},
    {"image detached and attached again",
     [](CDImage& g, CacheImages& im) {
         g.SetImage(nullptr, 0, false, 0);
         g.TransformedBounds();
         g.SetImage(im.a, 0, false, 0);
     }},
    {"position only", [](CDImage& g, CacheImages&) { g.SetPosition(C2Vector(-17.25f, 1e6f), 0); }},
    {"position NaN", [](CDImage& g, CacheImages&) { g.SetPosition(C2Vector(kNaN, 3.0f), 0); }},
};

} // namespace

// The bounds keep the transform part of their evaluation for the inputs it
// was made from: whichever input changes, and however (NaN, -0, beyond the
// clamps, a new or resized image), the result must be what a glyph image
// that never evaluated them gives for the same final state.
TEST(DImageTest, CachedBoundsMatchAFreshEvaluationAfterEveryChange) {
    for (const CacheCase& c : kCacheCases) {
        SCOPED_TRACE(c.label);
        CacheImages images;
        CDImage g;
        g.SetImage(images.a, 0, false, 0);
        g.SetAnchor(C2Vector(0.5f, 0.5f), C2Vector(1.0f, -2.0f), false, 0);
        g.SetScale(1.5f, true);
        g.SetRotation(0.7f, true);
        g.SetPosition(C2Vector(40.5f, 30.25f), 0); // every input now evaluated once
        ExpectAsFresh(g);
        c.change(g, images);
        // Read before anything recomputes, then after the usual recompute.
        const CfRect direct = g.TransformedBounds();
        ExpectAsFresh(g, false);
        g.SetPosition(g.position, 0);
        EXPECT_TRUE(SameBits(direct, g.TransformedBounds()));
        ExpectAsFresh(g);
        g.SetImage(nullptr, 0, false, 0);
    }
}

// Random sequences of changes over values that stress the key (NaN, both
// zeros, infinities, huge, tiny), each followed by a comparison with a fresh
// evaluation.
TEST(DImageTest, CachedBoundsMatchAFreshEvaluationOverRandomChanges) {
    const float values[] = {0.0f,  -0.0f, 1.0f,  0.5f, -2.5f, 3.75f,  1e-40f, -1e-40f,
                            1e30f, kNaN,  -kNaN, kInf, -kInf, 256.0f, 300.0f, 1.5707964f};
    constexpr int kValues = static_cast<int>(sizeof values / sizeof values[0]);
    std::mt19937 rng(41u);
    auto pick = [&] { return values[rng() % kValues]; };
    CacheImages images;
    CImage* const choices[] = {images.a, images.b, images.c, nullptr};
    CDImage g;
    g.SetImage(images.a, 0, false, 0);
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        switch (rng() % 9) {
        case 0:
            g.SetScale(pick(), (rng() & 1) != 0);
            break;
        case 1:
            g.scale = pick();
            break;
        case 2:
            g.SetRotation(pick(), (rng() & 1) != 0);
            break;
        case 3:
            g.rotation = pick();
            break;
        case 4:
            g.SetAnchor(C2Vector(pick(), pick()), C2Vector(pick(), pick()), (rng() & 1) != 0, 0);
            break;
        case 5:
            g.SetPosition(C2Vector(pick(), pick()), 0);
            break;
        case 6:
            g.SetImage(choices[rng() % 4], 0, false, 0);
            break;
        case 7: {
            int32_t* const fields[] = {&g.firstRow,      &g.firstColumn,   &g.lastRow,
                                       &g.lastColumn,    &g.cutTopLeft,    &g.cutTopRight,
                                       &g.cutBottomLeft, &g.cutBottomRight};
            *fields[rng() % 8] += static_cast<int32_t>(rng() % 5) - 2;
            break;
        }
        default:
            g.UpdateBounds();
            break;
        }
        // Without a recompute the bounds field keeps its old value; compare
        // after one, as the draw step sees them.
        g.UpdateBounds();
        ExpectAsFresh(g);
        if (HasFailure()) {
            break;
        }
    }
    g.SetImage(nullptr, 0, false, 0);
}

namespace {

// Draws g into a grey 40 by 40 image and expects the pixels a glyph image
// that never drew before gives once set up by `setUp` with the same glyph.
template <typename SetUp> void ExpectDrawAsFresh(CDImage& g, CImage* glyph, SetUp setUp) {
    CImage* drawn = FilledImage(40, 40, 0xFF808080u);
    CImage* reference = FilledImage(40, 40, 0xFF808080u);
    ASSERT_EQ(g.Draw(1, drawn), 0);
    CDImage fresh;
    fresh.SetImage(glyph, 0, false, 0);
    setUp(fresh);
    fresh.SetPosition(g.position, 0);
    ASSERT_EQ(fresh.Draw(1, reference), 0);
    for (int32_t y = 0; y < 40; ++y) {
        ASSERT_EQ(std::memcmp(drawn->PixelAt(0, y), reference->PixelAt(0, y), 40 * 4), 0)
            << "row " << y;
    }
    fresh.SetImage(nullptr, 0, false, 0);
    delete drawn;
    delete reference;
}

// An "F" of two colours: no symmetry to hide a wrong turn or size.
CImage* TwoColourF() {
    CImage* glyph = NewImage(9, 11);
    for (int32_t y = 1; y < 10; ++y) {
        Put(glyph, 1, y, 0xFF2040C0u);
        Put(glyph, 2, y, 0xFF2040C0u);
    }
    for (int32_t x = 3; x < 8; ++x) {
        Put(glyph, x, 1, 0xFFC04020u);
        Put(glyph, x, 5, 0x80C04020u);
    }
    return glyph;
}

} // namespace

// The draw takes the rotation's cosine and sine from the same cache: after
// the angle changes, the pixels must be those of a glyph image drawn fresh.
TEST(DImageTest, DrawAfterARotationChangeMatchesAFreshDraw) {
    const float angles[] = {0.3f, 0.0f, -0.0f, 2.0f, kNaN, 1e30f, -1.25f, 0.3f};
    CImage* glyph = TwoColourF();
    CDImage g;
    g.SetImage(glyph, 0, false, 0);
    g.SetScale(1.75f, true);
    g.SetPosition(C2Vector(20.3f, 19.6f), 0);
    for (float angle : angles) {
        SCOPED_TRACE(angle);
        g.SetRotation(angle, true);
        ExpectDrawAsFresh(g, glyph, [&](CDImage& fresh) {
            fresh.SetScale(1.75f, true);
            fresh.SetRotation(angle, true);
        });
    }
    g.SetImage(nullptr, 0, false, 0);
    delete glyph;
}


// The draw keeps the cosine and sine over the scale for the scale and angle
// they were made for: after either changes, through a setter or straight in
// the public field, the pixels must be those of a glyph image drawn fresh.
TEST(DImageTest, DrawAfterAScaleChangeMatchesAFreshDraw) {
    struct Step {
        float scale;
        float angle;
        bool direct; // written to the fields, not through the setters
    };
    const Step steps[] = {
        {1.75f, 0.3f, false}, {0.8f, 0.3f, false}, {2.5f, 0.3f, true},  {2.5f, -1.25f, false},
        {1.0f, -1.25f, true}, {1.0f, 0.0f, false}, {3.0f, 0.0f, true},  {1.75f, 0.3f, false},
        // Steps beyond the 16.16 range: nothing drawn, then drawn again.
        {1e-6f, 0.3f, true},  {1.75f, 0.3f, true},  {1e-6f, 0.3f, false}, {1.75f, 0.3f, false},
    };
    CImage* glyph = TwoColourF();
    CDImage g;
    g.SetImage(glyph, 0, false, 0);
    g.SetPosition(C2Vector(20.3f, 19.6f), 0);
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.scale << " " << step.angle << " " << step.direct);
        if (step.direct) {
            g.scale = step.scale;
            g.rotation = step.angle;
        } else {
            g.SetScale(step.scale, true);
            g.SetRotation(step.angle, true);
        }
        ExpectDrawAsFresh(g, glyph, [&](CDImage& fresh) {
            fresh.SetScale(step.scale, true);
            fresh.SetRotation(step.angle, true);
        });
    }
    g.SetImage(nullptr, 0, false, 0);
    delete glyph;
}

// A glyph of one colour drawn large gets a plane of alpha quads of the
// window its extents give. The extents are public: after one changes, a
// draw must not sample the plane of the old window, with every kernel set.
TEST(DImageTest, DrawAfterAnExtentChangeMatchesAFreshDraw) {
    struct Change {
        const char* label;
        int32_t CDImage::*extent;
        int32_t by;
    };
    const Change changes[] = {
        {"first row down", &CDImage::firstRow, 1},
        {"last row up", &CDImage::lastRow, -1},
        {"first column right", &CDImage::firstColumn, 1},
        {"last column left", &CDImage::lastColumn, -1},
        {"last row down", &CDImage::lastRow, 1},
        {"last column right", &CDImage::lastColumn, 1},
    };
    const raster::KernelSet* sets[8];
    const int setCount = raster::AvailableKernelSets(sets, 8);
    // Every pixel of one colour (a plane needs no more), opaque in a
    // staircase, so that a plane read a row or a column off shows.
    CImage* glyph = FilledImage(12, 12, 0x0030A050u);
    for (int32_t y = 2; y < 10; ++y) {
        for (int32_t x = 3; x <= 3 + (y - 2) * 5 / 7; ++x) {
            Put(glyph, x, y, 0xFF30A050u);
        }
    }
    for (int s = 0; s < setCount; ++s) {
        raster::UseKernelSet(sets[s]);
        for (const Change& change : changes) {
            SCOPED_TRACE(testing::Message() << sets[s]->name << ", " << change.label);
            CDImage g;
            g.SetImage(glyph, 0, false, 0);
            g.SetScale(2.0f, true);
            g.SetPosition(C2Vector(20.0f, 20.0f), 0);
            ExpectDrawAsFresh(g, glyph, [](CDImage& fresh) { fresh.SetScale(2.0f, true); });
            g.*change.extent += change.by;
            ExpectDrawAsFresh(g, glyph, [&](CDImage& fresh) {
                fresh.SetScale(2.0f, true);
                fresh.*change.extent += change.by;
            });
            g.SetImage(nullptr, 0, false, 0);
        }
    }
    raster::UseKernelSet(nullptr);
    delete glyph;
}

namespace {

// A kernel set that draws with another and records whether its last draw
// was handed a plane of quads.
const raster::KernelSet* recordedSet = nullptr;
bool lastDrawReadPlane = false;

void RecordingDrawRows(const raster::GlyphRows& job, const raster::ScratchView& src) {
    lastDrawReadPlane = src.quads != nullptr;
    recordedSet->drawRows(job, src);
}

} // namespace

// A one-colour glyph drawn small gets its plane once the draws from one
// scratch image repay it (never while every frame rebuilds the scratch
// image, as a fade's do), and every draw, from the scratch image or from
// the plane, gives the pixels of a fresh glyph image's first draw.
TEST(DImageTest, GlyphDrawnSmallGetsItsPlaneAfterEnoughDrawsOfOneScratch) {
    struct Case {
        const char* label;
        float scale;
        bool rebuildEachDraw;
        bool planeAtFirst; // the first draw reads a plane
        bool planeByLast;  // the last of kDraws does
    };
    constexpr int kDraws = 8;
    const Case cases[] = {
        {"large", 1.5f, false, true, true},
        {"half size", 0.5f, false, false, true},
        {"quarter size", 0.25f, false, false, true},
        {"half size, fading", 0.5f, true, false, false},
    };
    const raster::KernelSet* sets[8];
    const int setCount = raster::AvailableKernelSets(sets, 8);
    CImage* glyph = FilledImage(12, 12, 0x0030A050u);
    for (int32_t y = 1; y < 11; ++y) {
        for (int32_t x = 2; x <= 2 + y * 7 / 10; ++x) {
            Put(glyph, x, y, 0xFF30A050u);
        }
    }
    for (int s = 0; s < setCount; ++s) {
        recordedSet = sets[s];
        const raster::KernelSet recording{sets[s]->name, RecordingDrawRows, sets[s]->fillScratch,
                                          sets[s]->blurRow, sets[s]->fillQuads};
        raster::UseKernelSet(&recording);
        // Every set reads the plane that the machine's widest set builds.
        const bool planar = raster::QuadFiller() != nullptr;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << sets[s]->name << ", " << c.label);
            CDImage g;
            g.SetImage(glyph, 0, false, 0);
            g.SetScale(c.scale, true);
            g.SetPosition(C2Vector(20.0f, 20.0f), 0);
            bool hadPlane = false;
            for (int draw = 1; draw <= kDraws; ++draw) {
                if (c.rebuildEachDraw) {
                    g.SetOpacity(draw % 2 == 0 ? 0.5f : 1.0f, 0);
                }
                const float opacity = g.opacity;
                CImage* dest = FilledImage(40, 40, 0xFF808080u);
                lastDrawReadPlane = false;
                ASSERT_EQ(g.Draw(1, dest), 0);
                delete dest;
                const bool plane = lastDrawReadPlane;
                if (draw == 1) {
                    EXPECT_EQ(plane, planar && c.planeAtFirst);
                }
                // Once built, a plane stays while the scratch image does.
                EXPECT_FALSE(hadPlane && !plane) << "draw " << draw;
                hadPlane = plane;
                // Whichever it read, the pixels of a fresh glyph image's
                // first draw, which reads no plane at this size.
                ExpectDrawAsFresh(g, glyph, [&](CDImage& fresh) {
                    fresh.SetScale(c.scale, true);
                    fresh.SetOpacity(opacity, 0);
                });
            }
            EXPECT_EQ(hadPlane, planar && c.planeByLast);
            g.SetImage(nullptr, 0, false, 0);
        }
    }
    raster::UseKernelSet(nullptr);
    delete glyph;
}

// A glyph found to have several colours draws without a plane until its
// image changes; a new image of one colour gets its plane again, and every
// draw gives the pixels of a fresh glyph image's.
TEST(DImageTest, PlaneFollowsTheColoursOfEachNewImage) {
    raster::UseKernelSet(nullptr);
    if (raster::QuadFiller() == nullptr) {
        GTEST_SKIP() << "no kernel set on this machine builds a plane";
    }
    CImage* several = TwoColourF();
    CImage* one = FilledImage(9, 11, 0x0030A050u);
    for (int32_t y = 1; y < 10; ++y) {
        for (int32_t x = 1; x <= 1 + y * 6 / 9; ++x) {
            Put(one, x, y, 0xFF30A050u);
        }
    }
    struct Step {
        CImage* image;
        bool plane;
    };
    const Step steps[] = {{several, false}, {one, true}, {several, false}, {one, true}};
    recordedSet = &raster::Kernels();
    const raster::KernelSet recording{recordedSet->name, RecordingDrawRows,
                                      recordedSet->fillScratch, recordedSet->blurRow,
                                      recordedSet->fillQuads};
    raster::UseKernelSet(&recording);
    CDImage g;
    g.SetScale(1.5f, true);
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(index++);
        g.SetImage(step.image, 0, false, 0);
        g.SetPosition(C2Vector(20.0f, 20.0f), 0);
        // The first draw after the change finds the colours, the second
        // reads the plane when there is one.
        for (int draw = 0; draw < 2; ++draw) {
            CImage* dest = FilledImage(40, 40, 0xFF808080u);
            lastDrawReadPlane = false;
            ASSERT_EQ(g.Draw(1, dest), 0);
            delete dest;
        }
        EXPECT_EQ(lastDrawReadPlane, step.plane);
        ExpectDrawAsFresh(g, step.image, [&](CDImage& fresh) { fresh.SetScale(1.5f, true); });
    }
    raster::UseKernelSet(nullptr);
    g.SetImage(nullptr, 0, false, 0);
    delete several;
    delete one;
}

namespace {

// floor and ceiling in double with the saturation every conversion has: a
// non-number gives 0, values beyond the range the nearest end.
int32_t Saturated(double d) {
    if (d != d) {
        return 0;
    }
    if (d >= 2147483647.0) {
        return INT32_MAX;
    }
    if (d <= -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(d);
}

} // namespace

// bounds = (floor top, floor left, ceil bottom, ceil right) of the float
// bounds for every float, around the integers, at the ends of the 32-bit
// range and beyond. At scale 0 the bounds collapse onto the position, so the
// position chooses the values.
TEST(DImageTest, BoundsAreTheFloorAndCeilingForEveryKindOfValue) {
    std::vector<float> values = {
        0.0f,          -0.0f,         1e-45f,         -1e-45f,        0.5f,
        -0.5f,         1.0f,          -1.0f,          0.99999994f,    -0.99999994f,
        2.5f,          -2.5f,         8388607.5f,     -8388607.5f,    16777217.0f,
        2147483520.0f, 2147483648.0f, -2147483520.0f, -2147483648.0f, -2147483904.0f,
        1e30f,         -1e30f,        kInf,           -kInf,          kNaN,
        // Either side of 2^30, where the conversions stop being plain ones.
        1073741760.0f, -1073741760.0f, 1073741824.0f,  -1073741824.0f, 1073741952.0f,
        -1073741952.0f};
    std::mt19937 rng(5u);
    for (int i = 0; i < 4000; ++i) {
        const uint32_t bits = rng();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(v);
    }
    Glyph glyph(FilledImage(1, 1, 0xFF000000u));
    CDImage& g = glyph.image;
    g.SetScale(0.0f, true);
    for (size_t i = 0; i + 1 < values.size(); ++i) {
        const float y = values[i];
        const float x = values[i + 1];
        g.SetPosition(C2Vector(x, y), 0);
        const CfRect r = g.TransformedBounds();
        if (std::isfinite(y) && y != 0.0f) {
            ASSERT_EQ(r.top, y) << "the case is not what it claims";
        }
        const CiRect want(Saturated(std::floor(static_cast<double>(r.top))),
                          Saturated(std::floor(static_cast<double>(r.left))),
                          Saturated(std::ceil(static_cast<double>(r.bottom))),
                          Saturated(std::ceil(static_cast<double>(r.right))));
        ASSERT_EQ(g.bounds, want) << "x " << x << " y " << y;
    }
}
