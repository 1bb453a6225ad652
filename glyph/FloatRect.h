// A rectangle of float destination coordinates, top, left, bottom, right.
#pragma once

#include <cmath>

struct CfRect {
    float top = 0.0f;
    float left = 0.0f;
    float bottom = 0.0f;
    float right = 0.0f;
};

// Whether every side of r is a number below 2^30 in magnitude: each side,
// moved by a pixel or two, then truncates (or rounds either way) into the
// 32-bit range, so the plain conversions give what the saturating ones
// would. Nearly every glyph's bounds are; the four comparisons are made
// without a branch between them, and a non-number fails its own.
inline bool WithinPlainConversion(const CfRect& r) {
    constexpr float kLimit = 1073741824.0f;
    const int inside = static_cast<int>(std::fabs(r.top) < kLimit) &
                       static_cast<int>(std::fabs(r.left) < kLimit) &
                       static_cast<int>(std::fabs(r.bottom) < kLimit) &
                       static_cast<int>(std::fabs(r.right) < kLimit);
    return inside != 0;
}
