// "Twirl": each glyph spins one turn and grows on a damped spring, staggered
// left to right by layout x, at its rest position.
#include <gtest/gtest.h>

#include <memory>

#include "effects/PopupAnimator.h"
#include "glyph/DImage.h"
#include "tests/fixture/GlyphFixture.h"

namespace {

// Spring (0.25, 0.4, 1.0, 0.01): v(g) = 1 - e^(-0.2 s) cos(sqrt(0.21) s),
// s = 23.025851 g.
constexpr float kV025 = 1.2769608f;
constexpr float kV05 = 0.9465855f;
constexpr float kV075 = 1.0018914f;
constexpr float kV1 = 1.0042938f;
constexpr double kTwoPi = 6.283185307179586;

std::unique_ptr<CPopupAnimator> Make(fixture::Scene& scene, uint32_t directionFlag,
                                     uint32_t fadeFlag) {
    return std::unique_ptr<CPopupAnimator>(new CPopupAnimator(
        {scene.Target(), scene.Layout(), directionFlag, fadeFlag, 0.0f, 0.0f, 35.0f, "Sample"}));
}

TEST(TwirlSpring, IsAssignedOverTheDefaultOne) {
    fixture::Scene scene(40, 30);
    auto anim = Make(scene, 1, 0);
    EXPECT_EQ(anim->spring.residual, 0.01);
    EXPECT_NEAR(anim->spring.timeScale, 23.025851, 1e-6);
    EXPECT_NEAR(anim->spring.frequency, 0.4582576, 1e-7);
    EXPECT_NEAR(anim->spring.Evaluate(1.0), kV1, 1e-7);
}

class TwirlLine : public ::testing::Test {
protected:
    // One line of five glyphs at layout x 0, 10, 20, 30, 40.
    TwirlLine() : scene(120, 50) {
        scene.SetTarget(CiRect(6, 4, 50, 120));
        scene.AddLines({5}, 0.0f, 8.0f, 10.0f, 20.0f, fixture::LetterFMulti(8, 10, 1));
    }
    fixture::Scene scene;
};

struct TwirlCase {
    uint32_t directionFlag;
    uint32_t fadeFlag;
    float t;
    float first; // spring value of the glyph at x 0
    float middle;
    float last;
    float opacity;
};

class TwirlTiming : public TwirlLine, public ::testing::WithParamInterface<TwirlCase> {};

TEST_P(TwirlTiming, SpringDrivesScaleAndRotation) {
    const TwirlCase& c = GetParam();
    auto anim = Make(scene, c.directionFlag, c.fadeFlag);
    EXPECT_EQ(anim->Render(scene.Dest(), c.t, scene.Damage()), 0);
    const float expected[3] = {c.first, c.middle, c.last};
    for (uint32_t k = 0; k < 3; ++k) {
        const CDImage& image = *anim->images[2 * k];
        EXPECT_NEAR(image.scale, expected[k], 1e-6) << "glyph " << 2 * k;
        EXPECT_NEAR(image.rotation, kTwoPi * expected[k], 5e-6) << "glyph " << 2 * k;
        EXPECT_EQ(image.position, anim->origin + anim->restPositions[2 * k]);
        EXPECT_FLOAT_EQ(image.opacity, c.opacity);
    }
    EXPECT_EQ(scene.Damage()->Count(), 5u);
}

INSTANTIATE_TEST_SUITE_P(
    Twirl, TwirlTiming,
    ::testing::Values(TwirlCase{1, 0, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f},
                      TwirlCase{1, 1, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                      // g = 0.75, 0.5, 0.25; every glyph shares the opacity t'.
                      TwirlCase{1, 1, 0.5f, kV075, kV05, kV025, 0.5f},
                      // A fade flag other than 1 leaves the opacity alone.
                      TwirlCase{1, 2, 0.5f, kV075, kV05, kV025, 1.0f},
                      // The spring ends just past a full turn.
                      TwirlCase{1, 1, 1.0f, kV1, kV1, kV1, 1.0f},
                      TwirlCase{0, 1, 0.0f, kV1, kV1, kV1, 1.0f},
                      TwirlCase{0, 1, 0.5f, kV075, kV05, kV025, 0.5f},
                      TwirlCase{0, 1, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f}));

TEST_F(TwirlLine, EndsJustPastAFullTurnAtSlightlyAboveFullSize) {
    auto anim = Make(scene, 1, 0);
    anim->Render(scene.Dest(), 1.0f, scene.Damage());
    EXPECT_NEAR(anim->images[4]->scale, 1.0043f, 1e-4);
    EXPECT_NEAR(anim->images[4]->rotation, 6.310164f, 2e-6);
}

TEST(TwirlEdge, SingleGlyphFollowsTheProgress) {
    fixture::Scene scene(60, 40);
    scene.SetTarget(CiRect(0, 0, 40, 60));
    scene.AddLines({1}, 12.0f, 5.0f, 10.0f, 20.0f, fixture::Box(6, 6, 0xFF2060A0));
    auto anim = Make(scene, 1, 0);
    anim->Render(scene.Dest(), 0.5f, scene.Damage());
    EXPECT_NEAR(anim->images[0]->scale, kV05, 1e-6);
    anim->Render(scene.Dest(), 0.25f, scene.Damage());
    EXPECT_NEAR(anim->images[0]->scale, kV025, 1e-6);
}

TEST(TwirlEdge, ColumnAtXZeroFollowsTheFrameProgress) {
    // Every glyph at x 0: no sweep to share, so each takes g = t'.
    fixture::Scene scene(80, 60);
    scene.SetTarget(CiRect(0, 0, 60, 80));
    scene.AddLines({1, 1, 1}, 0.0f, 5.0f, 12.0f, 20.0f, fixture::Box(6, 6, 0xFF2060A0));
    auto anim = Make(scene, 1, 1);
    for (const auto& [t, v] :
         {std::pair{0.0f, 0.0f}, std::pair{0.5f, kV05}, std::pair{1.0f, kV1}}) {
        EXPECT_EQ(anim->Render(scene.Dest(), t, scene.Damage()), 0);
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(anim->images[i]->scale, v, 1e-6) << "t " << t << " glyph " << i;
        }
    }
}

TEST(TwirlEdge, SweepIsMeasuredAgainstTheWidestLine) {
    // The first line reaches x 40, the last line ends at x 10: the sweep runs
    // to x 40, so every glyph finishes.
    fixture::Scene scene(120, 60);
    scene.SetTarget(CiRect(0, 0, 60, 120));
    scene.AddLines({5, 2}, 0.0f, 5.0f, 10.0f, 20.0f, fixture::Box(6, 6, 0xFF2060A0));
    auto anim = Make(scene, 1, 0);
    anim->Render(scene.Dest(), 0.5f, scene.Damage());
    // g = 0.75 - 0.5 x / 40.
    EXPECT_NEAR(anim->images[2]->scale, kV05, 1e-6);
    EXPECT_NEAR(anim->images[4]->scale, kV025, 1e-6);
    EXPECT_NEAR(anim->images[6]->scale, static_cast<float>(anim->spring.Evaluate(0.625)), 1e-6);
    anim->Render(scene.Dest(), 1.0f, scene.Damage());
    for (uint32_t i = 0; i < 7; ++i) {
        EXPECT_NEAR(anim->images[i]->scale, kV1, 1e-6) << "glyph " << i;
    }
}

} // namespace
