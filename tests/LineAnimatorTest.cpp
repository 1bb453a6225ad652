// Line transforms: the squeeze along the entry's axis, the line stagger, the
// fade that must end fully opaque for any number of lines, and layouts whose
// line count disagrees with their glyphs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "effects/LineAnimator.h"
#include "glyph/DImage.h"
#include "tests/fixture/GlyphFixture.h"

namespace {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;
const C2Vector kCentre(320.0f, 240.0f);

struct LineStage {
    LineStage(const std::vector<int>& perLine, float dirX, float dirY, uint32_t directionFlag,
              uint32_t fadeFlag)
        : scene(kWidth, kHeight) {
        scene.SetTarget(CiRect(40, 60, 400, 600));
        scene.AddLines(perLine, 5.0f, 10.0f, 14.0f, 16.0f, fixture::Box(8, 10, 0xFFE0A040u));
        Build(dirX, dirY, directionFlag, fadeFlag);
    }
    void Build(float dirX, float dirY, uint32_t directionFlag, uint32_t fadeFlag) {
        animator.reset(new CLineAnimator({scene.Target(), scene.Layout(), directionFlag, fadeFlag,
                                          dirX, dirY, 35.0f, "Line\r-test"}));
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
    std::unique_ptr<CLineAnimator> animator;
};

struct AxisCase {
    const char* entry;
    float dirX;
    float dirY;
    float ux; // stored after the first frame
    float uy;
};

const AxisCase kAxes[] = {
    {"Sun and Moon", 0.0f, 1.0f, 0.0f, 1.0f},
    {"Twist Left", 0.5f, -0.5f, 0.70710677f, -0.70710677f},
    {"Pinch", 1.0f, 0.0f, 1.0f, 0.0f},
    {"Twist Right", 0.5f, 0.5f, 0.70710677f, 0.70710677f},
    {"zero vector", 0.0f, 0.0f, 0.0f, 1.0f},
};

class LineAxes : public ::testing::TestWithParam<AxisCase> {};

// Entrance at 1 (exit at 0): every glyph at rest, scale 1, no rotation.
// Entrance at 0 (exit at 1): scale 0 on the line through the centre across
// the axis, each glyph keeping its distance across the axis.
TEST_P(LineAxes, EndsAtRestAndStartsOnTheCentreLine) {
    const AxisCase& c = GetParam();
    for (uint32_t flag : {1u, 0u}) {
        SCOPED_TRACE(testing::Message() << c.entry << " flag " << flag);
        LineStage stage({5, 3, 4}, c.dirX, c.dirY, flag, 0);
        for (uint32_t i = 0; i < stage.Count(); ++i) {
            stage.Image(i)->SetRotation(1.0f, false);
        }
        ASSERT_EQ(stage.Render(flag != 0 ? 1.0f : 0.0f), 0);
        EXPECT_EQ(stage.animator->direction.x, c.ux);
        EXPECT_EQ(stage.animator->direction.y, c.uy);
        for (uint32_t i = 0; i < stage.Count(); ++i) {
            EXPECT_NEAR(stage.Image(i)->position.x, stage.Rest(i).x, 1e-4f);
            EXPECT_NEAR(stage.Image(i)->position.y, stage.Rest(i).y, 1e-4f);
            EXPECT_EQ(stage.Image(i)->scale, 1.0f);
            EXPECT_EQ(stage.Image(i)->rotation, 0.0f);
        }
        ASSERT_EQ(stage.Render(flag != 0 ? 0.0f : 1.0f), 0);
        for (uint32_t i = 0; i < stage.Count(); ++i) {
            const C2Vector q = stage.Image(i)->position;
            const C2Vector p = stage.Rest(i);
            const float alongQ = c.ux * (q.x - kCentre.x) + c.uy * (q.y - kCentre.y);
            const float acrossQ = -c.uy * (q.x - kCentre.x) + c.ux * (q.y - kCentre.y);
            const float acrossP = -c.uy * (p.x - kCentre.x) + c.ux * (p.y - kCentre.y);
            EXPECT_NEAR(alongQ, 0.0f, 1e-4f);
            EXPECT_NEAR(acrossQ, acrossP, 1e-4f);
            EXPECT_EQ(stage.Image(i)->scale, 0.0f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, LineAxes, ::testing::ValuesIn(kAxes));

// Three lines at t = 0.5: T = 0.6, lines at g = 0.6, 0.5, 0.4, eased to
// 0.84, 0.75, 0.64; only the distance along the axis is scaled.
TEST(LineAnimator, LinesStartOneAfterAnother) {
    LineStage stage({4, 2, 3}, 0.0f, 1.0f, 1, 1);
    ASSERT_EQ(stage.Render(0.5f), 0);
    const float g[] = {0.6f, 0.5f, 0.4f};
    const float e[] = {0.84f, 0.75f, 0.64f};
    for (uint32_t i = 0; i < stage.Count(); ++i) {
        const uint32_t line = stage.animator->lineIndices[i];
        SCOPED_TRACE(testing::Message() << "glyph " << i << " line " << line);
        const CDImage* image = stage.Image(i);
        EXPECT_FLOAT_EQ(image->opacity, g[line]);
        EXPECT_NEAR(image->scale, e[line], 1e-6f);
        EXPECT_NEAR(image->position.x, stage.Rest(i).x, 1e-4f);
        EXPECT_NEAR(image->position.y, kCentre.y + e[line] * (stage.Rest(i).y - kCentre.y), 1e-3f);
    }
}

// One line: T = t', so every glyph has the same progress.
TEST(LineAnimator, OneLineMovesTogether) {
    LineStage stage({6}, 1.0f, 0.0f, 1, 1);
    ASSERT_EQ(stage.Render(0.25f), 0);
    for (uint32_t i = 0; i < stage.Count(); ++i) {
        EXPECT_EQ(stage.Image(i)->opacity, 0.25f);
        EXPECT_NEAR(stage.Image(i)->scale, 0.4375f, 1e-7f);
    }
}

class LineCounts : public ::testing::TestWithParam<int> {};

// With a fade flag of 1 each glyph's opacity is its own g; at the end every
// line, the last included, must be exactly 1 so that the text is opaque.
// In float the stretch falls short for 4, 9, 12, 17 lines.
TEST_P(LineCounts, FadeEndsExactlyOpaque) {
    const int lines = GetParam();
    LineStage stage(std::vector<int>(static_cast<size_t>(lines), 1), 0.5f, 0.5f, 1, 1);
    ASSERT_EQ(stage.scene.Layout()->lineCount, lines);
    ASSERT_EQ(stage.Render(1.0f), 0);
    for (uint32_t i = 0; i < stage.Count(); ++i) {
        EXPECT_EQ(stage.Image(i)->opacity, 1.0f) << "line " << i;
        EXPECT_EQ(stage.Image(i)->scale, 1.0f) << "line " << i;
    }
    // Later lines stay transparent longer.
    ASSERT_EQ(stage.Render(0.05f), 0);
    EXPECT_GT(stage.Image(0)->opacity, 0.0f);
    EXPECT_EQ(stage.Image(stage.Count() - 1)->opacity, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Lines, LineCounts, ::testing::Values(2, 3, 4, 9, 12, 17, 25));

// Only a fade flag of exactly 1 touches the opacity.
TEST(LineAnimator, OtherFadeFlagsLeaveOpacityAlone) {
    for (uint32_t fade : {0u, 2u}) {
        LineStage stage({3, 3}, 1.0f, 0.0f, 1, fade);
        stage.Image(4)->SetOpacity(0.125f, 0);
        ASSERT_EQ(stage.Render(0.3f), 0);
        EXPECT_EQ(stage.Image(4)->opacity, 0.125f) << "fade " << fade;
        EXPECT_EQ(stage.Image(0)->opacity, 1.0f) << "fade " << fade;
    }
}

struct CountCase {
    int32_t lineCount;    // as the engine states it, for a layout of three lines
    float firstLineScale; // entrance at 0.5
};

// A count above the lines found stretches as given; a count below them (or
// none) would leave later lines short of their rest, so the lines found are
// used instead: every glyph still ends at rest at full size.
TEST(LineAnimator, LineCountThatDisagreesWithTheGlyphs) {
    const CountCase cases[] = {
        {3, 0.84f}, {5, 0.91f}, {1, 0.84f}, {0, 0.84f}, {-7, 0.84f},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.lineCount);
        LineStage stage({2, 2, 2}, 0.0f, 1.0f, 1, 1);
        stage.scene.SetLineCount(c.lineCount);
        ASSERT_EQ(stage.Render(0.5f), 0);
        EXPECT_NEAR(stage.Image(0)->scale, c.firstLineScale, 1e-6f);
        ASSERT_EQ(stage.Render(1.0f), 0);
        for (uint32_t i = 0; i < stage.Count(); ++i) {
            EXPECT_EQ(stage.Image(i)->scale, 1.0f);
            EXPECT_EQ(stage.Image(i)->opacity, 1.0f);
        }
    }
}

// A glyph on the centre line across the axis has nothing to unfold: it
// stays put and only grows.
TEST(LineAnimator, GlyphOnTheCentreLineOnlyGrows) {
    fixture::Scene scene(kWidth, kHeight);
    fixture::GlyphSpec spec;
    spec.bitmap = fixture::Box(8, 10, 0xFF00FF00u);
    spec.x = 100.0f;
    spec.y = 234.5f; // rest y = 234.5 + 0.5 + 5 = 240, the centre
    scene.AddGlyph(spec);
    CLineAnimator animator({scene.Target(), scene.Layout(), 1, 0, 0.0f, 1.0f, 35.0f, "x"});
    ASSERT_EQ(animator.restPositions[0].y, kCentre.y);
    for (float t : {0.0f, 0.3f, 0.8f}) {
        ASSERT_EQ(animator.Render(scene.Dest(), t, scene.Damage()), 0);
        EXPECT_EQ(animator.images[0]->position.y, kCentre.y);
        EXPECT_FLOAT_EQ(animator.images[0]->position.x, animator.restPositions[0].x);
    }
}

TEST(LineAnimator, EmptyLayoutDrawsNothing) {
    fixture::Scene scene(64, 48);
    CLineAnimator animator({scene.Target(), scene.Layout(), 1, 1, 0.0f, 1.0f, 35.0f, "x"});
    EXPECT_EQ(animator.Render(scene.Dest(), 0.5f, scene.Damage()), 0);
    EXPECT_EQ(scene.Damage()->Count(), 0u);
}

// Progress the engine should never send is clamped per glyph like any
// other: every glyph gets numbers, on the centre line or at its rest.
TEST(LineAnimator, HostileProgressIsClampedPerGlyph) {
    LineStage stage({3, 2}, 0.5f, -0.5f, 1, 1);
    for (float t : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(), 1e30f, -1e30f}) {
        ASSERT_EQ(stage.Render(t), 0) << t;
        for (uint32_t i = 0; i < stage.Count(); ++i) {
            EXPECT_TRUE(std::isfinite(stage.Image(i)->position.x) &&
                        std::isfinite(stage.Image(i)->position.y));
            EXPECT_TRUE(stage.Image(i)->scale == 0.0f || stage.Image(i)->scale == 1.0f) << t;
        }
    }
}

} // namespace
