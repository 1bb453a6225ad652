// Horizontal box blur: kernel set-up, the running-sum row filter against a
// window re-summed for every pixel, the compositing thresholds, and the
// image pass within the destination's active area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "glyph/BlurKernel.h"
#include "host/CImage.h"

namespace {

// Premultiplied "over" as defined, one byte at a time.
uint32_t ReferenceOver(uint32_t d, uint32_t s) {
    if (s <= 0x01FFFFFFu) {
        return d;
    }
    if (s >= 0xFE000001u) {
        return s;
    }
    const uint32_t k = 255 - (s >> 24);
    uint32_t out = 0;
    for (int j = 0; j < 3; ++j) {
        const uint32_t dj = (d >> (8 * j)) & 255;
        const uint32_t sj = (s >> (8 * j)) & 255;
        out |= ((((dj * k) >> 8) + sj) & 255) << (8 * j);
    }
    return out;
}

// Every window summed afresh, with the row's ends repeated outwards.
void ReferenceBlurRow(const BlurKernel& k, uint32_t* dest, const std::vector<uint32_t>& source) {
    const int64_t n = static_cast<int64_t>(source.size());
    for (int64_t i = 0; i < n; ++i) {
        uint32_t out = 0;
        for (int j = 0; j < 4; ++j) {
            uint32_t sum = 0;
            for (int64_t w = 0; w < k.width; ++w) {
                const int64_t at = std::min(std::max<int64_t>(i - k.halfWidth + w, 0), n - 1);
                sum += k.weights[(source[at] >> (8 * j)) & 255];
            }
            out |= ((sum >> 12) & 255) << (8 * j);
        }
        dest[i] = ReferenceOver(dest[i], out);
    }
}

std::vector<uint32_t> RandomRow(std::mt19937& rng, size_t n) {
    std::vector<uint32_t> row(n);
    for (uint32_t& p : row) {
        p = rng();
    }
    return row;
}

CImage* NewImage(uint32_t w, uint32_t h) {
    CImage* img = CImage::New(w, h);
    EXPECT_NE(img, nullptr);
    return img;
}

} // namespace

struct ConfigureCase {
    int32_t in;
    uint32_t width;
    uint32_t halfWidth;
};

TEST(BlurKernelTest, ConfigureClampsWidth) {
    const ConfigureCase cases[] = {
        {0, 1, 0}, {-5, 1, 0}, {INT32_MIN, 1, 0},  {1, 1, 0},          {2, 2, 0},
        {3, 3, 1}, {8, 8, 3},  {4096, 4096, 2047}, {4097, 4096, 2047}, {INT32_MAX, 4096, 2047},
    };
    for (const ConfigureCase& c : cases) {
        SCOPED_TRACE(c.in);
        BlurKernel k;
        k.Configure(c.in, 256);
        EXPECT_EQ(k.width, c.width);
        EXPECT_EQ(k.halfWidth, c.halfWidth);
    }
}

struct WeightCase {
    int32_t width;
    uint32_t factor;
    uint32_t value;
    uint32_t weight;
};

TEST(BlurKernelTest, WeightsFoldTheFactorIn) {
    const WeightCase cases[] = {
        {1, 256, 255, 255 * 4096},
        {7, 256, 255, 149211}, // floor(1044480 / 7)
        {3, 256, 1, 1365},
        {1, 128, 10, 10 * 2048},
        {7, 127, 255, (149211u * 127u) >> 8},
        {5, 0, 255, 0},
        {4096, 256, 255, 255},
    };
    for (const WeightCase& c : cases) {
        BlurKernel k;
        k.Configure(c.width, c.factor);
        EXPECT_EQ(k.weights[c.value], c.weight) << c.width << " " << c.factor << " " << c.value;
        EXPECT_EQ(k.weights[0], 0u);
    }
}

// The vector rows compute each weight from the row parameters' product
// instead of the table; it must be there for every window, and give the
// table's values, wrapping opacities included.
TEST(BlurKernelTest, RowParamsProductGivesEveryWeight) {
    const uint32_t opacities[] = {0u, 1u, 160u, 255u, 256u, 257u, 65536u, 0xFFFFFFFFu};
    for (int32_t width = 1; width <= 4096; ++width) {
        for (uint32_t opacity : opacities) {
            BlurKernel k;
            k.Configure(width, opacity);
            const raster::BlurRowParams p = k.RowParams();
            ASSERT_NE(p.productMultiplier, 0u) << width;
            ASSERT_LE(static_cast<uint64_t>(p.productMultiplier) * 255u, UINT32_MAX) << width;
            for (uint32_t v = 0; v < 256; ++v) {
                uint32_t w = (v * p.productMultiplier) >> p.productShift;
                if (p.productScale != 256) {
                    w = (w * p.productScale) >> 8;
                }
                ASSERT_EQ(w, k.weights[v])
                    << "width " << width << ", opacity " << opacity << ", value " << v;
            }
        }
    }
}

TEST(BlurKernelTest, WidthOneReproducesSourceThenComposites) {
    std::mt19937 rng(11u);
    std::vector<uint32_t> source = RandomRow(rng, 500);
    source[0] = 0x01FFFFFFu;
    source[1] = 0xFE000001u;
    source[2] = 0xFE000000u;
    BlurKernel k;
    k.Configure(1, 256);
    std::vector<uint32_t> dest(source.size(), 0);
    k.BlurRow(dest.data(), source.data(), static_cast<uint32_t>(source.size()));
    for (size_t i = 0; i < source.size(); ++i) {
        const uint32_t s = source[i];
        // Over a zero destination the blend keeps the colour and drops alpha.
        const uint32_t want = s <= 0x01FFFFFFu ? 0u : (s >= 0xFE000001u ? s : s & 0x00FFFFFFu);
        EXPECT_EQ(dest[i], want) << i;
    }
}

TEST(BlurKernelTest, FactorZeroWritesNothing) {
    std::mt19937 rng(12u);
    const std::vector<uint32_t> source = RandomRow(rng, 64);
    const std::vector<uint32_t> before = RandomRow(rng, 64);
    std::vector<uint32_t> dest = before;
    BlurKernel k;
    k.Configure(9, 0);
    k.BlurRow(dest.data(), source.data(), 64);
    EXPECT_EQ(dest, before);
}

struct SinglePixelCase {
    int32_t width;
    uint32_t source;
    uint32_t dest;
    uint32_t result;
};

TEST(BlurKernelTest, SinglePixelRow) {
    const SinglePixelCase cases[] = {
        // (7 * floor(255 * 4096 / 7)) >> 12 = 254 in every channel: copied.
        {7, 0xFFFFFFFFu, 0x12345678u, 0xFEFEFEFEu},
        // 255 * 4096 is divisible by 5: the pixel is kept.
        {5, 0xFFFFFFFFu, 0x12345678u, 0xFFFFFFFFu},
        // Black at 254 without colour: blended with k = 1, colour to 0.
        {7, 0xFF000000u, 0xFFFFFFFFu, 0x00000000u},
        {7, 0x00000000u, 0x12345678u, 0x12345678u},
    };
    for (const SinglePixelCase& c : cases) {
        BlurKernel k;
        k.Configure(c.width, 256);
        uint32_t d = c.dest;
        k.BlurRow(&d, &c.source, 1);
        EXPECT_EQ(d, c.result) << c.width << " " << std::hex << c.source;
    }
}

TEST(BlurKernelTest, EvenWindowReachesOneFurtherRight) {
    // Width 2: the window of pixel i is i and i + 1.
    const uint32_t source[4] = {0, 0xFFFFFFFFu, 0, 0};
    uint32_t dest[4] = {0, 0, 0x55u, 0x66u};
    BlurKernel k;
    k.Configure(2, 256);
    k.BlurRow(dest, source, 4);
    // 2 * floor(255 * 4096 / 2) >> 12 = 127 per channel at i = 0 and 1; over
    // 0 with k = 128 the colour is 127 and the alpha byte 0.
    EXPECT_EQ(dest[0], 0x007F7F7Fu);
    EXPECT_EQ(dest[1], 0x007F7F7Fu);
    EXPECT_EQ(dest[2], 0x55u);
    EXPECT_EQ(dest[3], 0x66u);
}

TEST(BlurKernelTest, EmptyRowWritesNothing) {
    BlurKernel k;
    k.Configure(5, 256);
    uint32_t d = 0xABCDEF01u;
    const uint32_t s = 0xFFFFFFFFu;
    k.BlurRow(&d, &s, 0);
    EXPECT_EQ(d, 0xABCDEF01u);
}

TEST(BlurKernelTest, RunningSumMatchesResummedWindow) {
    const int32_t widths[] = {1, 2, 3, 4, 5, 7, 8, 50, 101, 255, 256, 257, 1000, 4096};
    const uint32_t factors[] = {256, 255, 127, 1, 300};
    const size_t lengths[] = {1, 2, 3, 17, 256, 300};
    std::mt19937 rng(13u);
    for (int32_t w : widths) {
        for (uint32_t f : factors) {
            for (size_t n : lengths) {
                SCOPED_TRACE(testing::Message() << "width " << w << " factor " << f << " n " << n);
                std::vector<uint32_t> source = RandomRow(rng, n);
                if (rng() % 2 == 0) {
                    // Smooth rows too: long runs make large sums and opaque outputs.
                    for (size_t i = 0; i < n; ++i) {
                        source[i] = (i / 40) % 2 ? 0xFFFFFFFFu : 0xFF102030u;
                    }
                }
                const std::vector<uint32_t> start = RandomRow(rng, n);
                std::vector<uint32_t> got = start;
                std::vector<uint32_t> want = start;
                BlurKernel k;
                k.Configure(w, f);
                k.BlurRow(got.data(), source.data(), static_cast<uint32_t>(n));
                ReferenceBlurRow(k, want.data(), source);
                ASSERT_EQ(got, want);
            }
        }
    }
}

struct OverCase {
    uint32_t dest;
    uint32_t source;
    uint32_t result;
};

TEST(BlurKernelTest, BlendOverThresholdsAndArithmetic) {
    const OverCase cases[] = {
        {0x12345678u, 0x01FFFFFFu, 0x12345678u}, // alpha 1: left alone
        {0x12345678u, 0x00000000u, 0x12345678u},
        {0x12345678u, 0xFE000001u, 0xFE000001u}, // copied, alpha included
        {0x12345678u, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {0xFFFFFFFFu, 0xFE000000u, 0x00000000u}, // k = 1: (255 * 1) >> 8 = 0
        // k = 127: (0x80*127 >> 8) + 0x10, (0x40*127 >> 8) + 0x20, (0x20*127 >> 8) + 0x30
        {0xFF804020u, 0x80102030u, 0x004F3F3Fu},
        // Sums beyond 8 bits wrap: 126 + 255 = 381 -> 125.
        {0xFFFFFFFFu, 0x80FFFFFFu, 0x007D7D7Du},
        {0xAB000000u, 0x02000000u, 0x00000000u},
    };
    for (const OverCase& c : cases) {
        uint32_t d = c.dest;
        BlurKernel::BlendOver(&d, c.source);
        EXPECT_EQ(d, c.result) << std::hex << c.dest << " " << c.source;
    }
}

struct ImageCase {
    const char* name;
    CiRect area;
    uint32_t sourceW;
    uint32_t sourceH;
};

// Rows land on the area's rows from its left column; nothing is written
// below or to the right of the area, even when the source is larger.
TEST(BlurKernelTest, BlurImageStaysInsideActiveArea) {
    const ImageCase cases[] = {
        {"area taller and wider", CiRect(2, 3, 6, 15), 8, 6},
        {"source wider than area", CiRect(1, 0, 10, 5), 8, 6},
        {"exact fit", CiRect(0, 0, 10, 20), 20, 10},
    };
    std::mt19937 rng(14u);
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.name);
        CImage* source = NewImage(c.sourceW, c.sourceH);
        CImage* dest = NewImage(20, 10);
        for (uint32_t y = 0; y < c.sourceH; ++y) {
            for (uint32_t x = 0; x < c.sourceW; ++x) {
                *source->PixelAt(x, y) = rng() | 0xF0000000u;
            }
        }
        std::vector<uint32_t> expected(200);
        for (uint32_t i = 0; i < 200; ++i) {
            expected[i] = rng();
            *dest->PixelAt(i % 20, i / 20) = expected[i];
        }
        BlurKernel k;
        k.Configure(3, 256);
        const uint32_t rows = std::min<uint32_t>(c.sourceH, c.area.bottom - c.area.top);
        const uint32_t cols = std::min<uint32_t>(c.sourceW, c.area.right - c.area.left);
        for (uint32_t y = 0; y < rows; ++y) {
            std::vector<uint32_t> row(source->PixelAt(0, y), source->PixelAt(0, y) + c.sourceW);
            std::vector<uint32_t> out(c.sourceW, 0);
            for (uint32_t x = 0; x < cols; ++x) {
                out[x] = expected[(c.area.top + y) * 20 + c.area.left + x];
            }
            ReferenceBlurRow(k, out.data(), row);
            for (uint32_t x = 0; x < cols; ++x) {
                expected[(c.area.top + y) * 20 + c.area.left + x] = out[x];
            }
        }
        dest->SetActiveArea(c.area);
        k.BlurImage(dest, source);
        for (uint32_t i = 0; i < 200; ++i) {
            EXPECT_EQ(*dest->PixelAt(i % 20, i / 20), expected[i])
                << "(" << i % 20 << ", " << i / 20 << ")";
        }
        delete source;
        delete dest;
    }
}

// Rows of text are mostly zeros: the filter leaves out the outputs only zeros
// reach, which must change nothing against every window summed afresh. The
// non-zero pixels sit at either end of the row, in the middle, alone or in
// runs, for windows narrower and wider than the zeros around them.
TEST(BlurKernelTest, ZeroRunsAroundTheTextChangeNothing) {
    struct Shape {
        const char* name;
        size_t length;
        size_t first, last; // non-zero pixels first..last (every third left zero)
    };
    const Shape shapes[] = {
        {"all zero", 64, 1, 0},
        {"first pixel only", 64, 0, 0},
        {"last pixel only", 64, 63, 63},
        {"one in the middle", 64, 30, 30},
        {"run in the middle", 300, 120, 180},
        {"from the start", 300, 0, 40},
        {"to the end", 300, 250, 299},
        {"whole row", 40, 0, 39},
        {"single pixel row", 1, 0, 0},
    };
    const int32_t widths[] = {1, 2, 3, 8, 15, 51, 101, 1000};
    std::mt19937 rng(0xB1u);
    long mustDraw = 0, drew = 0;
    for (const Shape& shape : shapes) {
        for (int32_t w : widths) {
            SCOPED_TRACE(testing::Message() << shape.name << ", width " << w);
            std::vector<uint32_t> source(shape.length, 0u);
            for (size_t i = shape.first; i <= shape.last && i < shape.length; ++i) {
                source[i] =
                    (i - shape.first) % 3 == 2 && i != shape.last ? 0u : (rng() | 0xC0000000u);
            }
            const std::vector<uint32_t> start = RandomRow(rng, shape.length);
            std::vector<uint32_t> got = start;
            std::vector<uint32_t> want = start;
            BlurKernel k;
            k.Configure(w, 256);
            k.BlurRow(got.data(), source.data(), static_cast<uint32_t>(shape.length));
            ReferenceBlurRow(k, want.data(), source);
            ASSERT_EQ(got, want);
            // Up to a window of 101 even a lone pixel leaves a visible trace.
            if (shape.first <= shape.last && w <= 101) {
                ++mustDraw;
                drew += got != start;
            }
        }
    }
    EXPECT_EQ(drew, mustDraw);
    EXPECT_GT(mustDraw, 0);
}
