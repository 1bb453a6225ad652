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

inline uint32_t Channel(uint32_t pixel, int j) { return (pixel >> (8 * j)) & 0xFFu; }

// The four channel sums as separate values, so that they live in registers.
struct ChannelSums {
    uint32_t c0 = 0;
    uint32_t c1 = 0;
    uint32_t c2 = 0;
    uint32_t c3 = 0;

    void Add(const uint32_t* weights, uint32_t pixel, uint32_t times) {
        c0 += weights[Channel(pixel, 0)] * times;
        c1 += weights[Channel(pixel, 1)] * times;
        c2 += weights[Channel(pixel, 2)] * times;
        c3 += weights[Channel(pixel, 3)] * times;
    }
    void Slide(const uint32_t* weights, uint32_t entering, uint32_t leaving) {
        c0 += weights[Channel(entering, 0)] - weights[Channel(leaving, 0)];
        c1 += weights[Channel(entering, 1)] - weights[Channel(leaving, 1)];
        c2 += weights[Channel(entering, 2)] - weights[Channel(leaving, 2)];
        c3 += weights[Channel(entering, 3)] - weights[Channel(leaving, 3)];
    }
    uint32_t Output() const {
        return ((c0 >> kWeightFractionBits) & 0xFFu) |
               (((c1 >> kWeightFractionBits) & 0xFFu) << 8) |
               (((c2 >> kWeightFractionBits) & 0xFFu) << 16) |
               (((c3 >> kWeightFractionBits) & 0xFFu) << 24);
    }
};

// BlendOver as a value: the new destination for destination d and source s.
inline uint32_t Over(uint32_t d, uint32_t s) {
    if (s >= kCopiedFrom) {
        return s;
    }
    const uint32_t k = 255u - (s >> 24);
    return ((((Channel(d, 0) * k) >> 8) + Channel(s, 0)) & 0xFFu) |
           (((((Channel(d, 1) * k) >> 8) + Channel(s, 1)) & 0xFFu) << 8) |
           (((((Channel(d, 2) * k) >> 8) + Channel(s, 2)) & 0xFFu) << 16);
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

    ChannelSums sums;
    sums.Add(weights, source[0], half);
    const uint32_t inside = std::min(ahead, count);
    for (uint32_t j = 0; j < inside; ++j) {
        sums.Add(weights, source[j], 1);
    }
    if (ahead > count) {
        sums.Add(weights, source[last], ahead - count);
    }

    for (uint32_t i = 0; i < outCount; ++i) {
        const uint32_t out = sums.Output();
        if (out > kNotComposited) {
            dest[i] = Over(dest[i], out);
        }
        const uint32_t entering = (ahead <= last - i) ? i + ahead : last;
        const uint32_t leaving = (i >= half) ? i - half : 0;
        sums.Slide(weights, source[entering], source[leaving]);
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
    if (source > kNotComposited) {
        *dest = Over(*dest, source);
    }
}
