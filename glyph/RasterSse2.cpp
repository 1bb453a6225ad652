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
    AreaRows rows(job, src);
    ImageSweep sweep(job, src);
    while (rows.Next()) {
        sweep.Next();
        DrawRun(rows.Dest(), rows.Count(), rows.U(), rows.V(), rows.Du(), rows.Dv(), src.pixels,
                src.pitch, pitchWords);
    }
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
