// The plain reference kernels of the glyph rasteriser: filling the bordered
// scratch image with the opacity applied, bilinear sampling of the scratch
// image and blending over the destination, run by run and row by row.
// Plain functions of their inputs that never allocate; every result is
// exact integer arithmetic. The vector variants must give these pixels bit
// for bit (tests/RasterKernelEquivalenceTest.cpp).
//
// Pixels are 32-bit values, alpha in bits 24-31, colour not premultiplied
// (the blur's source is premultiplied). All pixel arithmetic is unsigned
// modulo 2^32; the two-channels-per-word lerp relies on that wrap-around and
// must not be rewritten in signed types.
//
// Rounding, written down once. Per 8-bit channel, every formula of the
// rasteriser reduces to one of
//     lerp(p, q, f, r) = p + floor(((q - p) * f + r) / 256),  r in {0, 128}
//     blend(d, s, a)   = d + floor((s - d) * a / 256)
// whose results always lie between their two operands, so no carry or
// borrow ever crosses into a neighbouring channel of a packed word. That is
// what lets the vector variants compute them in 16-bit lanes modulo 2^16:
// bits 8-15 of (q - p) * f + r taken modulo 2^16 are floor(... / 256)
// modulo 256, and p plus that, modulo 256, is the exact result. The blur's
// "over", ((d * k) >> 8) + s kept to 8 bits, needs no more than 16 bits.
// The bilinear sample of a neighbourhood whose four colours are equal is
// the lerp with r = 0 on the alpha and the common colour; otherwise r = 128
// on every channel. Identical neighbourhoods fall out of either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "glyph/RasterRuns.h"

namespace raster {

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

// One glyph row into the scratch image with its alpha scaled by m / 256.
inline void CopyRowWithOpacity(uint32_t* dest, const uint32_t* source, uint32_t count, uint32_t m) {
    if (m == 256u) {
        std::memcpy(dest, source, static_cast<size_t>(count) * sizeof(uint32_t));
        return;
    }
    for (uint32_t k = 0; k < count; ++k) {
        dest[k] = ScaleAlpha(source[k], m);
    }
}

// The bordered scratch image of a glyph of width by height pixels (both at
// least 1), (width + 2) by (height + 2): scratch (r + 1, k + 1) is glyph
// (r, k) with its alpha scaled by m / 256; the border repeats the colour of
// its nearest interior pixel (corners the diagonal one) with alpha 0.
struct ScratchFill {
    uint32_t* scratch;      // scratch pixel (0, 0)
    ptrdiff_t scratchPitch; // bytes
    const uint32_t* glyph;  // glyph pixel (0, 0)
    ptrdiff_t glyphPitch;   // bytes
    uint32_t width;
    uint32_t height;
    uint32_t m; // 0..256
};

inline uint32_t* ScratchRow(const ScratchFill& job, uint32_t r) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(job.scratch) +
                                       static_cast<ptrdiff_t>(r) * job.scratchPitch);
}
inline const uint32_t* GlyphRow(const ScratchFill& job, uint32_t r) {
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(job.glyph) +
                                             static_cast<ptrdiff_t>(r) * job.glyphPitch);
}

// Rows first, each with its two border pixels, then the top and bottom
// border rows from the first and last rows.
inline void FillScratchReference(const ScratchFill& job) {
    const uint32_t w = job.width;
    for (uint32_t r = 0; r < job.height; ++r) {
        uint32_t* dest = ScratchRow(job, r + 1);
        CopyRowWithOpacity(dest + 1, GlyphRow(job, r), w, job.m);
        dest[0] = dest[1] & kColourMask;
        dest[w + 1] = dest[w] & kColourMask;
    }
    const uint32_t* first = ScratchRow(job, 1);
    const uint32_t* last = ScratchRow(job, job.height);
    uint32_t* top = ScratchRow(job, 0);
    uint32_t* bottom = ScratchRow(job, job.height + 1);
    for (uint32_t k = 0; k < w + 2; ++k) {
        top[k] = first[k] & kColourMask;
        bottom[k] = last[k] & kColourMask;
    }
}

// The plane of alpha quads of a scratch image of width by height pixels
// (both at least 2) whose pixels all have the same colour bits: quad
// (r, c), for r < height - 1 and c < width - 1, holds the alphas of scratch
// pixels (r, c), (r, c + 1), (r + 1, c) and (r + 1, c + 1) in bytes 0, 1, 2
// and 3. The left column's alphas are the even bytes and the right one's
// the odd bytes, so that both lerps along a row are one lerp of 16-bit
// words. Then every sample is SampleBilinear's one-colour case (or an
// identical neighbourhood, which it gives too) and needs only its quad.
struct QuadFill {
    const uint32_t* scratch; // scratch pixel (0, 0)
    ptrdiff_t scratchPitch;  // bytes
    uint32_t* quads;         // quad (0, 0)
    ptrdiff_t quadPitch;     // bytes
    uint32_t width;          // of the scratch image
    uint32_t height;
};

inline const uint32_t* QuadSourceRow(const QuadFill& job, uint32_t r) {
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(job.scratch) +
                                             static_cast<ptrdiff_t>(r) * job.scratchPitch);
}
inline uint32_t* QuadRow(const QuadFill& job, uint32_t r) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(job.quads) +
                                       static_cast<ptrdiff_t>(r) * job.quadPitch);
}

inline uint32_t QuadOf(uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11) {
    return (p00 >> kAlphaShift) | ((p01 >> 16) & 0x0000FF00u) | ((p10 >> 8) & 0x00FF0000u) |
           (p11 & 0xFF000000u);
}

// True, with the common colour bits in *colour, when every pixel of the
// scratch image has the same colour bits; then the plane is written. False
// otherwise, the plane's words then unspecified.
inline bool FillQuadsReference(const QuadFill& job, uint32_t* colour) {
    const uint32_t c = job.scratch[0] & kColourMask;
    for (uint32_t r = 0; r < job.height; ++r) {
        const uint32_t* row = QuadSourceRow(job, r);
        for (uint32_t k = 0; k < job.width; ++k) {
            if ((row[k] & kColourMask) != c) {
                return false;
            }
        }
    }
    for (uint32_t r = 0; r + 1 < job.height; ++r) {
        const uint32_t* top = QuadSourceRow(job, r);
        const uint32_t* bottom = QuadSourceRow(job, r + 1);
        uint32_t* out = QuadRow(job, r);
        for (uint32_t k = 0; k + 1 < job.width; ++k) {
            out[k] = QuadOf(top[k], top[k + 1], bottom[k], bottom[k + 1]);
        }
    }
    *colour = c;
    return true;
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

// Samples and blends count destination pixels from dest[0], every one of
// whose points lies inside the scratch image: the point of dest[0] is
// (u, v) and each next pixel adds (du, dv), modulo 2^32.
inline void DrawRunReference(uint32_t* dest, int32_t count, uint32_t u, uint32_t v, uint32_t du,
                             uint32_t dv, const ScratchView& src) {
    // Locals, not the view's members: the stores to dest could alias them
    // and would force a reload every pixel.
    const uint8_t* const pixels = src.pixels;
    const ptrdiff_t pitch = src.pitch;
    for (int32_t i = 0; i < count; ++i, u += du, v += dv) {
        const uint8_t* p0 = pixels + static_cast<ptrdiff_t>(v >> kFixedShift) * pitch +
                            static_cast<ptrdiff_t>(u >> kFixedShift) * 4;
        const uint8_t* p1 = p0 + pitch;
        SampleAndBlend(dest + i, LoadPixel(p0), LoadPixel(p0 + 4), LoadPixel(p1), LoadPixel(p1 + 4),
                       u, v);
    }
}

// Every row of a glyph: its inside run, sampled and blended. This loop, with
// FindInsideRun and DrawRunReference, is the whole per-pixel work of a
// glyph's draw; the variants repeat it around their own run kernels.
inline void DrawRowsReference(const GlyphRows& job, const ScratchView& src) {
    uint8_t* row = reinterpret_cast<uint8_t*>(job.dest);
    uint32_t u = job.u;
    uint32_t v = job.v;
    const uint32_t du = job.a;
    const uint32_t dv = 0u - job.b;
    PrefetchArea(job);
    for (int32_t y = 0; y < job.height; ++y, row += job.destPitch, u += job.b, v += job.a) {
        const InsideRun run = FindInsideRun(job.width, u, v, du, dv, src.uMax, src.vMax);
        if (run.first < run.end) {
            PrefetchRun(job, y, row, run);
            const uint32_t k = static_cast<uint32_t>(run.first);
            DrawRunReference(reinterpret_cast<uint32_t*>(row) + run.first, run.end - run.first,
                             u + k * du, v + k * dv, du, dv, src);
        }
    }
}

} // namespace raster
