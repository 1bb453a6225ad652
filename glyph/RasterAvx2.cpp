// AVX2 variants of the rasteriser kernels: eight destination pixels per
// step, the same lane layout and arithmetic as the SSE2 ones (RasterSse2.h)
// in 256-bit registers. Compiled for AVX2 through function attributes, so
// the module itself still runs on any SSE2 processor; the dispatcher calls
// these only where the processor and the operating system support AVX2.
#include "glyph/RasterKernels.h"

#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)

#include <immintrin.h>

#include "glyph/RasterAvx2.h"

namespace raster {
namespace avx2 {
namespace {

TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i LoadU(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Pixels p[0], p[1], q[0], q[1] as four lanes.
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m128i LoadTwoPairs(const uint8_t* p, const uint8_t* q) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q)));
}

// x holds the neighbour pairs (left, right) of points 0 and 1 in its low
// half and of 4 and 5 in its high half, y those of 2, 3 and 6, 7: the left
// neighbours of all eight points in point order, and the right ones.
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Lefts(__m256i x, __m256i y) {
    return _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(x), _mm256_castsi256_ps(y), _MM_SHUFFLE(2, 0, 2, 0)));
}
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Rights(__m256i x, __m256i y) {
    return _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(x), _mm256_castsi256_ps(y), _MM_SHUFFLE(3, 1, 3, 1)));
}

TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Join(__m128i low, __m128i high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Broadcast(__m256i w) {
    return _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
}

TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i WeightOf(__m256i coordinate) {
    return _mm256_and_si256(_mm256_srli_epi32(coordinate, kWeightShift), _mm256_set1_epi32(0xFF));
}

TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i PixelOffsets(__m256i u, __m256i v, __m256i pitchWords) {
    const __m256i words =
        _mm256_or_si256(_mm256_srli_epi32(u, 16),
                        _mm256_and_si256(v, _mm256_set1_epi32(static_cast<int>(0xFFFF0000u))));
    return _mm256_slli_epi32(_mm256_madd_epi16(words, pitchWords), 2);
}

struct Quad {
    __m256i p00, p01, p10, p11;
};

TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Lerp(__m256i p, __m256i q, __m256i f, __m256i r) {
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(q, p), f), r);
    return _mm256_and_si256(_mm256_add_epi16(p, _mm256_srli_epi16(t, 8)), _mm256_set1_epi16(0xFF));
}

// How much of dest a group of eight lanes may touch.
enum class Span {
    kWhole,  // all eight pixels are drawn
    kMasked, // only the lanes set: the others may lie outside the row
    kWithin, // only the lanes set are drawn, but all eight pixels are the
             // caller's to read and write back unchanged
};

// SampleAndBlend for eight lanes; see the SSE2 SampleBlend4. Lanes not set
// in the mask leave their pixels as they are.
template <Span kSpan = Span::kWhole>
TEXTFX_AVX2 TEXTFX_RASTER_INLINE void SampleBlend8(uint32_t* dest, const Quad& q, __m256i fx,
                                                   __m256i fy,
                                                   __m256i lanes = _mm256_set1_epi32(-1)) {
    const bool partial = kSpan == Span::kMasked;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i any =
        _mm256_or_si256(_mm256_or_si256(q.p00, q.p01), _mm256_or_si256(q.p10, q.p11));
    const __m256i visible =
        _mm256_and_si256(lanes, _mm256_cmpgt_epi32(_mm256_srli_epi32(any, kAlphaShift), zero));
    if (_mm256_testz_si256(visible, visible)) {
        return;
    }
    const __m256i differ = _mm256_or_si256(
        _mm256_or_si256(_mm256_xor_si256(q.p00, q.p01), _mm256_xor_si256(q.p00, q.p10)),
        _mm256_xor_si256(q.p00, q.p11));
    const __m256i evenMask = _mm256_set1_epi32(static_cast<int>(kEvenBytes));
    __m256i s;
    __m256i alpha;
    if (_mm256_testz_si256(differ, differ)) {
        s = q.p00;
        alpha = _mm256_srli_epi32(s, kAlphaShift);
    } else {
        const __m256i oneColour = _mm256_cmpeq_epi32(
            _mm256_and_si256(differ, _mm256_set1_epi32(static_cast<int>(kColourMask))), zero);
        const __m256i roundEven = _mm256_set1_epi32(static_cast<int>(kLerpRound));
        const __m256i roundOdd =
            _mm256_sub_epi32(roundEven, _mm256_and_si256(oneColour, _mm256_set1_epi32(0x00800000)));
        // Where the four colours agree the even bytes are p00's own.
        const __m256i e = _mm256_testc_si256(oneColour, visible)
                              ? _mm256_and_si256(q.p00, evenMask)
                              : Lerp(Lerp(_mm256_and_si256(q.p00, evenMask),
                                          _mm256_and_si256(q.p01, evenMask), fx, roundEven),
                                     Lerp(_mm256_and_si256(q.p10, evenMask),
                                          _mm256_and_si256(q.p11, evenMask), fx, roundEven),
                                     fy, roundEven);
        const __m256i o =
            Lerp(Lerp(_mm256_srli_epi16(q.p00, 8), _mm256_srli_epi16(q.p01, 8), fx, roundOdd),
                 Lerp(_mm256_srli_epi16(q.p10, 8), _mm256_srli_epi16(q.p11, 8), fx, roundOdd), fy,
                 roundOdd);
        s = _mm256_or_si256(e, _mm256_slli_epi16(o, 8));
        alpha = _mm256_srli_epi32(o, 16);
    }
    const __m256i lowByte = _mm256_set1_epi32(0xFF);
    const __m256i opaque = _mm256_cmpeq_epi32(alpha, lowByte);
    if (_mm256_testc_si256(opaque, lanes)) {
        // Every sample opaque: the destination is neither read nor blended.
        if (kSpan == Span::kWithin) {
            __m256i* d = reinterpret_cast<__m256i*>(dest);
            _mm256_storeu_si256(d, _mm256_blendv_epi8(_mm256_loadu_si256(d), s, lanes));
        } else if (partial) {
            _mm256_maskstore_epi32(reinterpret_cast<int*>(dest), lanes, s);
        } else {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest), s);
        }
        return;
    }
    const __m256i d = partial ? _mm256_maskload_epi32(reinterpret_cast<const int*>(dest), lanes)
                              : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dest));
    const __m256i a = Broadcast(alpha);
    const __m256i dEven = _mm256_and_si256(d, evenMask);
    const __m256i dOdd = _mm256_and_si256(_mm256_srli_epi32(d, 8), lowByte);
    const __m256i sEven = _mm256_and_si256(s, evenMask);
    const __m256i sOdd = _mm256_and_si256(_mm256_srli_epi32(s, 8), lowByte);
    const __m256i bEven = _mm256_and_si256(
        _mm256_add_epi16(
            dEven, _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(sEven, dEven), a), 8)),
        evenMask);
    const __m256i bOdd = _mm256_and_si256(
        _mm256_add_epi16(dOdd,
                         _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(sOdd, dOdd), a), 8)),
        lowByte);
    const __m256i blended = _mm256_or_si256(bEven, _mm256_slli_epi32(bOdd, 8));
    __m256i out = _mm256_blendv_epi8(blended, s, opaque);
    out = _mm256_blendv_epi8(d, out, visible);
    if (partial) {
        _mm256_maskstore_epi32(reinterpret_cast<int*>(dest), lanes, out);
    } else {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest), out);
    }
}

// The neighbour pairs (left, right) of two points in one scratch row and in
// the row below: [row a | row b] halves of the two results.
struct PairRows {
    __m128i top, bottom;
};
TEXTFX_AVX2 TEXTFX_RASTER_INLINE PairRows LoadPairRows(const uint8_t* top, const uint8_t* bottom,
                                                       int32_t a, int32_t b) {
    return PairRows{LoadTwoPairs(top + a, top + b), LoadTwoPairs(bottom + a, bottom + b)};
}

TEXTFX_AVX2 TEXTFX_RASTER_INLINE Quad GatherQuad(const uint8_t* pixels, ptrdiff_t pitch,
                                                 __m256i offsets) {
    alignas(32) int32_t offset[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(offset), offsets);
    // Each offset's four loads (both rows) are issued together, two points
    // at a time: only two offsets are live at once, and the sixteen loads
    // need no pointers kept across the whole gather (they were spilled).
    const uint8_t* top = pixels;
    const uint8_t* bottom = pixels + pitch;
    const PairRows r01 = LoadPairRows(top, bottom, offset[0], offset[1]);
    const PairRows r45 = LoadPairRows(top, bottom, offset[4], offset[5]);
    const PairRows r23 = LoadPairRows(top, bottom, offset[2], offset[3]);
    const PairRows r67 = LoadPairRows(top, bottom, offset[6], offset[7]);
    // Halves: pixels 0 1 2 3 in the low one, 4 5 6 7 in the high one.
    const __m256i top01 = Join(r01.top, r45.top);
    const __m256i top23 = Join(r23.top, r67.top);
    const __m256i bot01 = Join(r01.bottom, r45.bottom);
    const __m256i bot23 = Join(r23.bottom, r67.bottom);
    return Quad{Lefts(top01, top23), Rights(top01, top23), Lefts(bot01, bot23),
                Rights(bot01, bot23)};
}

TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i Lanes(uint32_t c, uint32_t d) {
    return _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(c)),
                            _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                               _mm256_set1_epi32(static_cast<int>(d))));
}

// One run of count >= 1 inside points, eight at a time. The last one to
// seven are drawn as a group of eight whose other lanes write back what
// they read: the run's last eight pixels, or for a shorter run eight pixels
// of its area row around it (before and after are the row's pixels on
// either side of the run), the lanes outside the run sampling its first
// point so that every lane reads inside the scratch image. Only in an area
// narrower than eight pixels do masked loads and stores (slow) keep to the
// run itself.
TEXTFX_AVX2 TEXTFX_RASTER_INLINE void DrawRun(uint32_t* dest, int32_t count, int32_t before,
                                              int32_t after, uint32_t u, uint32_t v, uint32_t du,
                                              uint32_t dv, const uint8_t* pixels, ptrdiff_t pitch,
                                              uint32_t lastColumn, __m256i pitchWords) {
    int32_t i = 0;
    if (du == kFixedOne && dv == 0) {
        const __m256i fx =
            Broadcast(_mm256_set1_epi32(static_cast<int>((u >> kWeightShift) & 0xFF)));
        const __m256i fy =
            Broadcast(_mm256_set1_epi32(static_cast<int>((v >> kWeightShift) & 0xFF)));
        const uint8_t* row0 = pixels + static_cast<ptrdiff_t>(v >> kFixedShift) * pitch +
                              static_cast<ptrdiff_t>(u >> kFixedShift) * 4;
        const uint8_t* row1 = row0 + pitch;
        for (; i + 8 <= count; i += 8) {
            const Quad q{LoadU(row0 + 4 * i), LoadU(row0 + 4 * i + 4), LoadU(row1 + 4 * i),
                         LoadU(row1 + 4 * i + 4)};
            SampleBlend8(dest + i, q, fx, fy);
        }
    } else {
        __m256i uu = Lanes(u, du);
        __m256i vv = Lanes(v, dv);
        const __m256i stepU = _mm256_set1_epi32(static_cast<int>(8u * du));
        const __m256i stepV = _mm256_set1_epi32(static_cast<int>(8u * dv));
        // A row that is only scaled up (or not at all) reads one pair of
        // scratch rows, and eight points fall on at most eight consecutive
        // columns: two loads per row and a permutation replace the sixteen
        // single loads, wherever the eight columns and their right
        // neighbours lie inside the row.
        const bool level = dv == 0 && static_cast<int32_t>(du) > 0 && du <= kFixedOne;
        const uint8_t* row0 = pixels + static_cast<ptrdiff_t>(v >> kFixedShift) * pitch;
        const uint8_t* row1 = row0 + pitch;
        for (; i + 8 <= count; i += 8) {
            const uint32_t column = (u + static_cast<uint32_t>(i) * du) >> kFixedShift;
            Quad q;
            if (level && column + 8 <= lastColumn) {
                const __m256i index = _mm256_sub_epi32(_mm256_srli_epi32(uu, kFixedShift),
                                                       _mm256_set1_epi32(static_cast<int>(column)));
                const uint8_t* top = row0 + 4 * static_cast<size_t>(column);
                const uint8_t* bottom = row1 + 4 * static_cast<size_t>(column);
                q = Quad{_mm256_permutevar8x32_epi32(LoadU(top), index),
                         _mm256_permutevar8x32_epi32(LoadU(top + 4), index),
                         _mm256_permutevar8x32_epi32(LoadU(bottom), index),
                         _mm256_permutevar8x32_epi32(LoadU(bottom + 4), index)};
            } else {
                q = GatherQuad(pixels, pitch, PixelOffsets(uu, vv, pitchWords));
            }
            SampleBlend8(dest + i, q, Broadcast(WeightOf(uu)), Broadcast(WeightOf(vv)));
            uu = _mm256_add_epi32(uu, stepU);
            vv = _mm256_add_epi32(vv, stepV);
        }
    }
    const int32_t rest = count - i;
    if (rest > 0 && before + count + after >= 8) {
        // The window: the run's last eight pixels, or from as far before a
        // short run as needed (and available).
        const int32_t first = count >= 8 ? count - 8 : (count - 8 > -before ? count - 8 : -before);
        const __m256i index =
            _mm256_add_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(first));
        const __m256i lanes = _mm256_and_si256(_mm256_cmpgt_epi32(index, _mm256_set1_epi32(i - 1)),
                                               _mm256_cmpgt_epi32(_mm256_set1_epi32(count), index));
        const uint32_t k = static_cast<uint32_t>(first);
        const __m256i uu = _mm256_blendv_epi8(_mm256_set1_epi32(static_cast<int>(u)),
                                              Lanes(u + k * du, du), lanes);
        const __m256i vv = _mm256_blendv_epi8(_mm256_set1_epi32(static_cast<int>(v)),
                                              Lanes(v + k * dv, dv), lanes);
        const Quad q = GatherQuad(pixels, pitch, PixelOffsets(uu, vv, pitchWords));
        SampleBlend8<Span::kWithin>(dest + first, q, Broadcast(WeightOf(uu)),
                                    Broadcast(WeightOf(vv)), lanes);
    } else if (rest > 0 && rest <= 4) {
        // Half a step costs half: the four-lane kernel.
        sse2::DrawTail(dest + i, rest, u + static_cast<uint32_t>(i) * du,
                       v + static_cast<uint32_t>(i) * dv, du, dv, pixels, pitch,
                       _mm256_castsi256_si128(pitchWords));
    } else if (rest > 0) {
        const uint32_t k = static_cast<uint32_t>(i);
        const uint32_t lastU = u + static_cast<uint32_t>(count - 1) * du;
        const uint32_t lastV = v + static_cast<uint32_t>(count - 1) * dv;
        const __m256i valid =
            _mm256_cmpgt_epi32(_mm256_set1_epi32(rest), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256i uu = _mm256_blendv_epi8(_mm256_set1_epi32(static_cast<int>(lastU)),
                                              Lanes(u + k * du, du), valid);
        const __m256i vv = _mm256_blendv_epi8(_mm256_set1_epi32(static_cast<int>(lastV)),
                                              Lanes(v + k * dv, dv), valid);
        const Quad q = GatherQuad(pixels, pitch, PixelOffsets(uu, vv, pitchWords));
        SampleBlend8<Span::kMasked>(dest + i, q, Broadcast(WeightOf(uu)), Broadcast(WeightOf(vv)),
                                    valid);
    }
}

} // namespace

TEXTFX_AVX2 void DrawRows(const GlyphRows& job, const ScratchView& src) {
    const ptrdiff_t pitch = src.pitch;
    if (!sse2::VectorAddressable(src)) {
        DrawRowsReference(job, src);
        return;
    }
    const __m256i pitchWords =
        _mm256_set1_epi32(static_cast<int>(1u | (static_cast<uint32_t>(pitch / 4) << 16)));
    const uint32_t lastColumn = (src.uMax + 1u) >> kFixedShift;
    AreaRows rows(job, src);
    while (rows.Next()) {
        DrawRun(rows.Dest(), rows.Count(), rows.Before(), rows.After(), rows.U(), rows.V(),
                rows.Du(), rows.Dv(), src.pixels, pitch, lastColumn, pitchWords);
    }
}

TEXTFX_AVX2 void FillScratch(const ScratchFill& job) {
    const uint32_t w = job.width;
    const __m256i factor = _mm256_set1_epi32(static_cast<int>(job.m));
    const __m256i colour = _mm256_set1_epi32(static_cast<int>(kColourMask));
    // The last one to seven pixels of a row with masked loads and stores:
    // nothing beyond either row is read or written.
    const uint32_t rest = w % 8;
    const __m256i tail = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(rest)),
                                            _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const uint32_t body = w - rest;
    for (uint32_t r = 0; r < job.height; ++r) {
        const uint32_t* source = GlyphRow(job, r);
        uint32_t* dest = ScratchRow(job, r + 1);
        for (uint32_t k = 0; k < body; k += 8) {
            const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + k));
            const __m256i alpha =
                _mm256_srli_epi32(_mm256_mullo_epi16(_mm256_srli_epi32(p, 24), factor), 8);
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(dest + 1 + k),
                _mm256_or_si256(_mm256_and_si256(p, colour), _mm256_slli_epi32(alpha, 24)));
        }
        if (rest != 0) {
            const __m256i p =
                _mm256_maskload_epi32(reinterpret_cast<const int*>(source + body), tail);
            const __m256i alpha =
                _mm256_srli_epi32(_mm256_mullo_epi16(_mm256_srli_epi32(p, 24), factor), 8);
            _mm256_maskstore_epi32(
                reinterpret_cast<int*>(dest + 1 + body), tail,
                _mm256_or_si256(_mm256_and_si256(p, colour), _mm256_slli_epi32(alpha, 24)));
        }
        dest[0] = source[0] & kColourMask;
        dest[w + 1] = source[w - 1] & kColourMask;
    }
    for (uint32_t side = 0; side < 2; ++side) {
        const uint32_t* source = GlyphRow(job, side == 0 ? 0 : job.height - 1);
        uint32_t* dest = ScratchRow(job, side == 0 ? 0 : job.height + 1);
        for (uint32_t k = 0; k < body; k += 8) {
            const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + k));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + 1 + k),
                                _mm256_and_si256(p, colour));
        }
        if (rest != 0) {
            const __m256i p =
                _mm256_maskload_epi32(reinterpret_cast<const int*>(source + body), tail);
            _mm256_maskstore_epi32(reinterpret_cast<int*>(dest + 1 + body), tail,
                                   _mm256_and_si256(p, colour));
        }
        dest[0] = source[0] & kColourMask;
        dest[w + 1] = source[w - 1] & kColourMask;
    }
}

} // namespace avx2

bool Avx2Supported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

const KernelSet& Avx2Kernels() {
    static const KernelSet set{"avx2", avx2::DrawRows, avx2::FillScratch, avx2::BlurRow};
    return set;
}

} // namespace raster

#else

namespace raster {
bool Avx2Supported() { return false; }
const KernelSet& Avx2Kernels() { return Sse2Kernels(); }
} // namespace raster

#endif
