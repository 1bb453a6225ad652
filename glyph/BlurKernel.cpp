// Horizontal box blur: a running sum of per-value weights slides along each
// row, so a pixel costs the same for a window of 1 or of 4096.
#include "glyph/BlurKernel.h"

#include <algorithm>

#include "glyph/RasterKernels.h"
#include "host/CNavigator.h"

namespace {

constexpr int32_t kMaxWidth = 4096;
constexpr uint32_t kWeightOne = 1u << raster::kBlurFractionBits;

} // namespace

void BlurKernel::Configure(int32_t windowWidth, uint32_t factor) {
    int32_t n = windowWidth;
    if (n <= 0) {
        n = 1;
    } else if (n > kMaxWidth) {
        n = kMaxWidth;
    }
    width = static_cast<uint32_t>(n);
    halfWidth = (width - 1) >> 1;
    for (uint32_t v = 0; v < 256; ++v) {
        weights[v] = ((v * kWeightOne / width) * factor) >> 8;
    }
}

void BlurKernel::BlurRow(uint32_t* dest, const uint32_t* source, uint32_t count) const {
    const raster::BlurRowParams params{weights, width, halfWidth};
    raster::Kernels().blurRow(params, dest, source, count, count);
}

void BlurKernel::BlurImage(CSpoolGrid* dest, CImage* source) const {
    if (dest == nullptr || source == nullptr) {
        return;
    }
    CImNavigator destNav(dest, nullptr, 1, 0, nullptr);
    CImNavigator sourceNav(source, nullptr, 0, 0, nullptr);
    if (!destNav.IsValid() || !sourceNav.IsValid()) {
        return;
    }
    const uint32_t rows = std::min(sourceNav.height, destNav.height);
    // A destination narrower than the source is never written past its end,
    // while the filter still sees the whole source row.
    const uint32_t outCount = std::min(sourceNav.width, destNav.width);
    const raster::BlurRowParams params{weights, width, halfWidth};
    const raster::BlurRowFn blurRow = raster::Kernels().blurRow;
    for (uint32_t i = 0; i < rows; ++i) {
        const auto r = static_cast<int32_t>(i);
        blurRow(params, reinterpret_cast<uint32_t*>(destNav.Row(r)),
                reinterpret_cast<const uint32_t*>(sourceNav.Row(r)), sourceNav.width, outCount);
    }
}

void BlurKernel::BlendOver(uint32_t* dest, uint32_t source) {
    if (source > raster::kBlurNotComposited) {
        *dest = raster::BlurOver(*dest, source);
    }
}
