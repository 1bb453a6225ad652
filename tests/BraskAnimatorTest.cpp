// Marching entries: the start and turning points, the stagger between the
// extreme glyphs, the rest at the end, paths built once, and layouts that
// leave the stagger or the normal without a value.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "effects/BraskAnimator.h"
#include "glyph/DImage.h"
#include "host/ErrorWord.h"
#include "host/HostFaults.h"
#include "tests/fixture/GlyphFixture.h"

namespace {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;
constexpr double kTwoPi = 6.283185307179586;

// "Stream" on 640 by 480: R = 400, u = (0.7071, 0.7071).
const C2Vector kStart(-104.26407f, -184.26407f);
const C2Vector kTurn(420.0f, 340.0f);

struct MarchStage {
    MarchStage(const std::vector<int>& perLine, float dirX, float dirY, uint32_t directionFlag,
               uint32_t fadeFlag, uint32_t w = kWidth, uint32_t h = kHeight)
        : scene(w, h) {
        scene.SetTarget(CiRect(50, 70, 300, 500));
        scene.AddLines(perLine, 3.0f, 6.0f, 12.0f, 20.0f, fixture::Box(9, 12, 0xFFF0F0F0u));
        Build(dirX, dirY, directionFlag, fadeFlag);
    }
    explicit MarchStage(uint32_t w = kWidth, uint32_t h = kHeight) : scene(w, h) {}
    void Build(float dirX, float dirY, uint32_t directionFlag, uint32_t fadeFlag) {
        animator.reset(new CBraskAnimator({scene.Target(), scene.Layout(), directionFlag, fadeFlag,
                                           dirX, dirY, 35.0f, "March\r-test"}));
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
    std::unique_ptr<CBraskAnimator> animator;
};

// A whole turn or none, to within what the float path gives where a glyph's
// progress ends just short of the last segment: the glyph shows upright.
void ExpectUpright(float rotation) {
    const double r = static_cast<double>(rotation);
    EXPECT_TRUE(std::fabs(r) < 1e-5 || std::fabs(r - kTwoPi) < 1e-5) << "rotation " << rotation;
}

void ExpectFinite(const CDImage* image) {
    EXPECT_TRUE(std::isfinite(image->position.x) && std::isfinite(image->position.y))
        << image->position.x << ", " << image->position.y;
    EXPECT_TRUE(std::isfinite(image->rotation)) << image->rotation;
    EXPECT_TRUE(std::isfinite(image->scale)) << image->scale;
}

struct EntryCase {
    const char* entry;
    float dirX;
    float dirY;
};

const EntryCase kEntries[] = {
    {"Stream", 0.25f, 0.25f},
    {"Strut", 0.25f, -0.25f},
    {"Swagger", -0.25f, 0.25f},
    {"Parade", -0.25f, -0.25f},
};

class MarchEntries : public ::testing::TestWithParam<EntryCase> {};

// Entrance at 1 and exit at 0: every glyph of every line at its rest, at
// full size, upright.
TEST_P(MarchEntries, EndsAtRestUpright) {
    const EntryCase& c = GetParam();
    for (uint32_t flag : {1u, 0u}) {
        SCOPED_TRACE(testing::Message() << c.entry << " flag " << flag);
        MarchStage stage({6, 4, 5}, c.dirX, c.dirY, flag, 0);
        ASSERT_EQ(stage.Render(flag != 0 ? 1.0f : 0.0f), 0);
        for (uint32_t i = 0; i < stage.Count(); ++i) {
            EXPECT_NEAR(stage.Image(i)->position.x, stage.Rest(i).x, 2e-4f) << i;
            EXPECT_NEAR(stage.Image(i)->position.y, stage.Rest(i).y, 2e-4f) << i;
            EXPECT_NEAR(stage.Image(i)->scale, 1.0f, 1e-6f) << i;
            ExpectUpright(stage.Image(i)->rotation);
        }
    }
}

// Entrance at 0: every glyph at P0 = Z - 1.5·R·u at full size, the same
// for every glyph of a one-line text (no offset from the mean line).
TEST_P(MarchEntries, StartsTogetherOutsideTheDestination) {
    const EntryCase& c = GetParam();
    MarchStage stage({7}, c.dirX, c.dirY, 1, 0);
    ASSERT_EQ(stage.Render(0.0f), 0);
    const float ux = c.dirX > 0 ? 0.70710677f : -0.70710677f;
    const float uy = c.dirY > 0 ? 0.70710677f : -0.70710677f;
    for (uint32_t i = 0; i < stage.Count(); ++i) {
        EXPECT_NEAR(stage.Image(i)->position.x, 320.0f - 600.0f * ux, 1e-3f);
        EXPECT_NEAR(stage.Image(i)->position.y, 240.0f - 600.0f * uy, 1e-3f);
        EXPECT_EQ(stage.Image(i)->scale, 1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, MarchEntries, ::testing::ValuesIn(kEntries));

// At t' = 1/3 the leftmost glyph reaches P1 at a fifth of its size while the
// rightmost one has not started.
TEST(BraskAnimator, LeftmostLeadsRightmostStartsAThirdLater) {
    MarchStage stage({8}, 0.25f, 0.25f, 1, 0);
    ASSERT_EQ(stage.Render(0.0f), 0);
    EXPECT_NEAR(stage.Image(0)->position.x, kStart.x, 1e-3f);
    EXPECT_NEAR(stage.Image(0)->position.y, kStart.y, 1e-3f);

    ASSERT_EQ(stage.Render(1.0f / 3.0f), 0);
    const CDImage* first = stage.Image(0);
    const CDImage* last = stage.Image(stage.Count() - 1);
    EXPECT_NEAR(first->position.x, kTurn.x, 1e-3f);
    EXPECT_NEAR(first->position.y, kTurn.y, 1e-3f);
    EXPECT_NEAR(first->scale, 0.2f, 1e-5f);
    EXPECT_NEAR(last->position.x, kStart.x, 1e-3f);
    EXPECT_NEAR(last->position.y, kStart.y, 1e-3f);
    EXPECT_NEAR(last->scale, 1.0f, 1e-6f);
    // The first segment climbs steadily in y, so the glyphs between are
    // strung out along it in order of x.
    for (uint32_t i = 1; i < stage.Count(); ++i) {
        EXPECT_LT(stage.Image(i)->position.y, stage.Image(i - 1)->position.y) << i;
    }
    EXPECT_EQ(stage.animator->textMin.x, stage.animator->restPositions[0].x);
    EXPECT_EQ(stage.animator->textMax.x, stage.animator->restPositions[stage.Count() - 1].x);
}

// One glyph: three points, no stagger; at t' = 0.5 it is at P1 while the
// four-point scale path is halfway up its second third: 0.475.
TEST(BraskAnimator, SingleGlyphIsNotStaggered) {
    MarchStage stage({1}, 0.25f, 0.25f, 1, 0);
    ASSERT_EQ(stage.Render(0.5f), 0);
    EXPECT_EQ(stage.animator->motionPath.pointCount, 3);
    EXPECT_NEAR(stage.Image(0)->position.x, kTurn.x, 1e-3f);
    EXPECT_NEAR(stage.Image(0)->position.y, kTurn.y, 1e-3f);
    EXPECT_NEAR(stage.Image(0)->scale, 0.475f, 1e-6f);
    ASSERT_EQ(stage.Render(1.0f), 0);
    EXPECT_NEAR(stage.Image(0)->position.x, stage.Rest(0).x, 1e-4f);
    EXPECT_NEAR(stage.Image(0)->position.y, stage.Rest(0).y, 1e-4f);
    ExpectUpright(stage.Image(0)->rotation);
}

// Several glyphs that share one x (one per line at the same indent) have no
// extent to stagger over: they march together on the several-glyph path,
// whose last segment has no length and so no normal; they stay upright and
// end at rest.
TEST(BraskAnimator, GlyphsSharingOneXMarchTogether) {
    MarchStage stage({1, 1, 1}, -0.25f, 0.25f, 1, 1);
    ASSERT_EQ(stage.animator->restPositions[0].x, stage.animator->restPositions[2].x);
    for (float t : {0.0f, 0.2f, 0.5f, 2.0f / 3.0f, 0.9f, 1.0f}) {
        SCOPED_TRACE(t);
        ASSERT_EQ(stage.Render(t), 0);
        for (uint32_t i = 0; i < stage.Count(); ++i) {
            ExpectFinite(stage.Image(i));
            EXPECT_EQ(stage.Image(i)->scale, stage.Image(0)->scale);
            EXPECT_EQ(stage.Image(i)->rotation, stage.Image(0)->rotation);
        }
    }
    EXPECT_EQ(stage.animator->motionPath.pointCount, 4);
    for (uint32_t i = 0; i < stage.Count(); ++i) {
        EXPECT_NEAR(stage.Image(i)->position.x, stage.Rest(i).x, 1e-4f);
        EXPECT_NEAR(stage.Image(i)->position.y, stage.Rest(i).y, 1e-4f);
        ExpectUpright(stage.Image(i)->rotation);
    }
}

// A layout that states no line (or a negative count) still has a mean line:
// the line starts found are counted instead, so the text ends at rest.
TEST(BraskAnimator, MissingLineCountUsesTheLinesFound) {
    for (int32_t count : {0, -4}) {
        SCOPED_TRACE(count);
        MarchStage stage({5, 3}, 0.25f, -0.25f, 1, 0);
        stage.scene.SetLineCount(count);
        ASSERT_EQ(stage.Render(1.0f), 0);
        const float meanY =
            (stage.animator->restPositions[0].y + stage.animator->restPositions[5].y) / 2.0f;
        EXPECT_EQ(stage.animator->textMin.y, meanY);
        for (uint32_t i = 0; i < stage.Count(); ++i) {
            EXPECT_NEAR(stage.Image(i)->position.x, stage.Rest(i).x, 2e-4f);
            EXPECT_NEAR(stage.Image(i)->position.y, stage.Rest(i).y, 2e-4f);
        }
    }
}

// A destination of no size collapses the first two points and their tangents
// to 0: the path stands still there and has no normal. Every frame still
// gives numbers, and the text still ends at rest.
TEST(BraskAnimator, ZeroSizeDestinationGivesDefinedFrames) {
    for (uint32_t w : {0u, 200u}) {
        SCOPED_TRACE(w);
        MarchStage stage({4, 2}, 0.25f, 0.25f, 1, 0, w, 0);
        for (int k = 0; k <= 12; ++k) {
            ASSERT_EQ(stage.Render(static_cast<float>(k) / 12.0f), 0);
            for (uint32_t i = 0; i < stage.Count(); ++i) {
                ExpectFinite(stage.Image(i));
            }
        }
        for (uint32_t i = 0; i < stage.Count(); ++i) {
            EXPECT_NEAR(stage.Image(i)->position.x, stage.Rest(i).x, 2e-4f);
            EXPECT_NEAR(stage.Image(i)->position.y, stage.Rest(i).y, 2e-4f);
        }
    }
}

// Only a fade flag of exactly 1 sets the opacity, to the frame's t' for
// every glyph (not the glyph's own progress).
TEST(BraskAnimator, FadeFlagOneSetsFrameProgress) {
    struct Case {
        uint32_t fade;
        uint32_t direction;
        float t;
        float opacity;
    };
    const Case cases[] = {{1, 1, 0.4f, 0.4f},
                          {1, 0, 0.4f, 1.0f - 0.4f},
                          {1, 1, 1.0f, 1.0f},
                          {0, 1, 0.4f, 0.5f},
                          {2, 1, 0.4f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fade " << c.fade << " direction " << c.direction);
        MarchStage stage({5}, 0.25f, 0.25f, c.direction, c.fade);
        for (uint32_t i = 0; i < stage.Count(); ++i) {
            stage.Image(i)->SetOpacity(0.5f, 0);
        }
        ASSERT_EQ(stage.Render(c.t), 0);
        for (uint32_t i = 0; i < stage.Count(); ++i) {
            EXPECT_EQ(stage.Image(i)->opacity, c.opacity);
        }
    }
}

// The paths are built on the first frame with glyphs, from that frame's
// destination, and never again: not after Invalidate, not for a destination
// of another size, not when the engine calls Prepare itself.
TEST(BraskAnimator, PathsAreBuiltOnceAndLazily) {
    MarchStage stage({3}, 0.0f, 0.0f, 1, 0);
    EXPECT_EQ(stage.animator->prepared, 0);
    EXPECT_EQ(stage.animator->motionPath.pointCount, 0);
    ASSERT_EQ(stage.Render(0.0f), 0);
    EXPECT_EQ(stage.animator->prepared, 1);
    // A zero direction is taken as (0.5, 0.5), then made a unit vector.
    EXPECT_FLOAT_EQ(stage.animator->direction.x, 0.70710677f);
    EXPECT_FLOAT_EQ(stage.animator->direction.y, 0.70710677f);
    const C2Vector start = stage.Image(0)->position;
    EXPECT_NEAR(start.x, kStart.x, 1e-3f);

    EXPECT_EQ(stage.animator->Invalidate(), 0);
    EXPECT_EQ(stage.animator->Prepare(stage.scene.Dest(), 0.0f), 0);
    fixture::Scene other(100, 80);
    ASSERT_EQ(stage.animator->Render(other.Dest(), 0.0f, other.Damage()), 0);
    EXPECT_EQ(stage.animator->motionPath.pointCount, 4);
    EXPECT_EQ(stage.animator->scalePath.pointCount, 4);
    EXPECT_EQ(stage.Image(0)->position.x, start.x);
    EXPECT_EQ(stage.Image(0)->position.y, start.y);
}

// A failing preparation is reported in the error word and by Render, draws
// nothing, and is not tried again: later frames report it and draw nothing.
TEST(BraskAnimator, FailedPreparationDrawsNothing) {
    MarchStage stage({3}, 0.25f, 0.25f, 1, 0);
    HostFaults::Reset();
    HostFaults::FailResize(1);
    err_ = 0;
    EXPECT_EQ(stage.Render(0.5f), 9);
    EXPECT_EQ(err_, 9);
    EXPECT_EQ(stage.scene.Damage()->Count(), 0u);
    HostFaults::Reset();
    EXPECT_EQ(stage.Render(0.6f), 9);
    EXPECT_EQ(stage.scene.Damage()->Count(), 0u);
}

// Without glyphs nothing is prepared or drawn.
TEST(BraskAnimator, EmptyLayoutPreparesNothing) {
    fixture::Scene scene(64, 48);
    CBraskAnimator animator({scene.Target(), scene.Layout(), 1, 1, 0.25f, 0.25f, 35.0f, "x"});
    EXPECT_EQ(animator.Render(scene.Dest(), 0.5f, scene.Damage()), 0);
    EXPECT_EQ(animator.prepared, 0);
    EXPECT_EQ(animator.motionPath.pointCount, 0);
    EXPECT_EQ(scene.Damage()->Count(), 0u);
}

// Progress the engine should never send is clamped per glyph: every glyph
// gets numbers.
TEST(BraskAnimator, HostileProgressIsClampedPerGlyph) {
    MarchStage stage({4, 3}, -0.25f, -0.25f, 0, 1);
    for (float t : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(), 1e30f, -1e30f}) {
        ASSERT_EQ(stage.Render(t), 0) << t;
        for (uint32_t i = 0; i < stage.Count(); ++i) {
            ExpectFinite(stage.Image(i));
        }
    }
}

} // namespace
