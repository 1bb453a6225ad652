// Glyph rasteriser and blur throughput on the reference frame. Every raster
// workload reports nanoseconds per destination pixel written and frames per
// second; the written pixels are counted once, before timing, by drawing
// each glyph alone over a marked area.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/SafeConvert.h"
#include "bench/ReferenceFrame.h"
#include "glyph/BlurKernel.h"
#include "glyph/DImage.h"
#include "host/CImage.h"

namespace {

// Every pixel the rasteriser writes ends with alpha 0 or 255, so an area
// filled with alpha 0x80 shows exactly which pixels were written.
constexpr uint32_t kMark = 0x80808080u;
// Opaque, so once counting is over the timed frames blend onto alpha 255 everywhere and no mark is
// left.
constexpr uint32_t kBackground = 0xFF202830u;

// Owns the destination, the glyph images and the drawing objects through raw pointers, which is
// why copying is deleted: a copy would free them twice. Construction does all the untimed work,
// including the pixel count.
class RasterScene {
public:
    explicit RasterScene(const bench::FrameOptions& options)
        : frame(bench::MakeReferenceFrame(options)),
          dest(CImage::New(frame.destWidth, frame.destHeight)) {
        // A glyph without an image is dropped whole and whatever was made for it is freed, so
        // images and glyphs grow together.
        for (const bench::ReferenceGlyph& g : frame.glyphs) {
            CImage* img = bench::NewGlyphImage(g);
            CDImage* glyph = new CDImage;
            if (img == nullptr || glyph == nullptr) {
                delete img;
                delete glyph;
                continue;
            }
            glyph->SetImage(img, 0, false, 0);
            glyph->SetOpacity(g.opacity, 0);
            glyph->SetScale(g.scale, true);
            glyph->SetRotation(g.rotation, true);
            glyph->SetPosition(C2Vector(g.x, g.y), 0);
            images.push_back(img);
            glyphs.push_back(glyph);
        }
        // A missing destination is no error here. The count stays 0 and Ready() tells the caller
        // not to draw.
        if (dest != nullptr) {
            for (CDImage* glyph : glyphs) {
                // Each glyph marks its own area afresh, so a pixel under two glyphs counts twice.
                // The total is writing work, not the area covered.
                written += CountWritten(glyph); // also builds the scratch images
            }
            dest->SetIVs(kBackground);
        }
    }
    // The drawing objects go before the images they were given in SetImage.
    ~RasterScene() {
        for (CDImage* glyph : glyphs) {
            delete glyph;
        }
        for (CImage* img : images) {
            delete img;
        }
        delete dest;
    }
    RasterScene(const RasterScene&) = delete;
    RasterScene& operator=(const RasterScene&) = delete;

    bool Ready() const { return dest != nullptr && !glyphs.empty(); }

    // Needs Ready(). The destination is not repainted between frames, so each frame blends over
    // the one before.
    void DrawFrame() {
        for (CDImage* glyph : glyphs) {
            glyph->Draw(1, dest);
        }
    }
    // Replaces the separate opacities from the frame with one value for all glyphs. The count in
    // written is not taken again.
    void SetOpacity(float v) {
        for (CDImage* glyph : glyphs) {
            glyph->SetOpacity(v, 0);
        }
    }

    uint64_t written = 0;

private:
    // Marks the glyph's bounds, widened by a pixel on each side and clamped to the destination,
    // then draws and counts the pixels whose mark is gone. A write outside that box would not be
    // counted.
    uint64_t CountWritten(CDImage* glyph) {
        const CfRect r = glyph->TransformedBounds();
        const int32_t top = std::max(TruncSaturate(r.top - 1.0f), 0);
        const int32_t left = std::max(TruncSaturate(r.left - 1.0f), 0);
        const int32_t bottom =
            std::min(TruncSaturate(r.bottom + 1.0f), static_cast<int32_t>(dest->height));
        const int32_t right =
            std::min(TruncSaturate(r.right + 1.0f), static_cast<int32_t>(dest->width));
        for (int32_t y = top; y < bottom; ++y) {
            // A glyph wholly off the left edge can give left 0 and right -5. Taking the larger of
            // the two as the end makes the fill empty instead of reversed.
            std::fill(dest->PixelAt(left, y), dest->PixelAt(std::max(left, right), y), kMark);
        }
        glyph->Draw(1, dest);
        uint64_t n = 0;
        for (int32_t y = top; y < bottom; ++y) {
            for (int32_t x = left; x < right; ++x) {
                // The comparison adds 1 for each pixel whose alpha is no longer 0x80. Colour is
                // ignored, as a blend could leave any colour.
                n += (*dest->PixelAt(x, y) >> 24) != (kMark >> 24);
            }
        }
        return n;
    }

    bench::ReferenceFrame frame;
    CImage* dest;
    std::vector<CImage*> images;
    std::vector<CDImage*> glyphs;
};

// The rate flag multiplies by the iterations and divides by the elapsed time, and kInvert turns
// that into time per pixel. With 300,000 pixels and 3 ms a frame, time_per_px is 10 ns and fps is
// about 333.
void ReportRaster(benchmark::State& state, uint64_t written) {
    state.counters["px_written"] = static_cast<double>(written);
    state.counters["time_per_px"] = benchmark::Counter(
        static_cast<double>(written),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["fps"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

struct RasterWorkload {
    const char* name;
    bench::FrameOptions options;
    bool fadeEachFrame; // a new opacity every frame rebuilds every scratch image
};

// The inner braces fill FrameOptions by position: seed, glyph count, least and greatest scale,
// greatest rotation, least opacity. Registration keeps pointers to these rows, so the table must
// have static lifetime.
const RasterWorkload kRasterWorkloads[] = {
    {"frame_scaled_rotated", {1, 300, 0.8f, 1.3f, 0.5f, 1.0f}, false},
    {"frame_at_rest", {1, 300, 1.0f, 1.0f, 0.0f, 1.0f}, false},
    {"frame_translucent", {1, 300, 0.8f, 1.3f, 0.5f, 0.4f}, false},
    {"frame_fading", {1, 300, 0.8f, 1.3f, 0.5f, 1.0f}, true},
};

// The library may call this several times with different iteration counts. Each call builds a new
// scene, outside the timed loop.
void BM_Raster(benchmark::State& state, const RasterWorkload* workload) {
    RasterScene scene(workload->options);
    if (!scene.Ready()) {
        state.SkipWithError("engine images could not be made");
        return;
    }
    bool odd = false;
    for (auto _ : state) {
        if (workload->fadeEachFrame) {
            // Two alternating values make every frame's opacity differ from the last, so the
            // rebuild is never skipped as unchanged.
            scene.SetOpacity(odd ? 0.9f : 0.95f);
            odd = !odd;
        }
        scene.DrawFrame();
        benchmark::ClobberMemory();
    }
    ReportRaster(state, scene.written);
}

// The blur band of the Blur-in effect: a whole-text image as wide as the
// destination, filtered with windows of 1 to 101 pixels. The cost per pixel
// should not depend on the window.
void BM_BlurBand(benchmark::State& state) {
    const int32_t window = static_cast<int32_t>(state.range(0));
    const bench::ReferenceFrame frame = bench::MakeReferenceFrame();
    const uint32_t bandHeight = 400;
    CImage* text = CImage::New(frame.destWidth, bandHeight);
    CImage* dest = CImage::New(frame.destWidth, frame.destHeight);
    if (text == nullptr || dest == nullptr) {
        delete text;
        delete dest;
        state.SkipWithError("engine images could not be made");
        return;
    }
    // Premultiplied glyphs side by side, as the effect composes them.
    for (const bench::ReferenceGlyph& g : frame.glyphs) {
        const int32_t x0 = static_cast<int32_t>(g.x) - static_cast<int32_t>(g.width / 2);
        // The remainder keeps every row inside the band. For a glyph 48 high, y 540 gives 540 %
        // 352 = 188, so its last row is 235, below 400.
        const int32_t y0 = static_cast<int32_t>(g.y) % static_cast<int32_t>(bandHeight - g.height);
        for (uint32_t y = 0; y < g.height; ++y) {
            for (uint32_t x = 0; x < g.width; ++x) {
                const int32_t tx = x0 + static_cast<int32_t>(x);
                if (tx < 0 || tx >= static_cast<int32_t>(frame.destWidth)) {
                    continue;
                }
                const uint32_t p = g.pixels[static_cast<size_t>(y) * g.width + x];
                const uint32_t a = p >> 24;
                uint32_t out = a << 24;
                for (int j = 0; j < 3; ++j) {
                    // Premultiplies with truncation: channel 200 at alpha 128 gives 25600 / 255 =
                    // 100. Where glyphs overlap, the later one replaces the earlier.
                    out |= ((((p >> (8 * j)) & 255u) * a / 255u) << (8 * j));
                }
                *text->PixelAt(tx, y0 + static_cast<int32_t>(y)) = out;
            }
        }
    }
    dest->SetIVs(kBackground);
    // The order is top, left, bottom, right: rows 300 to 700 over the full width, the same size as
    // the text image.
    dest->SetActiveArea(CiRect(300, 0, 300 + static_cast<int32_t>(bandHeight),
                               static_cast<int32_t>(frame.destWidth)));
    BlurKernel kernel;
    kernel.Configure(window, 200);
    for (auto _ : state) {
        kernel.BlurImage(dest, text);
        benchmark::ClobberMemory();
    }
    // One iteration filters the whole band, 1920 * 400 = 768,000 pixels, whether or not text
    // covers them.
    const double pixels = static_cast<double>(frame.destWidth) * bandHeight;
    state.counters["time_per_px"] = benchmark::Counter(
        pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    delete text;
    delete dest;
}

// Runs during static initialisation, before main, so the benchmarks exist when the library looks
// for them. It stands after the table whose rows it points to.
const bool kRegistered = [] {
    for (const RasterWorkload& w : kRasterWorkloads) {
        benchmark::RegisterBenchmark((std::string("Raster/") + w.name).c_str(), BM_Raster, &w)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

} // namespace

BENCHMARK(BM_BlurBand)->Arg(1)->Arg(51)->Arg(101)->Unit(benchmark::kMicrosecond);
