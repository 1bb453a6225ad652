// The damage an animator reports covers every pixel it changed. The
// rectangle computed from a glyph's bounds can fall short of the bilinear
// footprint the rasteriser draws: the footprint sits half a glyph pixel off
// the bounds (towards the top-left at rotation 0, the bottom-right at a half
// turn) and each destination pixel is sampled at its integer corner. The
// draw step then widens the reported rectangle over the changed pixels of
// the one-pixel edge the rasteriser may write around it; where nothing
// changed there, the rectangle is exactly the one from the bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/SafeConvert.h"
#include "core/TxAnimator.h"
#include "glyph/DImage.h"
#include "plugin/Catalog.h"
#include "plugin/Exports.h"
#include "tests/fixture/EntryName.h"
#include "tests/fixture/GlyphFixture.h"

namespace {

using fixture::Pixels;
using fixture::Scene;

constexpr uint32_t kBackground = 0xFFFFFFFFu;

bool Inside(const CiRect& r, int32_t x, int32_t y) {
    return y >= r.top && y < r.bottom && x >= r.left && x < r.right;
}

// Changed pixels that no rectangle of rects covers.
std::vector<std::string> Uncovered(const std::vector<uint32_t>& before,
                                   const std::vector<uint32_t>& after, uint32_t width,
                                   const std::vector<CiRect>& rects) {
    std::vector<std::string> out;
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] == after[i]) {
            continue;
        }
        const int32_t x = static_cast<int32_t>(i % width);
        const int32_t y = static_cast<int32_t>(i / width);
        bool covered = false;
        for (const CiRect& r : rects) {
            covered = covered || Inside(r, x, y);
        }
        if (!covered) {
            out.push_back("(" + std::to_string(x) + ", " + std::to_string(y) + ")");
        }
    }
    return out;
}

// The rectangle the draw step derives from the bounds alone.
CiRect FromBounds(const CfRect& b) {
    return CiRect(TruncSaturate(b.top), TruncSaturate(b.left),
                  TruncSaturate(static_cast<double>(b.bottom) + 0.99),
                  TruncSaturate(static_cast<double>(b.right) + 0.99));
}

bool Contains(const CiRect& outer, const CiRect& inner) {
    return outer.top <= inner.top && outer.left <= inner.left && outer.bottom >= inner.bottom &&
           outer.right >= inner.right;
}

struct EdgeCase {
    const char* label;
    float scale;
    float rotation;
    C2Vector position;
    // True when the rectangle from the bounds misses a drawn pixel, so the
    // case shows the widening; false when it covers them and must be kept.
    bool boundsShort;
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.label; }

class DrawnEdgeTest : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(DrawnEdgeTest, ReportedRectangleCoversEveryChangedPixel) {
    const EdgeCase& c = GetParam();
    Scene scene(64, 64);
    fixture::GlyphSpec spec;
    spec.bitmap = fixture::LetterFMulti(8, 10, 0);
    scene.AddGlyph(spec);
    scene.ClearDest(kBackground);
    std::unique_ptr<CTxAnimator> a(
        new CTxAnimator(scene.Target(), scene.Layout(), 1, 0, 0.0f, 0.0f));
    ASSERT_EQ(a->GlyphCount(), 1u);
    CDImage* image = a->images[0];
    image->SetScale(c.scale, true);
    image->SetRotation(c.rotation, true);
    image->SetPosition(c.position, 0);
    const CiRect fromBounds = FromBounds(image->TransformedBounds());

    const std::vector<uint32_t> before = Pixels(*scene.Dest());
    EXPECT_EQ(a->DrawGlyph(0, scene.Dest(), scene.Damage()), 0);
    const std::vector<uint32_t> after = Pixels(*scene.Dest());
    ASSERT_NE(before, after) << c.label << ": the glyph is drawn";
    ASSERT_EQ(scene.Damage()->Count(), 1u);
    const CiRect reported = (*scene.Damage())[0];

    EXPECT_EQ(Uncovered(before, after, 64, {reported}), std::vector<std::string>{}) << c.label;
    EXPECT_TRUE(Contains(reported, fromBounds)) << c.label;
    EXPECT_EQ(scene.Glyph(0)->prevDamage, reported) << c.label;
    if (c.boundsShort) {
        EXPECT_NE(Uncovered(before, after, 64, {fromBounds}), std::vector<std::string>{})
            << c.label << ": the bounds alone fall short here";
    } else {
        EXPECT_EQ(reported, fromBounds) << c.label;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawnEdgeTest,
    ::testing::Values(
        // At rest and shrunk the bounds hold the footprint: nothing changes.
        EdgeCase{"rest", 1.0f, 0.0f, {20.25f, 20.25f}, false},
        EdgeCase{"half size", 0.5f, 0.0f, {20.7f, 21.3f}, false},
        EdgeCase{"one and a half", 1.5f, 0.0f, {20.0f, 20.0f}, false},
        // Three times the size: the half-pixel offset of the footprint is
        // scaled with it and passes the top and left bounds.
        EdgeCase{"triple size", 3.0f, 0.0f, {30.0f, 30.0f}, true},
        // Turned, the offset points elsewhere: past the right bound at a
        // quarter turn, past the bottom and right ones at a half turn, where
        // a bound just beyond a whole pixel is truncated away.
        EdgeCase{"quarter turn", 1.0f, 1.57079633f, {30.0f, 30.95f}, true},
        EdgeCase{"half turn", 1.0f, 3.14159265f, {30.95f, 30.0f}, true},
        EdgeCase{"double size, eighth turn", 2.0f, 0.785398163f, {30.95f, 30.6f}, true}));

// A glyph scaled far beyond a wide destination: the edge the rasteriser may
// write is longer than the draw step keeps for comparison, so that edge
// counts as changed and the reported rectangle still covers every change.
TEST(DrawnEdgeTest, EdgesTooLongToCompareStillCovered) {
    Scene scene(2600, 40);
    fixture::GlyphSpec spec;
    spec.bitmap = fixture::LetterFMulti(8, 10, 0);
    scene.AddGlyph(spec);
    scene.ClearDest(kBackground);
    std::unique_ptr<CTxAnimator> a(
        new CTxAnimator(scene.Target(), scene.Layout(), 1, 0, 0.0f, 0.0f));
    ASSERT_EQ(a->GlyphCount(), 1u);
    CDImage* image = a->images[0];
    image->SetScale(256.0f, true);
    image->SetRotation(3.14159265f, true);
    // Bottom bound exactly 20: row 20, 2176 pixels wide, is drawn and lies
    // outside the rectangle from the bounds.
    image->SetPosition(C2Vector(1300.95f, -1516.0f), 0);
    const std::vector<uint32_t> before = Pixels(*scene.Dest());
    EXPECT_EQ(a->DrawGlyph(0, scene.Dest(), scene.Damage()), 0);
    const std::vector<uint32_t> after = Pixels(*scene.Dest());
    ASSERT_NE(before, after);
    ASSERT_EQ(scene.Damage()->Count(), 1u);
    EXPECT_EQ(Uncovered(before, after, 2600, {(*scene.Damage())[0]}), std::vector<std::string>{});
    EXPECT_NE(Uncovered(before, after, 2600, {FromBounds(image->TransformedBounds())}),
              std::vector<std::string>{});
}

class EffectDamageTest : public ::testing::TestWithParam<int> {};

// Every catalogue entry, frame by frame in both directions: each frame's
// rectangles cover every pixel that frame changed.
TEST_P(EffectDamageTest, EveryFrameReportsEveryChangedPixel) {
    const char* name = kAnimCatalog[GetParam()].name;
    for (uint32_t direction : {0u, 1u}) {
        Scene scene(72, 56);
        scene.SetTarget(CiRect(6, 5, 50, 68));
        // Fractional positions, so that bounds fall on every part of a pixel.
        scene.AddLines({4, 3}, 2.45f, 3.3f, 10.3f, 18.7f, fixture::LetterFMulti(9, 11, 1));
        scene.ClearDest(kBackground);
        CAnimator* anim =
            Constructor(name, scene.Target(), scene.Layout(), direction, 1, 0.0f, 0, 0);
        ASSERT_NE(anim, nullptr) << name;
        for (int k = 0; k <= 40; ++k) {
            const float t = static_cast<float>(k) / 40.0f;
            scene.ClearDamage();
            const std::vector<uint32_t> before = Pixels(*scene.Dest());
            anim->Render(scene.Dest(), t, scene.Damage());
            const std::vector<uint32_t> after = Pixels(*scene.Dest());
            std::vector<CiRect> rects;
            for (uint32_t i = 0; i < scene.Damage()->Count(); ++i) {
                rects.push_back((*scene.Damage())[i]);
            }
            EXPECT_EQ(Uncovered(before, after, 72, rects), std::vector<std::string>{})
                << name << " direction " << direction << " t " << t;
        }
        delete anim;
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, EffectDamageTest, testing::Range(0, kCatalogEffects),
                         fixture::EntryName);

} // namespace
