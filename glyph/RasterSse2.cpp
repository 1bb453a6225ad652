// SSE2 variants of the rasteriser kernels: four destination pixels per step
// (the kernels themselves are x86/SimdKernels.h, shared with AVX2).
#include "glyph/RasterKernels.h"

#if defined(__SSE2__)

#include "glyph/x86/Kernels.h"
#include "glyph/x86/Vec.h"

namespace raster {
namespace sse2 {
namespace {

#define TEXTFX_SIMD
#include "glyph/x86/SimdKernels.h"
#undef TEXTFX_SIMD

using V = __m128i;

// One run of count >= 1 inside points, four at a time; the last one to
// three go through DrawTail.
TEXTFX_RASTER_INLINE void DrawRun(uint32_t* dest, int32_t count, uint32_t u, uint32_t v,
                                  uint32_t du, uint32_t dv, const uint8_t* pixels, ptrdiff_t pitch,
                                  V pitchWords) {
    int32_t i = 0;
    V uu = Lanes(V(), u, du);
    V vv = Lanes(V(), v, dv);
    const V stepU = Set32(V(), 4u * du);
    const V stepV = Set32(V(), 4u * dv);
    for (; i + 4 <= count; i += 4) {
        SampleBlendAt(dest + i, uu, vv, pixels, pitch, pitchWords);
        uu = Add32(uu, stepU);
        vv = Add32(vv, stepV);
    }
    if (i < count) {
        DrawTail(dest + i, count - i, u + static_cast<uint32_t>(i) * du,
                 v + static_cast<uint32_t>(i) * dv, du, dv, pixels, pitch, pitchWords);
    }
}

// One run of a turned glyph's row, count >= 1 inside points, four at a
// time: each register's offsets moved out of the vector unit while the one
// before is sampled, so that its loads wait on nothing, and registers of
// identical neighbourhoods not told apart (along turned rows they are
// scattered). The last one to three points go as the run's last four,
// the lanes drawn already writing back what they read; a run shorter than
// four as four pixels of its row around it (before and after: the row's
// pixels on either side of the run), the other lanes sampling its first
// point, or in an area narrower than four through DrawTail. kSkipEmpty:
// as for the AVX2 turned rows, registers with no visible lane are told
// apart only in a large image. kManyFirst: as SampleBlend takes it.
template <bool kSkipEmpty, bool kManyFirst>
TEXTFX_RASTER_INLINE void DrawTurnedRun(uint32_t* dest, int32_t count, int32_t before,
                                        int32_t after, uint32_t u, uint32_t v, uint32_t du,
                                        uint32_t dv, const uint8_t* pixels, ptrdiff_t pitch,
                                        V pitchWords) {
    V uu = Lanes(V(), u, du);
    V vv = Lanes(V(), v, dv);
    if (count >= 4) {
        const V stepU = Set32(V(), 4u * du);
        const V stepV = Set32(V(), 4u * dv);
        const V all = Set32(V(), 0xFFFFFFFFu);
        // The offsets of the point past the last register are never used.
        FourOffsets at = OffsetsOf(PixelOffsets(uu, vv, pitchWords));
        int32_t i = 0;
        for (; i + 4 <= count; i += 4) {
            const Quad<V> q = GatherQuad(pixels, pitch, at);
            const V nextU = Add32(uu, stepU);
            const V nextV = Add32(vv, stepV);
            at = OffsetsOf(PixelOffsets(nextU, nextV, pitchWords));
            SampleBlend<V, Span::kWhole, false, kSkipEmpty, kManyFirst>(
                dest + i, q, WeightWords(uu), WeightWords(vv), all);
            uu = nextU;
            vv = nextV;
        }
        const int32_t rest = count - i;
        if (rest > 0) {
            const uint32_t back = static_cast<uint32_t>(4 - rest);
            const V lanes = Gt32(Lanes(V(), 0u, 1u), Set32(V(), back - 1u));
            const V tu = Sub32(uu, Set32(V(), back * du));
            const V tv = Sub32(vv, Set32(V(), back * dv));
            const Quad<V> q = GatherQuad(pixels, pitch, PixelOffsets(tu, tv, pitchWords));
            SampleBlend<V, Span::kWithin, false>(dest + count - 4, q, WeightWords(tu),
                                                 WeightWords(tv), lanes);
        }
        return;
    }
    if (before + count + after >= 4) {
        const int32_t first = count - 4 > -before ? count - 4 : -before;
        const V index = Add32(Lanes(V(), 0u, 1u), Set32(V(), static_cast<uint32_t>(first)));
        const V lanes = And(Gt32(index, Set32(V(), 0xFFFFFFFFu)),
                            Gt32(Set32(V(), static_cast<uint32_t>(count)), index));
        const uint32_t k = static_cast<uint32_t>(first);
        const V tu = Select(lanes, Lanes(V(), u + k * du, du), Set32(V(), u));
        const V tv = Select(lanes, Lanes(V(), v + k * dv, dv), Set32(V(), v));
        const Quad<V> q = GatherQuad(pixels, pitch, PixelOffsets(tu, tv, pitchWords));
        SampleBlend<V, Span::kWithin, false>(dest + first, q, WeightWords(tu), WeightWords(tv),
                                             lanes);
        return;
    }
    DrawTail(dest, count, u, v, du, dv, pixels, pitch, pitchWords);
}

template <bool kSkipEmpty, bool kManyFirst>
TEXTFX_RASTER_INLINE void DrawTurnedRuns(const GlyphRows& job, const ScratchView& src,
                                         V pitchWords) {
    AreaRows rows(job, src);
    ImageSweep sweep(job, src);
    while (rows.Next()) {
        sweep.Next();
        DrawTurnedRun<kSkipEmpty, kManyFirst>(rows.Dest(), rows.Count(), rows.Before(), rows.After(),
                                  rows.U(), rows.V(), rows.Du(), rows.Dv(), src.pixels, src.pitch,
                                  pitchWords);
    }
}

// Whether the pixels of the image's middle row all have the colour of its
// first: then the glyph is likely of one colour, and its empty registers
// go the way of one colour, as its visible ones do, rather than that of
// many, which would make a test between them to mispredict at every
// stroke. Only a guess: either way draws the same pixels.
bool MiddleRowOfOneColour(const ScratchView& src) {
    const uint32_t columns = ((src.uMax + 1u) >> kFixedShift) + 1u;
    const uint8_t* row =
        src.pixels + static_cast<ptrdiff_t>(((src.vMax + 1u) >> kFixedShift) / 2u) * src.pitch;
    const uint32_t first = LoadPixel(row);
    uint32_t differ = 0;
    for (uint32_t k = 1; k < columns; ++k) {
        differ |= LoadPixel(row + 4 * static_cast<size_t>(k)) ^ first;
    }
    return (differ & kColourMask) == 0;
}

// The rows of a turned glyph: out of line, so that the level rows' loops
// keep their registers.
__attribute__((noinline)) void DrawTurnedRows(const GlyphRows& job, const ScratchView& src) {
    const V pitchWords = PitchWords<V>(src.pitch);
    if (ScratchBytes(src) > kPrefetchScratchBytes) {
        DrawTurnedRuns<true, false>(job, src, pitchWords);
    } else if (MiddleRowOfOneColour(src)) {
        DrawTurnedRuns<false, false>(job, src, pitchWords);
    } else {
        DrawTurnedRuns<false, true>(job, src, pitchWords);
    }
}

} // namespace

void DrawRows(const GlyphRows& job, const ScratchView& src) {
    if (!VectorAddressable(src)) {
        DrawRowsReference(job, src);
        return;
    }
    const V pitchWords = PitchWords<V>(src.pitch);
    if (job.b == 0) {
        DrawLevelRows<V>(
            job, src,
            [&](uint32_t* dest, int32_t count, int32_t, int32_t, uint32_t u, uint32_t v) {
                DrawRun(dest, count, u, v, job.a, 0u, src.pixels, src.pitch, pitchWords);
            },
            TranslatedRun<V>(job.u, job.v, src.pitch));
        return;
    }
    DrawTurnedRows(job, src);
}

void FillScratch(const ScratchFill& job) { FillScratchLanes<V>(job); }

} // namespace sse2

bool Sse2Supported() { return true; }

const KernelSet& Sse2Kernels() {
    static const KernelSet set{"sse2", sse2::DrawRows, sse2::FillScratch, sse2::BlurRow, nullptr};
    return set;
}

} // namespace raster

#else // no SSE2: the reference stands in

namespace raster {
bool Sse2Supported() { return false; }
const KernelSet& Sse2Kernels() { return ScalarKernels(); }
} // namespace raster

#endif
