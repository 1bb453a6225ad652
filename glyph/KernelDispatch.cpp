// Chooses the kernel set once per process: the widest the processor and the
// operating system support. Tests and benchmarks may pick another.
#include "glyph/RasterKernels.h"

namespace raster {
namespace {

void DrawRowsScalar(const GlyphRows& job, const ScratchView& src) { DrawRowsReference(job, src); }
void FillScratchScalar(const ScratchFill& job) { FillScratchReference(job); }

const KernelSet* Automatic() {
    static const KernelSet* const best = Avx2Supported()   ? &Avx2Kernels()
                                         : Sse2Supported() ? &Sse2Kernels()
                                                           : &ScalarKernels();
    return best;
}

// Written only by tests and benchmarks, from the one thread they draw on.
const KernelSet* chosen = nullptr;

} // namespace

#if defined(TEXTFX_NO_X86_KERNELS)
// A build without the x86 kernel sources: the plain kernels stand in.
bool Sse2Supported() { return false; }
const KernelSet& Sse2Kernels() { return ScalarKernels(); }
bool Avx2Supported() { return false; }
const KernelSet& Avx2Kernels() { return ScalarKernels(); }
#endif

const KernelSet& ScalarKernels() {
    static const KernelSet set{"scalar", DrawRowsScalar, FillScratchScalar, BlurRowReference,
                               nullptr};
    return set;
}

const KernelSet& Kernels() { return chosen != nullptr ? *chosen : *Automatic(); }

void UseKernelSet(const KernelSet* set) { chosen = set; }

FillQuadsFn QuadFiller() {
    const FillQuadsFn own = Kernels().fillQuads;
    return own != nullptr ? own : Automatic()->fillQuads;
}

int AvailableKernelSets(const KernelSet** out, int max) {
    int n = 0;
    if (n < max) {
        out[n++] = &ScalarKernels();
    }
    if (Sse2Supported() && n < max) {
        out[n++] = &Sse2Kernels();
    }
    if (Avx2Supported() && n < max) {
        out[n++] = &Avx2Kernels();
    }
    return n;
}

} // namespace raster
