// The tool's own pictures: 8-bit RGBA, not premultiplied, row-major.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tool {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // width * height * 4 bytes

    RgbaImage() = default;
    RgbaImage(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}
    uint8_t* At(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    const uint8_t* At(int x, int y) const {
        return &rgba[(static_cast<size_t>(y) * width + x) * 4];
    }
};

// colour is 0xRRGGBB.
void Fill(RgbaImage& image, uint32_t colour, uint8_t alpha);
// Source over destination, straight alpha, rounded to nearest.
void BlendPixel(uint8_t* dst, const uint8_t* src);
// src placed with its top-left at (x, y), clipped to dst.
void Composite(RgbaImage& dst, const RgbaImage& src, int x, int y);
// One-pixel outline of the half-open rectangle [left, right) x [top, bottom),
// clipped to the image; opaque.
void Outline(RgbaImage& image, int top, int left, int bottom, int right, uint32_t colour);

} // namespace tool
