// Easing curves: end values, the worked values of each curve, the 32/64-bit
// mix of the Hermite curve, and the spring's derived fields and copies.
#include "motion/Interpolator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Turns the spring's angle over the whole run, frequency times time scale, into full cycles.
constexpr double kTwoPi = 6.283185307179586;

// Smallest and largest value on a fine grid over 0..1, with where they occur.
struct Extremes {
    // The smallest value met and, in minAt, the first grid point that gave it.
    double minValue;
    double minAt;
    double maxValue;
    double maxAt;
};

// Both extremes start from the value at 0. The strict comparisons keep the first of several equal
// points, and the last step divides to exactly 1.0, so both ends are included. The grid step of
// 1e-5 is far finer than the 1e-3 tolerance the callers put on the positions.
Extremes Scan(const CInterpolator& curve) {
    Extremes e = {curve.Evaluate(0.0), 0.0, curve.Evaluate(0.0), 0.0};
    constexpr int kSteps = 100000;
    for (int i = 1; i <= kSteps; ++i) {
        double t = static_cast<double>(i) / kSteps;
        double v = curve.Evaluate(t);
        if (v < e.minValue) {
            e.minValue = v;
            e.minAt = t;
        }
        if (v > e.maxValue) {
            e.maxValue = v;
            e.maxAt = t;
        }
    }
    return e;
}

TEST(InterpolatorTest, EveryCurveStartsAtZero) {
    const CInterpSmooth smooth;
    const CInterpHermiteSpline hermite(2.0, 0.0);
    const CInterpHookeSpring spring;
    const CInterpHookeSpring looseSpring(0.25, 0.4, 1.0, 0.01);
    const CInterpWave wave;
    const CInterpolator* curves[] = {&smooth, &hermite, &spring, &looseSpring, &wave};
    for (const CInterpolator* curve : curves) {
        // Exact, with no tolerance: at 0 the spring's envelope and cosine are both 1, so 1 - 1
        // leaves nothing to round.
        EXPECT_EQ(0.0, curve->Evaluate(0.0));
    }
}

// The springs are left out because they only come near 1: the default one is at about 1.00099 when
// t is 1. For the steep Hermite curve the coefficients add up exactly, 3.5 - 2.75 + 0.25 = 1.
TEST(InterpolatorTest, SmoothHermiteAndWaveEndExactlyAtOne) {
    const CInterpSmooth smooth;
    const CInterpHermiteSpline easeOut(2.0, 0.0);
    const CInterpHermiteSpline steep(3.5, -1.25);
    const CInterpWave wave;
    const CInterpolator* curves[] = {&smooth, &easeOut, &steep, &wave};
    for (const CInterpolator* curve : curves) {
        EXPECT_EQ(1.0, curve->Evaluate(1.0));
    }
}

// The polynomial is 3t^2 - 2t^3. At 2 it gives 12 - 16 = -4 and at -1 it gives 3 + 2 = 5, where a
// clamped curve would return 1 and 0.
TEST(InterpolatorTest, SmoothIsSmoothstepAndNotClamped) {
    const CInterpSmooth smooth;
    struct {
        double t;
        double expected;
    } const cases[] = {
        {0.5, 0.5}, {0.25, 0.15625}, {0.75, 0.84375}, {2.0, -4.0}, {-1.0, 5.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, smooth.Evaluate(c.t)) << c.t;
    }
}

TEST(InterpolatorTest, HermiteCoefficientsFollowTheTangents) {
    struct {
        double a;
        double b;
    } const cases[] = {{2.0, 0.0}, {1.0, 1.0}, {0.0, 0.0}, {3.5, -1.25}, {-2.0, 4.0}};
    for (const auto& c : cases) {
        const CInterpHermiteSpline h(c.a, c.b);
        // Exact: small integers and halves throughout.
        EXPECT_EQ(0.0f, h.coefficients.x);
        EXPECT_EQ(static_cast<float>(c.a), h.coefficients.y);
        // z and w follow from two conditions at t = 1: the value y + z + w is 1, and the slope y +
        // 2z + 3w is the end tangent. For tangents 3.5 and -1.25 this gives z = -2.75 and w =
        // 0.25.
        EXPECT_EQ(static_cast<float>(3.0 - 2.0 * c.a - c.b), h.coefficients.z);
        EXPECT_EQ(static_cast<float>(c.a + c.b - 2.0), h.coefficients.w);
        EXPECT_EQ(c.a, h.startTangent);
        EXPECT_EQ(c.b, h.endTangent);
        // The slopes at the ends are the tangents.
        constexpr double kH = 1.0 / 1024.0;
        // A one-sided difference over 1/1024 is off by roughly the curvature term times the step,
        // at most about 3/1024 = 0.003 for these cases, so 0.02 leaves room.
        EXPECT_NEAR(c.a, (h.Evaluate(kH) - h.Evaluate(0.0)) / kH, 0.02) << c.a << " " << c.b;
        EXPECT_NEAR(c.b, (h.Evaluate(1.0) - h.Evaluate(1.0 - kH)) / kH, 0.02) << c.a << " " << c.b;
    }
}

// With tangents 2 and 0 the coefficients are 0, 2, -1, 0, so the curve is 2t - t^2; at 0.25 that
// is 0.5 - 0.0625 = 0.4375.
TEST(InterpolatorTest, HermiteEaseOutWorkedValues) {
    const CInterpHermiteSpline h(2.0, 0.0);
    EXPECT_EQ(0.4375, h.Evaluate(0.25));
    EXPECT_EQ(0.75, h.Evaluate(0.5));
    EXPECT_EQ(0.9375, h.Evaluate(0.75));
}

TEST(InterpolatorTest, HermiteWithUnitTangentsIsTheLineInFloat) {
    const CInterpHermiteSpline line(1.0, 1.0);
    for (double t : {0.1, 0.3, 0.123456789, 0.5, 0.9}) {
        // z and w are zero here, so what remains is t rounded to float and widened again;
        // comparing with t itself would fail for values such as 0.1.
        EXPECT_EQ(static_cast<double>(static_cast<float>(t)), line.Evaluate(t)) << t;
    }
}

TEST(InterpolatorTest, HermitePowersAreFloatsAndTheSumIsDouble) {
    const CInterpHermiteSpline easeOut(2.0, 0.0);
    const CInterpHermiteSpline steep(3.5, -1.25);
    for (const CInterpHermiteSpline* h : {&easeOut, &steep}) {
        const C4Vector& c = h->coefficients;
        // Counts the arguments where the two ways of evaluating disagree; one of the five is
        // enough, since some may round to the same result.
        int differFromDouble = 0;
        for (double t : {0.1, 0.3, 0.7, 0.123456789, 0.987654321}) {
            // Each power is formed in double and rounded to float once. Squaring t1 instead would
            // round twice and could change the last bit.
            float t1 = static_cast<float>(t);
            float t2 = static_cast<float>(t * t);
            float t3 = static_cast<float>(t * t * t);
            // Each product of coefficient and power is still a float; it is widened only for the
            // additions.
            double expected = static_cast<double>(c.x) + static_cast<double>(c.y * t1) +
                              static_cast<double>(c.z * t2) + static_cast<double>(c.w * t3);
            EXPECT_EQ(expected, h->Evaluate(t)) << t;
            double allDouble = static_cast<double>(c.x) + static_cast<double>(c.y) * t +
                               static_cast<double>(c.z) * (t * t) +
                               static_cast<double>(c.w) * (t * t * t);
            differFromDouble += allDouble != h->Evaluate(t) ? 1 : 0;
        }
        // The rule is visible: plain double evaluation gives other values.
        EXPECT_GT(differFromDouble, 0);
    }
}

TEST(InterpolatorTest, HermiteSetupFollowsChangedTangents) {
    CInterpHermiteSpline h(2.0, 0.0);
    // Writing the tangents does not touch the coefficients, so Setup has to run before the next
    // Evaluate. Here z goes from -1 to 0; with the old coefficients the value at 0.3 would be
    // about 0.51.
    h.startTangent = 1.0;
    h.endTangent = 1.0;
    h.Setup();
    EXPECT_EQ(0.0f, h.coefficients.z);
    EXPECT_EQ(0.0f, h.coefficients.w);
    EXPECT_EQ(static_cast<double>(0.3f), h.Evaluate(0.3));
}

// Expected figures for one residual, the share of the swing still left at t = 1. overshootAt is
// the position of the first peak in 0..1, not in scaled time.
struct SpringCase {
    double residual;
    double timeScale;
    double valueAtOne;
    double cycles;
    double overshootAt;
};

// With stiffness 0.25, damping 0.4, mass 1.
constexpr SpringCase kSpringCases[] = {
    {0.001, 34.538776394910685, 1.0009928454056568, 2.5190496460445763, 0.1725},
    {0.01, 23.025850929940457, 1.0042937787408364, 1.6793664306963842, 0.2588},
    {0.0001, 46.051701859880914, 1.0000631269282495, 3.3587328613927684, 0.1294},
};

TEST(InterpolatorTest, SpringDerivedFieldsAndShape) {
    for (const SpringCase& c : kSpringCases) {
        const CInterpHookeSpring spring(0.25, 0.4, 1.0, c.residual);
        // The time scale is -2 * mass * ln(residual) / damping; for 0.001 that is 2 * 6.9078 / 0.4
        // = 34.539.
        EXPECT_NEAR(c.timeScale, spring.timeScale, 1e-12) << c.residual;
        // This is sqrt(0.25 - 0.4 * 0.4 / 4) = sqrt(0.21), which the residual does not enter.
        EXPECT_NEAR(0.458257569495584, spring.frequency, 1e-14);
        EXPECT_NEAR(c.valueAtOne, spring.Evaluate(1.0), 1e-12) << c.residual;
        EXPECT_NEAR(c.cycles, spring.frequency * spring.timeScale / kTwoPi, 1e-12) << c.residual;
        // The first overshoot has the same height for every residual: only
        // the time scale changes.
        Extremes e = Scan(spring);
        EXPECT_NEAR(1.2784, e.maxValue, 1e-4) << c.residual;
        // The peak lies at about 5.957 in scaled time whatever the residual, so a longer time
        // scale moves it earlier: 5.957 / 34.539 = 0.1725, but 5.957 / 46.052 = 0.1294.
        EXPECT_NEAR(c.overshootAt, e.maxAt, 1e-3) << c.residual;
        EXPECT_GE(e.minValue, 0.0);
    }
}

TEST(InterpolatorTest, SpringDefaultsAreTheStiffSpring) {
    const CInterpHookeSpring spring;
    EXPECT_EQ(0.25, spring.stiffness);
    EXPECT_EQ(0.4, spring.damping);
    EXPECT_EQ(1.0, spring.mass);
    EXPECT_EQ(0.001, spring.residual);
    EXPECT_NEAR(34.538776394910685, spring.timeScale, 1e-12);
}

TEST(InterpolatorTest, SpringEnvelopeDecaysToResidualForOtherParameters) {
    // Whatever stiffness, damping and mass, 1 - value at t = 1 is residual
    // times a cosine.
    const CInterpHookeSpring spring(2.0, 0.5, 2.0, 0.05);
    // A mass other than 1 makes the mass factor count in the result.
    EXPECT_NEAR(-2.0 * 2.0 * std::log(0.05) / 0.5, spring.timeScale, 1e-12);
    EXPECT_NEAR(std::sqrt(2.0 / 2.0 - 0.5 * 0.5 * 2.0 * 2.0 / 4.0), spring.frequency, 1e-14);
    // Dividing by the cosine leaves the bare envelope. This needs a cosine well away from zero;
    // for these parameters it is about -0.33.
    double swing = (1.0 - spring.Evaluate(1.0)) / std::cos(spring.frequency * spring.timeScale);
    EXPECT_NEAR(0.05, swing, 1e-12);
}

TEST(InterpolatorTest, SpringAssignmentReplacesEveryField) {
    CInterpHookeSpring member;
    // Stiffness, damping and mass equal the defaults, so it is the residual and the time scale,
    // from about 34.54 to 23.03, that show the assignment took effect.
    member = CInterpHookeSpring(0.25, 0.4, 1.0, 0.01);
    const CInterpHookeSpring source(0.25, 0.4, 1.0, 0.01);
    EXPECT_EQ(source.stiffness, member.stiffness);
    EXPECT_EQ(source.damping, member.damping);
    EXPECT_EQ(source.mass, member.mass);
    EXPECT_EQ(source.residual, member.residual);
    EXPECT_EQ(source.timeScale, member.timeScale);
    EXPECT_EQ(source.frequency, member.frequency);
    for (double t : {0.1, 0.5, 0.9, 1.0}) {
        EXPECT_EQ(source.Evaluate(t), member.Evaluate(t)) << t;
    }
    // A copy of an assigned spring must carry the derived fields too, as Evaluate depends on them.
    const CInterpHookeSpring copy(member);
    EXPECT_EQ(member.Evaluate(0.37), copy.Evaluate(0.37));
}

TEST(InterpolatorTest, WaveWorkedValuesAndSwing) {
    const CInterpWave wave;
    EXPECT_NEAR(0.783662185463226, wave.Evaluate(0.5), 1e-14);
    Extremes e = Scan(wave);
    // The wave first swings below its start and then above its end before settling, so callers get
    // values outside 0..1.
    EXPECT_NEAR(-0.628, e.minValue, 1e-3);
    EXPECT_NEAR(0.316, e.minAt, 1e-3);
    EXPECT_NEAR(1.623, e.maxValue, 1e-3);
    EXPECT_NEAR(0.632, e.maxAt, 1e-3);
}

// Folds the bits of every curve over a fine grid (and a little beyond 0..1)
// into one value computed on x86-64 Linux: the engine's log2_/exp2_ and the
// module's cosine must give the same bits on every target.
TEST(InterpolatorTest, CurveBitsIdenticalOnEveryTarget) {
    const CInterpSmooth smooth;
    const CInterpHermiteSpline hermite(2.0, 0.0);
    const CInterpHookeSpring stiff;
    const CInterpHookeSpring loose(0.25, 0.4, 1.0, 0.01);
    const CInterpHookeSpring slow(0.25, 0.4, 1.0, 0.0001);
    const CInterpWave wave;
    // The order is part of the expected hash: adding, removing or moving a curve changes it, as
    // does another range or step of i.
    const CInterpolator* curves[] = {&smooth, &hermite, &stiff, &loose, &slow, &wave};
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (const CInterpolator* curve : curves) {
        for (int i = -100; i <= 1100; ++i) {
            // The argument is rounded to float and widened again, so the curves see
            // float-precision progress from -0.1 to 1.1.
            double v = curve->Evaluate(static_cast<double>(static_cast<float>(i / 1000.0)));
            uint64_t b = 0;
            std::memcpy(&b, &v, sizeof b);
            for (int k = 0; k < 8; ++k) {
                // Bytes are taken by shifting, lowest first, so the host's byte order does not
                // matter; the unsigned product wraps modulo 2^64.
                hash = (hash ^ ((b >> (8 * k)) & 0xFF)) * 1099511628211ull;
            }
        }
    }
    EXPECT_EQ(0xDC777B135F507AC4ull, hash) << "curve hash 0x" << std::hex << std::uppercase << hash;
}

// A curve that counts its evaluations and tells -0 from +0 (1/t).
class CountingCurve : public CInterpolator {
public:
    double Evaluate(double t) const override {
        ++calls;
        return 1.0 / t;
    }
    // Mutable because Evaluate is const and the test holds its curves as const objects.
    mutable int calls = 0;
};

// The memo evaluates once per run of arguments equal bit for bit: -0 and +0
// are different arguments, a NaN repeats itself, and every value is the
// curve's own for that argument.
TEST(InterpolatorTest, MemoEvaluatesOncePerRunOfEqualArguments) {
    const double nan = std::nan("");
    const double args[] = {0.25, 0.25, 0.25, 0.5, 0.25, 0.0, -0.0, -0.0, 0.0, nan, nan, 2.0};
    // The runs are 0.25, 0.5, 0.25, +0, -0, +0, NaN and 2. The second 0.25 counts again because
    // only the latest argument is remembered.
    const int runs = 8;
    const CountingCurve curve;
    // A separate object supplies the expected values, so that asking for them does not raise the
    // count under test.
    const CountingCurve reference;
    // The memo evaluates this very object, whose counter is read below, so the curve has to
    // outlive it.
    CEvaluationMemo memo(curve);
    for (double t : args) {
        const double expected = reference.Evaluate(t);
        const double got = memo.Evaluate(t);
        // Compared as bytes because a NaN result is unequal to itself under ==.
        EXPECT_EQ(0, std::memcmp(&expected, &got, sizeof got)) << t;
    }
    EXPECT_EQ(runs, curve.calls);

    // On a real curve the memo's values are the curve's, run after run.
    const CInterpHookeSpring spring(0.25, 0.4, 1.0, 0.01);
    CEvaluationMemo swing(spring);
    // 0.37 comes back after 1.0, so a value left over from another argument would show.
    for (double t : {0.0, 0.0, 0.37, 0.37, 1.0, 0.37, 1.0, 1.0}) {
        EXPECT_EQ(spring.Evaluate(t), swing.Evaluate(t)) << t;
    }
}

} // namespace
