// SSE2 blur row: the four channel sums of a pixel in one register, the
// weights of every pixel looked up once (when it enters the window) and
// kept in a ring until it leaves, and the outputs packed and composited four
// at a time. Exactly BlurRowReference: the sums are the same sums modulo
// 2^32, only computed with fewer lookups.
#include "glyph/RasterKernels.h"

#if defined(__SSE2__)

#include "glyph/x86/BlurRing.h"
#include "glyph/x86/Kernels.h"
#include "glyph/x86/Vec.h"

namespace raster {
namespace sse2 {
namespace {

#define TEXTFX_SIMD
#include "glyph/x86/SimdKernels.h"
#undef TEXTFX_SIMD

} // namespace

void BlurRow(const BlurRowParams& k, uint32_t* dest, const uint32_t* source, uint32_t count,
             uint32_t outCount) {
    if (BlurRowWithoutRing(k, dest, source, count, outCount)) {
        return;
    }
    BlurRing ring;
    BlurRowState row(k, source, count);
    __m128i sum = row.Start(ring);
    uint32_t i = 0;
    for (; i + 4 <= outCount; i += 4) {
        __m128i entering[4];
        row.Entering(i, 4, entering);
        ring.PutRun(row.EnteringIndex(i), entering, 4);
        const __m128i* leaving = ring.Run(row.LeavingIndex(i));
        __m128i sums[4];
        for (int t = 0; t < 4; ++t) {
            sums[t] = sum;
            sum = _mm_add_epi32(sum, _mm_sub_epi32(entering[t], _mm_load_si128(leaving + t)));
        }
        const __m128i out = PackSums(sums[0], sums[1], sums[2], sums[3]);
        // Composited whether or not a pixel needs it (Over keeps the ones
        // that do not): the cost does not depend on the window.
        __m128i* d = reinterpret_cast<__m128i*>(dest + i);
        _mm_storeu_si128(d, Over(_mm_loadu_si128(d), out));
    }
    BlurTail(row, ring, dest, i, outCount, sum);
}

} // namespace sse2
} // namespace raster

#endif
