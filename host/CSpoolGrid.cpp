/*
 * Sets a grid's size and active area, and works out where two grids overlap. SetupAreas reads just
 * origins and extents, so it also serves grids without pixel storage.
 */
#include "host/CSpoolGrid.h"

#include "host/GridMath.h"

CSpoolGrid::CSpoolGrid() {}

CSpoolGrid::CSpoolGrid(uint32_t w, uint32_t h)
    : width(static_cast<uint32_t>(zelph::Extent(w))),
      height(static_cast<uint32_t>(zelph::Extent(h))) {
    // The initialisers have already set width and height, which TotalArea reads.
    activeArea = TotalArea();
}

CSpoolGrid::~CSpoolGrid() {}

void CSpoolGrid::SetActiveArea(const CiRect& area) { activeArea = zelph::ClipToGrid(*this, area); }

bool CSpoolGrid::SetupAreas(const CSpoolGrid* a, const CSpoolGrid* b, CiRect* areaA,
                            CiRect* areaB) {
    if (areaA != nullptr) {
        *areaA = CiRect();
    }
    if (areaB != nullptr) {
        *areaB = CiRect();
    }
    if (a == nullptr || b == nullptr) {
        return false;
    }
    // 64-bit: origin plus extent may pass the 32-bit range.
    int64_t top = a->originY > b->originY ? a->originY : b->originY;
    int64_t left = a->originX > b->originX ? a->originX : b->originX;
    int64_t bottomA = static_cast<int64_t>(a->originY) + zelph::Extent(a->height);
    int64_t bottomB = static_cast<int64_t>(b->originY) + zelph::Extent(b->height);
    int64_t rightA = static_cast<int64_t>(a->originX) + zelph::Extent(a->width);
    int64_t rightB = static_cast<int64_t>(b->originX) + zelph::Extent(b->width);
    int64_t bottom = bottomA < bottomB ? bottomA : bottomB;
    int64_t right = rightA < rightB ? rightA : rightB;
    // Bottom and right are exclusive, so grids that merely touch share no pixel and count as not
    // overlapping.
    if (bottom <= top || right <= left) {
        return false;
    }
    // Each result lies within its own grid, so it fits 32 bits.
    auto local = [&](const CSpoolGrid* g) {
        // Subtracting a grid's origin turns shared coordinates into its own pixels. With a at x 0,
        // 100 wide, and b at x 60, 80 wide, the overlap spans 60 to 100: columns 60 to 100 in a, 0
        // to 40 in b.
        return CiRect(
            static_cast<int32_t>(top - g->originY), static_cast<int32_t>(left - g->originX),
            static_cast<int32_t>(bottom - g->originY), static_cast<int32_t>(right - g->originX));
    };
    if (areaA != nullptr) {
        *areaA = local(a);
    }
    if (areaB != nullptr) {
        *areaB = local(b);
    }
    return true;
}
