// Building blocks of the SSE2 rasteriser kernels (RasterSse2.cpp) and the
// SSE2 blur row (BlurSse2.cpp). Only for translation units compiled with
// SSE2, which every target of the module is.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "glyph/RasterKernels.h"

namespace raster {
namespace sse2 {

void DrawRows(const GlyphRows& job, const ScratchView& src);
void FillScratch(const ScratchFill& job);
void BlurRow(const BlurRowParams& k, uint32_t* dest, const uint32_t* source, uint32_t count,
             uint32_t outCount);

TEXTFX_RASTER_INLINE __m128i LoadU(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Two neighbouring pixels into the low half.
TEXTFX_RASTER_INLINE __m128i LoadPair(const uint8_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// From [a0 a1 b0 b1] and [c0 c1 d0 d1]: lanes 0 and 2 of each, [a0 b0 c0 d0],
// and lanes 1 and 3, [a1 b1 c1 d1].
TEXTFX_RASTER_INLINE __m128i EvenLanes(__m128i x, __m128i y) {
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(x), _mm_castsi128_ps(y), _MM_SHUFFLE(2, 0, 2, 0)));
}
TEXTFX_RASTER_INLINE __m128i OddLanes(__m128i x, __m128i y) {
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(x), _mm_castsi128_ps(y), _MM_SHUFFLE(3, 1, 3, 1)));
}

// A lane value w (below 2^16) in both 16-bit words of its lane.
TEXTFX_RASTER_INLINE __m128i Broadcast(__m128i w) { return _mm_or_si128(w, _mm_slli_epi32(w, 16)); }

// The bilinear weight, bits 8-15 of a 16.16 coordinate, per lane.
TEXTFX_RASTER_INLINE __m128i WeightOf(__m128i coordinate) {
    return _mm_and_si128(_mm_srli_epi32(coordinate, kWeightShift), _mm_set1_epi32(0xFF));
}

// Byte offsets of the scratch pixels (u >> 16, v >> 16): one multiply-add of
// the words (column, row) with (1, pitch in pixels).
TEXTFX_RASTER_INLINE __m128i PixelOffsets(__m128i u, __m128i v, __m128i pitchWords) {
    const __m128i words = _mm_or_si128(
        _mm_srli_epi32(u, 16), _mm_and_si128(v, _mm_set1_epi32(static_cast<int>(0xFFFF0000u))));
    return _mm_slli_epi32(_mm_madd_epi16(words, pitchWords), 2);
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

// Four 2x2 neighbourhoods, one pixel per lane in each of the four corners.
struct Quad {
    __m128i p00, p01, p10, p11;
};

// p + floor(((q - p) * f + r) / 256) in every word, p and q in 0..255.
TEXTFX_RASTER_INLINE __m128i Lerp(__m128i p, __m128i q, __m128i f, __m128i r) {
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(q, p), f), r);
    return _mm_and_si128(_mm_add_epi16(p, _mm_srli_epi16(t, 8)), _mm_set1_epi16(0xFF));
}

// Samples four neighbourhoods with per-lane weights fx, fy (each in both
// words of its lane) and blends the samples into dest[0..3]; lanes whose
// neighbourhood is transparent keep the destination pixel. Identical to
// SampleAndBlend lane by lane.
TEXTFX_RASTER_INLINE void SampleBlend4(uint32_t* dest, const Quad& q, __m128i fx, __m128i fy) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i any = _mm_or_si128(_mm_or_si128(q.p00, q.p01), _mm_or_si128(q.p10, q.p11));
    const __m128i visible = _mm_cmpgt_epi32(_mm_srli_epi32(any, kAlphaShift), zero);
    if (_mm_movemask_epi8(visible) == 0) {
        return;
    }
    const __m128i differ =
        _mm_or_si128(_mm_or_si128(_mm_xor_si128(q.p00, q.p01), _mm_xor_si128(q.p00, q.p10)),
                     _mm_xor_si128(q.p00, q.p11));
    const __m128i evenMask = _mm_set1_epi32(static_cast<int>(kEvenBytes));
    __m128i s;
    __m128i alpha;
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(differ, zero)) == 0xFFFF) {
        s = q.p00; // four identical neighbourhoods
        alpha = _mm_srli_epi32(s, kAlphaShift);
    } else {
        // One colour: the alpha lerp rounds down (r = 0), otherwise to nearest.
        const __m128i oneColour = _mm_cmpeq_epi32(
            _mm_and_si128(differ, _mm_set1_epi32(static_cast<int>(kColourMask))), zero);
        const __m128i roundEven = _mm_set1_epi32(static_cast<int>(kLerpRound));
        const __m128i roundOdd =
            _mm_sub_epi32(roundEven, _mm_and_si128(oneColour, _mm_set1_epi32(0x00800000)));
        // Where the four colours agree the even bytes are p00's own.
        const bool sameColours = _mm_movemask_epi8(_mm_andnot_si128(oneColour, visible)) == 0;
        const __m128i e = sameColours ? _mm_and_si128(q.p00, evenMask)
                                      : Lerp(Lerp(_mm_and_si128(q.p00, evenMask),
                                                  _mm_and_si128(q.p01, evenMask), fx, roundEven),
                                             Lerp(_mm_and_si128(q.p10, evenMask),
                                                  _mm_and_si128(q.p11, evenMask), fx, roundEven),
                                             fy, roundEven);
        const __m128i o = Lerp(
            Lerp(_mm_srli_epi16(q.p00, 8), _mm_srli_epi16(q.p01, 8), fx, roundOdd),
            Lerp(_mm_srli_epi16(q.p10, 8), _mm_srli_epi16(q.p11, 8), fx, roundOdd), fy, roundOdd);
        s = _mm_or_si128(e, _mm_slli_epi16(o, 8));
        alpha = _mm_srli_epi32(o, 16);
    }
    const __m128i opaque = _mm_cmpeq_epi32(alpha, _mm_set1_epi32(0xFF));
    if (_mm_movemask_epi8(opaque) == 0xFFFF) {
        // Every sample opaque: the destination is neither read nor blended.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), s);
        return;
    }
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dest));
    // d + floor((s - d) * alpha / 256) on bytes 0..2; byte 3 ends 0.
    const __m128i a = Broadcast(alpha);
    const __m128i dEven = _mm_and_si128(d, evenMask);
    const __m128i dOdd = _mm_and_si128(_mm_srli_epi32(d, 8), _mm_set1_epi32(0xFF));
    const __m128i sEven = _mm_and_si128(s, evenMask);
    const __m128i sOdd = _mm_and_si128(_mm_srli_epi32(s, 8), _mm_set1_epi32(0xFF));
    const __m128i bEven = _mm_and_si128(
        _mm_add_epi16(dEven, _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(sEven, dEven), a), 8)),
        evenMask);
    const __m128i bOdd = _mm_and_si128(
        _mm_add_epi16(dOdd, _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(sOdd, dOdd), a), 8)),
        _mm_set1_epi32(0xFF));
    const __m128i blended = _mm_or_si128(bEven, _mm_slli_epi32(bOdd, 8));
    __m128i out = _mm_or_si128(_mm_and_si128(opaque, s), _mm_andnot_si128(opaque, blended));
    out = _mm_or_si128(_mm_and_si128(visible, out), _mm_andnot_si128(visible, d));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), out);
}

// The neighbourhoods of four points whose byte offsets into the scratch
// image are in offsets, the left pixel of each pair first.
TEXTFX_RASTER_INLINE Quad GatherQuad(const uint8_t* pixels, ptrdiff_t pitch, __m128i offsets) {
    alignas(16) int32_t offset[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(offset), offsets);
    const uint8_t* p0 = pixels + offset[0];
    const uint8_t* p1 = pixels + offset[1];
    const uint8_t* p2 = pixels + offset[2];
    const uint8_t* p3 = pixels + offset[3];
    const __m128i top01 = _mm_unpacklo_epi64(LoadPair(p0), LoadPair(p1));
    const __m128i top23 = _mm_unpacklo_epi64(LoadPair(p2), LoadPair(p3));
    const __m128i bot01 = _mm_unpacklo_epi64(LoadPair(p0 + pitch), LoadPair(p1 + pitch));
    const __m128i bot23 = _mm_unpacklo_epi64(LoadPair(p2 + pitch), LoadPair(p3 + pitch));
    return Quad{EvenLanes(top01, top23), OddLanes(top01, top23), EvenLanes(bot01, bot23),
                OddLanes(bot01, bot23)};
}

TEXTFX_RASTER_INLINE __m128i Lanes(uint32_t c, uint32_t d) {
    return _mm_setr_epi32(static_cast<int>(c), static_cast<int>(c + d),
                          static_cast<int>(c + 2u * d), static_cast<int>(c + 3u * d));
}

// The last one to three pixels of a run through a small buffer, the
// missing lanes repeating the run's last point, so that every lane reads
// inside the scratch image and nothing beyond the run is read or written
// in the destination.
TEXTFX_RASTER_INLINE void DrawTail(uint32_t* dest, int32_t rest, uint32_t u, uint32_t v,
                                   uint32_t du, uint32_t dv, const uint8_t* pixels, ptrdiff_t pitch,
                                   __m128i pitchWords) {
    const uint32_t lastU = u + static_cast<uint32_t>(rest - 1) * du;
    const uint32_t lastV = v + static_cast<uint32_t>(rest - 1) * dv;
    const __m128i valid = _mm_cmpgt_epi32(_mm_set1_epi32(rest), _mm_setr_epi32(0, 1, 2, 3));
    const __m128i uu =
        _mm_or_si128(_mm_and_si128(valid, Lanes(u, du)),
                     _mm_andnot_si128(valid, _mm_set1_epi32(static_cast<int>(lastU))));
    const __m128i vv =
        _mm_or_si128(_mm_and_si128(valid, Lanes(v, dv)),
                     _mm_andnot_si128(valid, _mm_set1_epi32(static_cast<int>(lastV))));
    // Copied by hand: a loop here would become a call to memcpy.
    alignas(16) uint32_t buffer[4] = {dest[0], rest > 1 ? dest[1] : 0u, rest > 2 ? dest[2] : 0u,
                                      rest > 3 ? dest[3] : 0u};
    const Quad q = GatherQuad(pixels, pitch, PixelOffsets(uu, vv, pitchWords));
    SampleBlend4(buffer, q, Broadcast(WeightOf(uu)), Broadcast(WeightOf(vv)));
    dest[0] = buffer[0];
    if (rest > 1) {
        dest[1] = buffer[1];
    }
    if (rest > 2) {
        dest[2] = buffer[2];
    }
    if (rest > 3) {
        dest[3] = buffer[3];
    }
}

} // namespace sse2
} // namespace raster
