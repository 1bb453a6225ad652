#include "bench/ReferenceFrame.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "host/CImage.h"

namespace bench {
namespace {

struct Stroke {
    float x0, y0, x1, y1, halfWidth;
};

float DistanceToSegment(float px, float py, const Stroke& s) {
    const float dx = s.x1 - s.x0;
    const float dy = s.y1 - s.y0;
    const float len2 = dx * dx + dy * dy;
    float t = len2 > 0.0f ? ((px - s.x0) * dx + (py - s.y0) * dy) / len2 : 0.0f;
    t = std::min(std::max(t, 0.0f), 1.0f);
    const float ex = px - (s.x0 + t * dx);
    const float ey = py - (s.y0 + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

// A letter-like shape: a few thick strokes inside a transparent margin, with
// one pixel of analytic antialiasing at every edge, like rendered text.
ReferenceGlyph MakeGlyph(std::mt19937& rng) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    ReferenceGlyph g;
    g.width = 36 + rng() % 9;  // 36..44
    g.height = 44 + rng() % 9; // 44..52
    const float margin = 4.0f;
    const float w = static_cast<float>(g.width) - 2 * margin;
    const float h = static_cast<float>(g.height) - 2 * margin;
    Stroke strokes[4];
    const int count = 2 + static_cast<int>(rng() % 3);
    for (int i = 0; i < count; ++i) {
        strokes[i] = {margin + w * unit(rng), margin + h * unit(rng), margin + w * unit(rng),
                      margin + h * unit(rng), 2.0f + 2.5f * unit(rng)};
    }
    const uint32_t colour = rng() & 0x00FFFFFFu;
    // One glyph in five shades from top to bottom, which takes the sampler's
    // general path instead of the one-colour shortcuts.
    const bool shaded = rng() % 5 == 0;
    g.pixels.resize(static_cast<size_t>(g.width) * g.height);
    for (uint32_t y = 0; y < g.height; ++y) {
        for (uint32_t x = 0; x < g.width; ++x) {
            float d = 1e9f;
            for (int i = 0; i < count; ++i) {
                const float di =
                    DistanceToSegment(x + 0.5f, y + 0.5f, strokes[i]) - strokes[i].halfWidth;
                d = std::min(d, di);
            }
            const float cover = std::min(std::max(0.5f - d, 0.0f), 1.0f);
            const uint32_t alpha = static_cast<uint32_t>(cover * 255.0f + 0.5f);
            uint32_t c = colour;
            if (shaded) {
                const uint32_t shade = (y * 255) / g.height;
                c = (colour & 0x00FFFF00u) | shade;
            }
            g.pixels[static_cast<size_t>(y) * g.width + x] = (alpha << 24) | c;
        }
    }
    return g;
}

} // namespace

ReferenceFrame MakeReferenceFrame(const FrameOptions& options) {
    std::mt19937 rng(options.seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    ReferenceFrame frame;
    const uint32_t perLine = 43; // 44-pixel advance across 1920 pixels
    const uint32_t lines = (options.glyphCount + perLine - 1) / perLine;
    const float lineHeight = static_cast<float>(frame.destHeight) / static_cast<float>(lines);
    for (uint32_t i = 0; i < options.glyphCount; ++i) {
        ReferenceGlyph g = MakeGlyph(rng);
        g.x = 26.0f + 44.0f * static_cast<float>(i % perLine);
        g.y = lineHeight * (0.5f + static_cast<float>(i / perLine));
        g.scale = options.minScale + (options.maxScale - options.minScale) * unit(rng);
        g.rotation = options.maxRotation * (2.0f * unit(rng) - 1.0f);
        g.opacity = options.minOpacity + (1.0f - options.minOpacity) * unit(rng);
        frame.glyphs.push_back(std::move(g));
    }
    return frame;
}

CImage* NewGlyphImage(const ReferenceGlyph& glyph) {
    CImage* img = CImage::New(glyph.width, glyph.height);
    if (img == nullptr) {
        return nullptr;
    }
    for (uint32_t y = 0; y < glyph.height; ++y) {
        for (uint32_t x = 0; x < glyph.width; ++x) {
            *img->PixelAt(static_cast<int32_t>(x), static_cast<int32_t>(y)) =
                glyph.pixels[static_cast<size_t>(y) * glyph.width + x];
        }
    }
    return img;
}

} // namespace bench
