// The curves keep the engine's mix of precisions: Hermite coefficients and
// powers of t are 32-bit, everything else is double.
#include "motion/Interpolator.h"

#include "base/SafeConvert.h"
#include "base/Trig.h"
#include "host/CMath.h"

namespace {

// Rows: the coefficients in powers 1, t, t^2, t^3 of the Hermite basis
// functions for start value, end value, start slope and end slope.
const C44Matrix kHermiteBasis = {{
    {1.0f, 0.0f, -3.0f, 2.0f},
    {0.0f, 0.0f, 3.0f, -2.0f},
    {0.0f, 1.0f, -2.0f, 1.0f},
    {0.0f, 0.0f, -1.0f, 1.0f},
}};

constexpr double kMinusLn2 = -0.6931471805599453;
constexpr double kLog2E = 1.4426950408889634;

} // namespace

double CInterpSmooth::Evaluate(double t) const { return t * t * (3.0 - 2.0 * t); }

CInterpHermiteSpline::CInterpHermiteSpline(double startSlope, double endSlope)
    : startTangent(startSlope), endTangent(endSlope) {
    Setup();
}

void CInterpHermiteSpline::Setup() {
    // Values 0 and 1 at the ends.
    C4Vector ends(0.0f, 1.0f, static_cast<float>(startTangent), static_cast<float>(endTangent));
    coefficients = ends * kHermiteBasis;
}

double CInterpHermiteSpline::Evaluate(double t) const {
    float t1 = static_cast<float>(t);
    float t2 = static_cast<float>(t * t);
    float t3 = static_cast<float>(t * t * t);
    // Float products, double sum.
    double sum = static_cast<double>(coefficients.x);
    sum += static_cast<double>(coefficients.y * t1);
    sum += static_cast<double>(coefficients.z * t2);
    sum += static_cast<double>(coefficients.w * t3);
    return sum;
}

CInterpHookeSpring::CInterpHookeSpring(double k, double d, double m, double r)
    : stiffness(k), damping(d), mass(m), residual(r), timeScale(0.0), frequency(0.0) {
    Setup();
}

void CInterpHookeSpring::Setup() {
    // The envelope e^(-damping*s/(2*mass)) reaches residual at s = timeScale.
    timeScale = CMath::log2_(residual) * kMinusLn2 / damping * mass * 2.0;
    frequency = CMath::sqrt_(stiffness / mass - damping * damping * (mass * mass) / 4.0);
}

double CInterpHookeSpring::Evaluate(double t) const {
    double s = timeScale * t;
    double envelope = CMath::exp2_(-damping * s / (2.0 * mass) * kLog2E);
    return 1.0 - envelope * trig::Cos(frequency * s);
}

double CInterpWave::Evaluate(double t) const {
    double weight = 1.0 - 4.0 * ((t - 0.5) * (t - 0.5));
    return t * t * (3.0 - 2.0 * t) + trig::Cos(10.0 * t) * weight;
}

double CEvaluationMemo::Evaluate(double t) {
    const uint64_t bits = BitsOf(t);
    if (!valid || bits != lastBits) {
        lastValue = curve.Evaluate(t);
        lastBits = bits;
        valid = true;
    }
    return lastValue;
}
