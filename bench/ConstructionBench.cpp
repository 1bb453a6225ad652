// Building an animator: the per-glyph set-up the text animator does once,
// through the exported Constructor, for texts of 1k to 400k glyphs, and
// its destruction. The layout (small glyphs in lines of 100) is built once
// per size and kept; only construction and destruction are timed.
//
//   Construct/<glyphs>   "No Animation": the text animator's walk alone
//   Construct/wave/<glyphs>  "Wave", an effect that adds nothing per glyph
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/Animator.h"
#include "plugin/Exports.h"
#include "testkit/EngineText.h"

namespace bench {
namespace {

const testkit::EngineText& TextOf(uint32_t glyphs) {
    static std::map<uint32_t, std::unique_ptr<testkit::EngineText>> cache;
    std::unique_ptr<testkit::EngineText>& text = cache[glyphs];
    if (text == nullptr) {
        text.reset(new testkit::EngineText());
        text->SetTarget(CiRect(0, 0, 1080, 1920));
        const std::vector<uint32_t> pixels(4 * 6, 0xFFF4F0E8u);
        for (uint32_t i = 0; i < glyphs; ++i) {
            testkit::GlyphRecord r;
            r.width = 4;
            r.height = 6;
            r.pixels = pixels.data();
            r.x = static_cast<float>(i % 100) * 5.0f;
            r.y = static_cast<float>(i / 100) * 8.0f;
            text->Add(r);
        }
    }
    return *text;
}

void BM_Construct(benchmark::State& state, const char* name) {
    const uint32_t glyphs = static_cast<uint32_t>(state.range(0));
    testkit::EngineText& text = const_cast<testkit::EngineText&>(TextOf(glyphs));
    if (text.Count() != glyphs) {
        state.SkipWithError("the engine could not lay out the text");
        return;
    }
    for (auto _ : state) {
        CAnimator* anim = Constructor(name, text.Target(), text.Layout(), 1, 1, 0.0f, 0, 0);
        benchmark::DoNotOptimize(anim);
        delete anim;
    }
    state.counters["glyphs/s"] = benchmark::Counter(
        static_cast<double>(glyphs), benchmark::Counter::kIsIterationInvariantRate);
}

const bool kRegistered = [] {
    for (const auto& entry : {std::make_pair("Construct", "No Animation"),
                              std::make_pair("Construct/wave", "Wave")}) {
        benchmark::RegisterBenchmark(entry.first, BM_Construct, entry.second)
            ->Arg(1000)
            ->Arg(10000)
            ->Arg(100000)
            ->Arg(400000)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
} // namespace bench
