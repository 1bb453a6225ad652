// The engine's maths: accuracy of log2_ and exp2_ against the platform
// library, their special cases, and fixed results that must be bit-identical
// on every target.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "host/CMath.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

uint64_t Bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

uint32_t Bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Distance in units in the last place between two finite doubles of the same
// sign (or zeros).
uint64_t UlpDistance(double a, double b) {
    int64_t ia = static_cast<int64_t>(Bits(a));
    int64_t ib = static_cast<int64_t>(Bits(b));
    if (ia < 0) {
        ia = INT64_MIN - ia;
    }
    if (ib < 0) {
        ib = INT64_MIN - ib;
    }
    return ia > ib ? static_cast<uint64_t>(ia - ib) : static_cast<uint64_t>(ib - ia);
}

// Uniform in [lo, hi) from the generator's raw bits; the standard's
// distributions are not the same on every library.
double Uniform(std::mt19937_64& rng, double lo, double hi) {
    return lo + static_cast<double>(rng() >> 11) * 0x1p-53 * (hi - lo);
}

// Two library ulps cover the platform libraries' own error (glibc is within
// one, msvcrt and mingw-w64 are not promised to be).
constexpr uint64_t kLibraryTolerance = 2;

TEST(HostMath, Log2AgreesWithLibraryOverDenseSweep) {
    std::mt19937_64 rng(0x5EED1092);
    uint64_t worst = 0;
    for (int i = 0; i < 200000; ++i) {
        double x;
        switch (i % 4) {
        case 0: // near 1, where the result is small and relative error shows
            x = Uniform(rng, 0.5, 2.0);
            break;
        case 1:
            x = Uniform(rng, 0.0, 1e6);
            break;
        default: { // any positive finite value, subnormals included
            uint64_t b = rng() >> 1;
            std::memcpy(&x, &b, sizeof x);
            if (!std::isfinite(x) || x == 0.0) {
                continue;
            }
        }
        }
        uint64_t d = UlpDistance(CMath::log2_(x), std::log2(x));
        ASSERT_LE(d, kLibraryTolerance) << std::hexfloat << x;
        worst = d > worst ? d : worst;
    }
    RecordProperty("worstUlp", static_cast<int>(worst));
}

TEST(HostMath, Exp2AgreesWithLibraryOverDenseSweep) {
    std::mt19937_64 rng(0xE7B2);
    for (int i = 0; i < 200000; ++i) {
        double x = (i % 2 == 0) ? Uniform(rng, -2.0, 2.0) : Uniform(rng, -1074.0, 1024.0);
        double ours = CMath::exp2_(x);
        double lib = std::exp2(x);
        ASSERT_TRUE(std::isfinite(ours) || ours == lib) << std::hexfloat << x;
        ASSERT_LE(UlpDistance(ours, lib), kLibraryTolerance) << std::hexfloat << x;
    }
}

TEST(HostMath, Exp2UndoesLog2) {
    std::mt19937_64 rng(77);
    for (int i = 0; i < 20000; ++i) {
        double x = Uniform(rng, 1e-3, 1e3);
        ASSERT_LE(UlpDistance(CMath::exp2_(CMath::log2_(x)), x), 64u) << std::hexfloat << x;
    }
}

TEST(HostMath, Log2SpecialCases) {
    struct {
        double in;
        double out;
    } cases[] = {
        {0.0, -kInf},         {-0.0, -kInf},      {kInf, kInf},       {1.0, 0.0},
        {2.0, 1.0},           {0.5, -1.0},        {1024.0, 10.0},     {0x1p-1022, -1022.0},
        {0x1p-1074, -1074.0}, {0x1p1023, 1023.0}, {0x1p-700, -700.0},
    };
    for (const auto& c : cases) {
        double r = CMath::log2_(c.in);
        EXPECT_EQ(Bits(r), Bits(c.out)) << std::hexfloat << c.in << " -> " << r;
    }
    for (double v : {-1.0, -0x1p-1074, -kInf, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_TRUE(std::isnan(CMath::log2_(v))) << v;
    }
}

TEST(HostMath, Exp2SpecialCases) {
    struct {
        double in;
        double out;
    } cases[] = {
        {0.0, 1.0},     {-0.0, 1.0},        {1.0, 2.0},           {-1.0, 0.5},
        {10.0, 1024.0}, {1023.0, 0x1p1023}, {-1022.0, 0x1p-1022}, {-1074.0, 0x1p-1074},
        {-1075.5, 0.0}, {-1076.0, 0.0},     {-5000.0, 0.0},       {-kInf, 0.0},
        {1024.0, kInf}, {1e10, kInf},       {kInf, kInf},         {-1074.5, 0x1p-1074},
    };
    for (const auto& c : cases) {
        double r = CMath::exp2_(c.in);
        EXPECT_EQ(Bits(r), Bits(c.out)) << std::hexfloat << c.in << " -> " << r;
    }
    EXPECT_TRUE(std::isnan(CMath::exp2_(std::numeric_limits<double>::quiet_NaN())));
    for (int k = -1074; k <= 1023; ++k) {
        ASSERT_EQ(CMath::exp2_(k), std::ldexp(1.0, k)) << k;
        ASSERT_EQ(CMath::log2_(std::ldexp(1.0, k)), static_cast<double>(k)) << k;
    }
}

// Results computed once on x86-64 Linux. They guard that the three targets
// give the same bits: a platform function slipping into the evaluation
// changes some of them.
TEST(HostMath, FixedBitsOnEveryTarget) {
    struct {
        bool log;
        double in;
        uint64_t out;
    } cases[] = {
        {true, 0x1.8p+1, 0x3FF95C01A39FBD68ull},
        {true, 0x1.4p+3, 0x400A934F0979A371ull},
        {true, 0x1.999999999999ap-4, 0xC00A934F0979A371ull},
        {true, 0x1.0000000000001p+0, 0x3CB71547652B82FDull},
        {true, 0x1.6671bb5ba3eaap+0, 0x3FDF1426FE552D44ull},
        {true, 0x0.0000000000018p-1022, 0xC090B5A8FF971811ull},
        {true, 0x1.7e43c8800759cp+996, 0x408F24A09F1A8B89ull},
        {true, 0x1.0624dd2f1a9fcp-10, 0xC023EE7B471B3A95ull},
        {false, 0x1p-1, 0x3FF6A09E667F3BCDull},
        {false, -0x1.3333333333333p-2, 0x3FE9FDF8BCCE533Eull},
        {false, 0x1.ffd999999999ap+9, 0x7FE9FDF8BCCE5424ull},
        {false, -0x1.0c93333333333p+10, 0x0000000000000001ull},
        {false, -0x1.b7cdfd9d7bdbbp-34, 0x3FEFFFFFFFF67935ull},
        {false, -0x1.ff76ce11a888p+9, 0x0008688ECD2B02C4ull},
        {false, 0x1.dp+2, 0x406306FE0A31B715ull},
    };
    for (const auto& c : cases) {
        double r = c.log ? CMath::log2_(c.in) : CMath::exp2_(c.in);
        EXPECT_EQ(Bits(r), c.out) << (c.log ? "log2_(" : "exp2_(") << std::hexfloat << c.in
                                  << ") = " << r;
    }
}

// One checksum over many results: a single differing bit anywhere on a
// target changes it.
TEST(HostMath, SweepChecksumOnEveryTarget) {
    std::mt19937_64 rng(20240611);
    uint64_t sum = 0;
    for (int i = 0; i < 50000; ++i) {
        double a = Uniform(rng, 1e-5, 1e5);
        double b = Uniform(rng, -60.0, 60.0);
        sum = (sum ^ Bits(CMath::log2_(a))) * 0x100000001B3ull;
        sum = (sum ^ Bits(CMath::exp2_(b))) * 0x100000001B3ull;
    }
    EXPECT_EQ(sum, 0xAE4C11D369622DF9ull) << std::hex << sum;
}

TEST(HostMath, SqrtIsTheIeeeOperation) {
    for (float v : {0.0f, 2.0f, 1e-40f, 3e38f, 0.1f}) {
        EXPECT_EQ(Bits(CMath::sqrt_(v)), Bits(std::sqrt(v))) << v;
    }
    for (double v : {0.0, 2.0, 1e-310, 1e300, 0.1}) {
        EXPECT_EQ(Bits(CMath::sqrt_(v)), Bits(std::sqrt(v))) << v;
    }
    EXPECT_TRUE(std::isnan(CMath::sqrt_(-1.0f)));
}

TEST(HostMath, SqrtinvIsDoubleReciprocalRoundedToFloat) {
    std::mt19937_64 rng(9);
    for (int i = 0; i < 100000; ++i) {
        uint32_t b = static_cast<uint32_t>(rng() >> 33); // positive floats and NaNs
        float v;
        std::memcpy(&v, &b, sizeof v);
        float want = static_cast<float>(1.0 / std::sqrt(static_cast<double>(v)));
        float got = CMath::sqrtinv_(v);
        if (std::isnan(want)) {
            ASSERT_TRUE(std::isnan(got));
        } else {
            ASSERT_EQ(Bits(got), Bits(want)) << v;
        }
    }
    // Here a float-only 1.0f / sqrt(v) rounds twice and lands one ulp away.
    EXPECT_EQ(Bits(CMath::sqrtinv_(0x1.003ddep+0f)), Bits(0x1.ffc22ep-1f));
    EXPECT_EQ(Bits(CMath::sqrtinv_(0x1.007bbcp+0f)), Bits(0x1.ff847p-1f));
    EXPECT_EQ(CMath::sqrtinv_(0.0f), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(CMath::sqrtinv_(-1.0f)));
}

} // namespace
