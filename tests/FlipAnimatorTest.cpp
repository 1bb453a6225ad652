// Flip entries: the common start point, the point-reflected turning points,
// the exact rest at the end, the fade for any non-zero flag, and progress
// outside the path's range.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "effects/FlipAnimator.h"
#include "glyph/DImage.h"
#include "host/ErrorWord.h"
#include "host/HostFaults.h"
#include "tests/fixture/GlyphFixture.h"

namespace {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;

struct FlipStage {
    FlipStage(float dirX, float dirY, uint32_t directionFlag, uint32_t fadeFlag)
        : scene(kWidth, kHeight) {
        scene.SetTarget(CiRect(25, 35, 300, 500));
        scene.AddLines({5, 4}, 2.0f, 4.0f, 11.0f, 17.0f, fixture::LetterF(9, 13, 1, 0xFF20E0A0u));
        animator.reset(new CFlipAnimator({scene.Target(), scene.Layout(), directionFlag, fadeFlag,
                                          dirX, dirY, 35.0f, "Flip\r-test"}));
    }
    int32_t Render(float t) {
        scene.ClearDamage();
        return animator->Render(scene.Dest(), t, scene.Damage());
    }
    C2Vector Rest(uint32_t i) const {
        return C2Vector(animator->origin.x + animator->restPositions[i].x,
                        animator->origin.y + animator->restPositions[i].y);
    }
    CDImage* Image(uint32_t i) const { return animator->images[i]; }
    uint32_t Count() const { return animator->GlyphCount(); }

    fixture::Scene scene;
    std::unique_ptr<CFlipAnimator> animator;
};

struct EntryCase {
    const char* entry;
    float dirX;
    float dirY;
};

const EntryCase kEntries[] = {
    {"Blossom", 0.25f, 0.25f},
    {"Flower", 0.25f, -0.25f},
    {"Grow", -0.25f, 0.25f},
    {"Spread", -0.25f, -0.25f},
};

class FlipEntries : public ::testing::TestWithParam<EntryCase> {};

// Entrance: all glyphs at P0 = Z - 1.5·R·u at 0, at K - r (K = Z + R·direction)
// at 0.5, exactly at rest at 1. The exit plays the same backwards. Rotation
// and scale are reset on every frame whatever they were.
TEST_P(FlipEntries, FliesThroughTheReflectedTextIntoPlace) {
    const EntryCase& c = GetParam();
    const float ux = c.dirX > 0 ? 0.70710677f : -0.70710677f;
    const float uy = c.dirY > 0 ? 0.70710677f : -0.70710677f;
    const C2Vector k(320.0f + 400.0f * c.dirX, 240.0f + 400.0f * c.dirY);
    for (uint32_t flag : {1u, 0u}) {
        SCOPED_TRACE(testing::Message() << c.entry << " flag " << flag);
        FlipStage stage(c.dirX, c.dirY, flag, 0);
        for (uint32_t i = 0; i < stage.Count(); ++i) {
            stage.Image(i)->SetRotation(2.0f, true);
            stage.Image(i)->SetScale(3.0f, true);
        }
        ASSERT_EQ(stage.Render(flag != 0 ? 0.0f : 1.0f), 0);
        for (uint32_t i = 0; i < stage.Count(); ++i) {
            EXPECT_NEAR(stage.Image(i)->position.x, 320.0f - 600.0f * ux, 1e-3f);
            EXPECT_NEAR(stage.Image(i)->position.y, 240.0f - 600.0f * uy, 1e-3f);
            EXPECT_EQ(stage.Image(i)->rotation, 0.0f);
            EXPECT_EQ(stage.Image(i)->scale, 1.0f);
        }
        ASSERT_EQ(stage.Render(0.5f), 0);
        for (uint32_t i = 0; i < stage.Count(); ++i) {
            const C2Vector& r = stage.animator->restPositions[i];
            EXPECT_NEAR(stage.Image(i)->position.x, k.x - r.x, 1e-3f);
            EXPECT_NEAR(stage.Image(i)->position.y, k.y - r.y, 1e-3f);
        }
        ASSERT_EQ(stage.Render(flag != 0 ? 1.0f : 0.0f), 0);
        for (uint32_t i = 0; i < stage.Count(); ++i) {
            EXPECT_EQ(stage.Image(i)->position.x, stage.Rest(i).x);
            EXPECT_EQ(stage.Image(i)->position.y, stage.Rest(i).y);
        }
        EXPECT_EQ(stage.scene.Damage()->Count(), stage.Count());
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, FlipEntries, ::testing::ValuesIn(kEntries));

// "Blossom" on 640 by 480 as worked by hand: P0 ≈ (-104.26, -184.26), K = (420, 340).
TEST(FlipAnimator, BlossomStartAndTurningCorner) {
    FlipStage stage(0.25f, 0.25f, 1, 0);
    ASSERT_EQ(stage.Render(0.0f), 0);
    EXPECT_NEAR(stage.Image(3)->position.x, -104.26407f, 1e-3f);
    EXPECT_NEAR(stage.Image(3)->position.y, -184.26407f, 1e-3f);
    ASSERT_EQ(stage.Render(0.5f), 0);
    EXPECT_NEAR(stage.Image(3)->position.x + stage.animator->restPositions[3].x, 420.0f, 1e-3f);
    EXPECT_NEAR(stage.Image(3)->position.y + stage.animator->restPositions[3].y, 340.0f, 1e-3f);
}

struct FadeCase {
    uint32_t fade;
    uint32_t direction;
    float t;
    float opacity; // 0.5 = left as it was
};

// Any non-zero fade flag sets the opacity to t'.
TEST(FlipAnimator, AnyNonZeroFadeFlagFades) {
    const FadeCase cases[] = {{1, 1, 0.3f, 0.3f},        {2, 1, 0.3f, 0.3f}, {255, 1, 0.9f, 0.9f},
                              {1, 0, 0.3f, 1.0f - 0.3f}, {1, 1, 1.0f, 1.0f}, {0, 1, 0.3f, 0.5f}};
    for (const FadeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "fade " << c.fade << " direction " << c.direction);
        FlipStage stage(-0.25f, 0.25f, c.direction, c.fade);
        for (uint32_t i = 0; i < stage.Count(); ++i) {
            stage.Image(i)->SetOpacity(0.5f, 0);
        }
        ASSERT_EQ(stage.Render(c.t), 0);
        for (uint32_t i = 0; i < stage.Count(); ++i) {
            EXPECT_EQ(stage.Image(i)->opacity, c.opacity);
        }
    }
}

// The path exists only for 0..1: progress beyond it is held at the nearer
// end (a non-number at the start) rather than read outside the path.
TEST(FlipAnimator, ProgressOutsideThePathIsHeldAtItsEnds) {
    FlipStage stage(0.25f, -0.25f, 1, 1);
    ASSERT_EQ(stage.Render(0.0f), 0);
    const C2Vector start = stage.Image(0)->position;

    ASSERT_EQ(stage.Render(1.75f), 0);
    EXPECT_EQ(stage.Image(0)->position.x, stage.Rest(0).x);
    EXPECT_EQ(stage.Image(0)->position.y, stage.Rest(0).y);
    EXPECT_EQ(stage.Image(0)->opacity, 1.0f);
    for (float t : {-0.5f, std::numeric_limits<float>::quiet_NaN()}) {
        ASSERT_EQ(stage.Render(t), 0);
        EXPECT_EQ(stage.Image(0)->position.x, start.x);
        EXPECT_EQ(stage.Image(0)->position.y, start.y);
        EXPECT_EQ(stage.Image(0)->opacity, 0.0f);
    }
}

// A zero direction becomes (0.5, 0.5) and stays so: u = (0.7071, 0.7071)
// and the turning corner K = Z + R·(0.5, 0.5) = (520, 440).
TEST(FlipAnimator, ZeroDirectionIsReplacedForGood) {
    FlipStage stage(0.0f, 0.0f, 1, 0);
    ASSERT_EQ(stage.Render(0.5f), 0);
    EXPECT_EQ(stage.animator->direction.x, 0.5f);
    EXPECT_EQ(stage.animator->direction.y, 0.5f);
    EXPECT_NEAR(stage.Image(0)->position.x + stage.animator->restPositions[0].x, 520.0f, 1e-3f);
    EXPECT_NEAR(stage.Image(0)->position.y + stage.animator->restPositions[0].y, 440.0f, 1e-3f);
    ASSERT_EQ(stage.Render(0.0f), 0);
    EXPECT_NEAR(stage.Image(0)->position.x, -104.26407f, 1e-3f);
}

// Frames depend on t alone.
TEST(FlipAnimator, FramesAreIndependentOfOrder) {
    FlipStage stage(-0.25f, -0.25f, 0, 0);
    ASSERT_EQ(stage.Render(0.3f), 0);
    const C2Vector first = stage.Image(6)->position;
    ASSERT_EQ(stage.Render(0.9f), 0);
    ASSERT_EQ(stage.Render(0.3f), 0);
    EXPECT_EQ(stage.Image(6)->position.x, first.x);
    EXPECT_EQ(stage.Image(6)->position.y, first.y);
}

// A path that cannot be built ends the frame with the status in the error
// word and nothing drawn, whichever of its tables (points, tangents,
// segments) cannot grow on the first frame; the path the animator keeps is
// then as good as new: the next frame draws normally, every glyph exactly
// where an animator that never failed puts it.
TEST(FlipAnimator, FailedPathEndsTheFrame) {
    const struct {
        const char* table;
        uint32_t resize;
    } cases[] = {{"points", 1}, {"tangents", 2}, {"segments", 3}};
    FlipStage reference(0.25f, 0.25f, 1, 0);
    ASSERT_EQ(reference.Render(0.5f), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        FlipStage stage(0.25f, 0.25f, 1, 0);
        HostFaults::Reset();
        HostFaults::FailResize(c.resize);
        err_ = 0;
        EXPECT_EQ(stage.Render(0.5f), 9);
        EXPECT_EQ(err_, 9);
        EXPECT_EQ(stage.scene.Damage()->Count(), 0u);
        HostFaults::Reset();
        EXPECT_EQ(stage.Render(0.5f), 0);
        EXPECT_EQ(err_, 0);
        EXPECT_EQ(stage.scene.Damage()->Count(), stage.Count());
        for (uint32_t i = 0; i < stage.Count(); ++i) {
            EXPECT_EQ(stage.Image(i)->position.x, reference.Image(i)->position.x) << i;
            EXPECT_EQ(stage.Image(i)->position.y, reference.Image(i)->position.y) << i;
        }
        EXPECT_EQ(stage.scene.DestCrc(), reference.scene.DestCrc());
    }
}

TEST(FlipAnimator, EmptyLayoutDrawsNothing) {
    fixture::Scene scene(64, 48);
    CFlipAnimator animator({scene.Target(), scene.Layout(), 1, 1, 0.25f, 0.25f, 35.0f, "x"});
    EXPECT_EQ(animator.Render(scene.Dest(), 0.5f, scene.Damage()), 0);
    EXPECT_EQ(scene.Damage()->Count(), 0u);
}

} // namespace
