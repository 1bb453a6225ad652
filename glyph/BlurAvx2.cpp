// AVX2 blur row: the SSE2 row (BlurSse2.cpp, x86/BlurRing.h) with eight outputs per step,
// packed and composited in one 256-bit register, and the weight lookups
// gathered with the AVX2 encodings of the inserts.
#include "glyph/RasterKernels.h"

#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)

#include <immintrin.h>

#include "glyph/x86/BlurRing.h"
#include "glyph/x86/Kernels.h"
#include "glyph/x86/Vec.h"

namespace raster {
namespace avx2 {
namespace {

#define TEXTFX_SIMD TEXTFX_AVX2
#include "glyph/x86/SimdKernels.h"
#undef TEXTFX_SIMD

// d = [D(2t) | D(2t + 1)], the differences of two consecutive outputs'
// sums: [S | S] + [0 | D(2t)] are the pair's sums, returned as the pair's
// output channels, and both halves of sums move on by D(2t) + D(2t + 1).
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i SumsOfPair(__m256i* sums, __m256i d) {
    const __m256i pair = _mm256_add_epi32(*sums, _mm256_permute2x128_si256(d, d, 0x08));
    *sums = _mm256_add_epi32(*sums, _mm256_add_epi32(d, _mm256_permute2x128_si256(d, d, 0x01)));
    return _mm256_and_si256(_mm256_srli_epi32(pair, kBlurFractionBits), _mm256_set1_epi32(0xFF));
}

// The weights of the eight pixels entering at extended index in .. in + 7,
// as four pairs.
TEXTFX_AVX2 TEXTFX_RASTER_INLINE void PutEntering(BlurRing& ring, int32_t in,
                                                  const __m256i* entering) {
    const uint32_t slot = BlurRing::SlotOf(in);
    if (slot >= kBlurBlock && slot + kBlurBlock <= kBlurRing) {
        for (uint32_t t = 0; t < kBlurBlock / 2; ++t) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(ring.slots[slot + 2 * t]), entering[t]);
        }
        return;
    }
    for (uint32_t t = 0; t < kBlurBlock / 2; ++t) {
        ring.Put(in + static_cast<int32_t>(2 * t), _mm256_castsi256_si128(entering[t]));
        ring.Put(in + static_cast<int32_t>(2 * t + 1), _mm256_extracti128_si256(entering[t], 1));
    }
}

} // namespace

// The weights of the eight pixels entering at outputs i .. i + 7, as four
// pairs. Eight equal pixels take one lookup: text is mostly runs of one
// value (transparent, the faint margins of the glyph images, the solid
// inside of the strokes).
TEXTFX_AVX2 TEXTFX_RASTER_INLINE void EnteringPairs(const BlurRowState& row, const uint32_t* source,
                                                    uint32_t count, uint32_t i, __m256i* entering) {
    const int32_t in = row.EnteringIndex(i);
    if (in + 7 <= static_cast<int32_t>(count) - 1) {
        const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + in));
        const uint32_t first = source[in];
        const __m256i same = _mm256_cmpeq_epi32(px, _mm256_set1_epi32(static_cast<int>(first)));
        if (_mm256_movemask_epi8(same) == -1) {
            const __m256i w = first == 0 ? _mm256_setzero_si256()
                                         : _mm256_broadcastsi128_si256(row.Weights(first));
            for (uint32_t t = 0; t < kBlurBlock / 2; ++t) {
                entering[t] = w;
            }
            return;
        }
    }
    __m128i each[kBlurBlock];
    row.Entering(i, 4, each);
    row.Entering(i + 4, 4, each + 4);
    for (uint32_t t = 0; t < kBlurBlock / 2; ++t) {
        entering[t] =
            _mm256_inserti128_si256(_mm256_castsi128_si256(each[2 * t]), each[2 * t + 1], 1);
    }
}

// Eight outputs packed into pixels and composited over dest.
TEXTFX_AVX2 TEXTFX_RASTER_INLINE void Composite(uint32_t* dest, const __m256i* out) {
    // Lanes: [0 2 4 6 | 1 3 5 7] after packing, put back in order.
    const __m256i packed = _mm256_permutevar8x32_epi32(
        _mm256_packus_epi16(_mm256_packs_epi32(out[0], out[1]), _mm256_packs_epi32(out[2], out[3])),
        _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    // Composited whether or not a pixel needs it (Over keeps the ones that
    // do not): the cost of a row then does not depend on how far the window
    // smears the text into its gaps.
    __m256i* d = reinterpret_cast<__m256i*>(dest);
    _mm256_storeu_si256(d, Over(_mm256_loadu_si256(d), packed));
}

// The steps of eight outputs of a row; returns the outputs done. A window
// of eight pixels or more takes its leaving weights from the ring, written
// at least a step before, and writes this step's entering ones after
// reading: no load waits on a store of its own step. In a narrower window
// pixels leave in the step they enter, so the step writes first. Either
// way the leaving weights are read one pixel at a time: a load that lies
// within one earlier store is forwarded from it, one that straddles two
// (a window of odd width against the pairs the ring is written in) would
// wait for both to reach the cache.
template <bool kNarrow>
TEXTFX_AVX2 TEXTFX_RASTER_INLINE uint32_t BlurSteps(const BlurRowState& row, BlurRing& ring,
                                                    uint32_t* dest, const uint32_t* source,
                                                    uint32_t count, uint32_t outCount,
                                                    __m256i* sums) {
    uint32_t i = 0;
    for (; i + kBlurBlock <= outCount; i += kBlurBlock) {
        __m256i entering[kBlurBlock / 2];
        EnteringPairs(row, source, count, i, entering);
        __m256i out[kBlurBlock / 2];
        if (kNarrow) {
            PutEntering(ring, row.EnteringIndex(i), entering);
        }
        const __m128i* leaving = ring.Run(row.LeavingIndex(i));
        for (uint32_t t = 0; t < kBlurBlock / 2; ++t) {
            const __m256i l =
                _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(leaving + 2 * t)),
                                        _mm_load_si128(leaving + 2 * t + 1), 1);
            out[t] = SumsOfPair(sums, _mm256_sub_epi32(entering[t], l));
        }
        if (!kNarrow) {
            PutEntering(ring, row.EnteringIndex(i), entering);
        }
        Composite(dest + i, out);
    }
    return i;
}

TEXTFX_AVX2 void BlurRow(const BlurRowParams& k, uint32_t* dest, const uint32_t* source,
                         uint32_t count, uint32_t outCount) {
    if (BlurRowWithoutRing(k, dest, source, count, outCount)) {
        return;
    }
    BlurRing ring;
    const BlurRowState row(k, source, count);
    // The sums of two consecutive outputs side by side, [S(t) | S(t + 1)].
    __m256i sums = _mm256_broadcastsi128_si256(row.Start(ring));
    uint32_t i = k.width < kBlurBlock
                     ? BlurSteps<true>(row, ring, dest, source, count, outCount, &sums)
                     : BlurSteps<false>(row, ring, dest, source, count, outCount, &sums);
    BlurTail(row, ring, dest, i, outCount, _mm256_castsi256_si128(sums));
}

} // namespace avx2
} // namespace raster

#endif
