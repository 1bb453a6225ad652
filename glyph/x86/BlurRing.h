// The SSE2 blur row's building blocks (BlurSse2.cpp; the AVX2 row computes
// its weights instead, and takes this row only for weights without a
// product form): the four channel sums of one pixel as four 32-bit lanes,
// the ring that keeps every window pixel's looked-up weights from when it
// enters until it leaves, packing sums into pixels, and the outputs left
// after the last whole step, one at a time.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "glyph/BlurRow.h"
#include "glyph/RasterRuns.h"

namespace raster {
namespace x86 {

// Window pixels whose weights the ring keeps: a window of up to
// kBlurRing - kBlurBlock pixels is looked up once per pixel; a wider one
// (rare: up to 4096) goes through the reference. 16 KiB of stack.
constexpr uint32_t kBlurRing = 1024;
// Consecutive slots a run may take; the ring must keep a step's entering
// pixels apart from the ones still to leave.
constexpr uint32_t kBlurBlock = 8;

// The weights of extended row index j live in slot j mod kBlurRing; the
// first kBlurBlock slots are repeated after the last, so that any
// kBlurBlock consecutive indices are consecutive slots.
struct BlurRing {
    alignas(16) uint32_t slots[kBlurRing + kBlurBlock][4];

    static TEXTFX_RASTER_INLINE uint32_t SlotOf(int32_t j) {
        return static_cast<uint32_t>(j) & (kBlurRing - 1);
    }
    TEXTFX_RASTER_INLINE void Put(int32_t j, __m128i w) {
        const uint32_t s = SlotOf(j);
        _mm_store_si128(reinterpret_cast<__m128i*>(slots[s]), w);
        if (s < kBlurBlock) {
            _mm_store_si128(reinterpret_cast<__m128i*>(slots[s + kBlurRing]), w);
        }
    }
    // n <= kBlurBlock weights for indices j .. j + n - 1.
    TEXTFX_RASTER_INLINE void PutRun(int32_t j, const __m128i* w, uint32_t n) {
        const uint32_t s = SlotOf(j);
        if (s >= kBlurBlock && s + n <= kBlurRing) {
            __m128i* to = reinterpret_cast<__m128i*>(slots[s]);
            for (uint32_t t = 0; t < n; ++t) {
                _mm_store_si128(to + t, w[t]);
            }
            return;
        }
        for (uint32_t t = 0; t < n; ++t) {
            Put(j + static_cast<int32_t>(t), w[t]);
        }
    }
    TEXTFX_RASTER_INLINE __m128i Get(int32_t j) const {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(slots[SlotOf(j)]));
    }
    // The weights of indices j .. j + kBlurBlock - 1, consecutive.
    TEXTFX_RASTER_INLINE const __m128i* Run(int32_t j) const {
        return reinterpret_cast<const __m128i*>(slots[SlotOf(j)]);
    }
};

// One row and the window: the source extended with copies of its end
// pixels, the window of output i covering extended indices
// i - halfWidth .. i - halfWidth + width - 1.
class BlurRowState {
public:
    TEXTFX_RASTER_INLINE BlurRowState(const BlurRowParams& k, const uint32_t* row, uint32_t count)
        : weights(k.weights), source(row), half(static_cast<int32_t>(k.halfWidth)),
          ahead(static_cast<int32_t>(k.width - k.halfWidth)),
          last(static_cast<int32_t>(count) - 1) {}

    // The four weights of a pixel, one per channel.
    TEXTFX_RASTER_INLINE __m128i Weights(uint32_t p) const {
        return _mm_setr_epi32(
            static_cast<int>(weights[p & 0xFFu]), static_cast<int>(weights[(p >> 8) & 0xFFu]),
            static_cast<int>(weights[(p >> 16) & 0xFFu]), static_cast<int>(weights[p >> 24]));
    }
    TEXTFX_RASTER_INLINE uint32_t Extended(int32_t j) const {
        return source[j < 0 ? 0 : (j > last ? last : j)];
    }

    // Fills the ring with the window of output 0 and returns its sums.
    TEXTFX_RASTER_INLINE __m128i Start(BlurRing& ring) const {
        __m128i sum = _mm_setzero_si128();
        const __m128i first = Weights(source[0]);
        for (int32_t j = -half; j < 0; ++j) {
            ring.Put(j, first);
            sum = _mm_add_epi32(sum, first);
        }
        for (int32_t j = 0; j < ahead; ++j) {
            const __m128i w = j <= last ? Weights(source[j]) : Weights(source[last]);
            ring.Put(j, w);
            sum = _mm_add_epi32(sum, w);
        }
        return sum;
    }

    TEXTFX_RASTER_INLINE int32_t EnteringIndex(uint32_t i) const {
        return static_cast<int32_t>(i) + ahead;
    }
    TEXTFX_RASTER_INLINE int32_t LeavingIndex(uint32_t i) const {
        return static_cast<int32_t>(i) - half;
    }

    // The weights of the n pixels entering at outputs i .. i + n - 1. Runs
    // of one value (transparent, whose weights are 0 whatever the kernel,
    // the faint margins of glyph images, the solid inside of strokes) are
    // common in text and take one lookup.
    TEXTFX_RASTER_INLINE void Entering(uint32_t i, int n, __m128i* out) const {
        const int32_t j = EnteringIndex(i);
        if (n == 4 && j + 3 <= last) {
            const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + j));
            const uint32_t first = source[j];
            const __m128i same = _mm_cmpeq_epi32(px, _mm_set1_epi32(static_cast<int>(first)));
            if (_mm_movemask_epi8(same) == 0xFFFF) {
                out[0] = out[1] = out[2] = out[3] =
                    first == 0 ? _mm_setzero_si128() : Weights(first);
                return;
            }
            for (int t = 0; t < 4; ++t) {
                out[t] = Weights(source[j + t]);
            }
            return;
        }
        for (int t = 0; t < n; ++t) {
            out[t] = Weights(Extended(j + t));
        }
    }

private:
    const uint32_t* weights;
    const uint32_t* source;
    int32_t half;
    int32_t ahead;
    int32_t last;
};

// Four pixels from four pixels' sums: (sum >> 12) AND 255 per channel.
TEXTFX_RASTER_INLINE __m128i PackSums(__m128i s0, __m128i s1, __m128i s2, __m128i s3) {
    const __m128i byte = _mm_set1_epi32(0xFF);
    s0 = _mm_and_si128(_mm_srli_epi32(s0, kBlurFractionBits), byte);
    s1 = _mm_and_si128(_mm_srli_epi32(s1, kBlurFractionBits), byte);
    s2 = _mm_and_si128(_mm_srli_epi32(s2, kBlurFractionBits), byte);
    s3 = _mm_and_si128(_mm_srli_epi32(s3, kBlurFractionBits), byte);
    return _mm_packus_epi16(_mm_packs_epi32(s0, s1), _mm_packs_epi32(s2, s3));
}

// The rows the ring does not take, done here: no output, or a window wider
// than the ring (rare: up to 4096), which the reference filters with every
// weight looked up twice. False when the row is the vector row's to filter.
TEXTFX_RASTER_INLINE bool BlurRowWithoutRing(const BlurRowParams& k, uint32_t* dest,
                                             const uint32_t* source, uint32_t count,
                                             uint32_t outCount) {
    if (count == 0 || outCount == 0) {
        return true;
    }
    if (k.width + kBlurBlock > kBlurRing) {
        BlurRowReference(k, dest, source, count, outCount);
        return true;
    }
    return false;
}

// The outputs i .. outCount - 1 one at a time, from the sums of output i.
TEXTFX_RASTER_INLINE void BlurTail(const BlurRowState& row, BlurRing& ring, uint32_t* dest,
                                   uint32_t i, uint32_t outCount, __m128i sum) {
    for (; i < outCount; ++i) {
        __m128i entering;
        row.Entering(i, 1, &entering);
        ring.Put(row.EnteringIndex(i), entering);
        const uint32_t out = static_cast<uint32_t>(_mm_cvtsi128_si32(PackSums(sum, sum, sum, sum)));
        if (out > kBlurNotComposited) {
            dest[i] = BlurOver(dest[i], out);
        }
        sum = _mm_add_epi32(sum, _mm_sub_epi32(entering, ring.Get(row.LeavingIndex(i))));
    }
}

} // namespace x86
} // namespace raster
