// Pixel truth of the text animator: fixed layouts drawn at rest, with glyph
// transforms set directly on the glyph images, reduced to CRCs that must come
// out the same on every target. One small case is checked pixel by pixel
// against values worked out by hand from the sampling and blending rules.
//
// TEXTFX_PRINT_GOLDEN=1 prints the CRC table instead of comparing it (for a
// reviewed, intended change); TEXTFX_WRITE_FRAMES=<dir> (or 1 for the
// working directory) writes every frame as a PPM image to look at.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/TxAnimator.h"
#include "glyph/DImage.h"
#include "plugin/Exports.h"
#include "tests/fixture/GlyphFixture.h"
#include "tests/fixture/TextGolden.h"

namespace {

using fixture::Scene;

bool PrintMode() {
    const char* v = std::getenv("TEXTFX_PRINT_GOLDEN");
    return v != nullptr && std::strcmp(v, "1") == 0;
}

void MaybeWriteFrame(const Scene& scene, const std::string& name) {
    const char* v = std::getenv("TEXTFX_WRITE_FRAMES");
    if (v == nullptr || v[0] == '\0') {
        return;
    }
    std::string dir = std::strcmp(v, "1") == 0 ? std::string(".") : std::string(v);
    std::string path = dir + "/text_" + name + ".ppm";
    EXPECT_TRUE(scene.WritePam(path)) << path;
}

struct AnimatorDeleter {
    void operator()(CAnimator* a) const { delete a; }
};

std::unique_ptr<CTxAnimator, AnimatorDeleter> Build(Scene& scene) {
    return std::unique_ptr<CTxAnimator, AnimatorDeleter>(
        new CTxAnimator(scene.Target(), scene.Layout(), 1, 0, 0.0f, 0.0f));
}

// ---------------------------------------------------------------------------
// Hand-worked: a 3 by 2 opaque box of colour 0xFF3060A0 at layout (2, 1),
// cell the size of the box, on an 8 by 6 destination of zeros.
//
// Its rest position is (2 + 0.5 + 1.5, 1 + 0.5 + 1) = (4, 2.5), which maps
// destination pixel (2 + j, 1 + i) to scratch (i, j) with both fractions
// 255/256. Inside, all four neighbours are the colour: copied with alpha 255.
// Along the top and left edges one or two neighbours are the transparent
// border of the same colour, so only the alpha is interpolated:
// 0 + (255 * 255 >> 8) = 254 on an edge, 254 * 255 >> 8 = 253 at the corner,
// and the sample is blended onto the zero destination channel by channel
// (c * alpha >> 8), which leaves byte 3 at 0. Past the right and bottom edges
// the interpolated alpha is 255 + (-255 * 255 >> 8) = 0: the pixel stays 0.
// At opacity 0.5 the glyph alpha is 255 * 128 >> 8 = 127, the edge 126, the
// corner 125, and the inside is blended at 127 too.
// ---------------------------------------------------------------------------

struct HandCase {
    const char* name;
    float opacity;
    uint32_t pixels[6][8];
};

constexpr uint32_t kHandInk = 0xFF3060A0u;

class HandWorkedTest : public ::testing::TestWithParam<HandCase> {};

TEST_P(HandWorkedTest, PixelsMatchTheHandWorkedValues) {
    const HandCase& c = GetParam();
    Scene scene(8, 6);
    scene.SetTarget(CiRect(0, 0, 6, 8), "None");
    fixture::GlyphSpec s;
    s.bitmap = fixture::Box(3, 2, kHandInk);
    s.x = 2.0f;
    s.y = 1.0f;
    scene.AddGlyph(s);
    auto a = Build(scene);
    ASSERT_EQ(a->GlyphCount(), 1u);
    EXPECT_EQ(a->restPositions[0], C2Vector(4.0f, 2.5f));
    a->images[0]->SetOpacity(c.opacity, 0);
    EXPECT_EQ(a->Render(scene.Dest(), 0.5f, scene.Damage()), 0);
    MaybeWriteFrame(scene, std::string("hand_") + c.name);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(*scene.Dest()->PixelAt(x, y), c.pixels[y][x])
                << "pixel (" << x << ", " << y << ")";
        }
    }
    // Bounds (0.5, 1.5, 3.5, 5.5): the far sides plus 0.99, truncated.
    ASSERT_EQ(scene.Damage()->Count(), 1u);
    EXPECT_EQ((*scene.Damage())[0], CiRect(0, 1, 4, 6));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HandWorkedTest,
    ::testing::Values(HandCase{"opaque",
                               1.0f,
                               {{0, 0, 0, 0, 0, 0, 0, 0},
                                {0, 0, 0x002F5E9Eu, 0x002F5F9Eu, 0x002F5F9Eu, 0, 0, 0},
                                {0, 0, 0x002F5F9Eu, kHandInk, kHandInk, 0, 0, 0},
                                {0, 0, 0, 0, 0, 0, 0, 0},
                                {0, 0, 0, 0, 0, 0, 0, 0},
                                {0, 0, 0, 0, 0, 0, 0, 0}}},
                      HandCase{"half",
                               0.5f,
                               {{0, 0, 0, 0, 0, 0, 0, 0},
                                {0, 0, 0x00172E4Eu, 0x00172F4Eu, 0x00172F4Eu, 0, 0, 0},
                                {0, 0, 0x00172F4Eu, 0x00172F4Fu, 0x00172F4Fu, 0, 0, 0},
                                {0, 0, 0, 0, 0, 0, 0, 0},
                                {0, 0, 0, 0, 0, 0, 0, 0},
                                {0, 0, 0, 0, 0, 0, 0, 0}}}),
    [](const ::testing::TestParamInfo<HandCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// CRC table.
// ---------------------------------------------------------------------------

constexpr uint32_t kGold = 0xFFF0C050u;
constexpr uint32_t kSky = 0xFF50B0F0u;
constexpr uint32_t kBackdrop = 0xFF283848u;

void OneLineOneColour(Scene& s) {
    s.SetTarget(CiRect(4, 2, 30, 70), "None");
    s.AddLines({5}, 1.0f, 0.0f, 11.0f, 0.0f, fixture::LetterF(9, 12, 1, kGold));
}

void SeveralLinesMultiColour(Scene& s) {
    s.SetTarget(CiRect(3, 4, 60, 70), "None");
    s.AddLines({4, 3, 2}, 0.5f, 0.0f, 12.0f, 15.0f, fixture::LetterFMulti(9, 12, 1));
    s.ClearDest(kBackdrop);
}

// Alternating glyphs, one partly transparent, on an opaque backdrop.
void MixedOnBackdrop(Scene& s) {
    s.SetTarget(CiRect(6, 5, 60, 70), "Fade");
    const fixture::Bitmap bitmaps[3] = {fixture::LetterFMulti(10, 13, 2),
                                        fixture::LetterF(10, 13, 2, kSky),
                                        fixture::LetterF(10, 13, 2, 0x80FF8040u)};
    for (int i = 0; i < 9; ++i) {
        fixture::GlyphSpec g;
        g.bitmap = bitmaps[i % 3];
        g.x = 0.75f + 12.5f * static_cast<float>(i % 5);
        g.y = 16.0f * static_cast<float>(i / 5);
        g.cellWidth = 12;
        g.cellHeight = 18;
        g.cellX = -1;
        g.cellY = -3;
        s.AddGlyph(g);
    }
    s.ClearDest(kBackdrop);
}

void Untouched(CTxAnimator&) {}

void PartialOpacity(CTxAnimator& a) {
    for (uint32_t i = 0; i < a.GlyphCount(); ++i) {
        a.images[i]->SetOpacity(0.6f, 0);
    }
}

void ScaledAndRotated(CTxAnimator& a) {
    for (uint32_t i = 0; i < a.GlyphCount(); ++i) {
        a.images[i]->SetScale(1.7f, true);
        a.images[i]->SetRotation(0.4f, true);
    }
}

// A different transform per glyph: shrinking, growing, turning both ways.
void PerGlyphTransforms(CTxAnimator& a) {
    for (uint32_t i = 0; i < a.GlyphCount(); ++i) {
        float k = static_cast<float>(i);
        a.images[i]->SetScale(0.5f + 0.25f * k, true);
        a.images[i]->SetRotation(-0.3f * k + 0.6f, true);
        a.images[i]->SetOpacity(i % 2 == 0 ? 1.0f : 0.45f, 0);
    }
}

struct CrcCase {
    const char* name;
    uint32_t width, height;
    void (*build)(Scene&);
    void (*pose)(CTxAnimator&);
    uint32_t destCrc;
    uint32_t damageCrc;
};

const CrcCase kCrcCases[] = {
    {"one_line_one_colour", 64, 24, OneLineOneColour, Untouched, 0x9576D08Fu, 0xEB1FD56Bu},
    {"lines_multi_colour", 60, 52, SeveralLinesMultiColour, Untouched, 0x66FAAC08u, 0x4843F07Fu},
    {"lines_partial_opacity", 60, 52, SeveralLinesMultiColour, PartialOpacity, 0x811F84D6u,
     0x4843F07Fu},
    {"mixed_backdrop", 72, 40, MixedOnBackdrop, Untouched, 0xBB4949F8u, 0x6F2783BBu},
    {"mixed_scaled_rotated", 72, 40, MixedOnBackdrop, ScaledAndRotated, 0x4454F936u, 0xB5B9BD2Eu},
    {"mixed_per_glyph", 72, 40, MixedOnBackdrop, PerGlyphTransforms, 0x3596A758u, 0x1C95B6E0u},
};

class GoldenTextTest : public ::testing::TestWithParam<CrcCase> {};

TEST_P(GoldenTextTest, FrameMatchesTheTable) {
    const CrcCase& c = GetParam();
    Scene scene(c.width, c.height);
    c.build(scene);
    auto a = Build(scene);
    c.pose(*a);
    EXPECT_EQ(a->Render(scene.Dest(), 0.5f, scene.Damage()), 0);
    EXPECT_EQ(scene.Damage()->Count(), a->GlyphCount());
    MaybeWriteFrame(scene, c.name);
    if (PrintMode()) {
        std::printf("    {\"%s\", ..., 0x%08Xu, 0x%08Xu},\n", c.name,
                    static_cast<unsigned>(scene.DestCrc()),
                    static_cast<unsigned>(scene.DamageCrc()));
        return;
    }
    EXPECT_EQ(scene.DestCrc(), c.destCrc) << std::hex << "0x" << scene.DestCrc();
    EXPECT_EQ(scene.DamageCrc(), c.damageCrc) << std::hex << "0x" << scene.DamageCrc();
}

INSTANTIATE_TEST_SUITE_P(Table, GoldenTextTest, ::testing::ValuesIn(kCrcCases),
                         [](const ::testing::TestParamInfo<CrcCase>& info) {
                             return std::string(info.param.name);
                         });

// The frame the run-time loaded module must reproduce.
TEST(GoldenTextSceneTest, NoAnimationThroughTheExportMatchesTheSharedValues) {
    Scene scene(fixture::kTextSceneWidth, fixture::kTextSceneHeight);
    fixture::BuildTextScene(scene);
    std::unique_ptr<CAnimator, AnimatorDeleter> a(
        Constructor("No Animation", scene.Target(), scene.Layout(), 1, 0, 1.0f, 0, 1));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Render(scene.Dest(), 0.5f, scene.Damage()), 0);
    MaybeWriteFrame(scene, "shared_scene");
    if (PrintMode()) {
        std::printf("    kTextSceneDestCrc = 0x%08Xu, kTextSceneDamageCrc = 0x%08Xu\n",
                    static_cast<unsigned>(scene.DestCrc()),
                    static_cast<unsigned>(scene.DamageCrc()));
        return;
    }
    EXPECT_EQ(scene.DestCrc(), fixture::kTextSceneDestCrc) << std::hex << "0x" << scene.DestCrc();
    EXPECT_EQ(scene.DamageCrc(), fixture::kTextSceneDamageCrc)
        << std::hex << "0x" << scene.DamageCrc();
}

TEST(GoldenTextSceneTest, Crc32IsTheStandardReflectedPolynomial) {
    // The check value of CRC-32 over the nine digits.
    EXPECT_EQ(fixture::Crc32("123456789", 9), 0xCBF43926u);
    // Chaining over pieces gives the CRC of the whole.
    EXPECT_EQ(fixture::Crc32("6789", 4, fixture::Crc32("12345", 5)), 0xCBF43926u);
    EXPECT_EQ(fixture::Crc32("", 0), 0u);
}

} // namespace
