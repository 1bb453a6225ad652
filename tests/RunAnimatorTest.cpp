// Scatter: lazy preparation (and again at t exactly 0 and after Invalidate),
// the random accelerations, the frame-to-frame simulation, and the fade.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "effects/RunAnimator.h"
#include "glyph/DImage.h"
#include "host/CMath.h"
#include "motion/RandomTable.h"
#include "tests/fixture/GlyphFixture.h"

namespace {

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 200;

// The generator is shared by every scatter animator of the process; each
// test puts it back as it found it.
class ScatterTest : public ::testing::Test {
protected:
    void TearDown() override { scatterRandom = saved; }
    CRandomTable saved = scatterRandom;
};

struct ScatterStage {
    ScatterStage(uint32_t directionFlag, uint32_t fadeFlag) : scene(kWidth, kHeight) {
        scene.SetTarget(CiRect(20, 30, 180, 300));
        scene.AddLines({5, 3}, 4.0f, 6.0f, 12.0f, 18.0f, fixture::Box(8, 10, 0xFFFF8040u));
        animator.reset(new CRunAnimator({scene.Target(), scene.Layout(), directionFlag, fadeFlag,
                                         0.0f, 0.0f, 35.0f, "Scatter\r-test"}));
    }
    int32_t Render(float t) {
        scene.ClearDamage();
        return animator->Render(scene.Dest(), t, scene.Damage());
    }
    C2Vector Rest(uint32_t i) const {
        return C2Vector(animator->origin.x + animator->restPositions[i].x,
                        animator->origin.y + animator->restPositions[i].y);
    }
    C2Vector Acceleration(uint32_t i) { return C2Vector(Scratch(i)[6], Scratch(i)[7]); }
    float* Scratch(uint32_t i) { return scene.Glyph(i)->motionScratch; }
    CDImage* Image(uint32_t i) const { return animator->images[i]; }
    uint32_t Count() const { return animator->GlyphCount(); }

    fixture::Scene scene;
    std::unique_ptr<CRunAnimator> animator;
};

void ExpectAtRest(ScatterStage& stage) {
    for (uint32_t i = 0; i < stage.Count(); ++i) {
        EXPECT_EQ(stage.Image(i)->position.x, stage.Rest(i).x) << i;
        EXPECT_EQ(stage.Image(i)->position.y, stage.Rest(i).y) << i;
    }
}

// A first frame prepares and shows the text at rest with scale 1 - t; the
// step taken in that frame shows only in the next one.
TEST_F(ScatterTest, FirstFrameShowsTheTextAtRest) {
    for (float t : {0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        ScatterStage stage(1, 0);
        EXPECT_EQ(stage.animator->prepared, 0);
        ASSERT_EQ(stage.Render(t), 0);
        EXPECT_EQ(stage.animator->prepared, 1);
        EXPECT_EQ(stage.animator->lastProgress, t);
        ExpectAtRest(stage);
        for (uint32_t i = 0; i < stage.Count(); ++i) {
            EXPECT_EQ(stage.Image(i)->scale, 1.0f - t);
            EXPECT_EQ(stage.Image(i)->rotation, 0.0f);
        }
    }
}

// Each glyph draws a first, then b, from the scatter generator; its
// acceleration is (W·b·k, H·a·k) with k = 1/|(a, b)|.
TEST_F(ScatterTest, AccelerationsComeFromTheSharedGenerator) {
    CRandomTable expected = scatterRandom;
    ScatterStage stage(1, 0);
    ASSERT_EQ(stage.Render(0.0f), 0);
    for (uint32_t i = 0; i < stage.Count(); ++i) {
        const float a = CRandomTable::ToSignedUnit(expected.Next());
        const float b = CRandomTable::ToSignedUnit(expected.Next());
        const float k = CMath::sqrtinv_(a * a + b * b);
        const C2Vector acc = stage.Acceleration(i);
        EXPECT_EQ(acc.x, 320.0f * b * k) << i;
        EXPECT_EQ(acc.y, 200.0f * a * k) << i;
        EXPECT_EQ(stage.Scratch(i)[8], 0.0f);
        const float nx = acc.x / 320.0f;
        const float ny = acc.y / 200.0f;
        EXPECT_NEAR(nx * nx + ny * ny, 1.0f, 1e-6f);
    }
    EXPECT_EQ(scatterRandom.index, expected.index);
}

// 0.25 then 0.5: the second frame shows rest + a·0.25·0.25.
TEST_F(ScatterTest, SecondFrameShowsTheFirstStep) {
    ScatterStage stage(1, 0);
    ASSERT_EQ(stage.Render(0.25f), 0);
    ASSERT_EQ(stage.Render(0.5f), 0);
    for (uint32_t i = 0; i < stage.Count(); ++i) {
        const C2Vector a = stage.Acceleration(i);
        EXPECT_FLOAT_EQ(stage.Image(i)->position.x, stage.Rest(i).x + 0.0625f * a.x) << i;
        EXPECT_FLOAT_EQ(stage.Image(i)->position.y, stage.Rest(i).y + 0.0625f * a.y) << i;
        EXPECT_EQ(stage.Image(i)->scale, 0.5f);
    }
    // The same t again steps by 0: nothing moves.
    const C2Vector before(stage.Scratch(0)[0], stage.Scratch(0)[1]);
    ASSERT_EQ(stage.Render(0.5f), 0);
    EXPECT_EQ(stage.Scratch(0)[0], before.x);
    EXPECT_EQ(stage.Scratch(0)[1], before.y);
}

struct StepCase {
    float p[3], v[3], a[3];
    float dt;
    float p2[3], v2[3];
};

// Semi-implicit Euler: the velocity first, then the position with the new
// velocity; all three components, z included.
TEST(ScatterStep, VelocityFirstThenPosition) {
    const StepCase cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {8, -4, 2}, 0.5f, {2, -1, 0.5f}, {4, -2, 1}},
        {{10, 20, 1}, {1, 2, 3}, {0, 0, 0}, 0.25f, {10.25f, 20.5f, 1.75f}, {1, 2, 3}},
        {{5, 5, 5}, {2, 2, 2}, {4, 4, 4}, -0.5f, {5, 5, 5}, {0, 0, 0}},
    };
    for (const StepCase& c : cases) {
        LayoutGlyph g;
        for (int k = 0; k < 3; ++k) {
            g.motionScratch[k] = c.p[k];
            g.motionScratch[3 + k] = c.v[k];
            g.motionScratch[6 + k] = c.a[k];
        }
        CRunAnimator::StepMotion(&g, c.dt);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(g.motionScratch[k], c.p2[k]) << k;
            EXPECT_EQ(g.motionScratch[3 + k], c.v2[k]) << k;
            EXPECT_EQ(g.motionScratch[6 + k], c.a[k]) << k;
        }
    }
}

// The direction flag plays no part: entrance and exit scatter alike.
TEST_F(ScatterTest, DirectionFlagMakesNoDifference) {
    const CRandomTable start = scatterRandom;
    ScatterStage entrance(1, 0);
    ScatterStage exit(0, 0);
    for (float t : {0.0f, 0.3f, 0.7f, 1.0f}) {
        scatterRandom = start;
        ASSERT_EQ(entrance.Render(t), 0);
        scatterRandom = start;
        ASSERT_EQ(exit.Render(t), 0);
        for (uint32_t i = 0; i < entrance.Count(); ++i) {
            EXPECT_EQ(entrance.Image(i)->position.x, exit.Image(i)->position.x);
            EXPECT_EQ(entrance.Image(i)->position.y, exit.Image(i)->position.y);
            EXPECT_EQ(entrance.Image(i)->scale, exit.Image(i)->scale);
        }
    }
}

// A frame at t exactly 0 starts a new scatter with new directions; so does
// the first frame after Invalidate, at any t.
TEST_F(ScatterTest, PreparesAgainAtZeroAndAfterInvalidate) {
    ScatterStage stage(1, 0);
    ASSERT_EQ(stage.Render(0.0f), 0);
    const C2Vector first = stage.Acceleration(0);
    ASSERT_EQ(stage.Render(0.5f), 0);
    ASSERT_EQ(stage.Render(0.75f), 0);
    EXPECT_NE(stage.Image(0)->position.x, stage.Rest(0).x);

    ASSERT_EQ(stage.Render(0.0f), 0);
    ExpectAtRest(stage);
    const C2Vector second = stage.Acceleration(0);
    EXPECT_TRUE(first.x != second.x || first.y != second.y);

    ASSERT_EQ(stage.Render(0.6f), 0);
    ASSERT_EQ(stage.Render(0.8f), 0);
    EXPECT_EQ(stage.animator->Invalidate(), 0);
    EXPECT_EQ(stage.animator->prepared, 0);
    ASSERT_EQ(stage.Render(0.7f), 0);
    ExpectAtRest(stage);
    EXPECT_NEAR(stage.Image(0)->scale, 0.3f, 1e-7f);
    const C2Vector third = stage.Acceleration(0);
    EXPECT_TRUE(third.x != second.x || third.y != second.y);
}

// Only a fade flag of exactly 1 sets the opacity, to 1 - t.
TEST_F(ScatterTest, FadeFlagOneFadesOut) {
    struct Case {
        uint32_t fade;
        float opacity; // after the frame at 0.4; 0.5 = left as it was
    };
    for (const Case& c : {Case{1, 1.0f - 0.4f}, Case{0, 0.5f}, Case{2, 0.5f}}) {
        ScatterStage stage(1, c.fade);
        for (uint32_t i = 0; i < stage.Count(); ++i) {
            stage.Image(i)->SetOpacity(0.5f, 0);
        }
        ASSERT_EQ(stage.Render(0.4f), 0);
        for (uint32_t i = 0; i < stage.Count(); ++i) {
            EXPECT_EQ(stage.Image(i)->opacity, c.opacity) << "fade " << c.fade;
        }
    }
}

// Without glyphs nothing is prepared, drawn or drawn from the generator.
TEST_F(ScatterTest, EmptyLayoutDrawsNothing) {
    fixture::Scene scene(64, 48);
    CRunAnimator animator({scene.Target(), scene.Layout(), 1, 1, 0.0f, 0.0f, 35.0f, "x"});
    const int32_t index = scatterRandom.index;
    EXPECT_EQ(animator.Render(scene.Dest(), 0.0f, scene.Damage()), 0);
    EXPECT_EQ(animator.prepared, 0);
    EXPECT_EQ(scatterRandom.index, index);
    EXPECT_EQ(scene.Damage()->Count(), 0u);
}

// A non-number progress poisons the simulated motion, but it still gives a
// frame, and the next frame at t = 0 starts afresh from rest.
TEST_F(ScatterTest, HostileProgressIsSurvivedAndReplayRecovers) {
    ScatterStage stage(1, 1);
    ASSERT_EQ(stage.Render(0.2f), 0);
    for (float t : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(), 1e30f}) {
        EXPECT_EQ(stage.Render(t), 0) << t;
        EXPECT_EQ(stage.scene.Damage()->Count(), stage.Count()) << t;
    }
    ASSERT_EQ(stage.Render(0.0f), 0);
    ExpectAtRest(stage);
    ASSERT_EQ(stage.Render(0.5f), 0);
    EXPECT_TRUE(std::isfinite(stage.Image(0)->position.x));
}

} // namespace
