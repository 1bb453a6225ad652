// Per-pixel kernels of the glyph rasteriser: applying the opacity to a row,
// bilinear sampling of the bordered scratch image, blending over the
// destination, and the span loop that strings them together. Plain functions
// of their inputs that never allocate; every result is exact integer
// arithmetic, so a vectorised variant can sit beside these and be tested
// against them pixel for pixel.
//
// Pixels are 32-bit values, alpha in bits 24-31, colour not premultiplied.
// All pixel arithmetic is unsigned modulo 2^32; the two-channels-per-word
// lerp relies on that wrap-around and must not be rewritten in signed types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The span loops must keep their few registers across every pixel; a call
// to the sampler in the middle would spill them.
#if defined(__GNUC__)
#define TEXTFX_RASTER_INLINE inline __attribute__((always_inline))
#else
#define TEXTFX_RASTER_INLINE inline
#endif

namespace raster {

// Scratch coordinates are 16.16 fixed point: 16 fraction bits, and a signed
// 32-bit value still addresses a scratch image of up to 32768 pixels a side.
constexpr int kFixedShift = 16;
constexpr uint32_t kFixedOne = 1u << kFixedShift;
// Just under half a pixel (0.5 - 2^-16), added to every mapped point before
// the integer and fraction parts are split off.
constexpr uint32_t kFixedHalf = 0x7FFFu;
// Largest scratch extent whose last column times kFixedOne fits in int32.
constexpr uint32_t kMaxScratchExtent = 32768u;

// The bilinear weights are the top 8 of the 16 fraction bits.
constexpr int kWeightShift = 8;
constexpr uint32_t kWeightMask = 0xFFu;

constexpr int kAlphaShift = 24;
constexpr uint32_t kColourMask = 0x00FFFFFFu;
// A value at or above this has a non-zero alpha byte.
constexpr uint32_t kVisible = 0x01000000u;
// A value at or above this is fully opaque.
constexpr uint32_t kOpaque = 0xFF000000u;
// Bytes 0 and 2: two channels per 32-bit operation, 8 bits of headroom each.
constexpr uint32_t kEvenBytes = 0x00FF00FFu;
constexpr uint32_t kByte1 = 0x0000FF00u;
// Rounds both lanes of a two-channel lerp to nearest.
constexpr uint32_t kLerpRound = 0x00800080u;

inline uint32_t LoadPixel(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// v >> 8 rounding toward minus infinity for negative v too (the language
// leaves a right shift of a negative value to the compiler before C++20).
inline int32_t FloorShift8(int32_t v) { return v >= 0 ? v >> 8 : ~(~v >> 8); }

// The pixel with its alpha scaled by m / 256 (m in 0..256), colour unchanged.
inline uint32_t ScaleAlpha(uint32_t pixel, uint32_t m) {
    return (pixel & kColourMask) | ((((pixel >> kAlphaShift) * m) >> 8) << kAlphaShift);
}

inline void CopyRowWithOpacity(uint32_t* dest, const uint32_t* source, uint32_t count, uint32_t m) {
    if (m == 256u) {
        std::memcpy(dest, source, static_cast<size_t>(count) * sizeof(uint32_t));
        return;
    }
    for (uint32_t k = 0; k < count; ++k) {
        dest[k] = ScaleAlpha(source[k], m);
    }
}

// p + (q - p) * f / 256 on bytes 0 and 2 at once, rounded to nearest.
inline uint32_t LerpPair(uint32_t p, uint32_t q, uint32_t f) {
    return (p + ((((q - p) * f) + kLerpRound) >> 8)) & kEvenBytes;
}

// Bilinear sample of a 2x2 neighbourhood that is not entirely transparent,
// with weights fx, fy in 0..255 towards p01 / p10.
TEXTFX_RASTER_INLINE uint32_t SampleBilinear(uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11,
                                             uint32_t fx, uint32_t fy) {
    const uint32_t differ = (p00 ^ p01) | (p00 ^ p10) | (p00 ^ p11);
    if (differ == 0) {
        return p00;
    }
    if ((differ & kColourMask) == 0) {
        // One colour: only the coverage varies.
        const int32_t a00 = static_cast<int32_t>(p00 >> kAlphaShift);
        const int32_t a01 = static_cast<int32_t>(p01 >> kAlphaShift);
        const int32_t a10 = static_cast<int32_t>(p10 >> kAlphaShift);
        const int32_t a11 = static_cast<int32_t>(p11 >> kAlphaShift);
        const int32_t wx = static_cast<int32_t>(fx);
        const int32_t wy = static_cast<int32_t>(fy);
        const int32_t top = a00 + FloorShift8((a01 - a00) * wx);
        const int32_t bot = a10 + FloorShift8((a11 - a10) * wx);
        const int32_t alpha = top + FloorShift8((bot - top) * wy);
        return (static_cast<uint32_t>(alpha) << kAlphaShift) | (p00 & kColourMask);
    }
    const uint32_t lo = LerpPair(LerpPair(p00 & kEvenBytes, p01 & kEvenBytes, fx),
                                 LerpPair(p10 & kEvenBytes, p11 & kEvenBytes, fx), fy);
    const uint32_t hi =
        LerpPair(LerpPair((p00 >> 8) & kEvenBytes, (p01 >> 8) & kEvenBytes, fx),
                 LerpPair((p10 >> 8) & kEvenBytes, (p11 >> 8) & kEvenBytes, fx), fy);
    return lo | (hi << 8);
}

// s over d. Only an opaque sample writes an alpha byte (255); any other
// result has byte 3 = 0.
TEXTFX_RASTER_INLINE uint32_t BlendPixel(uint32_t d, uint32_t s) {
    if (s >= kOpaque) {
        return s;
    }
    const uint32_t alpha = s >> kAlphaShift;
    const uint32_t dEven = d & kEvenBytes;
    const uint32_t dOdd = d & kByte1;
    return ((dEven + ((((s & kEvenBytes) - dEven) * alpha) >> 8)) & kEvenBytes) |
           ((dOdd + ((((s & kByte1) - dOdd) * alpha) >> 8)) & kByte1);
}

// The bordered scratch image as the span loop reads it. A point (u, v) is
// inside when u <= uMax and v <= vMax as unsigned values; then all four
// neighbours of the sample lie within the pixels.
struct ScratchView {
    const uint8_t* pixels; // pixel (0, 0)
    ptrdiff_t pitch;       // bytes from one row to the next
    uint32_t uMax;         // last column * kFixedOne - 1
    uint32_t vMax;         // last row * kFixedOne - 1
};

// Samples the neighbourhood p00 p01 / p10 p11 at the fraction bits of (u, v)
// and blends the result into *dest; a transparent neighbourhood leaves it.
TEXTFX_RASTER_INLINE void SampleAndBlend(uint32_t* dest, uint32_t p00, uint32_t p01, uint32_t p10,
                                         uint32_t p11, uint32_t u, uint32_t v) {
    if ((p00 | p01 | p10 | p11) < kVisible) {
        return;
    }
    uint32_t s = p00;
    if (((p00 ^ p01) | (p00 ^ p10) | (p00 ^ p11)) != 0) {
        s = SampleBilinear(p00, p01, p10, p11, (u >> kWeightShift) & kWeightMask,
                           (v >> kWeightShift) & kWeightMask);
    }
    *dest = s >= kOpaque ? s : BlendPixel(*dest, s);
}

// One destination row of count pixels from dest[0]; the scratch point of
// dest[0] is (u, v) and each next pixel adds (du, dv). Skips to the first
// pixel whose point lies inside the scratch image, then samples and blends
// until the first point outside: the footprint is convex, so nothing of the
// glyph lies beyond it.
inline void DrawSpan(uint32_t* dest, int32_t count, uint32_t u, uint32_t v, uint32_t du,
                     uint32_t dv, const ScratchView& src) {
    // Locals, not the view's members: the stores to dest could alias them
    // and would force a reload every pixel.
    const uint8_t* const pixels = src.pixels;
    const ptrdiff_t pitch = src.pitch;
    const uint32_t uMax = src.uMax;
    const uint32_t vMax = src.vMax;
    uint32_t* const end = dest + count;
    while (dest < end && ((u > uMax) | (v > vMax))) {
        ++dest;
        u += du;
        v += dv;
    }
    for (; dest < end; ++dest, u += du, v += dv) {
        if ((u > uMax) | (v > vMax)) {
            return;
        }
        const uint8_t* p0 = pixels + static_cast<ptrdiff_t>(v >> kFixedShift) * pitch +
                            static_cast<ptrdiff_t>(u >> kFixedShift) * 4;
        const uint8_t* p1 = p0 + pitch;
        SampleAndBlend(dest, LoadPixel(p0), LoadPixel(p0 + 4), LoadPixel(p1), LoadPixel(p1 + 4), u,
                       v);
    }
}

// DrawSpan for a row along which v does not change (no rotation): the same
// pixels and values, with the two scratch rows fixed for the whole span.
inline void DrawSpanLevel(uint32_t* dest, int32_t count, uint32_t u, uint32_t v, uint32_t du,
                          const ScratchView& src) {
    if (v > src.vMax) {
        return; // no point of this row is inside
    }
    const uint32_t uMax = src.uMax;
    const uint8_t* const row0 = src.pixels + static_cast<ptrdiff_t>(v >> kFixedShift) * src.pitch;
    const uint8_t* const row1 = row0 + src.pitch;
    uint32_t* const end = dest + count;
    while (dest < end && u > uMax) {
        ++dest;
        u += du;
    }
    for (; dest < end && u <= uMax; ++dest, u += du) {
        const ptrdiff_t at = static_cast<ptrdiff_t>(u >> kFixedShift) * 4;
        SampleAndBlend(dest, LoadPixel(row0 + at), LoadPixel(row0 + at + 4), LoadPixel(row1 + at),
                       LoadPixel(row1 + at + 4), u, v);
    }
}

} // namespace raster
