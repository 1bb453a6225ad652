// The geometry of a glyph's draw: the 16.16 fixed-point mapping from the
// destination into the bordered scratch image, and for each destination row
// the run of pixels whose points lie inside it (solved from the mapping, or
// stepped row to row with exact integer steps), with the prefetches that
// hide the destination rows' cache misses. No pixel arithmetic: the run
// kernels (RasterReference.h and the vector variants) sample the runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "glyph/Prefetch.h"

// The span loops must keep their few registers across every pixel; a call
// to the sampler in the middle would spill them.
#if defined(__GNUC__)
#define TEXTFX_RASTER_INLINE inline __attribute__((always_inline))
#else
#define TEXTFX_RASTER_INLINE inline
#endif

namespace raster {

// Scratch coordinates are 16.16 fixed point: 16 fraction bits, and a signed
// 32-bit value still addresses a scratch image of up to 32768 pixels a side.
constexpr int kFixedShift = 16;
constexpr uint32_t kFixedOne = 1u << kFixedShift;
// Just under half a pixel (0.5 - 2^-16), added to every mapped point before
// the integer and fraction parts are split off.
constexpr uint32_t kFixedHalf = 0x7FFFu;
// Largest scratch extent whose last column times kFixedOne fits in int32.
constexpr uint32_t kMaxScratchExtent = 32768u;

// The bordered scratch image as the span loop reads it. A point (u, v) is
// inside when u <= uMax and v <= vMax as unsigned values; then all four
// neighbours of the sample lie within the pixels.
//
// A glyph whose scratch pixels all have one colour may come with its plane
// of alpha quads (RasterReference.h, FillQuadsReference): word (r, c) holds
// the four alphas of the neighbourhood at scratch pixel (r, c), quads points
// at the word of pixels' pixel. Only the AVX2 kernels read it; every set
// draws the same pixels from the scratch image alone. A load of a row's
// quads may run on into the next row's, never past the plane's last word.
struct ScratchView {
    const uint8_t* pixels;          // pixel (0, 0)
    ptrdiff_t pitch;                // bytes from one row to the next
    uint32_t uMax;                  // last column * kFixedOne - 1
    uint32_t vMax;                  // last row * kFixedOne - 1
    const uint8_t* quads = nullptr; // null: no plane
    ptrdiff_t quadPitch = 0;        // bytes
    uint32_t colour = 0;            // the colour bits of every scratch pixel
};

// The pixels [first, end) of a destination row of count pixels that the row
// loop samples: it skips to the first pixel whose point is inside the
// scratch image, then samples until the first point outside (the footprint
// is convex, so nothing of the glyph lies beyond it). first == end when the
// row draws nothing.
struct InsideRun {
    int32_t first;
    int32_t end;
};

inline bool PointInside(uint32_t u, uint32_t v, uint32_t uMax, uint32_t vMax) {
    return u <= uMax && v <= vMax;
}

// The run found by stepping one pixel at a time, exactly as the row loop is
// defined: the reference for FindInsideRun.
inline InsideRun FindInsideRunByStepping(int32_t count, uint32_t u, uint32_t v, uint32_t du,
                                         uint32_t dv, uint32_t uMax, uint32_t vMax) {
    int32_t k = 0;
    while (k < count && !PointInside(u, v, uMax, vMax)) {
        ++k;
        u += du;
        v += dv;
    }
    const int32_t first = k;
    while (k < count && PointInside(u, v, uMax, vMax)) {
        ++k;
        u += du;
        v += dv;
    }
    return InsideRun{first, k};
}

namespace detail {

// The k in [0, count) for which 0 <= c + k * d <= limit, as [lo, hi]
// (lo > hi when there is none), where c + k * d never leaves the 32-bit
// signed range over the row. Double division is exact here: numerators are
// below 2^33 in magnitude, so a quotient that is not an integer stays more
// than its rounding error away from the next integer, and floor/ceil of the
// rounded quotient are those of the true one.
TEXTFX_RASTER_INLINE void SolveLinear(int64_t c, int64_t d, int64_t limit, int64_t count,
                                      int64_t* lo, int64_t* hi) {
    if (d == 0) {
        const bool all = c >= 0 && c <= limit;
        *lo = all ? 0 : count;
        *hi = all ? count - 1 : -1;
        return;
    }
    double a, b; // k >= a and k <= b, both real
    if (d > 0) {
        a = static_cast<double>(-c) / static_cast<double>(d);
        b = static_cast<double>(limit - c) / static_cast<double>(d);
    } else {
        a = static_cast<double>(c - limit) / static_cast<double>(-d);
        b = static_cast<double>(c) / static_cast<double>(-d);
    }
    // Clamp before converting: the bounds can lie far outside the row.
    const double top = static_cast<double>(count);
    const double first = a <= 0.0 ? 0.0 : (a >= top ? top : a);
    const double last = b < 0.0 ? -1.0 : (b >= top ? top - 1.0 : b);
    int64_t l = static_cast<int64_t>(first);
    if (static_cast<double>(l) < first) {
        ++l; // ceil
    }
    const int64_t h = last < 0.0 ? -1 : static_cast<int64_t>(last); // floor
    *lo = l;
    *hi = h;
}

TEXTFX_RASTER_INLINE bool StaysInInt32(int64_t c, int64_t d, int64_t count) {
    const int64_t end = c + d * (count - 1);
    return end >= INT32_MIN && end <= INT32_MAX;
}

} // namespace detail

// The same run as FindInsideRunByStepping, computed directly from the
// linear mapping: a handful of operations per row instead of one step per
// pixel outside the glyph. A row along which a coordinate wraps around the
// 32-bit range (only when the scale is tiny) is stepped instead. uMax and
// vMax must be below 2^31.
TEXTFX_RASTER_INLINE InsideRun FindInsideRun(int32_t count, uint32_t u, uint32_t v, uint32_t du,
                                             uint32_t dv, uint32_t uMax, uint32_t vMax) {
    if (count <= 0) {
        return InsideRun{0, 0};
    }
    // A coordinate modulo 2^32 read as signed: unsigned u <= uMax < 2^31
    // holds exactly when the signed value lies in 0..uMax.
    const int64_t cu = static_cast<int32_t>(u);
    const int64_t cv = static_cast<int32_t>(v);
    const int64_t su = static_cast<int32_t>(du);
    const int64_t sv = static_cast<int32_t>(dv);
    const int64_t n = count;
    if (!detail::StaysInInt32(cu, su, n) || !detail::StaysInInt32(cv, sv, n)) {
        return FindInsideRunByStepping(count, u, v, du, dv, uMax, vMax);
    }
    int64_t loU, hiU, loV, hiV;
    detail::SolveLinear(cu, su, uMax, n, &loU, &hiU);
    detail::SolveLinear(cv, sv, vMax, n, &loV, &hiV);
    const int64_t lo = loU > loV ? loU : loV;
    const int64_t hi = hiU < hiV ? hiU : hiV;
    if (lo > hi) {
        return InsideRun{count, count};
    }
    return InsideRun{static_cast<int32_t>(lo), static_cast<int32_t>(hi + 1)};
}

// The destination area of one glyph and the mapping into its scratch image:
// destination pixel (x, y) of the area has the scratch point
// (u + a * x + b * y, v - b * x + a * y), modulo 2^32, before the inside
// test (the border and the half-pixel offsets are already in u and v).
struct GlyphRows {
    uint32_t* dest;      // pixel (0, 0) of the area
    ptrdiff_t destPitch; // bytes from one destination row to the next
    int32_t width;       // of the area, at least 1
    int32_t height;
    uint32_t u;
    uint32_t v;
    uint32_t a;
    uint32_t b;
};

namespace detail {

// floor(n / d) for d > 0 as the numerator moves by a fixed step: one
// division when it starts, then a few additions per step (the remainder
// stays in [0, d)).
class FloorStepper {
public:
    FloorStepper() = default;
    FloorStepper(int64_t n, int64_t step, int64_t d) : divisor(d) {
        Split(n, &q, &r);
        Split(step, &stepQ, &stepR);
    }
    int64_t Value() const { return q; }
    int64_t Remainder() const { return r; }
    TEXTFX_RASTER_INLINE void Step() {
        q += stepQ;
        r += stepR;
        // Without a branch: whether the remainder carries follows the
        // fraction of the step, row after row, which no predictor learns.
        const int64_t carry = -static_cast<int64_t>(r >= divisor);
        r -= divisor & carry;
        q -= carry;
    }

private:
    void Split(int64_t n, int64_t* quotient, int64_t* remainder) const {
        int64_t t = n / divisor;
        if (n % divisor != 0 && n < 0) {
            --t;
        }
        *quotient = t;
        *remainder = n - t * divisor;
    }
    int64_t divisor = 1;
    int64_t q = 0, r = 0, stepQ = 0, stepR = 0;
};

// One coordinate of the mapping along the rows of an area: c + k * d at
// pixel k of the current row, c moving by delta from row to row. Keeps the
// k for which 0 <= c + k * d <= limit, as FindInsideRun derives them, with
// exact integer steps instead of divisions. Only floor(c / |d|) is
// stepped: with c = q |d| + r and limit = Q |d| + R (both remainders in
// [0, |d|)), floor((limit - c) / |d|) is Q - q, less one where r > R.
class AxisRuns {
public:
    AxisRuns() = default;
    AxisRuns(int64_t c0, int64_t d0, int64_t delta, int64_t limit0)
        : c(c0), d(d0), step(delta), limit(limit0) {
        if (d != 0) {
            const int64_t m = d > 0 ? d : -d;
            low = FloorStepper(c, step, m); // floor(c / |d|)
            limitQ = limit / m;             // limit >= 0
            limitR = limit % m;
        }
    }
    // [lo, hi] of the current row, unclamped (lo > hi: none).
    TEXTFX_RASTER_INLINE void Bounds(int64_t count, int64_t* lo, int64_t* hi) const {
        const int64_t below = low.Value(); // floor(c / |d|)
        const int64_t above =
            limitQ - below - (low.Remainder() > limitR ? 1 : 0); // floor((limit - c) / |d|)
        if (d == 0) {
            const bool all = c >= 0 && c <= limit;
            *lo = all ? 0 : count;
            *hi = all ? count - 1 : -1;
        } else if (d > 0) {
            *lo = -below;
            *hi = above;
        } else {
            *lo = -above;
            *hi = below;
        }
    }
    TEXTFX_RASTER_INLINE void Step() {
        c += step;
        if (d != 0) {
            low.Step();
        }
    }

private:
    int64_t c = 0, d = 0, step = 0, limit = 0;
    int64_t limitQ = 0, limitR = 0;
    FloorStepper low;
};

} // namespace detail

// The area's mapping with its coordinates and steps read as signed.
struct SignedMapping {
    TEXTFX_RASTER_INLINE explicit SignedMapping(const GlyphRows& job)
        : u(static_cast<int32_t>(job.u)), v(static_cast<int32_t>(job.v)),
          du(static_cast<int32_t>(job.a)), dv(static_cast<int32_t>(0u - job.b)),
          rowU(static_cast<int32_t>(job.b)), rowV(static_cast<int32_t>(job.a)) {}
    int64_t u, v;       // at the area's first pixel
    int64_t du, dv;     // along a row
    int64_t rowU, rowV; // from row to row
};

// Whether c + x dx + y dy stays in the 32-bit signed range for every x
// between 0 and w and every y between 0 and h. It is affine, so its
// extremes are c plus the extremes of its two terms taken apart, exact in
// 64 bits for 32-bit values.
TEXTFX_RASTER_INLINE bool AffineStaysInInt32(int64_t c, int64_t dx, int64_t dy, int64_t w,
                                             int64_t h) {
    const int64_t tx = dx * w;
    const int64_t ty = dy * h;
    const int64_t lo = c + (tx < 0 ? tx : 0) + (ty < 0 ? ty : 0);
    const int64_t hi = c + (tx > 0 ? tx : 0) + (ty > 0 ? ty : 0);
    return lo >= INT32_MIN && hi <= INT32_MAX;
}

// Whether no coordinate of the area's mapping, read as signed, leaves the
// 32-bit range anywhere in it: then each row's inside points are one run,
// the points where both coordinates lie in their intervals.
TEXTFX_RASTER_INLINE bool AreaStaysInInt32(const GlyphRows& job) {
    const SignedMapping m(job);
    const int64_t w = job.width - 1;
    const int64_t h = job.height - 1;
    return AffineStaysInInt32(m.u, m.du, m.rowU, w, h) &&
           AffineStaysInInt32(m.v, m.dv, m.rowV, w, h);
}

// The inside runs of the rows of one area, row after row: the same runs as
// FindInsideRun, computed incrementally. Usable only when no coordinate
// wraps around the 32-bit range anywhere in the area (Exact()); else the
// rows go through FindInsideRun.
class InsideRuns {
public:
    TEXTFX_RASTER_INLINE InsideRuns(const GlyphRows& job, uint32_t uMax, uint32_t vMax)
        : count(job.width), exact(AreaStaysInInt32(job)) {
        if (exact) {
            const SignedMapping m(job);
            u = detail::AxisRuns(m.u, m.du, m.rowU, uMax);
            v = detail::AxisRuns(m.v, m.dv, m.rowV, vMax);
        }
    }
    bool Exact() const { return exact; }
    // The run of the current row; then moves to the next row.
    TEXTFX_RASTER_INLINE InsideRun Next() {
        int64_t loU, hiU, loV, hiV;
        u.Bounds(count, &loU, &hiU);
        v.Bounds(count, &loV, &hiV);
        u.Step();
        v.Step();
        int64_t lo = loU > loV ? loU : loV;
        int64_t hi = hiU < hiV ? hiU : hiV;
        lo = lo < 0 ? 0 : lo;
        hi = hi > count - 1 ? count - 1 : hi;
        if (lo > hi) {
            return InsideRun{static_cast<int32_t>(count), static_cast<int32_t>(count)};
        }
        return InsideRun{static_cast<int32_t>(lo), static_cast<int32_t>(hi + 1)};
    }

private:
    int64_t count;
    bool exact;
    detail::AxisRuns u, v;
};

// The destination rows a glyph covers lie a whole destination row apart and
// are rarely in cache: a glyph drawn into a large frame waits on memory more
// than it computes, and a glyph of text is only a few cache lines wide. The
// first kPrefetchRows rows of the area are asked for before the first is
// drawn, so that their misses overlap, and each drawn row asks for the row
// kPrefetchRows below it, over the same columns. Only hints: no pixel
// depends on them.
constexpr int32_t kPrefetchRows = 6;
constexpr int32_t kPixelsPerLine = 16;

TEXTFX_RASTER_INLINE void Prefetch(const uint8_t* row, int32_t first, int32_t end) {
#if defined(__GNUC__)
    const uint32_t* p = reinterpret_cast<const uint32_t*>(row);
    for (int32_t x = first; x < end + kPixelsPerLine - 1; x += kPixelsPerLine) {
        __builtin_prefetch(p + (x < end ? x : end - 1), 1, 3);
    }
#else
    (void)row;
    (void)first;
    (void)end;
#endif
}

TEXTFX_RASTER_INLINE void PrefetchArea(const GlyphRows& job) {
    const uint8_t* row = reinterpret_cast<const uint8_t*>(job.dest);
    const int32_t rows = job.height < kPrefetchRows ? job.height : kPrefetchRows;
    for (int32_t y = 0; y < rows; ++y, row += job.destPitch) {
        Prefetch(row, 0, job.width);
    }
}

// The scratch image of a glyph of text is a few kilobytes, read in an order
// the hardware cannot guess (along the rotated rows): all of it is asked
// for before the first row, up to kPrefetchScratchBytes. The rest of a
// larger one is asked for a few lines per drawn row, in memory order, so
// that the misses neither wait in one queue before the first row nor come
// when a turned row first reaches a part of the image.
constexpr ptrdiff_t kPrefetchScratchBytes = 16384;

// The bytes of the image's rows, up to the last one a sample reads.
TEXTFX_RASTER_INLINE ptrdiff_t ScratchBytes(const ScratchView& src) {
    return (static_cast<ptrdiff_t>(src.vMax >> kFixedShift) + 2) * src.pitch;
}

// Prefetches bytes [from, to) of an image, a line at a time.
TEXTFX_RASTER_INLINE void PrefetchBytes(const uint8_t* image, ptrdiff_t from, ptrdiff_t to) {
    if (to > from) {
        prefetch::Lines(image + from, static_cast<size_t>(to - from), SIZE_MAX);
    }
}

TEXTFX_RASTER_INLINE void PrefetchScratch(const ScratchView& src) {
    const ptrdiff_t bytes = ScratchBytes(src);
    PrefetchBytes(src.pixels, 0, bytes < kPrefetchScratchBytes ? bytes : kPrefetchScratchBytes);
}

TEXTFX_RASTER_INLINE void PrefetchRun(const GlyphRows& job, int32_t y, const uint8_t* row,
                                      const InsideRun& run) {
    if (y + kPrefetchRows < job.height) {
        const uint8_t* below = row + kPrefetchRows * job.destPitch;
        if (run.end - run.first <= 2 * kPixelsPerLine) {
            // A run of a glyph of text touches at most three lines: three
            // hints, without a loop whose length changes from row to row.
#if defined(__GNUC__)
            const uint32_t* p = reinterpret_cast<const uint32_t*>(below);
            const int32_t middle = run.first + kPixelsPerLine;
            __builtin_prefetch(p + run.first, 1, 3);
            __builtin_prefetch(p + (middle < run.end ? middle : run.end - 1), 1, 3);
            __builtin_prefetch(p + run.end - 1, 1, 3);
#endif
        } else {
            Prefetch(below, run.first, run.end);
        }
    }
}

// The rows of a glyph's area that have points to draw, in order, for the
// vector variants: the scratch image and the first rows asked for, each
// row's inside run stepped (or solved where a coordinate wraps), the row
// below asked for, and the run's first point. Each variant wraps its own
// run kernel around Next().
class AreaRows {
public:
    TEXTFX_RASTER_INLINE AreaRows(const GlyphRows& area, const ScratchView& view)
        : job(area), src(view), runs(area, view.uMax, view.vMax), exact(runs.Exact()),
          row(reinterpret_cast<uint8_t*>(area.dest)), u(area.u), v(area.v), du(area.a),
          dv(0u - area.b) {
        PrefetchScratch(view);
        PrefetchArea(area);
    }

    // Moves to the next row with a non-empty run; false after the last.
    TEXTFX_RASTER_INLINE bool Next() {
        for (;;) {
            if (y >= 0) {
                row += job.destPitch;
                u += job.b;
                v += job.a;
            }
            if (++y >= job.height) {
                return false;
            }
            run = exact ? runs.Next() : FindInsideRun(job.width, u, v, du, dv, src.uMax, src.vMax);
            if (run.first < run.end) {
                PrefetchRun(job, y, row, run);
                return true;
            }
        }
    }

    // The current run: its first destination pixel, its length, the row's
    // pixels on either side of it, and its first point.
    uint32_t* Dest() const { return reinterpret_cast<uint32_t*>(row) + run.first; }
    int32_t Count() const { return run.end - run.first; }
    int32_t Before() const { return run.first; }
    int32_t After() const { return job.width - run.end; }
    uint32_t U() const { return u + static_cast<uint32_t>(run.first) * du; }
    uint32_t V() const { return v + static_cast<uint32_t>(run.first) * dv; }
    uint32_t Du() const { return du; }
    uint32_t Dv() const { return dv; }

private:
    const GlyphRows& job;
    const ScratchView& src;
    InsideRuns runs;
    const bool exact;
    int32_t y = -1;
    uint8_t* row;
    uint32_t u, v;
    const uint32_t du, dv;
    InsideRun run{0, 0};
};

// The part of an image beyond what PrefetchScratch asks for, asked for a
// few lines at each drawn row (Next) over the first quarter of an area's
// rows. Apart from AreaRows, whose members the row loop keeps in
// registers: the image of a glyph of text is rarely that large, and the
// loop then pays one test a row.
class ImageSweep {
public:
    TEXTFX_RASTER_INLINE ImageSweep(const GlyphRows& area, const ScratchView& view)
        : image(view.pixels), end(ScratchBytes(view)) {
        const ptrdiff_t rest = end - kPrefetchScratchBytes;
        if (rest > 0) {
            const ptrdiff_t rows = area.height / 4 > 0 ? area.height / 4 : 1;
            step = ((rest + 63) / 64 + rows - 1) / rows * 64;
        } else {
            end = 0;
        }
    }
    TEXTFX_RASTER_INLINE void Next() {
        if (at < end) {
            const ptrdiff_t to = at + step < end ? at + step : end;
            PrefetchBytes(image, at, to);
            at = to;
        }
    }

private:
    const uint8_t* image;
    ptrdiff_t at = kPrefetchScratchBytes;
    ptrdiff_t end;
    ptrdiff_t step = 0;
};

} // namespace raster
