// Four-component float vector and 4x4 matrix of the engine.
#pragma once

struct C4Vector {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    C4Vector() = default;
    explicit C4Vector(float v) : x(v), y(v), z(v), w(v) {}
    C4Vector(float vx, float vy, float vz, float vw) : x(vx), y(vy), z(vz), w(vw) {}

    float operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
};

// Stored row by row: m[row][column].
struct C44Matrix {
    float m[4][4];
};

// Row vector times matrix: result[j] = v.x*m[0][j] + v.y*m[1][j] + v.z*m[2][j] + v.w*m[3][j],
// summed left to right in float.
inline C4Vector operator*(const C4Vector& v, const C44Matrix& a) {
    float r[4];
    for (int j = 0; j < 4; ++j) {
        r[j] = v.x * a.m[0][j] + v.y * a.m[1][j] + v.z * a.m[2][j] + v.w * a.m[3][j];
    }
    return C4Vector(r[0], r[1], r[2], r[3]);
}

static_assert(sizeof(C4Vector) == 16, "C4Vector is four floats");
