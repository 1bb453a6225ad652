// The blur band of the Blur-in effect, ours and the floor: the kernel is
// configured and the 1920 by 200 text band filtered over the destination
// each frame, as the effect does. The floor reads the source and reads,
// modifies and writes the destination once per pixel.
#include <emmintrin.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/Workloads.h"
#include "glyph/BlurKernel.h"
#include "glyph/RasterKernels.h"
#include "host/CImage.h"

namespace bench {
namespace {

// The band covers rows 300 to 499 of the destination, so the blur works inside a larger image and
// not at its top edge.
constexpr int32_t kBandTop = 300;

// Owns the two images a blur run needs. If either cannot be made, the constructor stops before
// filling any pixels and leaves that pointer null, so users must test both before drawing.
struct OurBand {
    CImage* text = nullptr;
    CImage* dest = nullptr;
    OurBand() {
        const std::vector<uint32_t>& source = BlurBandSource();
        text = CImage::New(kBandWidth, kBandHeight);
        dest = CImage::New(kDestWidth, kDestHeight);
        if (text == nullptr || dest == nullptr) {
            return;
        }
        // The source is packed row by row without gaps, so pixel (x, y) is element y * kBandWidth
        // + x.
        for (uint32_t y = 0; y < kBandHeight; ++y) {
            for (uint32_t x = 0; x < kBandWidth; ++x) {
                *text->PixelAt(static_cast<int32_t>(x), static_cast<int32_t>(y)) =
                    source[static_cast<size_t>(y) * kBandWidth + x];
            }
        }
        for (uint32_t y = 0; y < kDestHeight; ++y) {
            for (uint32_t x = 0; x < kDestWidth; ++x) {
                *dest->PixelAt(static_cast<int32_t>(x), static_cast<int32_t>(y)) =
                    DestinationPixel(x, y);
            }
        }
    }
    ~OurBand() {
        delete text;
        delete dest;
    }
    // A copy would hold the same two pointers, and both destructors would delete them.
    OurBand(const OurBand&) = delete;
    OurBand& operator=(const OurBand&) = delete;
};

// The images are static, so building them is paid once and the scalar and SSE2 variants, which
// come through here, share them. The destination is not refilled between iterations: each pass
// filters over the result of the last.
void BM_OursBlur(benchmark::State& state, const BlurWorkload* w) {
    static OurBand band;
    if (band.text == nullptr || band.dest == nullptr) {
        state.SkipWithError("engine images could not be made");
        return;
    }
    const CiRect total = band.dest->TotalArea();
    // The edges go in as top, left, bottom, right: 300, 0, 500, 1920.
    const CiRect area(kBandTop, 0, kBandTop + static_cast<int32_t>(kBandHeight),
                      static_cast<int32_t>(kBandWidth));
    for (auto _ : state) {
        // Built and configured inside the timed loop, so the set-up cost of each frame is part of
        // the figure.
        BlurKernel kernel;
        kernel.Configure(w->window, w->factor);
        band.dest->SetActiveArea(area);
        kernel.BlurImage(band.dest, band.text);
        band.dest->SetActiveArea(total);
        benchmark::ClobberMemory();
    }
    ReportPixels(state, static_cast<double>(kBandWidth) * kBandHeight);
}

// The kernel set is a global choice, so it is handed back with nullptr afterwards; otherwise later
// benchmarks would run with this one. BM_OursBlur also returns normally when the images are
// missing, so the reset is still reached.
void RunOursBlurWith(benchmark::State& state, const BlurWorkload* w, const raster::KernelSet& set) {
    raster::UseKernelSet(&set);
    BM_OursBlur(state, w);
    raster::UseKernelSet(nullptr);
}
void BM_OursBlurScalar(benchmark::State& state, const BlurWorkload* w) {
    RunOursBlurWith(state, w, raster::ScalarKernels());
}
void BM_OursBlurSse2(benchmark::State& state, const BlurWorkload* w) {
    RunOursBlurWith(state, w, raster::Sse2Kernels());
}

// Aligned to a cache line, as the glyph floor, so that its loop's place
// (and speed) does not depend on the rest of the binary.
__attribute__((aligned(64))) void BM_FloorBlur(benchmark::State& state, const BlurWorkload*) {
    static std::vector<uint32_t> dest(static_cast<size_t>(kBandWidth) * kBandHeight, 0xFF102030u);
    const std::vector<uint32_t>& source = BlurBandSource();
    for (auto _ : state) {
        for (uint32_t y = 0; y < kBandHeight; ++y) {
            const uint32_t* s = source.data() + static_cast<size_t>(y) * kBandWidth;
            uint32_t* d = dest.data() + static_cast<size_t>(y) * kBandWidth;
            for (uint32_t x = 0; x < kBandWidth; x += 4) {
                __m128i* q = reinterpret_cast<__m128i*>(d + x);
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
                _mm_storeu_si128(q, _mm_avg_epu8(_mm_loadu_si128(q), v));
            }
        }
        benchmark::ClobberMemory();
    }
    ReportPixels(state, static_cast<double>(kBandWidth) * kBandHeight);
}

// With another width the last step of a row would run into the next row, and on the final row past
// the end of both buffers.
static_assert(kBandWidth % 4 == 0, "the floor walks the band four pixels at a time");

// The spread of the cost over the windows, measured where load on a shared
// machine cannot fake or hide it: every iteration filters the band with each
// window in turn, each timed on its own, so that all windows see the same
// machine within a millisecond. Counters: ns per pixel of each window.
void BM_BlurSpread(benchmark::State& state, uint32_t factor) {
    static OurBand band;
    if (band.text == nullptr || band.dest == nullptr) {
        state.SkipWithError("engine images could not be made");
        return;
    }
    // The array of sums and both loops below use a fixed 5, which must change together with this
    // list.
    const int32_t windows[] = {1, 3, 15, 51, 101};
    double seconds[5] = {0, 0, 0, 0, 0};
    const CiRect total = band.dest->TotalArea();
    const CiRect area(kBandTop, 0, kBandTop + static_cast<int32_t>(kBandHeight),
                      static_cast<int32_t>(kBandWidth));
    for (auto _ : state) {
        for (int k = 0; k < 5; ++k) {
            const auto start = std::chrono::steady_clock::now();
            BlurKernel kernel;
            kernel.Configure(windows[k], factor);
            band.dest->SetActiveArea(area);
            kernel.BlurImage(band.dest, band.text);
            band.dest->SetActiveArea(total);
            benchmark::ClobberMemory();
            // Sums over all iterations; the clock also covers configuring the kernel and switching
            // the active area.
            seconds[k] +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }
    // Pixels one window filtered over the whole run. With 1000 iterations that is 384000 * 1000 =
    // 3.84e8, so 0.384 s for a window reports 1 ns per pixel.
    const double pixels =
        static_cast<double>(kBandWidth) * kBandHeight * static_cast<double>(state.iterations());
    for (int k = 0; k < 5; ++k) {
        state.counters["w" + std::to_string(windows[k]) + "_ns"] = 1e9 * seconds[k] / pixels;
    }
}

// The initialiser runs during static initialisation, which registers the benchmarks without a call
// from elsewhere; the value itself carries nothing.
const bool kRegistered = [] {
    RegisterBlurEngine("ours", BM_OursBlur);
    RegisterBlurEngine("ours-scalar", BM_OursBlurScalar);
    if (raster::Avx2Supported()) {
        RegisterBlurEngine("ours-sse2", BM_OursBlurSse2);
    }
    RegisterBlurEngine("floor", BM_FloorBlur);
    // Both spread runs use the same function and images and differ only in the factor given to
    // Configure.
    benchmark::RegisterBenchmark("BlurSpread/plain", BM_BlurSpread, 256u)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BlurSpread/fade", BM_BlurSpread, 160u)
        ->Unit(benchmark::kMicrosecond);
    return true;
}();

} // namespace
} // namespace bench
