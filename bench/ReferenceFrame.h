// The reference frame the raster benchmarks share: about 300 antialiased
// glyphs of roughly 40 by 48 pixels, made in code from a seed, laid out in
// lines over a 1920 by 1080 destination with a scale, a rotation and an
// opacity each. The same seed always gives the same frame.
#pragma once

#include <cstdint>
#include <vector>

class CImage;

namespace bench {

struct ReferenceGlyph {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels; // row-major, alpha in bits 24-31
    float x = 0.0f;               // destination point of the glyph's centre
    float y = 0.0f;
    float scale = 1.0f;
    float rotation = 0.0f;
    float opacity = 1.0f;
};

struct ReferenceFrame {
    uint32_t destWidth = 1920;
    uint32_t destHeight = 1080;
    std::vector<ReferenceGlyph> glyphs;
};

struct FrameOptions {
    uint32_t seed = 1;
    uint32_t glyphCount = 300;
    float minScale = 0.8f;
    float maxScale = 1.3f;
    float maxRotation = 0.5f; // radians either way
    float minOpacity = 1.0f;  // opacities are drawn from minOpacity..1
};

ReferenceFrame MakeReferenceFrame(const FrameOptions& options = FrameOptions());

// An engine image holding the glyph's pixels (null when it cannot be made).
CImage* NewGlyphImage(const ReferenceGlyph& glyph);

} // namespace bench
