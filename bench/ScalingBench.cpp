// How the cost of a whole frame grows with its work: the reference layout's
// effect frames with 30 to 30,000 glyphs on 1920 by 1080, and with its 300
// glyphs on destinations of 480 by 200 to 3840 by 2160. A frame's cost per
// glyph should not grow with the number of glyphs, nor its cost with the
// destination beyond what the pixels drawn explain. "No Animation" does
// the same work per glyph at any count; the others show how staggering and
// the blur's text rows change the work (Mpx) as the text grows.
//
//   Scaling/<effect>/g<glyphs>/<width>x<height>
//
// Counters: us_per_glyph, Mpx (pixels sampled per frame), and the module's
// peak engine memory (HostFaults byte count: the animator, its tables and
// the scratch images, not the layout the benchmark made) over the first
// frames, in bytes per glyph and per destination row.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/Workloads.h"
#include "core/Animator.h"
#include "host/CImage.h"
#include "host/HostFaults.h"
#include "plugin/Exports.h"

namespace bench {
namespace {

struct ScalingWorkload {
    std::string effect;
    uint32_t glyphs;
    uint32_t width;
    uint32_t height;
};

std::vector<ScalingWorkload>& ScalingWorkloads() {
    static std::vector<ScalingWorkload> workloads;
    return workloads;
}

constexpr float kProgress = 0.5f;

void BM_Scaling(benchmark::State& state, const ScalingWorkload* w) {
    ReferenceLayout layout(3, w->glyphs, w->width, w->height);
    if (!layout.Ready()) {
        state.SkipWithError("the layout could not be made");
        return;
    }
    const uint64_t before = HostFaults::LiveBytes();
    HostFaults::ResetPeakBytes();
    CAnimator* animator =
        Constructor(w->effect.c_str(), layout.Target(), layout.Layout(), 1, 0, 1.0f, 0, 1);
    if (animator == nullptr) {
        state.SkipWithError("Constructor gave no animator");
        return;
    }
    // The first frames prepare the effect and build the scratch images.
    for (float t : {kProgress, kProgress + 0.001f}) {
        animator->Render(layout.Dest(), t, layout.Damage());
        layout.ClearDamage();
    }
    const double peak = static_cast<double>(HostFaults::PeakBytes() - before);
    const uint64_t sampled = CountSampledPixels([&] {
        animator->Render(layout.Dest(), kProgress, layout.Damage());
        layout.ClearDamage();
    });
    // As in the frame rows: the frame counted above drew at kProgress, so
    // the loop starts at the other time and no timed frame repeats the one
    // before it.
    bool odd = true;
    for (auto _ : state) {
        animator->Render(layout.Dest(), odd ? kProgress + 0.001f : kProgress, layout.Damage());
        layout.ClearDamage();
        odd = !odd;
        benchmark::ClobberMemory();
    }
    state.counters["us_per_glyph"] =
        benchmark::Counter(1e-6 * w->glyphs, benchmark::Counter::kIsIterationInvariantRate |
                                                 benchmark::Counter::kInvert);
    state.counters["Mpx"] = 1e-6 * static_cast<double>(sampled);
    state.counters["bytes_per_glyph"] = peak / w->glyphs;
    state.counters["bytes_per_row"] = peak / w->height;
    delete animator;
}

const bool kRegistered = [] {
    for (const char* effect : {"No Animation", "Twirl Fade", "Blur"}) {
        for (uint32_t glyphs : {30u, 300u, 3000u, 30000u}) {
            ScalingWorkloads().push_back(ScalingWorkload{effect, glyphs, 1920, 1080});
        }
        for (const auto& size : {std::make_pair(480u, 200u), std::make_pair(3840u, 2160u)}) {
            ScalingWorkloads().push_back(ScalingWorkload{effect, 300, size.first, size.second});
        }
    }
    for (const ScalingWorkload& w : ScalingWorkloads()) {
        char name[128];
        std::snprintf(name, sizeof name, "Scaling/%s/g%u/%ux%u", w.effect.c_str(), w.glyphs,
                      w.width, w.height);
        benchmark::RegisterBenchmark(name, BM_Scaling, &w)->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

} // namespace
} // namespace bench
