// Drawing a glyph image: the bordered scratch copy with the opacity applied,
// rebuilt only when the opacity or the glyph changes, and the per-frame
// inverse-mapped scan of the destination.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "base/SafeConvert.h"
#include "base/Status.h"
#include "glyph/DImage.h"
#include "glyph/Prefetch.h"
#include "glyph/RasterKernels.h"
#include "host/CAppl.h"
#include "host/CNavigator.h"
#include "host/CStateSaver.h"
#include "host/ErrorWord.h"

namespace {

// A new engine image for the scratch image or the plane, or null; the
// caller sizes it.
CImage* NewPixelImage(CAppl* appl) {
    CImage* made = new CImage(CImCreation(appl->spoolSys, 0, 0),
                              CImParms(0, CImResRef(kCImageResType, 0, 1), CSmRef(-1, -1),
                                       CImage::StorageP, CSpoolSys::SSCFProc, 0x3fffffff));
    if (made != nullptr && (!made->ready || !CSpoolMem::IsValid(made))) {
        delete made;
        return nullptr;
    }
    return made;
}

// Origin members are host values of any size; moving one by a pixel must
// not overflow.
int32_t Decrement(int32_t v) { return v == INT32_MIN ? v : v - 1; }

int32_t ClampToInt32(uint32_t v) { return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v); }

uint32_t* PixelRow(const CNavigator& nav, int32_t r) {
    return reinterpret_cast<uint32_t*>(nav.Row(r));
}

// 16.16 coefficients of the destination-to-glyph mapping.
struct InverseMapping {
    int32_t a;
    int32_t b;
    int32_t e;
    int32_t f;
};

// Fixed-point value of a float, or false when it is not a number or does not
// fit (a vanishing scale sends the coefficients to infinity).
bool ToFixed(float v, int32_t* out) {
    const double scaled = 65536.0 * static_cast<double>(v);
    if (!FitsInt32(scaled)) {
        return false;
    }
    *out = static_cast<int32_t>(scaled);
    return true;
}

// a, b, e, f such that destination pixel (x, y) maps to the glyph point
// (e + a*x + b*y, f + a*y - b*x) / 65536, before the border and half-pixel
// offsets, for kc and ks the cosine and sine of the glyph's rotation over
// its scale and a and b their 16.16 values. False when the position is so
// far out that e or f leaves the 16.16 range.
bool InverseMap(const CDImage& glyph, float kc, float ks, int32_t a, int32_t b,
                InverseMapping* out) {
    const C2iVector size = glyph.image->TotalArea().Diagonal();
    const float ax = static_cast<float>(size.x) * glyph.anchor.x + glyph.anchorOffset.x;
    const float ay = static_cast<float>(size.y) * glyph.anchor.y + glyph.anchorOffset.y;
    const float qx = static_cast<float>(glyph.image->originX) + glyph.position.x;
    const float qy = static_cast<float>(glyph.image->originY) + glyph.position.y;
    out->a = a;
    out->b = b;
    return ToFixed(ax - (qy * ks + qx * kc), &out->e) && ToFixed(ay - (qy * kc - qx * ks), &out->f);
}

// The part of the scratch image the rows sample: the glyph's visible pixels
// and the one-pixel ring around them that a bilinear neighbourhood reaches
// (the border included). A point whose neighbourhood lies outside it samples
// only transparent pixels and draws nothing, so leaving it out of the runs
// changes no pixel; it spares the rows the glyph's transparent margin.
// Extents that do not describe the image (a failed measurement) give the
// whole scratch image.
struct VisibleWindow {
    int32_t row, column;         // first scratch row and column of the window
    int32_t lastRow, lastColumn; // last row and column, relative to the first
};

VisibleWindow WindowOf(const CDImage& glyph, const CNavigator& scratchNav) {
    const int32_t w = scratchNav.lastColumn - 1; // glyph width
    const int32_t h = scratchNav.lastRow - 1;
    const bool measured = glyph.firstColumn >= 0 && glyph.firstColumn <= glyph.lastColumn &&
                          glyph.lastColumn < w && glyph.firstRow >= 0 &&
                          glyph.firstRow <= glyph.lastRow && glyph.lastRow < h;
    if (!measured) {
        return VisibleWindow{0, 0, scratchNav.lastRow, scratchNav.lastColumn};
    }
    // Glyph pixel (r, c) is scratch pixel (r + 1, c + 1).
    return VisibleWindow{glyph.firstRow, glyph.firstColumn, glyph.lastRow - glyph.firstRow + 2,
                         glyph.lastColumn - glyph.firstColumn + 2};
}

// How far in from each of the corners (top left, top right, bottom left,
// bottom right) of the glyph's window (WindowOf) the visible pixels keep,
// in window pixels: a pixel is drawn only where its neighbourhood holds
// one, so its point (u, v), in window pixels, keeps u + v >= cut[0],
// v - u >= cut[1] - w, u - v >= cut[2] - h and u + v <= w + h - cut[3],
// for w and h the window's width and height (MeasureExtents' cuts moved
// onto the window). Each is at most the window's shorter side (where a cut
// meets it anyway), and 0 for the whole scratch image.
void CutsOf(const CDImage& glyph, const CNavigator& scratchNav, int32_t cut[4]) {
    const VisibleWindow window = WindowOf(glyph, scratchNav);
    const int32_t w1 = scratchNav.lastColumn - 2; // the glyph's last column
    const int32_t h1 = scratchNav.lastRow - 2;
    const int32_t r0 = glyph.firstRow;
    const int32_t c0 = glyph.firstColumn;
    const int32_t r1 = glyph.lastRow;
    const int32_t c1 = glyph.lastColumn;
    // The whole scratch image unless the extents were measured, and then
    // the cuts were measured with them.
    if (window.row != r0 || window.column != c0 || window.lastRow != r1 - r0 + 2 ||
        window.lastColumn != c1 - c0 + 2) {
        cut[0] = cut[1] = cut[2] = cut[3] = 0;
        return;
    }
    const int32_t side = std::min(window.lastRow, window.lastColumn);
    const auto clip = [side](int32_t t) { return std::min(std::max(t, 0), side); };
    cut[0] = clip(glyph.cutTopLeft - c0 - r0);
    cut[1] = clip(c1 + glyph.cutTopRight - w1 - r0);
    cut[2] = clip(r1 + glyph.cutBottomLeft - h1 - c0);
    cut[3] = clip(c1 + r1 + glyph.cutBottomRight - h1 - w1);
}

// Whether a glyph of img's size has a bordered scratch image (two more
// pixels each way) whose size fits the engine's 32-bit members.
bool ScratchSizeFits(const CSpoolGrid& img) {
    return img.width <= UINT32_MAX - 2 && img.height <= UINT32_MAX - 2;
}

// Whether scratch holds pixels and is the bordered size of img.
bool HasScratchSizeOf(const CImage& scratch, const CSpoolGrid& img) {
    return ScratchSizeFits(img) && scratch.HasPixels() && scratch.width == img.width + 2 &&
           scratch.height == img.height + 2;
}

// Whether a draw over area, after earlier draws from the same scratch
// image, repays building the plane of window: the plane is built when a
// draw is to read it, again after every rebuild of the scratch image (every
// frame of a fade), and its fill costs about as much per quad as the plane
// saves per pixel drawn. A glyph drawn small, or mostly off the
// destination, draws from the scratch image until it has been drawn often
// enough from the same one: a shrunken glyph that only moves gets its plane
// after a few frames, a fading one never.
bool PlaneRepays(const CiRect& area, const VisibleWindow& window, uint32_t earlierDraws) {
    const int64_t drawn = static_cast<int64_t>(area.right - area.left) * (area.bottom - area.top);
    const int64_t quads = static_cast<int64_t>(window.lastColumn) * window.lastRow;
    const int64_t draws = static_cast<int64_t>(earlierDraws) + 1;
    return 2 * drawn >= (quads + draws - 1) / draws;
}

// Whether pixel (x, y) of job's area samples a neighbourhood inside the
// scratch window that is not all transparent: the rows write no other pixel.
bool Writes(const raster::GlyphRows& job, const raster::ScratchView& view, int32_t x, int32_t y) {
    const uint32_t ux = static_cast<uint32_t>(x);
    const uint32_t uy = static_cast<uint32_t>(y);
    const uint32_t u = job.u + ux * job.a + uy * job.b;
    const uint32_t v = job.v - ux * job.b + uy * job.a;
    if (!raster::PointInside(u, v, view.uMax, view.vMax)) {
        return false;
    }
    if (view.quads != nullptr) {
        // The quad holds the neighbourhood's four alphas: the same answer
        // without a page of scratch pixels that the rows never read.
        const uint8_t* quad = view.quads +
                              static_cast<ptrdiff_t>(v >> raster::kFixedShift) * view.quadPitch +
                              static_cast<ptrdiff_t>(u >> raster::kFixedShift) * 4;
        return raster::LoadPixel(quad) != 0;
    }
    const uint8_t* p0 = view.pixels +
                        static_cast<ptrdiff_t>(v >> raster::kFixedShift) * view.pitch +
                        static_cast<ptrdiff_t>(u >> raster::kFixedShift) * 4;
    const uint8_t* p1 = p0 + view.pitch;
    return (raster::LoadPixel(p0) | raster::LoadPixel(p0 + 4) | raster::LoadPixel(p1) |
            raster::LoadPixel(p1 + 4)) >= raster::kVisible;
}

// Whether neither coordinate of job's mapping, u + a x + b y and
// v - b x + a y, leaves the 32-bit signed range anywhere in its area.
bool StaysInRange(const raster::GlyphRows& job) {
    const int64_t a = static_cast<int32_t>(job.a);
    const int64_t b = static_cast<int32_t>(job.b);
    const int64_t w = job.width - 1;
    const int64_t h = job.height - 1;
    return raster::AffineStaysInInt32(static_cast<int32_t>(job.u), a, b, w, h) &&
           raster::AffineStaysInInt32(static_cast<int32_t>(job.v), -b, a, w, h);
}

// The k in [0, n) for which c + k * d may lie in [0, limit], widened by a
// little: the doubles err far less than the slack, so no such k is missed.
// rd is 1 / d (unused when d is 0). False when there is none.
bool AxisSpan(double c, double d, double rd, double limit, int64_t n, int64_t* lo, int64_t* hi) {
    constexpr double kSlack = 1.0 / 1024.0;
    double first = 0.0;
    double last = static_cast<double>(n - 1);
    if (d == 0.0) {
        if (c < 0.0 || c > limit) {
            return false;
        }
    } else {
        const double k0 = -c * rd;
        const double k1 = (limit - c) * rd;
        first = std::max(first, std::min(k0, k1) - kSlack);
        last = std::min(last, std::max(k0, k1) + kSlack);
    }
    if (!(first <= last)) {
        return false;
    }
    // Both lie in 0..n - 1 here, so truncation is the floor (and, raised
    // where it cut something off, the ceiling) without a library call.
    int64_t up = static_cast<int64_t>(first);
    up += static_cast<double>(up) < first ? 1 : 0;
    *lo = std::max(*lo, up);
    *hi = std::min(*hi, static_cast<int64_t>(last));
    return *lo <= *hi;
}

// The glyph whose rows a watch looks at and its scratch image: its
// extents' cuts are read only where the window's corners alone do not
// settle the answer.
struct CutSource {
    const CDImage& glyph;
    const CNavigator& scratchNav;
};

// Whether every pixel of job's area that the rows can write lies within
// inside (area coordinates): then they write nothing outside it. Only for
// a mapping that stays in range (StaysInRange), where the points of those
// pixels lie in the window's rectangle, and more narrowly in that
// rectangle with its corners cut (CutsOf): a convex region, over which
// each coordinate is extreme where the cut of the rectangle's extreme
// corner meets one of that corner's sides. The box of those extremes,
// widened by a little, must lie within inside. Most glyphs are round
// enough that the rectangle's corners, turned, stick out of their
// reported bounds while their cut corners do not.
// With the steps below 2^20 (a scale above 1/16) every product below is
// exact in a double, and the sums, the one division and the products by
// its result err far less than the slack (a few parts in 2^53 of
// coordinates that matter only below 2^31); a larger step is left to the
// line-by-line search.
// rdet is 1 / (a^2 + b^2) of the job's steps (CDImage::InverseSteps).
bool OnlyInside(const raster::GlyphRows& job, const raster::ScratchView& view,
                const CutSource& cuts, const CiRect& inside, double rdet) {
    constexpr double kSlack = 1.0 / 1024.0;
    constexpr int32_t kStepLimit = 1 << 20;
    const int32_t ai = static_cast<int32_t>(job.a);
    const int32_t bi = static_cast<int32_t>(job.b);
    if (ai <= -kStepLimit || ai >= kStepLimit || bi <= -kStepLimit || bi >= kStepLimit ||
        (ai == 0 && bi == 0)) {
        return false;
    }
    const double a = ai;
    const double b = bi;
    const double u0 = static_cast<int32_t>(job.u);
    const double v0 = static_cast<int32_t>(job.v);
    // The window's corners (u, v) give the points (x, y) with
    // u0 + a x + b y = u and v0 - b x + a y = v:
    // x = (a du - b dv) rdet, y = (b du + a dv) rdet for du = u - u0 and
    // dv = v - v0. Each term is the product the corner would round, and
    // the sum, its rounding and the positive factor rdet all keep order:
    // so each extreme over the corners comes from the extremes of its two
    // terms taken apart, the very doubles the corners give.
    const double du0 = -u0;
    const double du1 = static_cast<double>(view.uMax) - u0;
    const double dv0 = -v0;
    const double dv1 = static_cast<double>(view.vMax) - v0;
    const double au0 = a * du0, au1 = a * du1, bu0 = b * du0, bu1 = b * du1;
    const double av0 = a * dv0, av1 = a * dv1, bv0 = b * dv0, bv1 = b * dv1;
    const double xLo = std::min(au0, au1) - std::max(bv0, bv1);
    const double xHi = std::max(au0, au1) - std::min(bv0, bv1);
    const double yLo = std::min(bu0, bu1) + std::min(av0, av1);
    const double yHi = std::max(bu0, bu1) + std::max(av0, av1);
    // Whether the whole pixels of the box within the area lie within
    // inside; none at all is inside.
    const auto fits = [&](double xMin, double xMax, double yMin, double yMax) {
        const double first[2] = {std::max(xMin - kSlack, 0.0), std::max(yMin - kSlack, 0.0)};
        const double last[2] = {std::min(xMax + kSlack, static_cast<double>(job.width - 1)),
                                std::min(yMax + kSlack, static_cast<double>(job.height - 1))};
        if (!(first[0] <= last[0]) || !(first[1] <= last[1])) {
            return true;
        }
        // Both lie in 0..width - 1 (height - 1): truncation is the floor.
        const auto up = [](double v) {
            int64_t t = static_cast<int64_t>(v);
            return t + (static_cast<double>(t) < v ? 1 : 0);
        };
        const int64_t x0 = up(first[0]);
        const int64_t x1 = static_cast<int64_t>(last[0]);
        const int64_t y0 = up(first[1]);
        const int64_t y1 = static_cast<int64_t>(last[1]);
        if (x0 > x1 || y0 > y1) {
            return true;
        }
        return x0 >= inside.left && x1 < inside.right && y0 >= inside.top && y1 < inside.bottom;
    };
    if (fits(xLo * rdet, xHi * rdet, yLo * rdet, yHi * rdet)) {
        return true;
    }
    // From the corner where a coordinate is extreme, its cut's two points
    // lie a length d along the corner's two sides, where the coordinate
    // moves toward its other extreme by |a| or |b| a unit: the nearer, by
    // d min(|a|, |b|), is its extreme over the cut region. Unturned (or
    // turned by quarters), that is the corner itself.
    const double least = std::min(std::fabs(a), std::fabs(b));
    if (least == 0.0) {
        return false;
    }
    int32_t cut[4];
    CutsOf(cuts.glyph, cuts.scratchNav, cut);
    // d is the cut in fixed point two units short (the window's far sides
    // lie one unit in, and the far corner's cut meets both of them), and
    // never below 0, the corner itself. Corner k: bit 0 the far u side,
    // bit 1 the far v side.
    const auto inset = [&](int k) {
        return std::max(static_cast<double>(cut[k]) * raster::kFixedOne - 2.0, 0.0) * least;
    };
    // x grows with u when a >= 0 and with v when b < 0; y with u when
    // b >= 0 and with v when a >= 0. The opposite corner gives the least.
    const int kx = (ai >= 0 ? 1 : 0) | (bi < 0 ? 2 : 0);
    const int ky = (bi >= 0 ? 1 : 0) | (ai >= 0 ? 2 : 0);
    return fits((xLo + inset(3 - kx)) * rdet, (xHi - inset(kx)) * rdet,
                (yLo + inset(3 - ky)) * rdet, (yHi - inset(ky)) * rdet);
}

// Whether the rows of job can write a destination pixel outside inside
// (area coordinates, clipped to the area). The rows write only pixels whose
// point lies inside the scratch window (the inside runs) and whose
// neighbourhood is not all transparent, and every kernel variant writes the
// same pixels as the reference, so a pixel this rules out keeps its value.
// Where the mapping stays in range, the points inside the window form a
// parallelogram: along each line of pixels outside the rectangle only the
// few that can fall inside it are tried.
// cuts and rdet are as OnlyInside takes them.
bool MayWriteOutside(const raster::GlyphRows& job, const raster::ScratchView& view,
                     const CutSource& cuts, const CiRect& inside, double rdet) {
    const bool inRange = StaysInRange(job);
    if (inRange && OnlyInside(job, view, cuts, inside, rdet)) {
        return false;
    }
    const int32_t w = job.width;
    const int32_t h = job.height;
    // The lines of pixels outside: the rows above and below it, and the
    // columns left and right of it on the rows between.
    struct Line {
        int32_t x, y, n;
        bool down;
    };
    Line lines[64];
    int count = 0;
    bool few = true;
    const auto add = [&](int32_t x, int32_t y, int32_t n, bool down) {
        if (n <= 0) {
            return;
        }
        if (count == 64) {
            few = false;
            return;
        }
        lines[count++] = Line{x, y, n, down};
    };
    for (int32_t y = 0; y < h; ++y) {
        if (y == inside.top && inside.bottom > inside.top) {
            y = inside.bottom - 1; // the rows between come as columns below
            continue;
        }
        add(0, y, w, false);
    }
    if (inside.bottom > inside.top) {
        for (int32_t x = 0; x < w; ++x) {
            if (x == inside.left && inside.right > inside.left) {
                x = inside.right - 1;
                continue;
            }
            add(x, inside.top, inside.bottom - inside.top, true);
        }
    }
    if (!few || !inRange) {
        // Many lines (a glyph larger than its margin), or a mapping that
        // wraps: every pixel outside is tried.
        for (int32_t y = 0; y < h; ++y) {
            const bool rowInside = y >= inside.top && y < inside.bottom;
            for (int32_t x = 0; x < w; ++x) {
                const bool colInside = x >= inside.left && x < inside.right;
                if (!(rowInside && colInside) && Writes(job, view, x, y)) {
                    return true;
                }
            }
        }
        return false;
    }
    const double a = static_cast<int32_t>(job.a);
    const double b = static_cast<int32_t>(job.b);
    const double ra = a != 0.0 ? 1.0 / a : 0.0;
    const double rb = b != 0.0 ? 1.0 / b : 0.0;
    const double u0 = static_cast<int32_t>(job.u);
    const double v0 = static_cast<int32_t>(job.v);
    const double uMax = view.uMax;
    const double vMax = view.vMax;
    for (int i = 0; i < count; ++i) {
        const Line& line = lines[i];
        // (u, v) at the line's first pixel, and their steps along it:
        // (a, -b) along a row, (b, a) down a column.
        const double cu = u0 + a * line.x + b * line.y;
        const double cv = v0 - b * line.x + a * line.y;
        const double du = line.down ? b : a;
        const double rdu = line.down ? rb : ra;
        const double dv = line.down ? a : -b;
        const double rdv = line.down ? ra : -rb;
        int64_t lo = 0;
        int64_t hi = line.n - 1;
        if (!AxisSpan(cu, du, rdu, uMax, line.n, &lo, &hi) ||
            !AxisSpan(cv, dv, rdv, vMax, line.n, &lo, &hi)) {
            continue;
        }
        for (int64_t k = lo; k <= hi; ++k) {
            const int32_t x = line.down ? line.x : line.x + static_cast<int32_t>(k);
            const int32_t y = line.down ? line.y + static_cast<int32_t>(k) : line.y;
            if (Writes(job, view, x, y)) {
                return true;
            }
        }
    }
    return false;
}

// r relative to area's first pixel and clipped to it (64-bit: r may lie
// anywhere).
CiRect InArea(const CiRect& r, const CiRect& area) {
    const auto clip = [](int64_t v, int64_t lo, int64_t hi) {
        return static_cast<int32_t>(std::min(std::max(v, lo), hi));
    };
    const int64_t w = static_cast<int64_t>(area.right) - area.left;
    const int64_t h = static_cast<int64_t>(area.bottom) - area.top;
    return CiRect(clip(static_cast<int64_t>(r.top) - area.top, 0, h),
                  clip(static_cast<int64_t>(r.left) - area.left, 0, w),
                  clip(static_cast<int64_t>(r.bottom) - area.top, 0, h),
                  clip(static_cast<int64_t>(r.right) - area.left, 0, w));
}

} // namespace

const CDImage::InverseSteps* CDImage::InverseStepsOf() const {
    const uint32_t scaleKey = Bits(scale);
    const uint32_t rotationKey = Bits(rotation);
    if (!inverseValid || scaleKey != inverseScale || rotationKey != inverseRotation) {
        double cosTheta = 0.0;
        double sinTheta = 0.0;
        RotationCosSin(&cosTheta, &sinTheta);
        const float s = scale;
        InverseSteps& k = inverseSteps;
        k.kc = cosTheta / s;
        k.ks = sinTheta / s;
        inverseFit = ToFixed(k.kc, &k.a) && ToFixed(k.ks, &k.b);
        k.rdet = 0.0;
        if (inverseFit) {
            const double da = k.a;
            const double db = k.b;
            const double det = da * da + db * db;
            k.rdet = det != 0.0 ? 1.0 / det : 0.0;
        }
        inverseScale = scaleKey;
        inverseRotation = rotationKey;
        inverseValid = true;
    }
    return inverseFit ? &inverseSteps : nullptr;
}

int32_t CDImage::Draw(uint32_t planeNumber, CSpoolGrid* destGrid) {
    return Draw(planeNumber, destGrid, nullptr);
}

int32_t CDImage::Draw(uint32_t planeNumber, CSpoolGrid* destGrid, OutsideWatch* watch,
                      const CiRect* drawArea) {
    if (image == nullptr) {
        return kStatusOk;
    }
    if (TruncSaturate(256.0f * opacity + 0.5f) == 0) {
        return kStatusOk;
    }
    if (planeNumber != plane) {
        return kStatusOk;
    }
    if (pixelsDirty) {
        const int32_t status = BuildScratch();
        err_ = status;
        if (status != kStatusOk) {
            return status;
        }
    }
    const int32_t status = DrawTransformed(destGrid, watch, drawArea);
    err_ = status;
    return status;
}

int32_t CDImage::BuildScratch() {
    pixelsDirty = 0;
    scratchPixels = nullptr;
    // No other image may go on reading a plane this rebuild may change.
    EndSharing();
    // The plane follows the scratch image: the next draw that reads it
    // builds it again (a step that fails below may have left the scratch
    // image changed).
    quadsReady = false;
    scratchDraws = 0;
    if (scratch == nullptr) {
        CAppl* appl = CAppl::Appl();
        if (appl == nullptr) {
            return kStatusImageFailure;
        }
        scratch = NewPixelImage(appl);
        if (scratch == nullptr) {
            return kStatusImageFailure;
        }
    }
    // A rebuild for a new opacity keeps the size: resizing would only trade
    // the pixel storage for a fresh block of the same size, once per glyph
    // per frame in a fade.
    // A size member beyond what a scratch image can be is refused before
    // the border is added (it would wrap around to a tiny image).
    if (!ScratchSizeFits(*image)) {
        return kStatusImageFailure;
    }
    const bool sized = HasScratchSizeOf(*scratch, *image);
    if (!sized && scratch->Resize(image->width + 2, image->height + 2, 0, 0, 0) != kStatusOk) {
        return kStatusImageFailure;
    }
    scratch->originX = Decrement(image->originX);
    scratch->originY = Decrement(image->originY);

    CImStSaver glyphState(image, C2iVector(0, 0), 1);
    CImStSaver scratchState(scratch, C2iVector(0, 0), 1);
    CImNavigator glyphNav(image, nullptr, 0, 0, nullptr);
    CImNavigator scratchNav(scratch, nullptr, 1, 0, nullptr);
    if (!glyphNav.IsValid() || !scratchNav.IsValid() || scratchNav.width != glyphNav.width + 2 ||
        scratchNav.height != glyphNav.height + 2) {
        return kStatusImageFailure;
    }
    CopyWithOpacity(glyphNav, scratchNav);
    scratchPixels = scratch->pixels;
    scratchBytes = static_cast<size_t>(scratchNav.pitch) * scratchNav.height;
    return kStatusOk;
}

// The plane of the w by h quads from scratch pixel (row, column): the window
// the rows sample (WindowOf), whose colours alone need to agree, since no
// point outside it is sampled.
void CDImage::BuildQuads(const CNavigator& scratchNav, int32_t row, int32_t column, uint32_t w,
                         uint32_t h) {
    const raster::FillQuadsFn fill = raster::QuadFiller();
    if (fill == nullptr || empty || severalColours) {
        return;
    }
    if (quads == nullptr) {
        CAppl* appl = CAppl::Appl();
        quads = appl != nullptr ? NewPixelImage(appl) : nullptr;
        if (quads == nullptr) {
            return; // drawn from the scratch image
        }
    }
    // Kept at its size across rebuilds, as the scratch image is.
    const bool sized = quads->HasPixels() && quads->width == w && quads->height == h;
    if (!sized && quads->Resize(w, h, 0, 0, 0) != kStatusOk) {
        return;
    }
    const raster::QuadFill job{PixelRow(scratchNav, row) + column,
                               static_cast<ptrdiff_t>(scratchNav.pitch),
                               reinterpret_cast<uint32_t*>(quads->pixels),
                               static_cast<ptrdiff_t>(quads->pitch),
                               w + 1,
                               h + 1};
    if (fill(job, &quadColour)) {
        quadsReady = true;
        quadRow = row;
        quadColumn = column;
        quadPixels = quads->pixels;
        quadPitch = quads->pitch;
        quadWidth = w;
        quadHeight = h;
        planeAge = 0;
        return;
    }
    severalColours = true;
    delete quads;
    quads = nullptr;
}

void CDImage::SharePlanesIn(PlaneStore* store) {
    EndSharing();
    planeStore = store;
    if (planeAge == kPlaneProved) {
        planeAge = kPlaneProved - 1; // looked for at the next draw
    }
}

uint32_t CDImage::PlaneKey() const {
    // A 64-bit multiply-xor over each row's bytes, with the size and the
    // colour: only to find candidates, which are compared in full.
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
    uint64_t h = (static_cast<uint64_t>(quadWidth) << 32 | quadHeight) * kMul ^ quadColour;
    const size_t rowBytes = static_cast<size_t>(quadWidth) * 4;
    for (uint32_t y = 0; y < quadHeight; ++y) {
        const uint8_t* row = quadPixels + static_cast<ptrdiff_t>(y) * quadPitch;
        size_t i = 0;
        for (; i + 8 <= rowBytes; i += 8) {
            uint64_t word;
            std::memcpy(&word, row + i, 8);
            h = (h ^ word) * kMul;
            h ^= h >> 29;
        }
        for (; i < rowBytes; ++i) {
            h = (h ^ row[i]) * kMul;
        }
    }
    return static_cast<uint32_t>(h ^ (h >> 32));
}

bool CDImage::SamePlane(const CDImage& other) const {
    if (&other == this || other.quadWidth != quadWidth || other.quadHeight != quadHeight ||
        other.quadColour != quadColour) {
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(quadWidth) * 4;
    for (uint32_t y = 0; y < quadHeight; ++y) {
        if (std::memcmp(quadPixels + static_cast<ptrdiff_t>(y) * quadPitch,
                        other.quadPixels + static_cast<ptrdiff_t>(y) * other.quadPitch,
                        rowBytes) != 0) {
            return false;
        }
    }
    return true;
}

void CDImage::SharePlane() {
    // Only an image drawing from its own plane and linked to nothing gets
    // here: its plane was built since its links last ended.
    const uint32_t key = PlaneKey();
    CDImage* owner = planeStore->Find(key, [&](const CDImage& o) { return SamePlane(o); });
    if (owner != nullptr) {
        planePrev = owner;
        planeNext = owner->planeNext;
        planeNext->planePrev = this;
        owner->planeNext = this;
        quadPixels = owner->quadPixels;
        quadPitch = owner->quadPitch;
        planeRole = kPlaneSharer;
        return;
    }
    if (planeStore->Add(key, this)) {
        planeKey = key;
        planePrev = this;
        planeNext = this;
        planeRole = kPlaneOwner;
    }
}

void CDImage::ReadOwnPlane() {
    // A sharer keeps its own plane ready all along.
    quadPixels = quads->pixels;
    quadPitch = quads->pitch;
    planeAge = kPlaneProved - 1;
    planePrev = nullptr;
    planeNext = nullptr;
    planeRole = kUnlinked;
}

void CDImage::Unlink() {
    if (planeRole == kPlaneSharer) {
        planePrev->planeNext = planeNext;
        planeNext->planePrev = planePrev;
        ReadOwnPlane();
        return;
    }
    CDImage* const heir = planeNext;
    if (heir == this) {
        planeStore->Remove(planeKey, this);
    } else {
        // An owner that leaves hands the plane every sharer reads to one
        // of them, and takes that one's own in exchange: byte-equal (it
        // was compared when it linked) and unchanged (any change unlinks a
        // sharer first). No sharer has to look again, which would hash its
        // plane each time a letter's owner starts to move or fade, nor be
        // told where the plane now is.
        std::swap(quads, heir->quads);
        quadPixels = quads->pixels;
        quadPitch = quads->pitch;
        planeStore->Replace(planeKey, this, heir);
        heir->planeKey = planeKey;
        heir->planeRole = kPlaneOwner;
        planePrev->planeNext = heir;
        heir->planePrev = planePrev;
    }
    planePrev = nullptr;
    planeNext = nullptr;
    planeRole = kUnlinked;
}

void CDImage::CopyWithOpacity(const CNavigator& glyph, const CNavigator& scratchNav) const {
    if (empty) {
        return;
    }
    int32_t m = TruncSaturate(opacity * 256.0f);
    m = m < 0 ? 0 : (m > 256 ? 256 : m);
    const raster::ScratchFill job{PixelRow(scratchNav, 0),
                                  static_cast<ptrdiff_t>(scratchNav.pitch),
                                  PixelRow(glyph, 0),
                                  static_cast<ptrdiff_t>(glyph.pitch),
                                  glyph.width,
                                  glyph.height,
                                  static_cast<uint32_t>(m)};
    raster::Kernels().fillScratch(job);
}

CiRect CDImage::DrawArea(const CSpoolGrid& destGrid) const {
    return DrawAreaOf(TransformedBounds(), destGrid);
}

void CDImage::PrefetchForDraw() const {
    // The draw moves both images' origins and active areas for its
    // duration, so both headers are written.
    constexpr size_t kLeadLines = 2;
    prefetch::Object(image, true);
    prefetch::Object(scratch, true);
    // The pixels the draw samples: the plane's when it has one.
    if (quadsReady) {
        prefetch::Pages(quadPixels, static_cast<size_t>(quadPitch) * quadHeight, kLeadLines);
    } else if (scratchPixels != nullptr) {
        prefetch::Pages(scratchPixels, scratchBytes, kLeadLines);
    }
}

int32_t CDImage::DrawTransformed(CSpoolGrid* destGrid, OutsideWatch* watch,
                                 const CiRect* drawArea) {
    if (empty || destGrid == nullptr) {
        return kStatusOk;
    }
    // After a failed rebuild the scratch image may be missing or of another
    // glyph's size; it is not read until a rebuild succeeds.
    if (scratch == nullptr || !HasScratchSizeOf(*scratch, *image) ||
        scratch->width > raster::kMaxScratchExtent || scratch->height > raster::kMaxScratchExtent) {
        return kStatusOk;
    }
    CImStSaver scratchState(scratch, C2iVector(0, 0), 1);

    const CiRect area = drawArea != nullptr ? *drawArea : DrawArea(*destGrid);
    if (area.IsEmpty()) {
        return kStatusOk;
    }
    const int32_t destHeight = ClampToInt32(destGrid->height);
    const int32_t destWidth = ClampToInt32(destGrid->width);
    const int32_t top = area.top;
    const int32_t left = area.left;
    const int32_t bottom = area.bottom;
    const int32_t right = area.right;

    destGrid->SetActiveArea(CiRect(top, left, bottom, right));
    {
        CImNavigator scratchNav(scratch, nullptr, 0, 0, nullptr);
        CImNavigator destNav(destGrid, nullptr, 1, 0, nullptr);
        InverseMapping map;
        const bool navigable = scratchNav.IsValid() && destNav.IsValid() &&
                               scratchNav.width == scratch->width &&
                               scratchNav.height == scratch->height &&
                               destNav.width == static_cast<uint32_t>(right - left) &&
                               destNav.height == static_cast<uint32_t>(bottom - top);
        // A scale of 0, or one so small that the steps leave the 16.16
        // range, makes a glyph smaller than a pixel: it is not drawn.
        const InverseSteps* steps = navigable && scale > 0.0f ? InverseStepsOf() : nullptr;
        if (steps != nullptr && InverseMap(*this, steps->kc, steps->ks, steps->a, steps->b, &map)) {
            const VisibleWindow window = WindowOf(*this, scratchNav);
            const uint32_t windowWidth = static_cast<uint32_t>(window.lastColumn);
            const uint32_t windowHeight = static_cast<uint32_t>(window.lastRow);
            // A glyph found to have several colours gets no plane until its
            // image changes: its draws need not weigh one.
            if (!quadsReady && !severalColours && PlaneRepays(area, window, scratchDraws)) {
                BuildQuads(scratchNav, window.row, window.column, windowWidth, windowHeight);
            }
            // A plane an earlier draw built is of this window only while the
            // extents, public members, stay as they were. The view is filled
            // in one go: its plane members set after a cleared view cost a
            // string store on every draw.
            const bool planeFits = quadsReady && quadRow == window.row &&
                                   quadColumn == window.column && quadWidth == windowWidth &&
                                   quadHeight == windowHeight;
            if (!planeFits && scratchDraws < UINT32_MAX) {
                ++scratchDraws;
            }
            // A plane drawn from twice is not one a fade rebuilds every
            // frame: only then is another glyph's equal plane looked for.
            if (planeFits && planeAge < kPlaneProved && ++planeAge == kPlaneProved &&
                planeStore != nullptr) {
                SharePlane();
            }
            const raster::ScratchView view{
                scratchNav.first + static_cast<ptrdiff_t>(window.row) * scratchNav.pitch +
                    static_cast<ptrdiff_t>(window.column) * 4,
                static_cast<ptrdiff_t>(scratchNav.pitch),
                static_cast<uint32_t>(window.lastColumn) * raster::kFixedOne - 1u,
                static_cast<uint32_t>(window.lastRow) * raster::kFixedOne - 1u,
                planeFits ? quadPixels : nullptr,
                planeFits ? quadPitch : 0,
                planeFits ? quadColour : 0u};
            // Everything below is modulo 2^32, as the stepping is defined.
            const uint32_t a = static_cast<uint32_t>(map.a);
            const uint32_t b = static_cast<uint32_t>(map.b);
            const uint32_t x0 = static_cast<uint32_t>(left);
            const uint32_t y0 = static_cast<uint32_t>(top);
            const uint32_t rowU = static_cast<uint32_t>(map.e) + raster::kFixedOne + a * x0 +
                                  b * y0 + raster::kFixedHalf -
                                  static_cast<uint32_t>(window.column) * raster::kFixedOne;
            const uint32_t rowV = static_cast<uint32_t>(map.f) + raster::kFixedOne + a * y0 -
                                  b * x0 + raster::kFixedHalf -
                                  static_cast<uint32_t>(window.row) * raster::kFixedOne;
            const raster::GlyphRows job{PixelRow(destNav, 0),
                                        static_cast<ptrdiff_t>(destNav.pitch),
                                        right - left,
                                        bottom - top,
                                        rowU,
                                        rowV,
                                        a,
                                        b};
            if (watch != nullptr && MayWriteOutside(job, view, CutSource{*this, scratchNav},
                                                    InArea(watch->inside, area), steps->rdet)) {
                watch->BeforeWritingOutside();
            }
            raster::Kernels().drawRows(job, view);
        }
    }
    destGrid->SetActiveArea(CiRect(0, 0, destHeight, destWidth));
    return kStatusOk;
}
