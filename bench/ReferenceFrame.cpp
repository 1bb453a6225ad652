/*
 * Builds repeatable test content from seeded random numbers: antialiased stroke shapes, placements
 * for them, and a complete laid-out text with its destination. Shapes are computed from distances
 * to line segments and then placed in a frame, returned as a set, or reused as the alphabet of a
 * layout. All randomness comes from one generator per call, consumed in a fixed order, so adding,
 * removing or moving a draw changes everything generated after it.
 */
#include "bench/ReferenceFrame.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "host/CImage.h"
#include "host/CSpoolGrid.h"
#include "testkit/EngineText.h"

namespace bench {
namespace {

// A segment with round ends: it covers the points within halfWidth of the line from (x0, y0) to
// (x1, y1).
struct Stroke {
    float x0, y0, x1, y1, halfWidth;
};

float DistanceToSegment(float px, float py, const Stroke& s) {
    const float dx = s.x1 - s.x0;
    const float dy = s.y1 - s.y0;
    const float len2 = dx * dx + dy * dy;
    // t is the position of the nearest point along the segment, clamped to its ends. From (0,0) to
    // (10,0), the point (13,4) gives t 1.3, clamped to 1, and distance 5. A segment of zero length
    // takes t 0 and is measured as a point.
    float t = len2 > 0.0f ? ((px - s.x0) * dx + (py - s.y0) * dy) / len2 : 0.0f;
    t = std::min(std::max(t, 0.0f), 1.0f);
    const float ex = px - (s.x0 + t * dx);
    const float ey = py - (s.y0 + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

// A letter-like shape of the given size: two to four thick strokes inside a
// transparent margin, with one pixel of analytic antialiasing at every edge,
// like rendered text. Transparent pixels keep the glyph's colour, as a text
// rasteriser that writes one colour and a coverage does.
ReferenceGlyph MakeShape(std::mt19937& rng, uint32_t width, uint32_t height, Colouring colouring) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    ReferenceGlyph g;
    g.width = width;
    g.height = height;
    // The margin bounds the strokes' centre lines. A 40 by 48 glyph has margin 3.2, leaving 33.6
    // by 41.6 for the end points.
    const float margin = std::max(1.0f, 0.08f * static_cast<float>(std::min(width, height)));
    const float w = static_cast<float>(width) - 2 * margin;
    const float h = static_cast<float>(height) - 2 * margin;
    const float thickness = static_cast<float>(std::min(width, height));
    Stroke strokes[4];
    // Gives 2, 3 or 4, never more than the array holds.
    const int count = 2 + static_cast<int>(rng() % 3);
    for (int i = 0; i < count; ++i) {
        // A braced list is evaluated left to right, which fixes which random number goes to which
        // field. As function arguments the order would be open.
        strokes[i] = {margin + w * unit(rng), margin + h * unit(rng), margin + w * unit(rng),
                      margin + h * unit(rng), thickness * (0.05f + 0.06f * unit(rng))};
    }
    const uint32_t colour = rng() & 0x00FFFFFFu;
    g.pixels.resize(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Signed distance to the nearest stroke edge, negative inside. Taking the minimum over
            // the strokes joins them without darker overlaps.
            float d = 1e9f;
            for (int i = 0; i < count; ++i) {
                const float di =
                    DistanceToSegment(x + 0.5f, y + 0.5f, strokes[i]) - strokes[i].halfWidth;
                d = std::min(d, di);
            }
            // Coverage falls from 1 to 0 across one pixel centred on the edge. A pixel centre
            // right on the edge has d 0, cover 0.5 and alpha 128.
            const float cover = std::min(std::max(0.5f - d, 0.0f), 1.0f);
            const uint32_t alpha = static_cast<uint32_t>(cover * 255.0f + 0.5f);
            uint32_t c = colour;
            if (colouring == Colouring::kMany) {
                // Every neighbour differs in two channels: the general sampler.
                const uint32_t r = (x * 255u) / width;
                const uint32_t gr = (y * 255u) / height;
                c = (colour & 0x000000FFu) | (gr << 8) | (r << 16);
            }
            g.pixels[static_cast<size_t>(y) * width + x] = (alpha << 24) | c;
        }
    }
    return g;
}

// The shape generator of the first reference frame: sizes 36..44 by 44..52,
// one glyph in five shaded from top to bottom.
ReferenceGlyph MakeGlyph(std::mt19937& rng) {
    // These draws come before those of MakeShape. Their order is part of what a seed means.
    const uint32_t width = 36 + rng() % 9;
    const uint32_t height = 44 + rng() % 9;
    const bool shaded = rng() % 5 == 0;
    return MakeShape(rng, width, height, shaded ? Colouring::kMany : Colouring::kOne);
}

} // namespace

uint32_t DestinationPixel(uint32_t x, uint32_t y) {
    const uint32_t r = (x * 255u) / 1920u;
    const uint32_t g = (y * 255u) / 1080u;
    // Blue runs from 64 to 127 in blocks of 8 by 8 pixels, over slow ramps of red across and green
    // down.
    const uint32_t b = ((x >> 3) ^ (y >> 3)) & 0x3Fu;
    return 0xFF000000u | (r << 16) | (g << 8) | (0x40u + b);
}

ReferenceFrame MakeReferenceFrame(const FrameOptions& options) {
    std::mt19937 rng(options.seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    ReferenceFrame frame;
    const uint32_t perLine = 43; // 44-pixel advance across 1920 pixels
    // Rounds up: 300 glyphs give 342 / 43 = 7 lines, each about 154 pixels high, with the first
    // centres near y 77.
    const uint32_t lines = (options.glyphCount + perLine - 1) / perLine;
    const float lineHeight = static_cast<float>(frame.destHeight) / static_cast<float>(lines);
    for (uint32_t i = 0; i < options.glyphCount; ++i) {
        ReferenceGlyph g = MakeGlyph(rng);
        g.x = 26.0f + 44.0f * static_cast<float>(i % perLine);
        g.y = lineHeight * (0.5f + static_cast<float>(i / perLine));
        // The three numbers are drawn even when a range is empty, so option sets with the same
        // seed and count share shapes and positions and differ only in these values.
        g.scale = options.minScale + (options.maxScale - options.minScale) * unit(rng);
        g.rotation = options.maxRotation * (2.0f * unit(rng) - 1.0f);
        g.opacity = options.minOpacity + (1.0f - options.minOpacity) * unit(rng);
        frame.glyphs.push_back(std::move(g));
    }
    return frame;
}

// The colouring uses no random numbers, so both colourings of one seed and size have identical
// alpha.
std::vector<ReferenceGlyph> MakeGlyphShapes(uint32_t seed, uint32_t count, uint32_t width,
                                            uint32_t height, Colouring colouring) {
    std::mt19937 rng(seed);
    std::vector<ReferenceGlyph> glyphs;
    for (uint32_t i = 0; i < count; ++i) {
        glyphs.push_back(MakeShape(rng, width, height, colouring));
    }
    return glyphs;
}

std::vector<GlyphPlacement> MakePlacements(uint32_t seed, uint32_t count, Motion motion) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<GlyphPlacement> placements;
    for (uint32_t i = 0; i < count; ++i) {
        GlyphPlacement p;
        // A whole pixel plus a separately drawn fraction, so subpixel offsets are spread evenly
        // wherever the glyph lies.
        p.x = std::floor(unit(rng) * 1920.0f) + unit(rng);
        p.y = std::floor(unit(rng) * 1080.0f) + unit(rng);
        // Scale and rotation take extra numbers from the generator, so the positions differ
        // between motions even with the same seed.
        if (motion != Motion::kTranslate) {
            p.scale = 0.5f * std::pow(4.0f, unit(rng)); // 0.5..2, as many shrink as grow
        }
        if (motion == Motion::kRotateScale) {
            p.rotation = 3.14159265f * (2.0f * unit(rng) - 1.0f);
        }
        placements.push_back(p);
    }
    return placements;
}

CImage* NewGlyphImage(const ReferenceGlyph& glyph) {
    return testkit::NewImage(glyph.width, glyph.height, glyph.pixels.data());
}

ReferenceLayout::ReferenceLayout(uint32_t seed, uint32_t glyphCount, uint32_t destWidth,
                                 uint32_t destHeight)
    : width(destWidth), height(destHeight) {
    text.SetTarget(CiRect(0, 0, static_cast<int32_t>(height), static_cast<int32_t>(width)));
    dest = CImage::New(width, height);
    damage = new DirtyRectList();
    // Every early return leaves ready false. The destructor then frees whatever was made.
    if (dest == nullptr || damage == nullptr) {
        return;
    }
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            *dest->PixelAt(static_cast<int32_t>(x), static_cast<int32_t>(y)) =
                DestinationPixel(x, y);
        }
    }

    // An alphabet of 62 letters of a 48-pixel font: bitmaps 16..36 wide and
    // 24..46 tall, one colour, set on a common baseline.
    std::mt19937 rng(seed);
    std::vector<ReferenceGlyph> alphabet;
    for (int i = 0; i < 62; ++i) {
        const uint32_t w = 16 + rng() % 21;
        const uint32_t h = 24 + rng() % 23;
        alphabet.push_back(MakeShape(rng, w, h, Colouring::kOne));
        // Only the colour is replaced. The alpha, which holds the antialiasing, stays.
        for (uint32_t& p : alphabet.back().pixels) {
            p = (p & 0xFF000000u) | 0x00F4F0E8u; // the text colour
        }
    }
    const uint32_t kPerLine = 50;
    const float kLineHeight = 64.0f;
    // The margins of the reference layout (150 and 300 on 1920 by 1080),
    // in proportion to the destination.
    const float left = 150.0f * static_cast<float>(width) / 1920.0f;
    const float right = static_cast<float>(width) - left;
    const float top = 300.0f * static_cast<float>(height) / 1080.0f;
    // Lines that fit below the top margin: (1080 - 300 - 64) / 64 gives 11. At least 1, because
    // line is later divided by it.
    const uint32_t fit = std::max<uint32_t>(
        1u, static_cast<uint32_t>((static_cast<float>(height) - top - kLineHeight) / kLineHeight));
    uint32_t line = 0;
    uint32_t onLine = 0;
    float x = left;
    for (uint32_t k = 0; k < glyphCount; ++k) {
        const ReferenceGlyph& letter = alphabet[rng() % alphabet.size()];
        // The test on onLine lets a letter wider than the whole line still be placed, instead of
        // wrapping forever onto empty lines.
        if (onLine == kPerLine || (onLine > 0 && x + static_cast<float>(letter.width) > right)) {
            ++line;
            onLine = 0;
            x = left;
        }
        // One y per line (a new y starts a line); the cell's origin sets
        // each letter on the baseline.
        testkit::GlyphRecord r;
        r.width = letter.width;
        r.height = letter.height;
        // Points into the local alphabet, which lasts only until the constructor returns.
        r.pixels = letter.pixels.data();
        r.x = x;
        r.y = top + kLineHeight * static_cast<float>(line % fit) +
              static_cast<float>((7 * (line / fit)) % 64);
        r.cellWidth = letter.width + 4;
        r.cellHeight = 64;
        r.cellX = -2;
        // Puts every bitmap's bottom 54 rows below the cell's top: height 46 gives -8 and height
        // 24 gives -30. Heights stay at or below 46, so the unsigned subtraction cannot wrap.
        r.cellY = -static_cast<int32_t>(8 + 46 - letter.height);
        const LayoutGlyph* g = text.Add(r);
        if (g == nullptr || g->glyphGrid == nullptr || g->cellGrid == nullptr) {
            return;
        }
        glyphArea += static_cast<uint64_t>(letter.width) * letter.height;
        x += static_cast<float>(letter.width + 4);
        ++onLine;
    }
    // line is an index starting at 0, so an empty text needs its own case to report 0 lines
    // instead of 1.
    const uint32_t kLines = glyphCount == 0 ? 0 : line + 1;
    text.Layout()->lineCount = static_cast<int32_t>(kLines);
    ready = true;
}

ReferenceLayout::~ReferenceLayout() {
    delete dest;
    delete damage;
}

// Leaves a missing or empty list alone, so it may follow every frame, whether or not the frame
// recorded damage.
void ReferenceLayout::ClearDamage() {
    if (damage != nullptr && damage->Count() != 0) {
        damage->Remove(0, damage->Count());
    }
}

} // namespace bench
