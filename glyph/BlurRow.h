// The blur's row filter, plain reference version: a running sum of
// per-value weights slides along the row and each output is composited over
// the destination with premultiplied "over". The vector rows must give
// these pixels bit for bit.
#pragma once

#include <cstdint>

namespace raster {

// The weights carry 12 fraction bits: 4096 * 255 still fits a channel sum.
constexpr int kBlurFractionBits = 12;
// BlendOver leaves alpha 0 and 1 alone and copies from here up.
constexpr uint32_t kBlurNotComposited = 0x01FFFFFFu;
constexpr uint32_t kBlurCopiedFrom = 0xFE000001u;

inline uint32_t Channel(uint32_t pixel, int j) { return (pixel >> (8 * j)) & 0xFFu; }

// BlendOver as a value: the new destination for destination d and a source
// s above kBlurNotComposited (premultiplied "over" on the colour bytes).
inline uint32_t BlurOver(uint32_t d, uint32_t s) {
    if (s >= kBlurCopiedFrom) {
        return s;
    }
    const uint32_t k = 255u - (s >> 24);
    return ((((Channel(d, 0) * k) >> 8) + Channel(s, 0)) & 0xFFu) |
           (((((Channel(d, 1) * k) >> 8) + Channel(s, 1)) & 0xFFu) << 8) |
           (((((Channel(d, 2) * k) >> 8) + Channel(s, 2)) & 0xFFu) << 16);
}

// What a blur row filter needs of the kernel record.
struct BlurRowParams {
    const uint32_t* weights; // 256 entries
    uint32_t width;          // 1..4096
    uint32_t halfWidth;      // (width - 1) >> 1
    // weights[v] == (((v * productMultiplier) >> productShift) *
    // productScale) >> 8 for every v, the last step left out at scale 256,
    // so that a vector row may compute the weights of a register of
    // channels instead of looking each up; multiplier 0 when not worked out.
    uint32_t productMultiplier = 0;
    uint32_t productShift = 0;
    uint32_t productScale = 256;
};

// Filters a source row of count pixels (the row extended with copies of its
// end pixels) with the running sums and blends the first outCount
// (<= count) outputs over dest.
inline void BlurRowReference(const BlurRowParams& k, uint32_t* dest, const uint32_t* source,
                             uint32_t count, uint32_t outCount) {
    if (count == 0 || outCount == 0) {
        return;
    }
    const uint32_t* weights = k.weights;
    const uint32_t half = k.halfWidth;
    // Window pixels from the output pixel to the right end, the pixel included.
    const uint32_t ahead = k.width - half;
    const uint32_t last = count - 1;
    uint32_t c[4] = {0, 0, 0, 0};
    for (int j = 0; j < 4; ++j) {
        c[j] += weights[Channel(source[0], j)] * half;
    }
    const uint32_t inside = ahead < count ? ahead : count;
    for (uint32_t i = 0; i < inside; ++i) {
        for (int j = 0; j < 4; ++j) {
            c[j] += weights[Channel(source[i], j)];
        }
    }
    if (ahead > count) {
        for (int j = 0; j < 4; ++j) {
            c[j] += weights[Channel(source[last], j)] * (ahead - count);
        }
    }
    for (uint32_t i = 0; i < outCount; ++i) {
        uint32_t out = 0;
        for (int j = 0; j < 4; ++j) {
            out |= ((c[j] >> kBlurFractionBits) & 0xFFu) << (8 * j);
        }
        if (out > kBlurNotComposited) {
            dest[i] = BlurOver(dest[i], out);
        }
        const uint32_t entering = (ahead <= last - i) ? i + ahead : last;
        const uint32_t leaving = (i >= half) ? i - half : 0;
        for (int j = 0; j < 4; ++j) {
            c[j] += weights[Channel(source[entering], j)] - weights[Channel(source[leaving], j)];
        }
    }
}

} // namespace raster
