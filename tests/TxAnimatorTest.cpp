/*
 * Builds text animators over small fixture scenes and compares what the constructor leaves behind
 * with values worked out by hand. Construction walks the layout's glyph list and fills three
 * parallel tables (image, rest position, line index), from which the tests expect a glyph count, a
 * mean, a bounding rectangle and a last position. It also writes to the layout's own glyph records
 * by shrinking their previous damage. The later tests cut the walk short, through holes in the
 * layout or planned host failures, and require that the tables still agree and that live objects
 * and storage return to their earlier counts.
 */
#include "core/TxAnimator.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "glyph/DImage.h"
#include "host/HostFaults.h"
#include "tests/fixture/GlyphFixture.h"

namespace {

using fixture::Box;
using fixture::GlyphSpec;
using fixture::Scene;

constexpr uint32_t kInk = 0xFF2060C0u;

struct AnimatorDeleter {
    void operator()(CTxAnimator* a) const { delete a; }
};
using AnimatorPtr = std::unique_ptr<CTxAnimator, AnimatorDeleter>;

// The animator keeps pointers to the scene's target and layout, so declare the scene before the
// animator: locals are destroyed in reverse order, and the scene must go last.
AnimatorPtr Build(Scene& scene, uint32_t directionFlag = 1, uint32_t fadeFlag = 0,
                  float dirX = 0.0f, float dirY = 0.0f) {
    return AnimatorPtr(
        new CTxAnimator(scene.Target(), scene.Layout(), directionFlag, fadeFlag, dirX, dirY));
}

// Leaves the cell and the grid origin at the fixture's defaults, where the cell equals the box. A
// 4x4 box at (0, 0) therefore rests at 0 + 0.5 + 2 = 2.5 on both axes.
GlyphSpec At(float x, float y, uint32_t w = 4, uint32_t h = 4) {
    GlyphSpec s;
    s.bitmap = Box(w, h, kInk);
    s.x = x;
    s.y = y;
    return s;
}

// Entry i of each table describes glyph i, so a table of another length would pair a glyph with
// the wrong data. These checks do not stop the test; assert the count before indexing.
void ExpectTablesAgree(const CTxAnimator& a) {
    EXPECT_EQ(a.images.Count(), a.GlyphCount());
    EXPECT_EQ(a.restPositions.Count(), a.GlyphCount());
    EXPECT_EQ(a.lineIndices.Count(), a.GlyphCount());
}

// One y per glyph in layout order, and the line index expected for the glyph at the same place.
struct LineCase {
    std::vector<float> ys;
    std::vector<uint32_t> lines;
};

class LineIndexTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineIndexTest, ANewLineStartsAtEveryChangeOfY) {
    Scene scene(64, 64);
    for (float y : GetParam().ys) {
        scene.AddGlyph(At(0.0f, y));
    }
    AnimatorPtr a = Build(scene);
    ASSERT_EQ(a->GlyphCount(), GetParam().ys.size());
    ExpectTablesAgree(*a);
    std::vector<uint32_t> lines(a->lineIndices.Data(),
                                a->lineIndices.Data() + a->lineIndices.Count());
    EXPECT_EQ(lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineIndexTest,
                         ::testing::Values(LineCase{{10, 10, 10, 30, 30, 50}, {0, 0, 0, 1, 1, 2}},
                                           LineCase{{10, 30, 10}, {0, 1, 2}}, LineCase{{7}, {0}},
                                           LineCase{{5, 5.0001f, 5.0001f}, {0, 1, 1}}));

// The expected rest is position + 0.5 + (cell offset + half the cell size) + grid origin. For
// "cell above and left", x is -1.25 + 0.5 + (-2 + 4) = 1.25 and y is 0 + 0.5 + (-5 + 10) = 5.5.
struct RestCase {
    const char* label;
    float x, y;
    int32_t originX, originY; // glyph grid origin members
    uint32_t cellW, cellH;
    int32_t cellX, cellY;
    C2Vector rest;
};

class RestPositionTest : public ::testing::TestWithParam<RestCase> {};

TEST_P(RestPositionTest, RestIsLayoutPositionPlusHalfPlusCellCentrePlusOrigin) {
    const RestCase& c = GetParam();
    Scene scene(64, 64);
    // The 6x8 bitmap differs in size from the cells under test, so a centre taken from the bitmap
    // would show: in the first case x would be 3 + 0.5 + 3 = 6.5 instead of 9.
    GlyphSpec s = At(c.x, c.y, 6, 8);
    s.originX = c.originX;
    s.originY = c.originY;
    s.cellWidth = c.cellW;
    s.cellHeight = c.cellH;
    s.cellX = c.cellX;
    s.cellY = c.cellY;
    scene.AddGlyph(s);
    AnimatorPtr a = Build(scene);
    ASSERT_EQ(a->GlyphCount(), 1u);
    // Exact comparison works because the inputs are whole numbers, halves and quarters, which
    // floats hold and add without rounding here.
    EXPECT_EQ(a->restPositions[0].x, c.rest.x) << c.label;
    EXPECT_EQ(a->restPositions[0].y, c.rest.y) << c.label;
    // The anchor is the image's top-left moved by the cell centre.
    const CDImage* image = a->images[0];
    EXPECT_EQ(image->anchor, C2Vector(0.0f, 0.0f));
    float kx = static_cast<float>(c.cellX) + 0.5f * static_cast<float>(c.cellW);
    float ky = static_cast<float>(c.cellY) + 0.5f * static_cast<float>(c.cellH);
    EXPECT_EQ(image->anchorOffset, C2Vector(kx, ky)) << c.label;
    EXPECT_EQ(image->image, scene.Glyph(0)->glyphGrid);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestPositionTest,
    ::testing::Values(
        RestCase{"centre from size", 3.0f, 4.0f, 0, 0, 11, 13, 0, 0, {9.0f, 11.0f}},
        RestCase{"centre from origin and size", 3.0f, 4.0f, 0, 0, 9, 11, 1, 1, {9.0f, 11.0f}},
        RestCase{"grid origin added", 3.0f, 4.0f, 2, -3, 11, 13, 0, 0, {11.0f, 8.0f}},
        RestCase{"cell above and left", -1.25f, 0.0f, 0, 0, 8, 20, -2, -5, {1.25f, 5.5f}}));

TEST(TxAnimatorTest, OriginIsTheTargetTopLeft) {
    Scene scene(64, 64);
    // CiRect takes top, left, bottom, right, while C2Vector takes x, y. Top 100 and left 40 thus
    // become the origin (40, 100).
    scene.SetTarget(CiRect(100, 40, 300, 200), "Slide");
    scene.AddGlyph(At(0.0f, 0.0f));
    AnimatorPtr a = Build(scene);
    EXPECT_EQ(a->origin, C2Vector(40.0f, 100.0f));
    EXPECT_EQ(a->textTarget, scene.Target());
    EXPECT_EQ(a->layout, scene.Layout());
    EXPECT_EQ(a->glyphs, scene.Layout()->glyphList);
}

TEST(TxAnimatorTest, FlagsKeepTheirLowByteAndDirectionIsStored) {
    Scene scene(64, 64);
    // Both flags carry bits above the low byte: 0x201 keeps 1 and 0x1FF keeps 0xFF. Had the whole
    // value been kept, the direction would no longer compare equal to 1.
    AnimatorPtr a = Build(scene, 0x201, 0x1FF, 0.25f, -0.5f);
    EXPECT_EQ(a->directionFlag, 1);
    EXPECT_EQ(a->fadeFlag, 0xFF);
    EXPECT_EQ(a->direction, C2Vector(0.25f, -0.5f));
}

struct BoundsCase {
    const char* label;
    std::vector<GlyphSpec> glyphs;
    CiRect expected;
};

GlyphSpec WithOrigin(GlyphSpec s, int32_t ox, int32_t oy) {
    s.originX = ox;
    s.originY = oy;
    return s;
}

class GlyphBoundsTest : public ::testing::TestWithParam<BoundsCase> {};

// The union starts from the point (0, 0), so top and left are at most 0 and bottom and right at
// least 0. The position is cut to an integer before the size is added: x -2.7 becomes -2 and the
// right edge 2, whereas cutting -2.7 + 4 = 1.3 would give 1. The half pixel and the cell centre of
// the rest position play no part.
TEST_P(GlyphBoundsTest, UnionOfRestRectanglesAndTheOrigin) {
    Scene scene(64, 64);
    for (const GlyphSpec& s : GetParam().glyphs) {
        scene.AddGlyph(s);
    }
    AnimatorPtr a = Build(scene);
    EXPECT_EQ(a->glyphBounds, GetParam().expected) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GlyphBoundsTest,
    ::testing::Values(
        BoundsCase{"contains (0, 0)", {At(10.0f, 20.0f, 20, 20)}, {0, 0, 40, 30}},
        BoundsCase{"negative extends it", {At(-5.0f, -7.0f, 3, 2)}, {-7, -5, 0, 0}},
        BoundsCase{"truncation toward zero", {At(-2.7f, 0.0f, 4, 4)}, {0, -2, 4, 2}},
        BoundsCase{"fraction dropped", {At(2.9f, 3.9f, 4, 4)}, {0, 0, 7, 6}},
        BoundsCase{"grid origin added", {WithOrigin(At(1.0f, 1.0f, 4, 4), 3, -9)}, {-8, 0, 0, 8}},
        BoundsCase{"several glyphs",
                   {At(10.0f, 5.0f, 4, 6), At(-3.0f, 30.0f, 5, 5), At(50.0f, 5.0f, 7, 2)},
                   {0, -3, 35, 57}}));

// With no glyphs the mean must skip its division, since 0 / 0 would give NaN and fail the
// comparison with zero. Construction still counts as completed.
TEST(TxAnimatorTest, EmptyGlyphListGivesZeroSummaries) {
    Scene scene(64, 64);
    AnimatorPtr a = Build(scene);
    EXPECT_EQ(a->GlyphCount(), 0u);
    ExpectTablesAgree(*a);
    EXPECT_EQ(a->meanRest, C2Vector(0.0f, 0.0f));
    EXPECT_EQ(a->glyphBounds, CiRect(0, 0, 0, 0));
    EXPECT_EQ(a->LastGlyphPosition(), C2Vector(0.0f, 0.0f));
    EXPECT_EQ(a->constructed, 1);
}

// The glyphs are placed unevenly so that the mean (4.5, 5.5) cannot be confused with the middle of
// the rests' extent, which is (5.5, 7).
TEST(TxAnimatorTest, MeanRestIsTheMeanOfTheRestPositions) {
    Scene scene(64, 64);
    scene.AddGlyph(At(0.0f, 0.0f));
    scene.AddGlyph(At(6.0f, 0.0f));
    scene.AddGlyph(At(0.0f, 9.0f));
    AnimatorPtr a = Build(scene);
    ASSERT_EQ(a->GlyphCount(), 3u);
    // Box 4x4, cell the same: K = (2, 2); rests (2.5, 2.5), (8.5, 2.5), (2.5, 11.5).
    EXPECT_FLOAT_EQ(a->meanRest.x, 13.5f / 3.0f);
    EXPECT_FLOAT_EQ(a->meanRest.y, 5.5f);
}

// The collapsed rectangle keeps top 5 and left 6 and has no area. The change lands in the scene's
// glyph record, not in a copy, so a layout is altered by building an animator on it.
TEST(TxAnimatorTest, PrevDamageIsCollapsedToItsTopLeft) {
    Scene scene(64, 64);
    scene.AddGlyph(At(0.0f, 0.0f));
    scene.Glyph(0)->prevDamage = CiRect(5, 6, 50, 60);
    AnimatorPtr a = Build(scene);
    EXPECT_EQ(scene.Glyph(0)->prevDamage, CiRect(5, 6, 5, 6));
}

// The last glyph's rest would be (9.75, 32.5), half a pixel and half a box further on, so the two
// positions cannot be mixed up unnoticed.
TEST(TxAnimatorTest, LastGlyphPositionIsTheLayoutPositionNotTheRest) {
    Scene scene(64, 64);
    scene.AddGlyph(At(1.0f, 2.0f));
    scene.AddGlyph(At(7.25f, 30.0f));
    AnimatorPtr a = Build(scene);
    EXPECT_EQ(a->LastGlyphPosition(), C2Vector(7.25f, 30.0f));
}

// Rendering still reports success and leaves both the destination pixels and the damage list
// untouched. Drawing index 0, which is past the end of the empty tables, must do the same.
TEST(TxAnimatorTest, NullLayoutGivesAnAnimatorWithoutGlyphs) {
    Scene scene(32, 32);
    AnimatorPtr a(new CTxAnimator(nullptr, nullptr, 1, 1, 0.0f, 0.0f));
    EXPECT_EQ(a->glyphs, nullptr);
    EXPECT_EQ(a->GlyphCount(), 0u);
    ExpectTablesAgree(*a);
    EXPECT_EQ(a->LastGlyphPosition(), C2Vector(0.0f, 0.0f));
    uint32_t before = scene.DestCrc();
    EXPECT_EQ(a->Render(scene.Dest(), 0.5f, scene.Damage()), 0);
    EXPECT_EQ(scene.Damage()->Count(), 0u);
    EXPECT_EQ(scene.DestCrc(), before);
    EXPECT_EQ(a->DrawGlyph(0, scene.Dest(), scene.Damage()), 0);
    EXPECT_EQ(scene.Damage()->Count(), 0u);
}

TEST(TxAnimatorTest, LayoutWithoutGlyphListHasNoGlyphs) {
    Scene scene(32, 32);
    TextLayout bare;
    AnimatorPtr a(new CTxAnimator(scene.Target(), &bare, 1, 0, 0.0f, 0.0f));
    EXPECT_EQ(a->glyphs, nullptr);
    EXPECT_EQ(a->GlyphCount(), 0u);
    EXPECT_EQ(a->Render(scene.Dest(), 0.5f, scene.Damage()), 0);
    EXPECT_EQ(scene.Damage()->Count(), 0u);
}

// A missing record or grid cannot be measured or drawn: the walk ends there,
// keeping the glyphs before it.
enum class Hole { kRecord, kGlyphGrid, kCellGrid };

class BrokenLayoutTest : public ::testing::TestWithParam<Hole> {};

// Glyph 3 is intact but lies behind the hole at index 2, so it is dropped too: two of the four
// remain, and the last position is that of glyph 1, x = 6.
TEST_P(BrokenLayoutTest, WalkEndsAtTheFirstMissingPiece) {
    Scene scene(64, 64);
    for (int i = 0; i < 4; ++i) {
        scene.AddGlyph(At(6.0f * static_cast<float>(i), 0.0f));
    }
    // Take the pointer before the hole is made, because the record case clears the list entry and
    // this pointer is what restores it.
    LayoutGlyph* victim = scene.Glyph(2);
    LayoutGlyph saved = *victim;
    switch (GetParam()) {
    case Hole::kRecord:
        (*scene.Layout()->glyphList)[2] = nullptr;
        break;
    case Hole::kGlyphGrid:
        victim->glyphGrid = nullptr;
        break;
    case Hole::kCellGrid:
        victim->cellGrid = nullptr;
        break;
    }
    {
        // The inner scope destroys the animator before the layout is repaired, so it lives and
        // dies with the hole in place.
        AnimatorPtr a = Build(scene);
        EXPECT_EQ(a->GlyphCount(), 2u);
        ExpectTablesAgree(*a);
        EXPECT_EQ(a->LastGlyphPosition(), C2Vector(6.0f, 0.0f));
        EXPECT_EQ(a->Render(scene.Dest(), 1.0f, scene.Damage()), 0);
        EXPECT_EQ(scene.Damage()->Count(), 2u);
    }
    // Put the record back so the scene frees what it owns.
    (*scene.Layout()->glyphList)[2] = victim;
    *victim = saved;
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenLayoutTest,
                         ::testing::Values(Hole::kRecord, Hole::kGlyphGrid, Hole::kCellGrid));

// Every allocation and every table growth of a construction is made to fail
// in turn. Whatever fails, the three tables hold the same glyphs, exactly
// those set up completely, and nothing leaks.
class TxAnimatorFaultTest : public ::testing::Test {
protected:
    static constexpr int kGlyphs = 34; // past one growth step of the tables

    void SetUp() override {
        // The damage list is the engine's: grown once here so that its storage
        // does not count as a leak of the animators under test.
        CiRect r;
        scene.Damage()->Append(&r, 64);
        scene.ClearDamage();
        for (int i = 0; i < kGlyphs; ++i) {
            scene.AddGlyph(
                At(5.0f * static_cast<float>(i % 12), 8.0f * static_cast<float>(i / 12)));
        }
        // A build with no planned failure supplies the reference values. The broken builds are
        // compared with a leading part of these tables.
        AnimatorPtr full = Build(scene);
        ASSERT_EQ(full->GlyphCount(), static_cast<uint32_t>(kGlyphs));
        for (int i = 0; i < kGlyphs; ++i) {
            rests.push_back(full->restPositions[i]);
            lines.push_back(full->lineIndices[i]);
        }
    }
    // A fatal assertion can leave a test while a failure is still planned; the reset keeps it from
    // reaching the next test.
    void TearDown() override { HostFaults::Reset(); }

    // Construction collapses these rectangles, so they are opened again before each attempt.
    // Otherwise a glyph touched by an earlier attempt would look as if this one had touched it.
    void ResetDamage() {
        for (int i = 0; i < kGlyphs; ++i) {
            scene.Glyph(i)->prevDamage = CiRect(1, 2, 3, 4);
        }
    }

    // Returns false once the planned failure no longer fires.
    bool Attempt(uint32_t n, bool resize) {
        ResetDamage();
        // Live counts are taken before the animator exists and compared after its deletion, so
        // whatever a half-finished construction fails to give back shows as a difference.
        int32_t objects = HostFaults::LiveObjects();
        int32_t storage = HostFaults::LiveStorage();
        HostFaults::Reset();
        if (resize) {
            HostFaults::FailResize(n);
        } else {
            HostFaults::FailAllocation(n);
        }
        CTxAnimator* a = new CTxAnimator(scene.Target(), scene.Layout(), 1, 0, 0.0f, 0.0f);
        // Read the counter before the reset clears it. A construction that makes 2 allocations
        // gives true for n = 1 and 2 and false for n = 3, which ends the caller's loop.
        bool fired = (resize ? HostFaults::Resizes() : HostFaults::Allocations()) >= n;
        // The plan is dropped before Check, so that its rendering and cleanup run without an
        // injected failure.
        HostFaults::Reset();
        // When the animator's own allocation is the one that fails, the result is null and there
        // is nothing to check, but the leak comparison below still applies.
        if (a != nullptr) {
            Check(*a, n, resize);
            delete a;
        }
        EXPECT_EQ(HostFaults::LiveObjects(), objects)
            << "failure " << n << (resize ? " (resize)" : "");
        EXPECT_EQ(HostFaults::LiveStorage(), storage)
            << "failure " << n << (resize ? " (resize)" : "");
        return fired;
    }

    // Accepts any number of glyphs from 0 to 34, provided they are the first ones of the layout
    // with the reference values. A glyph set up halfway must leave no trace in the tables, the
    // mean or its damage rectangle.
    void Check(CTxAnimator& a, uint32_t n, bool resize) {
        SCOPED_TRACE(::testing::Message() << "failure " << n << (resize ? " (resize)" : ""));
        uint32_t built = a.GlyphCount();
        ASSERT_LE(built, static_cast<uint32_t>(kGlyphs));
        ExpectTablesAgree(a);
        // The mean is compared exactly, so the sum adds the rests in glyph order; another order of
        // float additions could round differently.
        C2Vector sum;
        for (uint32_t i = 0; i < built; ++i) {
            EXPECT_NE(a.images[i], nullptr);
            EXPECT_EQ(a.restPositions[i], rests[i]);
            EXPECT_EQ(a.lineIndices[i], lines[i]);
            sum += rests[i];
        }
        if (built > 0) {
            EXPECT_EQ(a.meanRest.x, sum.x / static_cast<float>(built));
            EXPECT_EQ(a.meanRest.y, sum.y / static_cast<float>(built));
        } else {
            EXPECT_EQ(a.meanRest, C2Vector(0.0f, 0.0f));
        }
        // Only glyphs that made it into the tables had their damage reset.
        for (uint32_t i = 0; i < static_cast<uint32_t>(kGlyphs); ++i) {
            CiRect expected = i < built ? CiRect(1, 2, 1, 2) : CiRect(1, 2, 3, 4);
            EXPECT_EQ(scene.Glyph(i)->prevDamage, expected) << "glyph " << i;
        }
        EXPECT_EQ(a.constructed, 1);
        // Removes the entries of earlier renders, so the count below is one entry for each glyph
        // drawn by this one.
        scene.ClearDamage();
        EXPECT_EQ(a.Render(scene.Dest(), 1.0f, scene.Damage()), 0);
        EXPECT_EQ(scene.Damage()->Count(), built);
        if (built > 0) {
            C2Vector last = a.LastGlyphPosition();
            EXPECT_EQ(last.x, scene.Glyph(built - 1)->x);
            EXPECT_EQ(last.y, scene.Glyph(built - 1)->y);
        }
    }

    Scene scene{96, 64};
    std::vector<C2Vector> rests;
    std::vector<uint32_t> lines;
};

TEST_F(TxAnimatorFaultTest, EveryFailingAllocationKeepsTheTablesEqual) {
    uint32_t n = 1;
    while (Attempt(n, false)) {
        ++n;
        // Bounds the loop in case a planned failure keeps firing for every n.
        ASSERT_LT(n, 1000u);
    }
    // The animator itself and the one block of its glyph images: no
    // allocation per glyph.
    EXPECT_EQ(n, 3u);
}

// The image block, the allocation after the animator's own, fails: the text
// is built without glyphs, touches no glyph's damage, draws nothing, and
// gives back everything it took.
TEST_F(TxAnimatorFaultTest, AnImageBlockThatCannotBeHadLeavesNoGlyphs) {
    ResetDamage();
    const int32_t objects = HostFaults::LiveObjects();
    const int32_t storage = HostFaults::LiveStorage();
    HostFaults::Reset();
    HostFaults::FailAllocation(2);
    CTxAnimator* a = new CTxAnimator(scene.Target(), scene.Layout(), 1, 0, 0.0f, 0.0f);
    // The failed request is counted as well, so 2 means that construction gave up on the block
    // without asking again.
    EXPECT_EQ(HostFaults::Allocations(), 2u);
    HostFaults::Reset();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GlyphCount(), 0u);
    Check(*a, 2, false);
    delete a;
    EXPECT_EQ(HostFaults::LiveObjects(), objects);
    EXPECT_EQ(HostFaults::LiveStorage(), storage);
}

// However many glyphs a text has, building it takes the same allocations:
// the images share one block.
TEST(TxAnimatorAllocationTest, ConstructionAllocationsDoNotGrowWithTheGlyphs) {
    std::vector<uint32_t> counts;
    for (int glyphs : {1, 7, 300}) {
        Scene scene(96, 64);
        for (int i = 0; i < glyphs; ++i) {
            scene.AddGlyph(At(static_cast<float>(i % 20), 8.0f * static_cast<float>(i / 20)));
        }
        // The scene has already made its own allocations by now; resetting here leaves just those
        // of the construction in the count.
        HostFaults::Reset();
        AnimatorPtr a = Build(scene);
        counts.push_back(HostFaults::Allocations());
        HostFaults::Reset();
        ASSERT_EQ(a->GlyphCount(), static_cast<uint32_t>(glyphs));
    }
    EXPECT_EQ(counts[1], counts[0]);
    EXPECT_EQ(counts[2], counts[0]);
}

TEST_F(TxAnimatorFaultTest, EveryFailingTableGrowthKeepsTheTablesEqual) {
    uint32_t n = 1;
    // The fourth attempt plans a failure that is never reached: all three sizings succeed, 3 is
    // less than 4, and the loop leaves n at 4.
    while (Attempt(n, true)) {
        ++n;
        ASSERT_LT(n, 1000u);
    }
    // Three tables, each sized once for the 34 glyphs (a failed sizing
    // leaves them to grow step by step, which the first failures take).
    EXPECT_EQ(n, 4u);
}

} // namespace
