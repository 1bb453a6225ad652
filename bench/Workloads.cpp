/*
 * Builds the glyph and blur inputs once, works out the geometry that turns them into pixels, and
 * registers and times the benchmarks that draw them. Shapes and placements come from caches filled
 * on first use, so repeated frames see the same data. Registration stores the addresses of
 * workloads held in function-local statics, which therefore have to stay unchanged until the run
 * ends. An engine is measured on its own and is also added to a shared list that the race
 * benchmarks read when they run. Pixel counting works apart from this, by putting wrappers around
 * the active raster kernels while a callback runs.
 */
#include "bench/Workloads.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <tuple>

#include "base/Trig.h"
#include "glyph/RasterKernels.h"

namespace bench {
namespace {

// Shapes and placements are both made with this count, so they can be paired by index. CoveredArea
// relies on it too: it sums over placements and takes each to carry one glyph.
constexpr uint32_t kGlyphCount = 300;
constexpr uint32_t kShapeSeed = 20261221u;
constexpr uint32_t kPlacementSeed = 1221u;

const char* ColouringName(Colouring c) { return c == Colouring::kOne ? "one" : "many"; }

const char* MotionName(Motion m) {
    switch (m) {
    case Motion::kTranslate:
        return "translate";
    case Motion::kScale:
        return "scale";
    default:
        return "rotscale";
    }
}

// The library conventions sample at pixel centres; ours maps the pixel's
// corner and adds a one-pixel border and just under half a pixel, so glyph
// pixel S lands where destination pixel Q + T(S - A - 0.5) is. In centre
// coordinates that is p = Q + 0.5 + T(m - A - 1).
struct Transform {
    // The linear part is [[cs, -sn], [sn, cs]]. The source point (ax, ay) lands on (qx, qy), and
    // both affine directions are derived from that one pair.
    double cs, sn; // scale * cos, scale * sin
    double ax, ay; // anchor + 1
    double qx, qy; // position + 0.5
};

// A 50x50 glyph placed at (100, 100) gets ax = ay = 26 and qx = qy = 100.5. The sums are done in
// double, so the offsets built from them lose little to rounding.
Transform TransformOf(const ReferenceGlyph& g, const GlyphPlacement& p) {
    Transform t;
    // The same sine and cosine as the rasteriser, so the angle matches exactly.
    t.cs = static_cast<double>(p.scale) * trig::Cos(p.rotation);
    t.sn = static_cast<double>(p.scale) * trig::Sin(p.rotation);
    t.ax = 0.5 * g.width + 1.0;
    t.ay = 0.5 * g.height + 1.0;
    t.qx = static_cast<double>(p.x) + 0.5;
    t.qy = static_cast<double>(p.y) + 0.5;
    return t;
}

} // namespace

// Gives 3 motions x 3 sizes x 2 colourings = 18 workloads. The vector is filled before anyone sees
// it and is const afterwards, so pointers to its elements remain valid for the registered
// benchmarks.
const std::vector<GlyphWorkload>& GlyphWorkloads() {
    static const std::vector<GlyphWorkload> workloads = [] {
        std::vector<GlyphWorkload> out;
        const uint32_t sizes[3][2] = {{20, 40}, {50, 50}, {100, 100}};
        for (Motion m : {Motion::kTranslate, Motion::kScale, Motion::kRotateScale}) {
            for (const auto& size : sizes) {
                for (Colouring c : {Colouring::kOne, Colouring::kMany}) {
                    GlyphWorkload w;
                    w.name = std::to_string(size[0]) + "x" + std::to_string(size[1]) + "-" +
                             ColouringName(c) + "/" + MotionName(m);
                    w.width = size[0];
                    w.height = size[1];
                    w.colouring = c;
                    w.motion = m;
                    out.push_back(w);
                }
            }
        }
        return out;
    }();
    return workloads;
}

// The motion is left out of the key because it does not affect the pixels. The colouring is in the
// key but not in the seed, so the two colourings of a size start from the same seed. Inserting
// into a std::map does not move existing entries, so references returned earlier survive later
// calls.
const std::vector<ReferenceGlyph>& ShapesOf(const GlyphWorkload& w) {
    static std::map<std::tuple<uint32_t, uint32_t, int>, std::vector<ReferenceGlyph>> cache;
    const auto key = std::make_tuple(w.width, w.height, static_cast<int>(w.colouring));
    auto it = cache.find(key);
    if (it == cache.end()) {
        it = cache
                 .emplace(key, MakeGlyphShapes(kShapeSeed + w.width * 7 + w.height, kGlyphCount,
                                               w.width, w.height, w.colouring))
                 .first;
    }
    return it->second;
}

// Keyed by motion alone, so glyphs of all sizes are scattered over the same points with the same
// scales and angles.
const std::vector<GlyphPlacement>& PlacementsOf(const GlyphWorkload& w) {
    static std::map<int, std::vector<GlyphPlacement>> cache;
    const int key = static_cast<int>(w.motion);
    auto it = cache.find(key);
    if (it == cache.end()) {
        it = cache
                 .emplace(key, MakePlacements(kPlacementSeed + static_cast<uint32_t>(key),
                                              kGlyphCount, w.motion))
                 .first;
    }
    return it->second;
}

// The scale must not be zero, since the matrix is divided by its square. Taking s2 from cs and sn
// themselves keeps this the inverse of ForwardAffine even if the sine and cosine are slightly off.
// Example for 50x50 at (100, 100), scale 2, no rotation: xx = 2 / 4 = 0.5 and x0 = 26 - 0.5 *
// 100.5 = -24.25, so destination 100.5 maps back to 26.
Affine InverseAffine(const ReferenceGlyph& g, const GlyphPlacement& p) {
    const Transform t = TransformOf(g, p);
    const double s2 = t.cs * t.cs + t.sn * t.sn;
    // T^-1 = [[cs, sn], [-sn, cs]] / s^2; m = A + 1 + T^-1 (p - Q - 0.5).
    Affine a;
    a.xx = t.cs / s2;
    a.xy = t.sn / s2;
    a.yx = -t.sn / s2;
    a.yy = t.cs / s2;
    a.x0 = t.ax - (a.xx * t.qx + a.xy * t.qy);
    a.y0 = t.ay - (a.yx * t.qx + a.yy * t.qy);
    return a;
}

Affine ForwardAffine(const ReferenceGlyph& g, const GlyphPlacement& p) {
    const Transform t = TransformOf(g, p);
    Affine a;
    a.xx = t.cs;
    a.xy = -t.sn;
    a.yx = t.sn;
    a.yy = t.cs;
    // Solves for the offset that sends (ax, ay) to (qx, qy). At scale 1 without rotation, a
    // 50-wide glyph at x = 100 gets x0 = 100.5 - 26 = 74.5.
    a.x0 = t.qx - (a.xx * t.ax + a.xy * t.ay);
    a.y0 = t.qy - (a.yx * t.ax + a.yy * t.ay);
    return a;
}

// An affine map turns the rectangle into a parallelogram, whose extremes lie at its corners, so
// four points are enough. For the 50x50 glyph at (100, 100), scale 1, x runs from -0.5 + 74.5 = 74
// to 50.5 + 74.5 = 125, giving [74, 125). A glyph wholly off the destination ends with right <=
// left or bottom <= top, which Empty() reports.
PixelBox CoverBox(const ReferenceGlyph& g, const GlyphPlacement& p) {
    const Affine f = ForwardAffine(g, p);
    // A bilinear filter reaches half a pixel beyond the source's edge.
    const double xs[2] = {-0.5, g.width + 0.5};
    const double ys[2] = {-0.5, g.height + 0.5};
    double minX = 1e30, minY = 1e30, maxX = -1e30, maxY = -1e30;
    for (double sx : xs) {
        for (double sy : ys) {
            const double dx = f.xx * sx + f.xy * sy + f.x0;
            const double dy = f.yx * sx + f.yy * sy + f.y0;
            minX = std::min(minX, dx);
            maxX = std::max(maxX, dx);
            minY = std::min(minY, dy);
            maxY = std::max(maxY, dy);
        }
    }
    PixelBox b;
    b.left = static_cast<int32_t>(std::max(0.0, std::floor(minX)));
    b.top = static_cast<int32_t>(std::max(0.0, std::floor(minY)));
    b.right = static_cast<int32_t>(std::min(static_cast<double>(kDestWidth), std::ceil(maxX)));
    b.bottom = static_cast<int32_t>(std::min(static_cast<double>(kDestHeight), std::ceil(maxY)));
    return b;
}

// Tests pixel centres within the cover box, which is rounded outwards and so loses no covered
// pixel. The glyph's image is convex, so the covered pixels of a row are contiguous and the first
// and last describe them. Rows without a covered centre give no span.
std::vector<Span> CoveredSpans(const ReferenceGlyph& g, const GlyphPlacement& p) {
    std::vector<Span> spans;
    const PixelBox box = CoverBox(g, p);
    if (box.Empty()) {
        return spans;
    }
    const Affine m = InverseAffine(g, p);
    for (int32_t y = box.top; y < box.bottom; ++y) {
        int32_t x0 = -1, x1 = -1;
        for (int32_t x = box.left; x < box.right; ++x) {
            const double sx = m.xx * (x + 0.5) + m.xy * (y + 0.5) + m.x0;
            const double sy = m.yx * (x + 0.5) + m.yy * (y + 0.5) + m.y0;
            // Half-open on both axes, so a centre exactly on the far edge is outside. With the
            // 50-wide glyph at x = 100, scale 1, sx = x - 74: pixels 74 to 123 pass, and the span
            // is [74, 124), 50 pixels.
            const bool inside = sx >= 0.0 && sx < g.width && sy >= 0.0 && sy < g.height;
            if (inside) {
                if (x0 < 0) {
                    x0 = x;
                }
                x1 = x + 1;
            }
        }
        if (x0 >= 0) {
            spans.push_back(Span{y, x0, x1});
        }
    }
    return spans;
}

// Whole glyphs are counted, without clipping at the destination's edges, so the figure depends on
// the workload and not on how an engine draws it. A 50x50 glyph at scale 2 adds 10,000.
double CoveredArea(const GlyphWorkload& w) {
    double area = 0.0;
    for (const GlyphPlacement& p : PlacementsOf(w)) {
        area += static_cast<double>(w.width) * w.height * p.scale * p.scale;
    }
    return area;
}

namespace {

// The kernel functions take no context argument, so the set to forward to and the running total
// are kept here.
const raster::KernelSet* countedSet = nullptr;
uint64_t counted = 0;

// Walks the job on copies of u and v and then hands the untouched job to the real kernel. Going
// down a row steps (u, v) by (b, a); going along it steps by (a, -b), with the negation written as
// 0u - b in wrapping unsigned arithmetic. The part of the row inside the source is what gets
// counted, not the row's full width.
void CountRows(const raster::GlyphRows& job, const raster::ScratchView& src) {
    uint32_t u = job.u;
    uint32_t v = job.v;
    for (int32_t y = 0; y < job.height; ++y, u += job.b, v += job.a) {
        const raster::InsideRun run =
            raster::FindInsideRun(job.width, u, v, job.a, 0u - job.b, src.uMax, src.vMax);
        counted += static_cast<uint64_t>(run.end - run.first);
    }
    countedSet->drawRows(job, src);
}
// Forwards without counting, so filling the scratch image does not add to the sampled pixels.
void CountCopy(const raster::ScratchFill& job) { countedSet->fillScratch(job); }
void CountBlur(const raster::BlurRowParams& k, uint32_t* dest, const uint32_t* source,
               uint32_t count, uint32_t outCount) {
    // Counts the pixels written, which can differ from the number read (count).
    counted += outCount;
    countedSet->blurRow(k, dest, source, count, outCount);
}
const raster::KernelSet kCountingKernels{"counting", CountRows, CountCopy, CountBlur, nullptr};

} // namespace

uint64_t CountSampledPixels(const std::function<void()>& fn) {
    // The active set has to be fetched before the counting set is installed. In the other order
    // the wrappers would forward to themselves and recurse without end.
    countedSet = &raster::Kernels();
    counted = 0;
    raster::UseKernelSet(&kCountingKernels);
    fn();
    raster::UseKernelSet(nullptr);
    return counted;
}

// Pass the pixels of one iteration, not of the run: the library multiplies by the iteration count
// before dividing by the time.
void ReportPixels(benchmark::State& state, double pixels) {
    state.counters["Mpix/s"] =
        benchmark::Counter(pixels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

const std::vector<uint32_t>& BlurBandSource() {
    static const std::vector<uint32_t> band = [] {
        std::vector<uint32_t> px(static_cast<size_t>(kBandWidth) * kBandHeight, 0u);
        // Two lines of 40 by 48 glyphs, premultiplied, as the Blur-in effect
        // composes its text.
        const std::vector<ReferenceGlyph> shapes =
            MakeGlyphShapes(77u, 96, 40, 48, Colouring::kMany);
        for (size_t i = 0; i < shapes.size(); ++i) {
            const ReferenceGlyph& g = shapes[i];
            // 48 glyphs of 40 pixels fill the 1920 columns exactly, and 96 shapes make two lines,
            // at rows 30 to 77 and 110 to 157 of 200. The writes below have no bounds check, so a
            // change to the glyph size, count or spacing must still fit the band.
            const uint32_t x0 = static_cast<uint32_t>(i % 48) * 40;
            const uint32_t y0 = 30 + static_cast<uint32_t>(i / 48) * 80;
            for (uint32_t y = 0; y < g.height; ++y) {
                for (uint32_t x = 0; x < g.width; ++x) {
                    const uint32_t p = g.pixels[static_cast<size_t>(y) * g.width + x];
                    const uint32_t a = p >> 24;
                    uint32_t out = a << 24;
                    for (int j = 0; j < 3; ++j) {
                        // Adding 127 before dividing by 255 rounds to nearest: colour 100 at alpha
                        // 201 gives 20227 / 255 = 79, where plain truncation would give 78. The
                        // result is at most the alpha, so it cannot spill into the neighbouring
                        // channel.
                        out |= (((p >> (8 * j)) & 255u) * a + 127u) / 255u << (8 * j);
                    }
                    px[static_cast<size_t>(y0 + y) * kBandWidth + x0 + x] = out;
                }
            }
        }
        return px;
    }();
    return band;
}

// Five windows by two factors give ten workloads. A factor of 160 out of 256 keeps 62.5% of the
// opacity.
const std::vector<BlurWorkload>& BlurWorkloads() {
    static const std::vector<BlurWorkload> workloads = [] {
        std::vector<BlurWorkload> out;
        for (int32_t window : {1, 3, 15, 51, 101}) {
            for (uint32_t factor : {256u, 160u}) {
                out.push_back(BlurWorkload{"w" + std::to_string(window) +
                                               (factor == 256u ? "/plain" : "/fade"),
                                           window, factor});
            }
        }
        return out;
    }();
    return workloads;
}

namespace {

// Exactly one of the two function pointers is set, depending on which register function added the
// engine; TimedFrame chooses by testing timed.
struct GlyphEngine {
    std::string name;
    GlyphFrameFn draw;       // timed here, on this thread's CPU clock
    TimedGlyphFrameFn timed; // or timed by the engine itself
};

// One frame of an engine and the seconds it took.
double TimedFrame(const GlyphEngine& e, const GlyphWorkload* w);

// A function-local static is constructed on first use, so engines can be added during static
// initialisation whatever order the source files are initialised in.
std::vector<GlyphEngine>& GlyphEngines() {
    static std::vector<GlyphEngine> engines;
    return engines;
}

void BM_GlyphEngine(benchmark::State& state, const GlyphWorkload* w, GlyphFrameFn draw) {
    draw(w); // builds the scene, as a first frame does
    for (auto _ : state) {
        draw(w);
        benchmark::ClobberMemory();
    }
    ReportPixels(state, CoveredArea(*w));
}

// Counts CPU time of the calling thread alone: waiting is left out, and so is work done on other
// threads.
double ThreadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_GlyphRace(benchmark::State& state, const GlyphWorkload* w) {
    const std::vector<GlyphEngine>& engines = GlyphEngines();
    std::vector<double> seconds(engines.size(), 0.0);
    std::vector<bool> failed(engines.size(), false);
    for (const GlyphEngine& e : engines) {
        // An untimed round first, so that scene building does not fall into the measured frames.
        TimedFrame(e, w);
    }
    for (auto _ : state) {
        for (size_t k = 0; k < engines.size(); ++k) {
            // The frame before is untimed: each engine is timed with its own
            // frame in the caches, as when it draws frame after frame, not
            // with the previous engine's.
            TimedFrame(engines[k], w);
            const double s = TimedFrame(engines[k], w);
            // One negative time marks the engine as failed for the whole race. Its sum is then
            // meaningless, and its counter is reported as 0.
            failed[k] = failed[k] || s < 0.0;
            seconds[k] += s;
        }
    }
    const double pixels = CoveredArea(*w) * static_cast<double>(state.iterations());
    for (size_t k = 0; k < engines.size(); ++k) {
        // A plain value computed from the engine's own seconds, because the benchmark's time
        // covers all the engines and their untimed frames. With 750,000 pixels per frame, 100
        // iterations and 0.05 s, the result is 1500 Mpix/s.
        state.counters[engines[k].name] =
            !failed[k] && seconds[k] > 0.0 ? 1e-6 * pixels / seconds[k] : 0.0;
    }
}

double TimedFrame(const GlyphEngine& e, const GlyphWorkload* w) {
    if (e.timed != nullptr) {
        return e.timed(w);
    }
    const double start = ThreadSeconds();
    e.draw(w);
    // Makes the compiler treat the drawn pixels as used, so the stores are not dropped or moved
    // past the second clock reading.
    benchmark::ClobberMemory();
    return ThreadSeconds() - start;
}

// Depends on being registered with UseManualTime, as the reported time is what SetIterationTime
// receives. Negative results are caught before they get there.
void BM_TimedGlyphEngine(benchmark::State& state, const GlyphWorkload* w, TimedGlyphFrameFn fn) {
    if (fn(w) < 0.0) { // builds the scene, as a first frame does
        state.SkipWithError("the engine did not draw");
        return;
    }
    double total = 0.0;
    for (auto _ : state) {
        const double s = fn(w);
        if (s < 0.0) {
            state.SkipWithError("the engine stopped drawing");
            return;
        }
        state.SetIterationTime(s);
        total += s;
    }
    // A plain value: this process's CPU time does not see the engine's.
    state.counters["Mpix/s"] =
        total > 0.0 ? 1e-6 * CoveredArea(*w) * static_cast<double>(state.iterations()) / total
                    : 0.0;
}

void BM_FixedCosts(benchmark::State& state, FixedCostsFn fn) {
    constexpr int kFrames = 50;
    double frame = 0.0, draw = 0.0;
    for (auto _ : state) {
        double f, d;
        if (!fn(kFrames, &f, &d)) {
            state.SkipWithError("the engine did not draw");
            return;
        }
        // fn returns seconds per frame and per draw, so this rebuilds the time of 50 frames with
        // 300 draws each. With 100 us per frame and 2 us per draw it is 50 * (100 + 600) us = 35
        // ms. fn must fill in both values whenever it returns true.
        state.SetIterationTime(kFrames * (f + 300.0 * d));
        frame += f;
        draw += d;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["frame_us"] = 1e6 * frame / n;
    state.counters["draw_us"] = 1e6 * draw / n;
}

// The constant exists for its initialiser, which registers one race per workload before main runs.
// No engine needs to be known yet, since BM_GlyphRace reads the list when it runs.
const bool kRacesRegistered = [] {
    for (const GlyphWorkload& w : GlyphWorkloads()) {
        benchmark::RegisterBenchmark(("GlyphRace/" + w.name).c_str(), BM_GlyphRace, &w)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace

void RegisterGlyphEngine(const char* engine, GlyphFrameFn fn) {
    GlyphEngines().push_back(GlyphEngine{engine, fn, nullptr});
    for (const GlyphWorkload& w : GlyphWorkloads()) {
        benchmark::RegisterBenchmark(("Glyph/" + w.name + "/" + engine).c_str(), BM_GlyphEngine, &w,
                                     fn)
            ->Unit(benchmark::kMicrosecond);
    }
}

// Adds the engine to the races as well, where TimedFrame uses the seconds it returns in place of
// this thread's clock.
void RegisterTimedGlyphEngine(const char* engine, TimedGlyphFrameFn fn) {
    GlyphEngines().push_back(GlyphEngine{engine, nullptr, fn});
    for (const GlyphWorkload& w : GlyphWorkloads()) {
        benchmark::RegisterBenchmark(("Glyph/" + w.name + "/" + engine).c_str(),
                                     BM_TimedGlyphEngine, &w, fn)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    }
}

void RegisterFixedCosts(const char* engine, FixedCostsFn fn) {
    benchmark::RegisterBenchmark((std::string("GlyphFixed/") + engine).c_str(), BM_FixedCosts, fn)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

// Blur engines take no part in the races. fn is the benchmark body itself, so it runs the state
// loop and reports its own counters.
void RegisterBlurEngine(const char* engine, BlurBenchFn fn) {
    for (const BlurWorkload& w : BlurWorkloads()) {
        benchmark::RegisterBenchmark(("Blur/" + w.name + "/" + engine).c_str(), fn, &w)
            ->Unit(benchmark::kMicrosecond);
    }
}

} // namespace bench
