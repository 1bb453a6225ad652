// Accuracy of trig::Sin/Cos/Atan2 against high-precision references and the
// platform library, the IEEE special values, and exact bits that every
// target must reproduce.
#include "base/Trig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kPiOver2 = 0x1.921fb54442d18p+0;
constexpr double kPiOver4 = 0x1.921fb54442d18p-1;
constexpr double kThreePiOver4 = 0x1.2d97c7f3321d2p+1;

uint64_t Bits(double v) {
    uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Doubles mapped to integers that are consecutive in value order (-0 and +0
// both map to 0), so that a difference counts units in the last place.
int64_t Ordered(double v) {
    uint64_t b = Bits(v);
    int64_t magnitude = static_cast<int64_t>(b & 0x7FFFFFFFFFFFFFFFull);
    return (b >> 63) != 0 ? -magnitude : magnitude;
}

uint64_t UlpDistance(double a, double b) {
    int64_t oa = Ordered(a);
    int64_t ob = Ordered(b);
    return oa > ob ? static_cast<uint64_t>(oa) - static_cast<uint64_t>(ob)
                   : static_cast<uint64_t>(ob) - static_cast<uint64_t>(oa);
}

::testing::AssertionResult SameDouble(double expected, double actual) {
    if (Bits(expected) == Bits(actual) || (std::isnan(expected) && std::isnan(actual))) {
        return ::testing::AssertionSuccess();
    }
    char text[128];
    std::snprintf(text, sizeof text, "expected %a, got %a", expected, actual);
    return ::testing::AssertionFailure() << text;
}

// Correctly rounded values from 2000-bit arithmetic: the hardest reduction
// known for doubles, both sides of the change between the short and the long
// reduction, near multiples of pi/2, and the ends of the range.
struct SinCosReference {
    double x;
    double sinX;
    double cosX;
};

constexpr SinCosReference kReferences[] = {
    {0x1.6ac5b262ca1ffp+849, 0x1.0000000000000p+0, -0x1.14ae72e6ba22fp-61},
    {0x1.2b17b56a677bap+551, -0x1.86f58124f1bc2p-1, 0x1.4a9918a31d93fp-1},
    {0x1.0f0cf064dd592p+73, -0x1.b453ab76bf397p-1, 0x1.0be2cef01c8f4p-1},
    {0x1.fffffffffffffp+1023, 0x1.452fc98b34e97p-8, -0x1.fffe62ecfab75p-1},
    {0x1.921fb54442d18p+20, -0x1.1a62633145c07p-34, 0x1.0000000000000p+0},
    {0x1.921fb54442d19p+20, 0x1.72cece675d1fdp-33, 0x1.0000000000000p+0},
    {0x1.6300000000000p+8, -0x1.f9bd0307d1de3p-16, -0x1.fffffffc18e4cp-1},
    {0x1.9639000000000p+16, -0x1.40efdf1eb8de7p-16, 0x1.fffffffe6da77p-1},
    {0x1.921fb54442d18p+0, 0x1.0000000000000p+0, 0x1.1a62633145c07p-54},
    {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53, -0x1.0000000000000p+0},
    {0x1.2d97c7f3321d2p+2, -0x1.0000000000000p+0, -0x1.a79394c9e8a0ap-53},
    {0x1.86a0000000000p+16, 0x1.24daa9c527e96p-5, -0x1.ffac3841b3da7p-1},
    {0x1.c000000000000p+2, 0x1.50608c26d0a08p-1, 0x1.81ff79ed92017p-1},
    {0x1.921fb54442d18p-1, 0x1.6a09e667f3bccp-1, 0x1.6a09e667f3bcdp-1},
    {0x1.0000000000000p-26, 0x1.0000000000000p-26, 0x1.fffffffffffffp-1},
    {0x1.56e1fc2f8f359p-997, 0x1.56e1fc2f8f359p-997, 0x1.0000000000000p+0},
};

TEST(TrigTest, SinCosWithinOneUlpOfHighPrecisionReference) {
    for (const SinCosReference& c : kReferences) {
        for (double sign : {1.0, -1.0}) {
            double x = sign * c.x;
            EXPECT_LE(UlpDistance(trig::Sin(x), sign * c.sinX), 1u) << std::hexfloat << x;
            EXPECT_LE(UlpDistance(trig::Cos(x), c.cosX), 1u) << std::hexfloat << x;
        }
    }
}

struct SweepRange {
    const char* name;
    double low;
    double high;
};

// Uniform in each range; the ranges put the kernels alone, the short
// reduction, its upper limit and the long reduction each under test.
constexpr SweepRange kSinCosRanges[] = {
    {"kernel", -0.7853981633974483, 0.7853981633974483},
    {"few turns", -10.0, 10.0},
    {"effects", -1.0e5, 1.0e5},
    {"short reduction limit", 1.6e6, 1.7e6},
    {"long reduction", -1.0e12, 1.0e12},
};

// Largest difference from the platform library. Both sides are below one ulp
// from the true value, so they may differ by one ulp where they round apart.
constexpr uint64_t kLibraryTolerance = 1;

// Some run-time libraries compute sin and cos with the x87 instructions,
// whose 66-bit pi loses millions of ulps near multiples of pi; such a library
// cannot judge ours. The bit-identity guards below carry the native result
// over. Arguments beyond 2^64 are left out of the probe: good libraries
// miss the hardest reduction there by a few ulps, which a random sweep never
// meets.
bool LibrarySinCosAreAccurate() {
    for (const SinCosReference& c : kReferences) {
        // Through a volatile so that the compiler cannot fold the call with
        // its own exact arithmetic.
        volatile double probe = c.x;
        double x = probe;
        if (x < 0x1p64 &&
            (UlpDistance(std::sin(x), c.sinX) > 1 || UlpDistance(std::cos(x), c.cosX) > 1)) {
            return false;
        }
    }
    return true;
}

TEST(TrigTest, SinCosMatchLibraryOnSeededSweep) {
    if (!LibrarySinCosAreAccurate()) {
        GTEST_SKIP() << "the platform sin/cos are not accurate enough to compare with";
    }
    std::mt19937_64 random(20240611);
    for (const SweepRange& range : kSinCosRanges) {
        std::uniform_real_distribution<double> pick(range.low, range.high);
        uint64_t worstSin = 0;
        uint64_t worstCos = 0;
        double worstSinAt = 0.0;
        double worstCosAt = 0.0;
        for (int i = 0; i < 200000; ++i) {
            double x = pick(random);
            uint64_t ds = UlpDistance(trig::Sin(x), std::sin(x));
            uint64_t dc = UlpDistance(trig::Cos(x), std::cos(x));
            if (ds > worstSin) {
                worstSin = ds;
                worstSinAt = x;
            }
            if (dc > worstCos) {
                worstCos = dc;
                worstCosAt = x;
            }
        }
        EXPECT_LE(worstSin, kLibraryTolerance)
            << range.name << " sin at " << std::hexfloat << worstSinAt;
        EXPECT_LE(worstCos, kLibraryTolerance)
            << range.name << " cos at " << std::hexfloat << worstCosAt;
    }
}

TEST(TrigTest, SinCosMatchLibraryAcrossExponents) {
    if (!LibrarySinCosAreAccurate()) {
        GTEST_SKIP() << "the platform sin/cos are not accurate enough to compare with";
    }
    // Random significands at every binary exponent from 2^-30 to 2^1023,
    // so that every word of the 2/pi table is used.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> significand(1.0, 2.0);
    for (int e = -30; e <= 1023; ++e) {
        for (int i = 0; i < 40; ++i) {
            double x = std::ldexp(significand(random), e);
            ASSERT_LE(UlpDistance(trig::Sin(x), std::sin(x)), kLibraryTolerance)
                << std::hexfloat << x;
            ASSERT_LE(UlpDistance(trig::Cos(x), std::cos(x)), kLibraryTolerance)
                << std::hexfloat << x;
        }
    }
}

TEST(TrigTest, SinCosStayInUnitRange) {
    std::mt19937_64 random(99);
    for (int i = 0; i < 100000; ++i) {
        uint64_t bits = random() & 0x7FEFFFFFFFFFFFFFull; // finite, either sign below
        double x = 0.0;
        std::memcpy(&x, &bits, sizeof x);
        double s = trig::Sin(i % 2 == 0 ? x : -x);
        double c = trig::Cos(x);
        ASSERT_TRUE(s >= -1.0 && s <= 1.0) << std::hexfloat << x;
        ASSERT_TRUE(c >= -1.0 && c <= 1.0) << std::hexfloat << x;
    }
}

TEST(TrigTest, Atan2MatchesLibraryOnSeededSweep) {
    std::mt19937_64 random(31337);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-70, 70);
    uint64_t worst = 0;
    double worstY = 0.0;
    double worstX = 0.0;
    for (int i = 0; i < 400000; ++i) {
        // Alternate between similar magnitudes (the fold points 7/16 ... 39/16
        // of |y/x|) and ratios far from 1.
        double y = unit(random);
        double x = unit(random);
        if (i % 2 == 1) {
            y = std::ldexp(y, exponent(random));
        }
        double d = static_cast<double>(UlpDistance(trig::Atan2(y, x), std::atan2(y, x)));
        if (d > worst) {
            worst = static_cast<uint64_t>(d);
            worstY = y;
            worstX = x;
        }
    }
    EXPECT_LE(worst, kLibraryTolerance) << std::hexfloat << "y " << worstY << " x " << worstX;
}

TEST(TrigTest, SinCosSpecialValues) {
    EXPECT_TRUE(SameDouble(0.0, trig::Sin(0.0)));
    EXPECT_TRUE(SameDouble(-0.0, trig::Sin(-0.0)));
    EXPECT_TRUE(SameDouble(1.0, trig::Cos(0.0)));
    EXPECT_TRUE(SameDouble(1.0, trig::Cos(-0.0)));
    EXPECT_TRUE(SameDouble(-0x1p-1074, trig::Sin(-0x1p-1074)));
    for (double x : {kInf, -kInf, kNaN}) {
        EXPECT_TRUE(std::isnan(trig::Sin(x))) << x;
        EXPECT_TRUE(std::isnan(trig::Cos(x))) << x;
    }
    // Odd and even symmetry hold bit for bit.
    for (double x : {0.3, 2.0, 1234.5, 3.0e9, 1.0e200}) {
        EXPECT_TRUE(SameDouble(-trig::Sin(x), trig::Sin(-x))) << x;
        EXPECT_TRUE(SameDouble(trig::Cos(x), trig::Cos(-x))) << x;
    }
}

struct Atan2Case {
    double y;
    double x;
    double expected;
};

// The C rules; the sign of each zero matters and is compared bit for bit.
constexpr Atan2Case kAtan2Special[] = {
    {0.0, 0.0, 0.0},
    {-0.0, 0.0, -0.0},
    {0.0, -0.0, kPi},
    {-0.0, -0.0, -kPi},
    {0.0, -1.0, kPi},
    {-0.0, -1.0, -kPi},
    {0.0, 1.0, 0.0},
    {-0.0, 1.0, -0.0},
    {0.0, 3.5, 0.0},
    {-0.0, 3.5, -0.0},
    {0.0, -kInf, kPi},
    {-0.0, -kInf, -kPi},
    {0.0, kInf, 0.0},
    {-0.0, kInf, -0.0},
    {1.0, 0.0, kPiOver2},
    {1.0, -0.0, kPiOver2},
    {-1.0, 0.0, -kPiOver2},
    {-1.0, -0.0, -kPiOver2},
    {2.0, -kInf, kPi},
    {-2.0, -kInf, -kPi},
    {2.0, kInf, 0.0},
    {-2.0, kInf, -0.0},
    {kInf, 5.0, kPiOver2},
    {-kInf, -5.0, -kPiOver2},
    {kInf, 1.0, kPiOver2},
    {kInf, kInf, kPiOver4},
    {-kInf, kInf, -kPiOver4},
    {kInf, -kInf, kThreePiOver4},
    {-kInf, -kInf, -kThreePiOver4},
    {1.0, 1.0, kPiOver4},
    {-1.0, -1.0, -kThreePiOver4},
    {1.0e300, 1.0e-300, kPiOver2},
    {-1.0e-300, -1.0e300, -kPi},
    {1.0e-300, 1.0e300, 0.0},
    {-1.0e-300, 1.0e300, -0.0},
    // Subnormal sides: the ratio decides as for normal numbers.
    {0x1p-1000, 0x1p-1074, kPiOver2},
    {-0x1p-1000, -0x1p-1074, -kPiOver2},
    {0x1p-1074, -0x1p-1000, kPi},
    {0x1p-1074, 0x1p-1040, 0x1p-34},
    {-0x1p-1060, 0x1p-1026, -0x1p-34},
    {-0x1p-1074, 0x1p-1074, -kPiOver4},
    {0x1p-1073, -0x1p-1073, kThreePiOver4},
    {kNaN, 1.0, kNaN},
    {1.0, kNaN, kNaN},
    {kNaN, kNaN, kNaN},
    {kInf, kNaN, kNaN},
};

TEST(TrigTest, Atan2SpecialValues) {
    for (const Atan2Case& c : kAtan2Special) {
        EXPECT_TRUE(SameDouble(c.expected, trig::Atan2(c.y, c.x)))
            << "atan2(" << c.y << ", " << c.x << ")";
    }
}

TEST(TrigTest, Atan2SignOfZeroDecidesBetweenZeroAndFullTurnEnd) {
    // What the effects rely on: a vector pointing left gives +pi or -pi by
    // the sign of its zero y, never a value in between.
    EXPECT_GT(trig::Atan2(0.0, -2.0), 0.0);
    EXPECT_LT(trig::Atan2(-0.0, -2.0), 0.0);
    EXPECT_TRUE(std::signbit(trig::Atan2(-0.0, 2.0)));
    EXPECT_FALSE(std::signbit(trig::Atan2(0.0, 2.0)));
}

// Computed once on x86-64 Linux; any other target must give the same bits.
// On a mismatch the message shows the new value, so that an intended change
// can be reviewed and copied here.
struct GoldenSinCos {
    double x;
    uint64_t sinBits;
    uint64_t cosBits;
};

constexpr GoldenSinCos kGoldenSinCos[] = {
    {0x1p-1, 0x3FDEAEE8744B05F0ull, 0x3FEC1528065B7D50ull},
    {-0x1p-1, 0xBFDEAEE8744B05F0ull, 0x3FEC1528065B7D50ull},
    {0x1p+0, 0x3FEAED548F090CEEull, 0x3FE14A280FB5068Cull},
    {0x1p+1, 0x3FED18F6EAD1B446ull, 0xBFDAA22657537205ull},
    {-0x1.8p+1, 0xBFC210386DB6D55Bull, 0xBFEFAE04BE85E5D2ull},
    {0x1.4p+3, 0xBFE1689EF5F34F52ull, 0xBFEAD9AC890C6B1Full},
    {0x1.9p+6, 0xBFE03425B78C4DB8ull, 0x3FEB981DBF665FDFull},
    {0x1.921fb54442d18p+2, 0xBCB1A62633145C07ull, 0x3FF0000000000000ull},
    {-0x1.81cd6c8b43958p+13, 0x3FE687D5890974A5ull, 0x3FE6B94C3BBE24B8ull},
    {0x1.86ap+16, 0x3FA24DAA9C527E96ull, 0xBFEFFAC3841B3DA7ull},
    {0x1.312dp+23, 0x3FDAEA414A8A3352ull, 0xBFED085BE7A8F4A1ull},
    {0x1.c6bf52634p+49, 0x3FEB76F88136CEBAull, 0xBFE06C154609D33Eull},
    {0x1.7e43c8800759cp+996, 0xBFEA2C16B010E385ull, 0xBFE2699022ADC4C1ull},
    {0x1.b7cdfd9d7bdbbp-34, 0x3DDB7CDFD9D7BDBBull, 0x3FF0000000000000ull},
};

struct GoldenAtan2 {
    double y;
    double x;
    uint64_t bits;
};

constexpr GoldenAtan2 kGoldenAtan2[] = {
    {0x1p+0, 0x1p+1, 0x3FDDAC670561BB4Full},
    {-0x1.8p+1, -0x1p+2, 0xC003FC176B7A8560ull},
    {0x1.999999999999ap-4, -0x1.cp+2, 0x400904BA0292380Full},
    {0x1.4p+2, 0x1.0624dd2f1a9fcp-10, 0x3FF921299D2D0320ull},
    {0x1p+1, 0x1.3333333333333p-1, 0x3FF4782CBABC8157ull},
    {-0x1.6666666666666p-1, 0x1p+0, 0xBFE38B112D7BD4ADull},
};

TEST(TrigTest, GoldenBitsIdenticalOnEveryTarget) {
    for (const GoldenSinCos& g : kGoldenSinCos) {
        double s = trig::Sin(g.x);
        double c = trig::Cos(g.x);
        EXPECT_EQ(g.sinBits, Bits(s))
            << std::hexfloat << "sin " << g.x << " = 0x" << std::hex << std::uppercase << Bits(s);
        EXPECT_EQ(g.cosBits, Bits(c))
            << std::hexfloat << "cos " << g.x << " = 0x" << std::hex << std::uppercase << Bits(c);
    }
    for (const GoldenAtan2& g : kGoldenAtan2) {
        double a = trig::Atan2(g.y, g.x);
        EXPECT_EQ(g.bits, Bits(a))
            << "atan2(" << g.y << ", " << g.x << ") = 0x" << std::hex << std::uppercase << Bits(a);
    }
}

// Folds the bits of many results into one value: a guard over far more
// inputs than the table above. The inputs come from the raw engine output,
// which the language defines exactly, through exact scaling.
uint64_t SweepHash() {
    std::mt19937_64 random(5);
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    auto fold = [&hash](double v) {
        uint64_t b = Bits(v);
        for (int i = 0; i < 8; ++i) {
            hash = (hash ^ ((b >> (8 * i)) & 0xFF)) * 1099511628211ull;
        }
    };
    for (int i = 0; i < 65536; ++i) {
        // Signed 53-bit integers scaled to +-2^k for k in 0..127 (every
        // reduction path) and to +-2 (the atan2 folds).
        double a = static_cast<double>(static_cast<int64_t>(random() >> 10) - (int64_t{1} << 53));
        double b = static_cast<double>(static_cast<int64_t>(random() >> 10) - (int64_t{1} << 53));
        double x = std::ldexp(a, static_cast<int>(i % 128) - 53);
        fold(trig::Sin(x));
        fold(trig::Cos(x));
        fold(trig::Atan2(std::ldexp(a, -52), std::ldexp(b, -52 - static_cast<int>(i % 8))));
    }
    return hash;
}

TEST(TrigTest, GoldenSweepHashIdenticalOnEveryTarget) {
    uint64_t hash = SweepHash();
    EXPECT_EQ(0xCE16CF5718B23A2Aull, hash) << "sweep hash 0x" << std::hex << std::uppercase << hash;
}

// CosSin is Cos and Sin from one reduction: the same bits, signs of zero
// and NaNs included, for the references, the goldens, the special values
// and both sides of every branch, and a seeded sweep over every exponent
// band (each reduction path).
TEST(TrigTest, CosSinGivesTheBitsOfCosAndSin) {
    std::vector<double> xs = {0.0,           -0.0,        0x1p-1074,  -0x1p-1074,
                              0x1p-27,       -0x1p-27,    0x1.fffffffffffffp-28,
                              kPiOver4,      -kPiOver4,   std::nextafter(kPiOver4, 1.0),
                              kPiOver2,      -kPiOver2,   kThreePiOver4,
                              kPi,           -kPi,        0x1p20 * kPiOver2,
                              std::nextafter(0x1p20 * kPiOver2, 0.0),
                              0x1.fffffffffffffp+1023,   -0x1.fffffffffffffp+1023,
                              kInf,          -kInf,       kNaN};
    for (const SinCosReference& r : kReferences) {
        xs.push_back(r.x);
        xs.push_back(-r.x);
    }
    for (const GoldenSinCos& g : kGoldenSinCos) {
        xs.push_back(g.x);
    }
    std::mt19937_64 random(11);
    for (int i = 0; i < 8192; ++i) {
        const double a =
            static_cast<double>(static_cast<int64_t>(random() >> 10) - (int64_t{1} << 53));
        xs.push_back(std::ldexp(a, static_cast<int>(i % 160) - 80));
    }
    for (double x : xs) {
        double c = 0.5;
        double s = 0.5;
        trig::CosSin(x, &c, &s);
        ASSERT_TRUE(SameDouble(trig::Cos(x), c)) << "cos " << std::hexfloat << x;
        ASSERT_TRUE(SameDouble(trig::Sin(x), s)) << "sin " << std::hexfloat << x;
    }
}

} // namespace
