// AVX2 variants of the rasteriser kernels: eight destination pixels per
// step, the kernels of x86/SimdKernels.h in 256-bit registers. Compiled for
// AVX2 through function attributes, so the module itself still runs on any
// SSE2 processor; the dispatcher calls these only where the processor and
// the operating system support AVX2.
#include "glyph/RasterKernels.h"

#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)

#include "glyph/x86/Kernels.h"
#include "glyph/x86/Vec.h"

#include <cstring>

namespace raster {
namespace avx2 {
namespace {

#define TEXTFX_SIMD TEXTFX_AVX2
#include "glyph/x86/SimdKernels.h"
#undef TEXTFX_SIMD

using V = __m256i;

// PixelOffsets for the turned rows, whose every register needs its own:
// the (column, row) words put together by one word blend instead of a
// mask, which would be one more constant to load, and an or.
TEXTFX_AVX2 TEXTFX_RASTER_INLINE V TurnedOffsets(V u, V v, V pitchWords) {
    return Shl32<2>(MulAdd16(_mm256_blend_epi16(Shr32<16>(u), v, 0xAA), pitchWords));
}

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
template <bool kLevel, bool kSkipEmpty = kLevel>
TEXTFX_AVX2 TEXTFX_RASTER_INLINE void
DrawRun(uint32_t* dest, int32_t count, int32_t before, int32_t after, uint32_t u, uint32_t v,
        uint32_t du, uint32_t dv, const uint8_t* pixels, ptrdiff_t pitch, uint32_t lastColumn,
        __m256i pitchWords, int32_t start = 0) {
    // From point start on (a multiple of eight; 0 for a run shorter than
    // eight): the points before it are drawn already.
    int32_t i = start;
    const uint32_t k0 = static_cast<uint32_t>(start);
    V uu = Lanes(V(), u + k0 * du, du);
    V vv = Lanes(V(), v + k0 * dv, dv);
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
    if (!kLevel && i + 8 <= count) {
        // A turned row: each register's offsets moved out of the vector
        // unit while the register before is sampled, so that its loads wait
        // on nothing. Only the offsets wait across the blend, in general
        // registers: four gathered registers would not fit beside the
        // blend's and go to the stack and back. The offsets of the point
        // past the last register are never used.
        LaneOffsets at = OffsetsOf(TurnedOffsets(uu, vv, pitchWords));
        const ManyConstants<V> many = ManyConstants<V>::Kept();
        const V all = Set32(V(), 0xFFFFFFFFu);
        for (; i + 8 <= count; i += 8) {
            const Quad<V> q = GatherQuad(pixels, pitch, at);
            const V nextU = _mm256_add_epi32(uu, stepU);
            const V nextV = _mm256_add_epi32(vv, stepV);
            at = OffsetsOf(TurnedOffsets(nextU, nextV, pitchWords));
            SampleBlend<V, Span::kWhole, false, kSkipEmpty>(dest + i, q, WeightWords(uu),
                                                            WeightWords(vv), all, many);
            uu = nextU;
            vv = nextV;
        }
    }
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
        SampleBlend<V, kLevel, kSkipEmpty>(dest + i, q, WeightWords(uu), WeightWords(vv));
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
        SampleBlend<V, Span::kWithin>(dest + count - 8, q, WeightWords(tu), WeightWords(tv), lanes);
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
        SampleBlend<V, Span::kWithin>(dest + first, q, WeightWords(uu), WeightWords(vv), lanes);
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
        SampleBlend<V, Span::kMasked>(dest + i, q, WeightWords(uu), WeightWords(vv), valid);
    }
}

// The pixels of one scratch row under the eight points of uu and their
// right neighbours, for a level row scaled up (level) or down to no less
// than half, from the row's pixel at.
TEXTFX_AVX2 TEXTFX_RASTER_INLINE void LevelPixels(const uint8_t* at, bool level, V index, V right,
                                                  V high, V highRight, V* left, V* next) {
    if (level) {
        *left = _mm256_permutevar8x32_epi32(LoadU(V(), at), index);
        *next = _mm256_permutevar8x32_epi32(LoadU(V(), at + 4), index);
    } else {
        *left = TwoRegisters(at, index, high);
        *next = TwoRegisters(at, right, highRight);
    }
}

// 128 fx in both words of each lane, fx the horizontal weight of u.
TEXTFX_AVX2 TEXTFX_RASTER_INLINE V HorizontalWeight(V uu) { return Shl16<7>(WeightWords(uu)); }

// The registers of a level row whose pixels (or quads) come from one load
// (scaled up) or two (down to no less than half): their columns, lane
// indices and horizontal weights are those of every row of the glyph,
// worked out once for its first row instead of again in each. limit: the
// columns the loads may reach. The quads' loads may reach past the row's
// last quad into the next row, whose words no lane takes: the row's last
// registers need no lane by lane loads then, only the plane's last row
// does.
struct QuadColumns {
    static constexpr int32_t kRegisters = 32;
    uint32_t u = 0;
    int32_t count = -1; // of the run planned; -1 before the first
    int32_t registers = 0;
    bool halved = false;
    V index[kRegisters];
    V weight[kRegisters];
    uint32_t at[kRegisters]; // byte offset of the register's first column
    // The run's last eight points when count is not a multiple of eight,
    // as DrawQuadRun takes them (lanes: those not drawn yet), planned
    // when every register before them is.
    bool tail = false;
    V tailIndex{}, tailWeight{}, tailLanes{};
    uint32_t tailAt = 0;
    // Whether the plan draws the whole run.
    bool Complete() const { return 8 * registers + (tail ? 8 : 0) >= count; }

    TEXTFX_AVX2 TEXTFX_RASTER_INLINE void Plan(int32_t runCount, uint32_t runU, uint32_t du,
                                               uint32_t limit) {
        count = runCount;
        u = runU;
        registers = 0;
        tail = false;
        const bool level = static_cast<int32_t>(du) > 0 && du <= kFixedOne;
        halved = du > kFixedOne && du <= 2u * kFixedOne;
        if (!level && !halved) {
            return;
        }
        const uint32_t reach = level ? 8u : 16u;
        const int32_t whole = count / 8 < kRegisters ? count / 8 : kRegisters;
        V uu = Lanes(V(), u, du);
        const V stepU = Set32(V(), 8u * du);
        for (int32_t k = 0; k < whole; ++k) {
            const uint32_t column = (u + static_cast<uint32_t>(8 * k) * du) >> kFixedShift;
            if (column + reach > limit) {
                break;
            }
            index[k] = Sub32(Shr32<kFixedShift>(uu), Set32(V(), column));
            weight[k] = HorizontalWeight(uu);
            at[k] = 4u * column;
            registers = k + 1;
            uu = Add32(uu, stepU);
        }
        const int32_t rest = count - 8 * registers;
        if (registers == count / 8 && rest > 0 && count >= 8) {
            const uint32_t first = u + static_cast<uint32_t>(count - 8) * du;
            const uint32_t column = first >> kFixedShift;
            if (column + reach <= limit) {
                const V tu = Lanes(V(), first, du);
                tail = true;
                tailIndex = Sub32(Shr32<kFixedShift>(tu), Set32(V(), column));
                tailWeight = HorizontalWeight(tu);
                tailLanes = Gt32(Lanes(V(), 0u, 1u), Set32(V(), static_cast<uint32_t>(7 - rest)));
                tailAt = 4u * column;
            }
        }
    }
};

// One register of DrawLevelPairs, from the pixels at of the first row's
// top scratch row and those below them; index: the lanes' pixels from at.
template <bool kSame>
TEXTFX_AVX2 TEXTFX_RASTER_INLINE bool
LevelPair(uint32_t* dest0, uint32_t* dest1, const uint8_t* at, ptrdiff_t pitch, bool level, V index,
          V wx, V wy0, V wy1, const PairConstants<V>& k, V lanes = Set32(V(), 0xFFFFFFFFu)) {
    const V seven = Set32(V(), 7u);
    const V right = Add32(index, Set32(V(), 1u));
    const V high = Gt32(index, seven);
    const V highRight = Gt32(right, seven);
    V x0, x1, y0, y1, z0, z1;
    LevelPixels(at, level, index, right, high, highRight, &x0, &x1);
    LevelPixels(at + pitch, level, index, right, high, highRight, &y0, &y1);
    if constexpr (kSame) {
        z0 = y0;
        z1 = y1;
    } else {
        LevelPixels(at + 2 * pitch, level, index, right, high, highRight, &z0, &z1);
    }
    return SampleBlendRowPair<V, kSame>(dest0, dest1, x0, x1, y0, y1, z0, z1, wx, wy0, wy1, k,
                                        lanes);
}

// The registers of DrawLevelPairs that plan holds, each scaling kept apart
// (kLevel: up, else down to no less than half) so that the loop tests it
// once, not at every register.
template <bool kSame, bool kLevel>
TEXTFX_AVX2 TEXTFX_RASTER_INLINE int32_t DrawPlannedPairs(uint32_t* dest0, uint32_t* dest1,
                                                          const uint8_t* x, ptrdiff_t pitch,
                                                          const QuadColumns& plan, V wy0, V wy1,
                                                          const PairConstants<V>& constants,
                                                          bool* missed) {
    for (int32_t k = 0; k < plan.registers; ++k) {
        if (!LevelPair<kSame>(dest0 + 8 * k, dest1 + 8 * k, x + plan.at[k], pitch, kLevel,
                              plan.index[k], plan.weight[k], wy0, wy1, constants)) {
            *missed = true;
            return 8 * k;
        }
    }
    return 8 * plan.registers;
}

// The registers of two level rows (one destination row apart, their
// points in the same columns) that DrawRun would load with two row loads
// each, drawn together: the second row's scratch rows are the first's
// (kSame) or one lower, from x, the first row's top scratch row. Returns
// how many points of each row are drawn, a multiple of eight; *missed
// tells whether it stopped at a register SampleBlendRowPair declined.
// The registers plan holds (planned for this run) take their columns from
// it.
template <bool kSame>
TEXTFX_AVX2 TEXTFX_RASTER_INLINE int32_t
DrawLevelPairs(uint32_t* dest0, uint32_t* dest1, int32_t count, uint32_t u, uint32_t du,
               const uint8_t* x, ptrdiff_t pitch, uint32_t lastColumn, V fy0, V fy1,
               QuadColumns& plan, const PairConstants<V>& constants, bool* missed) {
    const bool level = static_cast<int32_t>(du) > 0 && du <= kFixedOne;
    const bool halved = du > kFixedOne && du <= 2u * kFixedOne;
    // Columns the registers' loads reach.
    const uint32_t reach = level ? 8u : 16u;
    if (!level && !halved) {
        return 0;
    }
    if (count != plan.count || u != plan.u) {
        plan.Plan(count, u, du, lastColumn);
    }
    const V wy0 = Shl16<7>(fy0);
    const V wy1 = Shl16<7>(fy1);
    int32_t i = level ? DrawPlannedPairs<kSame, true>(dest0, dest1, x, pitch, plan, wy0, wy1,
                                                      constants, missed)
                      : DrawPlannedPairs<kSame, false>(dest0, dest1, x, pitch, plan, wy0, wy1,
                                                       constants, missed);
    if (!*missed && plan.tail) {
        // Every register before the tail drawn.
        const int32_t first = count - 8;
        if (LevelPair<kSame>(dest0 + first, dest1 + first, x + plan.tailAt, pitch, level,
                             plan.tailIndex, plan.tailWeight, wy0, wy1, constants,
                             plan.tailLanes)) {
            return count;
        }
        *missed = true;
        return i;
    }
    if (*missed || i + 8 > count || plan.registers < QuadColumns::kRegisters) {
        return i; // the plan stopped at the run's end or at lastColumn
    }
    const V stepU = Set32(V(), 8u * du);
    V uu = Lanes(V(), u + static_cast<uint32_t>(i) * du, du);
    for (; i + 8 <= count; i += 8) {
        const uint32_t column = (u + static_cast<uint32_t>(i) * du) >> kFixedShift;
        if (column + reach > lastColumn) {
            break;
        }
        const V index = Sub32(Shr32<kFixedShift>(uu), Set32(V(), column));
        if (!LevelPair<kSame>(dest0 + i, dest1 + i, x + 4u * column, pitch, level, index,
                              Shl16<7>(WeightWords(uu)), wy0, wy1, constants)) {
            *missed = true;
            break;
        }
        uu = Add32(uu, stepU);
    }
    return i;
}

// DrawRun for the rows of a glyph that is not rotated, all of whose points
// move by du along a row. A function object rather than a lambda: a
// lambda's body would not be compiled for AVX2. The row loads of its
// registers may reach past the end of their scratch row into the next one,
// whose pixels no lane takes, wherever that row is in the image (lastRow:
// its last row): up to reach instead of lastColumn, so that only the rows
// at the bottom of the image load the last registers of a row lane by
// lane.
struct LevelRun {
    static constexpr bool kPairs = true;
    const ScratchView& src;
    uint32_t du;
    uint32_t lastColumn;
    uint32_t lastRow;
    uint32_t reach;
    __m256i pitchWords;
    QuadColumns& plan;
    PairConstants<V> constants;
    // How far the loads of scratch rows down to lowest may reach.
    TEXTFX_AVX2 TEXTFX_RASTER_INLINE uint32_t Limit(uint32_t lowest) const {
        return lowest < lastRow ? reach : lastColumn;
    }
    // The last 1 .. 7 points of a row of more than eight, as DrawRun's
    // tail takes them (the run's last eight points, the lanes before them
    // written back), but from the row loads and permutations of its whole
    // registers instead of lane by lane loads, where limit allows. False,
    // with nothing drawn, where it does not.
    TEXTFX_AVX2 TEXTFX_RASTER_INLINE bool Tail(uint32_t* dest, int32_t count, uint32_t u,
                                               uint32_t v, uint32_t limit) const {
        const bool level = static_cast<int32_t>(du) > 0 && du <= kFixedOne;
        const bool halved = du > kFixedOne && du <= 2u * kFixedOne;
        const uint32_t first = u + static_cast<uint32_t>(count - 8) * du;
        const uint32_t column = first >> kFixedShift;
        if (!(level ? column + 8u <= limit : halved && column + 16u <= limit)) {
            return false;
        }
        const V tu = Lanes(V(), first, du);
        const V index = Sub32(Shr32<kFixedShift>(tu), Set32(V(), column));
        const V seven = Set32(V(), 7u);
        const V right = Add32(index, Set32(V(), 1u));
        const V high = Gt32(index, seven);
        const V highRight = Gt32(right, seven);
        const uint8_t* at = src.pixels + static_cast<ptrdiff_t>(v >> kFixedShift) * src.pitch +
                            4 * static_cast<size_t>(column);
        Quad<V> q;
        LevelPixels(at, level, index, right, high, highRight, &q.p00, &q.p01);
        LevelPixels(at + src.pitch, level, index, right, high, highRight, &q.p10, &q.p11);
        const uint32_t drawn = static_cast<uint32_t>(8 - (count & 7));
        const V lanes = Gt32(Lanes(V(), 0u, 1u), Set32(V(), drawn - 1u));
        SampleBlend<V, Span::kWithin>(dest + count - 8, q, WeightWords(tu),
                                      WeightWords(Set32(V(), v)), lanes);
        return true;
    }
    // The row's points from start (a multiple of eight) on.
    TEXTFX_AVX2 TEXTFX_RASTER_INLINE void Rest(uint32_t* dest, int32_t count, int32_t before,
                                               int32_t after, uint32_t u, uint32_t v,
                                               int32_t start) const {
        const uint32_t limit = Limit((v >> kFixedShift) + 1u);
        const int32_t whole = count & ~7;
        if (count > 8 && whole != count && start < count && Tail(dest, count, u, v, limit)) {
            // DrawRun's registers alone, the tail's points after them.
            DrawRun<true>(dest, whole, before, after + count - whole, u, v, du, 0u, src.pixels,
                          src.pitch, limit, pitchWords, start);
            return;
        }
        DrawRun<true>(dest, count, before, after, u, v, du, 0u, src.pixels, src.pitch, limit,
                      pitchWords, start);
    }
    TEXTFX_AVX2 TEXTFX_RASTER_INLINE void operator()(uint32_t* dest, int32_t count, int32_t before,
                                                     int32_t after, uint32_t u, uint32_t v) const {
        Rest(dest, count, before, after, u, v, 0);
    }
    // Two rows one destination row apart, at v0 and v1, whose scratch
    // rows are the same or one apart (v1's row is v0's or the next).
    // False where a register that could go as a pair did not.
    TEXTFX_AVX2 TEXTFX_RASTER_INLINE bool Pair(uint32_t* dest0, uint32_t* dest1, int32_t count,
                                               int32_t before, int32_t after, uint32_t u,
                                               uint32_t v0, uint32_t v1) const {
        const uint32_t top = v0 >> kFixedShift;
        if (top + 2u >= lastRow) {
            // At the bottom of the image, where the plan's loads (made for
            // the rows above) may not reach past their rows: one by one.
            Rest(dest0, count, before, after, u, v0, 0);
            Rest(dest1, count, before, after, u, v1, 0);
            return true;
        }
        const uint8_t* x = src.pixels + static_cast<ptrdiff_t>(top) * src.pitch;
        const V fy0 = Broadcast(WeightOf(Set32(V(), v0)));
        const V fy1 = Broadcast(WeightOf(Set32(V(), v1)));
        bool missed = false;
        const int32_t drawn =
            top == (v1 >> kFixedShift)
                ? DrawLevelPairs<true>(dest0, dest1, count, u, du, x, src.pitch, reach, fy0, fy1,
                                       plan, constants, &missed)
                : DrawLevelPairs<false>(dest0, dest1, count, u, du, x, src.pitch, reach, fy0, fy1,
                                        plan, constants, &missed);
        if (drawn < count) {
            Rest(dest0, count, before, after, u, v0, drawn);
            Rest(dest1, count, before, after, u, v1, drawn);
        }
        return !missed;
    }
};

// Turned glyphs whose area is at most kNarrowArea pixels wide, as glyphs
// of text shrunk or seen edge on: every register of every area row is
// drawn, each lane where its point is inside, instead of each row's run
// being solved, with its tail or window: for a run of a register or two
// that set-up costs more than the registers it spares. Only where no
// coordinate wraps anywhere in the area (AreaStaysInInt32), so that the
// lanes inside are exactly the row's run. Outside lanes sample their
// point clamped into the image, a read like any other, and keep their
// pixels.
constexpr int32_t kNarrowArea = 32;

TEXTFX_AVX2 TEXTFX_RASTER_INLINE bool NarrowTurned(const GlyphRows& job) {
    return job.width <= kNarrowArea && AreaStaysInInt32(job);
}

// The lanes of wanted whose points (uu, vv) are inside the image, and
// every point clamped into it (*cu, *cv): the same point where inside.
TEXTFX_AVX2 TEXTFX_RASTER_INLINE V InsideLanes(V uu, V vv, V uMax, V vMax, V wanted, V* cu, V* cv) {
    *cu = MinU32(uu, uMax);
    *cv = MinU32(vv, vMax);
    return And(wanted, And(Eq32(*cu, uu), Eq32(*cv, vv)));
}

// draw.template Register<kSpan>(dest, uu, vv, inside) samples and blends
// one register of points, all inside the image, in the lanes of inside.
template <typename Draw>
TEXTFX_AVX2 TEXTFX_RASTER_INLINE void
DrawNarrowTurnedRows(const GlyphRows& job, const ScratchView& src, const Draw& draw) {
    PrefetchScratch(src);
    PrefetchArea(job);
    ImageSweep sweep(job, src);
    const uint32_t du = job.a;
    const uint32_t dv = 0u - job.b;
    const int32_t width = job.width;
    const V uMax = Set32(V(), src.uMax);
    const V vMax = Set32(V(), src.vMax);
    const V all = Set32(V(), 0xFFFFFFFFu);
    // The area's last partial register: its last eight pixels, the lanes
    // drawn already left out, or in an area narrower than eight its first
    // lanes, masked.
    const int32_t whole = width / 8 * 8;
    const int32_t last = width < 8 ? 0 : width - 8;
    const V lastLanes = width < 8 ? FirstLanes(V(), width)
                                  : Gt32(Lanes(V(), static_cast<uint32_t>(last), 1u),
                                         Set32(V(), static_cast<uint32_t>(whole - 1)));
    const V lastU = Set32(V(), static_cast<uint32_t>(last) * du);
    const V lastV = Set32(V(), static_cast<uint32_t>(last) * dv);
    const V stepU = Set32(V(), 8u * du);
    const V stepV = Set32(V(), 8u * dv);
    const V downU = Set32(V(), job.b);
    const V downV = Set32(V(), job.a);
    V rowU = Lanes(V(), job.u, du);
    V rowV = Lanes(V(), job.v, dv);
    uint8_t* row = reinterpret_cast<uint8_t*>(job.dest);
    const InsideRun area{0, width};
    for (int32_t y = 0; y < job.height; ++y, row += job.destPitch) {
        sweep.Next();
        PrefetchRun(job, y, row, area);
        uint32_t* const dest = reinterpret_cast<uint32_t*>(row);
        V uu = rowU;
        V vv = rowV;
        V cu, cv;
        for (int32_t x = 0; x < whole; x += 8) {
            const V inside = InsideLanes(uu, vv, uMax, vMax, all, &cu, &cv);
            if (!None(inside)) {
                draw.template Register<Span::kWithin>(dest + x, cu, cv, inside);
            }
            uu = Add32(uu, stepU);
            vv = Add32(vv, stepV);
        }
        if (whole < width) {
            const V inside = InsideLanes(Add32(rowU, lastU), Add32(rowV, lastV), uMax, vMax,
                                         lastLanes, &cu, &cv);
            if (!None(inside)) {
                if (width < 8) {
                    draw.template Register<Span::kMasked>(dest, cu, cv, inside);
                } else {
                    draw.template Register<Span::kWithin>(dest + last, cu, cv, inside);
                }
            }
        }
        rowU = Add32(rowU, downU);
        rowV = Add32(rowV, downV);
    }
}

// One register of a turned glyph's points from its scratch image.
struct TurnedPixels {
    const ScratchView& src;
    V pitchWords;
    template <Span kSpan>
    TEXTFX_AVX2 TEXTFX_RASTER_INLINE void Register(uint32_t* dest, V uu, V vv, V lanes) const {
        const Quad<V> q = GatherQuad(src.pixels, src.pitch, TurnedOffsets(uu, vv, pitchWords));
        SampleBlend<V, kSpan, false>(dest, q, WeightWords(uu), WeightWords(vv), lanes);
    }
};

// The runs of a turned glyph's rows. kSkipEmpty: registers with no
// visible lane are told apart, which pays for the large image of a large
// glyph, whose strokes are many registers wide; along the rows of a glyph
// of text they come and go every few registers, and the test mispredicts
// more than an empty register's blend, which writes back what it read,
// costs.
template <bool kSkipEmpty>
TEXTFX_AVX2 TEXTFX_RASTER_INLINE void DrawTurnedRuns(const GlyphRows& job, const ScratchView& src,
                                                     V pitchWords) {
    const uint32_t lastColumn = (src.uMax + 1u) >> kFixedShift;
    AreaRows rows(job, src);
    ImageSweep sweep(job, src);
    while (rows.Next()) {
        sweep.Next();
        DrawRun<false, kSkipEmpty>(rows.Dest(), rows.Count(), rows.Before(), rows.After(), rows.U(),
                                   rows.V(), rows.Du(), rows.Dv(), src.pixels, src.pitch,
                                   lastColumn, pitchWords);
    }
}

// The rows of a turned glyph from its scratch image, out of line as
// DrawTurnedQuadRows is.
__attribute__((noinline)) TEXTFX_AVX2 void DrawTurnedRows(const GlyphRows& job,
                                                          const ScratchView& src) {
    const V pitchWords = PitchWords<V>(src.pitch);
    if (NarrowTurned(job)) {
        DrawNarrowTurnedRows(job, src, TurnedPixels{src, pitchWords});
        return;
    }
    if (ScratchBytes(src) <= kPrefetchScratchBytes) {
        DrawTurnedRuns<false>(job, src, pitchWords);
    } else {
        DrawTurnedRuns<true>(job, src, pitchWords);
    }
}

// ---------------------------------------------------------------------------
// Glyphs of one colour, sampled from their plane of alpha quads
// (FillQuadsReference): one word per point instead of four pixels, the
// alpha alone lerped, the colour one constant per glyph. The same pixels
// as the kernels above.

// The glyph's colour, split as the blend takes it.
struct QuadColour {
    V even;   // bytes 0 and 2, one per 16-bit word
    V odd;    // byte 1 in the low word
    V opaque; // the colour at alpha 255
};

TEXTFX_AVX2 TEXTFX_RASTER_INLINE QuadColour QuadColourOf(uint32_t colour) {
    return QuadColour{Set32(V(), colour & kEvenBytes), Set32(V(), (colour >> 8) & 0xFFu),
                      Set32(V(), (colour & kColourMask) | kOpaque)};
}

// (256 - fy, fy) in the low and high word of each lane, fy the vertical
// weight of v: |256 - fy| and |0 - fy|.
TEXTFX_AVX2 TEXTFX_RASTER_INLINE V VerticalWeights(V vv) {
    return Abs16(Sub16(Set32(V(), 256u), WeightWords(vv)));
}

// The alpha of each lane's one-colour sample, in 0..255, as byte 1 of
// 256 alpha + r (r < 256): the lerps along the top and the bottom row at
// once (left alphas in the even bytes, right ones in the odd bytes),
// rounding down, then the lerp between them as one multiply-add of (top,
// bottom) with (256 - fy, fy), 256 top + (bottom - top) fy, exact and not
// negative. Left unshifted: the blend takes its byte with one shuffle.
TEXTFX_AVX2 TEXTFX_RASTER_INLINE V QuadAlpha(V q, V wx7, V wy, V even = Set32(V(), kEvenBytes)) {
    const V left = And(q, even);
    const V right = Shr16<8>(q);
    return MulAdd16(LerpDown(left, right, wx7), wy);
}

// BlendPixel of the samples of colour c over dest, alpha byte 1 of each
// lane of sum (QuadAlpha), in the lanes set in draw (a part of lanes); the
// other lanes keep their pixels. Per colour byte d + floor((s - d) a / 256),
// with an opaque sample's a taken as 256, which gives s itself; byte 3 is
// 255 for an opaque sample and 0 for any other.
// even, byte1 and word256: BlendChannels' masks, for a caller that keeps
// them (PairConstants) across its rows.
template <Span kSpan>
TEXTFX_AVX2 TEXTFX_RASTER_INLINE void
BlendQuadSamples(uint32_t* dest, V sum, V draw, V lanes, const QuadColour& c,
                 V even = Set32(V(), kEvenBytes), V byte1 = Set32(V(), kByte1),
                 V word256 = Set16(V(), 256)) {
    V d;
    if constexpr (kSpan == Span::kMasked) {
        d = MaskLoad(dest, lanes);
    } else {
        d = LoadU(V(), dest);
    }
    const V alpha = WeightWords(sum);
    const V out = Select(Eq32(alpha, even), c.opaque,
                         BlendChannels(d, c.even, c.odd, alpha, even, byte1, word256));
    const V result = Select(draw, out, d);
    if constexpr (kSpan == Span::kMasked) {
        MaskStore(dest, lanes, result);
    } else {
        StoreU(dest, result);
    }
}

// SampleAndBlend of the quads q, lane by lane, in the lanes set in lanes.
// Only an empty register is told apart: one of only opaque neighbourhoods
// goes through the blend too (which gives the colour itself), as a test
// for it, true or false from register to register along a stroke, costs
// more in mispredictions than the stores it would save. A whole register
// without kSkipEmpty is not told apart either: along a turned row strokes
// come and go every few registers, and the test mispredicts more than an
// empty register's blend, which writes back the pixels it read, costs.
template <Span kSpan, bool kSkipEmpty = true>
TEXTFX_AVX2 TEXTFX_RASTER_INLINE void
QuadSampleBlend(uint32_t* dest, V q, V wx7, V wy, V lanes, const QuadColour& c,
                V even = Set32(V(), kEvenBytes), V byte1 = Set32(V(), kByte1),
                V word256 = Set16(V(), 256)) {
    if constexpr (kSpan == Span::kWhole) {
        // Every lane drawn: the quads themselves tell an empty register.
        if (kSkipEmpty && None(q)) {
            return;
        }
    }
    const V draw = AndNot(Eq32(q, Zero(V())), lanes);
    if (kSpan != Span::kWhole && None(draw)) {
        return;
    }
    BlendQuadSamples<kSpan>(dest, QuadAlpha(q, wx7, wy, even), draw, lanes, c, even, byte1,
                            word256);
}

// One quad in every lane: a broadcast load.
TEXTFX_AVX2 TEXTFX_RASTER_INLINE V QuadWord(const uint8_t* at) {
    uint32_t w;
    std::memcpy(&w, at, sizeof w);
    return _mm256_set1_epi32(static_cast<int>(w));
}

// The quads at eight byte offsets: a broadcast load each, which needs no
// shuffle unit, and seven blends.
TEXTFX_AVX2 TEXTFX_RASTER_INLINE V GatherQuads(const uint8_t* quads, const LaneOffsets& lanes) {
    const size_t* const offset = lanes.at;
    const uint8_t* const q = quads;
    const V w01 = _mm256_blend_epi32(QuadWord(q + offset[0]), QuadWord(q + offset[1]), 0x02);
    const V w23 = _mm256_blend_epi32(QuadWord(q + offset[2]), QuadWord(q + offset[3]), 0x08);
    const V w45 = _mm256_blend_epi32(QuadWord(q + offset[4]), QuadWord(q + offset[5]), 0x20);
    const V w67 = _mm256_blend_epi32(QuadWord(q + offset[6]), QuadWord(q + offset[7]), 0x80);
    return _mm256_blend_epi32(_mm256_blend_epi32(w01, w23, 0x0C),
                              _mm256_blend_epi32(w45, w67, 0xC0), 0xF0);
}

TEXTFX_AVX2 TEXTFX_RASTER_INLINE V GatherQuadsAt(const uint8_t* quads, V uu, V vv, V pitchWords) {
    return GatherQuads(quads, OffsetsOf(TurnedOffsets(uu, vv, pitchWords)));
}

// DrawRun on the plane: the same registers, tails and windows, each lane
// reading one quad.
template <bool kLevel>
TEXTFX_AVX2 TEXTFX_RASTER_INLINE void
DrawQuadRun(uint32_t* dest, int32_t count, int32_t before, int32_t after, uint32_t u, uint32_t v,
            uint32_t du, uint32_t dv, const uint8_t* quads, ptrdiff_t pitch, uint32_t lastColumn,
            V pitchWords, const QuadColour& c, int32_t start = 0) {
    // From point start on (a multiple of eight, below count): the points
    // before it are drawn already.
    const V all = Set32(V(), 0xFFFFFFFFu);
    int32_t i = start;
    const uint32_t k0 = static_cast<uint32_t>(start);
    V uu = Lanes(V(), u + k0 * du, du);
    V vv = Lanes(V(), v + k0 * dv, dv);
    const V stepU = Set32(V(), 8u * du);
    const V stepV = Set32(V(), 8u * dv);
    const bool level = kLevel && dv == 0 && static_cast<int32_t>(du) > 0 && du <= kFixedOne;
    const bool halved = kLevel && dv == 0 && du > kFixedOne && du <= 2u * kFixedOne;
    const uint8_t* row = quads + static_cast<ptrdiff_t>(v >> kFixedShift) * pitch;
    if (!kLevel && i + 8 <= count) {
        // A turned row: each register's offsets moved out of the vector
        // unit while the register before is blended, as DrawRun does, so
        // that the loads wait on its blend neither for their offsets nor
        // for room in the queues.
        LaneOffsets at = OffsetsOf(TurnedOffsets(uu, vv, pitchWords));
        for (; i + 8 <= count; i += 8) {
            const V q = GatherQuads(quads, at);
            const V nextU = Add32(uu, stepU);
            const V nextV = Add32(vv, stepV);
            at = OffsetsOf(TurnedOffsets(nextU, nextV, pitchWords));
            QuadSampleBlend<Span::kWhole, false>(dest + i, q, HorizontalWeight(uu),
                                                 VerticalWeights(vv), all, c);
            uu = nextU;
            vv = nextV;
        }
    }
    for (; i + 8 <= count; i += 8) {
        const uint32_t column = (u + static_cast<uint32_t>(i) * du) >> kFixedShift;
        V q;
        if (level && column + 8 <= lastColumn) {
            const V index = Sub32(Shr32<kFixedShift>(uu), Set32(V(), column));
            q = _mm256_permutevar8x32_epi32(LoadU(V(), row + 4 * static_cast<size_t>(column)),
                                            index);
        } else if (halved && column + 16 <= lastColumn) {
            const V index = Sub32(Shr32<kFixedShift>(uu), Set32(V(), column));
            q = TwoRegisters(row + 4 * static_cast<size_t>(column), index,
                             Gt32(index, Set32(V(), 7u)));
        } else {
            q = GatherQuadsAt(quads, uu, vv, pitchWords);
        }
        QuadSampleBlend<Span::kWhole, kLevel>(dest + i, q, HorizontalWeight(uu),
                                              VerticalWeights(vv), all, c);
        uu = Add32(uu, stepU);
        vv = Add32(vv, stepV);
    }
    const int32_t rest = count - i;
    if (rest > 0 && count >= 8) {
        // The run's last eight points, as DrawRun takes them.
        const uint32_t back = static_cast<uint32_t>(8 - rest);
        const V lanes = Gt32(Lanes(V(), 0u, 1u), Set32(V(), back - 1u));
        const V tu = Sub32(uu, Set32(V(), back * du));
        const V tv = Sub32(vv, Set32(V(), back * dv));
        QuadSampleBlend<Span::kWithin>(dest + count - 8, GatherQuadsAt(quads, tu, tv, pitchWords),
                                       HorizontalWeight(tu), VerticalWeights(tv), lanes, c);
    } else if (rest > 0 && before + count + after >= 8) {
        // A run shorter than eight in a window of its row, as DrawRun takes it.
        const int32_t first = count - 8 > -before ? count - 8 : -before;
        const V index = Add32(Lanes(V(), 0u, 1u), Set32(V(), static_cast<uint32_t>(first)));
        const V lanes = And(Gt32(index, Set32(V(), static_cast<uint32_t>(i - 1))),
                            Gt32(Set32(V(), static_cast<uint32_t>(count)), index));
        const uint32_t k = static_cast<uint32_t>(first);
        const V tu = Select(lanes, Lanes(V(), u + k * du, du), Set32(V(), u));
        const V tv = Select(lanes, Lanes(V(), v + k * dv, dv), Set32(V(), v));
        QuadSampleBlend<Span::kWithin>(dest + first, GatherQuadsAt(quads, tu, tv, pitchWords),
                                       HorizontalWeight(tu), VerticalWeights(tv), lanes, c);
    } else if (rest > 0) {
        // An area narrower than eight: masked, the other lanes at the last point.
        const uint32_t k = static_cast<uint32_t>(i);
        const uint32_t lastU = u + static_cast<uint32_t>(count - 1) * du;
        const uint32_t lastV = v + static_cast<uint32_t>(count - 1) * dv;
        const V valid = FirstLanes(V(), rest);
        const V tu = Select(valid, Lanes(V(), u + k * du, du), Set32(V(), lastU));
        const V tv = Select(valid, Lanes(V(), v + k * dv, dv), Set32(V(), lastV));
        QuadSampleBlend<Span::kMasked>(dest + i, GatherQuadsAt(quads, tu, tv, pitchWords),
                                       HorizontalWeight(tu), VerticalWeights(tv), valid, c);
    }
}

// The quads of the eight points of a planned register: one load and a
// permutation, or (kHalved) two of each and a blend.
template <bool kHalved>
TEXTFX_AVX2 TEXTFX_RASTER_INLINE V PlannedQuads(const uint8_t* at, V index) {
    return kHalved ? TwoRegisters(at, index, Gt32(index, Set32(V(), 7u)))
                   : _mm256_permutevar8x32_epi32(LoadU(V(), at), index);
}

// The planned registers of one row (row: its plane row), as DrawQuadRun
// draws them.
template <bool kHalved>
TEXTFX_AVX2 TEXTFX_RASTER_INLINE void
DrawPlannedQuads(uint32_t* dest, const uint8_t* row, const QuadColumns& plan, V wy,
                 const QuadColour& c, const PairConstants<V>& kept) {
    const V all = Set32(V(), 0xFFFFFFFFu);
    for (int32_t k = 0; k < plan.registers; ++k) {
        QuadSampleBlend<Span::kWhole>(
            dest + 8 * k, PlannedQuads<kHalved>(row + plan.at[k], plan.index[k]), plan.weight[k],
            wy, all, c, kept.even, kept.byte1, kept.word256);
    }
    if (plan.tail) {
        QuadSampleBlend<Span::kWithin>(
            dest + plan.count - 8, PlannedQuads<kHalved>(row + plan.tailAt, plan.tailIndex),
            plan.tailWeight, wy, plan.tailLanes, c, kept.even, kept.byte1, kept.word256);
    }
}

// The rest of a level row the plan does not draw, from point start (the
// plane's last row, a row longer than the plan, a mirrored glyph): out of
// line, so that the planned rows' loop keeps its registers.
__attribute__((noinline)) TEXTFX_AVX2 void
DrawUnplannedQuads(uint32_t* dest, int32_t count, int32_t before, int32_t after, uint32_t u,
                   uint32_t v, uint32_t du, const ScratchView& plane, uint32_t lastColumn,
                   V pitchWords, const QuadColour& c, int32_t start) {
    DrawQuadRun<true>(dest, count, before, after, u, v, du, 0u, plane.pixels, plane.pitch,
                      lastColumn, pitchWords, c, start);
}

// DrawQuadRun for the rows of a glyph that is not rotated.
struct QuadLevelRun {
    const ScratchView& plane;
    uint32_t du;
    uint32_t lastColumn;
    V pitchWords;
    const QuadColour& colour;
    QuadColumns& plan;
    // Made once per glyph, not at every row.
    PairConstants<V> constants;
    TEXTFX_AVX2 TEXTFX_RASTER_INLINE void operator()(uint32_t* dest, int32_t count, int32_t before,
                                                     int32_t after, uint32_t u, uint32_t v) const {
        if ((v >> kFixedShift) + 1u >= (plane.vMax + 1u) >> kFixedShift) {
            // No row after it to read into.
            DrawUnplannedQuads(dest, count, before, after, u, v, du, plane, lastColumn, pitchWords,
                               colour, 0);
            return;
        }
        if (count != plan.count || u != plan.u) {
            plan.Plan(count, u, du, lastColumn + static_cast<uint32_t>(plane.pitch / 4));
        }
        const uint8_t* row = plane.pixels + static_cast<ptrdiff_t>(v >> kFixedShift) * plane.pitch;
        const V wy = VerticalWeights(Set32(V(), v));
        if (plan.halved) {
            DrawPlannedQuads<true>(dest, row, plan, wy, colour, constants);
        } else {
            DrawPlannedQuads<false>(dest, row, plan, wy, colour, constants);
        }
        if (!plan.Complete()) {
            DrawUnplannedQuads(dest, count, before, after, u, v, du, plane, lastColumn, pitchWords,
                               colour, 8 * plan.registers);
        }
    }
};

// A translated run of at least eight points: eight quads in one load, the
// weights the same for every point.
struct QuadTranslatedRun {
    TEXTFX_AVX2 TEXTFX_RASTER_INLINE QuadTranslatedRun(uint32_t u, uint32_t v, const QuadColour& c)
        : wx7(HorizontalWeight(Set32(V(), u))), wy(VerticalWeights(Set32(V(), v))), colour(c) {}
    TEXTFX_AVX2 TEXTFX_RASTER_INLINE void operator()(uint32_t* dest, int32_t count,
                                                     const uint8_t* row) const {
        const V all = Set32(V(), 0xFFFFFFFFu);
        int32_t i = 0;
        for (; i + 8 <= count; i += 8) {
            QuadSampleBlend<Span::kWhole>(dest + i, LoadU(V(), row + 4 * i), wx7, wy, all, colour,
                                          k.even, k.byte1, k.word256);
        }
        if (i < count) {
            const int32_t first = count - 8;
            const V lanes = Gt32(Lanes(V(), static_cast<uint32_t>(first), 1u),
                                 Set32(V(), static_cast<uint32_t>(i - 1)));
            QuadSampleBlend<Span::kWithin>(dest + first, LoadU(V(), row + 4 * first), wx7, wy,
                                           lanes, colour, k.even, k.byte1, k.word256);
        }
    }
    V wx7, wy;
    const QuadColour& colour;
    // Made once per glyph, not at every row.
    PairConstants<V> k;
};

// One register of a turned glyph's points from its plane.
struct TurnedQuads {
    const ScratchView& plane;
    V pitchWords;
    const QuadColour& colour;
    template <Span kSpan>
    TEXTFX_AVX2 TEXTFX_RASTER_INLINE void Register(uint32_t* dest, V uu, V vv, V lanes) const {
        QuadSampleBlend<kSpan>(dest, GatherQuadsAt(plane.pixels, uu, vv, pitchWords),
                               HorizontalWeight(uu), VerticalWeights(vv), lanes, colour);
    }
};

// Every row of a glyph drawn from its plane of quads (plane: the view of
// the scratch image with the plane's words and pitch).
// The rows of a turned glyph from its plane: a function of their own, so
// that the level rows' code around them leaves their loop as it is.
__attribute__((noinline)) TEXTFX_AVX2 void
DrawTurnedQuadRows(const GlyphRows& job, const ScratchView& plane, const QuadColour& c) {
    const V pitchWords = PitchWords<V>(plane.pitch);
    if (NarrowTurned(job)) {
        DrawNarrowTurnedRows(job, plane, TurnedQuads{plane, pitchWords, c});
        return;
    }
    const uint32_t lastColumn = (plane.uMax + 1u) >> kFixedShift;
    AreaRows rows(job, plane);
    ImageSweep sweep(job, plane);
    while (rows.Next()) {
        sweep.Next();
        DrawQuadRun<false>(rows.Dest(), rows.Count(), rows.Before(), rows.After(), rows.U(),
                           rows.V(), rows.Du(), rows.Dv(), plane.pixels, plane.pitch, lastColumn,
                           pitchWords, c);
    }
}

TEXTFX_AVX2 void DrawQuadRows(const GlyphRows& job, const ScratchView& plane, const QuadColour& c) {
    if (job.b != 0) {
        DrawTurnedQuadRows(job, plane, c);
        return;
    }
    const V pitchWords = PitchWords<V>(plane.pitch);
    const uint32_t lastColumn = (plane.uMax + 1u) >> kFixedShift;
    QuadColumns plan;
    DrawLevelRows<V>(job, plane, QuadLevelRun{plane, job.a, lastColumn, pitchWords, c, plan, {}},
                     QuadTranslatedRun(job.u, job.v, c));
}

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
    if (src.quads != nullptr) {
        const ScratchView plane{src.quads, src.quadPitch, src.uMax, src.vMax};
        if (VectorAddressable(plane)) {
            DrawQuadRows(job, plane, QuadColourOf(src.colour));
            return;
        }
    }
    if (!VectorAddressable(src)) {
        DrawRowsReference(job, src);
        return;
    }
    const V pitchWords = PitchWords<V>(src.pitch);
    const uint32_t lastColumn = (src.uMax + 1u) >> kFixedShift;
    if (job.b == 0) {
        QuadColumns plan;
        const uint32_t lastRow = (src.vMax >> kFixedShift) + 1u;
        const uint32_t reach = lastColumn + static_cast<uint32_t>(src.pitch / 4);
        DrawLevelRows<V>(job, src,
                         LevelRun{src, job.a, lastColumn, lastRow, reach, pitchWords, plan, {}},
                         TranslatedRun<V>(job.u, job.v, src.pitch));
        return;
    }
    DrawTurnedRows(job, src);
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
