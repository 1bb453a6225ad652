// A 2-D path of cubic Hermite segments through points with tangents, each
// segment taking an equal share of the progress.
#pragma once

#include <cstdint>

#include "host/C2Vector.h"
#include "host/C4Vector.h"
#include "host/DynTable.h"

class CSplinePath {
public:
    CSplinePath();
    ~CSplinePath();

    // Appends a point and its tangent and closes the segment from the previous
    // point. 0, or 9 when a table cannot grow: then nothing is stored or
    // counted, so the count and the tables stay consistent.
    int32_t AddPoint(const C2Vector* point, const C2Vector* tangent);
    // Need at least two points and t in 0..1.
    C2Vector PointAt(double t) const;

    // Where PointAt(t) samples a path of `points` points: the segment and
    // its local parameter depend on t and the number of points alone, so a
    // caller sampling many paths of one size at one t works them out once.
    struct Sample {
        double t;
        int32_t points;
        int32_t segment; // -1: the path's last point itself (t = 1)
        float u;
    };
    static Sample SampleAt(double t, int32_t points);
    // PointAt(sample.t), the same to the bit; a path with another number of
    // points than the sample's is sampled at sample.t.
    C2Vector PointAt(const Sample& sample) const;
    C2Vector NormalAt(double t) const;
    // Empties the path: afterwards it holds what a fresh path holds and
    // builds and samples the same, but the tables keep their storage, so a
    // path refilled for every glyph of every frame asks the engine for
    // storage only when it first grows.
    void Clear();
    // What Clear() and then AddPoint(&points[i], &tangents[i]) for each of
    // the n points in turn leave, the same to the bit (a NaN's sign and
    // payload aside: they follow the compiler's order of operands, which no
    // target promises), written over the tables' elements in place. Only
    // where every table already has room for the n points and their
    // segments, as for a path refilled with as many points as before: then
    // the engine is asked for nothing and nothing can fail. False
    // otherwise, with the path unchanged, and the caller builds it point by
    // point.
    bool RefillInPlace(const C2Vector* points, const C2Vector* tangents, int32_t n);

    CSplinePath(const CSplinePath&) = delete;
    CSplinePath& operator=(const CSplinePath&) = delete;

    CDynTable<C4Vector> segments; // x then y coefficients of each segment
    CDynTable<C2Vector> points;
    CDynTable<C2Vector> tangents;
    int32_t pointCount = 0;

private:
    int32_t AddSegment();

    // The Hermite basis, read through the path: a compiler that sees its
    // values folds the zeros, ones and twos into some lanes of a
    // coefficient vector and not others, and the unlike lanes then go one
    // at a time instead of four at once. The lanes give the same bits
    // either way.
    const C44Matrix* basis;
};
