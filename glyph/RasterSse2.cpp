// SSE2 variants of the rasteriser kernels: four destination pixels per step.
//
// Layout: four pixels as four 32-bit lanes, split into their even bytes
// (0 and 2) and their odd bytes (1 and 3), each channel in a 16-bit word,
// exactly the two-channels-per-word arithmetic of the reference, so that a
// per-pixel value (a weight, a rounding term) is one 32-bit lane broadcast
// to its two words. See RasterKernels.h for why 16-bit lanes modulo 2^16
// give the reference's results bit for bit.
#include "glyph/RasterKernels.h"

#if defined(__SSE2__)

#include <emmintrin.h>

#include "glyph/RasterSse2.h"

namespace raster {
namespace sse2 {
namespace {

// One run of count >= 1 inside points, four at a time; the last one to
// three go through a small buffer with the missing lanes repeating the
// run's last point, so that every lane reads inside the scratch image and
// nothing beyond the run is read or written in the destination.
TEXTFX_RASTER_INLINE void DrawRun(uint32_t* dest, int32_t count, uint32_t u, uint32_t v,
                                  uint32_t du, uint32_t dv, const uint8_t* pixels, ptrdiff_t pitch,
                                  __m128i pitchWords) {
    int32_t i = 0;
    if (du == kFixedOne && dv == 0) {
        // Unit step along the row (a translation): the weights are the same
        // for every pixel and the neighbours are consecutive pixels.
        const __m128i fx = Broadcast(_mm_set1_epi32(static_cast<int>((u >> kWeightShift) & 0xFF)));
        const __m128i fy = Broadcast(_mm_set1_epi32(static_cast<int>((v >> kWeightShift) & 0xFF)));
        const uint8_t* row0 = pixels + static_cast<ptrdiff_t>(v >> kFixedShift) * pitch +
                              static_cast<ptrdiff_t>(u >> kFixedShift) * 4;
        const uint8_t* row1 = row0 + pitch;
        for (; i + 4 <= count; i += 4) {
            const Quad q{LoadU(row0 + 4 * i), LoadU(row0 + 4 * i + 4), LoadU(row1 + 4 * i),
                         LoadU(row1 + 4 * i + 4)};
            SampleBlend4(dest + i, q, fx, fy);
        }
    } else {
        __m128i uu = Lanes(u, du);
        __m128i vv = Lanes(v, dv);
        const __m128i stepU = _mm_set1_epi32(static_cast<int>(4u * du));
        const __m128i stepV = _mm_set1_epi32(static_cast<int>(4u * dv));
        for (; i + 4 <= count; i += 4) {
            const Quad q = GatherQuad(pixels, pitch, PixelOffsets(uu, vv, pitchWords));
            SampleBlend4(dest + i, q, Broadcast(WeightOf(uu)), Broadcast(WeightOf(vv)));
            uu = _mm_add_epi32(uu, stepU);
            vv = _mm_add_epi32(vv, stepV);
        }
    }
    if (i < count) {
        DrawTail(dest + i, count - i, u + static_cast<uint32_t>(i) * du,
                 v + static_cast<uint32_t>(i) * dv, du, dv, pixels, pitch, pitchWords);
    }
}

} // namespace

void DrawRows(const GlyphRows& job, const ScratchView& src) {
    const ptrdiff_t pitch = src.pitch;
    if (!VectorAddressable(src)) {
        DrawRowsReference(job, src);
        return;
    }
    const __m128i pitchWords =
        _mm_set1_epi32(static_cast<int>(1u | (static_cast<uint32_t>(pitch / 4) << 16)));
    AreaRows rows(job, src);
    while (rows.Next()) {
        DrawRun(rows.Dest(), rows.Count(), rows.U(), rows.V(), rows.Du(), rows.Dv(), src.pixels,
                pitch, pitchWords);
    }
}

void FillScratch(const ScratchFill& job) {
    const uint32_t w = job.width;
    // alpha * m <= 255 * 256 fits the low word of each lane; m = 256 copies.
    const __m128i factor = _mm_set1_epi32(static_cast<int>(job.m));
    const __m128i colour = _mm_set1_epi32(static_cast<int>(kColourMask));
    for (uint32_t r = 0; r < job.height; ++r) {
        const uint32_t* source = GlyphRow(job, r);
        uint32_t* dest = ScratchRow(job, r + 1);
        uint32_t k = 0;
        for (; k + 4 <= w; k += 4) {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + k));
            const __m128i alpha = _mm_srli_epi32(_mm_mullo_epi16(_mm_srli_epi32(p, 24), factor), 8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 1 + k),
                             _mm_or_si128(_mm_and_si128(p, colour), _mm_slli_epi32(alpha, 24)));
        }
        for (; k < w; ++k) {
            dest[1 + k] = ScaleAlpha(source[k], job.m);
        }
        // The border keeps the colour of its neighbour, which the scaling
        // left unchanged: no need to read the row back.
        dest[0] = source[0] & kColourMask;
        dest[w + 1] = source[w - 1] & kColourMask;
    }
    for (uint32_t side = 0; side < 2; ++side) {
        const uint32_t* source = GlyphRow(job, side == 0 ? 0 : job.height - 1);
        uint32_t* dest = ScratchRow(job, side == 0 ? 0 : job.height + 1);
        uint32_t k = 0;
        for (; k + 4 <= w; k += 4) {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + k));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 1 + k), _mm_and_si128(p, colour));
        }
        for (; k < w; ++k) {
            dest[1 + k] = source[k] & kColourMask;
        }
        dest[0] = source[0] & kColourMask;
        dest[w + 1] = source[w - 1] & kColourMask;
    }
}

} // namespace sse2

bool Sse2Supported() { return true; }

const KernelSet& Sse2Kernels() {
    static const KernelSet set{"sse2", sse2::DrawRows, sse2::FillScratch, sse2::BlurRow};
    return set;
}

} // namespace raster

#else // no SSE2: the reference stands in

namespace raster {
bool Sse2Supported() { return false; }
const KernelSet& Sse2Kernels() { return ScalarKernels(); }
} // namespace raster

#endif
