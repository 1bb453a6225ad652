#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "base/SafeConvert.h"
#include "base/Status.h"
#include "core/DrawMargin.h"
#include "core/TxAnimator.h"
#include "glyph/DImage.h"
#include "host/ErrorWord.h"
#include "host/HostFaults.h"
#include "tests/fixture/GlyphFixture.h"

namespace {

using fixture::Box;
using fixture::GlyphSpec;
using fixture::LetterF;
using fixture::Scene;

constexpr uint32_t kInk = 0xFFC04020u;

struct AnimatorDeleter {
    void operator()(CTxAnimator* a) const { delete a; }
};
using AnimatorPtr = std::unique_ptr<CTxAnimator, AnimatorDeleter>;

// The scene needs its target and glyphs before this call, because a glyph added later gets no
// image. The caller owns the animator and should declare it after the scene, so that it is
// destroyed before the target and layout it was given.
AnimatorPtr Build(Scene& scene) {
    return AnimatorPtr(new CTxAnimator(scene.Target(), scene.Layout(), 1, 0, 0.0f, 0.0f));
}

// Takes x before y and width before height, whereas the rectangles in these tests list top, left,
// bottom, right.
GlyphSpec BoxAt(float x, float y, uint32_t w, uint32_t h) {
    GlyphSpec s;
    s.bitmap = Box(w, h, kInk);
    s.x = x;
    s.y = y;
    return s;
}

// With the anchor at the image's top-left and no rotation, a fully visible
// W by H glyph at scale s and position p has the bounds
// (p.y - s, p.x - s, p.y + s*H, p.x + s*W): one pixel of margin, scaled.
void Place(CDImage* image, float scale, C2Vector position) {
    image->SetAnchor(C2Vector(0.0f, 0.0f), C2Vector(0.0f, 0.0f), false, 0);
    image->SetScale(scale, true);
    image->SetPosition(position, 0);
}

// One placement and its two expected rectangles. The position is (x, y), but bounds and damage are
// in the order top, left, bottom, right.
struct DamageCase {
    const char* label;
    uint32_t w, h;
    float scale;
    C2Vector position;
    CfRect bounds; // what the glyph image reports, to show the case is what it claims
    CiRect damage;
};

class DamageRectTest : public ::testing::TestWithParam<DamageCase> {};

// A single first draw with no earlier area to merge, so the reported rectangle and prevDamage must
// both equal the converted bounds. DrawGlyph is called directly so that the transform set by Place
// is the one drawn.
TEST_P(DamageRectTest, BoundsAreTruncatedWithTheFarSidesRaisedBy099) {
    const DamageCase& c = GetParam();
    Scene scene(32, 32);
    scene.AddGlyph(BoxAt(0.0f, 0.0f, c.w, c.h));
    AnimatorPtr a = Build(scene);
    ASSERT_EQ(a->GlyphCount(), 1u);
    Place(a->images[0], c.scale, c.position);
    CfRect b = a->images[0]->TransformedBounds();
    // The bounds come from float arithmetic such as 2.4 - 0.1, so they are compared with a
    // tolerance. The damage is integer and must match exactly.
    ASSERT_NEAR(b.top, c.bounds.top, 1e-4) << c.label;
    ASSERT_NEAR(b.left, c.bounds.left, 1e-4) << c.label;
    ASSERT_NEAR(b.bottom, c.bounds.bottom, 1e-4) << c.label;
    ASSERT_NEAR(b.right, c.bounds.right, 1e-4) << c.label;

    EXPECT_EQ(a->DrawGlyph(0, scene.Dest(), scene.Damage()), 0);
    ASSERT_EQ(scene.Damage()->Count(), 1u);
    EXPECT_EQ((*scene.Damage())[0], c.damage) << c.label;
    EXPECT_EQ(scene.Glyph(0)->prevDamage, c.damage) << c.label;
}

// The negative cases tell truncation from rounding down: a top of -3.5 becomes -3, not -4, and a
// bottom of -16 plus 0.99 is -15.01, which becomes -15.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamageRectTest,
    ::testing::Values(
        // 20.0 + 0.99 stays below 21.
        DamageCase{
            "first draw", 154, 78, 0.1f, {4.6f, 2.4f}, {2.3f, 4.5f, 10.2f, 20.0f}, {2, 4, 11, 20}},
        // 10.005 + 0.99 = 10.995 truncates to 10, where a ceiling would give 11.
        DamageCase{"not a ceiling",
                   159,
                   76,
                   0.1f,
                   {4.6f, 2.405f},
                   {2.305f, 4.5f, 10.005f, 20.5f},
                   {2, 4, 10, 21}},
        DamageCase{"negative top toward zero",
                   10,
                   10,
                   1.0f,
                   {1.5f, -2.5f},
                   {-3.5f, 0.5f, 7.5f, 11.5f},
                   {-3, 0, 8, 12}},
        DamageCase{"negative left toward zero",
                   4,
                   4,
                   1.0f,
                   {0.5f, 1.0f},
                   {0.0f, -0.5f, 5.0f, 4.5f},
                   {0, 0, 5, 5}},
        DamageCase{"entirely negative",
                   4,
                   4,
                   1.0f,
                   {-20.0f, -20.0f},
                   {-21.0f, -21.0f, -16.0f, -16.0f},
                   {-21, -21, -15, -15}}));

// Converting a NaN or an out-of-range float straight to an integer is undefined in C++, so the
// conversion has to define both: NaN gives 0 and huge values stop at the int32 limits.
TEST(DrawGlyphTest, NonNumbersAndHugeBoundsGiveDefinedRectangles) {
    Scene scene(32, 32);
    scene.AddGlyph(BoxAt(0.0f, 0.0f, 4, 4));
    AnimatorPtr a = Build(scene);
    Place(a->images[0], 1.0f, C2Vector(std::nanf(""), std::nanf("")));
    EXPECT_EQ(a->DrawGlyph(0, scene.Dest(), scene.Damage()), 0);
    EXPECT_EQ(scene.Glyph(0)->prevDamage, CiRect(0, 0, 0, 0));
    // Here x is 3e9 and y is -3e9, so top and bottom stop at INT32_MIN while left and right stop
    // at INT32_MAX. The zero rectangle left by the NaN draw has no extent and does not join in.
    Place(a->images[0], 1.0f, C2Vector(3e9f, -3e9f));
    EXPECT_EQ(a->DrawGlyph(0, scene.Dest(), scene.Damage()), 0);
    EXPECT_EQ(scene.Glyph(0)->prevDamage, CiRect(INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX));
    // Both draws append a rectangle, although the first is empty and the second has no height or
    // width.
    EXPECT_EQ(scene.Damage()->Count(), 2u);
}

// The draw area is the bounds widened by a pixel, truncated toward zero and
// clipped to the destination (here 24 rows by 32 columns), whatever their
// size: on both sides of 2^30, where the conversions stop being plain ones,
// and beyond 2^31, where they saturate.
struct AreaCase {
    const char* label;
    CfRect bounds;
    CiRect area;
};

class DrawAreaTest : public ::testing::TestWithParam<AreaCase> {};

TEST_P(DrawAreaTest, WidenedTruncatedAndClipped) {
    const AreaCase& c = GetParam();
    CSpoolGrid dest(32, 24);
    EXPECT_EQ(CDImage::DrawAreaOf(c.bounds, dest), c.area) << c.label;
}

constexpr float kBelow30 = 1073741760.0f; // the float below 2^30
constexpr float kAt30 = 1073741824.0f;
constexpr float kAbove30 = 1073741952.0f; // the float above 2^30
constexpr float kBelow31 = 2147483520.0f; // the float below 2^31

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawAreaTest,
    ::testing::Values(
        AreaCase{"inside", {2.5f, -3.25f, 20.75f, 40.5f}, {1, 0, 21, 32}},
        AreaCase{"negative toward zero", {-10.5f, -20.5f, -2.5f, -1.5f}, {0, 0, -1, 0}},
        AreaCase{"past the far corner", {30.0f, 40.0f, 35.0f, 50.0f}, {29, 39, 24, 32}},
        AreaCase{"below 2^30", {-kBelow30, -kBelow30, kBelow30, kBelow30}, {0, 0, 24, 32}},
        AreaCase{"at 2^30", {-kAt30, -kAt30, kAt30, kAt30}, {0, 0, 24, 32}},
        AreaCase{"above 2^30", {-kAbove30, 3.0f, kAbove30, 9.0f}, {0, 2, 24, 10}},
        AreaCase{"far side below 2^31", {10.0f, 10.0f, kBelow31, kBelow31}, {9, 9, 24, 32}},
        AreaCase{"beyond 2^31", {-3e9f, -3e9f, 3e9f, 3e9f}, {0, 0, 24, 32}},
        AreaCase{"near side beyond 2^31", {3e9f, 3e9f, 3e9f, 3e9f}, {INT32_MAX, INT32_MAX, 24, 32}},
        AreaCase{"not a number", {5.0f, 5.0f, std::nanf(""), 9.0f}, {0, 0, 0, 0}},
        AreaCase{"infinite", {5.0f, -INFINITY, 8.0f, 9.0f}, {0, 0, 0, 0}}));

// The damage rectangle of a glyph far out, near the ends of the integer
// range: its bounds truncated toward zero, the far sides raised by 0.99
// first, saturated where they leave the range.
class FarDamageTest : public ::testing::TestWithParam<float> {};

TEST_P(FarDamageTest, BoundsAreTruncatedOrSaturated) {
    Scene scene(32, 32);
    scene.AddGlyph(BoxAt(0.0f, 0.0f, 4, 4));
    AnimatorPtr a = Build(scene);
    ASSERT_EQ(a->GlyphCount(), 1u);
    const float far = GetParam();
    for (const C2Vector& position : {C2Vector(far, 5.0f), C2Vector(5.0f, far), C2Vector(far, -far)}) {
        Place(a->images[0], 1.0f, position);
        const CfRect b = a->images[0]->TransformedBounds();
        const CiRect want(TruncSaturate(b.top), TruncSaturate(b.left),
                          TruncSaturate(static_cast<double>(b.bottom) + 0.99),
                          TruncSaturate(static_cast<double>(b.right) + 0.99));
        EXPECT_EQ(a->DrawGlyph(0, scene.Dest(), scene.Damage()), 0);
        EXPECT_EQ(scene.Glyph(0)->prevDamage, want) << position.x << ", " << position.y;
        // Far out on either axis is off the destination: nothing is drawn.
        EXPECT_TRUE(a->images[0]->DrawArea(*scene.Dest()).IsEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Positions, FarDamageTest,
                         ::testing::Values(kBelow30, kAt30, kAbove30, -kBelow30, -kAt30,
                                           -kAbove30, kBelow31, -2147483648.0f, 3e9f, -3e9f));

// The old area must be repainted as well as the new one, or the glyph's former picture would stay
// on screen. Moving a 9 by 9 box from (1, 1) to (6, 6) turns (0, 0, 10, 10) into (5, 5, 15, 15),
// so the second report is (0, 0, 15, 15), while prevDamage keeps just the new area.
TEST(DrawGlyphTest, SecondFrameReportsTheUnionOfBothAreas) {
    Scene scene(32, 32);
    scene.AddGlyph(BoxAt(0.0f, 0.0f, 9, 9));
    AnimatorPtr a = Build(scene);
    Place(a->images[0], 1.0f, C2Vector(1.0f, 1.0f));
    a->DrawGlyph(0, scene.Dest(), scene.Damage());
    Place(a->images[0], 1.0f, C2Vector(6.0f, 6.0f));
    a->DrawGlyph(0, scene.Dest(), scene.Damage());
    ASSERT_EQ(scene.Damage()->Count(), 2u);
    EXPECT_EQ((*scene.Damage())[0], CiRect(0, 0, 10, 10));
    EXPECT_EQ((*scene.Damage())[1], CiRect(0, 0, 15, 15));
    EXPECT_EQ(scene.Glyph(0)->prevDamage, CiRect(5, 5, 15, 15));
}

// A planted earlier area and the rectangle the next draw should report, both in the order top,
// left, bottom, right.
struct PrevCase {
    const char* label;
    CiRect prev;
    CiRect reported;
};

class PrevDamageTest : public ::testing::TestWithParam<PrevCase> {};

// The earlier area is written into the glyph by hand, to reach shapes an ordinary draw would
// hardly leave behind. Whatever was planted, prevDamage afterwards holds the new area alone.
TEST_P(PrevDamageTest, OnlyAnAreaWithoutHeightAndWidthIsReplaced) {
    Scene scene(32, 32);
    scene.AddGlyph(BoxAt(0.0f, 0.0f, 9, 9));
    AnimatorPtr a = Build(scene);
    scene.Glyph(0)->prevDamage = GetParam().prev;
    Place(a->images[0], 1.0f, C2Vector(1.0f, 1.0f)); // now (0, 0, 10, 10)
    a->DrawGlyph(0, scene.Dest(), scene.Damage());
    ASSERT_EQ(scene.Damage()->Count(), 1u);
    EXPECT_EQ((*scene.Damage())[0], GetParam().reported) << GetParam().label;
    EXPECT_EQ(scene.Glyph(0)->prevDamage, CiRect(0, 0, 10, 10));
}

// The union takes the smaller near sides and the larger far sides. The inverted area (20, 30, 12,
// 25) therefore adds its bottom 12 and right 25 to (0, 0, 10, 10), giving (0, 0, 12, 25). With
// neither height nor width, (70, 80, 70, 80) is dropped; a union would have stretched the report
// to (0, 0, 70, 80).
INSTANTIATE_TEST_SUITE_P(
    Cases, PrevDamageTest,
    ::testing::Values(PrevCase{"width, no height", {5, 6, 5, 60}, {0, 0, 10, 60}},
                      PrevCase{"height, no width", {5, 6, 50, 6}, {0, 0, 50, 10}},
                      PrevCase{"neither", {70, 80, 70, 80}, {0, 0, 10, 10}},
                      PrevCase{"inverted", {20, 30, 12, 25}, {0, 0, 12, 25}}));

// A glyph whose draw area misses the destination writes nothing there, but
// its draw still runs: the scratch copy is made and the status word set, the
// destination's active area is left as it was, and the damage is the
// rectangle from its bounds. The last case touches the destination's first
// row only through the 0.99 of the damage; the straddling one draws.
struct OffDestinationCase {
    const char* label;
    C2Vector position; // of a 6 by 6 box at scale 1, bounds (y - 1, x - 1, y + 6, x + 6)
    bool draws;
};

class OffDestinationTest : public ::testing::TestWithParam<OffDestinationCase> {};

TEST_P(OffDestinationTest, DrawRunsAndDamageComesFromTheBounds) {
    const OffDestinationCase& c = GetParam();
    Scene scene(32, 24);
    scene.AddGlyph(BoxAt(0.0f, 0.0f, 6, 6));
    AnimatorPtr a = Build(scene);
    ASSERT_EQ(a->GlyphCount(), 1u);
    CDImage* image = a->images[0];
    Place(image, 1.0f, c.position);
    const CfRect b = image->TransformedBounds();
    const CiRect fromBounds(TruncSaturate(b.top), TruncSaturate(b.left),
                            TruncSaturate(static_cast<double>(b.bottom) + 0.99),
                            TruncSaturate(static_cast<double>(b.right) + 0.99));
    const CiRect custom(2, 2, 5, 5);
    scene.Dest()->SetActiveArea(custom);
    const uint32_t blank = scene.DestCrc();
    err_ = 77;

    EXPECT_EQ(a->DrawGlyph(0, scene.Dest(), scene.Damage()), 0);
    EXPECT_EQ(err_, 0);
    EXPECT_NE(image->scratch, nullptr);
    EXPECT_EQ(image->pixelsDirty, 0);
    ASSERT_EQ(scene.Damage()->Count(), 1u);
    EXPECT_EQ(scene.Glyph(0)->prevDamage, (*scene.Damage())[0]);
    if (c.draws) {
        EXPECT_NE(scene.DestCrc(), blank);
        EXPECT_EQ(scene.Dest()->ActiveArea(), CiRect(0, 0, 24, 32));
    } else {
        EXPECT_EQ(scene.DestCrc(), blank);
        EXPECT_EQ(scene.Dest()->ActiveArea(), custom);
        EXPECT_EQ((*scene.Damage())[0], fromBounds);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sides, OffDestinationTest,
    ::testing::Values(OffDestinationCase{"Above", {10.0f, -20.0f}, false},
                      OffDestinationCase{"Below", {10.0f, 30.0f}, false},
                      OffDestinationCase{"Left", {-20.0f, 10.0f}, false},
                      OffDestinationCase{"Right", {40.0f, 10.0f}, false},
                      OffDestinationCase{"DamageOnTheFirstRow", {10.0f, -7.0f}, false},
                      OffDestinationCase{"Straddling", {10.0f, -3.0f}, true}),
    [](const ::testing::TestParamInfo<OffDestinationCase>& info) { return info.param.label; });

// The grid belongs to the layout, not the animator, so changes made to it while drawing must be
// undone. The origin and active area are given unusual values so that a reset to defaults would
// show.
TEST(DrawGlyphTest, GridOriginAndActiveAreaAreRestored) {
    Scene scene(32, 32);
    GlyphSpec s = BoxAt(2.0f, 3.0f, 6, 6);
    s.originX = 3;
    s.originY = -4;
    scene.AddGlyph(s);
    AnimatorPtr a = Build(scene);
    CSpoolGrid* grid = scene.Glyph(0)->glyphGrid;
    grid->SetActiveArea(CiRect(1, 1, 3, 3));
    EXPECT_EQ(a->Render(scene.Dest(), 0.5f, scene.Damage()), 0);
    EXPECT_EQ(grid->originX, 3);
    EXPECT_EQ(grid->originY, -4);
    EXPECT_EQ(grid->ActiveArea(), CiRect(1, 1, 3, 3));
}

// The rest position already holds the grid's origin members; were they not
// zero while drawing, the glyph would land that offset a second time.
TEST(DrawGlyphTest, GridOriginCountsOnceInThePicture) {
    // Both scenes describe the same place: 5 + 3 = 8 across and 16 - 4 = 12 down. An origin
    // counted twice would put the first glyph at (11, 8), changing both the pixels and the damage.
    Scene withOrigin(40, 40);
    Scene plain(40, 40);
    GlyphSpec s;
    s.bitmap = LetterF(9, 11, 1, kInk);
    s.x = 5.0f;
    s.y = 16.0f;
    s.originX = 3;
    s.originY = -4;
    withOrigin.AddGlyph(s);
    s.x = 8.0f;
    s.y = 12.0f;
    s.originX = 0;
    s.originY = 0;
    plain.AddGlyph(s);
    // Taken before either render, so that two equally empty pictures cannot pass as a match.
    uint32_t blank = plain.DestCrc();
    AnimatorPtr a = Build(withOrigin);
    AnimatorPtr b = Build(plain);
    a->Render(withOrigin.Dest(), 1.0f, withOrigin.Damage());
    b->Render(plain.Dest(), 1.0f, plain.Damage());
    EXPECT_NE(plain.DestCrc(), blank) << "the glyph must have been drawn";
    EXPECT_EQ(withOrigin.DestCrc(), plain.DestCrc());
    EXPECT_EQ(withOrigin.DamageCrc(), plain.DamageCrc());
}

// When the scratch image cannot be allocated, the glyph leaves the destination untouched, yet
// Render still returns 0 and reports the area. This differs from a failed append to the damage
// list, which does change the status.
TEST(DrawGlyphTest, FailedDrawStillReportsDamage) {
    Scene scene(32, 32);
    scene.AddGlyph(BoxAt(4.0f, 4.0f, 5, 5));
    AnimatorPtr a = Build(scene);
    uint32_t blank = scene.DestCrc();
    HostFaults::Reset();
    HostFaults::FailAllocation(1); // the scratch image
    EXPECT_EQ(a->Render(scene.Dest(), 0.0f, scene.Damage()), 0);
    HostFaults::Reset();
    EXPECT_EQ(scene.DestCrc(), blank);
    ASSERT_EQ(scene.Damage()->Count(), 1u);
    EXPECT_EQ((*scene.Damage())[0], scene.Glyph(0)->prevDamage);
    EXPECT_FALSE((*scene.Damage())[0].IsEmpty());
}

// Follows one lost rectangle through three draws: an ordinary one, one whose append fails, and one
// that reports the lost area again.
TEST(DrawGlyphTest, FailedAppendKeepsTheLostAreaForTheNextFrame) {
    Scene scene(32, 32);
    scene.AddGlyph(BoxAt(0.0f, 0.0f, 9, 9));
    AnimatorPtr a = Build(scene);
    // A first frame makes the scratch image, so the only growth left to fail
    // is the damage list's.
    Place(a->images[0], 1.0f, C2Vector(11.0f, 11.0f));
    a->DrawGlyph(0, scene.Dest(), scene.Damage());
    ASSERT_EQ(scene.Glyph(0)->prevDamage, CiRect(10, 10, 20, 20));

    // A new list has no room yet, so its first append needs the growth that FailResize(1) refuses.
    // The scene's own list already grew in the first draw and would not reach the fault.
    DirtyRectList fresh;
    Place(a->images[0], 1.0f, C2Vector(1.0f, 1.0f));
    HostFaults::Reset();
    HostFaults::FailResize(1);
    // The failure is returned at once and also remembered in the animator, where TakeDrawStatus
    // reads it and clears it.
    EXPECT_EQ(a->DrawGlyph(0, scene.Dest(), &fresh), kStatusImageFailure);
    HostFaults::Reset();
    EXPECT_EQ(fresh.Count(), 0u);
    // The lost rectangle, the old area and the new one, is kept...
    EXPECT_EQ(scene.Glyph(0)->prevDamage, CiRect(0, 0, 20, 20));
    // ...for the frame's status, once...
    EXPECT_EQ(a->TakeDrawStatus(), kStatusImageFailure);
    EXPECT_EQ(a->TakeDrawStatus(), kStatusOk);
    // ...and for the next rectangle, which covers it and the new area.
    Place(a->images[0], 1.0f, C2Vector(3.0f, 1.0f));
    EXPECT_EQ(a->DrawGlyph(0, scene.Dest(), &fresh), kStatusOk);
    ASSERT_EQ(fresh.Count(), 1u);
    EXPECT_EQ(fresh[0], CiRect(0, 0, 20, 20));
    // Once an append succeeds, the kept union is discarded and only the latest area remains. With
    // the box at (3, 1) that is (0, 2, 10, 12).
    EXPECT_EQ(scene.Glyph(0)->prevDamage, CiRect(0, 2, 10, 12));
}

// With one glyph, 1 is the first index out of range. UINT32_MAX would slip past a check that adds
// one to the index, since the sum wraps to 0.
TEST(DrawGlyphTest, IndexBeyondTheGlyphsDoesNothing) {
    Scene scene(32, 32);
    scene.AddGlyph(BoxAt(0.0f, 0.0f, 4, 4));
    AnimatorPtr a = Build(scene);
    EXPECT_EQ(a->DrawGlyph(1, scene.Dest(), scene.Damage()), 0);
    EXPECT_EQ(a->DrawGlyph(UINT32_MAX, scene.Dest(), scene.Damage()), 0);
    EXPECT_EQ(scene.Damage()->Count(), 0u);
}

// Adds 3 + 2 + 1 = 6 glyphs, the count the tests below rely on.
Scene* ThreeLines(Scene* scene) {
    const fixture::Bitmap f = LetterF(7, 9, 1, kInk);
    scene->AddLines({3, 2, 1}, 2.0f, 1.0f, 8.0f, 11.0f, f);
    return scene;
}

// The default Render ignores the progress value. Both lists are cleared between frames but
// prevDamage is not; the second report still matches, because the union of an area with itself is
// the same area.
TEST(DefaultRenderTest, EveryFrameIsTheSamePicture) {
    Scene scene(48, 48);
    ThreeLines(&scene);
    AnimatorPtr a = Build(scene);
    EXPECT_EQ(a->Render(scene.Dest(), 0.1f, scene.Damage()), 0);
    uint32_t firstPixels = scene.DestCrc();
    uint32_t firstDamage = scene.DamageCrc();
    scene.ClearDest();
    scene.ClearDamage();
    EXPECT_EQ(a->Render(scene.Dest(), 0.9f, scene.Damage()), 0);
    EXPECT_EQ(scene.DestCrc(), firstPixels);
    EXPECT_EQ(scene.DamageCrc(), firstDamage);
    ASSERT_EQ(scene.Damage()->Count(), 6u);
    for (uint32_t i = 0; i < 6; ++i) {
        const CiRect& r = (*scene.Damage())[i];
        EXPECT_EQ(r, scene.Glyph(i)->prevDamage) << "glyph " << i;
        EXPECT_FALSE(r.IsEmpty()) << "glyph " << i;
    }
}

// The target's top is 5 and its left is 7, so rest positions are relative to the target and x
// gains 7 while y gains 5. The differing values expose swapped axes. The target has to be set
// before Build, which hands it to the animator.
TEST(DefaultRenderTest, GlyphsSitAtTheirRestPositions) {
    Scene scene(48, 48);
    scene.SetTarget(CiRect(5, 7, 40, 40), "Fade");
    ThreeLines(&scene);
    AnimatorPtr a = Build(scene);
    a->Render(scene.Dest(), 0.0f, scene.Damage());
    for (uint32_t i = 0; i < a->GlyphCount(); ++i) {
        EXPECT_EQ(a->images[i]->position.x, 7.0f + a->restPositions[i].x);
        EXPECT_EQ(a->images[i]->position.y, 5.0f + a->restPositions[i].y);
        EXPECT_EQ(a->images[i]->scale, 1.0f);
        EXPECT_EQ(a->images[i]->opacity, 1.0f);
    }
}

class RectanglesPerGlyphTest : public ::testing::TestWithParam<int> {};

// Glyphs are laid out eight to a row, 7 apart across and 9 apart down. At 5 by 6 pixels they have
// distinct rectangles, so a change of order would be noticed.
TEST_P(RectanglesPerGlyphTest, OneRectanglePerGlyphInGlyphOrder) {
    Scene scene(64, 64);
    for (int i = 0; i < GetParam(); ++i) {
        scene.AddGlyph(
            BoxAt(static_cast<float>(i % 8) * 7.0f, static_cast<float>(i / 8) * 9.0f, 5, 6));
    }
    AnimatorPtr a = Build(scene);
    EXPECT_EQ(a->Render(scene.Dest(), 1.0f, scene.Damage()), 0);
    ASSERT_EQ(scene.Damage()->Count(), static_cast<uint32_t>(GetParam()));
    for (int i = 0; i < GetParam(); ++i) {
        EXPECT_EQ((*scene.Damage())[i], scene.Glyph(i)->prevDamage) << "glyph " << i;
    }
}

// Zero covers an empty layout. As the damage list grows by 32 rectangles at a time, 33 makes it
// grow a second time within one frame.
INSTANTIATE_TEST_SUITE_P(Counts, RectanglesPerGlyphTest, ::testing::Values(0, 1, 5, 33));

// The number drawn is the smaller of the list's current count and the number of images made at
// construction: 4 of 6 when the list is shorter, 6 of 7 when it is longer. Trusting the live count
// alone would index past the image table.
TEST(DefaultRenderTest, CountIsReadAgainButNeverBeyondTheTables) {
    Scene scene(64, 64);
    ThreeLines(&scene);
    AnimatorPtr a = Build(scene);
    GlyphList* list = scene.Layout()->glyphList;
    // The engine shortened its list after the animator was built.
    list->count = 4;
    a->Render(scene.Dest(), 1.0f, scene.Damage());
    EXPECT_EQ(scene.Damage()->Count(), 4u);
    // The count is put back before AddGlyph, so that the added glyph comes after the six that have
    // images.
    list->count = 6;
    // It grew: the new glyph has no image, so it is not drawn.
    scene.ClearDamage();
    scene.AddGlyph(BoxAt(40.0f, 40.0f, 4, 4));
    a->Render(scene.Dest(), 1.0f, scene.Damage());
    EXPECT_EQ(scene.Damage()->Count(), 6u);
}

// The first draw of a glyph reports exactly the rectangle from its bounds
// grown over every pixel the draw changed: no pixel left out, and no margin
// pixel taken in that did not change. Seeded transforms put the footprint
// across every side of the bounds and across the destination's edges. The
// margin is only looked at when the draw finds it can write there, so the
// glyphs range from one with a transparent ring to one inked to its edges,
// and one is faded so that its scratch copy is rebuilt at every draw.
// The rectangle the draw step derives from the glyph's bounds.
CiRect FromBounds(const CDImage& image) {
    const CfRect b = image.TransformedBounds();
    return CiRect(TruncSaturate(b.top), TruncSaturate(b.left),
                  TruncSaturate(static_cast<double>(b.bottom) + 0.99),
                  TruncSaturate(static_cast<double>(b.right) + 0.99));
}

// The only glyph drawn as if for the first time on a destination cleared to
// background; the damage it reports.
CiRect DrawAlone(CTxAnimator& a, Scene& scene, uint32_t background) {
    scene.ClearDest(background);
    scene.ClearDamage();
    scene.Glyph(0)->prevDamage = CiRect();
    a.DrawGlyph(0, scene.Dest(), scene.Damage());
    EXPECT_EQ(scene.Damage()->Count(), 1u);
    return scene.Damage()->Count() == 1u ? (*scene.Damage())[0] : CiRect();
}

// r grown over every destination pixel that is no longer the background.
CiRect GrownOverChanged(CiRect r, Scene& scene, uint32_t background) {
    const CSpoolGrid& dest = *scene.Dest();
    for (uint32_t y = 0; y < dest.height; ++y) {
        const uint32_t* row = dest.PixelAt(0, static_cast<int32_t>(y));
        for (uint32_t x = 0; x < dest.width; ++x) {
            if (row[x] != background) {
                const int32_t xi = static_cast<int32_t>(x);
                const int32_t yi = static_cast<int32_t>(y);
                r = CiRect(std::min(r.top, yi), std::min(r.left, xi), std::max(r.bottom, yi + 1),
                           std::max(r.right, xi + 1));
            }
        }
    }
    return r;
}

// The first draw of a glyph reports exactly the rectangle from its bounds
// grown over every pixel the draw changed: no pixel left out, and no margin
// pixel taken in that did not change. Seeded transforms put the footprint
// across every side of the bounds and across the destination's edges. The
// margin is only looked at when the draw finds it can write there, so the
// glyphs range from one with a transparent ring to one inked to its edges,
// and one is faded so that its scratch copy is rebuilt at every draw.
struct MarginCase {
    const char* label;
    fixture::Bitmap bitmap;
    float opacity; // alternates with 0.9 of itself when below 1
};

class MarginDamageTest : public ::testing::TestWithParam<MarginCase> {};

TEST_P(MarginDamageTest, DamageIsTheBoundsGrownOverExactlyTheChangedPixels) {
    constexpr uint32_t kWidth = 48;
    constexpr uint32_t kHeight = 40;
    constexpr uint32_t kBackground = 0xFF808080u;
    Scene scene(kWidth, kHeight);
    GlyphSpec spec;
    spec.bitmap = GetParam().bitmap;
    scene.AddGlyph(spec);
    AnimatorPtr a = Build(scene);
    ASSERT_EQ(a->GlyphCount(), 1u);
    CDImage* image = a->images[0];
    std::mt19937 rng(77u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int grown = 0;
    for (int n = 0; n < 1000; ++n) {
        SCOPED_TRACE(n);
        const float opacity = GetParam().opacity;
        image->SetOpacity(opacity < 1.0f && n % 2 != 0 ? 0.9f * opacity : opacity, 0);
        image->SetScale(0.3f + 3.2f * unit(rng), true);
        image->SetRotation(6.2831853f * unit(rng) - 3.1415927f, true);
        image->SetPosition(C2Vector(-6.0f + 60.0f * unit(rng), -6.0f + 52.0f * unit(rng)), 0);
        const CiRect fromBounds = FromBounds(*image);
        const CiRect damage = DrawAlone(*a, scene, kBackground);
        const CiRect want = GrownOverChanged(fromBounds, scene, kBackground);
        EXPECT_EQ(damage, want);
        grown += want != fromBounds ? 1 : 0;
    }
    // The footprint passes the bounds in a good share of the cases.
    EXPECT_GT(grown, 40);
}

// The labels become part of the test names, where GoogleTest does not accept spaces, so they are
// written as single words.
INSTANTIATE_TEST_SUITE_P(
    Glyphs, MarginDamageTest,
    ::testing::Values(MarginCase{"RingedMulti", fixture::LetterFMulti(9, 11, 1), 1.0f},
                      MarginCase{"InkedToTheEdges", fixture::LetterF(10, 12, 0, kInk), 1.0f},
                      MarginCase{"FadedBox", fixture::Box(7, 5, kInk), 0.6f}),
    [](const ::testing::TestParamInfo<MarginCase>& info) { return info.param.label; });

// A glyph hundreds of pixels a side has a margin larger than the store that
// keeps it: the strips that do not fit are taken as changed, the others
// compared. Whatever the mix, the damage covers every pixel the draw changed
// and stays within the bounds and the area the draw may write.
TEST(MarginDamageTest, MarginBeyondTheStoreIsStillCovered) {
    constexpr uint32_t kWidth = 1400;
    constexpr uint32_t kHeight = 1500;
    constexpr uint32_t kBackground = 0xFF808080u;
    Scene scene(kWidth, kHeight);
    GlyphSpec spec;
    spec.bitmap = fixture::LetterFMulti(9, 11, 1);
    scene.AddGlyph(spec);
    AnimatorPtr a = Build(scene);
    ASSERT_EQ(a->GlyphCount(), 1u);
    CDImage* image = a->images[0];
    std::mt19937 rng(91u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int beyondStore = 0;
    for (int n = 0; n < 24; ++n) {
        SCOPED_TRACE(n);
        image->SetScale(100.0f + 30.0f * unit(rng), true);
        image->SetRotation(0.5f * unit(rng) - 0.25f, true);
        image->SetPosition(C2Vector(650.0f + 100.0f * unit(rng), 700.0f + 100.0f * unit(rng)), 0);
        const CiRect fromBounds = FromBounds(*image);
        const CiRect area = image->DrawArea(*scene.Dest());
        const CiRect damage = DrawAlone(*a, scene, kBackground);
        const CiRect changed = GrownOverChanged(fromBounds, scene, kBackground);
        EXPECT_EQ(Union(damage, changed), damage);
        EXPECT_EQ(Union(damage, Union(fromBounds, area)), Union(fromBounds, area));
        // The margin is a strip of a pixel or two along the sides the
        // area passes the bounds on: beyond the store when they are long.
        const int64_t sides =
            static_cast<int64_t>(area.bottom - area.top) + (area.right - area.left);
        beyondStore += sides > static_cast<int64_t>(DrawMargin::kMarginPixels) ? 1 : 0;
    }
    EXPECT_GT(beyondStore, 12);
}

} // namespace
