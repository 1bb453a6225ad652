/*
 * Opens a clipped window onto a grid's pixels and counts it in the grid's lockCount. The
 * CImNavigator constructor fills the fields and takes the lock last; the base destructor gives it
 * back through Release.
 */
#include "host/CNavigator.h"

#include "host/GridMath.h"

CNavigator::CNavigator() {}

CNavigator::~CNavigator() { Release(); }

bool CNavigator::IsValid() const { return first != nullptr && locked != 0; }

void CNavigator::Release() {
    // Testing locked keeps the count right for a navigator that never took a lock and for a second
    // Release.
    if (locked != 0 && grid != nullptr && grid->lockCount > 0) {
        --grid->lockCount;
    }
    locked = 0;
    first = nullptr;
    width = 0;
    height = 0;
    lastColumn = -1;
    lastRow = -1;
}

CImNavigator::CImNavigator(CSpoolGrid* image, const CiRect* area, int write, uint32_t, void*) {
    grid = image;
    access = (write & 0xFF) != 0 ? 1 : 0;
    if (image == nullptr || !image->HasPixels()) {
        return;
    }
    // The active area is a public member, so it is clipped again here.
    CiRect r = zelph::ClipToGrid(*image, area != nullptr ? *area : image->activeArea);
    if (r.IsEmpty()) {
        return;
    }
    pitch = image->pitch;
    first = reinterpret_cast<uint8_t*>(image->PixelAt(r.left, r.top));
    width = static_cast<uint32_t>(r.right - r.left);
    height = static_cast<uint32_t>(r.bottom - r.top);
    // Inclusive indexes: an area 10 wide and 4 high gives 9 and 3.
    lastColumn = static_cast<int32_t>(width) - 1;
    lastRow = static_cast<int32_t>(height) - 1;
    locked = 1;
    ++image->lockCount;
}

CImNavigator::~CImNavigator() {}
