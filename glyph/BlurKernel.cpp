// Horizontal box blur: a running sum of per-value weights slides along each
// row, so a pixel costs the same for a window of 1 or of 4096.
#include "glyph/BlurKernel.h"

#include <algorithm>

#include "host/CNavigator.h"

namespace {

constexpr int32_t kMaxWidth = 4096;
// The weights carry 12 fraction bits: 4096 * 255 still fits a channel sum.
constexpr int kWeightFractionBits = 12;
constexpr uint32_t kWeightOne = 1u << kWeightFractionBits;

constexpr uint32_t kNotComposited = 0x01FFFFFFu; // alpha 0 or 1 and below
constexpr uint32_t kCopiedFrom = 0xFE000001u;

struct ChannelSums {
    uint32_t c[4];
};

inline void AddWeights(ChannelSums& sums, const uint32_t* weights, uint32_t pixel, uint32_t times) {
    for (int j = 0; j < 4; ++j) {
        sums.c[j] += weights[(pixel >> (8 * j)) & 0xFFu] * times;
    }
}

inline void Slide(ChannelSums& sums, const uint32_t* weights, uint32_t entering, uint32_t leaving) {
    for (int j = 0; j < 4; ++j) {
        sums.c[j] += weights[(entering >> (8 * j)) & 0xFFu];
        sums.c[j] -= weights[(leaving >> (8 * j)) & 0xFFu];
    }
}

inline uint32_t Output(const ChannelSums& sums) {
    uint32_t out = 0;
    for (int j = 0; j < 4; ++j) {
        out |= ((sums.c[j] >> kWeightFractionBits) & 0xFFu) << (8 * j);
    }
    return out;
}

// Filters a source row of count pixels and blends the first outCount
// (<= count) outputs over dest, so a destination narrower than the source is
// never written past its end while the filter still sees the whole row.
void FilterRow(const BlurKernel& kernel, uint32_t* dest, const uint32_t* source, uint32_t count,
               uint32_t outCount) {
    if (count == 0 || outCount == 0) {
        return;
    }
    const uint32_t* weights = kernel.weights;
    const uint32_t half = kernel.halfWidth;
    // Window pixels from the output pixel to the right end, the pixel included.
    const uint32_t ahead = kernel.width - half;
    const uint32_t last = count - 1;

    ChannelSums sums = {{0, 0, 0, 0}};
    AddWeights(sums, weights, source[0], half);
    const uint32_t inside = std::min(ahead, count);
    for (uint32_t j = 0; j < inside; ++j) {
        AddWeights(sums, weights, source[j], 1);
    }
    if (ahead > count) {
        AddWeights(sums, weights, source[last], ahead - count);
    }

    for (uint32_t i = 0; i < outCount; ++i) {
        BlurKernel::BlendOver(dest + i, Output(sums));
        const uint32_t entering = (ahead <= last - i) ? i + ahead : last;
        const uint32_t leaving = (i >= half) ? i - half : 0;
        Slide(sums, weights, source[entering], source[leaving]);
    }
}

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
    FilterRow(*this, dest, source, count, count);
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
    const uint32_t outCount = std::min(sourceNav.width, destNav.width);
    for (uint32_t i = 0; i < rows; ++i) {
        const auto r = static_cast<int32_t>(i);
        FilterRow(*this, reinterpret_cast<uint32_t*>(destNav.Row(r)),
                  reinterpret_cast<const uint32_t*>(sourceNav.Row(r)), sourceNav.width, outCount);
    }
}

void BlurKernel::BlendOver(uint32_t* dest, uint32_t source) {
    if (source <= kNotComposited) {
        return;
    }
    if (source >= kCopiedFrom) {
        *dest = source;
        return;
    }
    const uint32_t k = 255u - (source >> 24);
    const uint32_t d = *dest;
    uint32_t out = 0;
    for (int j = 0; j < 3; ++j) {
        const uint32_t shift = 8u * static_cast<uint32_t>(j);
        const uint32_t channel = ((((d >> shift) & 0xFFu) * k) >> 8) + ((source >> shift) & 0xFFu);
        out |= (channel & 0xFFu) << shift;
    }
    *dest = out;
}
