// "Wave" and "Wave Fade": a wobble sweeping left to right by layout x, driving
// the scale or the opacity while every glyph stays at rest.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "effects/WaveAnimator.h"
#include "glyph/DImage.h"
#include "tests/fixture/GlyphFixture.h"

namespace {

// Wave curve values: w(g) = g^2 (3 - 2g) + cos(10g) (1 - 4 (g - 0.5)^2).
constexpr float kW0625 = 1.6205776f;
constexpr float kW0875 = 0.6154113f;
constexpr float kW07 = 1.4172779f;
constexpr float kW095 = 0.8032873f;
constexpr float kW05 = 0.7836622f;
constexpr float kW075 = 1.1037265f;
// w(0.25) is about -0.4446: clamped to 0.

template <class T>
std::unique_ptr<T> Make(fixture::Scene& scene, uint32_t directionFlag, uint32_t fadeFlag) {
    return std::unique_ptr<T>(new T(
        {scene.Target(), scene.Layout(), directionFlag, fadeFlag, 0.0f, 0.0f, 35.0f, "Sample"}));
}

// One line of five glyphs at layout x 0, 10, 20, 30, 40.
class WaveLine : public ::testing::Test {
protected:
    WaveLine() : scene(120, 50) {
        scene.SetTarget(CiRect(6, 4, 50, 120));
        scene.AddLines({5}, 0.0f, 8.0f, 10.0f, 20.0f, fixture::LetterFMulti(8, 10, 1));
    }
    fixture::Scene scene;
};

struct WaveCase {
    uint32_t directionFlag;
    float t;
    float first;  // w(g) of the glyph at x 0
    float middle; // x 20
    float last;   // x 40
};

class WaveTiming : public WaveLine, public ::testing::WithParamInterface<WaveCase> {};

TEST_P(WaveTiming, WaveDrivesTheScale) {
    const WaveCase& c = GetParam();
    auto anim = Make<CWaveAnimator>(scene, c.directionFlag, 1);
    EXPECT_EQ(anim->Render(scene.Dest(), c.t, scene.Damage()), 0);
    const float expected[3] = {c.first, c.middle, c.last};
    for (uint32_t k = 0; k < 3; ++k) {
        const CDImage& image = *anim->images[2 * k];
        EXPECT_NEAR(image.scale, expected[k], 1e-5) << "glyph " << 2 * k;
        EXPECT_EQ(image.position, anim->origin + anim->restPositions[2 * k]);
        // "Wave" never reads the fade flag.
        EXPECT_EQ(image.opacity, 1.0f);
        EXPECT_EQ(image.rotation, 0.0f);
    }
    EXPECT_EQ(scene.Damage()->Count(), 5u);
}

TEST_P(WaveTiming, WaveFadeDrivesTheOpacityWhateverTheFadeFlag) {
    const WaveCase& c = GetParam();
    auto anim = Make<CFadeWaveAnimator>(scene, c.directionFlag, 0);
    EXPECT_EQ(anim->Render(scene.Dest(), c.t, scene.Damage()), 0);
    const float expected[3] = {c.first, c.middle, c.last};
    for (uint32_t k = 0; k < 3; ++k) {
        const CDImage& image = *anim->images[2 * k];
        const float clamped = expected[k] > 1.0f ? 1.0f : expected[k];
        EXPECT_NEAR(image.opacity, clamped, 1e-5) << "glyph " << 2 * k;
        EXPECT_EQ(image.scale, 1.0f);
        EXPECT_EQ(image.position, anim->origin + anim->restPositions[2 * k]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Wave, WaveTiming,
    ::testing::Values(WaveCase{1, 0.0f, 0.0f, 0.0f, 0.0f},
                      // g = 0.75, 0.5, 0.25
                      WaveCase{1, 0.5f, kW075, kW05, 0.0f}, WaveCase{1, 1.0f, 1.0f, 1.0f, 1.0f},
                      // Exit runs backwards: at t' = 0.8 the last glyph (g 0.7)
                      // wobbles while the first (g 1.2) is still at rest.
                      WaveCase{0, 0.0f, 1.0f, 1.0f, 1.0f}, WaveCase{0, 0.2f, 1.0f, kW095, kW07},
                      WaveCase{0, 0.5f, kW075, kW05, 0.0f}, WaveCase{0, 1.0f, 0.0f, 0.0f, 0.0f},
                      // t' = 0.75: g = 1.125, 0.875, 0.625
                      WaveCase{1, 0.75f, 1.0f, kW0875, kW0625}));

TEST(WaveEdge, SingleGlyphFollowsTheProgress) {
    fixture::Scene scene(60, 40);
    scene.SetTarget(CiRect(0, 0, 40, 60));
    scene.AddLines({1}, 12.0f, 5.0f, 10.0f, 20.0f, fixture::Box(6, 6, 0xFF2060A0));
    auto wave = Make<CWaveAnimator>(scene, 1, 0);
    auto fade = Make<CFadeWaveAnimator>(scene, 1, 0);
    wave->Render(scene.Dest(), 0.5f, scene.Damage());
    fade->Render(scene.Dest(), 0.75f, scene.Damage());
    EXPECT_NEAR(wave->images[0]->scale, kW05, 1e-5);
    EXPECT_EQ(fade->images[0]->opacity, 1.0f);
    fade->Render(scene.Dest(), 0.5f, scene.Damage());
    EXPECT_NEAR(fade->images[0]->opacity, kW05, 1e-5);
}

TEST(WaveEdge, ColumnAtXZeroFollowsTheFrameProgress) {
    // Every glyph at x 0: no sweep to share, so each takes g = t'.
    fixture::Scene scene(80, 60);
    scene.SetTarget(CiRect(0, 0, 60, 80));
    scene.AddLines({1, 1, 1}, 0.0f, 5.0f, 12.0f, 20.0f, fixture::Box(6, 6, 0xFF2060A0));
    auto wave = Make<CWaveAnimator>(scene, 1, 0);
    auto fade = Make<CFadeWaveAnimator>(scene, 1, 0);
    for (const auto& [t, w] :
         {std::pair{0.0f, 0.0f}, std::pair{0.5f, kW05}, std::pair{1.0f, 1.0f}}) {
        EXPECT_EQ(wave->Render(scene.Dest(), t, scene.Damage()), 0);
        EXPECT_EQ(fade->Render(scene.Dest(), t, scene.Damage()), 0);
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(wave->images[i]->scale, w, 1e-5) << "t " << t << " glyph " << i;
            EXPECT_NEAR(fade->images[i]->opacity, w > 1.0f ? 1.0f : w, 1e-5)
                << "t " << t << " glyph " << i;
        }
    }
}

TEST(WaveEdge, SweepIsMeasuredAgainstTheWidestLine) {
    // A long first line (to x 40) over a short last line ending at x 10.
    fixture::Scene scene(120, 60);
    scene.SetTarget(CiRect(0, 0, 60, 120));
    scene.AddLines({5, 2}, 0.0f, 5.0f, 10.0f, 20.0f, fixture::Box(6, 6, 0xFF2060A0));
    auto anim = Make<CWaveAnimator>(scene, 1, 0);
    ASSERT_EQ(anim->LastGlyphPosition().x, 10.0f);
    EXPECT_EQ(anim->SweepExtent(), 40.0f);
    // g = 0.75 - 0.5 x / 40 at t 0.5: the glyph at x 20 is half way.
    anim->Render(scene.Dest(), 0.5f, scene.Damage());
    EXPECT_NEAR(anim->images[2]->scale, kW05, 1e-5);
    anim->Render(scene.Dest(), 1.0f, scene.Damage());
    for (uint32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(anim->images[i]->scale, 1.0f) << "glyph " << i;
    }
}

TEST(WaveEdge, NoGlyphsDrawNothing) {
    fixture::Scene scene(40, 30);
    scene.SetTarget(CiRect(0, 0, 30, 40));
    auto wave = Make<CWaveAnimator>(scene, 1, 0);
    auto fade = Make<CFadeWaveAnimator>(scene, 1, 0);
    EXPECT_EQ(wave->Render(scene.Dest(), 0.5f, scene.Damage()), 0);
    EXPECT_EQ(fade->Render(scene.Dest(), 0.5f, scene.Damage()), 0);
    EXPECT_EQ(scene.Damage()->Count(), 0u);
}

} // namespace
