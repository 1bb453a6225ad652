// Glyph images handed one plane store read one another's byte-equal planes
// once each has drawn twice from its own, stop before any draw that could
// see the other plane changed or freed, and draw the pixels of a glyph image
// that never shared throughout.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "glyph/DImage.h"
#include "glyph/PlaneStore.h"
#include "glyph/RasterKernels.h"
#include "host/CImage.h"

namespace {

constexpr int32_t kSize = 40;
constexpr float kScale = 1.5f;

// A kernel set that draws with the automatic one and records the plane its
// last draw was handed.
const raster::KernelSet* drawingSet = nullptr;
const uint8_t* lastPlane = nullptr;

void RecordingDrawRows(const raster::GlyphRows& job, const raster::ScratchView& src) {
    lastPlane = src.quads;
    drawingSet->drawRows(job, src);
}

// Installs the recording set for one test.
class PlaneShareTest : public testing::Test {
protected:
    void SetUp() override {
        raster::UseKernelSet(nullptr);
        if (raster::QuadFiller() == nullptr) {
            GTEST_SKIP() << "no kernel set on this machine builds a plane";
        }
        drawingSet = &raster::Kernels();
        recording = raster::KernelSet{drawingSet->name, RecordingDrawRows, drawingSet->fillScratch,
                                      drawingSet->blurRow, drawingSet->fillQuads};
        raster::UseKernelSet(&recording);
    }
    void TearDown() override { raster::UseKernelSet(nullptr); }

    raster::KernelSet recording{};
};

// A one-colour staircase of colour rgb, its own engine image each time.
CImage* Letter(uint32_t rgb) {
    CImage* img = CImage::New(12, 12);
    for (int32_t y = 0; y < 12; ++y) {
        for (int32_t x = 0; x < 12; ++x) {
            const bool on = y >= 1 && y < 11 && x >= 2 && x <= 2 + y * 7 / 10;
            *img->PixelAt(x, y) = (on ? 0xFF000000u : 0u) | rgb;
        }
    }
    return img;
}

// A glyph image with an engine image it owns, deleted after it: the glyph
// image's own destructor must end its links.
struct Glyph {
    Glyph(CImage* img, float opacity, PlaneStore* store) : host(img) {
        image.SetImage(img, 0, false, 0);
        image.SetOpacity(opacity, 0);
        image.SetScale(kScale, true);
        image.SetPosition(C2Vector(20.3f, 19.6f), 0);
        image.SharePlanesIn(store);
    }
    std::unique_ptr<CImage> host;
    CDImage image;
};

// Draws g on a grey destination, expects the pixels of a glyph image with
// the same glyph pixels and opacity that has no store, and returns the plane
// the draw read.
const uint8_t* DrawAndCompare(Glyph& g) {
    CImage* drawn = CImage::New(kSize, kSize);
    CImage* reference = CImage::New(kSize, kSize);
    for (int32_t y = 0; y < kSize; ++y) {
        for (int32_t x = 0; x < kSize; ++x) {
            *drawn->PixelAt(x, y) = *reference->PixelAt(x, y) = 0xFF808080u;
        }
    }
    lastPlane = nullptr;
    EXPECT_EQ(g.image.Draw(1, drawn), 0);
    const uint8_t* read = lastPlane;
    CDImage fresh;
    fresh.SetImage(g.image.image, 0, false, 0);
    fresh.SetOpacity(g.image.opacity, 0);
    fresh.SetScale(kScale, true);
    fresh.SetPosition(g.image.position, 0);
    EXPECT_EQ(fresh.Draw(1, reference), 0);
    for (int32_t y = 0; y < kSize; ++y) {
        EXPECT_EQ(std::memcmp(drawn->PixelAt(0, y), reference->PixelAt(0, y), kSize * 4), 0)
            << "row " << y;
    }
    fresh.SetImage(nullptr, 0, false, 0);
    delete drawn;
    delete reference;
    return read;
}

} // namespace

// Glyphs of one letter, colour and opacity read the first one's plane from
// their second draw on; a letter of another colour or opacity, or one whose
// glyph has no store, keeps its own.
TEST_F(PlaneShareTest, EqualPlanesAreSharedFromTheSecondDraw) {
    struct Case {
        const char* label;
        uint32_t rgb;
        float opacity;
        bool inStore;
        bool shares;
    };
    const Case cases[] = {
        {"same letter", 0x30A050u, 1.0f, true, true},
        {"same letter again", 0x30A050u, 1.0f, true, true},
        {"another colour", 0x30A051u, 1.0f, true, false},
        {"another opacity", 0x30A050u, 0.5f, true, false},
        {"no store", 0x30A050u, 1.0f, false, false},
    };
    PlaneStore store;
    Glyph first(Letter(0x30A050u), 1.0f, &store);
    const uint8_t* firstPlane = DrawAndCompare(first);
    ASSERT_NE(firstPlane, nullptr);
    EXPECT_EQ(DrawAndCompare(first), firstPlane);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Glyph g(Letter(c.rgb), c.opacity, c.inStore ? &store : nullptr);
        const uint8_t* own = DrawAndCompare(g);
        ASSERT_NE(own, nullptr);
        EXPECT_NE(own, firstPlane);
        for (int draw = 0; draw < 3; ++draw) {
            EXPECT_EQ(DrawAndCompare(g), c.shares ? firstPlane : own) << "draw " << draw;
        }
    }
    // The first glyph still reads its own.
    EXPECT_EQ(DrawAndCompare(first), firstPlane);
}

// Whatever may change or free the owner's plane ends its part before any
// next draw, whether or not the owner has drawn again: it swaps planes with
// a sharer, which owns from then on the plane the others read, so that none
// of them looks again; the owner draws from the equal plane it took.
TEST_F(PlaneShareTest, SharingEndsWhenTheOwnerMayChange) {
    struct Case {
        const char* label;
        void (*change)(std::unique_ptr<Glyph>& owner);
        bool ownerDrawsFirst;
    };
    const Case cases[] = {
        {"new opacity", [](std::unique_ptr<Glyph>& o) { o->image.SetOpacity(0.5f, 0); }, false},
        {"new opacity, redrawn", [](std::unique_ptr<Glyph>& o) { o->image.SetOpacity(0.5f, 0); },
         true},
        {"new image",
         [](std::unique_ptr<Glyph>& o) {
             CImage* other = Letter(0x102030u);
             o->image.SetImage(other, 0, false, 0);
             o->host.reset(other);
         },
         true},
        {"marked for a rebuild", [](std::unique_ptr<Glyph>& o) { o->image.pixelsDirty = 1; }, true},
        {"store taken away", [](std::unique_ptr<Glyph>& o) { o->image.SharePlanesIn(nullptr); },
         true},
        {"deleted", [](std::unique_ptr<Glyph>& o) { o.reset(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PlaneStore store;
        auto owner = std::make_unique<Glyph>(Letter(0x30A050u), 1.0f, &store);
        Glyph second(Letter(0x30A050u), 1.0f, &store);
        Glyph third(Letter(0x30A050u), 1.0f, &store);
        const uint8_t* ownerPlane = DrawAndCompare(*owner);
        DrawAndCompare(*owner);
        const uint8_t* secondPlane = DrawAndCompare(second);
        const uint8_t* thirdPlane = DrawAndCompare(third);
        ASSERT_EQ(DrawAndCompare(second), ownerPlane);
        ASSERT_EQ(DrawAndCompare(third), ownerPlane);

        c.change(owner);
        if (c.ownerDrawsFirst) {
            const uint8_t* taken = DrawAndCompare(*owner);
            EXPECT_NE(taken, ownerPlane);
            EXPECT_TRUE(taken == secondPlane || taken == thirdPlane);
        }
        EXPECT_EQ(DrawAndCompare(second), ownerPlane);
        EXPECT_EQ(DrawAndCompare(third), ownerPlane);
        // The new owner leaves in turn: the last sharer keeps the plane.
        third.image.SetOpacity(0.5f, 0);
        EXPECT_EQ(DrawAndCompare(second), ownerPlane);
        EXPECT_NE(DrawAndCompare(third), ownerPlane);
        EXPECT_EQ(DrawAndCompare(second), ownerPlane);
    }
}

// A sharer deleted, or given a new opacity, unlinks itself alone: the owner
// and the other sharers go on as before, and a later change of the owner
// hands the plane to those left (under the address sanitiser, a list that
// kept the deleted sharer is caught here).
TEST_F(PlaneShareTest, SharerLeavingKeepsTheOthersLinked) {
    PlaneStore store;
    Glyph owner(Letter(0x30A050u), 1.0f, &store);
    const uint8_t* ownerPlane = DrawAndCompare(owner);
    DrawAndCompare(owner);
    auto leaving = std::make_unique<Glyph>(Letter(0x30A050u), 1.0f, &store);
    Glyph fading(Letter(0x30A050u), 1.0f, &store);
    Glyph staying(Letter(0x30A050u), 1.0f, &store);
    DrawAndCompare(*leaving);
    DrawAndCompare(fading);
    const uint8_t* stayingOwn = DrawAndCompare(staying);
    for (Glyph* g : {leaving.get(), &fading, &staying}) {
        ASSERT_EQ(DrawAndCompare(*g), ownerPlane);
    }
    leaving.reset();
    fading.image.SetOpacity(0.75f, 0);
    EXPECT_NE(DrawAndCompare(fading), ownerPlane);
    EXPECT_EQ(DrawAndCompare(staying), ownerPlane);
    // The owner leaves: the one sharer left keeps the plane and the owner
    // draws from the sharer's own, rebuilt for its new opacity.
    owner.image.SetOpacity(0.5f, 0);
    EXPECT_EQ(DrawAndCompare(staying), ownerPlane);
    EXPECT_EQ(DrawAndCompare(owner), stayingOwn);
    EXPECT_EQ(DrawAndCompare(staying), ownerPlane);
}
