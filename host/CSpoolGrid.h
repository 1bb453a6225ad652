// A grid of 4-byte pixels: the engine's image surface. A grid may also carry
// only a size and an origin (a layout cell) without pixel storage.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/C2Vector.h"
#include "host/CBaseObject.h"
#include "host/CiRect.h"

class ZELPH_API CSpoolGrid : public CBaseObject {
public:
    CSpoolGrid();
    // A grid of that size without pixel storage.
    CSpoolGrid(uint32_t w, uint32_t h);
    ~CSpoolGrid() override;

    // (0, 0, height, width).
    CiRect TotalArea() const {
        return CiRect(0, 0, static_cast<int32_t>(height), static_cast<int32_t>(width));
    }
    // Where pixel (0, 0) sits in the logical plane shared by grids: the origin members.
    C2iVector LogicalOrigin() const { return C2iVector(originX, originY); }

    // The area navigators cover when they are given none, clipped to the total area.
    void SetActiveArea(const CiRect& area);
    const CiRect& ActiveArea() const { return activeArea; }

    // Overlap of a and b as placed by their origins, as one rectangle in each
    // grid's own pixels. False, and both rectangles empty, when they do not overlap.
    static bool SetupAreas(const CSpoolGrid* a, const CSpoolGrid* b, CiRect* areaA, CiRect* areaB);

    bool HasPixels() const { return pixels != nullptr; }
    uint32_t* PixelAt(int32_t x, int32_t y) const {
        return reinterpret_cast<uint32_t*>(pixels + static_cast<ptrdiff_t>(y) * pitch) + x;
    }

    CSpoolGrid(const CSpoolGrid&) = delete;
    CSpoolGrid& operator=(const CSpoolGrid&) = delete;

    uint8_t* pixels = nullptr;      // 0x04 pixel (0, 0); null without storage
    int32_t pitch = 0;              // 0x08 bytes from one row to the next
    CiRect activeArea;              // 0x0C
    uint32_t lockCount = 0;         // 0x1C navigators holding the grid
    uint8_t engineState[0x8D] = {}; // 0x20 state of the engine's spool system
    uint8_t ready = 0;              // 0xAD images: storage set up and usable
    uint8_t reserved[6] = {};       // 0xAE
    uint32_t width = 0;             // 0xB4
    uint32_t depth = 4;             // 0xB8 bytes per pixel
    uint32_t height = 0;            // 0xBC
    int32_t originX = 0;            // 0xC0
    int32_t originY = 0;            // 0xC4
};

#if ZELPH_LAYOUT_32
static_assert(offsetof(CSpoolGrid, ready) == 0xAD, "image ready byte at 0xAD");
static_assert(offsetof(CSpoolGrid, width) == 0xB4, "grid width at 0xB4");
static_assert(offsetof(CSpoolGrid, height) == 0xBC, "grid height at 0xBC");
static_assert(offsetof(CSpoolGrid, originX) == 0xC0, "grid origin x at 0xC0");
static_assert(offsetof(CSpoolGrid, originY) == 0xC4, "grid origin y at 0xC4");
#endif
