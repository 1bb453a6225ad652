/*
 * Fills, blends and outlines pixels in RgbaImage buffers. Composite clips the source rectangle
 * once and hands each remaining pixel to BlendPixel, which checks no bounds; Outline instead tests
 * each pixel before overwriting it.
 */
#include "Rgba.h"

#include <algorithm>

namespace tool {

void Fill(RgbaImage& image, uint32_t colour, uint8_t alpha) {
    uint8_t px[4] = {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                     static_cast<uint8_t>(colour), alpha};
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        std::copy(px, px + 4, &image.rgba[i]);
    }
}

void BlendPixel(uint8_t* dst, const uint8_t* src) {
    unsigned sa = src[3];
    if (sa == 0) {
        return;
    }
    if (sa == 255) {
        std::copy(src, src + 4, dst);
        return;
    }
    unsigned da = dst[3];
    // Alpha and colour in units of 255 * 255, so one rounding at the end.
    unsigned outA = sa * 255 + da * (255 - sa);
    for (int c = 0; c < 3; ++c) {
        // White at alpha 128 over opaque black: outA is 128 * 255 + 255 * 127 = 65025 and num is
        // 255 * 128 * 255 = 8323200, which gives 128. outA cannot be 0, since sa is at least 1
        // here.
        unsigned num = src[c] * sa * 255 + dst[c] * da * (255 - sa);
        dst[c] = static_cast<uint8_t>((num + outA / 2) / outA);
    }
    dst[3] = static_cast<uint8_t>((outA + 127) / 255);
}

void Composite(RgbaImage& dst, const RgbaImage& src, int x, int y) {
    // With x = -3 the first three source columns are skipped, so x + sx starts at 0.
    int x0 = std::max(0, -x), y0 = std::max(0, -y);
    int x1 = std::min(src.width, dst.width - x), y1 = std::min(src.height, dst.height - y);
    for (int sy = y0; sy < y1; ++sy) {
        for (int sx = x0; sx < x1; ++sx) {
            BlendPixel(dst.At(x + sx, y + sy), src.At(sx, sy));
        }
    }
}

void Outline(RgbaImage& image, int top, int left, int bottom, int right, uint32_t colour) {
    uint8_t px[4] = {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                     static_cast<uint8_t>(colour), 255};
    auto put = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < image.width && y < image.height) {
            std::copy(px, px + 4, image.At(x, y));
        }
    };
    if (bottom <= top || right <= left) {
        return;
    }
    // Clamp the walk to the image so a huge rectangle costs no more than the image.
    int l = std::max(left, -1), r = std::min(right, image.width + 1);
    int t = std::max(top, -1), b = std::min(bottom, image.height + 1);
    for (int x = l; x < r; ++x) {
        put(x, top);
        put(x, bottom - 1);
    }
    for (int y = t; y < b; ++y) {
        // put drops columns outside the image, so a rectangle cut by the edge gets no line there.
        put(left, y);
        put(right - 1, y);
    }
}

} // namespace tool
