// AVX2 variants of the rasteriser kernels: eight destination pixels per
// step, the kernels of x86/SimdKernels.h in 256-bit registers. Compiled for
// AVX2 through function attributes, so the module itself still runs on any
// SSE2 processor; the dispatcher calls these only where the processor and
// the operating system support AVX2.
#include "glyph/RasterKernels.h"

#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)

#include "glyph/x86/Kernels.h"
#include "glyph/x86/Vec.h"

namespace raster {
namespace avx2 {
namespace {

#define TEXTFX_SIMD TEXTFX_AVX2
#include "glyph/x86/SimdKernels.h"
#undef TEXTFX_SIMD

using V = __m256i;

// Lane k holds pixel index[k] (0..15) of the sixteen from p; high marks
// the lanes whose index is 8 or more.
TEXTFX_AVX2 TEXTFX_RASTER_INLINE __m256i TwoRegisters(const uint8_t* p, __m256i index,
                                                      __m256i high) {
    return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(LoadU(V(), p), index),
                              _mm256_permutevar8x32_epi32(LoadU(V(), p + 32), index), high);
}

// One run of count >= 1 inside points, eight at a time. The last one to
// seven are drawn as a group of eight whose other lanes write back what
// they read: the run's last eight pixels, or for a shorter run eight pixels
// of its area row around it (before and after are the row's pixels on
// either side of the run), the lanes outside the run sampling its first
// point so that every lane reads inside the scratch image. Only in an area
// narrower than eight pixels do masked loads and stores (slow) keep to the
// run itself. kLevel: the row may be level (dv = 0), whose registers can
// come from two row loads; rotated rows skip the tests, and the shortcut
// for identical neighbourhoods.
template <bool kLevel>
TEXTFX_AVX2 TEXTFX_RASTER_INLINE void DrawRun(uint32_t* dest, int32_t count, int32_t before,
                                              int32_t after, uint32_t u, uint32_t v, uint32_t du,
                                              uint32_t dv, const uint8_t* pixels, ptrdiff_t pitch,
                                              uint32_t lastColumn, __m256i pitchWords) {
    int32_t i = 0;
    V uu = Lanes(V(), u, du);
    V vv = Lanes(V(), v, dv);
    const __m256i stepU = _mm256_set1_epi32(static_cast<int>(8u * du));
    const __m256i stepV = _mm256_set1_epi32(static_cast<int>(8u * dv));
    // A row that is only scaled up (or not at all) reads one pair of
    // scratch rows, and eight points fall on at most eight consecutive
    // columns: two loads per row and a permutation replace the sixteen
    // single loads, wherever the eight columns and their right
    // neighbours lie inside the row.
    const bool level = kLevel && dv == 0 && static_cast<int32_t>(du) > 0 && du <= kFixedOne;
    // Scaled down to no less than half: the eight points and their
    // right neighbours fall on at most sixteen consecutive columns, two
    // loads per row; each lane takes its pixel from the one its column
    // lies in.
    const bool halved = kLevel && dv == 0 && du > kFixedOne && du <= 2u * kFixedOne;
    const uint8_t* row0 = pixels + static_cast<ptrdiff_t>(v >> kFixedShift) * pitch;
    const uint8_t* row1 = row0 + pitch;
    for (; i + 8 <= count; i += 8) {
        const uint32_t column = (u + static_cast<uint32_t>(i) * du) >> kFixedShift;
        Quad<V> q;
        if (level && column + 8 <= lastColumn) {
            const __m256i index = _mm256_sub_epi32(_mm256_srli_epi32(uu, kFixedShift),
                                                   _mm256_set1_epi32(static_cast<int>(column)));
            const uint8_t* top = row0 + 4 * static_cast<size_t>(column);
            const uint8_t* bottom = row1 + 4 * static_cast<size_t>(column);
            q = Quad<V>{_mm256_permutevar8x32_epi32(LoadU(V(), top), index),
                        _mm256_permutevar8x32_epi32(LoadU(V(), top + 4), index),
                        _mm256_permutevar8x32_epi32(LoadU(V(), bottom), index),
                        _mm256_permutevar8x32_epi32(LoadU(V(), bottom + 4), index)};
        } else if (halved && column + 16 <= lastColumn) {
            const __m256i index = _mm256_sub_epi32(_mm256_srli_epi32(uu, kFixedShift),
                                                   _mm256_set1_epi32(static_cast<int>(column)));
            const __m256i right = _mm256_add_epi32(index, _mm256_set1_epi32(1));
            const __m256i seven = _mm256_set1_epi32(7);
            const __m256i high = _mm256_cmpgt_epi32(index, seven);
            const __m256i highRight = _mm256_cmpgt_epi32(right, seven);
            const uint8_t* top = row0 + 4 * static_cast<size_t>(column);
            const uint8_t* bottom = row1 + 4 * static_cast<size_t>(column);
            q = Quad<V>{TwoRegisters(top, index, high), TwoRegisters(top, right, highRight),
                        TwoRegisters(bottom, index, high), TwoRegisters(bottom, right, highRight)};
        } else {
            q = GatherQuad(pixels, pitch, PixelOffsets(uu, vv, pitchWords));
        }
        SampleBlend<V, kLevel>(dest + i, q, Broadcast(WeightOf(uu)), Broadcast(WeightOf(vv)));
        uu = _mm256_add_epi32(uu, stepU);
        vv = _mm256_add_epi32(vv, stepV);
    }
    const int32_t rest = count - i;
    if (rest > 0 && count >= 8) {
        // The run's last eight points: the next register's, moved back by
        // the lanes drawn already, which write back what they read.
        const uint32_t back = static_cast<uint32_t>(8 - rest);
        const __m256i lanes = _mm256_cmpgt_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                                 _mm256_set1_epi32(static_cast<int>(back - 1u)));
        const __m256i tu = _mm256_sub_epi32(uu, _mm256_set1_epi32(static_cast<int>(back * du)));
        const __m256i tv = _mm256_sub_epi32(vv, _mm256_set1_epi32(static_cast<int>(back * dv)));
        const Quad<V> q = GatherQuad(pixels, pitch, PixelOffsets(tu, tv, pitchWords));
        SampleBlend<V, Span::kWithin>(dest + count - 8, q, Broadcast(WeightOf(tu)),
                                      Broadcast(WeightOf(tv)), lanes);
    } else if (rest > 0 && before + count + after >= 8) {
        // The window, for a run shorter than eight: from as far before it as
        // needed (and available).
        const int32_t first = count - 8 > -before ? count - 8 : -before;
        const __m256i index =
            _mm256_add_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(first));
        const __m256i lanes = _mm256_and_si256(_mm256_cmpgt_epi32(index, _mm256_set1_epi32(i - 1)),
                                               _mm256_cmpgt_epi32(_mm256_set1_epi32(count), index));
        const uint32_t k = static_cast<uint32_t>(first);
        const __m256i uu = _mm256_blendv_epi8(_mm256_set1_epi32(static_cast<int>(u)),
                                              Lanes(V(), u + k * du, du), lanes);
        const __m256i vv = _mm256_blendv_epi8(_mm256_set1_epi32(static_cast<int>(v)),
                                              Lanes(V(), v + k * dv, dv), lanes);
        const Quad<V> q = GatherQuad(pixels, pitch, PixelOffsets(uu, vv, pitchWords));
        SampleBlend<V, Span::kWithin>(dest + first, q, Broadcast(WeightOf(uu)),
                                      Broadcast(WeightOf(vv)), lanes);
    } else if (rest > 0 && rest <= 4) {
        // Half a step costs half: the four-lane kernel.
        DrawTail(dest + i, rest, u + static_cast<uint32_t>(i) * du,
                 v + static_cast<uint32_t>(i) * dv, du, dv, pixels, pitch,
                 _mm256_castsi256_si128(pitchWords));
    } else if (rest > 0) {
        const uint32_t k = static_cast<uint32_t>(i);
        const uint32_t lastU = u + static_cast<uint32_t>(count - 1) * du;
        const uint32_t lastV = v + static_cast<uint32_t>(count - 1) * dv;
        const __m256i valid =
            _mm256_cmpgt_epi32(_mm256_set1_epi32(rest), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256i uu = _mm256_blendv_epi8(_mm256_set1_epi32(static_cast<int>(lastU)),
                                              Lanes(V(), u + k * du, du), valid);
        const __m256i vv = _mm256_blendv_epi8(_mm256_set1_epi32(static_cast<int>(lastV)),
                                              Lanes(V(), v + k * dv, dv), valid);
        const Quad<V> q = GatherQuad(pixels, pitch, PixelOffsets(uu, vv, pitchWords));
        SampleBlend<V, Span::kMasked>(dest + i, q, Broadcast(WeightOf(uu)), Broadcast(WeightOf(vv)),
                                      valid);
    }
}

// DrawRun for the rows of a glyph that is not rotated, all of whose points
// move by du along a row. A function object rather than a lambda: a
// lambda's body would not be compiled for AVX2.
struct LevelRun {
    const ScratchView& src;
    uint32_t du;
    uint32_t lastColumn;
    __m256i pitchWords;
    TEXTFX_AVX2 TEXTFX_RASTER_INLINE void operator()(uint32_t* dest, int32_t count, int32_t before,
                                                     int32_t after, uint32_t u, uint32_t v) const {
        DrawRun<true>(dest, count, before, after, u, v, du, 0u, src.pixels, src.pitch, lastColumn,
                      pitchWords);
    }
};

// The quads of eight consecutive scratch pixels from the two rows: each
// alpha shifted to its byte and the four put together by blends, which
// need no mask. The colour bits of top[0 .. 7] are told into *differ.
TEXTFX_AVX2 TEXTFX_RASTER_INLINE void FillQuadLanes(uint32_t* out, const uint32_t* top,
                                                    const uint32_t* bottom, V colour, V* differ) {
    const V p00 = LoadU(V(), top);
    *differ = Or(*differ, Xor(p00, colour));
    // [a00, a01, 0, 0] and [., ., a10, a11].
    const V upper = _mm256_blendv_epi8(Shr32<kAlphaShift>(p00), Shr32<16>(LoadU(V(), top + 1)),
                                       Set32(V(), kByte1));
    const V lower = _mm256_blendv_epi8(Shr32<8>(LoadU(V(), bottom)), LoadU(V(), bottom + 1),
                                       Set32(V(), kOpaque));
    StoreU(out, _mm256_blend_epi16(upper, lower, 0xAA));
}

} // namespace

// Row by row; the colour bits of every row but the last are told from
// the quads' top left pixels and those of each row's last pixel, the last
// row's from its own pixels.
TEXTFX_AVX2 bool FillQuads(const QuadFill& job, uint32_t* colour) {
    const uint32_t columns = job.width - 1;
    if (columns < 8) {
        return FillQuadsReference(job, colour);
    }
    const uint32_t common = job.scratch[0] & kColourMask;
    const V wanted = Set32(V(), common);
    const V colourMask = Set32(V(), kColourMask);
    uint32_t lastColumn = 0;
    for (uint32_t r = 0; r + 1 < job.height; ++r) {
        const uint32_t* top = QuadSourceRow(job, r);
        const uint32_t* bottom = QuadSourceRow(job, r + 1);
        uint32_t* out = QuadRow(job, r);
        V differ = Zero(V());
        uint32_t k = 0;
        for (; k + 8 <= columns; k += 8) {
            FillQuadLanes(out + k, top + k, bottom + k, wanted, &differ);
        }
        if (k < columns) {
            const uint32_t at = columns - 8;
            FillQuadLanes(out + at, top + at, bottom + at, wanted, &differ);
        }
        lastColumn |= top[columns] ^ common;
        // A glyph of several colours is told at its first row that has one
        // more.
        if (!None(And(differ, colourMask)) || (lastColumn & kColourMask) != 0) {
            return false;
        }
    }
    const uint32_t* bottom = QuadSourceRow(job, job.height - 1);
    for (uint32_t k = 0; k < job.width; ++k) {
        lastColumn |= bottom[k] ^ common;
    }
    if ((lastColumn & kColourMask) != 0) {
        return false;
    }
    *colour = common;
    return true;
}

TEXTFX_AVX2 void DrawRows(const GlyphRows& job, const ScratchView& src) {
    if (!VectorAddressable(src)) {
        DrawRowsReference(job, src);
        return;
    }
    const V pitchWords = PitchWords<V>(src.pitch);
    const uint32_t lastColumn = (src.uMax + 1u) >> kFixedShift;
    if (job.b == 0) {
        DrawLevelRows<V>(job, src, LevelRun{src, job.a, lastColumn, pitchWords},
                         TranslatedRun<V>(job.u, job.v, src.pitch));
        return;
    }
    AreaRows rows(job, src);
    while (rows.Next()) {
        DrawRun<false>(rows.Dest(), rows.Count(), rows.Before(), rows.After(), rows.U(), rows.V(),
                       rows.Du(), rows.Dv(), src.pixels, src.pitch, lastColumn, pitchWords);
    }
}

TEXTFX_AVX2 void FillScratch(const ScratchFill& job) { FillScratchLanes<V>(job); }

} // namespace avx2

bool Avx2Supported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

const KernelSet& Avx2Kernels() {
    static const KernelSet set{"avx2", avx2::DrawRows, avx2::FillScratch, avx2::BlurRow,
                               avx2::FillQuads};
    return set;
}

} // namespace raster

#else

namespace raster {
bool Avx2Supported() { return false; }
const KernelSet& Avx2Kernels() { return Sse2Kernels(); }
} // namespace raster

#endif
