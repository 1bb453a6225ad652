// AVX2 blur row: eight outputs per step, packed and composited in one
// 256-bit register, with every pixel's weights computed from its channels
// rather than looked up (32 lookups per step were most of the cost of a
// row of text edges), and few lane-crossing moves, which only one port
// runs. Row parameters without the product form take the SSE2 row and its
// looked-up weights.
#include "glyph/RasterKernels.h"

#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)

#include <immintrin.h>

#include <algorithm>

#include "glyph/BlurRow.h"
#include "glyph/RasterRuns.h"
#include "glyph/x86/Kernels.h"
#include "glyph/x86/Vec.h"

namespace raster {
namespace avx2 {
namespace {

#define TEXTFX_SIMD TEXTFX_AVX2
#include "glyph/x86/SimdKernels.h"
#undef TEXTFX_SIMD

// A step's eight outputs live in four registers, output t in the low half
// of register t and output t + 4 in its high half: the running sums then
// build up within the halves, with two lane moves a step instead of two a
// register, and packing the four registers leaves the pixels in order.

// A channel v weighs (((v * multiplier) >> shift) * scale) >> 8, the
// table's own values (the kernel checked the multiplier against them), so
// a register of two pixels' weights takes a byte shuffle and a multiply or
// two instead of eight lookups, and the cost of a row does not depend on
// its pixels. At scale 256 the last step is left out.
template <bool kScaled> class ComputedWeights {
public:
    TEXTFX_AVX2 TEXTFX_RASTER_INLINE explicit ComputedWeights(const BlurRowParams& k)
        : multiplier(KeptValue(_mm256_set1_epi32(static_cast<int>(k.productMultiplier)))),
          factor(KeptValue(_mm256_set1_epi32(static_cast<int>(k.productScale)))),
          shift(_mm_cvtsi32_si128(static_cast<int>(k.productShift))) {
        // Shuffle t widens the bytes of pixel t of each half.
        for (int t = 0; t < 4; ++t) {
            const char z = -1;
            const char b = static_cast<char>(4 * t);
            widen[t] = KeptValue(_mm256_setr_epi8(b, z, z, z, b + 1, z, z, z, b + 2, z, z, z, b + 3, z,
                                               z, z, b, z, z, z, b + 1, z, z, z, b + 2, z, z, z,
                                               b + 3, z, z, z));
        }
    }

    // The weights of the eight pixels of px, pixels t and t + 4 in
    // register t: each half of px holds four pixels, so one shuffle that
    // widens the bytes of pixel t of a half does both.
    TEXTFX_AVX2 TEXTFX_RASTER_INLINE void Block(__m256i px, __m256i* pairs) const {
        for (int t = 0; t < 4; ++t) {
            const __m256i q = _mm256_srl_epi32(
                _mm256_mullo_epi32(_mm256_shuffle_epi8(px, widen[t]), multiplier), shift);
            pairs[t] = kScaled ? _mm256_srli_epi32(_mm256_mullo_epi32(q, factor), 8) : q;
        }
    }

private:
    __m256i widen[4];
    __m256i multiplier;
    __m256i factor;
    __m128i shift;
};

// Over for a register of the row's outputs, in fewer steps than the draws'
// Over, which were a quarter of a blur row; shifts and shuffles share two
// of the four vector pipes, so this one takes a single shuffle. With
// 255 - alpha read into the high byte of each 16-bit half, the high products of the
// colour bytes are (c * k) >> 8 in the low byte for channels 0 and 2 and
// c * k, whose high byte is (c * k) >> 8, for channels 1 and 3; one byte
// add then wraps as the reference's AND 255 does. A copied pixel (alpha
// 254 or 255) needs no select of its own: its products are 0, so the sum is
// the pixel, and only its alpha byte is kept where the others clear it.
struct BlurOverConstants {
    TEXTFX_AVX2 TEXTFX_RASTER_INLINE BlurOverConstants()
        : flip(KeptValue(_mm256_set1_epi32(static_cast<int>(0x80000000u)))),
          // s <= kBlurNotComposited keeps the destination.
          keepBelow(KeptValue(
              _mm256_set1_epi32(static_cast<int>((kBlurNotComposited + 1u) ^ 0x80000000u)))),
          // s >= kBlurCopiedFrom is copied, alpha and all.
          copyAbove(
              KeptValue(_mm256_set1_epi32(static_cast<int>((kBlurCopiedFrom - 1u) ^ 0x80000000u)))),
          alphaHigh(KeptValue(_mm256_setr_epi8(-1, 3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1,
                                            15, -1, 3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15,
                                            -1, 15))),
          high(KeptValue(_mm256_set1_epi32(static_cast<int>(0xFF00FF00u)))),
          colour(KeptValue(_mm256_set1_epi32(0x00FFFFFF))) {}
    __m256i flip, keepBelow, copyAbove, alphaHigh, high, colour;
};

TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i BlurOverBlock(const BlurOverConstants& c, __m256i d,
                                                       __m256i s) {
    // Unsigned comparisons as signed ones on the pixel with its top bit flipped.
    const __m256i flipped = _mm256_xor_si256(s, c.flip);
    const __m256i keep = _mm256_cmpgt_epi32(c.keepBelow, flipped);
    const __m256i copy = _mm256_cmpgt_epi32(flipped, c.copyAbove);
    // (255 - alpha) << 8 in both 16-bit halves of every pixel.
    const __m256i k = _mm256_xor_si256(_mm256_shuffle_epi8(s, c.alphaHigh), c.high);
    const __m256i even = _mm256_mulhi_epu16(_mm256_andnot_si256(c.high, d), k);
    const __m256i odd =
        _mm256_and_si256(_mm256_mulhi_epu16(_mm256_and_si256(d, c.high), k), c.high);
    const __m256i sum = _mm256_add_epi8(_mm256_or_si256(even, odd), s);
    const __m256i over = _mm256_and_si256(sum, _mm256_or_si256(copy, c.colour));
    return _mm256_blendv_epi8(over, d, keep);
}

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

// Every output in steps of eight: the window's sums of output 0 are added
// up once, then each step adds the weights of the eight pixels entering
// and subtracts those of the eight leaving, both computed from the row: no
// ring of earlier weights, so no load waits on a store, and the same work
// for every window.
template <bool kScaled, bool kCapped> class BlurRowSteps {
public:
    TEXTFX_AVX2 TEXTFX_RASTER_INLINE BlurRowSteps(const BlurRowParams& k, uint32_t* dest,
                                                  const uint32_t* source, uint32_t count)
        : weigh(k), dest(dest), source(source), half(static_cast<int32_t>(k.halfWidth)),
          ahead(static_cast<int32_t>(k.width) - half), last(static_cast<int32_t>(count) - 1),
          byte(KeptValue(_mm256_set1_epi32(0xFF))) {
        // The copies of the end pixels that extend the row weigh the same
        // in every block: worked out once.
        weigh.Block(_mm256_set1_epi32(static_cast<int>(source[0])), firstCopies);
        weigh.Block(_mm256_set1_epi32(static_cast<int>(source[last])), lastCopies);
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        // The window of output 0: the extended indices -half .. ahead - 1, the
        // pixels of a last, partial block cleared (a zero pixel weighs 0).
        __m256i start = _mm256_setzero_si256();
        __m256i pairs[4];
        for (int32_t j = -half; j < ahead; j += 8) {
            if (ahead - j < 8) {
                __m256i px = ExtendedBlock(source, last, j);
                px = _mm256_and_si256(px, _mm256_cmpgt_epi32(_mm256_set1_epi32(ahead - j), lanes));
                weigh.Block(px, pairs);
            } else {
                Weights<false>(j, pairs);
            }
            start = _mm256_add_epi32(_mm256_add_epi32(start, _mm256_add_epi32(pairs[0], pairs[1])),
                                     _mm256_add_epi32(pairs[2], pairs[3]));
        }
        // [S | S], the sums of the step's first output in both halves.
        sums = _mm256_add_epi32(start, _mm256_permute2x128_si256(start, start, 0x01));
    }

    // Outputs 0 .. outCount - 1. The steps that write all their outputs
    // and whose entering pixels are the row's own are the most; they go
    // without the checks at the row's right end, and from the first whose
    // leaving pixels are the row's own without those at its left end too.
    TEXTFX_AVX2 TEXTFX_RASTER_INLINE void Run(uint32_t outCount) {
        const int64_t piped = std::min<int64_t>(static_cast<int64_t>(last) - 7 - ahead + 1,
                                                static_cast<int64_t>(outCount) - 7);
        uint32_t i = 0;
        if (piped > 0) {
            // Each step composites the outputs of the one before: Over waits
            // on the whole of its step's sums, and the next step's weights
            // then fill the pipes meanwhile instead of queueing behind it.
            const int64_t leftEnd = std::min<int64_t>(half, piped);
            __m256i pending = i < leftEnd ? Packed<false>(i) : Packed<true>(i);
            uint32_t at = i;
            for (i += 8; static_cast<int64_t>(i) < leftEnd; i += 8) {
                const __m256i packed = Packed<false>(i);
                Composite(at, pending);
                pending = packed;
                at = i;
            }
            for (; static_cast<int64_t>(i) < piped; i += 8) {
                const __m256i packed = Packed<true>(i);
                Composite(at, pending);
                pending = packed;
                at = i;
            }
            Composite(at, pending);
        }
        for (; i < outCount; i += 8) {
            EndStep(i, outCount);
        }
    }

private:
    // The registers of the eight extended pixels from index j, kInside
    // when they are all the row's own.
    template <bool kInside>
    TEXTFX_AVX2 TEXTFX_RASTER_INLINE void Weights(int32_t j, __m256i* pairs) const {
        if (kInside || (j >= 0 && j + 7 <= last)) {
            weigh.Block(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + j)), pairs);
        } else if (j + 7 < 0 || j > last) {
            const __m256i* copies = j < 0 ? firstCopies : lastCopies;
            for (int t = 0; t < 4; ++t) {
                pairs[t] = copies[t];
            }
        } else {
            weigh.Block(ExtendedBlock(source, last, j), pairs);
        }
    }

    // The eight outputs of step i as pixels, the sums moved on past them.
    // The entering pixels are the row's own in every step that calls it
    // with kInside or from Run; the leaving ones with kInside.
    template <bool kInside>
    TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Packed(uint32_t i, bool enteringInside = true) {
        const int32_t at = static_cast<int32_t>(i);
        __m256i in[4], out[4];
        if (enteringInside) {
            Weights<true>(at + ahead, in);
        } else {
            Weights<false>(at + ahead, in);
        }
        Weights<kInside>(at - half, out);
        // Register t: [D(t) | D(t + 4)], then the sums within each half.
        const __m256i q0 = _mm256_sub_epi32(in[0], out[0]);
        const __m256i q1 = _mm256_add_epi32(q0, _mm256_sub_epi32(in[1], out[1]));
        const __m256i q2 = _mm256_add_epi32(q1, _mm256_sub_epi32(in[2], out[2]));
        const __m256i q3 = _mm256_add_epi32(q2, _mm256_sub_epi32(in[3], out[3]));
        // [S | S + D(0) + .. + D(3)]: the sums of outputs 0 and 4.
        const __m256i base = _mm256_add_epi32(sums, _mm256_permute2x128_si256(q3, q3, 0x08));
        sums =
            _mm256_add_epi32(sums, _mm256_add_epi32(q3, _mm256_permute2x128_si256(q3, q3, 0x01)));
        const __m256i o0 = Output(base);
        const __m256i o1 = Output(_mm256_add_epi32(base, q0));
        const __m256i o2 = Output(_mm256_add_epi32(base, q1));
        const __m256i o3 = Output(_mm256_add_epi32(base, q2));
        return _mm256_packus_epi16(_mm256_packs_epi32(o0, o1), _mm256_packs_epi32(o2, o3));
    }

    // A channel's output byte, bits 12 to 19 of its sum. Capped sums stay
    // below 256 << 12 (see BlurRowComputed), so the shift alone leaves the
    // byte, and the packs cannot saturate.
    TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Output(__m256i sum) const {
        const __m256i shifted = _mm256_srli_epi32(sum, kBlurFractionBits);
        return kCapped ? shifted : _mm256_and_si256(shifted, byte);
    }

    // Composited whether or not a pixel needs it (Over keeps the ones that
    // do not): the cost of a row then does not depend on how far the window
    // smears the text into its gaps.
    TEXTFX_AVX2 TEXTFX_RASTER_INLINE void Composite(uint32_t i, __m256i packed) {
        __m256i* d = reinterpret_cast<__m256i*>(dest + i);
        _mm256_storeu_si256(d, BlurOverBlock(over, _mm256_loadu_si256(d), packed));
    }

    // A step near the row's right end: outputs below outCount written.
    TEXTFX_AVX2 TEXTFX_RASTER_INLINE void EndStep(uint32_t i, uint32_t outCount) {
        const __m256i packed = Packed<false>(i, false);
        if (i + 8 <= outCount) {
            Composite(i, packed);
        } else {
            alignas(32) uint32_t pixels[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(pixels), packed);
            for (uint32_t t = 0; i + t < outCount; ++t) {
                if (pixels[t] > kBlurNotComposited) {
                    dest[i + t] = BlurOver(dest[i + t], pixels[t]);
                }
            }
        }
    }

    const ComputedWeights<kScaled> weigh;
    uint32_t* const dest;
    const uint32_t* const source;
    const int32_t half;
    const int32_t ahead;
    const int32_t last;
    const __m256i byte;
    const BlurOverConstants over;
    __m256i firstCopies[4];
    __m256i lastCopies[4];
    __m256i sums;
};

template <bool kScaled>
TEXTFX_AVX2 void BlurRowComputed(const BlurRowParams& k, uint32_t* dest, const uint32_t* source,
                                 uint32_t count, uint32_t outCount) {
    // The largest weight is that of 255 when no product wraps; a window of
    // them below 256 << 12, as with every opacity factor up to 256, caps
    // every sum of the row.
    bool capped = false;
    const uint64_t top = uint64_t{255} * k.productMultiplier;
    if (top <= UINT32_MAX && k.productShift < 32 && k.width > 0) {
        const uint64_t heaviest = ((top >> k.productShift) * k.productScale) >> 8;
        capped = heaviest <= ((uint64_t{256} << kBlurFractionBits) - 1) / k.width;
    }
    if (capped) {
        BlurRowSteps<kScaled, true> steps(k, dest, source, count);
        steps.Run(outCount);
    } else {
        BlurRowSteps<kScaled, false> steps(k, dest, source, count);
        steps.Run(outCount);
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
        BlurRowComputed<false>(k, dest, source, count, outCount);
    } else {
        BlurRowComputed<true>(k, dest, source, count, outCount);
    }
}

} // namespace avx2
} // namespace raster

#endif
