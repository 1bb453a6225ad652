// "Wipe" (a spring front sweeping left to right) and "Curtains" (line by line
// linear fade): opacity only, set whatever the fade flag holds.
#include <gtest/gtest.h>

#include <memory>

#include "effects/WipeAndCurtains.h"
#include "glyph/DImage.h"
#include "tests/fixture/GlyphFixture.h"

namespace {

// Spring (0.25, 0.4, 1.0, 0.01) values, above 1 clamped by the setter.
constexpr float kV01 = 0.6888915f;
// Expected opacity of a lone glyph at progress 0.557, where the spring is below 1 and the clamp
// plays no part.
constexpr float kV0557 = 0.9293348f;
constexpr float kV05 = 0.9465855f;

template <class T>
std::unique_ptr<T> Make(fixture::Scene& scene, uint32_t directionFlag, uint32_t fadeFlag) {
    // The braced list forms the single constructor argument. The concrete type is returned so that
    // each test names the effect it drives.
    return std::unique_ptr<T>(new T(
        {scene.Target(), scene.Layout(), directionFlag, fadeFlag, 0.0f, 0.0f, 35.0f, "Sample"}));
}

// Moves every glyph image off its rest position and shrinks it, so that a
// Render that leaves either alone shows.
void Disturb(CTxAnimator& anim) {
    for (uint32_t i = 0; i < anim.GlyphCount(); ++i) {
        // The position is far from any rest position, so it only passes ExpectAtRest if Render
        // writes it again.
        anim.images[i]->SetPosition(C2Vector(-50.0f, -50.0f), 0);
        anim.images[i]->SetScale(0.5f, true);
    }
}

// Used after Disturb and one Render. The position must be back at rest while the scale must still
// be 0.5, which shows that these effects write the position and leave the scale alone. Without
// Disturb first, the scale check would not fit.
void ExpectAtRest(const CTxAnimator& anim) {
    for (uint32_t i = 0; i < anim.GlyphCount(); ++i) {
        EXPECT_EQ(anim.images[i]->position, anim.origin + anim.restPositions[i]) << "glyph " << i;
        EXPECT_EQ(anim.images[i]->scale, 0.5f);
        EXPECT_EQ(anim.images[i]->rotation, 0.0f);
    }
}

// Opacities are given after clamping, for glyphs 0, 2 and 4 of the five.
struct WipeCase {
    uint32_t directionFlag;
    float t;
    float first;  // x 0
    float middle; // x 20
    float last;   // x 40
};

class WipeTiming : public ::testing::TestWithParam<WipeCase> {
protected:
    // The last glyph at x 40 sets the length of the sweep, so the middle one at x 20 is exactly
    // half way.
    WipeTiming() : scene(120, 50) {
        scene.SetTarget(CiRect(6, 4, 50, 120));
        scene.AddLines({5}, 0.0f, 8.0f, 10.0f, 20.0f, fixture::LetterFMulti(8, 10, 1));
    }
    fixture::Scene scene;
};

TEST_P(WipeTiming, FrontSweepsLeftToRight) {
    const WipeCase& c = GetParam();
    // The fade flag is 0 here, yet the opacity must still follow the spring.
    auto anim = Make<CFadeUpAnimator>(scene, c.directionFlag, 0);
    Disturb(*anim);
    EXPECT_EQ(anim->Render(scene.Dest(), c.t, scene.Damage()), 0);
    EXPECT_NEAR(anim->images[0]->opacity, c.first, 1e-6);
    EXPECT_NEAR(anim->images[2]->opacity, c.middle, 1e-6);
    EXPECT_NEAR(anim->images[4]->opacity, c.last, 1e-6);
    ExpectAtRest(*anim);
    EXPECT_EQ(scene.Damage()->Count(), 5u);
}

// Progress is g = 1.5 t' - 0.5 x / 40, with t' = 1 - t for direction 0. At t = 0.2 / 3 the first
// glyph has g = 0.1 and the middle one -0.15, which gives 0. At t = 0.5 the middle glyph is dimmer
// than the last: the spring at 0.25 is above 1 and clamps, while at 0.5 it has swung back to about
// 0.947.
INSTANTIATE_TEST_SUITE_P(Wipe, WipeTiming,
                         ::testing::Values(WipeCase{1, 0.0f, 0.0f, 0.0f, 0.0f},
                                           // g = 0.75, 0.5, 0.25: the overshoot clamps.
                                           WipeCase{1, 0.5f, 1.0f, kV05, 1.0f},
                                           WipeCase{1, 1.0f, 1.0f, 1.0f, 1.0f},
                                           // g = 0.1, below 0, below 0.
                                           WipeCase{1, 0.2f / 3.0f, kV01, 0.0f, 0.0f},
                                           WipeCase{0, 0.0f, 1.0f, 1.0f, 1.0f},
                                           WipeCase{0, 1.0f, 0.0f, 0.0f, 0.0f}));

TEST(WipeEdge, SingleGlyphFollowsTheProgress) {
    fixture::Scene scene(60, 40);
    scene.SetTarget(CiRect(0, 0, 40, 60));
    scene.AddLines({1}, 12.0f, 5.0f, 10.0f, 20.0f, fixture::Box(6, 6, 0xFF2060A0));
    auto anim = Make<CFadeUpAnimator>(scene, 1, 0);
    // A lone glyph takes g = t although its x is 12. With the sweep formula and x at the full
    // extent, t = 0.1 would give g = -0.35 and opacity 0 instead of the 0.689 expected. The times
    // also step back from 0.557 to 0.5, so the result must depend on the time passed in and not on
    // the frame before.
    const float ts[] = {0.1f, 0.557f, 0.5f};
    const float expected[] = {kV01, kV0557, kV05};
    for (int k = 0; k < 3; ++k) {
        anim->Render(scene.Dest(), ts[k], scene.Damage());
        EXPECT_NEAR(anim->images[0]->opacity, expected[k], 1e-6) << "t " << ts[k];
    }
}

TEST(WipeEdge, ColumnAtXZeroFollowsTheFrameProgress) {
    // Every glyph at x 0: no sweep to share, so each takes g = t'.
    fixture::Scene scene(80, 60);
    scene.SetTarget(CiRect(0, 0, 60, 80));
    // All x are 0, so the sweep has zero length and x divided by it would be 0 / 0. At t = 1 the
    // spring is slightly above 1, and the expected opacity is the clamped 1.
    scene.AddLines({1, 1, 1}, 0.0f, 5.0f, 12.0f, 20.0f, fixture::Box(6, 6, 0xFF2060A0));
    auto anim = Make<CFadeUpAnimator>(scene, 1, 1);
    for (const auto& [t, o] :
         {std::pair{0.0f, 0.0f}, std::pair{0.5f, kV05}, std::pair{1.0f, 1.0f}}) {
        anim->Render(scene.Dest(), t, scene.Damage());
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(anim->images[i]->opacity, o, 1e-6) << "t " << t << " glyph " << i;
        }
    }
}

// For three lines the factor is 1.6. An entrance at t = 0.25 gives 0.4, 0.1 and -0.2, the last
// clamped to 0. An exit at t = 0.75 has the same t' and yields the same three values in reverse
// line order.
struct CurtainCase {
    uint32_t directionFlag;
    float t;
    float line0;
    float line1;
    float line2;
};

class CurtainsThreeLines : public ::testing::TestWithParam<CurtainCase> {
protected:
    CurtainsThreeLines() : scene(100, 90) {
        scene.SetTarget(CiRect(4, 6, 90, 100));
        // Lines of unequal length, eight glyphs in all, so that a glyph number cannot be mistaken
        // for a line number.
        scene.AddLines({3, 2, 3}, 2.0f, 3.0f, 14.0f, 25.0f, fixture::LetterFMulti(8, 10, 1));
    }
    fixture::Scene scene;
};

TEST_P(CurtainsThreeLines, LinesFadeInOneAfterAnother) {
    const CurtainCase& c = GetParam();
    auto anim = Make<CFadeInAnimator>(scene, c.directionFlag, 0);
    // The expected values are worked out for three lines, so another count would make every
    // comparison below pointless.
    ASSERT_EQ(scene.Layout()->lineCount, 3);
    Disturb(*anim);
    EXPECT_EQ(anim->Render(scene.Dest(), c.t, scene.Damage()), 0);
    const float expected[3] = {c.line0, c.line1, c.line2};
    for (uint32_t i = 0; i < anim->GlyphCount(); ++i) {
        // Each glyph looks up its expected opacity through its line index, so all glyphs of a line
        // must agree.
        EXPECT_NEAR(anim->images[i]->opacity, expected[anim->lineIndices[i]], 1e-6)
            << "glyph " << i;
    }
    ExpectAtRest(*anim);
    EXPECT_EQ(scene.Damage()->Count(), 8u);
}

// o = t' (1 + 0.3 (L - 1)) - 0.3 k.
INSTANTIATE_TEST_SUITE_P(Curtains, CurtainsThreeLines,
                         ::testing::Values(CurtainCase{1, 0.0f, 0.0f, 0.0f, 0.0f},
                                           CurtainCase{1, 0.5f, 0.8f, 0.5f, 0.2f},
                                           CurtainCase{1, 1.0f, 1.0f, 1.0f, 1.0f},
                                           CurtainCase{1, 0.25f, 0.4f, 0.1f, 0.0f},
                                           // Exit reverses the order, so that the
                                           // first line is again the first to go.
                                           CurtainCase{0, 0.0f, 1.0f, 1.0f, 1.0f},
                                           CurtainCase{0, 0.5f, 0.2f, 0.5f, 0.8f},
                                           CurtainCase{0, 0.75f, 0.0f, 0.1f, 0.4f},
                                           CurtainCase{0, 1.0f, 0.0f, 0.0f, 0.0f}));

// With one line the factor is 1 and the offset is 0, so the opacity is simply t' : t on entrance
// and 1 - t on exit.
TEST(CurtainsEdge, OneLineIsAPlainLinearFade) {
    fixture::Scene scene(80, 40);
    scene.SetTarget(CiRect(0, 0, 40, 80));
    scene.AddLines({4}, 2.0f, 3.0f, 14.0f, 25.0f, fixture::Box(6, 6, 0xFF2060A0));
    auto entrance = Make<CFadeInAnimator>(scene, 1, 1);
    auto exit = Make<CFadeInAnimator>(scene, 0, 1);
    for (float t : {0.0f, 0.3f, 0.7f, 1.0f}) {
        // Both animators draw the same scene before either is checked. Each has its own images, so
        // the second Render must not disturb the opacities of the first.
        entrance->Render(scene.Dest(), t, scene.Damage());
        exit->Render(scene.Dest(), t, scene.Damage());
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(entrance->images[i]->opacity, t);
            EXPECT_FLOAT_EQ(exit->images[i]->opacity, 1.0f - t);
        }
    }
}

TEST(CurtainsEdge, EngineLineCountThatDisagreesWithTheGlyphsIsSafe) {
    // Exit with a count far from the glyphs' lines: the order saturates
    // instead of wrapping, and every opacity stays within 0..1.
    for (int32_t count : {0, 1, INT32_MAX, INT32_MIN}) {
        fixture::Scene scene(100, 90);
        scene.SetTarget(CiRect(0, 0, 90, 100));
        scene.AddLines({2, 2, 2}, 2.0f, 3.0f, 14.0f, 25.0f, fixture::Box(6, 6, 0xFF2060A0));
        // Set after AddLines, which stores a count of its own, and before the animator is built.
        scene.SetLineCount(count);
        for (uint32_t direction : {0u, 1u}) {
            auto anim = Make<CFadeInAnimator>(scene, direction, 0);
            for (float t : {0.0f, 0.5f, 1.0f}) {
                EXPECT_EQ(anim->Render(scene.Dest(), t, scene.Damage()), 0);
                for (uint32_t i = 0; i < anim->GlyphCount(); ++i) {
                    const float o = anim->images[i]->opacity;
                    // Both comparisons are false for NaN, so this also rejects an opacity that is
                    // not a number.
                    EXPECT_TRUE(o >= 0.0f && o <= 1.0f) << count << " " << t << " " << o;
                }
            }
        }
    }
}

TEST(WipeCurtainsEdge, NoGlyphsDrawNothing) {
    fixture::Scene scene(40, 30);
    auto wipe = Make<CFadeUpAnimator>(scene, 1, 0);
    auto curtains = Make<CFadeInAnimator>(scene, 1, 0);
    // Returns 0 just as a populated scene does, so an empty layout is not reported as an error.
    EXPECT_EQ(wipe->Render(scene.Dest(), 0.5f, scene.Damage()), 0);
    EXPECT_EQ(curtains->Render(scene.Dest(), 0.5f, scene.Damage()), 0);
    // Neither call clears the shared damage list, so one check covers both effects.
    EXPECT_EQ(scene.Damage()->Count(), 0u);
}

} // namespace
