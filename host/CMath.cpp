// log2_ and exp2_ use only operations IEEE 754 rounds exactly (+ - * / and
// bit access), evaluated in a fixed order, so that every target gives the
// same bits; the platform libraries differ in their last bit.
#include "host/CMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

uint64_t Bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

double FromBits(uint64_t b) {
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// 2^k for a normal power of two, -1022 <= k <= 1023.
double Pow2(int k) { return FromBits(static_cast<uint64_t>(k + 1023) << 52); }

// 1 / ln 2 as a sum: the high part has 32 significant bits, so its product
// with a 21-bit value is exact.
constexpr double kInvLn2Hi = 0x1.71547652p+0;
constexpr double kInvLn2Lo = 0x1.705fc2eefa2p-33;

// ln 2 as a sum of two doubles (the pair carries about 106 bits).
constexpr double kLn2Hi = 0x1.62e42fefa39efp-1;
constexpr double kLn2Lo = 0x1.abc9e3b39803fp-56;

// Dekker's exact product: a * b == hi + lo. Needs no fused multiply-add
// (the build forbids contraction).
void TwoProduct(double a, double b, double& hi, double& lo) {
    constexpr double kSplit = 134217729.0; // 2^27 + 1
    double ca = kSplit * a;
    double ah = ca - (ca - a);
    double al = a - ah;
    double cb = kSplit * b;
    double bh = cb - (cb - b);
    double bl = b - bh;
    hi = a * b;
    lo = ((ah * bh - hi) + ah * bl + al * bh) + al * bl;
}

// 2 * atanh(s) = ln((1 + s) / (1 - s)) = 2s + s * R(s^2); R's series
// coefficients are 2 / (2k + 1). With |s| <= 0.1716 the tenth term is below
// 2^-50 of the first, and R itself enters the result scaled by about s^2.
double AtanhTail(double z) {
    double r = 2.0 / 21.0;
    r = 2.0 / 19.0 + z * r;
    r = 2.0 / 17.0 + z * r;
    r = 2.0 / 15.0 + z * r;
    r = 2.0 / 13.0 + z * r;
    r = 2.0 / 11.0 + z * r;
    r = 2.0 / 9.0 + z * r;
    r = 2.0 / 7.0 + z * r;
    r = 2.0 / 5.0 + z * r;
    r = 2.0 / 3.0 + z * r;
    return z * r;
}

// (e^t - 1 - t) / t^2 by its Taylor series, |t| <= 0.35: the 1/14! term
// is below 2^-53 of the result.
double ExpTail(double t) {
    double p = 1.0 / 87178291200.0; // 1/14!
    p = 1.0 / 6227020800.0 + t * p;
    p = 1.0 / 479001600.0 + t * p;
    p = 1.0 / 39916800.0 + t * p;
    p = 1.0 / 3628800.0 + t * p;
    p = 1.0 / 362880.0 + t * p;
    p = 1.0 / 40320.0 + t * p;
    p = 1.0 / 5040.0 + t * p;
    p = 1.0 / 720.0 + t * p;
    p = 1.0 / 120.0 + t * p;
    p = 1.0 / 24.0 + t * p;
    p = 1.0 / 6.0 + t * p;
    p = 0.5 + t * p;
    return p;
}

} // namespace

float CMath::sqrt_(float v) { return std::sqrt(v); }

double CMath::sqrt_(double v) { return std::sqrt(v); }

float CMath::sqrtinv_(float v) {
    return static_cast<float>(1.0 / std::sqrt(static_cast<double>(v)));
}

double CMath::log2_(double v) {
    if (v != v) {
        return v;
    }
    if (v == 0.0) {
        return -std::numeric_limits<double>::infinity();
    }
    if (v < 0.0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (v == std::numeric_limits<double>::infinity()) {
        return v;
    }
    int e = 0;
    if (v < 0x1p-1022) {
        v *= 0x1p54; // subnormal: normalise exactly
        e = -54;
    }
    uint64_t b = Bits(v);
    e += static_cast<int>(b >> 52) - 1023;
    // m in [1, 2), then moved to [sqrt(1/2), sqrt(2)) so that |f| stays small.
    double m = FromBits((b & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    if (m > 1.4142135623730951) {
        m *= 0.5;
        e += 1;
    }
    double f = m - 1.0; // exact (Sterbenz)
    if (f == 0.0) {
        return static_cast<double>(e);
    }
    // ln(1 + f) = f - f^2/2 + s * (f^2/2 + R), s = f / (2 + f).
    double hfsq = 0.5 * f * f;
    double s = f / (2.0 + f);
    double r = AtanhTail(s * s);
    // hi keeps 21 significant bits so that hi * kInvLn2Hi is exact; lo carries
    // everything else of ln(1 + f).
    double hi = FromBits(Bits(f - hfsq) & 0xFFFFFFFF00000000ull);
    double lo = (f - hi) - hfsq + s * (hfsq + r);
    double valHi = hi * kInvLn2Hi;
    double valLo = (lo + hi) * kInvLn2Lo + lo * kInvLn2Hi;
    // Add the exponent with the rounding error of that sum kept (|e| >= 1 >
    // |valHi|, or e == 0 and the correction is 0).
    double y = static_cast<double>(e);
    double w = y + valHi;
    valLo += (y - w) + valHi;
    return valLo + w;
}

double CMath::exp2_(double v) {
    if (v != v) {
        return v;
    }
    if (v >= 1024.0) {
        return std::numeric_limits<double>::infinity();
    }
    if (v < -1080.0) {
        return 0.0; // below half the smallest subnormal
    }
    // v = k + r with k the nearest integer, |r| <= 1/2; r is exact.
    double k = std::floor(v + 0.5);
    double r = v - k;
    double y = 1.0;
    if (r != 0.0) {
        // t = r * ln 2 as an unevaluated sum tHi + tLo.
        double pHi, pLo;
        TwoProduct(r, kLn2Hi, pHi, pLo);
        pLo += r * kLn2Lo;
        double tHi = pHi + pLo;
        double tLo = pLo - (tHi - pHi);
        // e^t = 1 + tHi + (tHi^2 * tail + tLo * e^tHi); 1 + tHi is summed with
        // its rounding error kept, as |tHi| < 1.
        double q = tHi * tHi * ExpTail(tHi);
        double sum = 1.0 + tHi;
        double err = (1.0 - sum) + tHi;
        y = sum + (err + (q + tLo * (1.0 + tHi + q)));
    }
    // Scale by 2^k in at most two exact steps, the last one rounding once
    // when the result is subnormal.
    int n = static_cast<int>(k);
    if (n > 1023) {
        return y * Pow2(1023) * Pow2(n - 1023);
    }
    if (n < -1022) {
        return y * Pow2(n + 1022) * Pow2(-1022);
    }
    return y * Pow2(n);
}
