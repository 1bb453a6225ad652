// Argument reduction by pi/2 and minimax kernels on [-pi/4, pi/4] for sine
// and cosine; reduction to [0, 7/16] around four anchors for the arctangent.
// Only +, -, *, / and exact operations are used, so with SSE2 doubles and no
// fused multiply-add every target produces the same bits. Error is below one
// unit in the last place for every finite argument.
#include "base/Trig.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace trig {
namespace {

constexpr double kPiOver4 = 0x1.921fb54442d18p-1;
constexpr double kPiOver2 = 0x1.921fb54442d18p+0;
constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kThreePiOver4 = 0x1.2d97c7f3321d2p+1;
// pi/2 - kPiOver2 and pi - kPi.
constexpr double kPiOver2Lo = 0x1.1a62633145c07p-54;
constexpr double kPiLo = 0x1.1a62633145c07p-53;

constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// pi/2 in three 33-bit parts and a tail: n times any of the parts is exact
// for n < 2^20, which bounds the range of the short reduction.
constexpr double kPio2Part1 = 0x1.921fb54400000p+0;
constexpr double kPio2Part2 = 0x1.0b4611a600000p-34;
constexpr double kPio2Part3 = 0x1.3198a2e000000p-69;
constexpr double kPio2Tail = 0x1.b839a252049c1p-104;
constexpr double kShortReductionLimit = 0x1p20 * kPiOver2;

// Below this sin(x) rounds to x and cos(x) to 1.
constexpr double kTiny = 0x1p-27;

// Bits of 2/pi after the binary point, most significant first: enough for
// the largest finite double plus the window the long reduction multiplies.
constexpr uint32_t kTwoOverPiBits[] = {
    0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041, 0xFE5163AB, 0xDEBBC561,
    0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C, 0xFE1DEB1C, 0xB129A73E, 0xE88235F5, 0x2EBB4484,
    0xE99C7026, 0xB45F7E41, 0x3991D639, 0x835339F4, 0x9C845F8B, 0xBDF9283B, 0x1FF897FF, 0xDE05980F,
    0xEF2F118B, 0x5A0A6D1F, 0x6D367ECF, 0x27CB09B7, 0x4F463F66, 0x9E5FEA2D, 0x7527BAC7, 0xEBE5F17B,
    0x3D0739F7, 0x8A5292EA, 0x6BFB5FB1, 0x1F8D5D08, 0x56033046, 0xFC7B6BAB, 0xF0CFBC20, 0x9AF4361D,
};
constexpr int kTwoOverPiWords =
    static_cast<int>(sizeof(kTwoOverPiBits) / sizeof(kTwoOverPiBits[0]));
// Window of 2/pi multiplied by the 53-bit significand: 190 fraction bits
// leave more than 120 after the worst cancellation a double can cause.
constexpr int kWindowWords = 6;

// An unevaluated sum hi + lo with |lo| <= half an ulp of hi.
struct DoubleDouble {
    double hi;
    double lo;
};

// a + b exactly, whatever their magnitudes.
DoubleDouble TwoSum(double a, double b) {
    double s = a + b;
    double bb = s - a;
    double err = (a - (s - bb)) + (b - bb);
    return {s, err};
}

// a + b exactly, for |a| >= |b| or a == 0.
DoubleDouble FastTwoSum(double a, double b) {
    double s = a + b;
    return {s, b - (s - a)};
}

// a * b exactly (Dekker), for |a|, |b| far from overflow.
DoubleDouble TwoProduct(double a, double b) {
    constexpr double kSplitter = 134217729.0; // 2^27 + 1
    double ca = kSplitter * a;
    double ah = ca - (ca - a);
    double al = a - ah;
    double cb = kSplitter * b;
    double bh = cb - (cb - b);
    double bl = b - bh;
    double p = a * b;
    double err = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
    return {p, err};
}

// sin(x + y) for |x + y| <= about pi/4, y below half an ulp of x.
double KernelSin(double x, double y) {
    constexpr double S1 = -0x1.5555555555549p-3;
    constexpr double S2 = 0x1.111111110f8a6p-7;
    constexpr double S3 = -0x1.a01a019c161d5p-13;
    constexpr double S4 = 0x1.71de357b1fe7dp-19;
    constexpr double S5 = -0x1.ae5e68a2b9cebp-26;
    constexpr double S6 = 0x1.5d93a5acfd57cp-33;
    double z = x * x;
    double w = z * z;
    double r = S2 + z * (S3 + z * S4) + z * w * (S5 + z * S6);
    double v = z * x;
    return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

// cos(x + y) under the same conditions.
double KernelCos(double x, double y) {
    constexpr double C1 = 0x1.555555555554cp-5;
    constexpr double C2 = -0x1.6c16c16c15177p-10;
    constexpr double C3 = 0x1.a01a019cb159p-16;
    constexpr double C4 = -0x1.27e4f809c52adp-22;
    constexpr double C5 = 0x1.1ee9ebdb4b1c4p-29;
    constexpr double C6 = -0x1.8fae9be8838d4p-37;
    double z = x * x;
    double w = z * z;
    double r = z * (C1 + z * (C2 + z * C3)) + w * w * (C4 + z * (C5 + z * C6));
    double hz = 0.5 * z;
    double one = 1.0 - hz;
    // (1 - one) - hz recovers what rounding 1 - hz lost.
    return one + (((1.0 - one) - hz) + (z * r - x * y));
}

// ax in (pi/4, kShortReductionLimit): ax = n*pi/2 + r, r returned as hi + lo.
int ReduceShort(double ax, DoubleDouble& r) {
    // The sum lies in 1..2^20 + 1/2, where truncation is the floor and
    // needs no rounding sequence (SSE2 has no floor instruction).
    double fn = static_cast<double>(static_cast<int32_t>(ax * kTwoOverPi + 0.5));
    // Exact: fn*Part1 is representable and within a factor 2 of ax.
    double head = ax - fn * kPio2Part1;
    DoubleDouble s = TwoSum(head, -(fn * kPio2Part2));
    DoubleDouble t = TwoSum(s.hi, -(fn * kPio2Part3));
    double lo = (s.lo + t.lo) - fn * kPio2Tail;
    r = FastTwoSum(t.hi, lo);
    return static_cast<int>(fn);
}

// 32 bits of 2/pi starting at bit index first (0 = the 2^-1 bit); bits
// before the binary point are 0.
uint32_t TwoOverPiWindow(int first) {
    // Offsetting by 64 bits keeps the division and remainder non-negative
    // (first >= -64 for every double handled here).
    int shifted = first + 64;
    int word = shifted / 32 - 2;
    int shift = shifted % 32;
    auto at = [](int i) -> uint32_t {
        return i >= 0 && i < kTwoOverPiWords ? kTwoOverPiBits[i] : 0u;
    };
    uint32_t high = at(word);
    if (shift == 0) {
        return high;
    }
    return (high << shift) | (at(word + 1) >> (32 - shift));
}

// Any finite ax >= kShortReductionLimit: ax*(2/pi) modulo 4 from the bits of
// 2/pi that matter at ax's exponent, with a multi-word integer product.
int ReduceLong(double ax, DoubleDouble& r) {
    int exponent = 0;
    double fraction = std::frexp(ax, &exponent);
    // ax = m * 2^e with m a 53-bit integer.
    uint64_t m = static_cast<uint64_t>(static_cast<int64_t>(std::ldexp(fraction, 53)));
    int e = exponent - 53;

    // Bits of 2/pi whose weight times 2^e is 4 or more give multiples of 4;
    // the window starts at weight 2 (bit index e - 2).
    uint32_t window[kWindowWords]; // least significant word first
    for (int k = 0; k < kWindowWords; ++k) {
        window[kWindowWords - 1 - k] = TwoOverPiWindow(e - 2 + 32 * k);
    }
    uint32_t mWords[2] = {static_cast<uint32_t>(m), static_cast<uint32_t>(m >> 32)};
    // The product m * window modulo 2^192: two integer bits, 190 fraction bits.
    uint32_t p[kWindowWords] = {};
    for (int i = 0; i < 2; ++i) {
        uint64_t carry = 0;
        for (int k = 0; k + i < kWindowWords; ++k) {
            uint64_t t = static_cast<uint64_t>(mWords[i]) * window[k] + p[k + i] + carry;
            p[k + i] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
    }
    int n = static_cast<int>(p[kWindowWords - 1] >> 30);
    p[kWindowWords - 1] &= 0x3FFFFFFFu;
    bool negative = (p[kWindowWords - 1] & 0x20000000u) != 0;
    if (negative) {
        // Fraction >= 1/2: take the next multiple and the negated remainder
        // 2^190 - p, formed as the two's complement within 190 bits.
        ++n;
        uint64_t carry = 1;
        for (int k = 0; k < kWindowWords; ++k) {
            uint64_t t = static_cast<uint64_t>(static_cast<uint32_t>(~p[k])) + carry;
            p[k] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        p[kWindowWords - 1] &= 0x3FFFFFFFu;
    }
    DoubleDouble f = {0.0, 0.0};
    for (int k = kWindowWords - 1; k >= 0; --k) {
        double limb = std::ldexp(static_cast<double>(p[k]), 32 * k - 190);
        DoubleDouble s = TwoSum(f.hi, limb);
        f = FastTwoSum(s.hi, s.lo + f.lo);
    }
    // r = f * pi/2 with the product of the leading parts exact.
    DoubleDouble prod = TwoProduct(f.hi, kPiOver2);
    double lo = prod.lo + (f.hi * kPiOver2Lo + f.lo * kPiOver2);
    r = FastTwoSum(prod.hi, lo);
    if (negative) {
        r.hi = -r.hi;
        r.lo = -r.lo;
    }
    return n & 3;
}

// ax finite, ax > pi/4.
int Reduce(double ax, DoubleDouble& r) {
    if (ax < kShortReductionLimit) {
        return ReduceShort(ax, r);
    }
    return ReduceLong(ax, r);
}

// The exponent std::frexp gives a finite non-zero v. Read from the bits for
// normal numbers: the library call cost more than the test it feeds, twice
// for every angle. Subnormals, which no glyph's direction reaches, take
// the call.
int BinaryExponent(double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased != 0) {
        return biased - 1022;
    }
    int exponent = 0;
    std::frexp(v, &exponent);
    return exponent;
}

// atan(x) for x >= 0 or NaN, below one ulp: atan(x) = atan(c) + atan((x - c)/(1 + c*x))
// for an anchor c in {1/2, 1, 3/2, infinity} leaves an argument below 7/16.
double AtanNonNegative(double x) {
    constexpr double kAtanHi[] = {0x1.dac670561bb4fp-2, 0x1.921fb54442d18p-1, 0x1.f730bd281f69bp-1,
                                  0x1.921fb54442d18p+0};
    constexpr double kAtanLo[] = {0x1.a2b7f222f65e2p-56, 0x1.1a62633145c07p-55,
                                  0x1.007887af0cbbdp-56, 0x1.1a62633145c07p-54};
    constexpr double kAT[] = {
        0x1.555555555550dp-2, -0x1.999999998ebc4p-3, 0x1.24924920083ffp-3, -0x1.c71c6fe231671p-4,
        0x1.745cdc54c206ep-4, -0x1.3b0f2af749a6dp-4, 0x1.10d66a0d03d51p-4, -0x1.dde2d52defd9ap-5,
        0x1.97b4b24760debp-5, -0x1.2b4442c6a6c2fp-5, 0x1.0ad3ae322da11p-6,
    };
    if (!(x == x)) {
        return x;
    }
    if (x >= 0x1p66) {
        return kAtanHi[3] + kAtanLo[3];
    }
    int id = -1;
    if (x < 0.4375) {
        if (x < kTiny) {
            return x;
        }
    } else if (x < 1.1875) {
        if (x < 0.6875) {
            id = 0;
            x = (2.0 * x - 1.0) / (2.0 + x);
        } else {
            id = 1;
            x = (x - 1.0) / (x + 1.0);
        }
    } else if (x < 2.4375) {
        id = 2;
        x = (x - 1.5) / (1.0 + 1.5 * x);
    } else {
        id = 3;
        x = -1.0 / x;
    }
    double z = x * x;
    double w = z * z;
    // Odd and even coefficients in w, two independent chains.
    double s1 =
        z * (kAT[0] + w * (kAT[2] + w * (kAT[4] + w * (kAT[6] + w * (kAT[8] + w * kAT[10])))));
    double s2 = w * (kAT[1] + w * (kAT[3] + w * (kAT[5] + w * (kAT[7] + w * kAT[9]))));
    if (id < 0) {
        return x - x * (s1 + s2);
    }
    return kAtanHi[id] - ((x * (s1 + s2) - kAtanLo[id]) - x);
}

} // namespace

double Sin(double x) {
    double ax = std::fabs(x);
    if (ax <= kPiOver4) {
        // Also keeps the sign of a zero.
        if (ax < kTiny) {
            return x;
        }
        return KernelSin(x, 0.0);
    }
    if (!(ax <= 1.7976931348623157e308)) {
        return x - x; // NaN for infinities, NaN stays NaN
    }
    DoubleDouble r;
    int n = Reduce(ax, r) & 3;
    double v = 0.0;
    switch (n) {
    case 0:
        v = KernelSin(r.hi, r.lo);
        break;
    case 1:
        v = KernelCos(r.hi, r.lo);
        break;
    case 2:
        v = -KernelSin(r.hi, r.lo);
        break;
    default:
        v = -KernelCos(r.hi, r.lo);
        break;
    }
    return x < 0.0 ? -v : v;
}

double Cos(double x) {
    double ax = std::fabs(x);
    if (ax <= kPiOver4) {
        if (ax < kTiny) {
            return 1.0;
        }
        return KernelCos(ax, 0.0);
    }
    if (!(ax <= 1.7976931348623157e308)) {
        return x - x;
    }
    DoubleDouble r;
    int n = Reduce(ax, r) & 3;
    switch (n) {
    case 0:
        return KernelCos(r.hi, r.lo);
    case 1:
        return -KernelSin(r.hi, r.lo);
    case 2:
        return -KernelCos(r.hi, r.lo);
    default:
        return KernelSin(r.hi, r.lo);
    }
}

void CosSin(double x, double* c, double* s) {
    // The steps of Cos and Sin above, sharing the reduction both make of |x|.
    double ax = std::fabs(x);
    if (ax <= kPiOver4) {
        if (ax < kTiny) {
            *c = 1.0;
            *s = x;
            return;
        }
        *c = KernelCos(ax, 0.0);
        *s = KernelSin(x, 0.0);
        return;
    }
    if (!(ax <= 1.7976931348623157e308)) {
        *c = x - x;
        *s = x - x;
        return;
    }
    DoubleDouble r;
    int n = Reduce(ax, r) & 3;
    const double kc = KernelCos(r.hi, r.lo);
    const double ks = KernelSin(r.hi, r.lo);
    double sv = 0.0;
    switch (n) {
    case 0:
        *c = kc;
        sv = ks;
        break;
    case 1:
        *c = -ks;
        sv = kc;
        break;
    case 2:
        *c = -kc;
        sv = -ks;
        break;
    default:
        *c = ks;
        sv = -kc;
        break;
    }
    *s = x < 0.0 ? -sv : sv;
}

double Atan2(double y, double x) {
    if (!(x == x) || !(y == y)) {
        return x + y;
    }
    bool yNegative = std::signbit(y);
    bool xNegative = std::signbit(x);
    if (x == 1.0) {
        double a = AtanNonNegative(std::fabs(y));
        return yNegative ? -a : a;
    }
    if (y == 0.0) {
        // The sign of a zero x counts: atan2(+-0, -0) is +-pi.
        if (!xNegative) {
            return y;
        }
        return yNegative ? -kPi : kPi;
    }
    if (x == 0.0) {
        return yNegative ? -kPiOver2 : kPiOver2;
    }
    double ax = std::fabs(x);
    double ay = std::fabs(y);
    constexpr double kMax = 1.7976931348623157e308;
    if (ax > kMax) {
        double a = 0.0;
        if (ay > kMax) {
            a = xNegative ? kThreePiOver4 : kPiOver4;
        } else {
            a = xNegative ? kPi : 0.0;
        }
        return yNegative ? -a : a;
    }
    if (ay > kMax) {
        return yNegative ? -kPiOver2 : kPiOver2;
    }

    const int ey = BinaryExponent(ay);
    const int ex = BinaryExponent(ax);
    double z = 0.0;
    if (ey - ex > 60) {
        // |y/x| > 2^59: pi/2 to within the rounding, with no quadrant fold below.
        z = kPiOver2 + 0.5 * kPiLo;
        return yNegative ? -z : z;
    }
    if (xNegative && ey - ex < -60) {
        z = 0.0; // |y/x| < 2^-59 contributes nothing next to pi
    } else {
        z = AtanNonNegative(ay / ax);
    }
    if (!xNegative) {
        return yNegative ? -z : z;
    }
    double a = kPi - (z - kPiLo);
    return yNegative ? -a : a;
}

} // namespace trig
