// Every catalogue entry survives every single failure of the engine's
// allocator: a fixed script (construct, render a few frames, Invalidate,
// render, Spare, destroy) is run once cleanly to count the allocations and
// resizes it attempts, then once for each of them with exactly that one
// failing. Each run must end without a leak, with an animator that is either
// absent or consistent, with nothing drawn outside the destination and with
// the engine's records as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/TxAnimator.h"
#include "effects/BlurInAnimator.h"
#include "host/CSpoolGrid.h"
#include "host/HostFaults.h"
#include "plugin/Catalog.h"
#include "plugin/Exports.h"
#include "tests/fixture/EntryName.h"
#include "tests/fixture/GlyphFixture.h"

namespace {

// A destination seen through an engine grid whose pixels sit inside a larger
// buffer; the ring around it holds a value no draw produces (alpha neither 0
// nor 255), so a write outside the grid shows.
class GuardedGrid {
public:
    static constexpr uint32_t kGuard = 8;
    static constexpr uint32_t kSentinel = 0x5AC3A55Au;

    GuardedGrid(uint32_t w, uint32_t h)
        : width(w), height(h), stride(w + 2 * kGuard),
          buffer(static_cast<size_t>(stride) * (h + 2 * kGuard), kSentinel) {
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                buffer[Index(x, y)] = 0x00102030u;
            }
        }
        grid.width = w;
        grid.height = h;
        grid.pitch = static_cast<int32_t>(stride * 4);
        grid.pixels = reinterpret_cast<uint8_t*>(&buffer[Index(0, 0)]);
        grid.activeArea = grid.TotalArea();
    }

    CSpoolGrid* Grid() { return &grid; }

    bool RingIntact() const {
        for (size_t i = 0; i < buffer.size(); ++i) {
            const size_t row = i / stride;
            const size_t col = i % stride;
            const bool inside =
                row >= kGuard && row < kGuard + height && col >= kGuard && col < kGuard + width;
            if (!inside && buffer[i] != kSentinel) {
                return false;
            }
        }
        return true;
    }

    uint32_t Crc() const {
        uint32_t crc = 0;
        for (uint32_t y = 0; y < height; ++y) {
            crc = fixture::Crc32(&buffer[Index(0, y)], width * sizeof(uint32_t), crc);
        }
        return crc;
    }

private:
    size_t Index(uint32_t x, uint32_t y) const {
        return static_cast<size_t>(y + kGuard) * stride + x + kGuard;
    }

    uint32_t width;
    uint32_t height;
    uint32_t stride;
    std::vector<uint32_t> buffer;
    CSpoolGrid grid;
};

struct GridState {
    int32_t originX;
    int32_t originY;
    CiRect area;
    bool operator==(const GridState& o) const {
        return originX == o.originX && originY == o.originY && area == o.area;
    }
};

std::vector<GridState> GlyphGridStates(fixture::Scene& scene) {
    std::vector<GridState> out;
    for (uint32_t i = 0; i < scene.GlyphCount(); ++i) {
        const CSpoolGrid* g = scene.Glyph(i)->glyphGrid;
        out.push_back(GridState{g->originX, g->originY, g->activeArea});
    }
    return out;
}

// Small enough for wine: five glyphs on two lines, one with a grid origin of
// its own so that the draw step has something to restore.
void BuildScene(fixture::Scene& scene) {
    scene.SetTarget(CiRect(3, 2, 30, 44));
    scene.AddLines({3, 2}, 1.0f, 2.0f, 8.0f, 13.0f, fixture::LetterFMulti(6, 8, 1));
    fixture::GlyphSpec odd;
    odd.bitmap = fixture::LetterF(5, 7, 1, 0xFF20C040u);
    odd.x = 20.0f;
    odd.y = 15.0f;
    odd.originX = 2;
    odd.originY = -1;
    scene.AddGlyph(odd);
}

enum class Failure { None, Allocation, Resize };

struct Counts {
    uint32_t allocations = 0;
    uint32_t resizes = 0;
    bool built = false;
};

void CheckTables(const CTxAnimator& text, uint32_t listCount) {
    const uint32_t n = text.GlyphCount();
    EXPECT_EQ(text.images.Count(), n);
    EXPECT_EQ(text.restPositions.Count(), n);
    EXPECT_EQ(text.lineIndices.Count(), n);
    EXPECT_LE(n, listCount);
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_NE(text.images[i], nullptr);
    }
}

// The script, with failure number k of the given kind planned, on a scene of
// its own.
void RunOnScene(fixture::Scene& scene, const char* name, Failure failure, uint32_t k,
                Counts& counts) {
    GuardedGrid dest(40, 32);
    const std::vector<GridState> gridsBefore = GlyphGridStates(scene);
    HostFaults::Reset();
    if (failure == Failure::Allocation) {
        HostFaults::FailAllocation(k);
    } else if (failure == Failure::Resize) {
        HostFaults::FailResize(k);
    }
    CAnimator* anim = Constructor(name, scene.Target(), scene.Layout(), 1, 1, 0.0f, 0, 0);
    if (anim != nullptr) {
        counts.built = true;
        const CTxAnimator* text = dynamic_cast<const CTxAnimator*>(anim);
        EXPECT_NE(text, nullptr);
        if (text == nullptr) {
            return;
        }
        EXPECT_EQ(anim->constructed, 1);
        const uint32_t listCount = scene.Layout()->glyphList->Count();
        CheckTables(*text, listCount);
        const uint32_t perFrame =
            dynamic_cast<const CBlurInAnimator*>(anim) != nullptr ? 1u : text->GlyphCount();
        const float frames[] = {0.0f, 0.3f, 0.6f, 1.0f, -1.0f, 0.5f};
        for (float t : frames) {
            if (t < 0.0f) {
                EXPECT_EQ(anim->Invalidate(), 0);
                continue;
            }
            const uint32_t damageBefore = scene.Damage()->Count();
            const int32_t status = anim->Render(dest.Grid(), t, scene.Damage());
            EXPECT_TRUE(status == 0 || status == 9) << "status " << status << " at t " << t;
            EXPECT_TRUE(dest.RingIntact()) << "drawn outside the destination at t " << t;
            EXPECT_EQ(dest.Grid()->activeArea, dest.Grid()->TotalArea());
            EXPECT_LE(scene.Damage()->Count() - damageBefore, perFrame);
            EXPECT_TRUE(GlyphGridStates(scene) == gridsBefore) << "glyph grids changed at t " << t;
            CheckTables(*text, listCount);
        }
        EXPECT_EQ(anim->Spare(), 0);
        delete anim;
    }
    counts.allocations = HostFaults::Allocations();
    counts.resizes = HostFaults::Resizes();
    HostFaults::Reset();
    EXPECT_TRUE(GlyphGridStates(scene) == gridsBefore);
}

// Leaks are counted once the scene is gone too: the damage list the engine
// owns grows while rendering and is released with the scene.
Counts RunScript(const char* name, Failure failure, uint32_t k) {
    Counts counts;
    const int32_t objectsBefore = HostFaults::LiveObjects();
    const int32_t storageBefore = HostFaults::LiveStorage();
    {
        fixture::Scene scene(40, 32);
        BuildScene(scene);
        RunOnScene(scene, name, failure, k, counts);
    }
    EXPECT_EQ(HostFaults::LiveObjects(), objectsBefore) << "objects leaked";
    EXPECT_EQ(HostFaults::LiveStorage(), storageBefore) << "storage leaked";
    return counts;
}

class FailureSweep : public testing::TestWithParam<int> {};

TEST_P(FailureSweep, EverySingleFailureLeavesASoundAnimatorOrNone) {
    const char* name = kAnimCatalog[GetParam()].name;
    const Counts clean = RunScript(name, Failure::None, 0);
    ASSERT_TRUE(clean.built);
    // The script must reach the engine at all for the sweep to mean anything:
    // the animator object itself is one allocation, the per-glyph tables grow once.
    ASSERT_GE(clean.allocations, 1u);
    ASSERT_GE(clean.resizes, 1u);
    for (uint32_t k = 1; k <= clean.allocations; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " of " +
                     std::to_string(clean.allocations));
        const Counts c = RunScript(name, Failure::Allocation, k);
        // Up to the failure the script is the clean one, so it reached it.
        EXPECT_GE(c.allocations, k);
        if (k == 1) {
            EXPECT_FALSE(c.built) << "the animator object itself could not be had";
        }
    }
    for (uint32_t k = 1; k <= clean.resizes; ++k) {
        SCOPED_TRACE("resize " + std::to_string(k) + " of " + std::to_string(clean.resizes));
        const Counts c = RunScript(name, Failure::Resize, k);
        EXPECT_GE(c.resizes, k);
        EXPECT_TRUE(c.built) << "a resize failure never loses the animator";
    }
    RecordProperty("allocation_points", static_cast<int>(clean.allocations));
    RecordProperty("resize_points", static_cast<int>(clean.resizes));
    std::printf("[ sweep    ] %-20s %3u allocation and %3u resize failure points\n", name,
                clean.allocations, clean.resizes);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, FailureSweep, testing::Range(0, kCatalogEffects),
                         fixture::EntryName);

} // namespace
