// Cubic Hermite segments through the added points. Sampling keeps the
// engine's precisions: s = (n - 1)*t in double, the local parameter of a
// point in float, that of a direction in double.
//
// Outside the callers' contract the path answers without reading past its
// tables: t is clamped to 0..1 (a NaN counting as 0, as glyph progress does
// elsewhere), an empty path gives (0, 0) and a one-point path its point; a
// normal without a direction of travel (fewer than two points, or a
// derivative of length 0) is (0, 0).
#include "motion/SplinePath.h"

#include <cmath>

#include "base/Status.h"
#include "host/CMath.h"

namespace {

// Same rows as the Hermite easing curve: start value, end value, start
// slope, end slope.
const C44Matrix kHermiteBasis = {{
    {1.0f, 0.0f, -3.0f, 2.0f},
    {0.0f, 0.0f, 3.0f, -2.0f},
    {0.0f, 1.0f, -2.0f, 1.0f},
    {0.0f, 0.0f, -1.0f, 1.0f},
}};

const CDynParms kTableParms = {0, 32, 1.0f};

// A table that cannot grow is reported like any other failed engine resize.
constexpr int32_t kStatusCannotGrow = kStatusImageFailure;

// NaN counts as 0.
double ClampProgress(double t) {
    if (!(t > 0.0)) {
        return 0.0;
    }
    return t < 1.0 ? t : 1.0;
}

// Segment of s = (n - 1)*t for a clamped t below 1, kept in 0..n-2 against
// rounding. s lies in 0..n - 1, within the 32-bit range, where truncation
// is the floor: a floor without SSE4.1 is a dozen or more instructions, and
// every glyph samples a path three times a frame.
int32_t SegmentIndex(double s, int32_t n) {
    const int32_t k = static_cast<int32_t>(s);
    return k > n - 2 ? n - 2 : k;
}

// The x and the y coefficients of the segment from p0 (tangent t0) to p1
// (tangent t1).
void HermiteSegment(const C44Matrix& basis, const C2Vector& p0, const C2Vector& p1,
                    const C2Vector& t0, const C2Vector& t1, C4Vector* x, C4Vector* y) {
    *x = C4Vector(p0.x, p1.x, t0.x, t1.x) * basis;
    *y = C4Vector(p0.y, p1.y, t0.y, t1.y) * basis;
}

} // namespace

CSplinePath::CSplinePath()
    : segments(kTableParms), points(kTableParms), tangents(kTableParms), basis(&kHermiteBasis) {}

CSplinePath::~CSplinePath() {}

int32_t CSplinePath::AddPoint(const C2Vector* point, const C2Vector* tangent) {
    if (!points.Append(point, 1)) {
        return kStatusCannotGrow;
    }
    if (!tangents.Append(tangent, 1)) {
        points.Remove(points.Count() - 1, 1);
        return kStatusCannotGrow;
    }
    ++pointCount;
    int32_t status = AddSegment();
    if (status != kStatusOk) {
        // Not counted, not stored: the next point closes the same segment.
        --pointCount;
        tangents.Remove(tangents.Count() - 1, 1);
        points.Remove(points.Count() - 1, 1);
        return status;
    }
    return kStatusOk;
}

int32_t CSplinePath::AddSegment() {
    int32_t n = pointCount;
    if (n < 2) {
        return kStatusOk;
    }
    const C2Vector& p0 = points[static_cast<uint32_t>(n - 2)];
    const C2Vector& p1 = points[static_cast<uint32_t>(n - 1)];
    const C2Vector& t0 = tangents[static_cast<uint32_t>(n - 2)];
    const C2Vector& t1 = tangents[static_cast<uint32_t>(n - 1)];
    C4Vector x;
    C4Vector y;
    HermiteSegment(*basis, p0, p1, t0, t1, &x, &y);
    if (!segments.Append(&x, 1)) {
        return kStatusCannotGrow;
    }
    if (!segments.Append(&y, 1)) {
        segments.Remove(segments.Count() - 1, 1);
        return kStatusCannotGrow;
    }
    return kStatusOk;
}

void CSplinePath::Clear() {
    segments.Remove(0, segments.Count());
    points.Remove(0, points.Count());
    tangents.Remove(0, tangents.Count());
    pointCount = 0;
}

bool CSplinePath::RefillInPlace(const C2Vector* newPoints, const C2Vector* newTangents,
                                int32_t n) {
    if (n < 1) {
        return false;
    }
    const uint32_t count = static_cast<uint32_t>(n);
    const uint32_t coefficients = 2 * (count - 1);
    if (points.capacity < count || tangents.capacity < count ||
        segments.capacity < coefficients) {
        return false;
    }
    C2Vector* const p = points.Data();
    C2Vector* const m = tangents.Data();
    C4Vector* const c = segments.Data();
    for (uint32_t i = 0; i < count; ++i) {
        p[i] = newPoints[i];
        m[i] = newTangents[i];
    }
    for (uint32_t k = 0; k + 1 < count; ++k) {
        HermiteSegment(*basis, p[k], p[k + 1], m[k], m[k + 1], &c[2 * k], &c[2 * k + 1]);
    }
    // Within capacity, appending is only counting: the counts are set as
    // Clear() and the appends would leave them, without their checks.
    points.count = count;
    tangents.count = count;
    segments.count = coefficients;
    pointCount = n;
    return true;
}

C2Vector CSplinePath::PointAt(double t) const { return PointAt(SampleAt(t, pointCount)); }

CSplinePath::Sample CSplinePath::SampleAt(double t, int32_t n) {
    Sample sample = {t, n, -1, 0.0f};
    if (n < 2) {
        return sample;
    }
    t = ClampProgress(t);
    if (t == 1.0) {
        // The stored point, not an evaluation that could miss it by rounding.
        return sample;
    }
    double s = static_cast<double>(n - 1) * t;
    int32_t k = SegmentIndex(s, n);
    sample.segment = k;
    sample.u = static_cast<float>(s) - static_cast<float>(k);
    return sample;
}

C2Vector CSplinePath::PointAt(const Sample& sample) const {
    int32_t n = pointCount;
    if (sample.points != n) {
        return PointAt(sample.t);
    }
    if (n < 1) {
        return C2Vector(0.0f, 0.0f);
    }
    if (n == 1) {
        return points[0];
    }
    if (sample.segment < 0) {
        return points[static_cast<uint32_t>(n - 1)];
    }
    const uint32_t k = static_cast<uint32_t>(sample.segment);
    const float u = sample.u;
    const float u2 = u * u;
    const float u3 = u2 * u;
    const C4Vector& cx = segments[2 * k];
    const C4Vector& cy = segments[2 * k + 1];
    return C2Vector(cx.x + cx.y * u + cx.z * u2 + cx.w * u3,
                    cy.x + cy.y * u + cy.z * u2 + cy.w * u3);
}

C2Vector CSplinePath::NormalAt(double t) const {
    int32_t n = pointCount;
    if (n < 2) {
        return C2Vector(0.0f, 0.0f);
    }
    t = ClampProgress(t);
    int32_t k = n - 2;
    double u = 1.0;
    if (t != 1.0) {
        double s = static_cast<double>(n - 1) * t;
        k = SegmentIndex(s, n);
        u = s - static_cast<double>(k);
    }
    const C4Vector& cx = segments[static_cast<uint32_t>(2 * k)];
    const C4Vector& cy = segments[static_cast<uint32_t>(2 * k + 1)];
    float twoU = static_cast<float>(2.0 * u);
    double threeUU = 3.0 * (u * u);
    float dx = static_cast<float>((cx.y + twoU * cx.z) + threeUU * cx.w);
    float dy = static_cast<float>((cy.y + twoU * cy.z) + threeUU * cy.w);
    float squared = dx * dx + dy * dy;
    if (squared > 0.0f && squared <= 3.4028234663852886e38f) {
        float r = CMath::sqrtinv_(squared);
        return C2Vector(-dy * r, dx * r);
    }
    // The float square overflowed or underflowed (or the path stands
    // still): measure the length in double, where neither can happen.
    double lengthSquared = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
    if (!(lengthSquared > 0.0) || !(lengthSquared <= 1.7976931348623157e308)) {
        return C2Vector(0.0f, 0.0f);
    }
    double r = 1.0 / std::sqrt(lengthSquared);
    return C2Vector(static_cast<float>(-dy * r), static_cast<float>(dx * r));
}
