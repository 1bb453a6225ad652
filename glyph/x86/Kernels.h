// The entry points of the SSE2 and AVX2 kernel sets, for the sources that
// build the sets (RasterSse2.cpp, RasterAvx2.cpp). The AVX2 ones may be
// called only where Avx2Supported() is true.
#pragma once

#include <cstdint>

#include "glyph/RasterKernels.h"
#include "glyph/x86/Vec.h"

namespace raster {
namespace sse2 {
void DrawRows(const GlyphRows& job, const ScratchView& src);
void FillScratch(const ScratchFill& job);
void BlurRow(const BlurRowParams& k, uint32_t* dest, const uint32_t* source, uint32_t count,
             uint32_t outCount);
} // namespace sse2

namespace avx2 {
TEXTFX_AVX2 void DrawRows(const GlyphRows& job, const ScratchView& src);
TEXTFX_AVX2 void FillScratch(const ScratchFill& job);
TEXTFX_AVX2 bool FillQuads(const QuadFill& job, uint32_t* colour);
TEXTFX_AVX2 void BlurRow(const BlurRowParams& k, uint32_t* dest, const uint32_t* source,
                         uint32_t count, uint32_t outCount);
} // namespace avx2
} // namespace raster
