// The glyph rasteriser alone: one glyph image (or two it switches between)
// driven through its setters with arbitrary floats and drawn into a guarded
// destination. Every Draw is compared pixel for pixel with a plain reference
// of the documented algorithm (inverse mapping, span stepping, bilinear
// sampling, blending), and checked to stay inside the glyph's bounds and the
// destination and to leave the engine's images as they were. The reference
// is the tests' own (testkit/ReferenceDraw.h).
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
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "glyph/DImage.h"
#include "host/CImage.h"
#include "host/HostFaults.h"
#include "testkit/EngineText.h"
#include "testkit/ReferenceDraw.h"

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
    fuzz::GlyphPixels p = fuzz::ReadGlyphPixels(in);
    g.width = p.width;
    g.height = p.height;
    g.pixels = std::move(p.pixels);
    if (in.U8() & 1) {
        g.originX = fuzz::PickInt(in);
        g.originY = fuzz::PickInt(in);
    }
    return g;
}

CImage* MakeImage(const GlyphSource& g) {
    CImage* image = testkit::NewImage(g.width, g.height, g.pixels.data());
    FUZZ_CHECK(image != nullptr, "the engine made a glyph image");
    image->originX = g.originX;
    image->originY = g.originY;
    return image;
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
            const bool passedArea = testkit::ReferenceDraw(*glyph, plane, ref.data(), w, h);
            const int32_t status = glyph->Draw(plane, grid);
            // Only a glyph image without pixel storage cannot be copied.
            FUZZ_CHECK(status == 0 || (status == 9 && !glyph->image->HasPixels()),
                       "a draw without allocation failures succeeds");
            FUZZ_CHECK(dest.GuardIntact(), "nothing written outside the destination");
            FUZZ_CHECK(StateOf(*glyph->image) == imageBefore,
                       "glyph image origin and area as before");
            FUZZ_CHECK(PixelsOf(*glyph->image) == pixels[current], "glyph pixels unchanged");
            FUZZ_CHECK(grid->activeArea == (passedArea ? grid->TotalArea() : areaBefore),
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
