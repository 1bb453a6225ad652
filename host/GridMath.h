// Engine-internal helpers for grid rectangles. Not part of the engine's
// interface; nothing outside host/ includes it.
#pragma once

#include <cstdint>

#include "host/CSpoolGrid.h"
#include "host/CiRect.h"

namespace zelph {

inline int32_t ClampInt(int64_t v, int64_t lo, int64_t hi) {
    return static_cast<int32_t>(v < lo ? lo : (v > hi ? hi : v));
}

// A grid extent as a signed coordinate; members are public and a size past
// the signed range must not wrap into a negative bound.
inline int32_t Extent(uint32_t v) { return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v); }

// area clipped to the grid's total area. An area outside the grid becomes an
// empty rectangle on the grid's nearest edge, so the result always lies inside
// the grid and never has a negative height or width.
inline CiRect ClipToGrid(const CSpoolGrid& grid, const CiRect& area) {
    int32_t w = Extent(grid.width);
    int32_t h = Extent(grid.height);
    // Most areas already lie inside (a saver puts back what was clipped when
    // it was set), and 0 <= top <= bottom <= h, 0 <= left <= right <= w tell
    // so in fewer steps than the clamps take.
    if (0 <= area.top && area.top <= area.bottom && area.bottom <= h && 0 <= area.left &&
        area.left <= area.right && area.right <= w) {
        return area;
    }
    CiRect r;
    r.top = ClampInt(area.top, 0, h);
    r.left = ClampInt(area.left, 0, w);
    r.bottom = ClampInt(area.bottom, r.top, h);
    r.right = ClampInt(area.right, r.left, w);
    return r;
}

} // namespace zelph
