// The named workloads every engine runs, and what the engines share about
// them: the glyph sets and their placements, one affine mapping per glyph in
// the pixel-centre convention of the general graphics libraries, the covered
// area that is every engine's numerator, and the blur band.
//
// Benchmark names are parsed by the summary (bench/main.cpp):
//   Glyph/<size>-<colouring>/<motion>/<engine>
//   Blur/w<window>/<fade|plain>/<engine>
//   Frame/<effect>/t<progress>/<full|bare>
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bench/ReferenceFrame.h"

namespace bench {

constexpr uint32_t kDestWidth = 1920;
constexpr uint32_t kDestHeight = 1080;

struct GlyphWorkload {
    std::string name; // "50x50-one/rotscale"
    uint32_t width;
    uint32_t height;
    Colouring colouring;
    Motion motion;
};

const std::vector<GlyphWorkload>& GlyphWorkloads();

// The glyph shapes of a workload, shared by every workload of the same size
// and colouring (built once, kept for the whole run).
const std::vector<ReferenceGlyph>& ShapesOf(const GlyphWorkload& w);
const std::vector<GlyphPlacement>& PlacementsOf(const GlyphWorkload& w);

// Destination-to-source mapping of one glyph as the libraries take it:
// a destination pixel centre (x + 0.5, y + 0.5) maps to the source point
// (xx * x + xy * y + x0, yx * x + yy * y + y0), source pixel centres at
// i + 0.5. Chosen so that every engine samples the glyph where ours does.
struct Affine {
    double xx, xy, x0;
    double yx, yy, y0;
};
Affine InverseAffine(const ReferenceGlyph& g, const GlyphPlacement& p);
// The forward mapping (source to destination) of the same transform.
Affine ForwardAffine(const ReferenceGlyph& g, const GlyphPlacement& p);

// Destination rectangle [left, right) x [top, bottom) that can receive any
// colour from the glyph under a bilinear filter, clipped to the destination.
struct PixelBox {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
};
PixelBox CoverBox(const ReferenceGlyph& g, const GlyphPlacement& p);

// Destination pixels whose centres map inside the glyph rectangle, row by row.
struct Span {
    int32_t y, x0, x1;
};
std::vector<Span> CoveredSpans(const ReferenceGlyph& g, const GlyphPlacement& p);

// The numerator of every glyph engine: width x height x scale^2 per glyph.
double CoveredArea(const GlyphWorkload& w);

// The pixels the glyph rows sample and the blur rows write while fn runs,
// drawn with the kernels that were active before.
uint64_t CountSampledPixels(const std::function<void()>& fn);

// Reports Mpix/s over `pixels` per iteration, on CPU time.
void ReportPixels(benchmark::State& state, double pixels);

// The blur band: 1920 by 200 premultiplied pixels of text, and the window
// widths and opacity factors it is filtered with.
constexpr uint32_t kBandWidth = 1920;
constexpr uint32_t kBandHeight = 200;
const std::vector<uint32_t>& BlurBandSource();
struct BlurWorkload {
    std::string name; // "w51/fade"
    int32_t window;
    uint32_t factor; // 256 = no fade
};
const std::vector<BlurWorkload>& BlurWorkloads();

// Draws one frame of a glyph workload with one engine (building and
// caching the engine's scene on the first call). Registered once per
// engine: every workload becomes the benchmark Glyph/<workload>/<engine>,
// and every engine takes part in GlyphRace/<workload>, where each iteration
// draws with every engine in turn (a frame untimed, to have its own data in
// the caches, then a frame timed on the thread's CPU clock), so that all
// engines meet the same machine within milliseconds.
using GlyphFrameFn = void (*)(const GlyphWorkload*);
void RegisterGlyphEngine(const char* engine, GlyphFrameFn fn);
// An engine in another process times its own frames: fn draws one frame and
// returns its CPU seconds on the engine's clock (negative: no engine). Its
// Glyph/<workload>/<engine> runs on that time alone (manual time).
using TimedGlyphFrameFn = double (*)(const GlyphWorkload*);
void RegisterTimedGlyphEngine(const char* engine, TimedGlyphFrameFn fn);
// An engine's fixed costs, GlyphFixed/<engine>: seconds per frame (a frame
// of no glyph) and per draw call (from frames of 300 glyphs of 1x1), over
// the given number of frames; counters frame_us and draw_us.
using FixedCostsFn = bool (*)(int frames, double* perFrame, double* perDraw);
void RegisterFixedCosts(const char* engine, FixedCostsFn fn);
using BlurBenchFn = void (*)(benchmark::State&, const BlurWorkload*);
void RegisterBlurEngine(const char* engine, BlurBenchFn fn);

} // namespace bench
