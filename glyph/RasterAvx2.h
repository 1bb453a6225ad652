// The AVX2 kernels (RasterAvx2.cpp, BlurAvx2.cpp), compiled for AVX2 by
// function attribute: callable only where Avx2Supported() is true.
#pragma once

#include <cstdint>

#include "glyph/RasterKernels.h"
#include "glyph/RasterSse2.h"

#define TEXTFX_AVX2 __attribute__((target("avx2")))

namespace raster {
namespace avx2 {

TEXTFX_AVX2 void DrawRows(const GlyphRows& job, const ScratchView& src);
TEXTFX_AVX2 void FillScratch(const ScratchFill& job);
TEXTFX_AVX2 void BlurRow(const BlurRowParams& k, uint32_t* dest, const uint32_t* source,
                         uint32_t count, uint32_t outCount);

} // namespace avx2
} // namespace raster
