// "Perspective": glyphs come out of the destination centre line after line,
// offset and size both e times their rest values.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "effects/PerspectiveAnimator.h"
#include "glyph/DImage.h"
#include "tests/fixture/GlyphFixture.h"

namespace {

// Centre of a 200 by 100 destination. Tests that compare with it must build their scene in that
// size.
const C2Vector kCentre(100.0f, 50.0f);

// The two zeros are the direction components. The effect always unfolds from the centre, so the
// tests give it none.
std::unique_ptr<CPerspectiveAnimator> Make(fixture::Scene& scene, uint32_t directionFlag,
                                           uint32_t fadeFlag) {
    return std::unique_ptr<CPerspectiveAnimator>(new CPerspectiveAnimator(
        {scene.Target(), scene.Layout(), directionFlag, fadeFlag, 0.0f, 0.0f, 35.0f, "Sample"}));
}

// One frame's input and, for each line, the expected progress g, which is also the opacity when
// fading, and its eased value e, which drives both scale and offset.
struct LineCase {
    uint32_t directionFlag;
    float t;
    float g0; // progress of line 0 and line 1
    float e0;
    float g1;
    float e1;
};

class PerspectiveTwoLines : public ::testing::TestWithParam<LineCase> {
protected:
    PerspectiveTwoLines() : scene(200, 100) {
        // The rectangle lists vertical before horizontal values and starts at (20, 10), so its own
        // centre is (110, 55). A zoom about the target's centre instead of the destination's (100,
        // 50) would therefore fail the position checks.
        scene.SetTarget(CiRect(10, 20, 100, 200));
        scene.AddLines({3, 4}, 2.0f, 4.0f, 14.0f, 30.0f, fixture::LetterFMulti(10, 12, 1));
    }
    fixture::Scene scene;
};

TEST_P(PerspectiveTwoLines, LinesZoomOutOfTheCentreOneAfterAnother) {
    const LineCase& c = GetParam();
    auto anim = Make(scene, c.directionFlag, 1);
    for (uint32_t i = 0; i < anim->GlyphCount(); ++i) {
        // A rotation left over from elsewhere, so that the zero checked after the frame proves
        // Render resets it.
        anim->images[i]->SetRotation(1.0f, true);
    }
    EXPECT_EQ(anim->Render(scene.Dest(), c.t, scene.Damage()), 0);
    for (uint32_t i = 0; i < anim->GlyphCount(); ++i) {
        const bool first = anim->lineIndices[i] == 0;
        const float e = first ? c.e0 : c.e1;
        const CDImage& image = *anim->images[i];
        const C2Vector rest = anim->origin + anim->restPositions[i];
        EXPECT_NEAR(image.scale, e, 1e-6) << "glyph " << i;
        EXPECT_NEAR(image.opacity, first ? c.g0 : c.g1, 1e-6);
        // With e = 0.7975 a glyph resting at x = 140 is drawn at 100 + 0.7975 * 40 = 131.9.
        EXPECT_NEAR(image.position.x, kCentre.x + e * (rest.x - kCentre.x), 1e-4);
        EXPECT_NEAR(image.position.y, kCentre.y + e * (rest.y - kCentre.y), 1e-4);
        EXPECT_EQ(image.rotation, 0.0f);
    }
    // One damage rectangle for each of the 3 + 4 glyphs.
    EXPECT_EQ(scene.Damage()->Count(), 7u);
}

// T = t' (1 + 0.1 (L - 1)); line k has g = T - 0.1 k and e = 2g - g^2.
INSTANTIATE_TEST_SUITE_P(Perspective, PerspectiveTwoLines,
                         ::testing::Values(LineCase{1, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                                           LineCase{1, 0.5f, 0.55f, 0.7975f, 0.45f, 0.6975f},
                                           LineCase{1, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
                                           LineCase{0, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
                                           LineCase{0, 0.5f, 0.55f, 0.7975f, 0.45f, 0.6975f},
                                           LineCase{0, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f}));

// With 17 lines T ends at 1 + 0.1 * 16 = 2.6 and the last line at 2.6 - 1.6, which is 1 on paper
// but can fall just short in float. The comparisons are exact because a tolerance would hide that.
TEST(PerspectiveFade, LastLineOfAnyLengthEndsFullyOpaque) {
    // In float arithmetic these counts end one unit in the last place short of 1.
    for (int lines : {1, 2, 4, 9, 12, 17}) {
        fixture::Scene scene(120, 400);
        scene.SetTarget(CiRect(0, 0, 400, 120));
        scene.AddLines(std::vector<int>(static_cast<size_t>(lines), 1), 10.0f, 2.0f, 10.0f, 20.0f,
                       fixture::Box(6, 6, 0xFF20A060));
        ASSERT_EQ(scene.Layout()->lineCount, lines);
        auto anim = Make(scene, 1, 1);
        anim->Render(scene.Dest(), 1.0f, scene.Damage());
        for (uint32_t i = 0; i < anim->GlyphCount(); ++i) {
            EXPECT_EQ(anim->images[i]->opacity, 1.0f) << lines << " lines, line " << i;
            EXPECT_EQ(anim->images[i]->scale, 1.0f);
        }
    }
}

TEST(PerspectiveFade, FadeFlagOtherThanOneLeavesTheOpacityAlone) {
    // The value 2 shows that the flag is compared with 1, not tested for being nonzero. With
    // fading on, the two lines would be at 0.33 and 0.23 here.
    for (uint32_t fade : {0u, 2u}) {
        fixture::Scene scene(100, 60);
        scene.SetTarget(CiRect(0, 0, 60, 100));
        scene.AddLines({2, 2}, 10.0f, 5.0f, 12.0f, 20.0f, fixture::Box(6, 6, 0xFF20A060));
        auto anim = Make(scene, 1, fade);
        anim->Render(scene.Dest(), 0.3f, scene.Damage());
        for (uint32_t i = 0; i < anim->GlyphCount(); ++i) {
            EXPECT_EQ(anim->images[i]->opacity, 1.0f);
        }
    }
}

TEST(PerspectiveEdge, GlyphRestingAtTheCentreOnlyGrows) {
    // A 4 x 4 box rests 2.5 pixels right of and below its layout point.
    fixture::Scene scene(200, 100);
    scene.SetTarget(CiRect(0, 0, 100, 200));
    fixture::GlyphSpec spec;
    spec.bitmap = fixture::Box(4, 4, 0xFF20A060);
    spec.x = 97.5f;
    spec.y = 47.5f;
    scene.AddGlyph(spec);
    auto anim = Make(scene, 1, 0);
    // Precondition of the test: 97.5 + 2.5 = 100 and 47.5 + 2.5 = 50. With no offset from the
    // centre, no value of e can move the glyph, so the position can be compared exactly.
    ASSERT_EQ(anim->origin + anim->restPositions[0], kCentre);
    for (float t : {0.0f, 0.3f, 1.0f}) {
        anim->Render(scene.Dest(), t, scene.Damage());
        EXPECT_EQ(anim->images[0]->position, kCentre);
        // A single line has no stagger, so its progress is t itself: at 0.3 the scale is 0.6 -
        // 0.09 = 0.51.
        EXPECT_NEAR(anim->images[0]->scale, 2.0f * t - t * t, 1e-6);
    }
}

TEST(PerspectiveEdge, LineCountBelowTheGlyphsLinesIsRaisedToThem) {
    // The engine's count need not match the glyphs' two lines: one below
    // them is raised to them, so that the entrance still ends at rest; one
    // above them stretches as given and only saturates the progress.
    struct Case {
        int32_t lineCount;
        float t;
        float e0;
        float e1;
    };
    // Taken as given, a count of 0 would make T = 0.9 at the end and leave the second line at g =
    // 0.8. Raised to 2, T is 1.1 and both lines reach 1. INT32_MAX makes T so large that both are
    // already clamped to 1 halfway.
    const Case cases[] = {
        {0, 1.0f, 1.0f, 1.0f},
        {INT32_MAX, 0.5f, 1.0f, 1.0f},
        {INT32_MIN, 0.5f, 0.7975f, 0.6975f}, // as two lines: g = 0.55, 0.45
    };
    for (const Case& c : cases) {
        fixture::Scene scene(100, 60);
        scene.SetTarget(CiRect(0, 0, 60, 100));
        scene.AddLines({2, 2}, 10.0f, 5.0f, 12.0f, 20.0f, fixture::Box(6, 6, 0xFF20A060));
        scene.SetLineCount(c.lineCount);
        auto anim = Make(scene, 1, 0);
        EXPECT_EQ(anim->Render(scene.Dest(), c.t, scene.Damage()), 0);
        EXPECT_NEAR(anim->images[0]->scale, c.e0, 1e-6) << c.lineCount;
        // Glyph 3 is the last of the second line, glyph 0 the first of the first line.
        EXPECT_NEAR(anim->images[3]->scale, c.e1, 1e-6) << c.lineCount;
    }
}

TEST(PerspectiveEdge, EmptyDestinationAndNoGlyphs) {
    fixture::Scene empty(0, 0);
    empty.SetTarget(CiRect(0, 0, 0, 0));
    // The glyphs exist although there are no pixels to draw them on, so the transforms are still
    // computed.
    empty.AddLines({2}, 10.0f, 5.0f, 12.0f, 20.0f, fixture::Box(6, 6, 0xFF20A060));
    auto anim = Make(empty, 1, 1);
    EXPECT_EQ(anim->Render(empty.Dest(), 0.5f, empty.Damage()), 0);
    // The vanishing point of a 0 x 0 destination is (0, 0).
    EXPECT_NEAR(anim->images[0]->position.x, 0.75f * anim->restPositions[0].x, 1e-4);

    // A scene without any glyphs must still return status 0 and report no damage.
    fixture::Scene none(40, 30);
    auto idle = Make(none, 1, 1);
    EXPECT_EQ(idle->Render(none.Dest(), 0.5f, none.Damage()), 0);
    EXPECT_EQ(none.Damage()->Count(), 0u);
}

} // namespace
