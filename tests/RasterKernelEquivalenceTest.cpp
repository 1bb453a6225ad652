// Every kernel variant against the plain reference (glyph/RasterKernels.h):
// the direct inside-run computation against stepping, the glyph rows, the
// opacity copy and the blur row of each kernel set this machine runs, on
// many seeded random cases, each of which must give identical pixels. Then
// whole draws and the golden catalogue frames through every set.
//
// Rerun one case of a randomised test with TEXTFX_RASTER_CASE=<n>. The
// reference outputs of the random glyph rows fold into one CRC that must be
// the same on every target; TEXTFX_PRINT_GOLDEN=1 prints it again after an
// intended, reviewed change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/Trig.h"
#include "glyph/BlurKernel.h"
#include "glyph/DImage.h"
#include "glyph/RasterKernels.h"
#include "host/CImage.h"
#include "motion/RandomTable.h"
#include "plugin/Catalog.h"
#include "tests/fixture/GlyphFixture.h"
#include "tests/fixture/Golden.h"

namespace {

using raster::KernelSet;

std::vector<const KernelSet*> Sets() {
    const KernelSet* sets[8];
    const int n = raster::AvailableKernelSets(sets, 8);
    return std::vector<const KernelSet*>(sets, sets + n);
}

// The cases [first, last] of a test, or the one TEXTFX_RASTER_CASE names.
void CaseRange(int count, int* first, int* last) {
    *first = 0;
    *last = count - 1;
    if (const char* one = std::getenv("TEXTFX_RASTER_CASE")) {
        *first = *last = std::atoi(one);
    }
}

bool Rerunning() { return std::getenv("TEXTFX_RASTER_CASE") != nullptr; }

// Restores the automatic choice when a test that picked a set ends.
struct KernelSetScope {
    explicit KernelSetScope(const KernelSet* set) { raster::UseKernelSet(set); }
    ~KernelSetScope() { raster::UseKernelSet(nullptr); }
    KernelSetScope(const KernelSetScope&) = delete;
    KernelSetScope& operator=(const KernelSetScope&) = delete;
};

long FirstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

TEST(RasterKernelEquivalence, SetsStartWithTheReferenceAndIncludeTheAutomaticChoice) {
    const std::vector<const KernelSet*> sets = Sets();
    ASSERT_GE(sets.size(), 1u);
    std::string names;
    for (const KernelSet* s : sets) {
        names += std::string(" ") + s->name;
    }
    // Which variants this run compared, for the log.
    std::printf("kernel sets:%s; automatic: %s\n", names.c_str(), raster::Kernels().name);
    EXPECT_STREQ(sets[0]->name, "scalar");
    bool automaticListed = false;
    for (const KernelSet* s : sets) {
        automaticListed = automaticListed || s == &raster::Kernels();
    }
    EXPECT_TRUE(automaticListed) << raster::Kernels().name;
#if defined(__SSE2__)
    // SSE2 is the baseline of every target: its variant is always there.
    ASSERT_GE(sets.size(), 2u);
    EXPECT_STREQ(sets[1]->name, "sse2");
#endif
    {
        KernelSetScope scope(sets[0]);
        EXPECT_EQ(&raster::Kernels(), sets[0]);
    }
    EXPECT_EQ(&raster::Kernels(), sets.back());
}

// ---------------------------------------------------------------------------
// Inside runs: the direct computation finds the same first and last pixel
// as stepping, for every kind of step, including steps that wrap around the
// 32-bit range within a row.

uint32_t RandomStep(std::mt19937& rng) {
    switch (rng() % 9) {
    case 0:
        return 0;
    case 1:
        return raster::kFixedOne;
    case 2:
        return 0u - raster::kFixedOne;
    case 3: // small: a huge scale
        return static_cast<uint32_t>(static_cast<int32_t>(rng() % 2001) - 1000);
    case 4: // around one pixel
        return static_cast<uint32_t>(static_cast<int32_t>(rng() % 262144) - 131072);
    case 5: // large: a tiny scale, wrapping within the row
        return rng();
    case 6:
        return 0x80000000u;
    case 7:
        return static_cast<uint32_t>(static_cast<int32_t>(rng() % 4000001) - 2000000);
    default:
        return rng() % 2 == 0 ? 1u : 0xFFFFFFFFu;
    }
}

uint32_t RandomStart(std::mt19937& rng, uint32_t limit) {
    switch (rng() % 6) {
    case 0:
        return rng();
    case 1: // just outside either end
        return rng() % 2 == 0 ? limit + 1u + rng() % 300000u : 0u - 1u - rng() % 300000u;
    case 2: // on the edges
        return rng() % 2 == 0 ? limit - rng() % 3u : rng() % 3u;
    case 3:
        return 0x80000000u + rng() % 5u - 2u;
    default:
        return rng() % (limit + 1u);
    }
}

// The inside limits of a scratch image of random size, mostly small,
// sometimes as large as the vector variants address.
void RandomLimits(std::mt19937& rng, uint32_t* uMax, uint32_t* vMax) {
    // One draw of the generator per statement: the order of two draws in
    // one expression is unspecified and differs between builds.
    const uint32_t columnRange = rng() % 4 == 0 ? 32766u : 80u;
    const uint32_t lastColumn = 2u + rng() % columnRange;
    const uint32_t rowRange = rng() % 4 == 0 ? 32766u : 80u;
    const uint32_t lastRow = 2u + rng() % rowRange;
    *uMax = lastColumn * raster::kFixedOne - 1u;
    *vMax = lastRow * raster::kFixedOne - 1u;
}

TEST(RasterKernelEquivalence, InsideRunMatchesStepping) {
    constexpr int kCases = 200000;
    int first, last;
    CaseRange(kCases, &first, &last);
    long nonEmpty = 0, partial = 0;
    for (int n = first; n <= last; ++n) {
        std::mt19937 rng(0x1D5E0000u + static_cast<uint32_t>(n));
        // One draw of the generator per statement: the order of two draws
        // in one expression is unspecified and differs between builds.
        uint32_t uMax, vMax;
        RandomLimits(rng, &uMax, &vMax);
        const uint32_t countRange = rng() % 8 == 0 ? 5000u : 300u;
        const int32_t count = 1 + static_cast<int32_t>(rng() % countRange);
        const uint32_t du = RandomStep(rng);
        const uint32_t dv = RandomStep(rng);
        const uint32_t u = RandomStart(rng, uMax);
        const uint32_t v = RandomStart(rng, vMax);
        const raster::InsideRun want =
            raster::FindInsideRunByStepping(count, u, v, du, dv, uMax, vMax);
        const raster::InsideRun got = raster::FindInsideRun(count, u, v, du, dv, uMax, vMax);
        ASSERT_TRUE(got.first == want.first && got.end == want.end)
            << "case " << n << ": count " << count << " u " << u << " v " << v << " du " << du
            << " dv " << dv << " uMax " << uMax << " vMax " << vMax << ": got [" << got.first
            << ", " << got.end << ") want [" << want.first << ", " << want.end << ")";
        nonEmpty += want.first < want.end;
        partial += want.first < want.end && (want.first > 0 || want.end < count);
    }
    if (!Rerunning()) {
        // The cases must exercise runs that start and end inside the row.
        EXPECT_GT(nonEmpty, kCases / 5);
        EXPECT_GT(partial, kCases / 10);
    }
}

// Every start and step of a small grid around the scratch edges, where an
// off-by-one in a floor or a ceiling would show.
TEST(RasterKernelEquivalence, InsideRunMatchesSteppingAtTheEdges) {
    const uint32_t uMax = 5u * raster::kFixedOne - 1u;
    const uint32_t vMax = 4u * raster::kFixedOne - 1u;
    const int32_t steps[] = {0,      1,       -1,     21845,      -21845,         65535,
                             65536,  -65536,  65537,  98304,      -98304,         131072,
                             327680, -327680, 327679, 2147483647, -2147483647 - 1};
    const uint32_t starts[] = {0u,          1u,          uMax,   uMax - 1u, uMax + 1u,
                               0xFFFFFFFFu, 0xFFFF0000u, 65535u, 65536u,    2u * 65536u + 32767u,
                               0x7FFFFFFFu, 0x80000000u};
    long cases = 0;
    for (int32_t du : steps) {
        for (int32_t dv : steps) {
            for (uint32_t u : starts) {
                for (uint32_t v : starts) {
                    for (int32_t count : {1, 2, 3, 7, 64}) {
                        const uint32_t vv = v % 2 == 0 ? v : v % (vMax + 2u);
                        const raster::InsideRun want =
                            raster::FindInsideRunByStepping(count, u, vv, static_cast<uint32_t>(du),
                                                            static_cast<uint32_t>(dv), uMax, vMax);
                        const raster::InsideRun got =
                            raster::FindInsideRun(count, u, vv, static_cast<uint32_t>(du),
                                                  static_cast<uint32_t>(dv), uMax, vMax);
                        ASSERT_TRUE(got.first == want.first && got.end == want.end)
                            << "u " << u << " v " << vv << " du " << du << " dv " << dv << " count "
                            << count;
                        ++cases;
                    }
                }
            }
        }
    }
    EXPECT_EQ(cases, 17L * 17 * 12 * 12 * 5);
}

// The runs the vector variants step from row to row (InsideRuns) are the
// runs FindInsideRun computes for each row on its own, wherever they apply.
TEST(RasterKernelEquivalence, InsideRunsOfAnAreaMatchFindInsideRun) {
    constexpr int kCases = 20000;
    int first, last;
    CaseRange(kCases, &first, &last);
    long exactAreas = 0, rows = 0, nonEmpty = 0;
    for (int n = first; n <= last; ++n) {
        std::mt19937 rng(0x5EA50000u + static_cast<uint32_t>(n));
        uint32_t uMax, vMax;
        RandomLimits(rng, &uMax, &vMax);
        raster::GlyphRows job{};
        job.width = 1 + static_cast<int32_t>(rng() % 300u);
        job.height = 1 + static_cast<int32_t>(rng() % 120u);
        job.a = RandomStep(rng);
        job.b = RandomStep(rng);
        job.u = RandomStart(rng, uMax);
        job.v = RandomStart(rng, vMax);
        raster::InsideRuns runs(job, uMax, vMax);
        if (!runs.Exact()) {
            continue;
        }
        ++exactAreas;
        uint32_t u = job.u;
        uint32_t v = job.v;
        for (int32_t y = 0; y < job.height; ++y, u += job.b, v += job.a) {
            const raster::InsideRun want =
                raster::FindInsideRun(job.width, u, v, job.a, 0u - job.b, uMax, vMax);
            const raster::InsideRun got = runs.Next();
            ASSERT_TRUE(got.first == want.first && got.end == want.end)
                << "case " << n << ", row " << y << ": got [" << got.first << ", " << got.end
                << ") want [" << want.first << ", " << want.end << ")";
            ++rows;
            nonEmpty += want.first < want.end;
        }
    }
    if (!Rerunning()) {
        EXPECT_GT(exactAreas, kCases / 3);
        EXPECT_GT(nonEmpty, rows / 10);
    }
}

// ---------------------------------------------------------------------------
// Glyph rows: random scratch images and mappings, drawn by every set.

// A scratch image as BuildScratch leaves it: a glyph of one of several
// kinds inside a border of alpha 0 that repeats its neighbours' colours.
struct Scratch {
    uint32_t width = 0; // with the border
    uint32_t height = 0;
    uint32_t pitchPixels = 0;
    std::vector<uint32_t> px; // exactly as long as the last row needs
    uint32_t& at(uint32_t x, uint32_t y) { return px[static_cast<size_t>(y) * pitchPixels + x]; }
};

Scratch RandomScratch(std::mt19937& rng) {
    Scratch s;
    const uint32_t widthRange = rng() % 6 == 0 ? 120u : 40u;
    const uint32_t w = 1 + rng() % widthRange;
    const uint32_t heightRange = rng() % 6 == 0 ? 90u : 40u;
    const uint32_t h = 1 + rng() % heightRange;
    s.width = w + 2;
    s.height = h + 2;
    // Mostly tight rows, sometimes padded ones, rarely rows too long for
    // the vector variants' 16-bit addressing (they must fall back).
    const uint32_t padKind = rng() % 200;
    s.pitchPixels = s.width + (padKind == 0 ? 32768u : padKind < 40 ? rng() % 9u : 0u);
    s.px.assign(static_cast<size_t>(s.height - 1) * s.pitchPixels + s.width, 0u);
    const uint32_t kind = rng() % 8;
    const uint32_t colour = rng() & 0x00FFFFFFu;
    const float cx = (w - 1) * 0.5f, cy = (h - 1) * 0.5f;
    const float radius = 0.5f * static_cast<float>(w < h ? w : h) + 0.5f;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t p = 0;
            const float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
            const float cover = std::fmin(std::fmax(radius - d, 0.0f), 1.0f);
            const uint32_t coverage = static_cast<uint32_t>(cover * 255.0f);
            switch (kind) {
            case 0: // noise of every alpha and colour
                p = rng();
                break;
            case 1: // antialiased one-colour disc, the colour kept where transparent
                p = (coverage << 24) | colour;
                break;
            case 2: // the same disc over transparent black, as many rasterisers leave it
                p = coverage == 0 ? 0u : (coverage << 24) | colour;
                break;
            case 3: // opaque blocks of two colours with transparent gaps
                p = rng() % 4 == 0
                        ? 0u
                        : 0xFF000000u | ((x / 3 + y / 3) % 3 == 0 ? colour : ~colour & 0x00FFFFFFu);
                break;
            case 4: { // alphas 0, 1, 254, 255 only, few colours
                const uint32_t alphas[4] = {0x00u, 0x01u, 0xFEu, 0xFFu};
                const uint32_t alpha = alphas[rng() % 4];
                p = (alpha << 24) | (rng() % 3 == 0 ? colour : 0x00102030u);
                break;
            }
            case 5: // one opaque colour: every neighbourhood identical inside
                p = 0xFF000000u | colour;
                break;
            case 6: // many colours, smooth, with coverage
                p = (coverage << 24) | ((x * 5u & 255u) << 16) | ((y * 7u & 255u) << 8) |
                    (colour & 255u);
                break;
            default: // sparse
                p = rng() % 10 == 0 ? (rng() | 0x01000000u) : (rng() & 0x00FFFFFFu);
                break;
            }
            s.at(x + 1, y + 1) = p;
        }
        s.at(0, y + 1) = s.at(1, y + 1) & 0x00FFFFFFu;
        s.at(w + 1, y + 1) = s.at(w, y + 1) & 0x00FFFFFFu;
    }
    for (uint32_t x = 0; x < s.width; ++x) {
        s.at(x, 0) = s.at(x, 1) & 0x00FFFFFFu;
        s.at(x, h + 1) = s.at(x, h) & 0x00FFFFFFu;
    }
    return s;
}

struct RowsCase {
    Scratch scratch;
    int32_t areaWidth = 0, areaHeight = 0;
    uint32_t u = 0, v = 0, a = 0, b = 0;
    std::vector<uint32_t> dest; // the area with a guard ring of kGuard pixels
    uint32_t destPitchPixels = 0;
};

constexpr int32_t kGuard = 9;

RowsCase RandomRowsCase(std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    RowsCase c;
    c.scratch = RandomScratch(rng);
    const uint32_t areaRange = rng() % 5 == 0 ? 260u : 90u;
    c.areaWidth = 1 + static_cast<int32_t>(rng() % areaRange);
    c.areaHeight = 1 + static_cast<int32_t>(rng() % 90u);
    // Scale: tiny, small, around 1, exactly 1, large, enormous.
    double s;
    switch (rng() % 7) {
    case 0: // tiny, 1e-5 .. 1e-2
        s = 1e-5 * (1.0 + 999.0 * unit(rng));
        break;
    case 1:
        s = 0.05 + 0.45 * unit(rng);
        break;
    case 2:
    case 3:
        s = 1.0;
        break;
    case 4:
        s = 2.0 + 30.0 * unit(rng);
        break;
    case 5:
        s = 64.0 + 1000.0 * unit(rng);
        break;
    default:
        s = 0.5 + 1.5 * unit(rng);
        break;
    }
    double theta;
    switch (rng() % 6) {
    case 0:
    case 1:
        theta = 0.0;
        break;
    case 2:
        theta = 1.5707963267948966 * static_cast<double>(rng() % 4);
        break;
    case 3:
        theta = 1e-6 * (unit(rng) - 0.5);
        break;
    default:
        theta = 7.0 * (unit(rng) - 0.5);
        break;
    }
    // The module's own sine and cosine: the same bits on every target, so
    // the cases and their CRC are too.
    const double ka = 65536.0 * trig::Cos(theta) / s;
    const double kb = 65536.0 * trig::Sin(theta) / s;
    if (std::fabs(ka) < 2147483647.0 && std::fabs(kb) < 2147483647.0 && rng() % 10 != 0) {
        c.a = static_cast<uint32_t>(static_cast<int32_t>(ka));
        c.b = static_cast<uint32_t>(static_cast<int32_t>(kb));
    } else {
        c.a = rng();
        c.b = rng();
    }
    // Some area pixel maps to some scratch point near or inside the image,
    // with any fraction; rarely the start is anywhere at all.
    if (rng() % 12 == 0) {
        c.u = rng();
        c.v = rng();
    } else {
        const uint32_t cx = rng() % static_cast<uint32_t>(c.areaWidth);
        const uint32_t cy = rng() % static_cast<uint32_t>(c.areaHeight);
        const int32_t sx = static_cast<int32_t>(rng() % (c.scratch.width + 4)) - 2;
        const int32_t sy = static_cast<int32_t>(rng() % (c.scratch.height + 4)) - 2;
        const uint32_t fractions[] = {0u, 0xFFFFu, 0x7FFFu, 0x8000u, 1u};
        const uint32_t fu = rng() % 3 == 0 ? fractions[rng() % 5] : rng() & 0xFFFFu;
        const uint32_t fv = rng() % 3 == 0 ? fractions[rng() % 5] : rng() & 0xFFFFu;
        c.u = (static_cast<uint32_t>(sx) << 16) + fu - c.a * cx - c.b * cy;
        c.v = (static_cast<uint32_t>(sy) << 16) + fv + c.b * cx - c.a * cy;
    }
    c.destPitchPixels = static_cast<uint32_t>(c.areaWidth + 2 * kGuard) + rng() % 5u;
    c.dest.resize(static_cast<size_t>(c.areaHeight + 2 * kGuard) * c.destPitchPixels);
    const uint32_t destKind = rng() % 3;
    for (uint32_t& p : c.dest) {
        p = destKind == 0 ? rng() : destKind == 1 ? (rng() | 0xFF000000u) : 0xFF808080u;
    }
    return c;
}

// A plane of alpha quads built by a set, exactly as long as its last row
// needs, its rows sometimes padded.
struct Plane {
    std::vector<uint32_t> words;
    uint32_t pitchPixels = 0;
    uint32_t colour = 0;
};

// The set's plane of c's scratch image; false when the set builds none or
// finds several colours.
bool BuildPlane(const Scratch& scratch, const KernelSet& set, uint32_t pad, Plane* plane) {
    if (set.fillQuads == nullptr) {
        return false;
    }
    plane->pitchPixels = scratch.width - 1 + pad;
    plane->words.assign(static_cast<size_t>(scratch.height - 2) * plane->pitchPixels +
                            scratch.width - 1,
                        0xDEADBEEFu);
    const raster::QuadFill job{scratch.px.data(),   static_cast<ptrdiff_t>(scratch.pitchPixels) * 4,
                               plane->words.data(), static_cast<ptrdiff_t>(plane->pitchPixels) * 4,
                               scratch.width,       scratch.height};
    return set.fillQuads(job, &plane->colour);
}

void DrawCase(const RowsCase& c, raster::DrawRowsFn drawRows, std::vector<uint32_t>* dest,
              const Plane* plane = nullptr) {
    raster::ScratchView view{reinterpret_cast<const uint8_t*>(c.scratch.px.data()),
                             static_cast<ptrdiff_t>(c.scratch.pitchPixels) * 4,
                             (c.scratch.width - 1) * raster::kFixedOne - 1u,
                             (c.scratch.height - 1) * raster::kFixedOne - 1u};
    if (plane != nullptr) {
        view.quads = reinterpret_cast<const uint8_t*>(plane->words.data());
        view.quadPitch = static_cast<ptrdiff_t>(plane->pitchPixels) * 4;
        view.colour = plane->colour;
    }
    const raster::GlyphRows job{dest->data() + static_cast<size_t>(kGuard) * c.destPitchPixels +
                                    kGuard,
                                static_cast<ptrdiff_t>(c.destPitchPixels) * 4,
                                c.areaWidth,
                                c.areaHeight,
                                c.u,
                                c.v,
                                c.a,
                                c.b};
    drawRows(job, view);
}

// Draws case n with the reference into *want and with every set, which must
// give the same pixels (the first set that does not fails the test), a set
// that builds planes of quads also from the plane of a glyph of one colour
// (counted in *fromPlanes when not null); returns the pixels the reference
// changed.
long DrawWithEverySet(const RowsCase& c, const std::vector<const KernelSet*>& sets, int n,
                      std::vector<uint32_t>* want, long* fromPlanes = nullptr) {
    *want = c.dest;
    DrawCase(c, raster::DrawRowsReference, want);
    long drawn = 0;
    for (size_t i = 0; i < want->size(); ++i) {
        drawn += (*want)[i] != c.dest[i];
    }
    for (const KernelSet* set : sets) {
        Plane plane;
        const bool planar = BuildPlane(c.scratch, *set, static_cast<uint32_t>(n) % 3u, &plane);
        for (const Plane* from :
             {static_cast<const Plane*>(nullptr), static_cast<const Plane*>(&plane)}) {
            if (from != nullptr && !planar) {
                continue;
            }
            std::vector<uint32_t> got = c.dest;
            DrawCase(c, set->drawRows, &got, from);
            const long diff = FirstDifference(got, *want);
            EXPECT_EQ(diff, -1) << "case " << n << ", set " << set->name
                                << (from != nullptr ? " from its quads" : "") << ", pixel ("
                                << diff % c.destPitchPixels - kGuard << ", "
                                << diff / c.destPitchPixels - kGuard << ") of a " << c.areaWidth
                                << " by " << c.areaHeight << " area: got " << std::hex
                                << got[static_cast<size_t>(diff)] << " want "
                                << (*want)[static_cast<size_t>(diff)];
            if (diff != -1) {
                return drawn;
            }
            if (from != nullptr && fromPlanes != nullptr) {
                ++*fromPlanes;
            }
        }
    }
    return drawn;
}

constexpr uint32_t kRowsCasesCrc = 0xC63416DCu;

TEST(RasterKernelEquivalence, GlyphRowsOfEverySetMatchTheReference) {
    constexpr int kCases = 6000;
    const std::vector<const KernelSet*> sets = Sets();
    int first, last;
    CaseRange(kCases, &first, &last);
    long drawn = 0;
    uint32_t crc = 0;
    for (int n = first; n <= last; ++n) {
        std::mt19937 rng(0x4B45524Eu + static_cast<uint32_t>(n));
        const RowsCase c = RandomRowsCase(rng);
        std::vector<uint32_t> want;
        drawn += DrawWithEverySet(c, sets, n, &want);
        if (HasFailure()) {
            return; // the first case that differs is enough
        }
        crc = fixture::Crc32(want.data(), want.size() * sizeof(uint32_t), crc);
    }
    if (!Rerunning()) {
        // A variant that drew nothing would agree with a reference that
        // drew nothing: the cases must draw.
        EXPECT_GT(drawn, 1000000);
        if (std::getenv("TEXTFX_PRINT_GOLDEN") != nullptr) {
            std::printf("constexpr uint32_t kRowsCasesCrc = 0x%08Xu;\n", crc);
        } else {
            EXPECT_EQ(crc, kRowsCasesCrc);
        }
    }
}

// Glyphs that are not rotated (b = 0), which the vector sets draw row by
// row with one column run found per glyph, and translations among them
// with kernels of their own (consecutive neighbours loaded straight from
// the rows, the weights the same for every pixel): the random cases above
// reach them only now and then. A glyph on whole pixels samples every
// point at fraction 0xFFxx, both weights 255, which has a kernel of its
// own again; narrow areas give runs shorter than a register, and areas
// that start or end inside the glyph cut its runs short, as a glyph
// clipped at a destination edge does. Scaled steps: up, down to a half
// (the AVX2 set's two-register loads), further down, mirrored, and steps
// so small or so large that a coordinate wraps around within the area.
enum class Fraction { kAny, kWhole, kLowByte };
enum class Extent { kAny, kNarrow, kClipped };
enum class Step { kOnePixel, kScaled };

struct LevelKind {
    const char* name;
    Fraction fraction;
    Extent extent;
    Step step;
    int cases;
};

uint32_t ScaledStep(std::mt19937& rng) {
    const uint32_t one = raster::kFixedOne;
    switch (rng() % 7) {
    case 0: // scaled up
        return one / 8u + rng() % (one - one / 8u);
    case 1: // down to a half
        return one + 1u + rng() % one;
    case 2: // further down
        return 2u * one + rng() % (6u * one);
    case 3: // mirrored
        return 0u - (one / 4u + rng() % (2u * one));
    case 4: // enormous scale: tiny steps
        return 1u + rng() % 64u;
    case 5: // tiny scale: steps that wrap within the area
        return rng() | 0x10000000u;
    default: // exactly one pixel, or next to it
        return one + (rng() % 3u) - 1u;
    }
}

const LevelKind kLevelKinds[] = {
    {"whole pixels", Fraction::kWhole, Extent::kAny, Step::kOnePixel, 800},
    {"fractional", Fraction::kAny, Extent::kAny, Step::kOnePixel, 1000},
    {"weights below one step", Fraction::kLowByte, Extent::kAny, Step::kOnePixel, 200},
    {"short runs", Fraction::kAny, Extent::kNarrow, Step::kOnePixel, 600},
    {"short runs on whole pixels", Fraction::kWhole, Extent::kNarrow, Step::kOnePixel, 300},
    {"clipped", Fraction::kAny, Extent::kClipped, Step::kOnePixel, 600},
    {"clipped on whole pixels", Fraction::kWhole, Extent::kClipped, Step::kOnePixel, 200},
    {"scaled", Fraction::kAny, Extent::kAny, Step::kScaled, 1500},
    {"scaled, short runs", Fraction::kAny, Extent::kNarrow, Step::kScaled, 400},
    {"scaled, clipped", Fraction::kAny, Extent::kClipped, Step::kScaled, 700},
};

// Case n of a kind of level glyph: a random case made level.
RowsCase LevelCase(const LevelKind& kind, int n) {
    std::mt19937 rng(0x57484F4Cu + static_cast<uint32_t>(n) +
                     0x10000u * static_cast<uint32_t>(&kind - kLevelKinds));
    RowsCase c = RandomRowsCase(rng);
    c.a = kind.step == Step::kOnePixel ? raster::kFixedOne : ScaledStep(rng);
    c.b = 0;
    // Some area pixel lands on some scratch pixel, with the area
    // wider than the glyph, narrower, or starting inside it.
    const uint32_t w = c.scratch.width;
    const uint32_t h = c.scratch.height;
    if (kind.extent == Extent::kNarrow) {
        c.areaWidth = 1 + static_cast<int32_t>(rng() % 20u);
    }
    const int32_t sx = kind.extent == Extent::kClipped ? static_cast<int32_t>(rng() % w)
                                                       : static_cast<int32_t>(rng() % (w + 6)) - 3;
    const int32_t sy = static_cast<int32_t>(rng() % (h + 4)) - 2;
    uint32_t fu = rng() & 0xFFFFu;
    uint32_t fv = rng() & 0xFFFFu;
    if (kind.fraction == Fraction::kWhole) {
        fu |= 0xFF00u;
        fv |= 0xFF00u;
    } else if (kind.fraction == Fraction::kLowByte) {
        fu &= 0x01FFu;
        fv &= 0x01FFu;
    }
    // Clipped: the area's first column maps inside the glyph, or
    // (half the time) its last one does.
    const int32_t at = kind.extent == Extent::kClipped && rng() % 2 == 0 ? c.areaWidth - 1 : 0;
    // Some row, or the first, maps onto the scratch image.
    const uint32_t rowAt = rng() % 2 == 0 ? 0u : rng() % static_cast<uint32_t>(c.areaHeight);
    c.u = (static_cast<uint32_t>(sx) << 16) + fu - static_cast<uint32_t>(at) * c.a;
    c.v = (static_cast<uint32_t>(sy) << 16) + fv - rowAt * c.a;
    c.destPitchPixels = static_cast<uint32_t>(c.areaWidth + 2 * kGuard) + rng() % 5u;
    c.dest.resize(static_cast<size_t>(c.areaHeight + 2 * kGuard) * c.destPitchPixels);
    for (uint32_t& p : c.dest) {
        p = rng() | 0xFF000000u;
    }
    return c;
}

TEST(RasterKernelEquivalence, LevelGlyphRowsMatchTheReference) {
    const std::vector<const KernelSet*> sets = Sets();
    for (const LevelKind& kind : kLevelKinds) {
        long drawn = 0;
        for (int n = 0; n < kind.cases; ++n) {
            const RowsCase c = LevelCase(kind, n);
            std::vector<uint32_t> want;
            drawn += DrawWithEverySet(c, sets, n, &want);
            if (HasFailure()) {
                ADD_FAILURE() << kind.name;
                return; // the first case that differs is enough
            }
        }
        EXPECT_GT(drawn, 20L * kind.cases) << kind.name;
    }
}

// Level glyphs of many colours, whose rows the AVX2 set draws two at a
// time where the second row's scratch rows are the first's or one lower
// (one set of horizontal lerps for both), and on one by one from the first
// register with a visible neighbourhood of one colour: glyphs of many
// colours throughout, with a patch of one colour somewhere in a row (the
// pair stops inside the row), of one colour with a patch of many, and
// shaded from top to bottom only (the colours of a row agree, its
// neighbourhoods still of many colours), each translated, scaled and
// clipped, over areas of any width.
enum class Shading { kEverywhere, kOneColourPatch, kManyColourPatch, kTopToBottom };

// Recolours the inside of s as shading says, alphas of every kind (mostly
// visible), the border repeating its neighbours' colours as the scratch
// fill leaves them.
void Shade(Scratch* s, Shading shading, std::mt19937& rng) {
    const uint32_t w = s->width - 2;
    const uint32_t h = s->height - 2;
    const uint32_t colour = rng() & 0x00FFFFFFu;
    // The patch: any rectangle, often starting past the first register.
    const uint32_t x0 = rng() % w, y0 = rng() % h;
    const uint32_t x1 = x0 + 1 + rng() % (w - x0), y1 = y0 + 1 + rng() % (h - y0);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const bool patch = x >= x0 && x < x1 && y >= y0 && y < y1;
            const uint32_t gradient =
                (((x * 255u) / w) << 16) | (((y * 255u) / h) << 8) | (colour & 0xFFu);
            uint32_t c = gradient;
            switch (shading) {
            case Shading::kEverywhere:
                break;
            case Shading::kOneColourPatch:
                c = patch ? colour : gradient;
                break;
            case Shading::kManyColourPatch:
                c = patch ? gradient : colour;
                break;
            case Shading::kTopToBottom:
                c = (colour & 0x00FF00FFu) | ((y * 7u & 0xFFu) << 8);
                break;
            }
            const uint32_t kind = rng() % 8;
            const uint32_t alpha = kind == 0 ? 0u : kind < 4 ? 0xFFu : rng() & 0xFFu;
            s->at(x + 1, y + 1) = (alpha << 24) | c;
        }
        s->at(0, y + 1) = s->at(1, y + 1) & 0x00FFFFFFu;
        s->at(w + 1, y + 1) = s->at(w, y + 1) & 0x00FFFFFFu;
    }
    for (uint32_t x = 0; x < s->width; ++x) {
        s->at(x, 0) = s->at(x, 1) & 0x00FFFFFFu;
        s->at(x, h + 1) = s->at(x, h) & 0x00FFFFFFu;
    }
}

TEST(RasterKernelEquivalence, ManyColourLevelRowsMatchTheReference) {
    const std::vector<const KernelSet*> sets = Sets();
    const LevelKind kinds[] = {
        {"translated", Fraction::kAny, Extent::kAny, Step::kOnePixel, 300},
        {"translated, clipped", Fraction::kAny, Extent::kClipped, Step::kOnePixel, 150},
        {"scaled", Fraction::kAny, Extent::kAny, Step::kScaled, 400},
        {"scaled, clipped", Fraction::kAny, Extent::kClipped, Step::kScaled, 200},
    };
    const struct {
        const char* name;
        Shading shading;
    } shadings[] = {
        {"many colours", Shading::kEverywhere},
        {"a patch of one colour", Shading::kOneColourPatch},
        {"one colour with a patch of many", Shading::kManyColourPatch},
        {"shaded top to bottom", Shading::kTopToBottom},
    };
    for (const auto& shading : shadings) {
        for (const LevelKind& kind : kinds) {
            long drawn = 0;
            for (int n = 0; n < kind.cases; ++n) {
                RowsCase c = LevelCase(kind, n);
                std::mt19937 rng(0x5348414Du + static_cast<uint32_t>(n));
                Shade(&c.scratch, shading.shading, rng);
                std::vector<uint32_t> want;
                drawn += DrawWithEverySet(c, sets, n, &want);
                if (HasFailure()) {
                    ADD_FAILURE() << kind.name << ", " << shading.name;
                    return;
                }
            }
            EXPECT_GT(drawn, 40L * kind.cases) << kind.name << ", " << shading.name;
        }
    }
}

// Glyphs of text as the effects turn them: a few tens of pixels, scaled by
// 0.7 to 1.4 and rotated by any angle, each drawn over the whole area its
// turned bounds cover (or a part of it, as at a destination edge). Their
// rows are short, a few registers each, so every row's last partial
// register, drawn from the loop's own coordinates moved back, and the runs
// shorter than a register at the top and bottom of the glyph are most of
// what the vector sets do here, beside registers of identical
// neighbourhoods inside opaque strokes, which rotated rows sample without
// their shortcut.
// Case n of the turned glyphs of text.
RowsCase TurnedTextCase(int n) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::mt19937 rng(0x54455854u + static_cast<uint32_t>(n));
    RowsCase c = RandomRowsCase(rng);
    const double scale = 0.7 + 0.7 * unit(rng);
    const double theta = 6.283185307179586 * unit(rng);
    c.a = static_cast<uint32_t>(static_cast<int32_t>(65536.0 * trig::Cos(theta) / scale));
    c.b = static_cast<uint32_t>(static_cast<int32_t>(65536.0 * trig::Sin(theta) / scale));
    const double w = c.scratch.width;
    const double h = c.scratch.height;
    const int32_t side = static_cast<int32_t>(scale * std::sqrt(w * w + h * h)) + 3;
    c.areaWidth = side;
    c.areaHeight = side;
    if (rng() % 4 == 0) {
        // Clipped: the area is a corner or an edge strip of the whole.
        c.areaWidth = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(side));
    }
    // The whole area's centre on the scratch image's centre, with any
    // fraction.
    const uint32_t cx = static_cast<uint32_t>(side / 2);
    const uint32_t cy = static_cast<uint32_t>(side / 2);
    const uint32_t fu = rng() & 0xFFFFu;
    const uint32_t fv = rng() & 0xFFFFu;
    c.u = (c.scratch.width << 15) + fu - c.a * cx - c.b * cy;
    c.v = (c.scratch.height << 15) + fv + c.b * cx - c.a * cy;
    c.destPitchPixels = static_cast<uint32_t>(c.areaWidth + 2 * kGuard) + rng() % 5u;
    c.dest.resize(static_cast<size_t>(c.areaHeight + 2 * kGuard) * c.destPitchPixels);
    for (uint32_t& p : c.dest) {
        p = rng() % 2 == 0 ? rng() : (rng() | 0xFF000000u);
    }
    return c;
}

TEST(RasterKernelEquivalence, RotatedTextGlyphRowsMatchTheReference) {
    constexpr int kCases = 2500;
    const std::vector<const KernelSet*> sets = Sets();
    int first, last;
    CaseRange(kCases, &first, &last);
    long drawn = 0;
    for (int n = first; n <= last; ++n) {
        const RowsCase c = TurnedTextCase(n);
        std::vector<uint32_t> want;
        drawn += DrawWithEverySet(c, sets, n, &want);
        if (HasFailure()) {
            return; // the first case that differs is enough
        }
    }
    if (!Rerunning()) {
        EXPECT_GT(drawn, 100L * kCases);
    }
}

// ---------------------------------------------------------------------------
// Glyphs of one colour, which a set with planes of alpha quads draws from
// the plane.

// Every scratch pixel given colour's bits, its alpha kept or scaled by
// m / 256 as an opacity below one leaves it.
void MakeOneColour(Scratch* s, uint32_t colour, uint32_t m) {
    for (uint32_t& p : s->px) {
        p = raster::ScaleAlpha((p & 0xFF000000u) | colour, m);
    }
}

// The cases of the tests above, every kind of glyph turned one colour, half
// of them with an opacity below one: any mapping, level glyphs of every
// kind (translated on whole pixels and between them, scaled up, down and
// mirrored, short runs, clipped runs) and turned glyphs of text.
TEST(RasterKernelEquivalence, OneColourGlyphsFromTheirQuadsMatchTheReference) {
    const std::vector<const KernelSet*> sets = Sets();
    bool planar = false;
    for (const KernelSet* set : sets) {
        planar = planar || set->fillQuads != nullptr;
    }
    struct Mapping {
        const char* name;
        int cases;
        RowsCase (*make)(int n);
    };
    const Mapping mappings[] = {
        {"any mapping", 3000,
         [](int n) {
             std::mt19937 rng(0x4B45524Eu + static_cast<uint32_t>(n));
             return RandomRowsCase(rng);
         }},
        {"turned text", 1500, TurnedTextCase},
    };
    const auto check = [&](const char* name, int cases, const auto& make) {
        long drawn = 0, fromPlanes = 0;
        for (int n = 0; n < cases; ++n) {
            RowsCase c = make(n);
            std::mt19937 rng(0x0C010000u + static_cast<uint32_t>(n));
            const uint32_t colour = rng() & 0x00FFFFFFu;
            const uint32_t m = n % 2 == 0 ? 256u : rng() % 257u;
            MakeOneColour(&c.scratch, colour, m);
            std::vector<uint32_t> want;
            drawn += DrawWithEverySet(c, sets, n, &want, &fromPlanes);
            if (HasFailure()) {
                ADD_FAILURE() << name;
                return false;
            }
        }
        EXPECT_GT(drawn, 10L * cases) << name;
        if (planar) {
            // Every case is one colour: every set that builds planes drew from one.
            EXPECT_EQ(fromPlanes, static_cast<long>(cases)) << name;
        }
        return true;
    };
    for (const Mapping& mapping : mappings) {
        if (!check(mapping.name, mapping.cases, mapping.make)) {
            return;
        }
    }
    for (const LevelKind& kind : kLevelKinds) {
        if (!check(kind.name, kind.cases / 2, [&kind](int n) { return LevelCase(kind, n); })) {
            return;
        }
    }
}

// The plane of every set that builds one against the reference's, on glyphs
// of one colour and on glyphs with a single pixel of another colour
// anywhere, at a corner or on the border, which must be told apart.
TEST(RasterKernelEquivalence, QuadFillOfEverySetMatchesTheReference) {
    constexpr int kCases = 3000;
    const std::vector<const KernelSet*> sets = Sets();
    int first, last;
    CaseRange(kCases, &first, &last);
    long oneColour = 0;
    for (int n = first; n <= last; ++n) {
        std::mt19937 rng(0x0F111000u + static_cast<uint32_t>(n));
        Scratch s = RandomScratch(rng);
        const uint32_t colour = rng() & 0x00FFFFFFu;
        const uint32_t m = n % 2 == 0 ? 256u : rng() % 257u;
        MakeOneColour(&s, colour, m);
        const uint32_t x = rng() % s.width;
        const uint32_t y = rng() % s.height;
        switch (n % 4) {
        case 0:
            break;
        case 1: // anywhere
            s.at(x, y) ^= 1u << (rng() % 24u);
            break;
        case 2: // a corner
            s.at(rng() % 2 == 0 ? 0 : s.width - 1, rng() % 2 == 0 ? 0 : s.height - 1) ^=
                0x00800000u;
            break;
        default: // the last column or the last row
            (rng() % 2 == 0 ? s.at(s.width - 1, y) : s.at(x, s.height - 1)) ^= 0x00000001u;
            break;
        }
        Plane want;
        want.pitchPixels = s.width - 1;
        want.words.assign(static_cast<size_t>(s.height - 1) * want.pitchPixels, 0xDEADBEEFu);
        const raster::QuadFill job{s.px.data(),       static_cast<ptrdiff_t>(s.pitchPixels) * 4,
                                   want.words.data(), static_cast<ptrdiff_t>(want.pitchPixels) * 4,
                                   s.width,           s.height};
        const bool wantOne = raster::FillQuadsReference(job, &want.colour);
        ASSERT_EQ(wantOne, n % 4 == 0) << "case " << n;
        oneColour += wantOne;
        for (const KernelSet* set : sets) {
            Plane got;
            const uint32_t pad = static_cast<uint32_t>(n) % 3u;
            const bool gotOne = BuildPlane(s, *set, pad, &got);
            if (set->fillQuads == nullptr) {
                continue;
            }
            ASSERT_EQ(gotOne, wantOne) << "case " << n << ", set " << set->name;
            if (!wantOne) {
                continue;
            }
            EXPECT_EQ(got.colour, colour) << "case " << n << ", set " << set->name;
            for (uint32_t r = 0; r + 1 < s.height; ++r) {
                for (uint32_t k = 0; k + 1 < s.width; ++k) {
                    const uint32_t g = got.words[static_cast<size_t>(r) * got.pitchPixels + k];
                    const uint32_t w = want.words[static_cast<size_t>(r) * want.pitchPixels + k];
                    ASSERT_EQ(g, w) << "case " << n << ", set " << set->name << ", quad (" << k
                                    << ", " << r << ") of " << s.width << " by " << s.height;
                }
            }
        }
    }
    if (!Rerunning()) {
        EXPECT_EQ(oneColour, kCases / 4);
    }
}

// ---------------------------------------------------------------------------
// The scratch fill: the opacity copy with its border.

TEST(RasterKernelEquivalence, ScratchFillOfEverySetMatchesTheReference) {
    constexpr int kCases = 3000;
    const std::vector<const KernelSet*> sets = Sets();
    int first, last;
    CaseRange(kCases, &first, &last);
    for (int n = first; n <= last; ++n) {
        std::mt19937 rng(0x0C0B0000u + static_cast<uint32_t>(n));
        const uint32_t widthRange = rng() % 4 == 0 ? 9u : 120u;
        const uint32_t w = 1 + rng() % widthRange;
        const uint32_t h = 1 + rng() % 30u;
        const uint32_t factors[] = {0u, 1u, 127u, 128u, 255u, 256u};
        const uint32_t m = rng() % 2 == 0 ? factors[rng() % 6] : rng() % 257u;
        const uint32_t glyphPitch = w + (rng() % 3 == 0 ? rng() % 5u : 0u);
        const uint32_t scratchPitch = w + 2 + (rng() % 3 == 0 ? rng() % 5u : 0u);
        // Exactly as long as the last row needs: a read or write past it
        // is caught by the address sanitizer.
        std::vector<uint32_t> glyph(static_cast<size_t>(h - 1) * glyphPitch + w);
        for (uint32_t& p : glyph) {
            p = rng() % 3 == 0 ? (rng() | 0xFF000000u) : rng();
        }
        const size_t scratchSize = static_cast<size_t>(h + 1) * scratchPitch + w + 2;
        std::vector<uint32_t> want(scratchSize, 0xDEADBEEFu);
        const raster::ScratchFill wantJob{want.data(),
                                          static_cast<ptrdiff_t>(scratchPitch) * 4,
                                          glyph.data(),
                                          static_cast<ptrdiff_t>(glyphPitch) * 4,
                                          w,
                                          h,
                                          m};
        raster::FillScratchReference(wantJob);
        for (const KernelSet* set : sets) {
            std::vector<uint32_t> got(scratchSize, 0xDEADBEEFu);
            raster::ScratchFill job = wantJob;
            job.scratch = got.data();
            set->fillScratch(job);
            const long diff = FirstDifference(got, want);
            ASSERT_EQ(diff, -1) << "case " << n << ", set " << set->name << ", " << w << " by " << h
                                << ", m " << m << ", scratch pixel (" << diff % scratchPitch << ", "
                                << diff / scratchPitch << ")";
        }
    }
}

// ---------------------------------------------------------------------------
// The blur row.

// The blur row of every set on one row against the reference, pixel for
// pixel; adds to *written the destination pixels the reference changed.
void ExpectBlurRowOfEverySet(const std::vector<const KernelSet*>& sets,
                             const raster::BlurRowParams& params,
                             const std::vector<uint32_t>& source, const std::vector<uint32_t>& dest,
                             uint32_t outCount, long* written) {
    const auto count = static_cast<uint32_t>(source.size());
    std::vector<uint32_t> want = dest;
    raster::BlurRowReference(params, want.data() + 1, source.data(), count, outCount);
    for (size_t i = 0; i < want.size(); ++i) {
        *written += want[i] != dest[i];
    }
    for (const KernelSet* set : sets) {
        std::vector<uint32_t> got = dest;
        set->blurRow(params, got.data() + 1, source.data(), count, outCount);
        const long diff = FirstDifference(got, want);
        ASSERT_EQ(diff, -1) << "set " << set->name << ", pixel " << diff - 1 << " of " << count
                            << " (" << outCount << " out): got " << std::hex
                            << got[static_cast<size_t>(diff)] << " want "
                            << want[static_cast<size_t>(diff)];
    }
}

TEST(RasterKernelEquivalence, BlurRowOfEverySetMatchesTheReference) {
    constexpr int kCases = 2500;
    const std::vector<const KernelSet*> sets = Sets();
    int first, last;
    CaseRange(kCases, &first, &last);
    long written = 0;
    for (int n = first; n <= last; ++n) {
        std::mt19937 rng(0xB1C00000u + static_cast<uint32_t>(n));
        const uint32_t count = 1 + (rng() % 5 == 0 ? rng() % 4u : rng() % 700u);
        const uint32_t outCount = rng() % 4 == 0 ? 1 + rng() % count : count;
        int32_t window;
        switch (rng() % 5) {
        case 0:
            window = 1 + static_cast<int32_t>(rng() % 4);
            break;
        case 1:
            window = 4096 - static_cast<int32_t>(rng() % 3);
            break;
        case 2: // wider than the row
            window = static_cast<int32_t>(count) + static_cast<int32_t>(rng() % 50);
            break;
        default:
            window = 1 + static_cast<int32_t>(rng() % 160);
            break;
        }
        const uint32_t factors[] = {0u, 1u, 160u, 255u, 256u, 257u, 1000u, 65536u, 0xFFFFFFFFu};
        const uint32_t factor = rng() % 3 == 0 ? rng() : factors[rng() % 9];
        BlurKernel kernel;
        kernel.Configure(window, factor);
        raster::BlurRowParams params = kernel.RowParams();
        // Without the product the vector rows look the weights up.
        if (rng() % 6 == 0) {
            params.productMultiplier = 0;
        }
        std::vector<uint32_t> source(count);
        const uint32_t kind = rng() % 5;
        uint32_t runValue = 0, runLeft = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t edge[] = {0x00000000u, 0x01FFFFFFu, 0x02000000u,
                                     0xFE000000u, 0xFE000001u, 0xFFFFFFFFu};
            switch (kind) {
            case 0:
                source[i] = rng();
                break;
            case 1: // premultiplied text: runs of transparent and opaque
                source[i] = (i / 7) % 3 == 0 ? 0u : (rng() % 2 == 0 ? 0xFFFFFFFFu : 0x80402010u);
                break;
            case 2:
                source[i] = edge[rng() % 6];
                break;
            case 3:
                source[i] = rng() % 2 == 0 ? 0u : rng();
                break;
            default: { // runs of one value, as composed text has: faint margins, solid strokes
                if (runLeft == 0) {
                    const uint32_t values[] = {0u, 0x01000000u, 0x02000000u, 0xFF204080u,
                                               static_cast<uint32_t>(rng())};
                    runValue = values[rng() % 5];
                    runLeft = 1 + rng() % 24;
                }
                source[i] = runValue;
                --runLeft;
                break;
            }
            }
        }
        std::vector<uint32_t> dest(count + 9);
        for (uint32_t& p : dest) {
            p = rng();
        }
        ExpectBlurRowOfEverySet(sets, params, source, dest, outCount, &written);
        if (HasFatalFailure()) {
            FAIL() << "case " << n << ", window " << window << ", factor " << factor;
        }
    }
    if (!Rerunning()) {
        EXPECT_GT(written, 100000);
    }
}

// Rows as long as a destination may be, each count class against each
// window class: windows a few pixels wide, text-sized, about the row's own
// length, at the vector rows' limits of kept weights and at the widest,
// on rows of text-like runs (transparent gaps, flat strokes, premultiplied
// edges), so that the inner steps, the steps at both ends and the one-by-one
// tail all meet every kind of window.
TEST(RasterKernelEquivalence, BlurRowOfEverySetMatchesTheReferenceOnLongRows) {
    constexpr int kCases = 240;
    const std::vector<const KernelSet*> sets = Sets();
    int first, last;
    CaseRange(kCases, &first, &last);
    long written = 0;
    for (int n = first; n <= last; ++n) {
        std::mt19937 rng(0xB1C10000u + static_cast<uint32_t>(n));
        const uint32_t countFrom[] = {1, 9, 65, 701};
        const uint32_t countTo[] = {8, 64, 700, 4096};
        const int countClass = n % 4;
        const uint32_t count =
            countFrom[countClass] + rng() % (countTo[countClass] - countFrom[countClass] + 1);
        const uint32_t outCount = rng() % 3 == 0 ? 1 + rng() % count : count;
        const int32_t c = static_cast<int32_t>(count);
        const int32_t windowFrom[] = {1, 9, 65, 1008, std::max(1, c - 8), 4000};
        const int32_t windowTo[] = {8, 64, 200, 1024, c + 8, 4096};
        const int windowClass = (n / 4) % 6;
        const int32_t window =
            windowFrom[windowClass] +
            static_cast<int32_t>(
                rng() % static_cast<uint32_t>(windowTo[windowClass] - windowFrom[windowClass] + 1));
        const uint32_t factors[] = {256u, 160u, 1u, 255u, static_cast<uint32_t>(rng() % 257u),
                                    1000u};
        const uint32_t factor = factors[(n / 24) % 6];
        BlurKernel kernel;
        kernel.Configure(window, factor);
        const raster::BlurRowParams params = kernel.RowParams();
        std::vector<uint32_t> source(count);
        for (uint32_t i = 0; i < count;) {
            const uint32_t run = 1 + rng() % 40;
            const uint32_t kind = rng() % 4;
            const uint32_t alpha = rng() % 256;
            const uint32_t flat = (alpha << 24) | ((rng() % (alpha + 1)) << 16) |
                                  ((rng() % (alpha + 1)) << 8) | (rng() % (alpha + 1));
            for (uint32_t t = 0; t < run && i < count; ++t, ++i) {
                const uint32_t a = rng() % 256;
                const uint32_t edge = (a << 24) | ((rng() % (a + 1)) << 16) |
                                      ((rng() % (a + 1)) << 8) | (rng() % (a + 1));
                const uint32_t pick[] = {0u, flat, edge, static_cast<uint32_t>(rng())};
                source[i] = pick[kind];
            }
        }
        std::vector<uint32_t> dest(count + 9);
        for (uint32_t& p : dest) {
            p = rng();
        }
        ExpectBlurRowOfEverySet(sets, params, source, dest, outCount, &written);
        if (HasFatalFailure()) {
            FAIL() << "case " << n << ", window " << window << ", factor " << factor;
        }
    }
    if (!Rerunning()) {
        EXPECT_GT(written, 100000);
    }
}

// ---------------------------------------------------------------------------
// Whole draws through CDImage, and the golden catalogue, with every set.

struct DrawRun {
    std::vector<uint32_t> pixels;
    long drawn = 0;
};

// Random glyphs drawn one after another into one destination, through the
// setters as the effects call them, with opacity changes that rebuild the
// scratch images.
DrawRun DrawRandomGlyphs(uint32_t seed) {
    constexpr uint32_t kW = 200, kH = 150;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    CImage* dest = CImage::New(kW, kH);
    DrawRun run;
    if (dest == nullptr) {
        return run;
    }
    for (uint32_t y = 0; y < kH; ++y) {
        for (uint32_t x = 0; x < kW; ++x) {
            *dest->PixelAt(static_cast<int32_t>(x), static_cast<int32_t>(y)) = rng() | 0xFF000000u;
        }
    }
    for (int g = 0; g < 40; ++g) {
        const Scratch shape = RandomScratch(rng);
        const uint32_t w = shape.width - 2, h = shape.height - 2;
        CImage* img = CImage::New(w, h);
        if (img == nullptr) {
            break;
        }
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                *img->PixelAt(static_cast<int32_t>(x), static_cast<int32_t>(y)) =
                    shape.px[static_cast<size_t>(y + 1) * shape.pitchPixels + x + 1];
            }
        }
        CDImage glyph;
        glyph.SetImage(img, 0, false, 0);
        for (int frame = 0; frame < 3; ++frame) {
            glyph.SetOpacity(frame == 1 ? unit(rng) : 1.0f, 0);
            glyph.SetScale(rng() % 4 == 0 ? 1.0f : 0.3f + 2.5f * unit(rng), true);
            glyph.SetRotation(rng() % 3 == 0 ? 0.0f : 6.3f * unit(rng), true);
            const float x = unit(rng) * kW;
            const float y = unit(rng) * kH;
            glyph.SetPosition(C2Vector(x, y), 0);
            glyph.Draw(1, dest);
        }
        glyph.SetImage(nullptr, 0, false, 0);
        delete img;
    }
    for (uint32_t y = 0; y < kH; ++y) {
        for (uint32_t x = 0; x < kW; ++x) {
            run.pixels.push_back(*dest->PixelAt(static_cast<int32_t>(x), static_cast<int32_t>(y)));
        }
    }
    delete dest;
    return run;
}

TEST(RasterKernelEquivalence, WholeDrawsAreTheSameWithEverySet) {
    const std::vector<const KernelSet*> sets = Sets();
    int first, last;
    CaseRange(40, &first, &last);
    for (int n = first; n <= last; ++n) {
        std::vector<uint32_t> want;
        for (const KernelSet* set : sets) {
            KernelSetScope scope(set);
            const DrawRun got = DrawRandomGlyphs(0x0D4A0000u + static_cast<uint32_t>(n));
            ASSERT_FALSE(got.pixels.empty());
            if (set == sets[0]) {
                want = got.pixels;
                continue;
            }
            const long diff = FirstDifference(got.pixels, want);
            ASSERT_EQ(diff, -1) << "case " << n << ", set " << set->name << ", pixel ("
                                << diff % 200 << ", " << diff / 200 << ")";
        }
    }
}

TEST(RasterKernelEquivalence, GoldenCatalogueFramesAreTheSameWithEverySet) {
    const std::vector<const KernelSet*> sets = Sets();
    for (int e = 0; e < kCatalogEffects; ++e) {
        for (uint32_t direction : {1u, 0u}) {
            const char* name = kAnimCatalog[e].name;
            std::vector<uint32_t> want;
            // The scatter and spring frames depend on how far the shared
            // generators have been drawn: every set starts from one state.
            const CRandomTable scatter = scatterRandom;
            const CRandomTable spring = springRandom;
            for (const KernelSet* set : sets) {
                KernelSetScope scope(set);
                scatterRandom = scatter;
                springRandom = spring;
                const fixture::GoldenRun run = fixture::RunGolden(name, direction);
                ASSERT_TRUE(run.constructed) << name;
                if (set == sets[0]) {
                    want = run.frameCrcs;
                } else {
                    EXPECT_EQ(run.frameCrcs, want)
                        << name << " direction " << direction << ", set " << set->name;
                }
            }
            scatterRandom = scatter;
            springRandom = spring;
        }
    }
}

// Translated glyphs of many colours whose rows leave a partial last
// register, which the AVX2 set draws two rows at a time like the rest:
// many colours up to the right edge, a patch of one colour at the right
// edge (the pair declines in the last register and those rows finish one
// by one), and transparent columns at the right edge (the last register
// has few or no visible lanes); every inner width from 8 to 40, so that
// the last register comes in every length.
TEST(RasterKernelEquivalence, TranslatedManyColourTailsMatchTheReference) {
    const std::vector<const KernelSet*> sets = Sets();
    enum class Edge { kManyColours, kOneColour, kTransparent };
    const struct {
        const char* name;
        Edge edge;
    } edges[] = {
        {"many colours to the edge", Edge::kManyColours},
        {"one colour at the edge", Edge::kOneColour},
        {"transparent at the edge", Edge::kTransparent},
    };
    constexpr int kCases = 198;
    for (const auto& edge : edges) {
        long drawn = 0;
        for (int n = 0; n < kCases; ++n) {
            std::mt19937 rng(0x5441494Cu + static_cast<uint32_t>(n) +
                             0x10000u * static_cast<uint32_t>(edge.edge));
            RowsCase c;
            Scratch& s = c.scratch;
            const uint32_t w = 8u + static_cast<uint32_t>(n) % 33u;
            const uint32_t h = 2u + rng() % 20u;
            s.width = w + 2;
            s.height = h + 2;
            s.pitchPixels = s.width + rng() % 3u;
            s.px.assign(static_cast<size_t>(s.height - 1) * s.pitchPixels + s.width, 0u);
            Shade(&s, Shading::kEverywhere, rng);
            // The last one to three inner columns, then the border again.
            const uint32_t k = 1u + rng() % 3u;
            const uint32_t colour = rng() & 0x00FFFFFFu;
            for (uint32_t y = 1; y <= h; ++y) {
                for (uint32_t x = w + 1 - k; x <= w; ++x) {
                    uint32_t& p = s.at(x, y);
                    if (edge.edge == Edge::kOneColour) {
                        p = (p & 0xFF000000u) | 0x80000000u | colour;
                    } else if (edge.edge == Edge::kTransparent) {
                        p &= 0x00FFFFFFu;
                    }
                }
                s.at(w + 1, y) = s.at(w, y) & 0x00FFFFFFu;
            }
            for (uint32_t x = 0; x < s.width; ++x) {
                s.at(x, 0) = s.at(x, 1) & 0x00FFFFFFu;
                s.at(x, h + 1) = s.at(x, h) & 0x00FFFFFFu;
            }
            // The area covers the glyph and a little more on either side;
            // both weights 0xFF would take the whole-pixel kernel instead.
            c.areaWidth = static_cast<int32_t>(s.width + rng() % 5u);
            c.areaHeight = static_cast<int32_t>(s.height + rng() % 3u);
            c.a = raster::kFixedOne;
            c.b = 0;
            uint32_t fu = rng() & 0xFFFFu;
            const uint32_t fv = rng() & 0xFFFFu;
            if ((fu >> 8) == 0xFFu && (fv >> 8) == 0xFFu) {
                fu ^= 0x100u;
            }
            c.u = (0u - (rng() % 3u << 16)) + fu;
            c.v = (0u - (rng() % 2u << 16)) + fv;
            c.destPitchPixels = static_cast<uint32_t>(c.areaWidth + 2 * kGuard) + rng() % 5u;
            c.dest.resize(static_cast<size_t>(c.areaHeight + 2 * kGuard) * c.destPitchPixels);
            for (uint32_t& p : c.dest) {
                p = rng() % 2 == 0 ? rng() : rng() | 0xFF000000u;
            }
            std::vector<uint32_t> want;
            drawn += DrawWithEverySet(c, sets, n, &want);
            if (HasFailure()) {
                ADD_FAILURE() << edge.name << ", inner width " << w;
                return;
            }
        }
        EXPECT_GT(drawn, 50L * kCases) << edge.name;
    }
}

// Level glyphs of one colour scaled up or down to no less than half, over
// areas far wider than the cases above: rows of many registers from the
// plane, runs longer than a set may work out ahead for all rows at once
// (it must go on with the rest of the row the plain way), and runs
// clipped at either end of the glyph.
TEST(RasterKernelEquivalence, WideLevelOneColourRowsMatchTheReference) {
    const std::vector<const KernelSet*> sets = Sets();
    bool planar = false;
    for (const KernelSet* set : sets) {
        planar = planar || set->fillQuads != nullptr;
    }
    constexpr int kCases = 600;
    const uint32_t one = raster::kFixedOne;
    long drawn = 0, fromPlanes = 0;
    int longRuns = 0, halved = 0;
    for (int n = 0; n < kCases; ++n) {
        std::mt19937 rng(0x57494445u + static_cast<uint32_t>(n));
        // A glyph wide enough for long rows.
        RowsCase c = RandomRowsCase(rng);
        while (c.scratch.width < 50) {
            c = RandomRowsCase(rng);
        }
        // Scaled up (as far as eight times) or down to no less than half,
        // now and then by exactly one or two pixels.
        switch (rng() % 8) {
        case 0:
            c.a = one;
            break;
        case 1:
            c.a = 2u * one;
            break;
        case 2:
        case 3:
            c.a = one / 8u + rng() % (one - one / 8u);
            break;
        case 4:
        case 5:
            c.a = one / 8u + rng() % (one / 8u);
            break;
        default:
            c.a = one + 1u + rng() % one;
            break;
        }
        c.b = 0;
        halved += c.a > one;
        c.areaWidth = 8 + static_cast<int32_t>(rng() % 900u);
        c.areaHeight = 1 + static_cast<int32_t>(rng() % 12u);
        const uint32_t w = c.scratch.width;
        const uint32_t h = c.scratch.height;
        // Often near the glyph's left edge, for the longest rows.
        const int32_t sx = static_cast<int32_t>(rng() % (rng() % 2 == 0 ? 6u : w + 6)) - 3;
        const int32_t sy = static_cast<int32_t>(rng() % (h + 4)) - 2;
        // The glyph's first column under the area's first pixel, or past
        // it: the area starts left of the glyph.
        const uint32_t lead = rng() % 2 == 0 ? 0u : rng() % 40u;
        c.u = (static_cast<uint32_t>(sx) << 16) + (rng() & 0xFFFFu) - lead * c.a;
        c.v = (static_cast<uint32_t>(sy) << 16) + (rng() & 0xFFFFu);
        c.destPitchPixels = static_cast<uint32_t>(c.areaWidth + 2 * kGuard) + rng() % 5u;
        c.dest.resize(static_cast<size_t>(c.areaHeight + 2 * kGuard) * c.destPitchPixels);
        for (uint32_t& p : c.dest) {
            p = rng() % 2 == 0 ? rng() : (rng() | 0xFF000000u);
        }
        const uint32_t colour = rng() & 0x00FFFFFFu;
        MakeOneColour(&c.scratch, colour, n % 2 == 0 ? 256u : rng() % 257u);
        const raster::InsideRun run =
            raster::FindInsideRun(c.areaWidth, c.u, 0u, c.a, 0u, (w - 1) * one - 1u, 0u);
        longRuns += run.end - run.first > 300;
        std::vector<uint32_t> want;
        drawn += DrawWithEverySet(c, sets, n, &want, &fromPlanes);
        if (HasFailure()) {
            ADD_FAILURE() << "case " << n;
            return;
        }
    }
    EXPECT_GT(drawn, 100L * kCases);
    // Enough of the rows are long, and enough scaled down, to reach every
    // path.
    EXPECT_GT(longRuns, kCases / 12);
    EXPECT_GT(halved, kCases / 5);
    if (planar) {
        EXPECT_EQ(fromPlanes, static_cast<long>(kCases));
    }
}

// Level glyphs of many colours over destinations of any alpha, which the
// pairs of rows keep where no neighbourhood is visible and clear where one
// blends: translated and scaled, shaded throughout, from top to bottom
// only, or with a patch of one colour, and with whole transparent scratch
// rows here and there, so that one row of a pair has nothing to draw in
// a register where the other has.
TEST(RasterKernelEquivalence, ManyColourLevelRowsKeepTheDestinationAlpha) {
    const std::vector<const KernelSet*> sets = Sets();
    const LevelKind kinds[] = {
        {"translated", Fraction::kAny, Extent::kAny, Step::kOnePixel, 250},
        {"scaled", Fraction::kAny, Extent::kAny, Step::kScaled, 350},
    };
    const struct {
        const char* name;
        Shading shading;
    } shadings[] = {
        {"many colours", Shading::kEverywhere},
        {"shaded top to bottom", Shading::kTopToBottom},
        {"a patch of one colour", Shading::kOneColourPatch},
    };
    for (const auto& shading : shadings) {
        for (const LevelKind& kind : kinds) {
            long drawn = 0;
            long overPartial = 0;
            for (int n = 0; n < kind.cases; ++n) {
                RowsCase c = LevelCase(kind, n);
                std::mt19937 rng(0x44414C50u + static_cast<uint32_t>(n));
                Shade(&c.scratch, shading.shading, rng);
                Scratch& s = c.scratch;
                for (uint32_t y = 1; y + 1 < s.height; ++y) {
                    if (rng() % 4 == 0) {
                        for (uint32_t x = 0; x < s.width; ++x) {
                            s.at(x, y) &= 0x00FFFFFFu;
                        }
                    }
                }
                for (uint32_t& p : c.dest) {
                    const uint32_t alpha = rng() % 3;
                    p = (rng() & 0x00FFFFFFu) | (alpha == 0   ? 0u
                                                 : alpha == 1 ? rng() << 24
                                                              : 0xFF000000u);
                }
                std::vector<uint32_t> want;
                drawn += DrawWithEverySet(c, sets, n, &want);
                if (HasFailure()) {
                    ADD_FAILURE() << kind.name << ", " << shading.name;
                    return;
                }
                // Pixels drawn over a destination alpha below 255, which a
                // blend clears and an opaque sample sets.
                for (size_t k = 0; k < want.size(); ++k) {
                    overPartial += want[k] != c.dest[k] && (c.dest[k] >> 24) != 0xFFu;
                }
            }
            EXPECT_GT(drawn, 30L * kind.cases) << kind.name << ", " << shading.name;
            EXPECT_GT(overPartial, 10L * kind.cases) << kind.name << ", " << shading.name;
        }
    }
}

// Glyphs of text shrunk far, as lines of text marching in leave them, or
// seen nearly edge on: turned areas from one pixel to a few registers
// wide, every width in turn, each a strip anywhere across the glyph's
// turned bounds (so clipped on either side, or empty), of one colour with
// and without an opacity below one (drawn from the plane) and of any
// colours; now and then with both steps just past half the coordinate
// range, so that the coordinates wrap at every pixel and a row's points
// come inside at every other one: only the first of those runs is drawn.
TEST(RasterKernelEquivalence, NarrowTurnedGlyphRowsMatchTheReference) {
    constexpr int kCases = 2400;
    constexpr int kWidths = 40;
    const std::vector<const KernelSet*> sets = Sets();
    bool planar = false;
    for (const KernelSet* set : sets) {
        planar = planar || set->fillQuads != nullptr;
    }
    int first, last;
    CaseRange(kCases, &first, &last);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    long drawn = 0, fromPlanes = 0, oneColour = 0;
    int wrapping = 0, drawnStrips = 0;
    for (int n = first; n <= last; ++n) {
        std::mt19937 rng(0x4E415257u + static_cast<uint32_t>(n));
        RowsCase c = RandomRowsCase(rng);
        const bool wraps = n % 16 == 15;
        wrapping += wraps;
        const double scale = 0.1 + 0.9 * unit(rng);
        const double theta = 6.283185307179586 * unit(rng);
        c.a = static_cast<uint32_t>(static_cast<int32_t>(65536.0 * trig::Cos(theta) / scale));
        c.b = static_cast<uint32_t>(static_cast<int32_t>(65536.0 * trig::Sin(theta) / scale));
        if (wraps) {
            // Half the range and up to half a pixel either way.
            c.a = 0x80000000u + rng() % 65536u - 32768u;
            c.b = 0x80000000u + rng() % 65536u - 32768u;
        }
        const double w = c.scratch.width;
        const double h = c.scratch.height;
        const int32_t side =
            wraps ? 30 : static_cast<int32_t>(scale * std::sqrt(w * w + h * h)) + 3;
        c.areaWidth = 1 + n % kWidths;
        c.areaHeight = side;
        // The strip's place across the whole area, from a little left of it
        // to a little right, the whole area's centre on the glyph's.
        const int32_t left =
            static_cast<int32_t>(rng() % static_cast<uint32_t>(side + 8)) - 4 - c.areaWidth / 2;
        // (A wrapping mapping starts at the centre.)
        const uint32_t cx = wraps ? 0u : static_cast<uint32_t>(side / 2 - left);
        const uint32_t cy = wraps ? 0u : static_cast<uint32_t>(side / 2);
        c.u = (c.scratch.width << 15) + (rng() & 0xFFFFu) - c.a * cx - c.b * cy;
        c.v = (c.scratch.height << 15) + (rng() & 0xFFFFu) + c.b * cx - c.a * cy;
        c.destPitchPixels = static_cast<uint32_t>(c.areaWidth + 2 * kGuard) + rng() % 5u;
        c.dest.assign(static_cast<size_t>(c.areaHeight + 2 * kGuard) * c.destPitchPixels, 0u);
        for (uint32_t& p : c.dest) {
            p = rng() % 2 == 0 ? rng() : (rng() | 0xFF000000u);
        }
        if (n % 3 != 2) {
            const uint32_t colour = rng() & 0x00FFFFFFu;
            MakeOneColour(&c.scratch, colour, n % 2 == 0 ? 256u : rng() % 257u);
            ++oneColour;
        }
        std::vector<uint32_t> want;
        const long changed = DrawWithEverySet(c, sets, n, &want, &fromPlanes);
        if (HasFailure()) {
            ADD_FAILURE() << "case " << n << (wraps ? ", wrapping" : "");
            return;
        }
        drawn += changed;
        drawnStrips += changed > 0;
    }
    if (!Rerunning()) {
        EXPECT_GT(wrapping, kCases / 20);
        // Most strips cross the glyph and draw.
        EXPECT_GT(drawnStrips, kCases / 2);
        EXPECT_GT(drawn, 20L * kCases);
        if (planar) {
            // Every glyph made one colour drew from its plane too (and
            // any of the others that happens to be of one colour).
            EXPECT_GE(fromPlanes, oneColour);
        }
    }
}

// Case c's mapping turned by theta and scaled by scale about the centre of
// its scratch image (extent: its larger side), any fraction, over a square
// area that holds the whole turned image; its destination sized to match.
void TurnAboutTheCentre(RowsCase* c, double scale, double theta, uint32_t extent,
                        std::mt19937& rng) {
    const Scratch& s = c->scratch;
    c->a = static_cast<uint32_t>(static_cast<int32_t>(65536.0 * trig::Cos(theta) / scale));
    c->b = static_cast<uint32_t>(static_cast<int32_t>(65536.0 * trig::Sin(theta) / scale));
    const int32_t side = static_cast<int32_t>(scale * std::sqrt(2.0) * extent) + 3;
    c->areaWidth = side;
    c->areaHeight = side;
    const uint32_t centre = static_cast<uint32_t>(side / 2);
    c->u = (s.width << 15) + (rng() & 0xFFFFu) - c->a * centre - c->b * centre;
    c->v = (s.height << 15) + (rng() & 0xFFFFu) + c->b * centre - c->a * centre;
    c->destPitchPixels = static_cast<uint32_t>(side + 2 * kGuard) + rng() % 5u;
    c->dest.resize(static_cast<size_t>(side + 2 * kGuard) * c->destPitchPixels);
}

// Glyphs of strokes with wide transparent gaps between them, turned, as
// the turned rows draw every register of a run, empty ones too, which
// must write back exactly the pixels they read, and gather each register
// ahead of the one they blend. Images on both sides of the size up to
// which the turned rows of many colours leave out the test for an empty
// register, of one colour (drawn from the plane too) and of many; the
// destination's alpha anything, which a wrong blend of an empty lane
// would change.
TEST(RasterKernelEquivalence, TurnedStrokesWithWideGapsMatchTheReference) {
    struct Kind {
        const char* name;
        uint32_t side; // of the glyph, before its border
        bool manyColours;
    };
    const Kind kinds[] = {
        {"small, one colour", 40, false},
        {"small, many colours", 40, true},
        {"large, one colour", 100, false},
        {"large, many colours", 100, true},
    };
    constexpr int kCases = 60;
    const std::vector<const KernelSet*> sets = Sets();
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int small = 0, large = 0;
    for (const Kind& kind : kinds) {
        long drawn = 0, kept = 0;
        for (int n = 0; n < kCases; ++n) {
            std::mt19937 rng(0x53545253u + static_cast<uint32_t>(n) * 7u + kind.side);
            RowsCase c;
            Scratch& s = c.scratch;
            const uint32_t w = kind.side;
            s.width = w + 2;
            s.height = w + 2;
            s.pitchPixels = s.width + rng() % 3u;
            s.px.assign(static_cast<size_t>(s.height - 1) * s.pitchPixels + s.width, 0u);
            // Diagonal strokes a few pixels thick, several registers apart,
            // an antialiased pixel on one side.
            const uint32_t period = 24 + rng() % 24;
            const uint32_t thickness = 2 + rng() % 5;
            const uint32_t colour = rng() & 0x00FFFFFFu;
            for (uint32_t y = 0; y < w; ++y) {
                for (uint32_t x = 0; x < w; ++x) {
                    const uint32_t at = (x + 2 * y) % period;
                    const uint32_t alpha = at < thickness ? 255u : at == thickness ? 128u : 0u;
                    const uint32_t rgb = kind.manyColours
                                             ? ((x * 5u & 255u) << 16) | ((y * 7u & 255u) << 8)
                                             : colour;
                    s.at(x + 1, y + 1) = (alpha << 24) | rgb;
                }
                s.at(0, y + 1) = s.at(1, y + 1) & 0x00FFFFFFu;
                s.at(w + 1, y + 1) = s.at(w, y + 1) & 0x00FFFFFFu;
            }
            for (uint32_t x = 0; x < s.width; ++x) {
                s.at(x, 0) = s.at(x, 1) & 0x00FFFFFFu;
                s.at(x, w + 1) = s.at(x, w) & 0x00FFFFFFu;
            }
            const ptrdiff_t bytes = static_cast<ptrdiff_t>(s.height) * s.pitchPixels * 4;
            small += bytes <= raster::kPrefetchScratchBytes;
            large += bytes > raster::kPrefetchScratchBytes;
            const double scale = 0.5 + 1.5 * unit(rng);
            const double theta = 6.283185307179586 * unit(rng);
            TurnAboutTheCentre(&c, scale, theta, s.width, rng);
            for (uint32_t& p : c.dest) {
                p = rng();
            }
            std::vector<uint32_t> want;
            const long changed = DrawWithEverySet(c, sets, n, &want);
            if (HasFailure()) {
                ADD_FAILURE() << kind.name;
                return;
            }
            drawn += changed;
            kept += static_cast<long>(want.size()) - changed;
        }
        // The strokes draw, and the gaps keep most of each area as it was.
        EXPECT_GT(drawn, 100L * kCases) << kind.name;
        EXPECT_GT(kept, drawn) << kind.name;
    }
    EXPECT_GT(small, 0);
    EXPECT_GT(large, 0);
}

// Level glyphs of many colours scaled up (as far as eight times) or down
// to no less than half, over rows far wider than the cases above: the
// AVX2 pairs work out the columns of a row's first registers once for
// all the glyph's rows and go on with the rest of a longer row register
// by register, a patch of one colour stopping the pairs before, inside or
// past the registers worked out.
TEST(RasterKernelEquivalence, WideManyColourLevelRowsMatchTheReference) {
    const std::vector<const KernelSet*> sets = Sets();
    constexpr int kCases = 300;
    const uint32_t one = raster::kFixedOne;
    long drawn = 0;
    int longRuns = 0;
    for (int n = 0; n < kCases; ++n) {
        std::mt19937 rng(0x574D414Eu + static_cast<uint32_t>(n));
        RowsCase c = RandomRowsCase(rng);
        while (c.scratch.width < 60) {
            c = RandomRowsCase(rng);
        }
        Shade(&c.scratch, n % 3 == 0 ? Shading::kOneColourPatch : Shading::kEverywhere, rng);
        // Mostly scaled up far: runs of up to a hundred registers.
        c.a = n % 4 == 0   ? one + 1u + rng() % one
              : n % 4 == 1 ? one / 8u + rng() % (one - one / 8u)
                           : one / 8u + rng() % (one / 8u);
        c.b = 0;
        c.areaWidth = 200 + static_cast<int32_t>(rng() % 700u);
        c.areaHeight = 2 + static_cast<int32_t>(rng() % 10u);
        // The area's first pixel near the glyph's left edge: the longest
        // runs the glyph has.
        c.u = (0u - (rng() % 3u << 16)) + (rng() & 0xFFFFu);
        c.v = (rng() % (c.scratch.height - 1) << 16) + (rng() & 0xFFFFu);
        c.destPitchPixels = static_cast<uint32_t>(c.areaWidth + 2 * kGuard) + rng() % 5u;
        c.dest.resize(static_cast<size_t>(c.areaHeight + 2 * kGuard) * c.destPitchPixels);
        for (uint32_t& p : c.dest) {
            p = rng() % 2 == 0 ? rng() : (rng() | 0xFF000000u);
        }
        const uint32_t lastU = (c.scratch.width - 1) * one - 1u;
        const raster::InsideRun run =
            raster::FindInsideRun(c.areaWidth, c.u, 0u, c.a, 0u, lastU, 0u);
        longRuns += run.end - run.first > 8 * 32 && c.scratch.pitchPixels < 32768u;
        std::vector<uint32_t> want;
        drawn += DrawWithEverySet(c, sets, n, &want);
        if (HasFailure()) {
            ADD_FAILURE() << "case " << n;
            return;
        }
    }
    EXPECT_GT(drawn, 100L * kCases);
    // Enough runs are longer than the registers worked out ahead.
    EXPECT_GT(longRuns, kCases / 4);
}

// Turned glyphs whose middle scratch row tells the wrong story about the
// rest: of many colours but for a band of one through the middle, and of
// one colour but for a band of many there. The SSE2 turned rows guess from
// that row which way their empty registers go; a wrong guess must cost
// only time. Text-sized images (the rows without the empty test) and now
// and then larger ones, alphas of every kind, turned by any angle.
TEST(RasterKernelEquivalence, TurnedGlyphsWithAMisleadingMiddleRowMatchTheReference) {
    enum class Band { kOneColour, kManyColours };
    const struct {
        const char* name;
        Band band;
    } kinds[] = {
        {"many colours, one through the middle", Band::kOneColour},
        {"one colour, many through the middle", Band::kManyColours},
    };
    constexpr int kCases = 400;
    const std::vector<const KernelSet*> sets = Sets();
    for (const auto& kind : kinds) {
        long drawn = 0;
        int large = 0;
        for (int n = 0; n < kCases; ++n) {
            RowsCase c = TurnedTextCase(n);
            std::mt19937 rng(0x4D494444u + static_cast<uint32_t>(n));
            Scratch& s = c.scratch;
            if (n % 8 == 7) {
                // Past the prefetched size: the rows with the empty test.
                s.width = 100 + rng() % 30;
                s.height = 100 + rng() % 30;
                s.pitchPixels = s.width + rng() % 3u;
                s.px.assign(static_cast<size_t>(s.height - 1) * s.pitchPixels + s.width, 0u);
                ++large;
            }
            const uint32_t w = s.width - 2;
            const uint32_t h = s.height - 2;
            // The middle scratch row, as the kernels count rows with the
            // border, and the band of rows around it.
            const uint32_t middle = (s.height - 1) / 2;
            const uint32_t bandFirst = middle - std::min<uint32_t>(middle, rng() % 3u);
            const uint32_t bandEnd = middle + 1 + rng() % 3u;
            const uint32_t colour = rng() & 0x00FFFFFFu;
            for (uint32_t y = 0; y < h; ++y) {
                const bool inBand = y + 1 >= bandFirst && y + 1 < bandEnd;
                const bool one = kind.band == Band::kOneColour ? inBand : !inBand;
                for (uint32_t x = 0; x < w; ++x) {
                    const uint32_t gradient =
                        (((x * 255u) / w) << 16) | (((y * 255u) / h) << 8) | (colour & 0xFFu);
                    const uint32_t pick = rng() % 8;
                    const uint32_t alpha = pick < 3 ? 0u : pick < 6 ? 0xFFu : rng() & 0xFFu;
                    s.at(x + 1, y + 1) = (alpha << 24) | (one ? colour : gradient);
                }
                s.at(0, y + 1) = s.at(1, y + 1) & 0x00FFFFFFu;
                s.at(w + 1, y + 1) = s.at(w, y + 1) & 0x00FFFFFFu;
            }
            for (uint32_t x = 0; x < s.width; ++x) {
                s.at(x, 0) = s.at(x, 1) & 0x00FFFFFFu;
                s.at(x, h + 1) = s.at(x, h) & 0x00FFFFFFu;
            }
            // The fixture is what it says: the middle row's colours.
            bool middleOfOneColour = true;
            for (uint32_t x = 1; x < s.width; ++x) {
                middleOfOneColour = middleOfOneColour && ((s.at(x, middle) ^ s.at(0, middle)) &
                                                          0x00FFFFFFu) == 0;
            }
            ASSERT_EQ(middleOfOneColour, kind.band == Band::kOneColour || w == 1)
                << kind.name << ", case " << n;
            if (n % 8 == 7) {
                // A large image's area, turned about its centre.
                const double scale = 0.5 + std::ldexp(static_cast<double>(rng() % 1024u), -10);
                const double theta = 6.283185307179586 * std::ldexp(rng() % 4096u, -12);
                TurnAboutTheCentre(&c, scale, theta, std::max(s.width, s.height), rng);
                for (uint32_t& p : c.dest) {
                    p = rng() % 2 == 0 ? rng() : (rng() | 0xFF000000u);
                }
            }
            std::vector<uint32_t> want;
            drawn += DrawWithEverySet(c, sets, n, &want);
            if (HasFailure()) {
                ADD_FAILURE() << kind.name;
                return;
            }
        }
        EXPECT_GT(drawn, 100L * kCases) << kind.name;
        EXPECT_GT(large, kCases / 10) << kind.name;
    }
}

// Level glyphs of many colours scaled up or down to no less than half,
// whose rows end at the glyph's right edge, in scratch images with rows
// mostly exactly as long as the glyph's: a row's last registers and its
// tail load past the row's end into the next scratch row, except in the
// image's last rows, which have none after them to read into (the image
// ends with its last row, so a read past it is out of bounds). Runs of one
// register and a tail, which go row by row, and longer ones, which go in
// pairs, each area reaching below the image.
TEST(RasterKernelEquivalence, ScaledManyColourRowsToTheImageEdgesMatchTheReference) {
    const std::vector<const KernelSet*> sets = Sets();
    const uint32_t one = raster::kFixedOne;
    const struct {
        const char* name;
        uint32_t step, stepRange;  // du from step to step + stepRange - 1
        int32_t count, countRange; // points of each row inside the image
        int cases;
    } kinds[] = {
        {"scaled up, a register and a tail", one / 3u, one - one / 3u, 9, 7, 300},
        {"scaled up, pairs", one / 3u, one - one / 3u, 17, 48, 300},
        {"down to a half, a register and a tail", one + 1u, one, 9, 7, 300},
        {"down to a half, pairs", one + 1u, one, 17, 48, 300},
    };
    for (const auto& kind : kinds) {
        long drawn = 0;
        int toTheEdge = 0;
        for (int n = 0; n < kind.cases; ++n) {
            std::mt19937 rng(0x45444745u + static_cast<uint32_t>(n) +
                             0x10000u * static_cast<uint32_t>(&kind - kinds));
            const uint32_t du = kind.step + rng() % kind.stepRange;
            const int32_t count = kind.count + static_cast<int32_t>(rng() % kind.countRange);
            RowsCase c;
            // Wide enough for the run and a few columns more.
            const uint32_t w =
                static_cast<uint32_t>((static_cast<uint64_t>(count) * du) >> 16) + 2u + rng() % 4u;
            const uint32_t h = 1u + rng() % 24u;
            c.scratch.width = w + 2;
            c.scratch.height = h + 2;
            c.scratch.pitchPixels = c.scratch.width + (rng() % 4 == 0 ? 1u + rng() % 8u : 0u);
            c.scratch.px.assign(static_cast<size_t>(c.scratch.height - 1) * c.scratch.pitchPixels +
                                    c.scratch.width,
                                0u);
            Shade(&c.scratch, n % 4 == 0 ? Shading::kOneColourPatch : Shading::kEverywhere, rng);
            c.a = du;
            c.b = 0;
            // The run's last point in the image's last column (any fraction
            // of it), the area a few pixels wider.
            const uint32_t uMax = (c.scratch.width - 1) * one - 1u;
            c.u = uMax - static_cast<uint32_t>(count - 1) * du - rng() % du;
            c.areaWidth = count + static_cast<int32_t>(rng() % 6u);
            // From the image's first rows to past its last.
            c.v = (rng() % 2u << 16) + (rng() & 0xFFFFu);
            c.areaHeight =
                static_cast<int32_t>((static_cast<uint64_t>(c.scratch.height) << 16) / du) + 2;
            c.destPitchPixels = static_cast<uint32_t>(c.areaWidth + 2 * kGuard) + rng() % 5u;
            c.dest.resize(static_cast<size_t>(c.areaHeight + 2 * kGuard) * c.destPitchPixels);
            for (uint32_t& p : c.dest) {
                p = rng() % 2 == 0 ? rng() : (rng() | 0xFF000000u);
            }
            const raster::InsideRun run =
                raster::FindInsideRun(c.areaWidth, c.u, 0u, c.a, 0u, uMax, 0u);
            toTheEdge += run.first == 0 && run.end == count;
            std::vector<uint32_t> want;
            drawn += DrawWithEverySet(c, sets, n, &want);
            if (HasFailure()) {
                ADD_FAILURE() << kind.name << ", case " << n;
                return;
            }
        }
        // Every case's run is the one it was made for, and draws.
        EXPECT_EQ(toTheEdge, kind.cases) << kind.name;
        EXPECT_GT(drawn, 20L * kind.cases) << kind.name;
    }
}

} // namespace
