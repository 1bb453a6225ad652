// The glyph rasteriser alone: one glyph image (or two it switches between)
// driven through its setters with arbitrary floats and drawn into a guarded
// destination. Every Draw is compared pixel for pixel with a plain reference
// of the documented algorithm (inverse mapping, span stepping, bilinear
// sampling, blending), and checked to stay inside the glyph's bounds and the
// destination and to leave the engine's images as they were.
//
// Input (pickers in FuzzSupport.h):
//   u8 kernel set
//   two glyph images, each: u8 width % 97, u8 height % 97, u8 pattern,
//      u32 colour, u32 seed, u8 px, u8 py (MakeGlyphPixels), origin 2 x PickInt
//      applied when u8 & 1
//   destination: u8 selector (< 248 width, height u8 % 129 each, else
//      u16 % 1025 each), u8 fill kind, u32 fill seed
//   u8 operation count % 32; per operation u8 kind % 10:
//      0 SetOpacity(PickProgress)  1 SetScale(PickCoord / 16, u8 & 1)
//      2 SetRotation(PickCoord / 64, u8 & 1)  3 SetPosition(2 x PickCoord)
//      4 SetAnchor(2 x PickProgress, 2 x PickCoord, u8 & 1)
//      5, 6 Draw(plane: u8 < 240 ? 1 : u8)  7 UpdateBounds
//      8 the destination's active area (4 x PickInt)
//      9 SetImage of the other glyph image (u8 & 1 sets the draw-step
//        origin (0, 0) on it instead of its own)
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/SafeConvert.h"
#include "base/Trig.h"
#include "fuzz/FuzzSupport.h"
#include "glyph/DImage.h"
#include "host/CImage.h"
#include "host/HostFaults.h"

namespace {

using fuzz::ByteReader;

struct GlyphSource {
    uint32_t width;
    uint32_t height;
    std::vector<uint32_t> pixels;
    int32_t originX = 0;
    int32_t originY = 0;
};

GlyphSource ReadGlyph(ByteReader& in) {
    GlyphSource g;
    g.width = in.U8() % 97u;
    g.height = in.U8() % 97u;
    const uint8_t pattern = in.U8();
    const uint32_t colour = in.U32();
    const uint32_t seed = in.U32();
    const uint32_t px = in.U8();
    const uint32_t py = in.U8();
    g.pixels = fuzz::MakeGlyphPixels(g.width, g.height, pattern, colour, seed, px, py);
    if (in.U8() & 1) {
        g.originX = fuzz::PickInt(in);
        g.originY = fuzz::PickInt(in);
    }
    return g;
}

CImage* MakeImage(const GlyphSource& g) {
    CImage* image = CImage::New(g.width, g.height);
    FUZZ_CHECK(image != nullptr, "the engine made a glyph image");
    for (uint32_t y = 0; y < g.height && image->HasPixels(); ++y) {
        std::copy(g.pixels.data() + static_cast<size_t>(y) * g.width,
                  g.pixels.data() + static_cast<size_t>(y) * g.width + g.width,
                  image->PixelAt(0, static_cast<int32_t>(y)));
    }
    image->originX = g.originX;
    image->originY = g.originY;
    return image;
}

// ---------------------------------------------------------------------------
// Reference rasteriser: the documented steps, one pixel at a time, no fast
// paths. It reads the glyph image's public state just before each Draw.
// ---------------------------------------------------------------------------

constexpr uint32_t kM = 0x00FF00FFu;

FUZZ_NO_COVERAGE uint32_t Lerp2(uint32_t p, uint32_t q, uint32_t f) {
    return (p + ((((q - p) * f) + 0x00800080u) >> 8)) & kM;
}

FUZZ_NO_COVERAGE int32_t Asr8(int32_t v) { return v >= 0 ? v >> 8 : -((-v + 255) >> 8); }

FUZZ_NO_COVERAGE uint32_t Sample(uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11,
                                 uint32_t fx, uint32_t fy) {
    if (p00 == p01 && p00 == p10 && p00 == p11) {
        return p00;
    }
    const uint32_t c = 0x00FFFFFFu;
    if ((p00 & c) == (p01 & c) && (p00 & c) == (p10 & c) && (p00 & c) == (p11 & c)) {
        const int32_t a00 = static_cast<int32_t>(p00 >> 24);
        const int32_t a01 = static_cast<int32_t>(p01 >> 24);
        const int32_t a10 = static_cast<int32_t>(p10 >> 24);
        const int32_t a11 = static_cast<int32_t>(p11 >> 24);
        const int32_t top = a00 + Asr8((a01 - a00) * static_cast<int32_t>(fx));
        const int32_t bot = a10 + Asr8((a11 - a10) * static_cast<int32_t>(fx));
        const int32_t alpha = top + Asr8((bot - top) * static_cast<int32_t>(fy));
        return (static_cast<uint32_t>(alpha) << 24) | (p00 & c);
    }
    const uint32_t lo = Lerp2(Lerp2(p00 & kM, p01 & kM, fx), Lerp2(p10 & kM, p11 & kM, fx), fy);
    const uint32_t hi = Lerp2(Lerp2((p00 >> 8) & kM, (p01 >> 8) & kM, fx),
                              Lerp2((p10 >> 8) & kM, (p11 >> 8) & kM, fx), fy);
    return lo | (hi << 8);
}

FUZZ_NO_COVERAGE uint32_t Blend(uint32_t d, uint32_t s) {
    if (s >= 0xFF000000u) {
        return s;
    }
    const uint32_t a = s >> 24;
    return (((d & kM) + ((((s & kM) - (d & kM)) * a) >> 8)) & kM) |
           (((d & 0xFF00u) + ((((s & 0xFF00u) - (d & 0xFF00u)) * a) >> 8)) & 0xFF00u);
}

FUZZ_NO_COVERAGE bool Fixed(float v, int32_t* out) {
    const double scaled = 65536.0 * static_cast<double>(v);
    if (!(scaled > -2147483649.0 && scaled < 2147483648.0)) {
        return false;
    }
    *out = static_cast<int32_t>(scaled);
    return true;
}

struct RefResult {
    bool passedArea = false; // the destination's active area ends whole
};

// Applies one Draw of glyph to the pixels ref (w by h, row-major).
FUZZ_NO_COVERAGE RefResult ReferenceDraw(const CDImage& glyph, uint32_t plane,
                                         std::vector<uint32_t>& ref, uint32_t w, uint32_t h) {
    RefResult result;
    const CSpoolGrid* image = glyph.image;
    if (image == nullptr || TruncSaturate(256.0f * glyph.opacity + 0.5f) == 0 ||
        plane != glyph.plane || glyph.empty) {
        return result;
    }
    const uint32_t gw = image->width;
    const uint32_t gh = image->height;
    // Scratch: the glyph with its alpha scaled, and a transparent border that
    // repeats the nearest colour.
    const uint32_t sw = gw + 2;
    const uint32_t sh = gh + 2;
    std::vector<uint32_t> scratch(static_cast<size_t>(sw) * sh, 0u);
    int32_t m = TruncSaturate(glyph.opacity * 256.0f);
    m = std::clamp(m, 0, 256);
    auto at = [&](uint32_t r, uint32_t k) -> uint32_t& {
        return scratch[static_cast<size_t>(r) * sw + k];
    };
    for (uint32_t r = 0; r < gh; ++r) {
        const uint32_t* row = image->PixelAt(0, static_cast<int32_t>(r));
        for (uint32_t k = 0; k < gw; ++k) {
            const uint32_t p = row[k];
            at(r + 1, k + 1) =
                (p & 0x00FFFFFFu) | ((((p >> 24) * static_cast<uint32_t>(m)) >> 8) << 24);
        }
        at(r + 1, 0) = at(r + 1, 1) & 0x00FFFFFFu;
        at(r + 1, gw + 1) = at(r + 1, gw) & 0x00FFFFFFu;
    }
    for (uint32_t k = 0; k < sw; ++k) {
        at(0, k) = at(1, k) & 0x00FFFFFFu;
        at(gh + 1, k) = at(gh, k) & 0x00FFFFFFu;
    }

    const CfRect r = glyph.TransformedBounds();
    if (!std::isfinite(r.top) || !std::isfinite(r.left) || !std::isfinite(r.bottom) ||
        !std::isfinite(r.right)) {
        return result;
    }
    const int32_t top = std::max(TruncSaturate(r.top - 1.0f), 0);
    const int32_t left = std::max(TruncSaturate(r.left - 1.0f), 0);
    const int32_t bottom = std::min(TruncSaturate(r.bottom + 1.0f), static_cast<int32_t>(h));
    const int32_t right = std::min(TruncSaturate(r.right + 1.0f), static_cast<int32_t>(w));
    if (bottom <= top || right <= left) {
        return result;
    }
    result.passedArea = true;

    const float s = glyph.scale;
    if (!(s > 0.0f)) {
        return result; // a glyph of no size draws nothing
    }
    const float kc = static_cast<float>(trig::Cos(glyph.rotation) / s);
    const float ks = static_cast<float>(trig::Sin(glyph.rotation) / s);
    const float ax = static_cast<float>(gw) * glyph.anchor.x + glyph.anchorOffset.x;
    const float ay = static_cast<float>(gh) * glyph.anchor.y + glyph.anchorOffset.y;
    const float qx = static_cast<float>(image->originX) + glyph.position.x;
    const float qy = static_cast<float>(image->originY) + glyph.position.y;
    int32_t a, b, e, f;
    if (!Fixed(kc, &a) || !Fixed(ks, &b) || !Fixed(ax - (qy * ks + qx * kc), &e) ||
        !Fixed(ay - (qy * kc - qx * ks), &f)) {
        return result; // coefficients beyond 16.16: smaller than a pixel
    }
    const uint32_t ua = static_cast<uint32_t>(a);
    const uint32_t ub = static_cast<uint32_t>(b);
    const uint32_t ue = static_cast<uint32_t>(e) + 65536u;
    const uint32_t uf = static_cast<uint32_t>(f) + 65536u;
    const uint32_t umax = (sw - 1) * 65536u - 1u;
    const uint32_t vmax = (sh - 1) * 65536u - 1u;
    for (int32_t y = top; y < bottom; ++y) {
        const uint32_t uy = static_cast<uint32_t>(y);
        int32_t x = left;
        uint32_t ux = static_cast<uint32_t>(x);
        uint32_t U = ue + ua * ux + ub * uy + 0x7FFFu;
        uint32_t V = uf + ua * uy - ub * ux + 0x7FFFu;
        while (x < right && (U > umax || V > vmax)) {
            ++x;
            U += ua;
            V -= ub;
        }
        while (x < right && U <= umax && V <= vmax) {
            const uint32_t su = U >> 16;
            const uint32_t sv = V >> 16;
            const uint32_t p00 = at(sv, su);
            const uint32_t p01 = at(sv, su + 1);
            const uint32_t p10 = at(sv + 1, su);
            const uint32_t p11 = at(sv + 1, su + 1);
            if ((p00 | p01 | p10 | p11) >= 0x01000000u) {
                uint32_t& d = ref[static_cast<size_t>(y) * w + static_cast<uint32_t>(x)];
                d = Blend(d, Sample(p00, p01, p10, p11, (U >> 8) & 255u, (V >> 8) & 255u));
            }
            ++x;
            U += ua;
            V -= ub;
        }
    }
    return result;
}

struct ImageState {
    int32_t originX, originY;
    CiRect area;
    uint32_t width, height;
    uint8_t* pixels;
    uint32_t lockCount;
    bool operator==(const ImageState& o) const {
        return originX == o.originX && originY == o.originY && area == o.area && width == o.width &&
               height == o.height && pixels == o.pixels && lockCount == o.lockCount;
    }
};

ImageState StateOf(const CSpoolGrid& g) {
    return ImageState{g.originX, g.originY, g.activeArea, g.width, g.height, g.pixels, g.lockCount};
}

FUZZ_NO_COVERAGE std::vector<uint32_t> PixelsOf(const CSpoolGrid& g) {
    std::vector<uint32_t> out;
    for (uint32_t y = 0; y < g.height && g.HasPixels(); ++y) {
        const uint32_t* row = g.PixelAt(0, static_cast<int32_t>(y));
        out.insert(out.end(), row, row + g.width);
    }
    return out;
}

// The area the rasteriser may write for bounds b: the bounds widened by one
// pixel and truncated toward zero, computed in 64 bits so that the check
// itself cannot overflow.
FUZZ_NO_COVERAGE bool InsideDrawArea(const CfRect& b, uint32_t x, uint32_t y) {
    const double top = std::trunc(static_cast<double>(b.top - 1.0f));
    const double left = std::trunc(static_cast<double>(b.left - 1.0f));
    const double bottom = std::trunc(static_cast<double>(b.bottom + 1.0f));
    const double right = std::trunc(static_cast<double>(b.right + 1.0f));
    return y >= top && y < bottom && x >= left && x < right;
}

// Every pixel the draw changed lies within the bounds widened by one pixel.
FUZZ_NO_COVERAGE void CheckDrawnInside(const std::vector<uint32_t>& before,
                                       const std::vector<uint32_t>& after, const CDImage& glyph,
                                       uint32_t w, uint32_t h) {
    const CfRect b = glyph.TransformedBounds();
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const size_t k = static_cast<size_t>(y) * w + x;
            if (after[k] == before[k] || InsideDrawArea(b, x, y)) {
                continue;
            }
            std::fprintf(
                stderr,
                "pixel (%u, %u) drawn; bounds %.9g %.9g %.9g %.9g; glyph %ux%u origin %d %d "
                "extent r%d..%d c%d..%d cuts %d %d %d %d; scale %.9g rotation %.9g "
                "position %.9g %.9g anchor %.9g %.9g offset %.9g %.9g\n",
                x, y, b.top, b.left, b.bottom, b.right, glyph.image->width, glyph.image->height,
                glyph.image->originX, glyph.image->originY, glyph.firstRow, glyph.lastRow,
                glyph.firstColumn, glyph.lastColumn, glyph.cutTopLeft, glyph.cutTopRight,
                glyph.cutBottomLeft, glyph.cutBottomRight, glyph.scale, glyph.rotation,
                glyph.position.x, glyph.position.y, glyph.anchor.x, glyph.anchor.y,
                glyph.anchorOffset.x, glyph.anchorOffset.y);
            FUZZ_CHECK(false, "a drawn pixel lies within the bounds widened by one pixel");
        }
    }
}

void RunCase(const uint8_t* data, size_t size) {
    ByteReader in(data, size);
    fuzz::KernelChoice kernels(in.U8());
    const GlyphSource sources[2] = {ReadGlyph(in), ReadGlyph(in)};
    const uint8_t destSel = in.U8();
    uint32_t w, h;
    if (destSel < 248) {
        w = in.U8() % 129u;
        h = in.U8() % 129u;
    } else {
        w = in.U16() % 1025u;
        h = in.U16() % 1025u;
    }
    const uint8_t fill = in.U8();
    fuzz::GuardedDest dest(w, h, fill, in.U32());
    CSpoolGrid* grid = dest.Grid();

    CImage* images[2] = {MakeImage(sources[0]), MakeImage(sources[1])};
    const std::vector<uint32_t> pixels[2] = {PixelsOf(*images[0]), PixelsOf(*images[1])};
    int current = 0;
    CDImage* glyph = new CDImage();
    FUZZ_CHECK(glyph != nullptr, "the engine made the glyph image object");
    glyph->SetImage(images[0], 0, false, 1);

    const uint32_t opCount = in.U8() % 32u;
    for (uint32_t i = 0; i < opCount; ++i) {
        const uint8_t kind = in.U8() % 10u;
        switch (kind) {
        case 0:
            glyph->SetOpacity(fuzz::PickProgress(in), 0);
            FUZZ_CHECK(glyph->opacity >= 0.0f && glyph->opacity <= 1.0f, "opacity within 0..1");
            break;
        case 1:
            glyph->SetScale(fuzz::PickCoord(in) / 16.0f, (in.U8() & 1) != 0);
            FUZZ_CHECK(glyph->scale >= 0.0f && glyph->scale <= 256.0f, "scale within 0..256");
            break;
        case 2:
            glyph->SetRotation(fuzz::PickCoord(in) / 64.0f, (in.U8() & 1) != 0);
            break;
        case 3: {
            const float x = fuzz::PickCoord(in);
            glyph->SetPosition(C2Vector(x, fuzz::PickCoord(in)), 0);
            break;
        }
        case 4: {
            const float ax = fuzz::PickProgress(in);
            const float ay = fuzz::PickProgress(in);
            const float ox = fuzz::PickCoord(in);
            const float oy = fuzz::PickCoord(in);
            glyph->SetAnchor(C2Vector(ax, ay), C2Vector(ox, oy), (in.U8() & 1) != 0, 0);
            break;
        }
        case 5:
        case 6: {
            const uint8_t p = in.U8();
            const uint32_t plane = p < 240 ? 1u : p;
            std::vector<uint32_t> ref = dest.Snapshot();
            const std::vector<uint32_t> before = ref;
            const CiRect areaBefore = grid->activeArea;
            const ImageState imageBefore = StateOf(*glyph->image);
            const RefResult expected = ReferenceDraw(*glyph, plane, ref, w, h);
            const int32_t status = glyph->Draw(plane, grid);
            // Only a glyph image without pixel storage cannot be copied.
            FUZZ_CHECK(status == 0 || (status == 9 && !glyph->image->HasPixels()),
                       "a draw without allocation failures succeeds");
            FUZZ_CHECK(dest.GuardIntact(), "nothing written outside the destination");
            FUZZ_CHECK(StateOf(*glyph->image) == imageBefore,
                       "glyph image origin and area as before");
            FUZZ_CHECK(PixelsOf(*glyph->image) == pixels[current], "glyph pixels unchanged");
            FUZZ_CHECK(grid->activeArea == (expected.passedArea ? grid->TotalArea() : areaBefore),
                       "the destination's active area: whole after a draw, else as it was");
            const std::vector<uint32_t> after = dest.Snapshot();
            FUZZ_CHECK(after == ref, "the draw matches the reference pixel for pixel");
            CheckDrawnInside(before, after, *glyph, w, h);
            if (glyph->scratch != nullptr && !glyph->pixelsDirty) {
                FUZZ_CHECK(glyph->scratch->width == glyph->image->width + 2 &&
                               glyph->scratch->height == glyph->image->height + 2,
                           "the scratch image is the glyph plus a border");
            }
            break;
        }
        case 7: {
            glyph->UpdateBounds();
            const CfRect b = glyph->TransformedBounds();
            const CiRect& ib = glyph->bounds;
            // floor and ceiling saturate: the integer bounds never cross.
            if (!std::isnan(b.top) && !std::isnan(b.bottom)) {
                FUZZ_CHECK(b.top > b.bottom || ib.top <= ib.bottom, "integer bounds ordered");
            }
            break;
        }
        case 8: {
            CiRect area;
            area.top = fuzz::PickInt(in);
            area.left = fuzz::PickInt(in);
            area.bottom = fuzz::PickInt(in);
            area.right = fuzz::PickInt(in);
            grid->SetActiveArea(area);
            break;
        }
        default: {
            current = 1 - current;
            if (in.U8() & 1) {
                images[current]->originX = 0;
                images[current]->originY = 0;
            }
            glyph->SetImage(images[current], 0, false, 1);
            FUZZ_CHECK(glyph->image == images[current], "the new image is attached");
            break;
        }
        }
    }
    delete glyph;
    delete images[0];
    delete images[1];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int32_t liveObjects = HostFaults::LiveObjects();
    const int32_t liveStorage = HostFaults::LiveStorage();
    RunCase(data, size);
    FUZZ_CHECK(HostFaults::LiveObjects() == liveObjects, "every engine object released");
    FUZZ_CHECK(HostFaults::LiveStorage() == liveStorage, "every engine storage block released");
    return 0;
}
