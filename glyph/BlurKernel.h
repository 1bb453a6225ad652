// Horizontal box blur with an integer running sum, the opacity factor folded
// into the weights, composited over the destination with premultiplied "over".
#pragma once

#include <cstdint>

#include "glyph/BlurRow.h"
#include "host/CImage.h"
#include "host/CSpoolGrid.h"

struct BlurKernel {
    // weights[v] = v / width with 12 fraction bits, times factor / 256.
    uint32_t weights[256];
    uint32_t width;     // 1..4096
    uint32_t halfWidth; // (width - 1) >> 1: window pixels left of the output pixel
    // The weights as products, for the vector rows (see BlurRowParams).
    uint32_t productMultiplier;
    uint32_t productShift;
    uint32_t productScale;

    // width <= 0 becomes 1, above 4096 becomes 4096; opacity 256 = unchanged.
    void Configure(int32_t windowWidth, uint32_t opacity);
    // What a row filter needs of this kernel.
    raster::BlurRowParams RowParams() const;
    // Blends the filtered source row of count pixels over the destination row.
    void BlurRow(uint32_t* dest, const uint32_t* source, uint32_t count) const;
    // Filters every source row into the destination's active area, row i onto
    // the area's row i, from its left column; never below or right of the area.
    void BlurImage(CSpoolGrid* dest, CImage* source) const;

    static void BlendOver(uint32_t* dest, uint32_t source);
};
