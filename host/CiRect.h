// Integer rectangle of the engine, stored top, left, bottom, right.
// bottom and right are exclusive.
#pragma once

#include <cstdint>

#include "host/C2Vector.h"

struct CiRect {
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;

    CiRect() = default;
    CiRect(int32_t t, int32_t l, int32_t b, int32_t r) : top(t), left(l), bottom(b), right(r) {}
    // The empty rectangle at a point.
    explicit CiRect(const C2iVector& p) : top(p.y), left(p.x), bottom(p.y), right(p.x) {}

    C2iVector TopLeft() const { return C2iVector(left, top); }
    C2iVector Diagonal() const { return C2iVector(right - left, bottom - top); }
    bool IsEmpty() const { return bottom <= top || right <= left; }
};

// Sum: each corner moved by the other rectangle's corresponding corner, which
// for a point rectangle is a translation.
inline CiRect operator+(const CiRect& a, const CiRect& b) {
    return CiRect(a.top + b.top, a.left + b.left, a.bottom + b.bottom, a.right + b.right);
}
// The smallest rectangle holding both, corner by corner.
inline CiRect Union(const CiRect& a, const CiRect& b) {
    return CiRect(a.top < b.top ? a.top : b.top, a.left < b.left ? a.left : b.left,
                  a.bottom > b.bottom ? a.bottom : b.bottom, a.right > b.right ? a.right : b.right);
}
inline bool operator==(const CiRect& a, const CiRect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}
inline bool operator!=(const CiRect& a, const CiRect& b) { return !(a == b); }

static_assert(sizeof(CiRect) == 16, "CiRect is four 32-bit integers");
