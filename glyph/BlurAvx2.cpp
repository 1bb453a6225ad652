// AVX2 blur row: the SSE2 row (BlurSse2.h) with eight outputs per step,
// packed and composited in one 256-bit register, and the weight lookups
// gathered with the AVX2 encodings of the inserts.
#include "glyph/RasterKernels.h"

#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)

#include <immintrin.h>

#include "glyph/BlurSse2.h"
#include "glyph/RasterAvx2.h"

namespace raster {
namespace avx2 {
namespace {

TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Broadcast(__m256i w) {
    return _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
}

// BlendOver of eight sources over eight destination pixels (see sse2::Over).
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Over(__m256i d, __m256i s) {
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i evenMask = _mm256_set1_epi32(static_cast<int>(kEvenBytes));
    const __m256i keep = _mm256_cmpeq_epi32(_mm256_srli_epi32(s, 25), _mm256_setzero_si256());
    const __m256i copy =
        _mm256_cmpgt_epi32(_mm256_xor_si256(s, _mm256_set1_epi32(static_cast<int>(0x80000000u))),
                           _mm256_set1_epi32(0x7E000000));
    const __m256i k = Broadcast(_mm256_sub_epi32(byte, _mm256_srli_epi32(s, 24)));
    const __m256i dEven = _mm256_and_si256(d, evenMask);
    const __m256i dOdd = _mm256_and_si256(_mm256_srli_epi32(d, 8), byte);
    const __m256i rEven =
        _mm256_and_si256(_mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(dEven, k), 8),
                                          _mm256_and_si256(s, evenMask)),
                         evenMask);
    const __m256i rOdd =
        _mm256_and_si256(_mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(dOdd, k), 8),
                                          _mm256_and_si256(_mm256_srli_epi32(s, 8), byte)),
                         byte);
    const __m256i over = _mm256_or_si256(rEven, _mm256_slli_epi32(rOdd, 8));
    return _mm256_blendv_epi8(_mm256_blendv_epi8(over, s, copy), d, keep);
}

} // namespace

TEXTFX_AVX2 void BlurRow(const BlurRowParams& k, uint32_t* dest, const uint32_t* source,
                         uint32_t count, uint32_t outCount) {
    using sse2::kBlurBlock;
    if (count == 0 || outCount == 0 || sse2::AllTransparent(source, count)) {
        return;
    }
    if (k.width + kBlurBlock > sse2::kBlurRing) {
        BlurRowReference(k, dest, source, count, outCount);
        return;
    }
    sse2::BlurRing ring;
    const sse2::BlurRowState row(k, source, count);
    __m128i sum = row.Start(ring);
    uint32_t i = 0;
    for (; i + kBlurBlock <= outCount; i += kBlurBlock) {
        __m128i entering[kBlurBlock];
        row.Entering(i, 4, entering);
        row.Entering(i + 4, 4, entering + 4);
        ring.PutRun(row.EnteringIndex(i), entering, kBlurBlock);
        const __m128i* leaving = ring.Run(row.LeavingIndex(i));
        __m128i sums[kBlurBlock];
        for (uint32_t t = 0; t < kBlurBlock; ++t) {
            sums[t] = sum;
            sum = _mm_add_epi32(sum, _mm_sub_epi32(entering[t], _mm_load_si128(leaving + t)));
        }
        const __m256i packed = _mm256_inserti128_si256(
            _mm256_castsi128_si256(sse2::PackSums(sums[0], sums[1], sums[2], sums[3])),
            sse2::PackSums(sums[4], sums[5], sums[6], sums[7]), 1);
        // Composited whether or not a pixel needs it (Over keeps the ones
        // that do not): the cost of a row then does not depend on how far
        // the window smears the text into its gaps.
        __m256i* d = reinterpret_cast<__m256i*>(dest + i);
        _mm256_storeu_si256(d, Over(_mm256_loadu_si256(d), packed));
    }
    for (; i < outCount; ++i) {
        __m128i entering;
        row.Entering(i, 1, &entering);
        ring.Put(row.EnteringIndex(i), entering);
        const uint32_t px =
            static_cast<uint32_t>(_mm_cvtsi128_si32(sse2::PackSums(sum, sum, sum, sum)));
        if (px > kBlurNotComposited) {
            dest[i] = BlurOver(dest[i], px);
        }
        sum = _mm_add_epi32(sum, _mm_sub_epi32(entering, ring.Get(row.LeavingIndex(i))));
    }
}

} // namespace avx2
} // namespace raster

#endif
