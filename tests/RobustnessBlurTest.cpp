// The Blur effect composes its text once into an image as wide as the
// destination. Only the rows that can land on the destination are kept:
// text far above or below it (a target rectangle far off, or glyphs laid
// out far down) must not cost an image of millions of rows, nor lose the
// rows that are visible when such an image cannot be had.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "effects/BlurInAnimator.h"
#include "plugin/Exports.h"
#include "tests/fixture/GlyphFixture.h"

namespace {

constexpr uint32_t kInk = 0xFF204080u;

struct BlurRun {
    uint32_t frameCrc;
    CiRect band;
    uint32_t imageWidth;
    uint32_t imageHeight;
};

// One frame of "Blur" at progress t (entrance, no fade) for a glyph laid out
// at y under a target whose rectangle starts at targetTop.
BlurRun RenderBlur(int32_t targetTop, float y, float t) {
    fixture::Scene scene(64, 48);
    scene.SetTarget(CiRect(targetTop, 0, 48, 64));
    fixture::GlyphSpec spec;
    spec.bitmap = fixture::LetterF(8, 10, 1, kInk);
    spec.x = 5.0f;
    spec.y = y;
    scene.AddGlyph(spec);
    scene.ClearDest(0xFF808080u);
    CAnimator* anim = Constructor("Blur", scene.Target(), scene.Layout(), 1, 0, 0.0f, 0, 0);
    EXPECT_NE(anim, nullptr);
    BlurRun run{};
    if (anim == nullptr) {
        return run;
    }
    EXPECT_EQ(anim->Render(scene.Dest(), t, scene.Damage()), 0);
    run.frameCrc = scene.DestCrc();
    EXPECT_EQ(scene.Damage()->Count(), 1u);
    if (scene.Damage()->Count() == 1) {
        run.band = (*scene.Damage())[0];
    }
    const auto* blur = dynamic_cast<const CBlurInAnimator*>(anim);
    EXPECT_NE(blur, nullptr);
    if (blur != nullptr && blur->textImage != nullptr) {
        run.imageWidth = blur->textImage->width;
        run.imageHeight = blur->textImage->height;
    }
    delete anim;
    return run;
}

struct FarCase {
    const char* label;
    int32_t targetTop;
    float y;
};

void PrintTo(const FarCase& c, std::ostream* os) { *os << c.label; }

class BlurFarTextTest : public ::testing::TestWithParam<FarCase> {};

// The same glyph lands on destination row 10 (the target top plus its layout
// y) in every case; the frames must be those of the plain layout.
TEST_P(BlurFarTextTest, VisibleRowsAreDrawnFromAnImageNoTallerThanTheDestination) {
    const FarCase& c = GetParam();
    for (float t : {1.0f, 0.6f}) {
        const BlurRun plain = RenderBlur(0, 10.0f, t);
        const BlurRun far = RenderBlur(c.targetTop, c.y, t);
        EXPECT_EQ(far.frameCrc, plain.frameCrc) << c.label << " t " << t;
        EXPECT_EQ(far.band, plain.band) << c.label;
        EXPECT_EQ(far.imageWidth, 64u) << c.label;
        EXPECT_LE(far.imageHeight, 48u) << c.label;
        EXPECT_GE(far.imageHeight, 1u) << c.label;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BlurFarTextTest,
                         ::testing::Values(FarCase{"near", 0, 10.0f},
                                           FarCase{"above", -100000, 100010.0f},
                                           // As designed this image would pass the storage limit of
                                           // an image, and nothing would be drawn at all.
                                           FarCase{"far above", -5000000, 5000010.0f}));

// Text laid out far below the destination: nothing to draw, and no image of
// the rows between.
TEST(BlurFarTextTest, TextBelowTheDestinationTakesNoRowsForIt) {
    const BlurRun plain = RenderBlur(0, 200.0f, 1.0f);
    const BlurRun far = RenderBlur(0, 1000000.0f, 1.0f);
    EXPECT_EQ(far.frameCrc, plain.frameCrc);
    EXPECT_LE(far.imageHeight, 48u);
    EXPECT_EQ(far.band, CiRect(0, 0, 48, 64));
}

} // namespace
