// The interface of the per-pixel kernels of the glyph rasteriser and the
// blur: one set of function pointers, chosen once per process for the
// machine (KernelDispatch.cpp).
//
//   RasterRuns.h       the run geometry (mapping, inside runs, prefetches)
//   RasterReference.h  the plain reference glyph kernels
//   BlurRow.h          the plain reference blur row
//   x86/               the SSE2 and AVX2 building blocks, written once for
//                      both widths (RasterSse2.cpp, RasterAvx2.cpp,
//                      BlurSse2.cpp, BlurAvx2.cpp use them)
//
// tests/RasterKernelEquivalenceTest.cpp runs every variant against the
// reference on many random cases and requires identical pixels.
#pragma once

#include <cstdint>

#include "glyph/BlurRow.h"
#include "glyph/RasterReference.h"
#include "glyph/RasterRuns.h"

namespace raster {

using DrawRowsFn = void (*)(const GlyphRows& job, const ScratchView& src);
using FillScratchFn = void (*)(const ScratchFill& job);
// FillQuadsReference's contract.
using FillQuadsFn = bool (*)(const QuadFill& job, uint32_t* colour);
using BlurRowFn = void (*)(const BlurRowParams& k, uint32_t* dest, const uint32_t* source,
                           uint32_t count, uint32_t outCount);

struct KernelSet {
    const char* name; // "scalar", "sse2", "avx2"
    DrawRowsFn drawRows;
    FillScratchFn fillScratch;
    BlurRowFn blurRow;
    // Builds the plane of alpha quads that drawRows reads for a glyph of
    // one colour; null in a set that samples the scratch image alone.
    FillQuadsFn fillQuads;
};

// The set every draw and blur uses: the widest the machine runs, unless a
// test or benchmark chose another.
const KernelSet& Kernels();
// Every set this build can run on this machine, the plain reference first;
// returns how many were written (at most max).
int AvailableKernelSets(const KernelSet** out, int max);
// Makes set the one Kernels() returns; null goes back to the automatic choice.
void UseKernelSet(const KernelSet* set);
// The plane fill for the glyphs built now: that of Kernels(), or where it has
// none, that of the automatic choice. So whether a glyph gets a plane, and
// the engine allocations that takes, depends on the machine and not on
// which of its sets a test chose; a set that does not read planes draws
// the same pixels without.
FillQuadsFn QuadFiller();

// The variants, for the dispatcher and the equivalence test. A variant's
// Supported() tells whether the machine (and the operating system) runs it.
const KernelSet& ScalarKernels();
bool Sse2Supported();
const KernelSet& Sse2Kernels();
bool Avx2Supported();
const KernelSet& Avx2Kernels();

} // namespace raster
