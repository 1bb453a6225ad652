// The horizontal blur alone: BlurKernel::Configure with any width and
// factor, BlurRow on arbitrary rows between guard cells, and BlurImage into
// an arbitrary active area of a guarded destination. Every output is
// compared with a direct reference that sums each window afresh.
//
// Input (pickers in FuzzSupport.h):
//   u8 kernel set
//   width: u8 selector (< 128 a value in -4..123, < 192 u16 - 8, else any
//      32-bit value); factor: u8 selector (< 128 a value in 0..256, < 192
//      u16, else any 32-bit value)
//   u8 row count % 4; per row: u16 length % 600, u8 pattern, u32 seed, then
//      the destination row: u8 fill kind, u32 seed
//   image: u8 width % 80, u8 height % 80, u8 pattern, u32 seed; destination
//      u8 % 100, u8 % 100, u8 fill, u32 seed; active area 4 x PickInt
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "glyph/BlurKernel.h"
#include "host/CImage.h"
#include "host/HostFaults.h"

namespace {

using fuzz::ByteReader;

int32_t PickWidth(ByteReader& in) {
    const uint8_t s = in.U8();
    if (s < 128) {
        return static_cast<int32_t>(s) - 4;
    }
    if (s < 192) {
        return static_cast<int32_t>(in.U16()) - 8;
    }
    return static_cast<int32_t>(in.U32());
}

uint32_t PickFactor(ByteReader& in) {
    const uint8_t s = in.U8();
    if (s < 128) {
        return in.U16() % 257u;
    }
    if (s < 192) {
        return in.U16();
    }
    return in.U32();
}

// Source pixels: patterns that make every channel, and the composite's
// three cases (transparent, nearly opaque, in between), likely.
FUZZ_NO_COVERAGE std::vector<uint32_t> SourcePixels(uint32_t n, uint8_t pattern, uint32_t seed) {
    std::vector<uint32_t> out(n);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t v = fuzz::NextRandom(seed);
        switch (pattern % 5) {
        case 0:
            break;
        case 1:
            v |= 0xFF000000u;
            break;
        case 2:
            v = (v & 1) ? 0xFFFFFFFFu : 0u;
            break;
        case 3:
            v = (i * 255u / (n ? n : 1)) * 0x01010101u;
            break;
        default:
            v = 0xFE000001u + (v & 1);
            break;
        }
        out[i] = v;
    }
    return out;
}

// The composite as documented.
FUZZ_NO_COVERAGE uint32_t Over(uint32_t d, uint32_t s) {
    if (s <= 0x01FFFFFFu) {
        return d;
    }
    if (s >= 0xFE000001u) {
        return s;
    }
    const uint32_t k = 255u - (s >> 24);
    uint32_t out = 0;
    for (int j = 0; j < 3; ++j) {
        const uint32_t c = ((((d >> (8 * j)) & 255u) * k) >> 8) + ((s >> (8 * j)) & 255u);
        out |= (c & 255u) << (8 * j);
    }
    return out;
}

// Output pixel i of a source row: every channel the sum, modulo 2^32 like the
// kernel's running sums, of the weights over the window, the row extended
// by its end pixels.
FUZZ_NO_COVERAGE uint32_t ReferenceOutput(const BlurKernel& k, const uint32_t* src, uint32_t n,
                                          uint32_t i) {
    uint32_t sums[4] = {0, 0, 0, 0};
    for (uint32_t j = 0; j < k.width; ++j) {
        const int64_t at = static_cast<int64_t>(i) - k.halfWidth + j;
        const uint32_t p = src[at < 0 ? 0 : (at >= n ? n - 1 : at)];
        for (int c = 0; c < 4; ++c) {
            sums[c] += k.weights[(p >> (8 * c)) & 255u];
        }
    }
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        out |= ((sums[c] >> 12) & 255u) << (8 * c);
    }
    return out;
}

void CheckConfigure(const BlurKernel& k, int32_t width, uint32_t factor) {
    const int32_t expected = width <= 0 ? 1 : (width > 4096 ? 4096 : width);
    FUZZ_CHECK(k.width == static_cast<uint32_t>(expected), "width clamped to 1..4096");
    FUZZ_CHECK(k.halfWidth == (k.width - 1) >> 1, "half width");
    for (uint32_t v = 0; v < 256; ++v) {
        FUZZ_CHECK(k.weights[v] == (((v * 4096u) / k.width) * factor) >> 8,
                   "weight of a channel value");
    }
}

void CheckRows(ByteReader& in, const BlurKernel& k) {
    const uint32_t rows = in.U8() % 4u;
    for (uint32_t r = 0; r < rows; ++r) {
        const uint32_t n = in.U16() % 600u;
        const uint8_t pattern = in.U8();
        const std::vector<uint32_t> src = SourcePixels(n, pattern, in.U32());
        const uint8_t fill = in.U8();
        const std::vector<uint32_t> destInit = SourcePixels(n, fill, in.U32());
        constexpr uint32_t kCells = 8;
        std::vector<uint32_t> row(n + 2 * kCells, fuzz::GuardedDest::kSentinel);
        std::copy(destInit.begin(), destInit.end(), row.begin() + kCells);
        // The source gets guard cells of its own, so a read past its ends
        // is an address sanitizer report rather than a silent wrong value.
        std::vector<uint32_t> source(src);
        k.BlurRow(row.data() + kCells, source.data(), n);
        for (uint32_t i = 0; i < kCells; ++i) {
            FUZZ_CHECK(row[i] == fuzz::GuardedDest::kSentinel &&
                           row[kCells + n + i] == fuzz::GuardedDest::kSentinel,
                       "BlurRow writes only its count of pixels");
        }
        FUZZ_CHECK(source == src, "BlurRow leaves the source alone");
        // A direct reference costs width per pixel; bound the work per case.
        if (static_cast<uint64_t>(n) * k.width <= 400000u) {
            for (uint32_t i = 0; i < n; ++i) {
                FUZZ_CHECK(row[kCells + i] ==
                               Over(destInit[i], ReferenceOutput(k, src.data(), n, i)),
                           "BlurRow matches the reference");
            }
        }
    }
}

void CheckImage(ByteReader& in, const BlurKernel& k) {
    const uint32_t iw = in.U8() % 80u;
    const uint32_t ih = in.U8() % 80u;
    const uint8_t pattern = in.U8();
    const std::vector<uint32_t> src = SourcePixels(iw * ih, pattern, in.U32());
    CImage* image = CImage::New(iw, ih);
    FUZZ_CHECK(image != nullptr, "the engine made the source image");
    for (uint32_t y = 0; y < ih && image->HasPixels(); ++y) {
        std::copy(src.data() + static_cast<size_t>(y) * iw,
                  src.data() + static_cast<size_t>(y) * iw + iw,
                  image->PixelAt(0, static_cast<int32_t>(y)));
    }
    const uint32_t w = in.U8() % 100u;
    const uint32_t h = in.U8() % 100u;
    const uint8_t fill = in.U8();
    fuzz::GuardedDest dest(w, h, fill, in.U32());
    CSpoolGrid* grid = dest.Grid();
    CiRect area;
    area.top = fuzz::PickInt(in);
    area.left = fuzz::PickInt(in);
    area.bottom = fuzz::PickInt(in);
    area.right = fuzz::PickInt(in);
    grid->SetActiveArea(area);
    const CiRect active = grid->activeArea;
    const CiRect sourceArea = image->activeArea;

    std::vector<uint32_t> expected = dest.Snapshot();
    const int32_t areaW = active.right - active.left;
    const int32_t areaH = active.bottom - active.top;
    if (grid->HasPixels() && image->HasPixels() && areaW > 0 && areaH > 0) {
        const uint32_t rows = std::min<uint32_t>(ih, static_cast<uint32_t>(areaH));
        const uint32_t cols = std::min<uint32_t>(iw, static_cast<uint32_t>(areaW));
        for (uint32_t r = 0; r < rows; ++r) {
            for (uint32_t c = 0; c < cols; ++c) {
                uint32_t& d = expected[static_cast<size_t>(active.top + r) * w + active.left + c];
                d = Over(d, ReferenceOutput(k, src.data() + static_cast<size_t>(r) * iw, iw, c));
            }
        }
    }
    const bool bounded = static_cast<uint64_t>(iw) * ih * k.width <= 2000000u;
    if (bounded) {
        k.BlurImage(grid, image);
        FUZZ_CHECK(dest.GuardIntact(), "BlurImage writes only into the destination");
        FUZZ_CHECK(dest.Snapshot() == expected,
                   "BlurImage filters row i into row i of the active area and nothing else");
        FUZZ_CHECK(grid->activeArea == active && image->activeArea == sourceArea,
                   "BlurImage leaves the active areas alone");
        FUZZ_CHECK(grid->lockCount == 0 && image->lockCount == 0,
                   "BlurImage releases its navigators");
    }
    delete image;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int32_t liveObjects = HostFaults::LiveObjects();
    const int32_t liveStorage = HostFaults::LiveStorage();
    ByteReader in(data, size);
    fuzz::KernelChoice kernels(in.U8());
    const int32_t width = PickWidth(in);
    const uint32_t factor = PickFactor(in);
    BlurKernel kernel;
    kernel.Configure(width, factor);
    CheckConfigure(kernel, width, factor);
    CheckRows(in, kernel);
    CheckImage(in, kernel);
    FUZZ_CHECK(HostFaults::LiveObjects() == liveObjects, "every engine object released");
    FUZZ_CHECK(HostFaults::LiveStorage() == liveStorage, "every engine storage block released");
    return 0;
}
