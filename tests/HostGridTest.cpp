// Engine grids, state savers, navigators and images.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>

#include "host/CAppl.h"
#include "host/CImage.h"
#include "host/CNavigator.h"
#include "host/CSpoolGrid.h"
#include "host/CStateSaver.h"
#include "host/HostFaults.h"

// Exercises the engine's grid classes through small grids and images whose geometry can be checked
// by hand. Rectangles are built and printed as top, left, bottom, right, while grids and images
// take width before height, so a 7 by 5 grid has the area (0, 0, 5, 7). The tests share one
// fixture that compares counts of live objects, storage and images before and after, so a leak in
// a body fails even when its own expectations pass. HostFaults is used to plan allocation and
// resize failures ahead of the call that should meet them. The parameterised suites cover
// clipping, navigators, overlap and refused resizes. They inherit the same fixture.
std::ostream& operator<<(std::ostream& os, const CiRect& r) {
    return os << "(" << r.top << ", " << r.left << ", " << r.bottom << ", " << r.right << ")";
}

namespace {

// Holds the counts taken before a test body runs. They are compared as differences from that
// start, so engine objects already alive do not disturb the result.
class HostGrid : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears failures planned earlier before the baselines are read.
        HostFaults::Reset();
        objects = HostFaults::LiveObjects();
        storage = HostFaults::LiveStorage();
        images = CAppl::Appl()->spoolSys->liveImages;
    }
    // Runs after the body's locals are destroyed, so grids, savers and navigators on the stack are
    // gone by now. Images made with new or CImage::New must be deleted by the test itself, or
    // these comparisons fail.
    void TearDown() override {
        HostFaults::Reset();
        EXPECT_EQ(HostFaults::LiveObjects(), objects);
        EXPECT_EQ(HostFaults::LiveStorage(), storage);
        EXPECT_EQ(CAppl::Appl()->spoolSys->liveImages, images);
    }
    int32_t objects = 0;
    int32_t storage = 0;
    uint32_t images = 0;
};

// The parameters the module builds its own images with.
CImParms ModuleParms(uint32_t maxBytes = 0x3fffffff) {
    // maxBytes caps the pixel storage. Passing 0 sets no cap that matters to small images: the
    // resize failure cases create a 3 by 2 image under it successfully.
    return CImParms(0, CImResRef(kCImageResType, 0, 1), CSmRef(-1, -1), &CImage::StorageP,
                    &CSpoolSys::SSCFProc, maxBytes);
}

// Ties the image to the application's spool system, the one whose liveImages count the fixture
// watches.
CImCreation Creation(uint32_t w, uint32_t h) { return CImCreation(CAppl::Appl()->spoolSys, w, h); }

// Pixel value that tells row and column apart.
uint32_t Tag(int32_t x, int32_t y) {
    // Puts y in the second byte and x in the lowest, so Tag(2, 1) is 0xFF000102. Columns must stay
    // below 256, or x would run into the row byte. The top byte is set, so a tag also differs from
    // a fresh zero pixel.
    return 0xFF000000u | (static_cast<uint32_t>(y) << 8) | static_cast<uint32_t>(x);
}

void TagAll(CImage& im) {
    for (uint32_t y = 0; y < im.height; ++y) {
        for (uint32_t x = 0; x < im.width; ++x) {
            *im.PixelAt(static_cast<int32_t>(x), static_cast<int32_t>(y)) =
                Tag(static_cast<int32_t>(x), static_cast<int32_t>(y));
        }
    }
}

TEST_F(HostGrid, SizedGridWithoutPixels) {
    CSpoolGrid g(7, 5);
    EXPECT_FALSE(g.HasPixels());
    EXPECT_EQ(g.TotalArea(), CiRect(0, 0, 5, 7));
    EXPECT_EQ(g.ActiveArea(), g.TotalArea());
    EXPECT_EQ(g.depth, 4u);
}

struct ClipCase {
    CiRect area;
    CiRect expected;
};

class HostGridClip : public HostGrid, public ::testing::WithParamInterface<ClipCase> {};

// The grid has 20 columns and 10 rows, so rows clamp to 0..10 and columns to 0..20. A far side
// that lies before its near side is then pulled up to it: (6, 3, 3, 15) becomes the empty (6, 3,
// 6, 15), not a swapped rectangle.
TEST_P(HostGridClip, ActiveAreaStaysInsideTotalArea) {
    CSpoolGrid g(20, 10);
    g.SetActiveArea(GetParam().area);
    EXPECT_EQ(g.ActiveArea(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostGridClip,
    ::testing::Values(
        ClipCase{CiRect(2, 3, 8, 15), CiRect(2, 3, 8, 15)},       // inside
        ClipCase{CiRect(-5, -4, 30, 40), CiRect(0, 0, 10, 20)},   // larger
        ClipCase{CiRect(0, 0, 10, 20), CiRect(0, 0, 10, 20)},     // the whole grid
        ClipCase{CiRect(4, 12, 14, 25), CiRect(4, 12, 10, 20)},   // over bottom right
        // Over one edge alone, or inverted one way alone: an area inside on
        // every other count is still clipped.
        ClipCase{CiRect(-2, 3, 8, 15), CiRect(0, 3, 8, 15)},      // over top
        ClipCase{CiRect(2, -3, 8, 15), CiRect(2, 0, 8, 15)},      // over left
        ClipCase{CiRect(2, 3, 12, 15), CiRect(2, 3, 10, 15)},     // over bottom
        ClipCase{CiRect(2, 3, 8, 25), CiRect(2, 3, 8, 20)},       // over right
        ClipCase{CiRect(6, 3, 3, 15), CiRect(6, 3, 6, 15)},       // inverted down
        ClipCase{CiRect(2, 9, 8, 4), CiRect(2, 9, 8, 9)},         // inverted across
        ClipCase{CiRect(-3, -2, 2, 1), CiRect(0, 0, 2, 1)},       // over top left
        ClipCase{CiRect(12, 25, 15, 30), CiRect(10, 20, 10, 20)}, // beyond: empty on the edge
        ClipCase{CiRect(-9, -9, -2, -2), CiRect(0, 0, 0, 0)},     // before: empty at 0
        ClipCase{CiRect(6, 9, 3, 4), CiRect(6, 9, 6, 9)},         // inverted: empty
        ClipCase{CiRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), CiRect(0, 0, 10, 20)}));

TEST_F(HostGrid, WholeImageSaverSetsOriginAndAreaThenRestores) {
    CSpoolGrid g(30, 20);
    g.originX = -4;
    g.originY = 9;
    g.SetActiveArea(CiRect(2, 3, 5, 6));
    {
        // A last argument of 1 makes the saver install the given origin and open the active area
        // to the whole grid, after recording the old state.
        CImStSaver saver(&g, C2iVector(0, 0), 1);
        EXPECT_EQ(saver.grid, &g);
        EXPECT_EQ(saver.savedOriginX, -4);
        EXPECT_EQ(saver.savedOriginY, 9);
        EXPECT_EQ(saver.savedArea, CiRect(2, 3, 5, 6));
        EXPECT_EQ(g.originX, 0);
        EXPECT_EQ(g.originY, 0);
        EXPECT_EQ(g.ActiveArea(), CiRect(0, 0, 20, 30));
        // Changes made during the saver's life must be discarded too, so the end of the scope has
        // to write back the recorded values rather than reverse its own changes.
        g.originX = 100;
        g.SetActiveArea(CiRect(1, 1, 2, 2));
    }
    EXPECT_EQ(g.originX, -4);
    EXPECT_EQ(g.originY, 9);
    EXPECT_EQ(g.ActiveArea(), CiRect(2, 3, 5, 6));
}

TEST_F(HostGrid, SaverWithGivenOriginAndExplicitRestore) {
    CSpoolGrid g(8, 8);
    g.originX = 3;
    g.originY = 4;
    g.SetActiveArea(CiRect(1, 1, 4, 4));
    CSgStSaver saver(&g, C2iVector(11, -12), 1);
    EXPECT_EQ(g.originX, 11);
    EXPECT_EQ(g.originY, -12);
    // Restore puts the recorded state back at once, without waiting for the end of the scope.
    saver.Restore();
    EXPECT_EQ(g.originX, 3);
    EXPECT_EQ(g.originY, 4);
    EXPECT_EQ(g.ActiveArea(), CiRect(1, 1, 4, 4));
    g.originX = 50; // a later change is undone again when the saver ends
}

// With a last argument of 0 the origin (11, 12) is ignored and the area is left alone. The state
// is still recorded, so originY goes from 0 to 70 inside the scope and back to 0 after it.
TEST_F(HostGrid, SaverWithoutWholeImageOnlyRecords) {
    CSpoolGrid g(8, 8);
    g.originX = 3;
    g.SetActiveArea(CiRect(1, 1, 4, 4));
    {
        CSgStSaver saver(&g, C2iVector(11, 12), 0);
        EXPECT_EQ(g.originX, 3);
        EXPECT_EQ(g.ActiveArea(), CiRect(1, 1, 4, 4));
        g.originY = 70;
        g.SetActiveArea(g.TotalArea());
    }
    EXPECT_EQ(g.originY, 0);
    EXPECT_EQ(g.ActiveArea(), CiRect(1, 1, 4, 4));
}

// Construction, an explicit Restore and destruction must each cope with a null grid.
TEST_F(HostGrid, SaverOfNullGridDoesNothing) {
    CImStSaver saver(nullptr, C2iVector(1, 2), 1);
    EXPECT_EQ(saver.grid, nullptr);
    saver.Restore();
}

struct NavCase {
    // When false, a null area is passed and the navigator falls back to the image's active area.
    bool useArea;
    CiRect area;
    CiRect covered; // expected, in image pixels
};

class HostGridNav : public HostGrid, public ::testing::WithParamInterface<NavCase> {};

// An explicit area is clipped to the whole image, not to the active area set here, which is why
// (0, 0, 9, 12) still covers everything. For (-3, 8, 4, 40) the covered part is (0, 8, 4, 12): 4
// columns and 4 rows, lastColumn and lastRow 3, and a last pixel of Tag(11, 3).
TEST_P(HostGridNav, FieldsDescribeTheClippedArea) {
    const NavCase c = GetParam();
    CImage* im = CImage::New(12, 9);
    ASSERT_NE(im, nullptr);
    TagAll(*im);
    im->SetActiveArea(CiRect(2, 3, 6, 10));
    {
        CImNavigator nav(im, c.useArea ? &c.area : nullptr, 1, 0, nullptr);
        ASSERT_TRUE(nav.IsValid());
        EXPECT_EQ(nav.grid, im);
        EXPECT_EQ(nav.access, 1u);
        EXPECT_EQ(nav.locked, 1u);
        // The pitch stays that of the full image row, 48 bytes, however narrow the covered area
        // is. Stepping by the covered width would land in the wrong row.
        EXPECT_EQ(nav.pitch, 12 * 4);
        EXPECT_EQ(nav.width, static_cast<uint32_t>(c.covered.right - c.covered.left));
        EXPECT_EQ(nav.height, static_cast<uint32_t>(c.covered.bottom - c.covered.top));
        EXPECT_EQ(nav.lastColumn, c.covered.right - c.covered.left - 1);
        EXPECT_EQ(nav.lastRow, c.covered.bottom - c.covered.top - 1);
        uint32_t first, last;
        std::memcpy(&first, nav.first, 4);
        // Row gives the start of a covered row, so the column offset is added in bytes, four per
        // pixel.
        std::memcpy(&last, nav.Row(nav.lastRow) + 4 * nav.lastColumn, 4);
        EXPECT_EQ(first, Tag(c.covered.left, c.covered.top));
        EXPECT_EQ(last, Tag(c.covered.right - 1, c.covered.bottom - 1));
        EXPECT_EQ(im->lockCount, 1u);
    }
    // The inner scope has ended the navigator, and its lock must go with it.
    EXPECT_EQ(im->lockCount, 0u);
    delete im;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostGridNav,
    ::testing::Values(NavCase{false, CiRect(), CiRect(2, 3, 6, 10)},            // active area
                      NavCase{true, CiRect(0, 0, 9, 12), CiRect(0, 0, 9, 12)},  // whole
                      NavCase{true, CiRect(4, 5, 5, 6), CiRect(4, 5, 5, 6)},    // one pixel
                      NavCase{true, CiRect(-3, 8, 4, 40), CiRect(0, 8, 4, 12)}, // clipped
                      NavCase{true, CiRect(7, -1, 20, 2), CiRect(7, 0, 9, 2)}));

// Locks are counted, not exclusive: a reading and a writing navigator can hold the same image
// together. Resize returns 9 while they do.
TEST_F(HostGrid, NavigatorsStackLocks) {
    CImage* im = CImage::New(4, 4);
    ASSERT_NE(im, nullptr);
    {
        CImNavigator read(im, nullptr, 0, 0, nullptr);
        CImNavigator write(im, nullptr, 1, 0, nullptr);
        EXPECT_EQ(read.access, 0u);
        EXPECT_EQ(im->lockCount, 2u);
        // Pixels must not move under a navigator.
        EXPECT_EQ(im->Resize(8, 8, 0, 0, 0), 9);
        EXPECT_EQ(im->width, 4u);
    }
    EXPECT_EQ(im->lockCount, 0u);
    // The same call now succeeds, which shows that the locks caused the refusal.
    EXPECT_EQ(im->Resize(8, 8, 0, 0, 0), 0);
    delete im;
}

// Covers a null grid, a grid without pixels, an image of no size, and areas that are empty after
// clipping. The navigator must then report no extent and hold no lock.
TEST_F(HostGrid, InvalidNavigators) {
    CImage* im = CImage::New(6, 6);
    ASSERT_NE(im, nullptr);
    CSpoolGrid layoutOnly(6, 6);
    CImage* empty = CImage::New(0, 0);
    ASSERT_NE(empty, nullptr);
    const CiRect outside(10, 10, 20, 20);
    const CiRect inverted(4, 4, 2, 2);
    struct {
        CSpoolGrid* grid;
        const CiRect* area;
    } cases[] = {{nullptr, nullptr},
                 {&layoutOnly, nullptr},
                 {empty, nullptr},
                 {im, &outside},
                 {im, &inverted}};
    for (const auto& c : cases) {
        CImNavigator nav(c.grid, c.area, 1, 0, nullptr);
        EXPECT_FALSE(nav.IsValid());
        EXPECT_EQ(nav.first, nullptr);
        EXPECT_EQ(nav.locked, 0u);
        EXPECT_EQ(nav.width, 0u);
        EXPECT_EQ(nav.height, 0u);
        // With -1 as the last index, a loop that runs from 0 up to and including it does no steps.
        EXPECT_EQ(nav.lastColumn, -1);
        EXPECT_EQ(nav.lastRow, -1);
    }
    // A null area falls back to the active area, so an empty one must make the navigator invalid
    // as well.
    im->SetActiveArea(CiRect(3, 3, 3, 3));
    CImNavigator nav(im, nullptr, 0, 0, nullptr);
    EXPECT_FALSE(nav.IsValid());
    EXPECT_EQ(im->lockCount, 0u);
    EXPECT_EQ(layoutOnly.lockCount, 0u);
    delete empty;
    delete im;
}

struct OverlapCase {
    uint32_t wA, hA;
    int32_t xA, yA;
    uint32_t wB, hB;
    int32_t xB, yB;
    bool overlap;
    CiRect inA;
    CiRect inB;
};

class HostGridOverlap : public HostGrid, public ::testing::WithParamInterface<OverlapCase> {};

// The origins place both grids on one plane. The common rectangle is then expressed in each grid's
// own pixels by subtracting that grid's origin, so the two results differ in position but agree in
// size.
TEST_P(HostGridOverlap, OneRectangleInEachGridsPixels) {
    const OverlapCase c = GetParam();
    CSpoolGrid a(c.wA, c.hA), b(c.wB, c.hB);
    a.originX = c.xA;
    a.originY = c.yA;
    b.originX = c.xB;
    b.originY = c.yB;
    // Starts with non-empty values, so cases without overlap prove that SetupAreas overwrites its
    // outputs instead of leaving them as they were.
    CiRect inA(1, 2, 3, 4), inB(5, 6, 7, 8);
    EXPECT_EQ(CSpoolGrid::SetupAreas(&a, &b, &inA, &inB), c.overlap);
    EXPECT_EQ(inA, c.inA);
    EXPECT_EQ(inB, c.inB);
    // The two rectangles are the same piece of the plane.
    EXPECT_EQ(inA.Diagonal().x, inB.Diagonal().x);
    EXPECT_EQ(inA.Diagonal().y, inB.Diagonal().y);
}

const CiRect kNone;

// With b at (-6, -3) and 10 by 10, it spans x -6..4 and y -3..7. It shares x 0..4 and y 0..7 with
// a, which in b's pixels is (3, 6, 10, 10). A grid starting at INT32_MAX - 5 with width 10 ends
// beyond the 32-bit range, so the edges need wider arithmetic.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostGridOverlap,
    ::testing::Values(
        // b inside a
        OverlapCase{100, 40, 0, 0, 10, 8, 20, 5, true, CiRect(5, 20, 13, 30), CiRect(0, 0, 8, 10)},
        // b hangs over a's right and bottom
        OverlapCase{50, 30, 0, 0, 10, 10, 45, 25, true, CiRect(25, 45, 30, 50), CiRect(0, 0, 5, 5)},
        // negative origins: b reaches into a from its top left
        OverlapCase{20, 20, 0, 0, 10, 10, -6, -3, true, CiRect(0, 0, 7, 4), CiRect(3, 6, 10, 10)},
        // both negative
        OverlapCase{10, 10, -20, -20, 10, 10, -15, -12, true, CiRect(8, 5, 10, 10),
                    CiRect(0, 0, 2, 5)},
        // a inside b
        OverlapCase{4, 3, 7, 9, 50, 50, 0, 0, true, CiRect(0, 0, 3, 4), CiRect(9, 7, 12, 11)},
        // edges touch: no overlap
        OverlapCase{10, 10, 0, 0, 5, 5, 10, 0, false, kNone, kNone},
        OverlapCase{10, 10, 0, 0, 5, 5, 0, -5, false, kNone, kNone},
        // far apart
        OverlapCase{10, 10, 0, 0, 5, 5, 300, 300, false, kNone, kNone},
        // a grid without extent overlaps nothing
        OverlapCase{0, 10, 2, 2, 50, 50, 0, 0, false, kNone, kNone},
        // extreme origins do not wrap
        OverlapCase{10, 10, INT32_MAX - 5, 0, 10, 10, INT32_MIN, 0, false, kNone, kNone},
        OverlapCase{10, 10, INT32_MAX - 5, 0, 10, 10, INT32_MAX - 2, 0, true, CiRect(0, 3, 10, 10),
                    CiRect(0, 0, 10, 7)}));

// A missing grid counts as no overlap, and both outputs are still reset.
TEST_F(HostGrid, SetupAreasWithNullGrid) {
    CSpoolGrid a(5, 5);
    CiRect inA(1, 1, 2, 2), inB(1, 1, 2, 2);
    EXPECT_FALSE(CSpoolGrid::SetupAreas(&a, nullptr, &inA, &inB));
    EXPECT_EQ(inA, kNone);
    EXPECT_EQ(inB, kNone);
}

TEST_F(HostGrid, ApplicationSpoolSystem) {
    CAppl* appl = CAppl::Appl();
    ASSERT_NE(appl, nullptr);
    EXPECT_EQ(appl, CAppl::Appl());
    CSpoolSys* sys;
    // Reads the pointer through its byte offset in the object and compares it with the named
    // member.
    std::memcpy(&sys, reinterpret_cast<const uint8_t*>(appl) + offsetof(CAppl, spoolSys),
                sizeof sys);
    EXPECT_NE(sys, nullptr);
    EXPECT_EQ(sys, appl->spoolSys);
}

// An image of size 0 by 0 is ready and valid though it has no pixels, so validity alone does not
// allow pixel access. The later Resize supplies zeroed storage with a pitch of 5 * 4 = 20 bytes.
TEST_F(HostGrid, ImageAsTheModuleCreatesIt) {
    CImage* im = new CImage(Creation(0, 0), ModuleParms());
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->ready, 1);
    EXPECT_TRUE(CSpoolMem::IsValid(im));
    EXPECT_FALSE(im->HasPixels());
    EXPECT_EQ(CAppl::Appl()->spoolSys->liveImages, images + 1);
    EXPECT_EQ(im->Resize(5, 3, 0, 0, 0), 0);
    EXPECT_EQ(im->TotalArea(), CiRect(0, 0, 3, 5));
    EXPECT_EQ(im->ActiveArea(), im->TotalArea());
    EXPECT_EQ(im->pitch, 20);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 5; ++x) {
            ASSERT_EQ(*im->PixelAt(x, y), 0u);
        }
    }
    im->SetIVs(0x80112233u);
    EXPECT_EQ(*im->PixelAt(0, 0), 0x80112233u);
    EXPECT_EQ(*im->PixelAt(4, 2), 0x80112233u);
    delete im;
}

TEST_F(HostGrid, CreationSizeAllocatesPixels) {
    CImage* im = new CImage(Creation(6, 4), ModuleParms());
    ASSERT_NE(im, nullptr);
    EXPECT_TRUE(CSpoolMem::IsValid(im));
    ASSERT_TRUE(im->HasPixels());
    EXPECT_EQ(im->width, 6u);
    EXPECT_EQ(im->height, 4u);
    // Creating an image with a size counts as one resize, which is why FailResize(1) can make a
    // constructor fail.
    EXPECT_EQ(HostFaults::Resizes(), 1u);
    delete im;
}

// The constructor reports failure through ready, not through the pointer, which is non-null here.
// Callers must test validity before use, and the failed image still has to be deleted.
TEST_F(HostGrid, RecordAllocationFailureLeavesImageNotReady) {
    HostFaults::FailAllocation(2); // 1: the object, 2: its spool record
    CImage* im = new CImage(Creation(0, 0), ModuleParms());
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->ready, 0);
    EXPECT_FALSE(CSpoolMem::IsValid(im));
    EXPECT_EQ(im->Resize(4, 4, 0, 0, 0), 9);
    EXPECT_FALSE(im->HasPixels());
    delete im;
}

// Here the failure comes later, at the pixel storage, so deleting the image must also release what
// was set up before it.
TEST_F(HostGrid, CreationPixelFailureLeavesImageNotReady) {
    HostFaults::FailResize(1);
    CImage* im = new CImage(Creation(8, 8), ModuleParms());
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->ready, 0);
    EXPECT_FALSE(CSpoolMem::IsValid(im));
    EXPECT_FALSE(im->HasPixels());
    delete im;
}

TEST_F(HostGrid, WrongResourceTypeIsRefused) {
    CImParms parms(0, CImResRef(0x534E4420, 0, 1), CSmRef(-1, -1), &CImage::StorageP,
                   &CSpoolSys::SSCFProc, 1024);
    CImage im(Creation(0, 0), parms);
    EXPECT_FALSE(CSpoolMem::IsValid(&im));
}

TEST_F(HostGrid, PlainGridIsNoSpooledImage) {
    CSpoolGrid g(3, 3);
    // Setting ready by hand shows that IsValid needs more than this flag to accept a grid.
    g.ready = 1;
    EXPECT_FALSE(CSpoolMem::IsValid(&g));
    EXPECT_FALSE(CSpoolMem::IsValid(nullptr));
}

struct ResizeFailCase {
    const char* why;
    uint32_t maxBytes;
    uint32_t w, h;
    bool planned;
};

class HostGridResizeFail : public HostGrid, public ::testing::WithParamInterface<ResizeFailCase> {};

// A refused resize must be all or nothing: storage, size, pitch, active area and pixel contents
// stay as they were, and the image remains usable.
TEST_P(HostGridResizeFail, LeavesImageUnchanged) {
    const ResizeFailCase c = GetParam();
    CImage* im = new CImage(Creation(3, 2), ModuleParms(c.maxBytes));
    ASSERT_NE(im, nullptr);
    ASSERT_TRUE(CSpoolMem::IsValid(im));
    TagAll(*im);
    im->SetActiveArea(CiRect(1, 1, 2, 2));
    uint8_t* before = im->pixels;
    if (c.planned) {
        // Planned after construction, because creating the 3 by 2 image performs a resize itself
        // and would use up the failure.
        HostFaults::FailResize(1);
    }
    EXPECT_EQ(im->Resize(c.w, c.h, 0, 0, 0), 9) << c.why;
    EXPECT_EQ(im->pixels, before);
    EXPECT_EQ(im->width, 3u);
    EXPECT_EQ(im->height, 2u);
    EXPECT_EQ(im->pitch, 12);
    EXPECT_EQ(im->ActiveArea(), CiRect(1, 1, 2, 2));
    EXPECT_EQ(*im->PixelAt(2, 1), Tag(2, 1));
    EXPECT_TRUE(CSpoolMem::IsValid(im));
    delete im;
}

// 10 * 11 * 4 is 440, over the cap of 400. 0x10000 * 0x10000 * 4 is 2^34, which is 0 in 32 bits,
// so a wrapped product would look like a tiny request. 0x40000000 pixels in one row make a pitch
// of 2^32 bytes, too large for a 32-bit field even with a height of 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostGridResizeFail,
    ::testing::Values(ResizeFailCase{"planned", 0x3fffffff, 10, 10, true},
                      ResizeFailCase{"over maxBytes", 400, 10, 11, false},
                      ResizeFailCase{"w*h*4 wraps 32 bits", 0, 0x10000, 0x10000, false},
                      ResizeFailCase{"w*h*4 wraps 64 bits", 0, 0xFFFFFFFFu, 0xFFFFFFFFu, false},
                      ResizeFailCase{"pitch past 32 bits", 0, 0x40000000u, 1, false}));

// The cap is inclusive: 10 * 10 * 4 is exactly 400 and is accepted. Resizing to nothing succeeds,
// drops the pixels and keeps the image valid.
TEST_F(HostGrid, ResizeUpToMaxBytesAndToNothing) {
    CImage* im = new CImage(Creation(0, 0), ModuleParms(400));
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->Resize(10, 10, 0, 0, 0), 0);
    EXPECT_TRUE(im->HasPixels());
    EXPECT_EQ(im->Resize(0, 0, 0, 0, 0), 0);
    EXPECT_FALSE(im->HasPixels());
    EXPECT_EQ(im->TotalArea(), CiRect(0, 0, 0, 0));
    EXPECT_TRUE(CSpoolMem::IsValid(im));
    delete im;
}

// Resize does not carry old pixels over. The new size needs 48 bytes against 64 before, so storage
// reused without clearing would still show 0xFFFFFFFF. The active area is reset to the whole
// image, but the origin is kept.
TEST_F(HostGrid, ResizeGivesFreshZeroedPixelsAndWholeActiveArea) {
    CImage* im = CImage::New(4, 4);
    ASSERT_NE(im, nullptr);
    im->SetIVs(0xFFFFFFFFu);
    im->SetActiveArea(CiRect(1, 1, 2, 2));
    im->originX = 5;
    ASSERT_EQ(im->Resize(6, 2, 0, 0, 0), 0);
    EXPECT_EQ(im->ActiveArea(), CiRect(0, 0, 2, 6));
    EXPECT_EQ(im->originX, 5);
    for (int32_t x = 0; x < 6; ++x) {
        EXPECT_EQ(*im->PixelAt(x, 1), 0u);
    }
    delete im;
}

// Unlike the bare constructor, New turns a failure at the object, its spool record or its pixels
// into a null result. The caller then has nothing to delete, so New must free the partly built
// image itself, which the fixture's counts check.
TEST_F(HostGrid, NewFailsCleanly) {
    HostFaults::FailAllocation(1);
    EXPECT_EQ(CImage::New(4, 4), nullptr);
    HostFaults::FailAllocation(2);
    EXPECT_EQ(CImage::New(4, 4), nullptr);
    HostFaults::FailResize(1);
    EXPECT_EQ(CImage::New(4, 4), nullptr);
}

} // namespace
