// Seeded workloads the benchmarks share, made in code so that no font or file
// is needed and the same seed always gives the same pixels:
//
//   MakeReferenceFrame  about 300 antialiased glyphs of roughly 40 by 48
//                       pixels laid out in lines over 1920 by 1080, each with
//                       a scale, a rotation and an opacity;
//   MakeGlyphShapes     glyphs of one size (20x40, 50x50, 100x100, ...),
//                       one-colour or many-colour, and MakePlacements to
//                       scatter them over the destination under one family
//                       of transforms;
//   ReferenceLayout     the engine records of a laid-out text (about 300
//                       glyphs of a 48-pixel font on 1920 by 1080) for
//                       driving whole effects through the exported
//                       Constructor.
#pragma once

#include <cstdint>
#include <vector>

#include "host/Records.h"
#include "testkit/EngineText.h"

class CImage;
class CSpoolGrid;

namespace bench {

struct ReferenceGlyph {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels; // row-major, alpha in bits 24-31, not premultiplied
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

enum class Colouring {
    kOne,  // one colour per glyph, only the coverage varies
    kMany, // the colour changes from pixel to pixel
};

enum class Motion {
    kTranslate,   // scale 1, no rotation, fractional positions
    kScale,       // scale 0.5 to 2, no rotation
    kRotateScale, // any angle, scale 0.5 to 2
};

// Where and how one glyph of a set is drawn: its centre on the destination,
// its scale and its angle (radians).
struct GlyphPlacement {
    float x = 0.0f;
    float y = 0.0f;
    float scale = 1.0f;
    float rotation = 0.0f;
};

// count glyph shapes of width by height pixels. The pixels depend only on the
// seed, the size and the colouring, so every motion draws the same glyphs.
std::vector<ReferenceGlyph> MakeGlyphShapes(uint32_t seed, uint32_t count, uint32_t width,
                                            uint32_t height, Colouring colouring);
// count placements scattered over a 1920 by 1080 destination (some glyphs
// are clipped at its edges).
std::vector<GlyphPlacement> MakePlacements(uint32_t seed, uint32_t count, Motion motion);

// The fixed destination content every engine draws over: opaque, and not one
// colour, so that blending cannot be skipped.
uint32_t DestinationPixel(uint32_t x, uint32_t y);

// An engine image holding the glyph's pixels (null when it cannot be made).
CImage* NewGlyphImage(const ReferenceGlyph& glyph);

// Engine records of about 300 glyphs of a 48-pixel font in lines across a
// 1920 by 1080 destination: target, layout, glyph records with their grids,
// destination and damage list, owned the way the engine owns them.
class ReferenceLayout {
public:
    // glyphCount glyphs in lines of at most 50 across a width by height
    // destination; lines that do not fit below each other start again at
    // the top, a few pixels lower, over the earlier ones. The defaults are
    // the reference layout.
    explicit ReferenceLayout(uint32_t seed = 3, uint32_t glyphCount = 300, uint32_t width = 1920,
                             uint32_t height = 1080);
    ~ReferenceLayout();
    ReferenceLayout(const ReferenceLayout&) = delete;
    ReferenceLayout& operator=(const ReferenceLayout&) = delete;

    bool Ready() const { return ready; }
    AnimTarget* Target() { return text.Target(); }
    TextLayout* Layout() { return text.Layout(); }
    CImage* Dest() { return dest; }
    DirtyRectList* Damage() { return damage; }
    uint32_t GlyphCount() const { return text.Count(); }
    // Covered glyph pixels at rest (width times height, summed).
    uint64_t GlyphArea() const { return glyphArea; }
    void ClearDamage();

    uint32_t Width() const { return width; }
    uint32_t Height() const { return height; }

private:
    testkit::EngineText text;
    CImage* dest = nullptr;
    DirtyRectList* damage = nullptr;
    uint64_t glyphArea = 0;
    uint32_t width;
    uint32_t height;
    bool ready = false;
};

} // namespace bench
