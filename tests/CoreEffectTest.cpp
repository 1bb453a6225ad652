// "Core": the text block spreads about the mean rest position and fades, with
// no staggering and no easing; only directionFlag 1 is an entrance.
#include <gtest/gtest.h>

#include <memory>

#include "effects/SpreadEnter.h"
#include "glyph/DImage.h"
#include "tests/fixture/GlyphFixture.h"

namespace {

// Builds the effect directly instead of through Constructor, so only the two flags vary between
// tests. The scene must outlive the result, which is handed its target and layout.
std::unique_ptr<CSpreadEnter> Make(fixture::Scene& scene, uint32_t directionFlag,
                                   uint32_t fadeFlag) {
    return std::unique_ptr<CSpreadEnter>(new CSpreadEnter(
        {scene.Target(), scene.Layout(), directionFlag, fadeFlag, 0.0f, 0.0f, 35.0f, "Sample"}));
}

// For directionFlag 1 the expected spread is 2 - t and the opacity t; for other values they are 1
// + t and 1 - t. At t 0.25 with flag 0 that gives 1.25 and 0.75.
struct SpreadCase {
    uint32_t directionFlag;
    float t;
    float spread; // distance from the centre, in rest distances
    float opacity;
};

class CoreSpread : public ::testing::TestWithParam<SpreadCase> {
protected:
    CoreSpread() : scene(160, 100) {
        scene.SetTarget(CiRect(12, 8, 100, 160));
        scene.AddLines({4, 2}, 4.0f, 6.0f, 16.0f, 30.0f, fixture::LetterFMulti(10, 12, 1));
    }
    fixture::Scene scene;
};

TEST_P(CoreSpread, GlyphsSpreadAboutTheMeanAndFade) {
    const SpreadCase& c = GetParam();
    // The fade flag is not read: 0 still fades.
    auto anim = Make(scene, c.directionFlag, 0);
    // Values other than the defaults are set here so that the checks after Render can show it
    // leaves scale and rotation alone.
    for (uint32_t i = 0; i < anim->GlyphCount(); ++i) {
        anim->images[i]->SetScale(0.5f, true);
        anim->images[i]->SetRotation(0.25f, true);
    }
    EXPECT_EQ(anim->Render(scene.Dest(), c.t, scene.Damage()), 0);
    const C2Vector centre = anim->origin + anim->meanRest;
    for (uint32_t i = 0; i < anim->GlyphCount(); ++i) {
        const C2Vector offset = anim->restPositions[i] - anim->meanRest;
        const CDImage& image = *anim->images[i];
        // A glyph resting 10 to the right of the mean lands 15 to the right of the centre at
        // spread 1.5.
        EXPECT_NEAR(image.position.x, centre.x + c.spread * offset.x, 1e-4) << "glyph " << i;
        EXPECT_NEAR(image.position.y, centre.y + c.spread * offset.y, 1e-4) << "glyph " << i;
        EXPECT_FLOAT_EQ(image.opacity, c.opacity);
        EXPECT_EQ(image.scale, 0.5f);
        EXPECT_EQ(image.rotation, 0.25f);
    }
    // One piece of damage for each of the 4 + 2 glyphs, including the cases where the opacity is
    // 0.
    EXPECT_EQ(scene.Damage()->Count(), 6u);
}

INSTANTIATE_TEST_SUITE_P(
    Core, CoreSpread,
    ::testing::Values(SpreadCase{1, 0.0f, 2.0f, 0.0f}, SpreadCase{1, 0.5f, 1.5f, 0.5f},
                      SpreadCase{1, 1.0f, 1.0f, 1.0f}, SpreadCase{0, 0.0f, 1.0f, 1.0f},
                      SpreadCase{0, 0.25f, 1.25f, 0.75f}, SpreadCase{0, 1.0f, 2.0f, 0.0f},
                      // Only 1 is an entrance.
                      SpreadCase{2, 0.0f, 1.0f, 1.0f}, SpreadCase{2, 1.0f, 2.0f, 0.0f},
                      SpreadCase{255, 0.25f, 1.25f, 0.75f},
                      // t is not clamped: the spread passes 2 and
                      // the opacity setter clamps to 0.
                      SpreadCase{0, 1.25f, 2.25f, 0.0f}));

// With one glyph the mean is its own rest position, so its offset is zero and no spread can move
// it.
TEST(CoreEdge, SingleGlyphOnlyFades) {
    fixture::Scene scene(60, 40);
    scene.SetTarget(CiRect(3, 5, 40, 60));
    scene.AddLines({1}, 12.0f, 5.0f, 10.0f, 20.0f, fixture::Box(6, 6, 0xFF2060A0));
    auto anim = Make(scene, 1, 0);
    const C2Vector rest = anim->origin + anim->restPositions[0];
    for (float t : {0.0f, 0.4f, 1.0f}) {
        anim->Render(scene.Dest(), t, scene.Damage());
        EXPECT_EQ(anim->images[0]->position, rest);
        EXPECT_FLOAT_EQ(anim->images[0]->opacity, t);
    }
}

// The mean rest position has no glyphs to average here, yet Render must still return 0 and report
// no damage.
TEST(CoreEdge, NoGlyphsDrawNothing) {
    fixture::Scene scene(40, 30);
    auto anim = Make(scene, 1, 0);
    EXPECT_EQ(anim->Render(scene.Dest(), 0.5f, scene.Damage()), 0);
    EXPECT_EQ(scene.Damage()->Count(), 0u);
}

} // namespace
