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

} // namespace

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
