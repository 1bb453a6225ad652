// Two-component vectors of the engine: float (x, y) and integer (x, y).
#pragma once

#include <cstdint>

// Small value types whose components start at zero. The float type carries componentwise
// arithmetic through its operators, while the integer type only holds a pair, and the assertions
// at the end pin both to eight bytes.
struct C2iVector {
    int32_t x = 0;
    int32_t y = 0;

    C2iVector() = default;
    C2iVector(int32_t vx, int32_t vy) : x(vx), y(vy) {}
};

struct C2Vector {
    float x = 0.0f;
    float y = 0.0f;

    C2Vector() = default;
    C2Vector(float vx, float vy) : x(vx), y(vy) {}

    // Takes no square root: (3, 4) gives 25.
    float SquaredMag() const { return x * x + y * y; }

    C2Vector& operator+=(const C2Vector& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
};

inline C2Vector operator+(const C2Vector& a, const C2Vector& b) {
    return C2Vector(a.x + b.x, a.y + b.y);
}
inline C2Vector operator-(const C2Vector& a, const C2Vector& b) {
    return C2Vector(a.x - b.x, a.y - b.y);
}
inline C2Vector operator*(const C2Vector& a, float s) { return C2Vector(a.x * s, a.y * s); }
inline C2Vector operator*(float s, const C2Vector& a) { return C2Vector(s * a.x, s * a.y); }
// Exact comparison without tolerance: 0 equals -0, and a NaN component makes a vector unequal even
// to itself.
inline bool operator==(const C2Vector& a, const C2Vector& b) { return a.x == b.x && a.y == b.y; }

static_assert(sizeof(C2Vector) == 8, "C2Vector is two floats");
static_assert(sizeof(C2iVector) == 8, "C2iVector is two 32-bit integers");
