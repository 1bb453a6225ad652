// Pop-up entries: one scale curve and one block displacement shared by all
// glyphs, the fade test for exactly 1, and the unclamped progress.
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "effects/PopAnimator.h"
#include "glyph/DImage.h"
#include "tests/fixture/GlyphFixture.h"

namespace {

// 640 by 480: half the diagonal is exactly 400.
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;
constexpr float kReach = 400.0f;

struct PopStage {
    PopStage(float dirX, float dirY, uint32_t directionFlag, uint32_t fadeFlag, uint32_t w = kWidth,
             uint32_t h = kHeight)
        : scene(w, h) {
        scene.SetTarget(CiRect(30, 50, 300, 400));
        scene.AddLines({4, 3}, 10.0f, 20.0f, 12.0f, 18.0f, fixture::Box(8, 10, 0xFF80C0E0u));
        animator.reset(new CPopAnimator({scene.Target(), scene.Layout(), directionFlag, fadeFlag,
                                         dirX, dirY, 35.0f, "Pop\r-test"}));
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

    fixture::Scene scene;
    std::unique_ptr<CPopAnimator> animator;
};

struct DirectionCase {
    const char* entry;
    float dirX;
    float dirY;
};

const DirectionCase kDirections[] = {
    {"Pop-Up Center", 0.0f, 0.0f}, {"Pop-Up Right", 0.1f, 0.1f},    {"Pop-Up Right 2", 0.1f, -0.1f},
    {"Pop-Up Left", -0.1f, 0.1f},  {"Pop-Up Left 2", -0.1f, -0.1f},
};

class PopDirections : public ::testing::TestWithParam<DirectionCase> {};

// At t' = 0 the text has scale 0 and is moved by R times the direction; at
// t' = 1 it is at rest at full size. The exit plays the same from the other end.
TEST_P(PopDirections, StartsDisplacedAtScaleZeroAndEndsAtRest) {
    const DirectionCase& c = GetParam();
    for (uint32_t flag : {1u, 0u}) {
        PopStage stage(c.dirX, c.dirY, flag, 0);
        const float start = flag != 0 ? 0.0f : 1.0f;
        const float end = 1.0f - start;

        ASSERT_EQ(stage.Render(start), 0);
        for (uint32_t i = 0; i < stage.animator->GlyphCount(); ++i) {
            SCOPED_TRACE(testing::Message() << c.entry << " flag " << flag << " glyph " << i);
            EXPECT_EQ(stage.Image(i)->scale, 0.0f);
            EXPECT_FLOAT_EQ(stage.Image(i)->position.x, stage.Rest(i).x + kReach * c.dirX);
            EXPECT_FLOAT_EQ(stage.Image(i)->position.y, stage.Rest(i).y + kReach * c.dirY);
        }
        ASSERT_EQ(stage.Render(end), 0);
        for (uint32_t i = 0; i < stage.animator->GlyphCount(); ++i) {
            SCOPED_TRACE(testing::Message() << c.entry << " flag " << flag << " glyph " << i);
            EXPECT_EQ(stage.Image(i)->scale, 1.0f);
            EXPECT_EQ(stage.Image(i)->position.x, stage.Rest(i).x);
            EXPECT_EQ(stage.Image(i)->position.y, stage.Rest(i).y);
            EXPECT_EQ(stage.Image(i)->rotation, 0.0f);
        }
        EXPECT_EQ(stage.scene.Damage()->Count(), stage.animator->GlyphCount());
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, PopDirections, ::testing::ValuesIn(kDirections));

struct CurveCase {
    float tp;
    float scale; // 7t - 11t^2 + 5t^3
};

// The scale passes 1 at 0.2 and peaks near 1.379 at 7/15; the block moves by
// (1 - s)·R·direction, so it crosses its rest at 0.2 and swings beyond it.
TEST(PopAnimator, ScaleCurveAndDisplacementShareOneValue) {
    const CurveCase cases[] = {
        {0.1f, 0.595f}, {0.2f, 1.0f}, {7.0f / 15.0f, 1.3792593f}, {0.8f, 1.1200000f}, {1.0f, 1.0f},
    };
    PopStage stage(-0.1f, 0.1f, 1, 0);
    for (const CurveCase& c : cases) {
        SCOPED_TRACE(c.tp);
        ASSERT_EQ(stage.Render(c.tp), 0);
        for (uint32_t i = 0; i < stage.animator->GlyphCount(); ++i) {
            const CDImage* image = stage.Image(i);
            EXPECT_NEAR(image->scale, c.scale, 2e-6f);
            EXPECT_NEAR(image->position.x - stage.Rest(i).x, (1.0f - c.scale) * kReach * -0.1f,
                        2e-4f);
            EXPECT_NEAR(image->position.y - stage.Rest(i).y, (1.0f - c.scale) * kReach * 0.1f,
                        2e-4f);
        }
    }
}

// The "Center" entry never moves the text, whatever the scale does.
TEST(PopAnimator, CenterOnlyScales) {
    PopStage stage(0.0f, 0.0f, 1, 0);
    for (float t : {0.0f, 0.3f, 7.0f / 15.0f, 0.9f}) {
        ASSERT_EQ(stage.Render(t), 0);
        for (uint32_t i = 0; i < stage.animator->GlyphCount(); ++i) {
            EXPECT_EQ(stage.Image(i)->position.x, stage.Rest(i).x);
            EXPECT_EQ(stage.Image(i)->position.y, stage.Rest(i).y);
        }
        if (t > 0.4f && t < 0.5f) {
            EXPECT_GT(stage.Image(0)->scale, 1.37f);
        }
    }
}

struct FadeCase {
    uint32_t fadeFlag;
    uint32_t directionFlag;
    float t;
    float opacity; // expected after the frame; 0.25 = left as it was
};

// Only a fade flag of exactly 1 drives the opacity, with the frame's t'.
TEST(PopAnimator, OpacityFollowsProgressOnlyForFadeFlagOne) {
    const FadeCase cases[] = {
        {1, 1, 0.6f, 0.6f},  {1, 0, 0.6f, 1.0f - 0.6f}, {1, 1, 1.0f, 1.0f},
        {0, 1, 0.6f, 0.25f}, {2, 1, 0.6f, 0.25f},       {2, 0, 0.1f, 0.25f},
    };
    for (const FadeCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "fade " << c.fadeFlag << " direction " << c.directionFlag);
        PopStage stage(0.1f, 0.1f, c.directionFlag, c.fadeFlag);
        for (uint32_t i = 0; i < stage.animator->GlyphCount(); ++i) {
            stage.Image(i)->SetOpacity(0.25f, 0);
        }
        ASSERT_EQ(stage.Render(c.t), 0);
        for (uint32_t i = 0; i < stage.animator->GlyphCount(); ++i) {
            EXPECT_EQ(stage.Image(i)->opacity, c.opacity);
        }
    }
}

// The rotation belongs to whoever set it; this effect never touches it.
TEST(PopAnimator, LeavesRotationAlone) {
    PopStage stage(0.1f, -0.1f, 1, 1);
    stage.Image(2)->SetRotation(0.5f, true);
    ASSERT_EQ(stage.Render(0.5f), 0);
    EXPECT_EQ(stage.Image(2)->rotation, 0.5f);
}

// t is not clamped: the curve extrapolates, the glyph image clamps a negative
// scale to 0, and the displacement follows the unclamped curve.
TEST(PopAnimator, ProgressOutsideTheRangeExtrapolates) {
    PopStage stage(0.1f, 0.1f, 1, 0);
    ASSERT_EQ(stage.Render(-0.1f), 0);
    // s(-0.1) = -0.815: clamped to 0 in the image, 1.815·R·direction away.
    EXPECT_EQ(stage.Image(0)->scale, 0.0f);
    EXPECT_NEAR(stage.Image(0)->position.x - stage.Rest(0).x, 1.815f * kReach * 0.1f, 1e-3f);
    ASSERT_EQ(stage.Render(1.1f), 0);
    EXPECT_NEAR(stage.Image(0)->scale, 1.045f, 1e-5f);
    EXPECT_NEAR(stage.Image(0)->position.y - stage.Rest(0).y, -0.045f * kReach * 0.1f, 1e-3f);
}

// A destination of no size has no reach: the text pops in place.
TEST(PopAnimator, ZeroSizeDestinationPopsInPlace) {
    PopStage stage(-0.1f, -0.1f, 1, 0, 0, 0);
    for (float t : {0.0f, 0.2f, 0.5f}) {
        ASSERT_EQ(stage.Render(t), 0);
        EXPECT_EQ(stage.Image(0)->position.x, stage.Rest(0).x);
        EXPECT_EQ(stage.Image(0)->position.y, stage.Rest(0).y);
    }
}

// Without glyphs nothing is drawn and nothing reported.
TEST(PopAnimator, EmptyOrMissingLayoutDrawsNothing) {
    fixture::Scene scene(64, 48);
    CPopAnimator empty({scene.Target(), scene.Layout(), 1, 1, 0.1f, 0.1f, 35.0f, "x"});
    EXPECT_EQ(empty.Render(scene.Dest(), 0.5f, scene.Damage()), 0);
    CPopAnimator none({nullptr, nullptr, 1, 1, 0.1f, 0.1f, 35.0f, "x"});
    EXPECT_EQ(none.Render(scene.Dest(), 0.5f, scene.Damage()), 0);
    EXPECT_EQ(scene.Damage()->Count(), 0u);
    EXPECT_STREQ(none.sampleText, "x");
    EXPECT_EQ(none.preview[2], 35.0f);
}

// Progress the engine should never send (non-numbers, infinities, huge
// values) still gives a frame: status 0 and one damage rectangle per glyph.
TEST(PopAnimator, HostileProgressStillGivesAFrame) {
    PopStage stage(0.1f, 0.1f, 1, 1);
    for (float t : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(), 1e30f, -1e30f}) {
        EXPECT_EQ(stage.Render(t), 0) << t;
        EXPECT_EQ(stage.scene.Damage()->Count(), stage.animator->GlyphCount()) << t;
    }
    ASSERT_EQ(stage.Render(1.0f), 0);
    EXPECT_EQ(stage.Image(0)->position.x, stage.Rest(0).x);
}

} // namespace
