// The saturating conversions: every double, in range or not, a number or
// not, gives the defined result.
#include "base/SafeConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct TruncCase {
    double v;
    int32_t want;
};

// Both ends of the range and their neighbours, the signed zeros, the
// infinities and the non-number.
constexpr TruncCase kTruncCases[] = {
    {0.0, 0},
    {-0.0, 0},
    {0.99, 0},
    {-0.99, 0},
    {1.5, 1},
    {-1.5, -1},
    {2147483646.5, 2147483646},
    {2147483647.0, INT32_MAX},
    {2147483647.75, INT32_MAX},
    {2147483648.0, INT32_MAX},
    {2147483648.5, INT32_MAX},
    {1e300, INT32_MAX},
    {kInf, INT32_MAX},
    {-2147483647.5, -2147483647},
    {-2147483648.0, INT32_MIN},
    {-2147483648.75, INT32_MIN},
    {-2147483649.0, INT32_MIN},
    {-2147483650.0, INT32_MIN},
    {-1e300, INT32_MIN},
    {-kInf, INT32_MIN},
    {kNaN, 0},
    {-kNaN, 0},
};

TEST(SafeConvertTest, TruncSaturateTable) {
    for (const TruncCase& c : kTruncCases) {
        EXPECT_EQ(c.want, TruncSaturate(c.v)) << std::hexfloat << c.v;
    }
}

// Against the definition on a seeded sweep across the range's ends: the
// truncated value where it fits, else the nearer end.
TEST(SafeConvertTest, TruncSaturateIsTheClampedTruncation) {
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> spread(-4.3e9, 4.3e9);
    for (int i = 0; i < 100000; ++i) {
        const double v = spread(random);
        const double t = std::trunc(v);
        const int32_t want = t >= 2147483647.0    ? INT32_MAX
                             : t <= -2147483648.0 ? INT32_MIN
                                                  : static_cast<int32_t>(t);
        ASSERT_EQ(want, TruncSaturate(v)) << std::hexfloat << v;
    }
}

} // namespace
