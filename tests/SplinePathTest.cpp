// Hermite paths: segment coefficients, sampling of points and normals,
// answers outside the callers' contract, and consistency when a table
// cannot grow.
#include "motion/SplinePath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/Status.h"
#include "host/HostFaults.h"

namespace {

// Non-finite progress values for the sampling tests. NaN compares false with everything, so it
// needs its own expected answer: the start of the path, the same as for progress below 0.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The tangent is the derivative by a segment's own parameter u, which runs 0 to 1, not by the
// whole path's t. A tangent equal to the chord to the next point therefore means constant speed
// along it.
struct PathPoint {
    C2Vector point;
    C2Vector tangent;
};

// Appends to whatever the path already holds, so a test can grow one path over several calls. A
// failed ASSERT here leaves only this function: the calling test records the failure but runs on
// with a shorter path.
void Build(CSplinePath& path, std::initializer_list<PathPoint> list) {
    for (const PathPoint& p : list) {
        ASSERT_EQ(kStatusOk, path.AddPoint(&p.point, &p.tangent));
    }
}

::testing::AssertionResult Near(C2Vector expected, C2Vector actual, float tolerance) {
    // The bound is inclusive, so tolerance 0 demands equal coordinates. A NaN coordinate makes the
    // comparison false and is reported as a failure, never as a match.
    if (std::fabs(expected.x - actual.x) <= tolerance &&
        std::fabs(expected.y - actual.y) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "expected (" << expected.x << ", " << expected.y
                                         << "), got (" << actual.x << ", " << actual.y << ")";
}

class SplinePathTest : public ::testing::Test {
protected:
    // The fault state is reached through static calls and outlives a test. Resetting on both sides
    // keeps a failure armed by one test from hitting an allocation in the next.
    void SetUp() override { HostFaults::Reset(); }
    void TearDown() override { HostFaults::Reset(); }
};

TEST_F(SplinePathTest, SegmentCoefficientsAreTheHermiteCubic) {
    CSplinePath path;
    const PathPoint a = {{1.0f, -2.0f}, {3.0f, 5.0f}};
    const PathPoint b = {{4.0f, 6.0f}, {-1.0f, 2.0f}};
    const PathPoint c = {{-3.0f, 0.5f}, {0.0f, -4.0f}};
    Build(path, {a});
    // A single point has nothing to join to, so it adds no coefficients; each later point closes
    // one segment.
    EXPECT_EQ(1, path.pointCount);
    EXPECT_EQ(0u, path.segments.Count());
    Build(path, {b, c});
    EXPECT_EQ(3, path.pointCount);
    // A segment takes two entries, the x cubic and then the y cubic, so two segments give four and
    // segment k starts at index 2k.
    ASSERT_EQ(4u, path.segments.Count());
    EXPECT_EQ(3u, path.points.Count());
    EXPECT_EQ(3u, path.tangents.Count());
    // c0 = p0, c1 = m0, c2 = -3p0 + 3p1 - 2m0 - m1, c3 = 2p0 - 2p1 + m0 + m1:
    // exact in float for these small values.
    const PathPoint* ends[][2] = {{&a, &b}, {&b, &c}};
    // First segment in x, with p0 = 1, p1 = 4, m0 = 3, m1 = -1: c2 = -3 + 12 - 6 + 1 = 4 and c3 =
    // 2 - 8 + 3 - 1 = -4. At u = 1 the sum 1 + 3 + 4 - 4 gives back p1 = 4.
    for (int k = 0; k < 2; ++k) {
        const PathPoint& p = *ends[k][0];
        const PathPoint& q = *ends[k][1];
        const C4Vector& x = path.segments[2 * k];
        const C4Vector& y = path.segments[2 * k + 1];
        EXPECT_EQ(p.point.x, x.x);
        EXPECT_EQ(p.tangent.x, x.y);
        EXPECT_EQ(-3.0f * p.point.x + 3.0f * q.point.x - 2.0f * p.tangent.x - q.tangent.x, x.z);
        EXPECT_EQ(2.0f * p.point.x - 2.0f * q.point.x + p.tangent.x + q.tangent.x, x.w);
        EXPECT_EQ(p.point.y, y.x);
        EXPECT_EQ(p.tangent.y, y.y);
        EXPECT_EQ(-3.0f * p.point.y + 3.0f * q.point.y - 2.0f * p.tangent.y - q.tangent.y, y.z);
        EXPECT_EQ(2.0f * p.point.y - 2.0f * q.point.y + p.tangent.y + q.tangent.y, y.w);
    }
}

TEST_F(SplinePathTest, StraightSegmentAtConstantSpeed) {
    CSplinePath path;
    // Tangents equal to the chord cancel the upper terms: c2 = 30 - 20 - 10 = 0 and c3 = -20 + 10
    // + 10 = 0, leaving x = 10u. With quarter steps every value is exact in binary, so the checks
    // can use plain equality.
    Build(path, {{{0.0f, 0.0f}, {10.0f, 0.0f}}, {{10.0f, 0.0f}, {10.0f, 0.0f}}});
    struct {
        double t;
        float x;
    } const cases[] = {{0.0, 0.0f}, {0.25, 2.5f}, {0.5, 5.0f}, {0.75, 7.5f}, {1.0, 10.0f}};
    for (const auto& c : cases) {
        C2Vector p = path.PointAt(c.t);
        EXPECT_EQ(c.x, p.x) << c.t;
        EXPECT_EQ(0.0f, p.y) << c.t;
        C2Vector n = path.NormalAt(c.t);
        EXPECT_EQ(0.0f, n.x) << c.t;
        EXPECT_EQ(1.0f, n.y) << c.t;
    }
}

TEST_F(SplinePathTest, ChordTangentsGiveAStraightEvenRun) {
    // The marching effects' final slide into place relies on this.
    CSplinePath path;
    // The chord is (7 - 1, 10 - 2), of length 10, so the unit normal is (-8, 6) / 10.
    const C2Vector chord(6.0f, 8.0f);
    Build(path, {{{1.0f, 2.0f}, chord}, {{7.0f, 10.0f}, chord}});
    for (double t : {0.1, 0.3, 0.5, 0.7, 0.9}) {
        float ft = static_cast<float>(t);
        EXPECT_TRUE(Near(C2Vector(1.0f + 6.0f * ft, 2.0f + 8.0f * ft), path.PointAt(t), 1e-5f))
            << t;
        EXPECT_TRUE(Near(C2Vector(-0.8f, 0.6f), path.NormalAt(t), 1e-6f)) << t;
    }
}

TEST_F(SplinePathTest, ZeroTangentsEaseAlongTheChord) {
    CSplinePath path;
    // In x, c2 = 12 and c3 = -8: at 0.25 that adds 0.75 - 0.125 = 0.625, which is 0.15625 of the 4
    // pixel chord.
    Build(path, {{{2.0f, 4.0f}, {0.0f, 0.0f}}, {{6.0f, 1.0f}, {0.0f, 0.0f}}});
    // Smoothstep along the chord: 0.15625 of the way at 0.25, half at 0.5.
    EXPECT_EQ(2.0f + 4.0f * 0.15625f, path.PointAt(0.25).x);
    EXPECT_EQ(4.0f - 3.0f * 0.15625f, path.PointAt(0.25).y);
    EXPECT_TRUE(Near(C2Vector(4.0f, 2.5f), path.PointAt(0.5), 0.0f));
    EXPECT_TRUE(Near(C2Vector(0.6f, 0.8f), path.NormalAt(0.5), 1e-6f));
    // At rest at both ends there is no direction of travel.
    EXPECT_TRUE(Near(C2Vector(0.0f, 0.0f), path.NormalAt(0.0), 0.0f));
    // The derivative in x at u = 1 is 2 * 12 - 3 * 8 = 0, and y cancels likewise. A zero direction
    // must answer (0, 0), since dividing by its length would give NaN.
    EXPECT_TRUE(Near(C2Vector(0.0f, 0.0f), path.NormalAt(1.0), 0.0f));
}

TEST_F(SplinePathTest, NormalIsDirectionTurnedByAQuarter) {
    struct {
        C2Vector direction;
        C2Vector normal;
    } const cases[] = {
        {{1.0f, 0.0f}, {0.0f, 1.0f}},   {{0.0f, 1.0f}, {-1.0f, 0.0f}},
        {{-1.0f, 0.0f}, {0.0f, -1.0f}}, {{0.0f, -2.0f}, {1.0f, 0.0f}},
        {{3.0f, 4.0f}, {-0.8f, 0.6f}},
    };
    // The rule is (x, y) to (-y, x), divided by the length: (3, 4) becomes (-4, 3) / 5. The
    // lengths 2 and 5 show that the result is normalised.
    for (const auto& c : cases) {
        CSplinePath path;
        // The end point equals the tangent, so the path is straight and the direction is the same
        // at all three samples.
        Build(path, {{{0.0f, 0.0f}, c.direction}, {c.direction, c.direction}});
        for (double t : {0.0, 0.5, 1.0}) {
            EXPECT_TRUE(Near(c.normal, path.NormalAt(t), 1e-6f)) << t;
        }
    }
}

TEST_F(SplinePathTest, NormalAtOneUsesTheEndTangent) {
    CSplinePath path;
    Build(
        path,
        {{{0.0f, 0.0f}, {5.0f, 0.0f}}, {{5.0f, 5.0f}, {1.0f, 1.0f}}, {{9.0f, 9.0f}, {0.0f, 3.0f}}});
    // With two segments t = 1 scales to s = 2, one past the last segment's index, so this end
    // needs an answer of its own: the last tangent (0, 3) turned to (-1, 0).
    EXPECT_TRUE(Near(C2Vector(-1.0f, 0.0f), path.NormalAt(1.0), 1e-6f));
    EXPECT_TRUE(Near(C2Vector(0.0f, 1.0f), path.NormalAt(0.0), 1e-6f));
    // The joint between the segments: the shared tangent (1, 1) from both sides.
    const float h = 0.70710677f;
    // At t = 0.5, s is exactly 1, the start of the second segment; the next smaller double still
    // falls in the first one and samples its end.
    EXPECT_TRUE(Near(C2Vector(-h, h), path.NormalAt(0.5), 1e-6f));
    EXPECT_TRUE(Near(C2Vector(-h, h), path.NormalAt(std::nextafter(0.5, 0.0)), 1e-5f));
}

TEST_F(SplinePathTest, PointAtOneIsTheStoredLastPoint) {
    // Values whose cubic at u = 1 does not sum back to the end point in float.
    CSplinePath path;
    const C2Vector last(0.3f, 1.9f);
    Build(path, {{{0.1f, 0.7f}, {5.1f, -3.3f}}, {last, {-2.2f, 7.1f}}});
    const C4Vector& cx = path.segments[0];
    const C4Vector& cy = path.segments[1];
    float ex = cx.x + cx.y + cx.z + cx.w;
    float ey = cy.x + cy.y + cy.z + cy.w;
    // Without this guard the test could pass by evaluating the cubic, and would no longer show
    // that the stored point is returned.
    ASSERT_FALSE(ex == last.x && ey == last.y)
        << "pick other values: the evaluation hits the point";
    C2Vector p = path.PointAt(1.0);
    EXPECT_EQ(last.x, p.x);
    EXPECT_EQ(last.y, p.y);
}

TEST_F(SplinePathTest, ProgressIsSharedEvenlyBetweenSegments) {
    // Segments of very different lengths still take a third of t each.
    CSplinePath path;
    const C2Vector p[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {101.0f, 0.0f}, {101.0f, 3.0f}};
    Build(
        path,
        {{p[0], {1.0f, 0.0f}}, {p[1], {1.0f, 5.0f}}, {p[2], {-4.0f, 0.0f}}, {p[3], {0.0f, 2.0f}}});
    EXPECT_TRUE(Near(p[0], path.PointAt(0.0), 0.0f));
    // 1/3 and 2/3 are not exact doubles, so s may land just beside the joint. Both neighbours meet
    // at that point, and the tolerance accepts either. Sharing t by length would place these
    // samples far along the 100 pixel segment instead.
    EXPECT_TRUE(Near(p[1], path.PointAt(1.0 / 3.0), 1e-4f));
    EXPECT_TRUE(Near(p[2], path.PointAt(2.0 / 3.0), 1e-4f));
    EXPECT_TRUE(Near(p[3], path.PointAt(1.0), 0.0f));
}

TEST_F(SplinePathTest, PointLocalParameterIsFloatNormalFullPrecision) {
    // Far along a long path the float s keeps few fraction bits. Points
    // alternate between (0, 0) and (1, 1) with tangent (1, 0), so segment
    // 1000 is x = u, y = 3u^2 - 2u^3.
    CSplinePath path;
    // 1002 points make segments 0 to 1000. The last one starts at the even point 1000, which is
    // (0, 0), and ends at (1, 1).
    for (int i = 0; i < 1002; ++i) {
        float v = static_cast<float>(i % 2);
        Build(path, {{{v, v}, {1.0f, 0.0f}}});
    }
    double t = 1000.3 / 1001.0;
    double s = 1001.0 * t;
    // Floats just below 1024 are 2^-14, about 6.1e-5, apart, so rounding 1000.3 can shift the
    // fraction by up to 3e-5.
    float u = static_cast<float>(s) - 1000.0f;
    ASSERT_GT(std::fabs(u - 0.3f), 1e-6f) << "float s must lose fraction bits here";
    // On this segment x equals u, so the returned x exposes the local parameter itself, and exact
    // equality pins where the rounding takes place.
    EXPECT_EQ(u, path.PointAt(t).x);
    // The normal uses s - 1000 unrounded: its direction is that of u = 0.3,
    // not of the float u (about 1e-5 apart).
    double exact = s - 1000.0;
    // The derivative of 3u^2 - 2u^3, about 1.26 at 0.3, while x has derivative 1. The normal is
    // then (-dy, 1) over the length.
    double dy = 6.0 * exact - 6.0 * exact * exact;
    double length = std::sqrt(1.0 + dy * dy);
    EXPECT_TRUE(Near(C2Vector(static_cast<float>(-dy / length), static_cast<float>(1.0 / length)),
                     path.NormalAt(t), 1e-6f));
}

TEST_F(SplinePathTest, EmptyAndSinglePointPaths) {
    CSplinePath empty;
    CSplinePath single;
    const C2Vector only(3.0f, -7.0f);
    Build(single, {{only, {1.0f, 1.0f}}});
    for (double t : {-1.0, 0.0, 0.5, 1.0, 2.0, kNaN, kInf}) {
        EXPECT_TRUE(Near(C2Vector(0.0f, 0.0f), empty.PointAt(t), 0.0f)) << t;
        EXPECT_TRUE(Near(C2Vector(0.0f, 0.0f), empty.NormalAt(t), 0.0f)) << t;
        EXPECT_TRUE(Near(only, single.PointAt(t), 0.0f)) << t;
        // The lone point has the tangent (1, 1), yet without a segment there is no direction to
        // turn.
        EXPECT_TRUE(Near(C2Vector(0.0f, 0.0f), single.NormalAt(t), 0.0f)) << t;
    }
}

TEST_F(SplinePathTest, ProgressOutsideZeroToOneHoldsAtTheEnds) {
    CSplinePath path;
    Build(path, {{{0.0f, 0.0f}, {0.0f, 4.0f}},
                 {{5.0f, 5.0f}, {2.0f, 0.0f}},
                 {{9.0f, 1.0f}, {0.0f, -3.0f}}});
    const C2Vector start = path.PointAt(0.0);
    const C2Vector end = path.PointAt(1.0);
    const C2Vector startNormal = path.NormalAt(0.0);
    const C2Vector endNormal = path.NormalAt(1.0);
    for (double t : {-0.5, -1.0e300, -kInf, kNaN}) {
        EXPECT_TRUE(Near(start, path.PointAt(t), 0.0f)) << t;
        EXPECT_TRUE(Near(startNormal, path.NormalAt(t), 0.0f)) << t;
    }
    // A value such as 1e300 fits no integer type, and converting it to one is undefined in C++, so
    // progress has to be limited before a segment index is made from it.
    for (double t : {1.5, 1.0e300, kInf}) {
        EXPECT_TRUE(Near(end, path.PointAt(t), 0.0f)) << t;
        EXPECT_TRUE(Near(endNormal, path.NormalAt(t), 0.0f)) << t;
    }
}

TEST_F(SplinePathTest, NormalStaysUnitForTinyAndHugeDirections) {
    // The float sum of squares underflows to 0 or overflows to infinity.
    for (float scale : {1.0e-30f, 1.0e30f}) {
        CSplinePath path;
        // Chord and tangents are equal, so the direction stays (3, -4) * scale and its normal (4,
        // 3) / 5. The coefficients themselves fit in float at both scales; only squares such as
        // 9e-60 and 9e60 do not.
        Build(path, {{{0.0f, 0.0f}, {3.0f * scale, -4.0f * scale}},
                     {{3.0f * scale, -4.0f * scale}, {3.0f * scale, -4.0f * scale}}});
        EXPECT_TRUE(Near(C2Vector(0.8f, 0.6f), path.NormalAt(0.25), 1e-6f)) << scale;
    }
}

TEST_F(SplinePathTest, ThreePointPathResizesEachTableOnce) {
    CSplinePath path;
    HostFaults::Reset();
    Build(
        path,
        {{{0.0f, 0.0f}, {1.0f, 0.0f}}, {{1.0f, 1.0f}, {0.0f, 1.0f}}, {{2.0f, 0.0f}, {0.0f, 0.0f}}});
    // One resize each for points, tangents and segments: the first growth of each already holds
    // three points and four coefficient entries. The failure cases below count on this.
    EXPECT_EQ(3u, HostFaults::Resizes());
}

// A sample worked out once for a number of points places every path of
// that many points as PointAt(t) does; a path of any other size (a longer
// sample's segment would lie past its tables) is sampled at the sample's t.
TEST_F(SplinePathTest, OneSampleServesEveryPathOfItsSize) {
    CSplinePath three[2];
    Build(three[0], {{{0.0f, 0.0f}, {0.0f, 5.0f}},
                     {{7.0f, -3.0f}, {0.0f, -5.0f}},
                     {{2.5f, 9.0f}, {0.0f, 0.0f}}});
    Build(three[1], {{{-40.0f, 3.0f}, {1.5f, 2.0f}},
                     {{11.0f, 6.5f}, {-3.0f, 0.25f}},
                     {{0.1f, 0.7f}, {5.1f, -3.3f}}});
    CSplinePath empty;
    CSplinePath one;
    CSplinePath two;
    Build(one, {{{3.0f, -7.0f}, {1.0f, 1.0f}}});
    Build(two, {{{1.0f, 2.0f}, {6.0f, 8.0f}}, {{7.0f, 10.0f}, {-2.0f, 1.0f}}});
    const CSplinePath* others[] = {&empty, &one, &two, &three[0]};
    for (double t : {0.0, 0.3, 0.5, std::nextafter(0.5, 0.0), 0.9, 1.0, -0.5, 1.5, kNaN}) {
        const CSplinePath::Sample sample = CSplinePath::SampleAt(t, 3);
        for (const CSplinePath& path : three) {
            const C2Vector expected = path.PointAt(t);
            const C2Vector got = path.PointAt(sample);
            EXPECT_EQ(expected.x, got.x) << t;
            EXPECT_EQ(expected.y, got.y) << t;
        }
        const CSplinePath::Sample longer = CSplinePath::SampleAt(t, 5);
        for (const CSplinePath* path : others) {
            const C2Vector expected = path->PointAt(t);
            const C2Vector got = path->PointAt(longer);
            EXPECT_EQ(expected.x, got.x) << t << " " << path->pointCount;
            EXPECT_EQ(expected.y, got.y) << t << " " << path->pointCount;
        }
    }
}

// An emptied path is a fresh one that kept its storage: whatever it held
// before, the same points build the same tables and samples, and refilling
// it asks the engine for nothing until it outgrows what it had.
TEST_F(SplinePathTest, ClearedPathRebuildsAsAFreshOneWithoutGrowing) {
    const PathPoint list[] = {
        {{-120.0f, -60.5f}, {0.0f, 384.0f}},
        {{700.25f, 310.0f}, {0.0f, -384.0f}},
        {{41.0f, 17.5f}, {0.0f, 0.0f}},
    };
    // Points held before the emptying (none; one, which grew no segment
    // table; as many; enough for the tables to have grown twice) and the
    // growths the refill then needs.
    const struct {
        int before;
        uint32_t resizes;
    } cases[] = {{0, 3}, {1, 1}, {3, 0}, {40, 0}};
    for (const auto& c : cases) {
        const int before = c.before;
        SCOPED_TRACE(before);
        CSplinePath path;
        for (int i = 0; i < before; ++i) {
            const C2Vector p(static_cast<float>(i), static_cast<float>(3 * i));
            const C2Vector m(1.0f, static_cast<float>(-i));
            ASSERT_EQ(kStatusOk, path.AddPoint(&p, &m));
        }
        path.Clear();
        EXPECT_EQ(0, path.pointCount);
        EXPECT_EQ(0u, path.points.Count());
        EXPECT_EQ(0u, path.tangents.Count());
        EXPECT_EQ(0u, path.segments.Count());
        EXPECT_TRUE(Near(C2Vector(0.0f, 0.0f), path.PointAt(0.5), 0.0f));

        CSplinePath fresh;
        HostFaults::Reset();
        for (const PathPoint& p : list) {
            ASSERT_EQ(kStatusOk, path.AddPoint(&p.point, &p.tangent));
        }
        EXPECT_EQ(c.resizes, HostFaults::Resizes()) << "storage not kept";
        for (const PathPoint& p : list) {
            ASSERT_EQ(kStatusOk, fresh.AddPoint(&p.point, &p.tangent));
        }
        ASSERT_EQ(fresh.pointCount, path.pointCount);
        ASSERT_EQ(fresh.segments.Count(), path.segments.Count());
        for (uint32_t k = 0; k < fresh.segments.Count(); ++k) {
            EXPECT_EQ(0, std::memcmp(&fresh.segments[k], &path.segments[k], sizeof(C4Vector))) << k;
        }
        for (double t : {0.0, 0.2, 0.5, 0.7, 1.0}) {
            EXPECT_TRUE(Near(fresh.PointAt(t), path.PointAt(t), 0.0f)) << t;
            EXPECT_TRUE(Near(fresh.NormalAt(t), path.NormalAt(t), 0.0f)) << t;
        }
    }
}

// The n-th resize from now fails; the state the failing AddPoint leaves
// must be that of the path before the call.
struct FailureCase {
    const char* name;
    int pointsBefore;
    uint32_t failResize;
};

// The resize numbers follow the order of growth inside AddPoint: points, then tangents. The second
// point fits in both, so its first resize is that of the segments table. Changing the append order
// or the first growth size shifts these numbers.
constexpr FailureCase kFailureCases[] = {
    {"points table of the first point", 0, 1},
    {"tangents table of the first point", 0, 2},
    {"segments table of the second point", 1, 1},
};

TEST_F(SplinePathTest, FailedGrowthLeavesPathAsBefore) {
    const PathPoint list[] = {
        {{0.0f, 0.0f}, {4.0f, 0.0f}},
        {{4.0f, 2.0f}, {0.0f, 2.0f}},
        {{8.0f, 0.0f}, {4.0f, 0.0f}},
    };
    for (const FailureCase& c : kFailureCases) {
        // Taken outside the inner scope, so the final comparison runs after both paths are
        // destroyed and shows storage lost on the failure route.
        int32_t liveBefore = HostFaults::LiveStorage();
        {
            CSplinePath path;
            for (int i = 0; i < c.pointsBefore; ++i) {
                ASSERT_EQ(kStatusOk, path.AddPoint(&list[i].point, &list[i].tangent));
            }
            // Armed only after the earlier points are in, so that their own resizes are not
            // counted.
            HostFaults::FailResize(c.failResize);
            const PathPoint& next = list[c.pointsBefore];
            EXPECT_EQ(kStatusImageFailure, path.AddPoint(&next.point, &next.tangent)) << c.name;
            EXPECT_EQ(c.pointsBefore, path.pointCount) << c.name;
            EXPECT_EQ(static_cast<uint32_t>(c.pointsBefore), path.points.Count()) << c.name;
            EXPECT_EQ(static_cast<uint32_t>(c.pointsBefore), path.tangents.Count()) << c.name;
            // The choice avoids unsigned wrap-around: for 0 points, 2u * (0 - 1) would be
            // 4294967294.
            EXPECT_EQ(c.pointsBefore >= 2 ? 2u * (c.pointsBefore - 1) : 0u, path.segments.Count())
                << c.name;

            // The same points added again build the same path as without the failure.
            CSplinePath reference;
            for (const PathPoint& p : list) {
                ASSERT_EQ(kStatusOk, reference.AddPoint(&p.point, &p.tangent));
            }
            // Starts with the very point that failed. The armed failure is used up by then, so the
            // retry must succeed, and a leftover entry from the failed call would shift the curve
            // away from the reference.
            for (int i = c.pointsBefore; i < 3; ++i) {
                ASSERT_EQ(kStatusOk, path.AddPoint(&list[i].point, &list[i].tangent)) << c.name;
            }
            ASSERT_EQ(4u, path.segments.Count()) << c.name;
            for (double t : {0.1, 0.4, 0.6, 0.95}) {
                EXPECT_TRUE(Near(reference.PointAt(t), path.PointAt(t), 0.0f))
                    << c.name << " " << t;
                EXPECT_TRUE(Near(reference.NormalAt(t), path.NormalAt(t), 0.0f))
                    << c.name << " " << t;
            }
        }
        EXPECT_EQ(liveBefore, HostFaults::LiveStorage()) << c.name;
    }
}

// Bit for bit, but any NaN equals any other: which NaN an operation on two
// of them gives depends on the order the compiler puts its operands in, and
// no target promises it.
bool SameFloats(const float* a, const float* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (std::isnan(a[i]) && std::isnan(b[i])) {
            continue;
        }
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) {
            return false;
        }
    }
    return true;
}

// The tables of two paths, element for element.
::testing::AssertionResult SameTables(const CSplinePath& a, const CSplinePath& b) {
    if (a.pointCount != b.pointCount || a.points.Count() != b.points.Count() ||
        a.tangents.Count() != b.tangents.Count() || a.segments.Count() != b.segments.Count()) {
        return ::testing::AssertionFailure()
               << "counts differ: " << a.pointCount << "/" << a.segments.Count() << " against "
               << b.pointCount << "/" << b.segments.Count();
    }
    const auto floats = [](const auto& table) {
        return reinterpret_cast<const float*>(table.Data());
    };
    if (!SameFloats(floats(a.points), floats(b.points), 2 * a.points.Count()) ||
        !SameFloats(floats(a.tangents), floats(b.tangents), 2 * a.tangents.Count()) ||
        !SameFloats(floats(a.segments), floats(b.segments), 4 * a.segments.Count())) {
        return ::testing::AssertionFailure() << "a table's values differ";
    }
    return ::testing::AssertionSuccess();
}

// Refilled in place, a path that has held as many points before is what
// emptying it and adding the points one by one makes, to the bit, whatever
// it held: signed zeros and infinities in the coefficients included, and
// NaNs where the points give them.
TEST_F(SplinePathTest, RefillInPlaceIsClearAndAddPoint) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const PathPoint earlier[4] = {{{7.0f, 7.0f}, {1.0f, 2.0f}},
                                  {{-3.0f, 9.0f}, {0.5f, 0.5f}},
                                  {{2.0f, -1.0f}, {6.0f, -6.0f}},
                                  {{0.25f, 4.0f}, {-2.0f, 3.0f}}};
    const struct {
        const char* name;
        std::vector<PathPoint> list;
    } cases[] = {
        {"one point", {{{5.0f, -2.0f}, {1.0f, 1.0f}}}},
        {"a straight run", {{{0.0f, 0.0f}, {10.0f, 0.0f}}, {{10.0f, 0.0f}, {10.0f, 0.0f}}}},
        {"three points as a flight",
         {{{-900.5f, -40.25f}, {0.0f, 864.0f}},
          {{1234.75f, 77.5f}, {0.0f, -864.0f}},
          {{310.5f, 512.25f}, {0.0f, 0.0f}}}},
        {"signed zeros",
         {{{-0.0f, 0.0f}, {-0.0f, -0.0f}},
          {{0.0f, -0.0f}, {-0.0f, 0.0f}},
          {{-0.0f, -0.0f}, {0.0f, -0.0f}}}},
        {"beyond the float range",
         {{{inf, 3.0f}, {0.0f, -inf}}, {{nan, 1.0f}, {2.0f, 0.0f}}, {{3e38f, -3e38f}, {3e38f, 1.0f}}}},
        {"four points",
         {{{1.0f, -2.0f}, {3.0f, 5.0f}},
          {{4.0f, 6.0f}, {-1.0f, 2.0f}},
          {{-3.0f, 0.5f}, {0.0f, -4.0f}},
          {{0.1f, 0.7f}, {5.1f, -3.3f}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<C2Vector> points;
        std::vector<C2Vector> tangents;
        for (const PathPoint& p : c.list) {
            points.push_back(p.point);
            tangents.push_back(p.tangent);
        }
        const int32_t n = static_cast<int32_t>(c.list.size());
        CSplinePath built;
        Build(built, {earlier[0], earlier[1], earlier[2], earlier[3]});
        built.Clear();
        for (const PathPoint& p : c.list) {
            ASSERT_EQ(kStatusOk, built.AddPoint(&p.point, &p.tangent));
        }

        // A fresh path has no room: it is left empty for the caller to build.
        CSplinePath fresh;
        EXPECT_FALSE(fresh.RefillInPlace(points.data(), tangents.data(), n));
        EXPECT_EQ(0, fresh.pointCount);
        EXPECT_EQ(0u, fresh.points.Count());
        EXPECT_EQ(0u, fresh.segments.Count());

        CSplinePath refilled;
        Build(refilled, {earlier[0], earlier[1], earlier[2], earlier[3]});
        ASSERT_TRUE(refilled.RefillInPlace(points.data(), tangents.data(), n));
        EXPECT_TRUE(SameTables(built, refilled));
        for (double t : {0.0, 0.2, 0.5, 0.8, 1.0}) {
            const C2Vector a = built.PointAt(t);
            const C2Vector b = refilled.PointAt(t);
            EXPECT_TRUE(SameFloats(&a.x, &b.x, 1) && SameFloats(&a.y, &b.y, 1)) << t;
        }
    }
}

// More points than the tables have room for: false, and the path still
// holds what it held.
TEST_F(SplinePathTest, RefillBeyondTheRoomLeavesThePath) {
    const PathPoint a = {{0.0f, 0.0f}, {4.0f, 0.0f}};
    const PathPoint b = {{4.0f, 2.0f}, {0.0f, 2.0f}};
    CSplinePath path;
    Build(path, {a, b});
    CSplinePath reference;
    Build(reference, {a, b});
    const uint32_t room = path.points.capacity;
    std::vector<C2Vector> many(room + 1, C2Vector(1.0f, 1.0f));
    EXPECT_FALSE(path.RefillInPlace(many.data(), many.data(), static_cast<int32_t>(room + 1)));
    EXPECT_TRUE(SameTables(reference, path));
    EXPECT_FALSE(path.RefillInPlace(many.data(), many.data(), 0));
    EXPECT_TRUE(SameTables(reference, path));
}

TEST_F(SplinePathTest, FailedSecondCoefficientAppendTakesBackTheFirst) {
    // With even segment counts the y coefficients never need a growth of
    // their own; an odd filler makes the x append fit and the y append grow.
    CSplinePath path;
    const PathPoint a = {{0.0f, 0.0f}, {1.0f, 0.0f}};
    const PathPoint b = {{1.0f, 1.0f}, {0.0f, 1.0f}};
    ASSERT_EQ(kStatusOk, path.AddPoint(&a.point, &a.tangent));
    // The filler must stop one entry short of the table's capacity: x becomes entry 32 and y needs
    // a 33rd. If x had to grow instead, the counts below would still match, but no append would
    // have been taken back.
    ASSERT_TRUE(path.segments.Append(nullptr, 31));
    HostFaults::FailResize(1);
    EXPECT_EQ(kStatusImageFailure, path.AddPoint(&b.point, &b.tangent));
    // 31 rather than 32 shows that the x entry was removed again; a lone x would break the pairing
    // that sampling relies on.
    EXPECT_EQ(31u, path.segments.Count());
    EXPECT_EQ(1, path.pointCount);
    EXPECT_EQ(1u, path.points.Count());
    EXPECT_EQ(1u, path.tangents.Count());
}

} // namespace
