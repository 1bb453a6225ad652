// AVX2 blur row: eight outputs per step, packed and composited in one
// 256-bit register, with every pixel's weights computed from its channels
// rather than looked up (32 lookups per step were most of the cost of a
// row of text edges). Row parameters without the product form take the
// SSE2 row and its looked-up weights.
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

// A channel v weighs (((v * multiplier) >> shift) * scale) >> 8, the
// table's own values (the kernel checked the multiplier against them), so
// two pixels' weights take a widening and a multiply or two instead of
// eight lookups, and the cost of a row no longer depends on its pixels.
// At scale 256 the last step is left out.
template <bool kScaled> class ComputedWeights {
public:
    TEXTFX_AVX2 TEXTFX_RASTER_INLINE explicit ComputedWeights(const BlurRowParams& k)
        : multiplier(_mm256_set1_epi32(static_cast<int>(k.productMultiplier))),
          factor(_mm256_set1_epi32(static_cast<int>(k.productScale))),
          shift(_mm_cvtsi32_si128(static_cast<int>(k.productShift))) {}

    // The weights of two pixels, [first | second], from the low half of x.
    TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Pair(__m128i x) const {
        const __m256i q =
            _mm256_srl_epi32(_mm256_mullo_epi32(_mm256_cvtepu8_epi32(x), multiplier), shift);
        return kScaled ? _mm256_srli_epi32(_mm256_mullo_epi32(q, factor), 8) : q;
    }
    // The weights of eight pixels as four pairs. Transparent blocks are not
    // told apart: at text edges the branch mispredicts more often than the
    // arithmetic it would save costs.
    TEXTFX_AVX2 TEXTFX_RASTER_INLINE void Block(__m256i px, __m256i* pairs) const {
        const __m128i low = _mm256_castsi256_si128(px);
        const __m128i high = _mm256_extracti128_si256(px, 1);
        pairs[0] = Pair(low);
        pairs[1] = Pair(_mm_unpackhi_epi64(low, low));
        pairs[2] = Pair(high);
        pairs[3] = Pair(_mm_unpackhi_epi64(high, high));
    }

private:
    __m256i multiplier;
    __m256i factor;
    __m128i shift;
};

// Eight pixels of the extended row from index j: the row's own, or at its
// ends the row's first or last eight with the end pixel repeated, or (in a
// row shorter than eight) a copy.
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i ExtendedBlock(const uint32_t* source, int32_t last,
                                                       int32_t j) {
    if (j >= 0 && j + 7 <= last) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + j));
    }
    const __m256i index =
        _mm256_add_epi32(_mm256_set1_epi32(j), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    if (last >= 7) {
        if (j < 0) {
            return _mm256_permutevar8x32_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source)),
                _mm256_max_epi32(index, _mm256_setzero_si256()));
        }
        return _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + last - 7)),
            _mm256_sub_epi32(_mm256_min_epi32(index, _mm256_set1_epi32(last)),
                             _mm256_set1_epi32(last - 7)));
    }
    alignas(32) uint32_t copy[8];
    for (int32_t t = 0; t < 8; ++t) {
        const int32_t e = j + t;
        copy[t] = source[e < 0 ? 0 : (e > last ? last : e)];
    }
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(copy));
}

// Eight outputs packed into pixels, in order.
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i PackOutputs(const __m256i* out) {
    // Lanes: [0 2 4 6 | 1 3 5 7] after packing, put back in order.
    return _mm256_permutevar8x32_epi32(
        _mm256_packus_epi16(_mm256_packs_epi32(out[0], out[1]), _mm256_packs_epi32(out[2], out[3])),
        _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// The weights of the eight pixels at extended indices j .. j + 7, as four
// pairs, into the ring.
TEXTFX_AVX2 TEXTFX_RASTER_INLINE void PutPairs(BlurRing& ring, int32_t j, const __m256i* pairs) {
    const uint32_t slot = BlurRing::SlotOf(j);
    if (slot >= kBlurBlock && slot + kBlurBlock <= kBlurRing) {
        for (uint32_t t = 0; t < kBlurBlock / 2; ++t) {
            __m128i* to = reinterpret_cast<__m128i*>(ring.slots[slot + 2 * t]);
            _mm_store_si128(to, _mm256_castsi256_si128(pairs[t]));
            _mm_store_si128(to + 1, _mm256_extracti128_si256(pairs[t], 1));
        }
        return;
    }
    for (uint32_t t = 0; t < kBlurBlock / 2; ++t) {
        ring.Put(j + static_cast<int32_t>(2 * t), _mm256_castsi256_si128(pairs[t]));
        ring.Put(j + static_cast<int32_t>(2 * t + 1), _mm256_extracti128_si256(pairs[t], 1));
    }
}

// The leaving weights of a window narrower than a step: the eight pixels
// kWidth before the entering block, taken from the registers of this
// block and the one before.
template <int kWidth>
TEXTFX_AVX2 TEXTFX_RASTER_INLINE void NarrowLeaving(const __m256i* before, const __m256i* in,
                                                    __m256i* out) {
    const __m256i pairs[kBlurBlock] = {before[0], before[1], before[2], before[3],
                                       in[0],     in[1],     in[2],     in[3]};
    constexpr int kFirst = static_cast<int>(kBlurBlock) - kWidth;
    for (int t = 0; t < static_cast<int>(kBlurBlock) / 2; ++t) {
        out[t] = kFirst % 2 == 0 ? pairs[kFirst / 2 + t]
                                 : _mm256_permute2x128_si256(pairs[kFirst / 2 + t],
                                                             pairs[kFirst / 2 + t + 1], 0x21);
    }
}

// Every output in steps of eight. Each pixel's weights are computed as it
// enters the window; the leaving ones come from the ring they were kept in
// since, from the registers of the last step in a window narrower than a
// step (kNarrow, its width), or are computed again in a window too wide
// for the ring. A ring load reads one pixel's weights: a load within one
// earlier store is forwarded from it, one straddling two (an odd window
// against the pairs the ring is written in) would wait for both to reach
// the cache.
template <bool kScaled, bool kRing, int kNarrow>
TEXTFX_AVX2 void BlurRowComputed(const BlurRowParams& k, uint32_t* dest, const uint32_t* source,
                                 uint32_t count, uint32_t outCount) {
    const ComputedWeights<kScaled> weigh(k);
    const int32_t half = static_cast<int32_t>(k.halfWidth);
    const int32_t ahead = static_cast<int32_t>(k.width) - half;
    const int32_t last = static_cast<int32_t>(count) - 1;
    BlurRing ring;

    // The window of output 0, into the ring and the sums.
    __m256i start = _mm256_setzero_si256();
    __m256i pairs[kBlurBlock / 2];
    for (int32_t j = -half; j < ahead; j += kBlurBlock) {
        weigh.Block(ExtendedBlock(source, last, j), pairs);
        if (kRing) {
            PutPairs(ring, j, pairs);
        }
        if (j + static_cast<int32_t>(kBlurBlock) <= ahead) {
            for (uint32_t t = 0; t < kBlurBlock / 2; ++t) {
                start = _mm256_add_epi32(start, pairs[t]);
            }
            continue;
        }
        alignas(32) uint32_t each[kBlurBlock][4];
        for (uint32_t t = 0; t < kBlurBlock / 2; ++t) {
            _mm256_store_si256(reinterpret_cast<__m256i*>(each[2 * t]), pairs[t]);
        }
        for (int32_t t = 0; j + t < ahead; ++t) {
            start = _mm256_add_epi32(start, _mm256_castsi128_si256(_mm_load_si128(
                                                reinterpret_cast<const __m128i*>(each[t]))));
        }
    }
    // The sums of two consecutive outputs side by side, [S(t) | S(t + 1)].
    __m256i sums = _mm256_broadcastsi128_si256(
        _mm_add_epi32(_mm256_castsi256_si128(start), _mm256_extracti128_si256(start, 1)));
    // A narrow window's block before the first entering one.
    __m256i before[kBlurBlock / 2];
    if (kNarrow > 0) {
        weigh.Block(ExtendedBlock(source, last, ahead - static_cast<int32_t>(kBlurBlock)), before);
    }

    for (uint32_t i = 0; i < outCount; i += kBlurBlock) {
        const int32_t at = static_cast<int32_t>(i);
        __m256i in[kBlurBlock / 2], out[kBlurBlock / 2];
        weigh.Block(ExtendedBlock(source, last, at + ahead), in);
        if (kNarrow > 0) {
            NarrowLeaving<kNarrow>(before, in, out);
            for (uint32_t t = 0; t < kBlurBlock / 2; ++t) {
                before[t] = in[t];
            }
        } else if (kRing) {
            const __m128i* leaving = ring.Run(at - half);
            for (uint32_t t = 0; t < kBlurBlock / 2; ++t) {
                out[t] =
                    _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(leaving + 2 * t)),
                                            _mm_load_si128(leaving + 2 * t + 1), 1);
            }
            PutPairs(ring, at + ahead, in);
        } else {
            weigh.Block(ExtendedBlock(source, last, at - half), out);
        }
        __m256i outputs[kBlurBlock / 2];
        for (uint32_t t = 0; t < kBlurBlock / 2; ++t) {
            outputs[t] = SumsOfPair(&sums, _mm256_sub_epi32(in[t], out[t]));
        }
        const __m256i packed = PackOutputs(outputs);
        if (i + kBlurBlock <= outCount) {
            // Composited whether or not a pixel needs it (Over keeps the
            // ones that do not): the cost of a row then does not depend on
            // how far the window smears the text into its gaps.
            __m256i* d = reinterpret_cast<__m256i*>(dest + i);
            _mm256_storeu_si256(d, Over(_mm256_loadu_si256(d), packed));
        } else {
            alignas(32) uint32_t pixels[kBlurBlock];
            _mm256_store_si256(reinterpret_cast<__m256i*>(pixels), packed);
            for (uint32_t t = 0; i + t < outCount; ++t) {
                if (pixels[t] > kBlurNotComposited) {
                    dest[i + t] = BlurOver(dest[i + t], pixels[t]);
                }
            }
        }
    }
}

template <bool kScaled>
TEXTFX_AVX2 void BlurRowWeighed(const BlurRowParams& k, uint32_t* dest, const uint32_t* source,
                                uint32_t count, uint32_t outCount) {
    switch (k.width) {
    case 1:
        return BlurRowComputed<kScaled, false, 1>(k, dest, source, count, outCount);
    case 2:
        return BlurRowComputed<kScaled, false, 2>(k, dest, source, count, outCount);
    case 3:
        return BlurRowComputed<kScaled, false, 3>(k, dest, source, count, outCount);
    case 4:
        return BlurRowComputed<kScaled, false, 4>(k, dest, source, count, outCount);
    case 5:
        return BlurRowComputed<kScaled, false, 5>(k, dest, source, count, outCount);
    case 6:
        return BlurRowComputed<kScaled, false, 6>(k, dest, source, count, outCount);
    case 7:
        return BlurRowComputed<kScaled, false, 7>(k, dest, source, count, outCount);
    default:
        break;
    }
    if (k.width + kBlurBlock > kBlurRing) {
        BlurRowComputed<kScaled, false, 0>(k, dest, source, count, outCount);
    } else {
        BlurRowComputed<kScaled, true, 0>(k, dest, source, count, outCount);
    }
}

} // namespace

TEXTFX_AVX2 void BlurRow(const BlurRowParams& k, uint32_t* dest, const uint32_t* source,
                         uint32_t count, uint32_t outCount) {
    if (count == 0 || outCount == 0) {
        return;
    }
    if (k.productMultiplier == 0) {
        // Weights that only the table gives: the ring of looked-up weights.
        sse2::BlurRow(k, dest, source, count, outCount);
    } else if (k.productScale == 256) {
        BlurRowWeighed<false>(k, dest, source, count, outCount);
    } else {
        BlurRowWeighed<true>(k, dest, source, count, outCount);
    }
}

} // namespace avx2
} // namespace raster

#endif
