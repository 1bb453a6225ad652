// Shared pieces of the fuzz targets: a byte reader whose format the corpus
// script writes, value pickers that favour the edge cases, a destination
// grid with guard bands, and the abort-on-violation check.
//
// Input format: every value is read from the front of the input, little
// endian; once the input is used up every read gives 0, so a short input is
// still a complete case. The first byte of every target chooses the pixel
// kernel set (KernelSetAt). fuzz/make_corpus.py writes the seed corpora in this
// format; the pickers below document what each selector byte means.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "glyph/RasterKernels.h"
#include "host/CSpoolGrid.h"
#include "host/CiRect.h"

// The checks themselves compare a great deal; left to the coverage
// instrumentation they would dominate the run time and feed the fuzzer
// comparisons of its own checker instead of the module's. Not inlined
// either: inlined into an instrumented caller, their loops would be
// instrumented after all.
#define FUZZ_NO_COVERAGE __attribute__((no_sanitize("coverage"), noinline))

namespace fuzz {

// A violated property: print it and abort, which libFuzzer records as a crash
// with the input that caused it.
[[noreturn]] inline void Fail(const char* file, int line, const char* what) {
    std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(cond, what)                                                                     \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            ::fuzz::Fail(__FILE__, __LINE__, what);                                                \
        }                                                                                          \
    } while (0)

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : p(data), end(data + size) {}

    uint8_t U8() { return p < end ? *p++ : 0; }
    uint16_t U16() {
        uint16_t lo = U8();
        return static_cast<uint16_t>(lo | (U8() << 8));
    }
    uint32_t U32() {
        uint32_t lo = U16();
        return lo | (static_cast<uint32_t>(U16()) << 16);
    }
    float F32Bits() {
        uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    bool Empty() const { return p >= end; }

private:
    const uint8_t* p;
    const uint8_t* end;
};

inline float BitsToFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Values that sit on the edges of float arithmetic and of the 32-bit
// integer range, and the ones every conversion has to survive.
inline float SpecialFloat(uint32_t i) {
    static const float kSpecial[] = {
        std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(),
        -0.0f,
        std::numeric_limits<float>::denorm_min(),
        -std::numeric_limits<float>::denorm_min(),
        std::numeric_limits<float>::max(),
        -std::numeric_limits<float>::max(),
        std::numeric_limits<float>::min(),
        2147483648.0f,
        -2147483648.0f,
        2147483520.0f, // largest float below 2^31
        4294967296.0f,
        1e30f,
        -1e30f,
        65536.0f,
        32768.0f,
        -32768.0f,
        1e9f,
        -1e9f,
        0.5f,
        1.0000001f,
        0.9999999f,
        -1e-7f,
        1.0f / 512.0f,
        0.001f,
        0.003f,
        256.0f,
        300.0f,
        3.14159265f,
        1e-30f,
        16777217.0f,
    };
    return kSpecial[i % (sizeof kSpecial / sizeof kSpecial[0])];
}

// A coordinate-like float: selector < 128 a quarter-pixel value within
// +-8192; < 192 a 1/64 pixel value within 0..1024; < 224 a special value;
// otherwise any bit pattern.
inline float PickCoord(ByteReader& in) {
    const uint8_t s = in.U8();
    if (s < 128) {
        return static_cast<float>(static_cast<int16_t>(in.U16())) / 4.0f;
    }
    if (s < 192) {
        return static_cast<float>(in.U16()) / 64.0f;
    }
    if (s < 224) {
        return SpecialFloat(in.U8());
    }
    return in.F32Bits();
}

// A progress value: selector < 128 is s / 127 (0..1 inclusive); < 160 a
// value in -1..2; < 200 a special value; otherwise any bit pattern.
inline float PickProgress(ByteReader& in) {
    const uint8_t s = in.U8();
    if (s < 128) {
        return static_cast<float>(s) / 127.0f;
    }
    if (s < 160) {
        return static_cast<float>(in.U16()) / 65535.0f * 3.0f - 1.0f;
    }
    if (s < 200) {
        return SpecialFloat(in.U8());
    }
    return in.F32Bits();
}

// A flag slot: selector < 200 is s % 3 (0, 1, 2); < 230 has a zero or one
// low byte above it (256, 257); otherwise any 32-bit value.
inline uint32_t PickFlag(ByteReader& in) {
    const uint8_t s = in.U8();
    if (s < 200) {
        return s % 3u;
    }
    if (s < 230) {
        return 256u + s % 2u;
    }
    return in.U32();
}

// A 32-bit signed integer: selector < 160 a small value (-128..127); < 220
// a 16-bit value; otherwise any 32-bit value.
inline int32_t PickInt(ByteReader& in) {
    const uint8_t s = in.U8();
    if (s < 160) {
        return static_cast<int8_t>(in.U8());
    }
    if (s < 220) {
        return static_cast<int16_t>(in.U16());
    }
    return static_cast<int32_t>(in.U32());
}

// FNV-1a over 32-bit words (and the bytes of a tail): frames and damage
// lists folded into one value each. Word by word, as whole frames of a
// large destination are hashed after every call.
FUZZ_NO_COVERAGE inline uint32_t Hash(const void* data, size_t bytes) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t h = 2166136261u;
    size_t i = 0;
    for (; i + 4 <= bytes; i += 4) {
        uint32_t w;
        std::memcpy(&w, p + i, sizeof w);
        h = (h ^ w) * 16777619u;
    }
    for (; i < bytes; ++i) {
        h = (h ^ p[i]) * 16777619u;
    }
    return h;
}

// The pixel kernels this processor can run (scalar, SSE2, AVX2, ...): each
// target takes the one a byte of its input names, so that every variant is
// fuzzed against the same checks and references.
inline int KernelSetCount() {
    const raster::KernelSet* sets[8];
    return raster::AvailableKernelSets(sets, 8);
}

inline const raster::KernelSet* KernelSetAt(uint32_t i) {
    const raster::KernelSet* sets[8];
    const int n = raster::AvailableKernelSets(sets, 8);
    return n > 0 ? sets[i % static_cast<uint32_t>(n)] : nullptr;
}

// Makes kernel set i the one the module uses until the guard ends.
class KernelChoice {
public:
    explicit KernelChoice(uint32_t i) { raster::UseKernelSet(KernelSetAt(i)); }
    ~KernelChoice() { raster::UseKernelSet(nullptr); }
    KernelChoice(const KernelChoice&) = delete;
    KernelChoice& operator=(const KernelChoice&) = delete;
};

// xorshift32: pixel patterns from a 32-bit seed.
inline uint32_t NextRandom(uint32_t& state) {
    uint32_t x = state != 0 ? state : 0x9E3779B9u;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return x;
}

// Glyph pixels of w by h, kind (pattern % 6): 0 all transparent, 1 one
// visible pixel, 2 all opaque, 3 a box outline with a bar (asymmetric),
// 4 random pixels, 5 an alpha ramp. colour supplies the colour bytes.
FUZZ_NO_COVERAGE inline std::vector<uint32_t> MakeGlyphPixels(uint32_t w, uint32_t h,
                                                              uint8_t pattern, uint32_t colour,
                                                              uint32_t seed, uint32_t px,
                                                              uint32_t py) {
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0u);
    const uint32_t rgb = colour & 0x00FFFFFFu;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t v = 0;
            switch (pattern % 6) {
            case 0:
                v = rgb; // colour without coverage
                break;
            case 1:
                v = (x == px % w && y == py % h) ? (colour | 0x01000000u) : 0u;
                break;
            case 2:
                v = 0xFF000000u | rgb;
                break;
            case 3:
                v = (x == 0 || y == 0 || x + 1 == w || y == h / 2) && x < (3 * w + 3) / 4
                        ? 0xFF000000u | rgb
                        : 0u;
                break;
            case 4:
                v = NextRandom(seed);
                break;
            default:
                v = (((x + y) * 255u / (w + h)) << 24) | rgb;
                break;
            }
            pixels[static_cast<size_t>(y) * w + x] = v;
        }
    }
    return pixels;
}

// Glyph pixels as the targets' inputs describe them: u8 width % 97, u8
// height % 97, u8 pattern, u32 colour, u32 seed, u8 px, u8 py (above).
struct GlyphPixels {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;
};

inline GlyphPixels ReadGlyphPixels(ByteReader& in) {
    GlyphPixels g;
    g.width = in.U8() % 97u;
    g.height = in.U8() % 97u;
    const uint8_t pattern = in.U8();
    const uint32_t colour = in.U32();
    const uint32_t seed = in.U32();
    const uint32_t px = in.U8();
    const uint32_t py = in.U8();
    g.pixels = MakeGlyphPixels(g.width, g.height, pattern, colour, seed, px, py);
    return g;
}

// A destination of width x height pixels seen through a plain engine grid
// whose pixels lie inside a larger buffer: kGuard rows above and below and
// kGuard columns left and right hold a sentinel no draw can produce (its
// alpha byte is neither 0 nor 255, and the blends only ever write those or
// copy a nearly opaque source), so any write outside the grid shows. Writes
// beyond the buffer itself are the address sanitizer's to catch.
class GuardedDest {
public:
    static constexpr uint32_t kGuard = 16;
    static constexpr uint32_t kSentinel = 0x5AC3A55Au;

    FUZZ_NO_COVERAGE GuardedDest(uint32_t width, uint32_t height, uint8_t fill, uint32_t seed)
        : w(width), h(height), stride(width + 2 * kGuard),
          buffer(static_cast<size_t>(stride) * (height + 2 * kGuard), kSentinel) {
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t v = 0;
                switch (fill % 5) {
                case 0:
                    v = 0;
                    break;
                case 1:
                    v = 0xFFFFFFFFu;
                    break;
                case 2:
                    v = 0xFF000000u;
                    break;
                case 3:
                    v = 0x00808080u;
                    break;
                default:
                    v = NextRandom(seed);
                    break;
                }
                At(x, y) = v;
            }
        }
        grid.width = w;
        grid.height = h;
        grid.depth = 4;
        grid.pitch = static_cast<int32_t>(stride * 4);
        // A grid of no area has no pixels, as an engine image of that size.
        grid.pixels =
            (w != 0 && h != 0) ? reinterpret_cast<uint8_t*>(&buffer[Index(0, 0)]) : nullptr;
        grid.activeArea = grid.TotalArea();
    }

    CSpoolGrid* Grid() { return &grid; }
    uint32_t Width() const { return w; }
    uint32_t Height() const { return h; }
    uint32_t& At(uint32_t x, uint32_t y) { return buffer[Index(x, y)]; }
    uint32_t At(uint32_t x, uint32_t y) const { return buffer[Index(x, y)]; }

    FUZZ_NO_COVERAGE bool GuardIntact() const {
        const size_t rows = buffer.size() / stride;
        for (size_t row = 0; row < rows; ++row) {
            const uint32_t* p = &buffer[row * stride];
            const bool band = row < kGuard || row >= kGuard + h;
            // A row of the grid: only its guard columns either side.
            const size_t skipFrom = band ? stride : kGuard;
            const size_t skipTo = band ? stride : kGuard + w;
            for (size_t col = 0; col < stride; ++col) {
                if (col == skipFrom) {
                    col = skipTo;
                    if (col >= stride) {
                        break;
                    }
                }
                if (p[col] != kSentinel) {
                    return false;
                }
            }
        }
        return true;
    }

    // The pixels of the grid, row by row.
    FUZZ_NO_COVERAGE std::vector<uint32_t> Snapshot() const {
        std::vector<uint32_t> out;
        out.reserve(static_cast<size_t>(w) * h);
        for (uint32_t y = 0; y < h && w != 0; ++y) {
            const uint32_t* row = buffer.data() + Index(0, y);
            out.insert(out.end(), row, row + w);
        }
        return out;
    }

    GuardedDest(const GuardedDest&) = delete;
    GuardedDest& operator=(const GuardedDest&) = delete;

private:
    size_t Index(uint32_t x, uint32_t y) const {
        return static_cast<size_t>(y + kGuard) * stride + (x + kGuard);
    }

    uint32_t w;
    uint32_t h;
    uint32_t stride;
    std::vector<uint32_t> buffer;
    CSpoolGrid grid;
};

// 1 for every pixel of a w by h grid that at least one of rects covers
// (clipped to the grid), row by row. Two-dimensional prefix sums keep this
// linear in the grid area whatever the number of rectangles.
FUZZ_NO_COVERAGE inline std::vector<uint8_t> CoverMask(uint32_t w, uint32_t h, const CiRect* rects,
                                                       size_t count) {
    const size_t cols = static_cast<size_t>(w) + 1;
    std::vector<int32_t> cover(cols * (static_cast<size_t>(h) + 1), 0);
    auto clip = [](int64_t v, int64_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    for (size_t k = 0; k < count; ++k) {
        const int64_t t = clip(rects[k].top, h);
        const int64_t b = clip(rects[k].bottom, h);
        const int64_t l = clip(rects[k].left, w);
        const int64_t r = clip(rects[k].right, w);
        if (b <= t || r <= l) {
            continue;
        }
        cover[t * cols + l] += 1;
        cover[t * cols + r] -= 1;
        cover[b * cols + l] -= 1;
        cover[b * cols + r] += 1;
    }
    std::vector<uint8_t> mask(static_cast<size_t>(w) * h, 0);
    // Running sums: above[x] holds the column sums of the rows done so far.
    std::vector<int32_t> above(cols, 0);
    for (uint32_t y = 0; y < h; ++y) {
        int32_t row = 0;
        for (uint32_t x = 0; x < w; ++x) {
            row += cover[y * cols + x];
            above[x] += row;
            mask[static_cast<size_t>(y) * w + x] = above[x] > 0 ? 1 : 0;
        }
    }
    return mask;
}

// Every pixel that differs between before and after lies inside at least one
// of rects (clipped to the grid).
FUZZ_NO_COVERAGE inline bool ChangesCovered(const std::vector<uint32_t>& before,
                                            const std::vector<uint32_t>& after, uint32_t w,
                                            uint32_t h, const CiRect* rects, size_t count) {
    if (w == 0 || h == 0) {
        return true;
    }
    // Only the rows that changed are looked at: most frames touch a band.
    uint32_t first = h;
    uint32_t last = 0;
    for (uint32_t y = 0; y < h; ++y) {
        const size_t row = static_cast<size_t>(y) * w;
        if (std::memcmp(before.data() + row, after.data() + row, w * sizeof(uint32_t)) != 0) {
            first = y < first ? y : first;
            last = y;
        }
    }
    if (first == h) {
        return true;
    }
    std::vector<CiRect> shifted(rects, rects + count);
    for (CiRect& r : shifted) {
        r.top = r.top < static_cast<int32_t>(first) ? 0 : r.top - static_cast<int32_t>(first);
        r.bottom = r.bottom < static_cast<int32_t>(first) ? 0 : r.bottom - static_cast<int32_t>(first);
    }
    const uint32_t rows = last - first + 1;
    const std::vector<uint8_t> mask = CoverMask(w, rows, shifted.data(), shifted.size());
    for (uint32_t y = first; y <= last; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            if (before[i] != after[i] && mask[static_cast<size_t>(y - first) * w + x] == 0) {
                std::fprintf(
                    stderr,
                    "pixel (%u, %u) changed from %08x to %08x outside every damage rectangle\n", x,
                    y, before[i], after[i]);
                return false;
            }
        }
    }
    return true;
}

} // namespace fuzz
