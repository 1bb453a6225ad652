// "Blur": the text is composed once, premultiplied, into an image as wide as
// the destination and blurred every frame into the band from the target's
// top row down, with one damage rectangle for the band.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "effects/BlurInAnimator.h"
#include "glyph/BlurKernel.h"
#include "host/HostFaults.h"
#include "tests/fixture/GlyphFixture.h"

namespace {

using fixture::Pixels;

constexpr uint32_t kBackground = 0xFF204060;
constexpr uint32_t kGlyphColour = 0xFFC08040;
// The opaque glyph over an empty text pixel adds coverage 255, so each colour
// byte c becomes (c * 255) >> 8.
constexpr uint32_t kComposed = 0xFFBF7F3F;

constexpr uint32_t kDestW = 200;
constexpr uint32_t kDestH = 40;
// A 20 x 4 box at layout (60, 3): with the target's left 6 it lands on text
// columns 66..85, rows 3..6; the text image is 200 x 7.
constexpr int32_t kTargetLeft = 6;
constexpr int32_t kGlyphX = 66;
constexpr int32_t kGlyphY = 3;
constexpr uint32_t kGlyphW = 20;
constexpr uint32_t kGlyphH = 4;
constexpr uint32_t kTextH = 7;

std::unique_ptr<CBlurInAnimator> Make(fixture::Scene& scene, uint32_t directionFlag,
                                      uint32_t fadeFlag) {
    return std::unique_ptr<CBlurInAnimator>(new CBlurInAnimator(
        {scene.Target(), scene.Layout(), directionFlag, fadeFlag, 0.0f, 0.0f, 35.0f, "Sample"}));
}

void BuildBoxScene(fixture::Scene& scene, int32_t top) {
    scene.SetTarget(CiRect(top, kTargetLeft, static_cast<int32_t>(kDestH), kDestW));
    fixture::GlyphSpec spec;
    spec.bitmap = fixture::Box(kGlyphW, kGlyphH, kGlyphColour);
    spec.x = 60.0f;
    spec.y = 3.0f;
    scene.AddGlyph(spec);
    scene.ClearDest(kBackground);
    scene.ClearDamage();
}

// The text image the box scene composes: destW wide, kTextH rows.
std::vector<uint32_t> BoxText(uint32_t textW) {
    std::vector<uint32_t> text(textW * kTextH, 0);
    for (uint32_t r = 0; r < kGlyphH; ++r) {
        for (uint32_t c = 0; c < kGlyphW; ++c) {
            const uint32_t x = kGlyphX + c;
            if (x < textW) {
                text[(kGlyphY + r) * textW + x] = kComposed;
            }
        }
    }
    return text;
}

// What a frame must look like: text row i blurred onto destination row
// top + i wherever that row lies in the destination, the filter seeing the
// whole text row however wide the destination.
std::vector<uint32_t> ExpectedFrame(std::vector<uint32_t> dest, uint32_t destW, uint32_t destH,
                                    int32_t top, const std::vector<uint32_t>& text, uint32_t textW,
                                    int32_t width, uint32_t factor) {
    BlurKernel kernel;
    kernel.Configure(width, factor);
    const uint32_t textH = static_cast<uint32_t>(text.size() / textW);
    for (uint32_t i = 0; i < textH; ++i) {
        const int64_t y = static_cast<int64_t>(top) + i;
        if (y < 0 || y >= destH) {
            continue;
        }
        std::vector<uint32_t> row(std::max(destW, textW), 0);
        std::copy(dest.begin() + y * destW, dest.begin() + (y + 1) * destW, row.begin());
        kernel.BlurRow(row.data(), text.data() + i * textW, textW);
        std::copy(row.begin(), row.begin() + destW, dest.begin() + y * destW);
    }
    return dest;
}

struct FrameCase {
    uint32_t directionFlag;
    float t;
    uint32_t fadeFlag;
    int32_t width;   // window the frame must use
    uint32_t factor; // opacity factor, 256 = unchanged
};

class BlurFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(BlurFrame, WindowAndFadeFollowTheEasedProgress) {
    const FrameCase& c = GetParam();
    fixture::Scene scene(kDestW, kDestH);
    BuildBoxScene(scene, 10);
    const std::vector<uint32_t> before = Pixels(*scene.Dest());
    auto anim = Make(scene, c.directionFlag, c.fadeFlag);

    EXPECT_EQ(anim->Render(scene.Dest(), c.t, scene.Damage()), 0);
    const std::vector<uint32_t> expected =
        ExpectedFrame(before, kDestW, kDestH, 10, BoxText(kDestW), kDestW, c.width, c.factor);
    EXPECT_TRUE(Pixels(*scene.Dest()) == expected);
    if (c.factor == 0) {
        EXPECT_TRUE(Pixels(*scene.Dest()) == before);
    }
    // The band is reported even when nothing could be drawn.
    ASSERT_EQ(scene.Damage()->Count(), 1u);
    EXPECT_EQ((*scene.Damage())[0], CiRect(10, 0, kDestH, kDestW));
}

// s = t'^2 (3 - 2 t'); width trunc(100 s) | 1; factor trunc(255 (1 - s)) with
// fading, else 256. t' = 1 - t only for directionFlag 1.
INSTANTIATE_TEST_SUITE_P(
    Blur, BlurFrame,
    ::testing::Values(FrameCase{1, 1.0f, 0, 1, 256},
                      // A fading blur starts at 255/256.
                      FrameCase{1, 1.0f, 1, 1, 255}, FrameCase{0, 0.0f, 1, 1, 255},
                      FrameCase{0, 0.5f, 0, 51, 256}, FrameCase{0, 0.5f, 1, 51, 127},
                      FrameCase{1, 0.5f, 1, 51, 127}, FrameCase{0, 0.25f, 1, 15, 215},
                      FrameCase{2, 0.25f, 1, 15, 215}, FrameCase{1, 0.75f, 1, 15, 215},
                      FrameCase{0, 1.0f, 0, 101, 256}, FrameCase{0, 1.0f, 1, 101, 0}));

TEST(BlurCompose, EarlierGlyphsStayOnTopAndMarginsAddCoverageOne) {
    fixture::Scene scene(60, 30);
    scene.SetTarget(CiRect(5, 2, 30, 60));
    const auto add = [&scene](const fixture::Bitmap& bitmap, float x) {
        fixture::GlyphSpec spec;
        spec.bitmap = bitmap;
        spec.x = x;
        spec.y = 2.0f;
        scene.AddGlyph(spec);
    };
    // Text columns: red 12..17, blue 15..20 (under red where they overlap);
    // transparent 32..37 and 35..40, whose margins overlap on 35..37.
    add(fixture::Box(6, 4, 0xFFFF0000), 10.0f);
    add(fixture::Box(6, 4, 0xFF0000FF), 13.0f);
    add(fixture::Transparent(6, 4), 30.0f);
    add(fixture::Transparent(6, 4), 33.0f);
    scene.ClearDest(0xFF102030);
    auto anim = Make(scene, 1, 0);
    // Width 1, factor 256: the composed text itself, composited.
    anim->Render(scene.Dest(), 1.0f, scene.Damage());

    const uint32_t* row = scene.Dest()->PixelAt(0, 5 + 3);
    for (int x = 12; x <= 17; ++x) {
        EXPECT_EQ(row[x], 0xFFFE0000u) << "column " << x;
    }
    for (int x = 18; x <= 20; ++x) {
        EXPECT_EQ(row[x], 0xFF0000FEu) << "column " << x;
    }
    // Coverage 1 is not composited; coverage 2 blends with k = 253.
    for (int x = 32; x <= 40; ++x) {
        const bool doubled = x >= 35 && x <= 37;
        EXPECT_EQ(row[x], doubled ? 0x000F1F2Fu : 0xFF102030u) << "column " << x;
    }
    EXPECT_EQ(row[11], 0xFF102030u);
    EXPECT_EQ(row[41], 0xFF102030u);
    // Rows outside the glyphs stay untouched.
    EXPECT_EQ(scene.Dest()->PixelAt(14, 5 + 1)[0], 0xFF102030u);
    EXPECT_EQ(scene.Dest()->PixelAt(14, 5 + 6)[0], 0xFF102030u);
}

TEST(BlurCompose, TextImageIsBuiltOnceWhateverChangesLater) {
    fixture::Scene scene(kDestW, kDestH);
    BuildBoxScene(scene, 10);
    auto anim = Make(scene, 0, 0);
    anim->Render(scene.Dest(), 0.3f, scene.Damage());
    const uint32_t first = scene.DestCrc();
    const CImage* image = anim->textImage;
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(anim->textImageBuilt, 1);
    EXPECT_EQ(image->width, kDestW);
    EXPECT_EQ(image->height, kTextH);

    // New pixels and a new place for the glyph, and an Invalidate.
    CSpoolGrid* grid = scene.Glyph(0)->glyphGrid;
    for (uint32_t y = 0; y < grid->height; ++y) {
        for (uint32_t x = 0; x < grid->width; ++x) {
            *grid->PixelAt(static_cast<int32_t>(x), static_cast<int32_t>(y)) = 0xFF00FF00;
        }
    }
    scene.Glyph(0)->x = 5.0f;
    EXPECT_EQ(anim->Invalidate(), 0);
    scene.ClearDest(kBackground);
    anim->Render(scene.Dest(), 0.3f, scene.Damage());
    EXPECT_EQ(scene.DestCrc(), first);
    EXPECT_EQ(anim->textImage, image);
}

TEST(BlurBand, ActiveAreasAreWholeAfterwardsAndOneRectanglePerFrame) {
    fixture::Scene scene(kDestW, kDestH);
    BuildBoxScene(scene, 10);
    auto anim = Make(scene, 1, 1);
    for (float t : {0.0f, 0.5f, 1.0f}) {
        scene.Dest()->SetActiveArea(CiRect(1, 2, 3, 4));
        scene.ClearDamage();
        EXPECT_EQ(anim->Render(scene.Dest(), t, scene.Damage()), 0);
        EXPECT_EQ(scene.Dest()->ActiveArea(), scene.Dest()->TotalArea());
        EXPECT_EQ(anim->textImage->ActiveArea(), anim->textImage->TotalArea());
        ASSERT_EQ(scene.Damage()->Count(), 1u);
        EXPECT_EQ((*scene.Damage())[0], CiRect(10, 0, kDestH, kDestW));
    }
}

struct BandCase {
    int32_t top;
    bool reported;
    CiRect band;
};

class BlurClippedBand : public ::testing::TestWithParam<BandCase> {};

TEST_P(BlurClippedBand, BandIsClippedToTheDestinationAndRowsKeepTheirPlace) {
    const BandCase& c = GetParam();
    fixture::Scene scene(kDestW, kDestH);
    BuildBoxScene(scene, c.top);
    const std::vector<uint32_t> before = Pixels(*scene.Dest());
    auto anim = Make(scene, 0, 0);
    EXPECT_EQ(anim->Render(scene.Dest(), 0.5f, scene.Damage()), 0);
    EXPECT_TRUE(Pixels(*scene.Dest()) ==
                ExpectedFrame(before, kDestW, kDestH, c.top, BoxText(kDestW), kDestW, 51, 256));
    if (c.reported) {
        ASSERT_EQ(scene.Damage()->Count(), 1u);
        EXPECT_EQ((*scene.Damage())[0], c.band);
    } else {
        EXPECT_EQ(scene.Damage()->Count(), 0u);
    }
    EXPECT_EQ(scene.Dest()->ActiveArea(), scene.Dest()->TotalArea());
}

INSTANTIATE_TEST_SUITE_P(
    Blur, BlurClippedBand,
    ::testing::Values(BandCase{0, true, CiRect(0, 0, kDestH, kDestW)},
                      // Text rows above the destination are skipped: glyph rows
                      // 3..6 land on destination rows 1..4, or 0..1.
                      BandCase{-2, true, CiRect(0, 0, kDestH, kDestW)},
                      BandCase{-5, true, CiRect(0, 0, kDestH, kDestW)},
                      BandCase{-7, true, CiRect(0, 0, kDestH, kDestW)},
                      BandCase{INT32_MIN, true, CiRect(0, 0, kDestH, kDestW)},
                      // The text image is taller than what is left of the band.
                      BandCase{35, true, CiRect(35, 0, kDestH, kDestW)},
                      BandCase{39, true, CiRect(39, 0, kDestH, kDestW)},
                      // An empty band draws and reports nothing.
                      BandCase{40, false, CiRect()}, BandCase{1000, false, CiRect()},
                      BandCase{INT32_MAX, false, CiRect()}));

TEST(BlurBand, TextWiderAndTallerThanALaterDestinationStaysInside) {
    fixture::Scene scene(kDestW, kDestH);
    BuildBoxScene(scene, 12);
    auto anim = Make(scene, 0, 0);
    anim->Render(scene.Dest(), 0.5f, scene.Damage());
    ASSERT_NE(anim->textImage, nullptr);
    const std::vector<uint32_t> text = Pixels(*anim->textImage);
    EXPECT_TRUE(text == BoxText(kDestW));

    // 70 x 18: the band is rows 12..17, six of the seven text rows, and 70
    // of its 200 columns; the filter still sees the whole row.
    std::unique_ptr<CImage> small(CImage::New(70, 18));
    ASSERT_NE(small, nullptr);
    small->SetIVs(kBackground);
    const std::vector<uint32_t> before = Pixels(*small);
    scene.ClearDamage();
    anim->Render(small.get(), 0.5f, scene.Damage());
    EXPECT_TRUE(Pixels(*small) == ExpectedFrame(before, 70, 18, 12, text, kDestW, 51, 256));
    EXPECT_TRUE(Pixels(*small) != before);
    // The damage still covers the first frame's band on the larger destination.
    ASSERT_EQ(scene.Damage()->Count(), 1u);
    EXPECT_EQ((*scene.Damage())[0], CiRect(12, 0, kDestH, kDestW));
}

TEST(BlurBand, EmptyDestinationDrawsAndReportsNothing) {
    fixture::Scene scene(0, 0);
    scene.SetTarget(CiRect(0, 0, 0, 0));
    fixture::GlyphSpec spec;
    spec.bitmap = fixture::Box(4, 4, kGlyphColour);
    scene.AddGlyph(spec);
    auto anim = Make(scene, 1, 1);
    for (float t : {0.0f, 0.5f, 1.0f}) {
        EXPECT_EQ(anim->Render(scene.Dest(), t, scene.Damage()), 0);
    }
    EXPECT_EQ(scene.Damage()->Count(), 0u);
    EXPECT_EQ(anim->textImageBuilt, 1);
}

TEST(BlurBand, NoGlyphsBuildNothing) {
    fixture::Scene scene(40, 30);
    scene.SetTarget(CiRect(5, 0, 30, 40));
    auto anim = Make(scene, 1, 1);
    EXPECT_EQ(anim->Render(scene.Dest(), 0.5f, scene.Damage()), 0);
    EXPECT_EQ(anim->textImageBuilt, 0);
    EXPECT_EQ(anim->textImage, nullptr);
    EXPECT_EQ(scene.Damage()->Count(), 0u);
}

TEST(BlurBand, GlyphsFarOutsideTheTextImageAreLeftOut) {
    fixture::Scene scene(kDestW, kDestH);
    scene.SetTarget(CiRect(10, kTargetLeft, kDestH, kDestW));
    for (float x : {-1.0e9f, 1.0e9f, 3.0e38f}) {
        fixture::GlyphSpec spec;
        spec.bitmap = fixture::Box(4, 4, kGlyphColour);
        spec.x = x;
        spec.y = 1.0f;
        spec.originX = INT32_MAX - 2;
        scene.AddGlyph(spec);
    }
    scene.ClearDest(kBackground);
    const uint32_t before = scene.DestCrc();
    auto anim = Make(scene, 1, 0);
    EXPECT_EQ(anim->Render(scene.Dest(), 1.0f, scene.Damage()), 0);
    EXPECT_EQ(scene.DestCrc(), before);
    EXPECT_EQ(scene.Damage()->Count(), 1u);
}

// Where the text image's creation fails: its object, its engine record, or
// its pixel storage.
enum class Fault { Object, Record, Pixels };

class BlurAllocation : public ::testing::TestWithParam<Fault> {
protected:
    void TearDown() override { HostFaults::Reset(); }
};

TEST_P(BlurAllocation, FailedTextImageDrawsNothingLeaksNothingAndIsNotRetried) {
    fixture::Scene scene(kDestW, kDestH);
    BuildBoxScene(scene, 10);
    const uint32_t before = scene.DestCrc();
    const int32_t liveBefore = HostFaults::LiveObjects();
    {
        auto anim = Make(scene, 0, 0);
        HostFaults::Reset();
        switch (GetParam()) {
        case Fault::Object:
            HostFaults::FailAllocation(1);
            break;
        case Fault::Record:
            HostFaults::FailAllocation(2);
            break;
        case Fault::Pixels:
            HostFaults::FailResize(1);
            break;
        }
        EXPECT_EQ(anim->Render(scene.Dest(), 0.5f, scene.Damage()), 0);
        EXPECT_EQ(anim->textImage, nullptr);
        EXPECT_EQ(anim->textImageBuilt, 1);
        EXPECT_EQ(scene.Damage()->Count(), 0u);
        EXPECT_EQ(scene.DestCrc(), before);

        HostFaults::Reset();
        EXPECT_EQ(anim->Render(scene.Dest(), 0.5f, scene.Damage()), 0);
        EXPECT_EQ(HostFaults::Allocations(), 0u);
        EXPECT_EQ(HostFaults::Resizes(), 0u);
        EXPECT_EQ(scene.Damage()->Count(), 0u);
        EXPECT_EQ(scene.DestCrc(), before);
    }
    EXPECT_EQ(HostFaults::LiveObjects(), liveBefore);
}

INSTANTIATE_TEST_SUITE_P(Blur, BlurAllocation,
                         ::testing::Values(Fault::Object, Fault::Record, Fault::Pixels));

TEST(BlurLifetime, TextImageIsFreedWithTheAnimator) {
    fixture::Scene scene(kDestW, kDestH);
    BuildBoxScene(scene, 10);
    const int32_t liveBefore = HostFaults::LiveObjects();
    {
        auto anim = Make(scene, 1, 0);
        const int32_t liveBuilt = HostFaults::LiveObjects();
        anim->Render(scene.Dest(), 0.0f, scene.Damage());
        anim->Render(scene.Dest(), 1.0f, scene.Damage());
        ASSERT_NE(anim->textImage, nullptr);
        EXPECT_EQ(HostFaults::LiveObjects(), liveBuilt + 1);
    }
    EXPECT_EQ(HostFaults::LiveObjects(), liveBefore);
}

} // namespace

// A host moves the target and hands destinations of other sizes between
// frames. Every frame must equal the blur of the whole composed text, with
// text row i on destination row top + i, while the text image never holds
// more than two destinations' worth of rows. The host clears its
// destination before each frame and repaints its screen only inside the
// reported rectangles: the screen must then show the frame.
// The image holds at most twice the tallest destination seen so far.
struct MoveStep {
    int32_t top;
    uint32_t destW;
    uint32_t destH;
    float t;       // entrance, no fade
    int32_t width; // window at t
};

TEST(BlurMoves, FramesMatchTheWholeTextForAnyTargetAndDestination) {
    // Three boxes stacked: text rows 0..25, taller than the first destination.
    const auto buildScene = [](fixture::Scene& scene, int32_t top) {
        scene.SetTarget(CiRect(top, 2, 12, 16));
        for (int line = 0; line < 3; ++line) {
            fixture::GlyphSpec spec;
            spec.bitmap = fixture::Box(5 + 2 * line, 6, kGlyphColour - 0x101010u * line);
            spec.x = static_cast<float>(1 + 3 * line);
            spec.y = static_cast<float>(10 * line);
            scene.AddGlyph(spec);
        }
    };
    // The whole text, composed at once by an animator whose first
    // destination shows every row.
    fixture::Scene wholeScene(16, 64);
    buildScene(wholeScene, 0);
    auto whole = Make(wholeScene, 0, 0);
    whole->Render(wholeScene.Dest(), 0.0f, wholeScene.Damage());
    ASSERT_NE(whole->textImage, nullptr);
    ASSERT_EQ(whole->textImage->height, 26u);
    const std::vector<uint32_t> text = Pixels(*whole->textImage);

    const MoveStep steps[] = {
        {6, 16, 12, 0.0f, 1},    // first frame: text rows 0..5 land
        {0, 16, 12, 0.0f, 1},    // moved up: rows 6..11 now land too
        {-10, 16, 12, 0.5f, 51}, // further up: rows 10..21
        {8, 16, 12, 0.5f, 51},   // down again
        {40, 16, 12, 0.0f, 1},   // below the destination: nothing lands
        {-100, 16, 12, 0.0f, 1}, // far above: nothing lands
        {-4, 16, 12, 0.5f, 51},  // back
        {2, 16, 40, 0.0f, 1},    // a taller destination shows every row
        {-18, 16, 5, 0.5f, 51},  // a shorter one: rows 18..22
        {-20, 30, 12, 0.0f, 1},  // wider: the text stays 16 columns wide
        {3, 16, 12, 0.5f, 51},
    };
    fixture::Scene scene(16, 12);
    buildScene(scene, steps[0].top);
    auto anim = Make(scene, 0, 0);
    std::vector<uint32_t> screen;
    uint32_t screenW = 0;
    uint32_t tallest = 0;
    for (const MoveStep& step : steps) {
        SCOPED_TRACE(testing::Message()
                     << "top " << step.top << ", " << step.destW << " x " << step.destH);
        scene.Target()->rect = CiRect(step.top, 2, step.top + 12, 16);
        std::unique_ptr<CImage> dest(CImage::New(step.destW, step.destH));
        ASSERT_NE(dest, nullptr);
        dest->SetIVs(kBackground);
        const std::vector<uint32_t> cleared = Pixels(*dest);
        if (screenW != step.destW || screen.size() != cleared.size()) {
            screen = cleared; // a new screen size is repainted whole
            screenW = step.destW;
        }
        scene.ClearDamage();
        EXPECT_EQ(anim->Render(dest.get(), step.t, scene.Damage()), 0);
        const std::vector<uint32_t> frame = Pixels(*dest);
        EXPECT_TRUE(frame == ExpectedFrame(cleared, step.destW, step.destH, step.top, text, 16,
                                           step.width, 256));
        ASSERT_NE(anim->textImage, nullptr);
        tallest = std::max(tallest, step.destH);
        EXPECT_LE(anim->textImage->height, 2 * tallest);
        EXPECT_EQ(anim->textImage->width, 16u);
        fixture::RepaintInside(screen, frame, step.destW, step.destH, scene.Damage()->Data(),
                               scene.Damage()->Count());
        EXPECT_TRUE(screen == frame);
    }
}
