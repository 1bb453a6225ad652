// Whole frames: every catalogue effect, built through the exported
// Constructor on the reference layout (about 300 glyphs of a 48-pixel font
// on 1920 by 1080), rendered at t = 0.25, 0.5 and 0.75.
//
//   full  draws into the destination.
//   bare  renders the same frames into a destination of the same size that
//         has no pixel storage: every setter, path, bounds and damage step
//         runs and the navigators open, but they give no pixels, so no
//         destination pixel loop runs (the scratch rebuilds of fading
//         glyphs still do).
//   null  (where the kernels sit behind the kernel-set interface) draws
//         into the real destination with kernels that do nothing: the
//         whole frame except the per-pixel loops themselves (glyph rows,
//         opacity copies, planes of alpha quads, blur rows).
// null / full (else bare / full) is the share of a frame spent outside the
// pixel loops. The full runs also report Mpx, the pixels sampled per frame,
// counted once before timing.
//
// Successive iterations alternate between t and t + 0.001, as a host's
// successive frames do, so that opacities change and fading glyphs rebuild
// their scratch images every frame instead of only once.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/Workloads.h"
#include "core/Animator.h"
#include "glyph/RasterKernels.h"
#include "host/CImage.h"
#include "host/CSpoolGrid.h"
#include "plugin/Catalog.h"
#include "plugin/Exports.h"

namespace bench {
namespace {

enum class FrameKind { kFull, kBare, kNull };

const char* KindName(FrameKind k) {
    return k == FrameKind::kFull ? "full" : k == FrameKind::kBare ? "bare" : "null";
}

struct FrameWorkload {
    std::string effect;
    float t;
    FrameKind kind;
};

void NoRows(const raster::GlyphRows&, const raster::ScratchView&) {}
void NoCopy(const raster::ScratchFill&) {}
void NoBlur(const raster::BlurRowParams&, uint32_t*, const uint32_t*, uint32_t, uint32_t) {}
// "Several colours": the glyph gets no plane of quads and stops asking.
bool NoQuads(const raster::QuadFill&, uint32_t*) { return false; }
const raster::KernelSet kNullKernels{"null", NoRows, NoCopy, NoBlur, NoQuads};

uint64_t PixelsOfFrame(CAnimator* animator, CSpoolGrid* dest, float t, ReferenceLayout& layout) {
    return CountSampledPixels([&] {
        animator->Render(dest, t, layout.Damage());
        layout.ClearDamage();
    });
}

std::vector<FrameWorkload>& FrameWorkloads() {
    static std::vector<FrameWorkload> workloads;
    return workloads;
}

void BM_Frame(benchmark::State& state, const FrameWorkload* w) {
    ReferenceLayout layout;
    if (!layout.Ready()) {
        state.SkipWithError("the layout could not be made");
        return;
    }
    CAnimator* animator =
        Constructor(w->effect.c_str(), layout.Target(), layout.Layout(), 1, 0, 1.0f, 0, 1);
    if (animator == nullptr) {
        state.SkipWithError("Constructor gave no animator");
        return;
    }
    CSpoolGrid storageless(layout.Width(), layout.Height());
    CSpoolGrid* dest =
        w->kind == FrameKind::kBare ? &storageless : static_cast<CSpoolGrid*>(layout.Dest());
    // The first frame prepares the effect and builds the scratch images.
    animator->Render(layout.Dest(), w->t, layout.Damage());
    layout.ClearDamage();
    if (w->kind == FrameKind::kFull) {
        state.counters["Mpx"] =
            1e-6 * static_cast<double>(PixelsOfFrame(animator, layout.Dest(), w->t, layout));
    }
    raster::UseKernelSet(w->kind == FrameKind::kNull ? &kNullKernels : nullptr);
    // The frames before drew at t: the loop starts at t + 0.001, so that no
    // timed frame repeats the one before it: in a repeated frame even fading
    // glyphs find their planes unchanged and share them, to part again in
    // the next.
    bool odd = true;
    for (auto _ : state) {
        animator->Render(dest, odd ? w->t + 0.001f : w->t, layout.Damage());
        layout.ClearDamage();
        odd = !odd;
        benchmark::ClobberMemory();
    }
    raster::UseKernelSet(nullptr);
    delete animator;
}

const bool kRegistered = [] {
    for (int i = 0; i < kCatalogEffects; ++i) {
        const std::string name = kAnimCatalog[i].name;
        for (float t : {0.25f, 0.5f, 0.75f}) {
            FrameWorkloads().push_back(FrameWorkload{name, t, FrameKind::kFull});
            FrameWorkloads().push_back(FrameWorkload{name, t, FrameKind::kBare});
            FrameWorkloads().push_back(FrameWorkload{name, t, FrameKind::kNull});
        }
    }
    for (const FrameWorkload& w : FrameWorkloads()) {
        char progress[16];
        std::snprintf(progress, sizeof progress, "t%.2f", static_cast<double>(w.t));
        benchmark::RegisterBenchmark(
            ("Frame/" + w.effect + "/" + progress + "/" + KindName(w.kind)).c_str(), BM_Frame, &w)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

} // namespace
} // namespace bench
