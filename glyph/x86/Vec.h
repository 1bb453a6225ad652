// The vector operations the SSE2 and AVX2 kernels are written in, once per
// register width: the same name on __m128i (SSE2) and on __m256i (AVX2), so
// that a kernel written as a template over the register type (x86/
// SimdKernels.h) is the same source for both. Only for translation units
// compiled with SSE2, which every x86 target of the module is; the AVX2
// overloads carry the AVX2 target themselves, and only kernels that the
// dispatcher calls where the processor runs AVX2 may use them.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <type_traits> // for SimdKernels.h, which is included inside a namespace

#include "glyph/RasterRuns.h"

#define TEXTFX_AVX2 __attribute__((target("avx2")))

// The register types are template arguments here (Quad<__m128i>, Width<V>):
// their alignment attribute does not take part in the type, which is all
// the kernels need. Only the x86 kernel sources include this header.
#pragma GCC diagnostic ignored "-Wignored-attributes"

namespace raster {
namespace x86 {

// Pixels per register.
template <typename V> struct Width;
// kRoundingMultiply: MulHiRound16 exists for the type.
template <> struct Width<__m128i> {
    static constexpr int kLanes = 4;
    static constexpr bool kRoundingMultiply = false;
};
template <> struct Width<__m256i> {
    static constexpr int kLanes = 8;
    static constexpr bool kRoundingMultiply = true;
};

// Overloads that make a register resolve on a first argument of its type
// (its value unused): Set32(V(), 7).

TEXTFX_RASTER_INLINE __m128i Zero(__m128i) { return _mm_setzero_si128(); }
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Zero(__m256i) { return _mm256_setzero_si256(); }
TEXTFX_RASTER_INLINE __m128i Set32(__m128i, uint32_t v) {
    return _mm_set1_epi32(static_cast<int>(v));
}
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Set32(__m256i, uint32_t v) {
    return _mm256_set1_epi32(static_cast<int>(v));
}
TEXTFX_RASTER_INLINE __m128i Set16(__m128i, uint16_t v) {
    return _mm_set1_epi16(static_cast<short>(v));
}
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Set16(__m256i, uint16_t v) {
    return _mm256_set1_epi16(static_cast<short>(v));
}

TEXTFX_RASTER_INLINE __m128i LoadU(__m128i, const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i LoadU(__m256i, const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
TEXTFX_RASTER_INLINE void StoreU(void* p, __m128i v) {
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}
TEXTFX_AVX2 TEXTFX_RASTER_INLINE void StoreU(void* p, __m256i v) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

TEXTFX_RASTER_INLINE __m128i And(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i And(__m256i a, __m256i b) {
    return _mm256_and_si256(a, b);
}
TEXTFX_RASTER_INLINE __m128i Or(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Or(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
TEXTFX_RASTER_INLINE __m128i Xor(__m128i a, __m128i b) { return _mm_xor_si128(a, b); }
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Xor(__m256i a, __m256i b) {
    return _mm256_xor_si256(a, b);
}
// ~a & b
TEXTFX_RASTER_INLINE __m128i AndNot(__m128i a, __m128i b) { return _mm_andnot_si128(a, b); }
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i AndNot(__m256i a, __m256i b) {
    return _mm256_andnot_si256(a, b);
}

TEXTFX_RASTER_INLINE __m128i Add16(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Add16(__m256i a, __m256i b) {
    return _mm256_add_epi16(a, b);
}
TEXTFX_RASTER_INLINE __m128i Sub16(__m128i a, __m128i b) { return _mm_sub_epi16(a, b); }
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Sub16(__m256i a, __m256i b) {
    return _mm256_sub_epi16(a, b);
}
TEXTFX_RASTER_INLINE __m128i Mul16(__m128i a, __m128i b) { return _mm_mullo_epi16(a, b); }
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Mul16(__m256i a, __m256i b) {
    return _mm256_mullo_epi16(a, b);
}
// Signed words: the high half of a * b, floor(a * b / 65536); and (AVX2
// only, SSE2 has no such instruction) a * b / 32768 rounded to nearest,
// halves up, floor((a * b + 16384) / 32768).
TEXTFX_RASTER_INLINE __m128i MulHi16(__m128i a, __m128i b) { return _mm_mulhi_epi16(a, b); }
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i MulHi16(__m256i a, __m256i b) {
    return _mm256_mulhi_epi16(a, b);
}
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i MulHiRound16(__m256i a, __m256i b) {
    return _mm256_mulhrs_epi16(a, b);
}
// The magnitude of each signed word (AVX2 only; SSE2 has no such instruction).
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Abs16(__m256i a) { return _mm256_abs_epi16(a); }
// Each lane's high word in both of its words (AVX2 only: one byte shuffle).
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i HighWords(__m256i a) {
    return _mm256_shuffle_epi8(a, _mm256_setr_epi8(2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15,
                                                   14, 15, 2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11,
                                                   14, 15, 14, 15));
}
TEXTFX_RASTER_INLINE __m128i Add32(__m128i a, __m128i b) { return _mm_add_epi32(a, b); }
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Add32(__m256i a, __m256i b) {
    return _mm256_add_epi32(a, b);
}
TEXTFX_RASTER_INLINE __m128i Sub32(__m128i a, __m128i b) { return _mm_sub_epi32(a, b); }
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Sub32(__m256i a, __m256i b) {
    return _mm256_sub_epi32(a, b);
}

// Bytes: wrapping add and subtract, unsigned saturating subtract and
// minimum, signed greater-than.
TEXTFX_RASTER_INLINE __m128i Add8(__m128i a, __m128i b) { return _mm_add_epi8(a, b); }
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Add8(__m256i a, __m256i b) {
    return _mm256_add_epi8(a, b);
}
TEXTFX_RASTER_INLINE __m128i Sub8(__m128i a, __m128i b) { return _mm_sub_epi8(a, b); }
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Sub8(__m256i a, __m256i b) {
    return _mm256_sub_epi8(a, b);
}
TEXTFX_RASTER_INLINE __m128i SubSat8(__m128i a, __m128i b) { return _mm_subs_epu8(a, b); }
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i SubSat8(__m256i a, __m256i b) {
    return _mm256_subs_epu8(a, b);
}
TEXTFX_RASTER_INLINE __m128i Min8(__m128i a, __m128i b) { return _mm_min_epu8(a, b); }
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Min8(__m256i a, __m256i b) {
    return _mm256_min_epu8(a, b);
}
TEXTFX_RASTER_INLINE __m128i Gt8(__m128i a, __m128i b) { return _mm_cmpgt_epi8(a, b); }
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Gt8(__m256i a, __m256i b) {
    return _mm256_cmpgt_epi8(a, b);
}

// Shifts by a constant count.
template <int N> TEXTFX_RASTER_INLINE __m128i Shr16(__m128i a) { return _mm_srli_epi16(a, N); }
template <int N> TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Shr16(__m256i a) {
    return _mm256_srli_epi16(a, N);
}
template <int N> TEXTFX_RASTER_INLINE __m128i Shl16(__m128i a) { return _mm_slli_epi16(a, N); }
template <int N> TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Shl16(__m256i a) {
    return _mm256_slli_epi16(a, N);
}
template <int N> TEXTFX_RASTER_INLINE __m128i Shr32(__m128i a) { return _mm_srli_epi32(a, N); }
template <int N> TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Shr32(__m256i a) {
    return _mm256_srli_epi32(a, N);
}
template <int N> TEXTFX_RASTER_INLINE __m128i Shl32(__m128i a) { return _mm_slli_epi32(a, N); }
template <int N> TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Shl32(__m256i a) {
    return _mm256_slli_epi32(a, N);
}

TEXTFX_RASTER_INLINE __m128i Eq32(__m128i a, __m128i b) { return _mm_cmpeq_epi32(a, b); }
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Eq32(__m256i a, __m256i b) {
    return _mm256_cmpeq_epi32(a, b);
}
// Signed a > b per lane.
TEXTFX_RASTER_INLINE __m128i Gt32(__m128i a, __m128i b) { return _mm_cmpgt_epi32(a, b); }
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Gt32(__m256i a, __m256i b) {
    return _mm256_cmpgt_epi32(a, b);
}

// The smaller of unsigned a and b per lane (AVX2 only).
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i MinU32(__m256i a, __m256i b) {
    return _mm256_min_epu32(a, b);
}

// Whether every bit of a is clear.
TEXTFX_RASTER_INLINE bool None(__m128i a) {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_setzero_si128())) == 0xFFFF;
}
TEXTFX_AVX2 TEXTFX_RASTER_INLINE bool None(__m256i a) { return _mm256_testz_si256(a, a) != 0; }
// Whether no bit is set in both a and b.
TEXTFX_RASTER_INLINE bool Disjoint(__m128i a, __m128i b) { return None(_mm_and_si128(a, b)); }
TEXTFX_AVX2 TEXTFX_RASTER_INLINE bool Disjoint(__m256i a, __m256i b) {
    return _mm256_testz_si256(a, b) != 0;
}
// Whether every bit set in b is set in a.
TEXTFX_RASTER_INLINE bool Covers(__m128i a, __m128i b) {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_andnot_si128(a, b), _mm_setzero_si128())) ==
           0xFFFF;
}
TEXTFX_AVX2 TEXTFX_RASTER_INLINE bool Covers(__m256i a, __m256i b) {
    return _mm256_testc_si256(a, b) != 0;
}
// Per lane, mask (all ones or all zeros) ? a : b.
TEXTFX_RASTER_INLINE __m128i Select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Select(__m256i mask, __m256i a, __m256i b) {
    return _mm256_blendv_epi8(b, a, mask);
}

// Byte 1 of each lane (a 16.16 coordinate's bilinear weight, bits 8-15) in
// both of its words: one byte shuffle with AVX2; SSE2 has none and shifts.
TEXTFX_RASTER_INLINE __m128i WeightWords(__m128i c) {
    const __m128i w = _mm_and_si128(_mm_srli_epi32(c, kWeightShift), _mm_set1_epi32(0xFF));
    return _mm_or_si128(w, _mm_slli_epi32(w, 16));
}
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i WeightWords(__m256i c) {
    static_assert(kWeightShift == 8, "the shuffle picks byte 1");
    constexpr char kZero = static_cast<char>(0x80);
    return _mm256_shuffle_epi8(c, _mm256_setr_epi8(1, kZero, 1, kZero, 5, kZero, 5, kZero, 9, kZero,
                                                   9, kZero, 13, kZero, 13, kZero, 1, kZero, 1,
                                                   kZero, 5, kZero, 5, kZero, 9, kZero, 9, kZero,
                                                   13, kZero, 13, kZero));
}

// Lanes c, c + d, c + 2d, ... modulo 2^32.
TEXTFX_RASTER_INLINE __m128i Lanes(__m128i, uint32_t c, uint32_t d) {
    return _mm_setr_epi32(static_cast<int>(c), static_cast<int>(c + d),
                          static_cast<int>(c + 2u * d), static_cast<int>(c + 3u * d));
}
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Lanes(__m256i, uint32_t c, uint32_t d) {
    return _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(c)),
                            _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                               _mm256_set1_epi32(static_cast<int>(d))));
}
// All ones in the lanes below n, zeros above.
TEXTFX_RASTER_INLINE __m128i FirstLanes(__m128i, int32_t n) {
    return _mm_cmpgt_epi32(_mm_set1_epi32(n), _mm_setr_epi32(0, 1, 2, 3));
}
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i FirstLanes(__m256i, int32_t n) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// The neighbourhood addresses come from one multiply-add of 16-bit halves
// and are 32-bit byte offsets: the row pitch must be whole pixels below
// 2^15 and the image below 2^31 bytes. Otherwise the reference draws.
TEXTFX_RASTER_INLINE bool VectorAddressable(const ScratchView& src) {
    const ptrdiff_t pitch = src.pitch;
    if (pitch <= 0 || pitch % 4 != 0 || pitch / 4 > 32767) {
        return false;
    }
    const uint64_t rows = static_cast<uint64_t>(src.vMax >> kFixedShift) + 2u;
    return rows * static_cast<uint64_t>(pitch) <= 0x7FFFFFFFu;
}

// Multiply-add pairs of (column, row) words with (1, pitch in pixels).
TEXTFX_RASTER_INLINE __m128i MulAdd16(__m128i a, __m128i b) { return _mm_madd_epi16(a, b); }
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i MulAdd16(__m256i a, __m256i b) {
    return _mm256_madd_epi16(a, b);
}

// Masked loads and stores (AVX2 only): lanes whose mask is clear are
// neither read nor written.
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i MaskLoad(const uint32_t* p, __m256i mask) {
    return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), mask);
}
TEXTFX_AVX2 TEXTFX_RASTER_INLINE void MaskStore(uint32_t* p, __m256i mask, __m256i v) {
    _mm256_maskstore_epi32(reinterpret_cast<int*>(p), mask, v);
}

// The 2x2 neighbourhoods of one register of points, one pixel per lane in
// each of the four corners.
template <typename V> struct Quad { V p00, p01, p10, p11; };

// Two neighbouring pixels into the low half.
TEXTFX_RASTER_INLINE __m128i LoadPair(const uint8_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// From [a0 a1 b0 b1] and [c0 c1 d0 d1]: lanes 0 and 2 of each, [a0 b0 c0 d0],
// and lanes 1 and 3, [a1 b1 c1 d1]; per 128-bit half for AVX2.
TEXTFX_RASTER_INLINE __m128i EvenLanes(__m128i x, __m128i y) {
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(x), _mm_castsi128_ps(y), _MM_SHUFFLE(2, 0, 2, 0)));
}
TEXTFX_RASTER_INLINE __m128i OddLanes(__m128i x, __m128i y) {
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(x), _mm_castsi128_ps(y), _MM_SHUFFLE(3, 1, 3, 1)));
}
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i EvenLanes(__m256i x, __m256i y) {
    return _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(x), _mm256_castsi256_ps(y), _MM_SHUFFLE(2, 0, 2, 0)));
}
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i OddLanes(__m256i x, __m256i y) {
    return _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(x), _mm256_castsi256_ps(y), _MM_SHUFFLE(3, 1, 3, 1)));
}


// Pixels p[0], p[1], q[0], q[1] as four lanes.
TEXTFX_RASTER_INLINE __m128i LoadTwoPairs(const uint8_t* p, const uint8_t* q) {
    return _mm_unpacklo_epi64(LoadPair(p), LoadPair(q));
}

// A pair of pixels in every 64-bit lane: a broadcast load, which needs
// no shuffle unit. Read as the unaligned 64-bit load it is (pixels are
// only 4-byte aligned), which compilers fold into the broadcast.
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i BroadcastPair(const uint8_t* p) {
    return _mm256_broadcastq_epi64(LoadPair(p));
}

// The pairs at a, b, c, d as [a b | c d]: four broadcasts and three
// blends, where moving pairs into place with inserts and unpacks would
// queue up on the few shuffle units beside the ones the sampling needs.
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i LoadFourPairs(const uint8_t* a, const uint8_t* b,
                                                       const uint8_t* c, const uint8_t* d) {
    const __m256i ab = _mm256_blend_epi32(BroadcastPair(a), BroadcastPair(b), 0x0C);
    const __m256i cd = _mm256_blend_epi32(BroadcastPair(c), BroadcastPair(d), 0xC0);
    return _mm256_blend_epi32(ab, cd, 0xF0);
}

// The eight byte offsets of a register, for addressing. On x86-64 two
// offsets per 64-bit move: four moves out of the vector unit and a shift
// each, instead of eight single extractions and their sign extensions. The
// offsets are below 2^31, so their halves need none.
struct LaneOffsets {
    size_t at[8];
};
TEXTFX_AVX2 TEXTFX_RASTER_INLINE LaneOffsets OffsetsOf(__m256i offsets) {
#if defined(__x86_64__)
    const __m128i low = _mm256_castsi256_si128(offsets);
    const __m128i high = _mm256_extracti128_si256(offsets, 1);
    const uint64_t pair01 = static_cast<uint64_t>(_mm_cvtsi128_si64(low));
    const uint64_t pair23 = static_cast<uint64_t>(_mm_extract_epi64(low, 1));
    const uint64_t pair45 = static_cast<uint64_t>(_mm_cvtsi128_si64(high));
    const uint64_t pair67 = static_cast<uint64_t>(_mm_extract_epi64(high, 1));
    return LaneOffsets{{static_cast<uint32_t>(pair01), pair01 >> 32, static_cast<uint32_t>(pair23),
                        pair23 >> 32, static_cast<uint32_t>(pair45), pair45 >> 32,
                        static_cast<uint32_t>(pair67), pair67 >> 32}};
#else
    alignas(32) uint32_t offset[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(offset), offsets);
    return LaneOffsets{{offset[0], offset[1], offset[2], offset[3], offset[4], offset[5],
                        offset[6], offset[7]}};
#endif
}

// The eight-point gather: each offset's four loads (both rows) are issued
// together, two points at a time, so that only two offsets are live at once
// and the sixteen loads need no pointers kept across the whole gather. The
// offsets come already moved out of the vector unit, so that a loop can
// move them one register ahead and keep them in general registers across
// the blend, where four gathered registers would go to the stack.
TEXTFX_AVX2 TEXTFX_RASTER_INLINE Quad<__m256i> GatherQuad(const uint8_t* pixels, ptrdiff_t pitch,
                                                          const LaneOffsets& lanes) {
    const size_t* const offset = lanes.at;
    const uint8_t* top = pixels;
    const uint8_t* bottom = pixels + pitch;
    const __m256i top01 = LoadFourPairs(top + offset[0], top + offset[1], top + offset[4],
                                        top + offset[5]);
    const __m256i bot01 = LoadFourPairs(bottom + offset[0], bottom + offset[1],
                                        bottom + offset[4], bottom + offset[5]);
    const __m256i top23 = LoadFourPairs(top + offset[2], top + offset[3], top + offset[6],
                                        top + offset[7]);
    const __m256i bot23 = LoadFourPairs(bottom + offset[2], bottom + offset[3],
                                        bottom + offset[6], bottom + offset[7]);
    return Quad<__m256i>{EvenLanes(top01, top23), OddLanes(top01, top23), EvenLanes(bot01, bot23),
                         OddLanes(bot01, bot23)};
}

TEXTFX_AVX2 TEXTFX_RASTER_INLINE Quad<__m256i> GatherQuad(const uint8_t* pixels, ptrdiff_t pitch,
                                                          __m256i offsets) {
    return GatherQuad(pixels, pitch, OffsetsOf(offsets));
}

// The four byte offsets of an SSE2 register, for addressing: on x86-64
// two 64-bit moves out of the vector unit, so that a loop can take them a
// register ahead and keep them in general registers; on i686, with too
// few of those, stored once and read back as each load needs its own.
struct FourOffsets {
#if defined(__x86_64__)
    size_t at[4];
#else
    alignas(16) uint32_t at[4];
#endif
};
TEXTFX_RASTER_INLINE FourOffsets OffsetsOf(__m128i offsets) {
    FourOffsets lanes;
#if defined(__x86_64__)
    const uint64_t pair01 = static_cast<uint64_t>(_mm_cvtsi128_si64(offsets));
    const uint64_t pair23 =
        static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(offsets, offsets)));
    lanes.at[0] = static_cast<uint32_t>(pair01);
    lanes.at[1] = pair01 >> 32;
    lanes.at[2] = static_cast<uint32_t>(pair23);
    lanes.at[3] = pair23 >> 32;
#else
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes.at), offsets);
#endif
    return lanes;
}

// GatherQuad of offsets already moved out of the vector unit.
TEXTFX_RASTER_INLINE Quad<__m128i> GatherQuad(const uint8_t* pixels, ptrdiff_t pitch,
                                              const FourOffsets& lanes) {
    const uint8_t* p0 = pixels + lanes.at[0];
    const uint8_t* p1 = pixels + lanes.at[1];
    const uint8_t* p2 = pixels + lanes.at[2];
    const uint8_t* p3 = pixels + lanes.at[3];
    const __m128i top01 = LoadTwoPairs(p0, p1);
    const __m128i top23 = LoadTwoPairs(p2, p3);
    const __m128i bot01 = LoadTwoPairs(p0 + pitch, p1 + pitch);
    const __m128i bot23 = LoadTwoPairs(p2 + pitch, p3 + pitch);
    return Quad<__m128i>{EvenLanes(top01, top23), OddLanes(top01, top23), EvenLanes(bot01, bot23),
                         OddLanes(bot01, bot23)};
}

// The neighbourhoods of four points whose byte offsets into the scratch
// image are in offsets, the left pixel of each pair first.
TEXTFX_RASTER_INLINE Quad<__m128i> GatherQuad(const uint8_t* pixels, ptrdiff_t pitch,
                                              __m128i offsets) {
    return GatherQuad(pixels, pitch, OffsetsOf(offsets));
}

} // namespace x86
} // namespace raster
