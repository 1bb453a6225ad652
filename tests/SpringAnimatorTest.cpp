// Spring: random far start points (prepared lazily, again after
// Invalidate), the damped pull into place, the fade for any non-zero flag,
// and a drawn offset of no length.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "effects/SpringAnimator.h"
#include "glyph/DImage.h"
#include "host/CMath.h"
#include "motion/RandomTable.h"
#include "tests/fixture/GlyphFixture.h"

namespace {

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
constexpr float kDiagonal = 400.0f; // of 320 by 240

// The generator is shared by every spring animator of the process; each test
// puts it back as it found it.
class SpringTest : public ::testing::Test {
protected:
    void TearDown() override { springRandom = saved; }
    CRandomTable saved = springRandom;
};

struct SpringStage {
    SpringStage(uint32_t directionFlag, uint32_t fadeFlag, const std::vector<int>& perLine = {4, 3},
                uint32_t w = kWidth, uint32_t h = kHeight)
        : scene(w, h) {
        scene.SetTarget(CiRect(15, 25, 200, 300));
        scene.AddLines(perLine, 6.0f, 8.0f, 12.0f, 18.0f, fixture::Box(8, 10, 0xFF40FF80u));
        animator.reset(new CSpringAnimator({scene.Target(), scene.Layout(), directionFlag, fadeFlag,
                                            0.0f, 0.0f, 35.0f, "Spring\r-test"}));
    }
    int32_t Render(float t) {
        scene.ClearDamage();
        return animator->Render(scene.Dest(), t, scene.Damage());
    }
    C2Vector Start(uint32_t i) {
        return C2Vector(scene.Glyph(i)->motionScratch[0], scene.Glyph(i)->motionScratch[1]);
    }
    C2Vector Origin() const {
        return C2Vector(static_cast<float>(animator->textTarget->rect.left),
                        static_cast<float>(animator->textTarget->rect.top));
    }
    CDImage* Image(uint32_t i) const { return animator->images[i]; }
    uint32_t Count() const { return animator->GlyphCount(); }

    fixture::Scene scene;
    std::unique_ptr<CSpringAnimator> animator;
};

float Distance(const C2Vector& a, const C2Vector& b) {
    const double dx = static_cast<double>(a.x) - b.x;
    const double dy = static_cast<double>(a.y) - b.y;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

// Each glyph draws two unit values u1, u2: E = (W·u1 - W/2, H·u2 - H/2) from
// the centre Z, and the start Z + (D/|E| + 1)·E lies |E| + D from Z.
TEST_F(SpringTest, StartPointsLieADiagonalBeyondTheDrawnPoint) {
    CRandomTable expected = springRandom;
    SpringStage stage(1, 0);
    ASSERT_EQ(stage.Render(0.0f), 0);
    const C2Vector centre(160.0f, 120.0f);
    for (uint32_t i = 0; i < stage.Count(); ++i) {
        const float u1 = CRandomTable::ToUnit(expected.Next());
        const float u2 = CRandomTable::ToUnit(expected.Next());
        const C2Vector e(320.0f * u1 - 160.0f, 240.0f * u2 - 120.0f);
        const float len = std::sqrt(e.x * e.x + e.y * e.y);
        const C2Vector p = stage.Start(i);
        EXPECT_NEAR(Distance(p, centre), len + kDiagonal, 1e-3f) << i;
        // On the ray from Z through Z + E.
        EXPECT_NEAR((p.x - centre.x) * e.y - (p.y - centre.y) * e.x, 0.0f, 0.05f) << i;
        EXPECT_GT((p.x - centre.x) * e.x + (p.y - centre.y) * e.y, 0.0f) << i;
        EXPECT_EQ(stage.scene.Glyph(i)->motionScratch[2], 0.0f);
        // Entrance at 0: at O + p.
        EXPECT_EQ(stage.Image(i)->position.x, stage.Origin().x + p.x);
        EXPECT_EQ(stage.Image(i)->position.y, stage.Origin().y + p.y);
    }
    EXPECT_EQ(springRandom.index, expected.index);
}

// At the end every glyph is within 0.0063% of its start distance from its
// rest; on the way it overshoots by about 28% near t' = 0.129.
TEST_F(SpringTest, SettlesAtRestAfterOvershooting) {
    for (uint32_t flag : {1u, 0u}) {
        SCOPED_TRACE(flag);
        SpringStage stage(flag, 0);
        ASSERT_EQ(stage.Render(flag != 0 ? 0.129f : 1.0f - 0.129f), 0);
        for (uint32_t i = 0; i < stage.Count(); ++i) {
            const C2Vector start(stage.Origin().x + stage.Start(i).x,
                                 stage.Origin().y + stage.Start(i).y);
            const C2Vector rest(stage.Origin().x + stage.animator->restPositions[i].x,
                                stage.Origin().y + stage.animator->restPositions[i].y);
            EXPECT_NEAR(Distance(stage.Image(i)->position, start) / Distance(rest, start), 1.2784f,
                        1e-3f);
        }
        ASSERT_EQ(stage.Render(flag != 0 ? 1.0f : 0.0f), 0);
        for (uint32_t i = 0; i < stage.Count(); ++i) {
            const C2Vector start(stage.Origin().x + stage.Start(i).x,
                                 stage.Origin().y + stage.Start(i).y);
            const C2Vector rest(stage.Origin().x + stage.animator->restPositions[i].x,
                                stage.Origin().y + stage.animator->restPositions[i].y);
            const float off = Distance(stage.Image(i)->position, rest);
            EXPECT_LE(off, 0.000063f * Distance(rest, start) + 2e-4f) << i;
        }
    }
}

// Any non-zero fade flag sets the opacity to t'.
TEST_F(SpringTest, AnyNonZeroFadeFlagFades) {
    struct Case {
        uint32_t fade;
        uint32_t direction;
        float opacity; // after the frame at 0.3; 0.5 = left as it was
    };
    for (const Case& c :
         {Case{1, 1, 0.3f}, Case{2, 1, 0.3f}, Case{1, 0, 1.0f - 0.3f}, Case{0, 1, 0.5f}}) {
        SCOPED_TRACE(testing::Message() << "fade " << c.fade << " direction " << c.direction);
        SpringStage stage(c.direction, c.fade);
        for (uint32_t i = 0; i < stage.Count(); ++i) {
            stage.Image(i)->SetOpacity(0.5f, 0);
        }
        ASSERT_EQ(stage.Render(0.3f), 0);
        for (uint32_t i = 0; i < stage.Count(); ++i) {
            EXPECT_EQ(stage.Image(i)->opacity, c.opacity);
        }
    }
}

// Scale and rotation are never set.
TEST_F(SpringTest, LeavesScaleAndRotationAlone) {
    SpringStage stage(1, 1);
    stage.Image(1)->SetScale(0.75f, true);
    stage.Image(1)->SetRotation(0.25f, true);
    ASSERT_EQ(stage.Render(0.6f), 0);
    EXPECT_EQ(stage.Image(1)->scale, 0.75f);
    EXPECT_EQ(stage.Image(1)->rotation, 0.25f);
}

// The target's corner is read on every frame: moving it moves the animation.
TEST_F(SpringTest, FollowsTheTargetRectangle) {
    SpringStage stage(1, 0);
    ASSERT_EQ(stage.Render(0.4f), 0);
    const C2Vector before = stage.Image(2)->position;
    CiRect& rect = stage.scene.Target()->rect;
    rect = CiRect(rect.top - 5, rect.left + 7, rect.bottom, rect.right);
    ASSERT_EQ(stage.Render(0.4f), 0);
    EXPECT_NEAR(stage.Image(2)->position.x, before.x + 7.0f, 1e-3f);
    EXPECT_NEAR(stage.Image(2)->position.y, before.y - 5.0f, 1e-3f);
}

// Start points are drawn once, on the first frame, and again only after
// Invalidate.
TEST_F(SpringTest, PreparesLazilyAndAgainAfterInvalidate) {
    SpringStage stage(1, 0);
    EXPECT_EQ(stage.animator->prepared, 0);
    const int32_t untouched = springRandom.index;
    ASSERT_EQ(stage.Render(0.2f), 0);
    EXPECT_EQ(stage.animator->prepared, 1);
    EXPECT_NE(springRandom.index, untouched);
    const C2Vector first = stage.Start(0);
    const int32_t index = springRandom.index;
    ASSERT_EQ(stage.Render(0.0f), 0);
    ASSERT_EQ(stage.Render(0.7f), 0);
    EXPECT_EQ(springRandom.index, index);
    EXPECT_EQ(stage.Start(0).x, first.x);

    EXPECT_EQ(stage.animator->Invalidate(), 0);
    EXPECT_EQ(stage.animator->prepared, 0);
    ASSERT_EQ(stage.Render(0.7f), 0);
    const C2Vector second = stage.Start(0);
    EXPECT_TRUE(second.x != first.x || second.y != first.y);
}

// Two draws of exactly 0.5 give an offset of no length and so no direction:
// the glyph then starts straight above the centre at the diagonal's distance.
TEST_F(SpringTest, OffsetOfNoLengthStartsStraightUp) {
    springRandom.index = 0;
    springRandom.lagIndex = 103;
    springRandom.words[0] = 0x00400000u; // ToUnit = 0.5
    springRandom.words[103] = 0;
    springRandom.words[1] = 0x00400000u;
    springRandom.words[104] = 0;
    SpringStage stage(1, 0, {1});
    ASSERT_EQ(stage.Render(0.0f), 0);
    EXPECT_EQ(stage.Start(0).x, 160.0f);
    EXPECT_EQ(stage.Start(0).y, 120.0f - kDiagonal);
    ASSERT_EQ(stage.Render(1.0f), 0);
    EXPECT_NEAR(stage.Image(0)->position.x, stage.Origin().x + stage.animator->restPositions[0].x,
                0.05f);
    EXPECT_NEAR(stage.Image(0)->position.y, stage.Origin().y + stage.animator->restPositions[0].y,
                0.05f);
}

// A destination of no size: every start is the centre itself, and every
// frame still gives numbers.
TEST_F(SpringTest, ZeroSizeDestinationGivesDefinedFrames) {
    SpringStage stage(1, 0, {3}, 0, 0);
    for (float t : {0.0f, 0.1f, 0.5f, 1.0f}) {
        ASSERT_EQ(stage.Render(t), 0);
        for (uint32_t i = 0; i < stage.Count(); ++i) {
            EXPECT_EQ(stage.Start(i).x, 0.0f);
            EXPECT_EQ(stage.Start(i).y, 0.0f);
            EXPECT_TRUE(std::isfinite(stage.Image(i)->position.x));
            EXPECT_TRUE(std::isfinite(stage.Image(i)->position.y));
        }
    }
}

TEST_F(SpringTest, EmptyLayoutDrawsNothing) {
    fixture::Scene scene(64, 48);
    CSpringAnimator animator({scene.Target(), scene.Layout(), 1, 1, 0.0f, 0.0f, 35.0f, "x"});
    const int32_t index = springRandom.index;
    EXPECT_EQ(animator.Render(scene.Dest(), 0.5f, scene.Damage()), 0);
    EXPECT_EQ(animator.prepared, 0);
    EXPECT_EQ(springRandom.index, index);
    EXPECT_EQ(scene.Damage()->Count(), 0u);
}

// Progress the engine should never send still gives a frame, and the next
// ordinary frame is as if nothing had happened.
TEST_F(SpringTest, HostileProgressStillGivesAFrame) {
    SpringStage stage(1, 1);
    ASSERT_EQ(stage.Render(0.5f), 0);
    const C2Vector before = stage.Image(0)->position;
    for (float t : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, -60.0f}) {
        EXPECT_EQ(stage.Render(t), 0) << t;
        EXPECT_EQ(stage.scene.Damage()->Count(), stage.Count()) << t;
    }
    ASSERT_EQ(stage.Render(0.5f), 0);
    EXPECT_EQ(stage.Image(0)->position.x, before.x);
    EXPECT_EQ(stage.Image(0)->position.y, before.y);
}

} // namespace
